// The audio worklet side of the player: one song, rendered block by block through the
// module's song API on the audio thread.  The page compiles and checks songs in its worker;
// what arrives here is a DRB image that already opened there.
import { NpdrxModule } from './drx-wasm.js';

// Frames skipped per block while catching up with a far position: about a third of a
// millisecond of work, so that a seek or an edit late in a song never stalls the audio thread.
const CATCH_UP_FRAMES = 32768;

class DrxProcessor extends AudioWorkletProcessor {
  constructor(options) {
    super();
    const o = options.processorOptions;
    this.module = o.module;
    this.lib = new NpdrxModule(o.module);
    this.song = null;
    this.next = null;        // {song, target, end}: a new version catching up with this one
    this.seekTarget = null;  // a far frame being reached a slice per block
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
      case 'play': this.playing = !!this.song; this.report(); break;
      case 'pause': this.playing = false; this.report(); break;
      case 'seek': this.seek(m.frame); break;
      case 'mute':
        this.mute = m;
        this.song?.setMute(m.mask, m.solo);
        this.next?.song.setMute(m.mask, m.solo);
        break;
      case 'end':
        if (this.next) this.next.end = m;
        this.setEnd(m);
        break;
      case 'dispose': this.drop(); this.alive = false; break;
    }
  }

  // {image, position or continue, playing, endFrame, fadeFrames, mute}: a new song, maybe
  // where the old one is.  Then the old one plays on until the new one has caught up.
  load(m) {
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
    if (m.mute) this.mute = m.mute;
    if (this.mute) song.setMute(this.mute.mask, this.mute.solo);
    const playing = m.playing !== false;
    // `continue`: where the playing song is now, to the frame (the page only knows where it
    // was at the last report).
    const position = m.continue && this.song ? (this.seekTarget ?? this.song.tell()) : m.position || 0;
    this.next?.song.close();
    this.next = null;
    if (position > 0 && this.song && this.playing && playing) {
      this.next = { song, target: position, end: m };
      return;
    }
    this.drop();
    this.song = song;
    this.setEnd(m);
    this.seek(position);
    this.playing = playing;
  }

  // Goes to `frame`: at once when it is near, else a slice per block in silence.
  seek(frame) {
    if (this.next) this.swapInNext();
    if (!this.song) return;
    if (frame < this.song.tell()) this.song.seek(0);
    this.seekTarget = frame;
    this.stepSeek();
    this.report();
  }

  stepSeek() {
    const song = this.song;
    song.seek(Math.min(this.seekTarget, song.tell() + CATCH_UP_FRAMES));
    if (song.tell() >= this.seekTarget) this.seekTarget = null;
  }

  // The next song skips ahead, a slice per block, to where the playing one is.
  stepNext(frames) {
    const n = this.next;
    n.target += frames;
    n.song.seek(Math.min(n.target, n.song.tell() + CATCH_UP_FRAMES));
    if (n.song.tell() >= n.target) this.swapInNext();
  }

  swapInNext() {
    this.song?.close();
    this.song = this.next.song;
    this.setEnd(this.next.end);
    this.next = null;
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
    this.next?.song.close();
    this.song = null;
    this.next = null;
    this.seekTarget = null;
    this.playing = false;
  }

  // A trap (memory exhausted) leaves the instance unusable: start afresh and tell the page.
  fault(e) {
    this.song = null;
    this.next = null;
    this.seekTarget = null;
    this.playing = false;
    this.lib = new NpdrxModule(this.module);
    this.port.postMessage({ type: 'error', error: { code: 4, message: String(e) } });
  }

  report(type = 'position') {
    this.sinceReport = 0;
    const frame = this.seekTarget ?? (this.song ? this.song.tell() : 0);
    this.port.postMessage({ type, frame, playing: this.playing });
  }

  process(inputs, outputs) {
    const out = outputs[0];
    if (!this.song || !this.playing) return this.alive;
    const frames = out[0].length;
    try {
      if (this.seekTarget !== null && this.seekTarget !== undefined) {
        this.stepSeek();
        return this.alive;
      }
      const [left, right] = this.song.render(frames);
      out[0].set(left);
      if (out[1]) out[1].set(right);
      if (this.next) this.stepNext(frames);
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
