// The audio worklet side of the player: one song, rendered block by block through the
// module's song API on the audio thread.  The page compiles and checks songs in its worker;
// what arrives here is a DRB image that already opened there.
import { NpdrxModule } from './drx-wasm.js';

class DrxProcessor extends AudioWorkletProcessor {
  constructor(options) {
    super();
    const o = options.processorOptions;
    this.module = o.module;
    this.lib = new NpdrxModule(o.module);
    this.song = null;
    this.playing = false;
    this.endFrame = Infinity;
    this.reportFrames = o.reportFrames || 4096;
    this.sinceReport = 0;
    this.alive = true;
    this.port.onmessage = (e) => this.command(e.data);
    if (o.load) this.command(o.load);
    this.port.postMessage({ type: 'ready' });
  }

  command(m) {
    switch (m.type) {
      case 'load': this.load(m); break;
      case 'play': this.playing = !!this.song; break;
      case 'pause': this.playing = false; this.report(); break;
      case 'seek': if (this.song) { this.song.seek(m.frame); this.report(); } break;
      case 'mute': this.mute = m; this.song?.setMute(m.mask, m.solo); break;
      case 'end': this.setEnd(m); break;
      case 'dispose': this.drop(); this.alive = false; break;
    }
  }

  // {image, position, playing, endFrame, fadeFrames, mute}: a new song, maybe where the old
  // one was.
  load(m) {
    this.drop();
    let opened;
    try {
      opened = this.lib.open(new Uint8Array(m.image), { sampleRate, bufferBytes: m.bufferBytes || 8192 });
    } catch (e) {
      this.fault(e);
      return;
    }
    const { song, error } = opened;
    if (!song) {
      this.port.postMessage({ type: 'error', error });
      return;
    }
    this.song = song;
    if (m.mute) this.mute = m.mute;
    if (this.mute) song.setMute(this.mute.mask, this.mute.solo);
    this.setEnd(m);
    if (m.position > 0) song.seek(m.position);
    this.playing = m.playing !== false;
    this.report();
  }

  // Where the song stops: `endFrame` (Infinity: never), fading out over the last `fadeFrames`.
  setEnd(m) {
    this.endFrame = m.endFrame ?? Infinity;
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

  // A trap (memory exhausted) leaves the instance unusable: start afresh and tell the page.
  fault(e) {
    this.song = null;
    this.playing = false;
    this.lib = new NpdrxModule(this.module);
    this.port.postMessage({ type: 'error', error: { code: 4, message: String(e) } });
  }

  report(type = 'position') {
    this.sinceReport = 0;
    this.port.postMessage({ type, frame: this.song ? this.song.tell() : 0, playing: this.playing });
  }

  process(inputs, outputs) {
    const out = outputs[0];
    if (!this.song || !this.playing) return this.alive;
    const frames = out[0].length;
    try {
      const [left, right] = this.song.render(frames);
      out[0].set(left);
      if (out[1]) out[1].set(right);
    } catch (e) {
      this.fault(e);
      return this.alive;
    }
    this.sinceReport += frames;
    if (this.song.ended() || this.song.tell() >= this.endFrame) {
      this.playing = false;
      this.report('ended');
    } else if (this.sinceReport >= this.reportFrames) {
      this.report();
    }
    return this.alive;
  }
}

registerProcessor('drx-player', DrxProcessor);
