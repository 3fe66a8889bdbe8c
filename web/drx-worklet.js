// The audio worklet side of the player: every player of the page is a processor here, and
// all of them render through one instance of the module, each song a handle in it.  The page
// compiles and checks songs in its worker; what arrives here is a DRB image that opened there.
import { NpdrxModule } from './drx-wasm.js';

// The page's one engine on the audio thread, made by the first processor.
const engine = { module: null, lib: null, processors: new Set() };

function sharedLib(module) {
  if (!engine.lib) {
    engine.module = module;
    engine.lib = new NpdrxModule(module);
  }
  return engine.lib;
}

// A trap (memory exhausted) leaves the instance unusable: every song in it is gone.  A fresh
// instance serves what comes next, and each player is told.
function engineFault(e) {
  engine.lib = new NpdrxModule(engine.module);
  for (const p of engine.processors) p.lost(e);
}

class DrxProcessor extends AudioWorkletProcessor {
  constructor(options) {
    super();
    const o = options.processorOptions;
    sharedLib(o.module);
    engine.processors.add(this);
    this.song = null;
    this.playing = false;
    this.endFrame = Infinity;
    this.restartAtEnd = false;  // a song that ends, played with `loop`
    this.mute = null;
    this.reportFrames = o.reportFrames || 4096;
    this.sinceReport = 0;
    this.alive = true;
    this.port.onmessage = (e) => this.command(e.data);
    if (o.load) this.command(o.load);
    this.port.postMessage({ type: 'ready' });
  }

  command(m) {
    if (!this.alive) return;
    try {
      switch (m.type) {
        case 'load': this.load(m); break;
        case 'play': this.playing = !!this.song; this.report(); break;
        case 'pause': this.playing = false; this.report(); break;
        case 'seek': this.seek(m.frame); this.report('seeked', m.n); break;
        case 'mute':
          this.mute = m;
          this.song?.setMute(m.mask, m.solo);
          break;
        case 'end': this.setEnd(m); break;
        case 'stats': this.stats(); break;
        case 'dispose':
          this.drop();
          this.alive = false;
          engine.processors.delete(this);
          // A port left open with a listener keeps this processor and the page's player alive.
          this.port.onmessage = null;
          this.port.close();
          break;
      }
    } catch (e) {
      engineFault(e);
    }
  }

  // {image, position or continue, playing, endFrame, fadeFrames, restart, mute}: a new song,
  // maybe where the old one is (to the frame: the page only knows the last report).
  load(m) {
    const { song, error } = engine.lib.open(new Uint8Array(m.image), { sampleRate, bufferBytes: m.bufferBytes || 8192 });
    if (!song) {
      this.port.postMessage({ type: 'error', error });
      return;
    }
    if (m.mute) this.mute = m.mute;
    if (this.mute) song.setMute(this.mute.mask, this.mute.solo);
    const position = m.continue && this.song ? this.song.tell() : m.position || 0;
    this.drop();
    this.song = song;
    this.setEnd(m);
    this.seek(position);
    this.playing = m.playing === true;
  }

  // Through the song API's seek: what follows is what rendering from the start would give.
  seek(frame) {
    this.song?.seek(frame);
  }

  // Where the song stops: `endFrame` (Infinity: never), fading out over the last `fadeFrames`.
  setEnd(m) {
    this.endFrame = m.endFrame ?? Infinity;
    this.restartAtEnd = !!m.restart;
    if (!this.song) return;
    const fade = m.fadeFrames || 0;
    if (Number.isFinite(this.endFrame) && fade > 0) this.song.setFade(Math.max(0, this.endFrame - fade), fade);
    else this.song.setFade(0, 0);
  }

  drop() {
    this.song?.close();
    this.song = null;
    this.playing = false;
  }

  // The engine was made anew: this player's song is gone.
  lost(e) {
    const had = this.song !== null;
    this.song = null;
    this.playing = false;
    if (had) {
      this.port.postMessage({ type: 'error', error: { code: 4, message: `the player ran out of memory (${e})` } });
    }
  }

  stats() {
    let songs = 0;
    for (const p of engine.processors) if (p.song) songs++;
    this.port.postMessage({ type: 'stats', songs, players: engine.processors.size,
      memoryBytes: engine.lib.x.memory.buffer.byteLength });
  }

  report(type = 'position', n = 0) {
    this.sinceReport = 0;
    this.port.postMessage({ type, n, frame: this.song ? this.song.tell() : 0, playing: this.playing });
  }

  process(inputs, outputs) {
    if (!this.alive) return false;
    if (!this.song || !this.playing) return true;
    const out = outputs[0];
    const frames = out[0].length;
    try {
      const [left, right] = this.song.render(frames);
      out[0].set(left);
      if (out[1]) out[1].set(right);
      this.sinceReport += frames;
      if (this.song.ended() || this.song.tell() >= this.endFrame) {
        if (this.restartAtEnd) {
          this.song.seek(0);
          this.report();
        } else {
          this.playing = false;
          this.report('ended');
        }
      } else if (this.sinceReport >= this.reportFrames) {
        this.report();
      }
    } catch (e) {
      engineFault(e);
    }
    return true;
  }
}

registerProcessor('drx-player', DrxProcessor);
