// Melodraxotron in the browser: DRX and DRB songs played through an AudioWorklet, the
// <drx-player> element, and the upgrade of old plug-in embeds.  One ES module; include it
// once:  <script type="module" src="drx-player.js"></script>
//
//   const player = new DrxPlayer();
//   await player.load('song.drx');   // throws DrxError {line, column, message} for bad text
//   player.play();
//
// Songs are opened in a worker first (the library's bounds apply there, and a hostile file
// cannot stall the page); the audio thread only ever renders an image that opened.
import { ENDS, LOOPS } from './drx-wasm.js';

const here = (name) => new URL(name, import.meta.url);
export const SAMPLE_RATE = 44100;
const PREPARE_TIMEOUT_MS = 15000;

// ---- The module and the worker ---------------------------------------------------------

let wasmModule = null;
// The compiled npdrx.wasm, fetched once per page.
export function loadModule() {
  wasmModule ??= fetch(here('npdrx.wasm'))
    .then((r) => {
      if (!r.ok) throw new Error(`npdrx.wasm: ${r.status} ${r.statusText}`);
      return r.arrayBuffer();
    })
    .then((bytes) => WebAssembly.compile(bytes));
  return wasmModule;
}

// A compile or open failure: the compiler's place (1-based line and column, 0 when the
// fault has none; the column counts bytes of the UTF-8 line, as the compiler does), its
// sentence, and in `remarks` its notes and warnings ({kind: 'note' or 'warning', line,
// column, name, message}).
export class DrxError extends Error {
  constructor({ code = 0, status = 0, line = 0, column = 0, message = '', remarks = [] }) {
    super(typeof message === 'string' ? message : String.fromCharCode(...message));
    this.name = 'DrxError';
    Object.assign(this, { code, status, line, column, remarks });
  }
}

// Titles are written in UTF-8 or, in older songs, Shift_JIS.
function decodeTitle(bytes) {
  try {
    return new TextDecoder('utf-8', { fatal: true }).decode(bytes);
  } catch {
    return new TextDecoder('shift_jis').decode(bytes);
  }
}

class Preparer {
  constructor() { this.worker = null; this.next = 1; this.waiting = new Map(); }

  async start() {
    const module = await loadModule();
    this.worker = new Worker(here('drx-worker.js'), { type: 'module' });
    this.worker.onmessage = (e) => this.answer(e.data);
    this.worker.onerror = (e) => this.failAll(new Error(`drx-worker.js: ${e.message}`));
    this.worker.postMessage({ module });
  }

  answer(m) {
    const w = this.waiting.get(m.id);
    if (!w) return;
    this.waiting.delete(m.id);
    clearTimeout(w.timer);
    if (m.error) w.reject(new DrxError(m.error));
    else {
      m.info.title = decodeTitle(m.info.title);
      m.info.remarks = m.remarks;
      w.resolve({ image: m.image, info: m.info });
    }
  }

  failAll(error) {
    for (const w of this.waiting.values()) { clearTimeout(w.timer); w.reject(error); }
    this.waiting.clear();
    this.worker?.terminate();
    this.worker = null;
  }

  // {image, info} for DRB bytes or DRX text, or a DrxError.
  async prepare(bytes, { sampleRate = SAMPLE_RATE, bufferBytes = 8192 } = {}) {
    if (!this.worker) await (this.starting ??= this.start().finally(() => { this.starting = null; }));
    const id = this.next++;
    const copy = bytes.slice().buffer;
    return new Promise((resolve, reject) => {
      // The library bounds its own work; this only guards against a worker that never answers.
      const timer = setTimeout(() => this.failAll(new DrxError({ message: 'the song took too long to open' })),
        PREPARE_TIMEOUT_MS);
      this.waiting.set(id, { resolve, reject, timer });
      this.worker.postMessage({ id, bytes: copy, sampleRate, bufferBytes }, [copy]);
    });
  }
}
const preparer = new Preparer();

// Bytes of a song given as a URL (a string or a URL), a Blob, an ArrayBuffer or a typed array.
export async function songBytes(source) {
  if (source instanceof Uint8Array) return source;
  if (source instanceof ArrayBuffer) return new Uint8Array(source);
  if (ArrayBuffer.isView(source)) return new Uint8Array(source.buffer, source.byteOffset, source.byteLength);
  if (source instanceof Blob) return new Uint8Array(await source.arrayBuffer());
  if (source instanceof URL || typeof source === 'string') {
    const r = await fetch(source);
    if (!r.ok) throw new Error(`${source}: ${r.status} ${r.statusText}`);
    return new Uint8Array(await r.arrayBuffer());
  }
  throw new TypeError('a song is a URL, a Blob or bytes');
}

// Opens a song in the worker: {image: the DRB image, info (with the compiler's warnings in
// info.remarks)}; throws DrxError.
export async function prepareSong(source, options) {
  return preparer.prepare(await songBytes(source), options);
}

// DRX text (a string) to a DRB image; throws DrxError.
export async function compileText(text) {
  return (await preparer.prepare(new TextEncoder().encode(text))).image;
}

// ---- The worklet node ------------------------------------------------------------------

const workletReady = new WeakMap();
async function createNode(context, load) {
  if (!workletReady.has(context)) workletReady.set(context, context.audioWorklet.addModule(here('drx-worklet.js')));
  const [module] = await Promise.all([loadModule(), workletReady.get(context)]);
  const node = new AudioWorkletNode(context, 'drx-player', {
    numberOfInputs: 0, numberOfOutputs: 1, outputChannelCount: [2],
    processorOptions: { module, load },
  });
  await new Promise((resolve) => {
    node.port.onmessage = (e) => { if (e.data.type === 'ready') resolve(); };
  });
  return node;
}

// Where a song should stop: a looping song plays its intro and `loops` passes and fades out
// over `fade` seconds; a song that ends stops after its last note's release.
function endOf(info, { loop, loops, fade }, rate) {
  if (info.ending === ENDS) return { endFrame: info.lengthFrames + info.tailFrames, fadeFrames: 0 };
  if (loop || info.ending !== LOOPS) return { endFrame: Infinity, fadeFrames: 0 };
  const fadeFrames = Math.round(fade * rate);
  return { endFrame: info.introFrames + loops * info.loopFrames + fadeFrames, fadeFrames };
}

// Renders `seconds` of a song with an OfflineAudioContext: an AudioBuffer of two channels
// whose samples are those of `drx render` divided by 32768.  `fadeSeconds` fades the end
// out (0: the exact samples); `muteMask` / `soloMask` as for DrxPlayer.
export async function renderOffline(source, seconds,
  { sampleRate = SAMPLE_RATE, bufferBytes = 8192, fadeSeconds = 0, muteMask = 0, soloMask = 0 } = {}) {
  const { image } = await prepareSong(source, { sampleRate, bufferBytes });
  const frames = Math.max(1, Math.round(seconds * sampleRate));
  const context = new OfflineAudioContext(2, frames, sampleRate);
  const node = await createNode(context, {
    type: 'load', image, bufferBytes, playing: true,
    endFrame: frames, fadeFrames: Math.round(fadeSeconds * sampleRate),
    mute: { mask: soloMask || muteMask, solo: soloMask !== 0 },
  });
  node.connect(context.destination);
  return context.startRendering();
}

// ---- The player ------------------------------------------------------------------------

// Channels the masks can name (null >= 0 holds in JS, so test for an integer first).
const isChannel = (c) => Number.isInteger(c) && c >= 0 && c < 32;

let sharedContext = null;
// The page's AudioContext at 44100 Hz (the browser resamples where the device differs).
export function audioContext() {
  sharedContext ??= new AudioContext({ sampleRate: SAMPLE_RATE });
  return sharedContext;
}

// Plays one song at a time.  Events: load (detail: info), durationchange, play, pause,
// timeupdate (detail: {time}), ended, error (detail: the error).
export class DrxPlayer extends EventTarget {
  constructor({ context = null, destination = null, loop = false, loops = 2, fade = 4 } = {}) {
    super();
    this._context = context;
    this._destination = destination;
    this.loop = loop;      // true: a looping song plays for ever
    this.loops = loops;    // else: its intro, this many passes,
    this.fade = fade;      // and a fade-out of this many seconds
    this.info = null;
    this.image = null;
    this.node = null;
    this._making = null;
    this.gain = null;
    this.frame = 0;
    this.playing = false;
    this.ended = false;
    this._volume = 1;
    this._mute = { mask: 0, solo: false };
  }

  get context() { return (this._context ??= audioContext()); }
  get sampleRate() { return this.context.sampleRate; }
  // The node that carries the player's sound (for analysers and further routing).
  get output() { return this.gain; }
  get currentTime() { return this.frame / this.sampleRate; }
  get duration() {
    if (!this.info) return NaN;
    const { endFrame } = endOf(this.info, this, this.sampleRate);
    return endFrame / this.sampleRate;
  }
  // For a position bar: the time within one pass and the pass's length, in seconds.  A
  // song looping for ever wraps round at the end of its loop; otherwise the pass is all of it.
  get pass() {
    const info = this.info;
    if (!info) return { time: 0, length: NaN };
    if (!this.loop || info.ending !== LOOPS || info.loopFrames <= 0) return { time: this.currentTime, length: this.duration };
    const f = this.frame;
    const inPass = f < info.introFrames ? f : info.introFrames + ((f - info.introFrames) % info.loopFrames);
    return { time: inPass / this.sampleRate, length: (info.introFrames + info.loopFrames) / this.sampleRate };
  }

  get volume() { return this._volume; }
  set volume(v) {
    this._volume = Math.max(0, Number(v));
    if (this.gain) this.gain.gain.value = this._volume;
  }

  // Opens a song (URL, Blob, bytes or File); keeps playing at the same position when a song
  // was playing.  Resolves to its info; rejects with DrxError, leaving the old song as it was.
  async load(source) {
    const { image, info } = await prepareSong(source, { sampleRate: this.sampleRate });
    await this._node();
    const replacing = this.info !== null;  // then the worklet goes on from where the old song is
    this.image = image;
    this.info = info;
    this._post({ type: 'load', image, position: this.frame, continue: replacing, playing: this.playing, ...this._end() });
    this.dispatchEvent(new CustomEvent('load', { detail: info }));
    this.dispatchEvent(new Event('durationchange'));
    return info;
  }

  async play() {
    if (!this.info) return;
    if (this.context.state !== 'running') await this.context.resume().catch(() => {});
    if (this.ended) { this.ended = false; this.seek(0); }
    this.playing = true;
    this._post({ type: 'play' });
    this.dispatchEvent(new Event('play'));
  }
  resume() { return this.play(); }

  pause() {
    if (!this.playing) return;
    this.playing = false;
    this._post({ type: 'pause' });
    this.dispatchEvent(new Event('pause'));
  }

  stop() {
    this.pause();
    this.seek(0);
  }

  seek(seconds) {
    this.frame = Math.max(0, Math.round(seconds * this.sampleRate));
    this._post({ type: 'seek', frame: this.frame });
    this.dispatchEvent(new CustomEvent('timeupdate', { detail: { time: this.currentTime } }));
  }

  // Per channel (0-based, up to 31): mute(channel, on); solo(channel), or solo(null) to hear
  // every channel again.  setMuteMask / setSoloMask set them all at once, bit i for channel i.
  mute(channel, on = true) {
    if (!isChannel(channel)) return;
    const bit = 1 << channel;
    const mask = this._mute.solo ? 0 : this._mute.mask;
    this.setMuteMask(on ? mask | bit : mask & ~bit);
  }
  solo(channel) { this.setSoloMask(isChannel(channel) ? 1 << channel : 0); }
  setMuteMask(mask) { this._setMute(mask, false); }
  setSoloMask(mask) { this._setMute(mask, mask !== 0); }
  // Which channels sound: bit i for channel i.
  get audibleMask() {
    const all = this.info ? (2 ** Math.min(this.info.channels, 32) - 1) : 0;
    return (this._mute.solo ? this._mute.mask : ~this._mute.mask) & all;
  }
  _setMute(mask, solo) {
    this._mute = { mask: mask >>> 0, solo };
    this._post({ type: 'mute', ...this._mute });
  }

  // Re-reads loop, loops and fade.
  updateEnd() {
    this._post({ type: 'end', ...this._end() });
    this.dispatchEvent(new Event('durationchange'));
  }
  _end() { return this.info ? endOf(this.info, this, this.sampleRate) : {}; }

  // The worklet node, made once however many calls wait for it.
  _node() {
    this._making ??= createNode(this.context, null).then((node) => {
      this.gain = new GainNode(this.context, { gain: this._volume });
      node.connect(this.gain).connect(this._destination ?? this.context.destination);
      node.port.onmessage = (e) => this._fromWorklet(e.data);
      node.port.postMessage({ type: 'mute', ...this._mute });
      this.node = node;
      return node;
    });
    return this._making;
  }

  _post(message) { this.node?.port.postMessage(message); }

  _fromWorklet(m) {
    if (m.type === 'error') {
      this.playing = false;
      this.dispatchEvent(new CustomEvent('error', { detail: new DrxError(m.error) }));
      return;
    }
    this.frame = m.frame;
    this.dispatchEvent(new CustomEvent('timeupdate', { detail: { time: this.currentTime } }));
    if (m.type === 'ended') {
      this.playing = false;
      this.ended = true;
      this.dispatchEvent(new Event('ended'));
    }
  }

  // Disconnects and frees the worklet's song.
  dispose() {
    this._post({ type: 'dispose' });
    this.node?.disconnect();
    this.node = null;
    this._making = null;
  }
}

// ---- <drx-player> ----------------------------------------------------------------------

const clock = (s) => (Number.isFinite(s) ? `${Math.floor(s / 60)}:${String(Math.floor(s % 60)).padStart(2, '0')}` : '∞');

const STYLE = `
:host { display: inline-block; font: 13px system-ui, sans-serif; color: #e8e6f0; }
:host([hidden]), :host(:not([controls])) .bar { display: none; }
.bar { display: flex; align-items: center; gap: 8px; padding: 6px 10px; min-width: 280px;
  background: #24203a; border-radius: 8px; box-shadow: 0 1px 3px #0006; }
button { width: 30px; height: 30px; border: 0; border-radius: 50%; background: #8a6cff; color: #fff;
  font-size: 14px; cursor: pointer; flex: none; }
button:disabled { background: #555; cursor: default; }
.mid { flex: 1; display: flex; flex-direction: column; min-width: 0; }
.title { white-space: nowrap; overflow: hidden; text-overflow: ellipsis; }
.title.error { color: #ff8a8a; }
input { width: 100%; margin: 2px 0 0; accent-color: #8a6cff; }
.time { font-variant-numeric: tabular-nums; color: #b8b4cc; flex: none; }`;

export class DrxPlayerElement extends HTMLElement {
  static observedAttributes = ['src', 'loop', 'loops'];

  constructor() {
    super();
    this.player = new DrxPlayer();
    const root = this.attachShadow({ mode: 'open' });
    root.innerHTML = `<style>${STYLE}</style><div class="bar" part="bar">
      <button part="play" disabled aria-label="Play">▶</button>
      <div class="mid"><span class="title" part="title">…</span>
      <input type="range" min="0" max="1" step="any" value="0" disabled aria-label="Position"></div>
      <span class="time" part="time">0:00</span></div>`;
    this.button = root.querySelector('button');
    this.bar = root.querySelector('input');
    this.titleEl = root.querySelector('.title');
    this.timeEl = root.querySelector('.time');
    this.button.onclick = () => (this.player.playing ? this.pause() : this.play());
    this.bar.oninput = () => this.player.seek(this.bar.value * this.player.pass.length);
    // As with the plug-in, one song plays at a time: starting one pauses the others.
    this.player.addEventListener('play', () => {
      for (const other of document.querySelectorAll('drx-player')) if (other !== this) other.pause();
    });
    for (const type of ['play', 'pause', 'ended', 'timeupdate', 'durationchange']) {
      this.player.addEventListener(type, () => this.show());
    }
    for (const type of ['load', 'durationchange', 'play', 'pause', 'timeupdate', 'ended', 'error']) {
      this.player.addEventListener(type, (e) => this.dispatchEvent(new CustomEvent(type, { detail: e.detail })));
    }
    this.player.addEventListener('error', (e) => this.showError(e.detail));
  }

  get src() { return this.getAttribute('src') ?? ''; }
  set src(v) { this.setAttribute('src', v); }
  get loop() { return this.hasAttribute('loop'); }
  set loop(v) { this.toggleAttribute('loop', !!v); }
  get controls() { return this.hasAttribute('controls'); }
  set controls(v) { this.toggleAttribute('controls', !!v); }
  get autoplay() { return this.hasAttribute('autoplay'); }
  set autoplay(v) { this.toggleAttribute('autoplay', !!v); }
  get info() { return this.player.info; }
  get currentTime() { return this.player.currentTime; }
  set currentTime(t) { this.player.seek(t); }
  get duration() { return this.player.duration; }
  get paused() { return !this.player.playing; }
  get volume() { return this.player.volume; }
  set volume(v) { this.player.volume = v; }

  play() { return this.player.play(); }
  pause() { this.player.pause(); }
  stop() { this.player.stop(); }

  attributeChangedCallback(name) {
    if (name === 'src') this.open();
    else {
      this.player.loop = this.loop;
      this.player.loops = Number(this.getAttribute('loops')) || 2;
      this.player.updateEnd();
      this.show();
    }
  }

  disconnectedCallback() { this.player.pause(); }

  async open() {
    const src = this.src;
    if (!src) return;
    this.player.loop = this.loop;
    this.player.loops = Number(this.getAttribute('loops')) || 2;
    try {
      const info = await this.player.load(new URL(src, this.baseURI));
      if (src !== this.src) return;
      this.titleEl.textContent = info.title || src.split('/').pop();
      this.titleEl.classList.remove('error');
      this.button.disabled = this.bar.disabled = false;
      this.show();
      if (this.autoplay) await this.autoStart();
    } catch (e) {
      if (src === this.src) this.showError(e);
    }
  }

  // Browsers start sound only after the page has been used: try now, else at the first gesture.
  async autoStart() {
    await this.play();
    if (this.player.context.state === 'running') return;
    const start = () => {
      removeEventListener('pointerdown', start, true);
      removeEventListener('keydown', start, true);
      this.play();
    };
    addEventListener('pointerdown', start, true);
    addEventListener('keydown', start, true);
  }

  showError(e) {
    const where = e.line ? ` (line ${e.line}, column ${e.column})` : '';
    this.titleEl.textContent = `${this.src.split('/').pop()}: ${e.message}${where}`;
    this.titleEl.classList.add('error');
    this.button.disabled = this.bar.disabled = true;
  }

  show() {
    const p = this.player;
    this.button.textContent = p.playing ? '❚❚' : '▶';
    this.button.setAttribute('aria-label', p.playing ? 'Pause' : 'Play');
    const { time, length } = p.pass;
    this.bar.value = length > 0 ? Math.min(1, time / length) : 0;
    this.bar.disabled = !(length > 0);
    this.timeEl.textContent = `${clock(time)} / ${clock(length)}${p.loop && Number.isFinite(length) ? ' ⟳' : ''}`;
  }
}

// ---- Old plug-in embeds ----------------------------------------------------------------

const MUSIC_TYPES = /^audio\/x-dr[xb]$/i;
const isTrue = (v) => v !== null && !/^(false|0|no)$/i.test(v);

function isSongEmbed(el) {
  const src = el.getAttribute(el.localName === 'object' ? 'data' : 'src') ?? '';
  return MUSIC_TYPES.test(el.getAttribute('type') ?? '') || /\.dr[xb]([?#]|$)/i.test(src);
}

// Replaces an <embed> or <object> that the plug-in used to play with a <drx-player>.  The
// plug-in played as soon as the file arrived, song loops and all; browsers now wait for a
// first click or key, so the player shows its controls.
function upgradeEmbed(el) {
  const player = document.createElement('drx-player');
  player.setAttribute('controls', '');
  if (isTrue(el.getAttribute('autostart') ?? el.getAttribute('autoplay') ?? 'true')) player.setAttribute('autoplay', '');
  if (isTrue(el.getAttribute('loop') ?? 'true')) player.setAttribute('loop', '');
  if (el.id) player.id = el.id;
  player.className = el.className;
  player.dataset.upgradedFrom = el.localName;
  player.setAttribute('src', el.getAttribute(el.localName === 'object' ? 'data' : 'src') ?? '');
  el.replaceWith(player);
}

export function upgradeEmbeds(root = document) {
  for (const el of root.querySelectorAll('embed, object')) if (isSongEmbed(el)) upgradeEmbed(el);
}

if (typeof customElements !== 'undefined' && !customElements.get('drx-player')) {
  customElements.define('drx-player', DrxPlayerElement);
  const scan = () => {
    upgradeEmbeds();
    new MutationObserver((records) => {
      for (const r of records) {
        for (const n of r.addedNodes) {
          if (n.nodeType !== 1) continue;
          if ((n.localName === 'embed' || n.localName === 'object') && isSongEmbed(n)) upgradeEmbed(n);
          else upgradeEmbeds(n);
        }
      }
    }).observe(document.documentElement, { childList: true, subtree: true });
  };
  if (document.readyState === 'loading') document.addEventListener('DOMContentLoaded', scan, { once: true });
  else scan();
}
