// Melodraxotron in the browser: DRX and DRB songs played through an AudioWorklet, the
// <drx-player> element (which behaves like <audio>), and the upgrade of old plug-in embeds.
// One ES module; include it once:  <script type="module" src="drx-player.js"></script>
//
//   const player = new DrxPlayer();
//   await player.load('song.drx');   // throws DrxError {line, column, message} for bad text
//   await player.play();             // rejects with NotAllowedError before the page is used
//
// Songs are opened in a worker first (the library's bounds apply there, and a hostile file
// cannot stall the page); the audio thread only ever renders an image that opened.  The page
// has one engine: one compiled module, one instance in the worker, one in the worklet, where
// every player's song is a handle.
import { ENDS, LOOPS } from './drx-wasm.js';

export const SAMPLE_RATE = 44100;
const PREPARE_TIMEOUT_MS = 15000;
// The library reads no song larger than this; a larger download is refused before it is read.
const MAX_SONG_BYTES = 16 << 20;
// How long play() waits for the browser to start the sound: briefly when the page has not been
// used yet (the browser is then expected to refuse; a loaded machine may take a moment to
// start a context it allows), longer otherwise (a slow device).
const REFUSED_WAIT_MS = 1000;
const START_WAIT_MS = 5000;
// A context the player made itself is suspended once nothing has played for this long, so an
// idle page costs the audio thread nothing.
const IDLE_SUSPEND_MS = 1500;

// Written out in full (not through a helper) so that bundlers see these files and keep them.
const WASM_URL = new URL('./npdrx.wasm', import.meta.url);
const WORKER_URL = new URL('./drx-worker.js', import.meta.url);
const WORKLET_URL = new URL('./drx-worklet.js', import.meta.url);

// ---- Errors ----------------------------------------------------------------------------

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

// What `error` holds after a failure, shaped like <audio>'s MediaError: `code` and `message`,
// and for a song that does not open the compiler's `line` and `column`.
export class DrxMediaError {
  constructor(code, message, { line = 0, column = 0, cause = null } = {}) {
    Object.assign(this, { code, message, line, column, cause });
  }
}
const MEDIA_CODES = { MEDIA_ERR_ABORTED: 1, MEDIA_ERR_NETWORK: 2, MEDIA_ERR_DECODE: 3, MEDIA_ERR_SRC_NOT_SUPPORTED: 4 };
Object.assign(DrxMediaError, MEDIA_CODES);
Object.assign(DrxMediaError.prototype, MEDIA_CODES);

// A fetch that failed: `network` when the browser gave no answer (offline, or a CORS or CSP
// refusal), else the HTTP status.
class FetchError extends Error {
  constructor(message, status = 0) { super(message); this.name = 'FetchError'; this.status = status; }
}

function mediaError(e) {
  if (e instanceof DrxMediaError) return e;
  if (e instanceof FetchError) return new DrxMediaError(2, e.message, { cause: e });
  if (e instanceof DrxError) {
    // The engine failing while it plays is a decode error; a song that never opened is not supported.
    const code = e.status === 'playing' ? 3 : 4;
    return new DrxMediaError(code, e.message, { line: e.line, column: e.column, cause: e });
  }
  return new DrxMediaError(4, String(e?.message ?? e), { cause: e });
}

const place = (e) => (e.line ? ` (line ${e.line}, column ${e.column})` : '');

// ---- The module and the worker ---------------------------------------------------------

let wasmModule = null;
// The compiled npdrx.wasm, fetched once per page.
export function loadModule() {
  wasmModule ??= fetch(WASM_URL)
    .then((r) => {
      if (!r.ok) throw new FetchError(`npdrx.wasm: ${r.status} ${r.statusText}`, r.status);
      return r.arrayBuffer();
    }, () => { throw new FetchError(`npdrx.wasm: the browser could not fetch it`); })
    .then((bytes) => WebAssembly.compile(bytes))
    .catch((e) => { wasmModule = null; throw e; });
  return wasmModule;
}

// A worker must come from the page's own origin; when this module comes from another one, a
// module worker made from a blob imports the script from there (with CORS, as this module was).
function startWorker() {
  if (WORKER_URL.origin === location.origin) return new Worker(WORKER_URL, { type: 'module' });
  const boot = URL.createObjectURL(new Blob([`import ${JSON.stringify(WORKER_URL.href)};`], { type: 'text/javascript' }));
  try {
    return new Worker(boot, { type: 'module' });
  } finally {
    setTimeout(() => URL.revokeObjectURL(boot), 60000);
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

class SongWorker {
  constructor() { this.worker = null; this.next = 1; this.waiting = new Map(); }

  async start() {
    const module = await loadModule();
    this.worker = startWorker();
    this.worker.onmessage = (e) => this.answer(e.data);
    this.worker.onerror = (e) => this.failAll(new DrxError({ message: `drx-worker.js: ${e.message ?? 'failed to start'}` }));
    this.worker.postMessage({ module });
  }

  answer(m) {
    const w = this.waiting.get(m.id);
    if (!w) return;
    if (m.piece) { w.onPiece?.(m.piece); return; }
    this.waiting.delete(m.id);
    clearTimeout(w.timer);
    if (m.error) w.reject(new DrxError(m.error));
    else w.resolve(m);
  }

  failAll(error) {
    for (const w of this.waiting.values()) { clearTimeout(w.timer); w.reject(error); }
    this.waiting.clear();
    this.worker?.terminate();
    this.worker = null;
  }

  async request(message, transfer, timeoutMs = PREPARE_TIMEOUT_MS, onPiece = null) {
    if (!this.worker) await (this.starting ??= this.start().finally(() => { this.starting = null; }));
    const id = this.next++;
    return new Promise((resolve, reject) => {
      // The library bounds its own work; this only guards against a worker that never answers.
      const timer = setTimeout(() => this.failAll(new DrxError({ message: 'the song took too long to open' })), timeoutMs);
      this.waiting.set(id, { resolve, reject, timer, onPiece });
      this.worker.postMessage({ ...message, id }, transfer);
    });
  }

  // A piece's buffer, copied from, back to the worker to render into again.
  giveBack(buffer) { this.worker?.postMessage({ spare: buffer }, [buffer]); }

  // {image, info} for DRB bytes or DRX text, or a DrxError.
  async prepare(bytes, { sampleRate = SAMPLE_RATE, bufferBytes = 8192 } = {}) {
    const copy = bytes.slice().buffer;
    const m = await this.request({ type: 'prepare', bytes: copy, sampleRate, bufferBytes }, [copy]);
    m.info.title = decodeTitle(m.info.title);
    m.info.remarks = m.remarks;
    return { image: m.image, info: m.info };
  }
}
const songWorker = new SongWorker();

// Bytes of a song given as a URL (a string or a URL), a Blob, an ArrayBuffer or a typed array.
export async function songBytes(source) {
  if (source instanceof Uint8Array) return source;
  if (source instanceof ArrayBuffer) return new Uint8Array(source);
  if (ArrayBuffer.isView(source)) return new Uint8Array(source.buffer, source.byteOffset, source.byteLength);
  if (source instanceof Blob) return new Uint8Array(await source.arrayBuffer());
  if (source instanceof URL || typeof source === 'string') {
    const name = String(source).split(/[?#]/)[0].split('/').pop() || String(source);
    let r;
    try {
      r = await fetch(source);
    } catch {
      throw new FetchError(`${name}: the browser could not fetch it (offline, or refused by CORS or the page's security policy)`);
    }
    if (!r.ok) throw new FetchError(`${name}: ${r.status} ${r.statusText}`.trim(), r.status);
    if (Number(r.headers.get('content-length')) > MAX_SONG_BYTES) {
      r.body?.cancel();
      throw new DrxError({ code: 2, message: `${name}: more bytes than any song (more than ${MAX_SONG_BYTES >> 20} MiB)` });
    }
    return new Uint8Array(await r.arrayBuffer());
  }
  throw new TypeError('a song is a URL, a Blob or bytes');
}

// Opens a song in the worker: {image: the DRB image, info (with the compiler's warnings in
// info.remarks)}; throws DrxError.
export async function prepareSong(source, options) {
  return songWorker.prepare(await songBytes(source), options);
}

// DRX text (a string) to a DRB image; throws DrxError.
export async function compileText(text) {
  return (await songWorker.prepare(new TextEncoder().encode(text))).image;
}

// Renders `seconds` of a song in the worker, straight from the module: an AudioBuffer of two
// channels whose samples are those of `drx render` divided by 32768.  `fadeSeconds` fades the
// end out (0: the exact samples); `muteMask` / `soloMask` as for DrxPlayer.
export async function renderOffline(source, seconds,
  { sampleRate = SAMPLE_RATE, bufferBytes = 8192, fadeSeconds = 0, muteMask = 0, soloMask = 0 } = {}) {
  const bytes = (await songBytes(source)).slice().buffer;
  const frames = Math.max(1, Math.round(seconds * sampleRate));
  const buffer = new AudioBuffer({ numberOfChannels: 2, length: frames, sampleRate });
  await songWorker.request({
    type: 'render', bytes, sampleRate, bufferBytes, frames,
    fadeFrames: Math.round(fadeSeconds * sampleRate), mask: (soloMask || muteMask) >>> 0, solo: soloMask !== 0,
  }, [bytes], PREPARE_TIMEOUT_MS + frames / 100, ({ at, length, samples }) => {
    buffer.copyToChannel(samples.subarray(0, length), 0, at);
    buffer.copyToChannel(samples.subarray(length, 2 * length), 1, at);
    songWorker.giveBack(samples.buffer);
  });
  return buffer;
}

// ---- The worklet node ------------------------------------------------------------------

const workletReady = new WeakMap();
async function createNode(context, load) {
  if (!workletReady.has(context)) workletReady.set(context, context.audioWorklet.addModule(WORKLET_URL));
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
// over `fade` seconds; a song that ends stops after its last note's release, or with `loop`
// starts again.
function endOf(info, { loop, loops, fade }, rate) {
  if (info.ending === ENDS) return { endFrame: info.lengthFrames + info.tailFrames, fadeFrames: 0, restart: !!loop };
  if (loop || info.ending !== LOOPS) return { endFrame: Infinity, fadeFrames: 0, restart: false };
  const fadeFrames = Math.round(fade * rate);
  return { endFrame: info.introFrames + loops * info.loopFrames + fadeFrames, fadeFrames, restart: false };
}

// ---- The player ------------------------------------------------------------------------

// Channels the masks can name (null >= 0 holds in JS, so test for an integer first).
const isChannel = (c) => Number.isInteger(c) && c >= 0 && c < 32;
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

let sharedContext = null;
const playingOnShared = new Set();
let idleTimer = 0;
// The page's AudioContext at 44100 Hz (the browser resamples where the device differs).
export function audioContext() {
  sharedContext ??= new AudioContext({ sampleRate: SAMPLE_RATE });
  return sharedContext;
}
function noteShared(player, playing) {
  if (player.context !== sharedContext) return;
  if (playing) playingOnShared.add(player);
  else playingOnShared.delete(player);
  clearTimeout(idleTimer);
  if (playingOnShared.size === 0) {
    idleTimer = setTimeout(() => {
      if (playingOnShared.size === 0 && sharedContext.state === 'running') sharedContext.suspend();
    }, IDLE_SUSPEND_MS);
  }
}

// Resolves once `context` runs.  Browsers start sound only after the visitor has used the
// page; then they leave the resume waiting, so this gives up and rejects as <audio> does.
async function started(context, resumed) {
  if (context.state === 'running') return;
  const policy = navigator.getAutoplayPolicy?.(context);
  const used = policy ? policy === 'allowed' : (navigator.userActivation?.hasBeenActive ?? true);
  const ok = await Promise.race([resumed.then(() => true, () => false), sleep(used ? START_WAIT_MS : REFUSED_WAIT_MS)]);
  if (ok || context.state === 'running') return;
  if (!used) {
    throw new DOMException('the browser plays sound only after a click or key press on the page', 'NotAllowedError');
  }
  throw new DOMException('the browser did not start the sound (is there an audio device?)', 'NotSupportedError');
}

// readyState values, as <audio> names them: nothing yet, or everything (a song is all in memory).
export const HAVE_NOTHING = 0, HAVE_ENOUGH_DATA = 4;

// Plays one song at a time.  Events, as <audio> fires them: loadstart, durationchange,
// loadedmetadata, loadeddata, canplay, canplaythrough, load (detail: info), play, playing,
// pause, timeupdate (detail: {time}), seeking, seeked, volumechange, ended, emptied, error
// (detail: the error; `error` holds it as a DrxMediaError).
export class DrxPlayer extends EventTarget {
  constructor({ context = null, destination = null, loop = false, loops = 2, fade = 4 } = {}) {
    super();
    this._context = context;
    this._destination = destination;
    this.loop = loop;      // true: a looping song plays for ever, a song that ends starts again
    this.loops = loops;    // else: its intro, this many passes,
    this.fade = fade;      // and a fade-out of this many seconds
    this.info = null;
    this.image = null;
    this.node = null;
    this.gain = null;
    this.error = null;
    this.frame = 0;
    this.playing = false;
    this.ended = false;
    this.seeking = false;
    this._making = null;
    this._loading = null;
    this._loads = 0;
    this._seeks = 0;
    this._volume = 1;
    this._muted = false;
    this._mute = { mask: 0, solo: false };
    this._stats = null;
  }

  get context() { return (this._context ??= audioContext()); }
  get sampleRate() { return this._context?.sampleRate ?? SAMPLE_RATE; }
  // The node that carries the player's sound (for analysers and further routing); made on
  // the first play or by connect().
  get output() { return this.gain; }
  get paused() { return !this.playing; }
  get readyState() { return this.info ? HAVE_ENOUGH_DATA : HAVE_NOTHING; }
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
    if (this.loop && info.ending === ENDS) return { time: this.currentTime, length: (info.lengthFrames + info.tailFrames) / this.sampleRate };
    if (!this.loop || info.ending !== LOOPS || info.loopFrames <= 0) return { time: this.currentTime, length: this.duration };
    const f = this.frame;
    const inPass = f < info.introFrames ? f : info.introFrames + ((f - info.introFrames) % info.loopFrames);
    return { time: inPass / this.sampleRate, length: (info.introFrames + info.loopFrames) / this.sampleRate };
  }

  // As <audio>: a number from 0 to 1 (IndexSizeError outside, TypeError for NaN or infinity).
  get volume() { return this._volume; }
  set volume(v) {
    const n = Number(v);
    if (!Number.isFinite(n)) throw new TypeError(`volume: ${v} is not a finite number`);
    if (n < 0 || n > 1) throw new DOMException(`volume: ${n} is outside 0 to 1`, 'IndexSizeError');
    if (n === this._volume) return;
    this._volume = n;
    this._applyGain();
    this._fire('volumechange');
  }
  get muted() { return this._muted; }
  set muted(v) {
    if (!!v === this._muted) return;
    this._muted = !!v;
    this._applyGain();
    this._fire('volumechange');
  }
  _applyGain() { if (this.gain) this.gain.gain.value = this._muted ? 0 : this._volume; }

  // Opens a song (URL, Blob, bytes or File).  By default it goes on at the same position and
  // keeps playing when a song was playing (the playground's edits); `{position: 0}` starts it
  // from the beginning, as a new `src` does.  Resolves to its info; rejects with DrxError (or
  // the fetch's error), leaving the old song as it was.
  load(source, { position = null } = {}) {
    const generation = ++this._loads;
    this._fire('loadstart');
    const loading = this._open(source, position, generation);
    this._loading = loading;
    loading.catch(() => {}).finally(() => { if (this._loading === loading) this._loading = null; });
    return loading;
  }

  async _open(source, position, generation) {
    let prepared;
    try {
      prepared = await prepareSong(source, { sampleRate: this.sampleRate });
    } catch (e) {
      if (generation === this._loads) {
        this.error = mediaError(e);
        this._fire('error', this.error.cause ?? this.error);
      }
      throw e;
    }
    const { image, info } = prepared;
    const replacing = this.info !== null && position === null;  // then the worklet goes on where the old song is
    this.error = null;
    this.image = image;
    this.info = info;
    this.ended = false;
    if (position !== null) this.frame = Math.max(0, Math.round(position * this.sampleRate));
    this._post({ type: 'load', image, position: this.frame, continue: replacing, playing: this.playing, ...this._end() });
    this._fire('durationchange');
    for (const type of ['loadedmetadata', 'loadeddata', 'canplay', 'canplaythrough']) this._fire(type);
    this._fire('load', info);
    return info;
  }

  // Starts the sound; the promise settles once it plays, or rejects: NotAllowedError when the
  // browser wants a click first, NotSupportedError when there is no song to play.
  play() {
    // The resume is asked for now, still inside the caller's click when there is one.
    const context = this.context;
    const offline = typeof OfflineAudioContext !== 'undefined' && context instanceof OfflineAudioContext;
    const resumed = context.state === 'running' || offline ? null : context.resume();
    resumed?.catch(() => {});
    return this._play(resumed);
  }

  async _play(resumed) {
    if (!this.info) {
      if (!this._loading) throw new DOMException('there is no song to play', 'NotSupportedError');
      try {
        await this._loading;
      } catch (e) {
        throw new DOMException(`the song did not open: ${e.message}`, 'NotSupportedError');
      }
    }
    if (resumed) await started(this.context, resumed);
    if (this.playing) {
      await this._making;  // a play already on its way: settle when it sounds
      return;
    }
    if (this.ended) { this.ended = false; this.seek(0); }
    this.playing = true;
    await this._node();
    if (!this.playing) return;  // paused while the node was made
    this._post({ type: 'play' });
    noteShared(this, true);
    this._fire('play');
    this._fire('playing');
  }
  resume() { return this.play(); }

  pause() {
    if (!this.playing) return;
    this.playing = false;
    this._post({ type: 'pause' });
    noteShared(this, false);
    this._fire('pause');
  }

  stop() {
    this.pause();
    this.seek(0);
  }

  seek(seconds) {
    const t = Number(seconds);
    if (!Number.isFinite(t)) throw new TypeError(`seek: ${seconds} is not a finite number`);
    this.frame = Math.max(0, Math.round(t * this.sampleRate));
    this.ended = false;
    this.seeking = true;
    this._fire('seeking');
    if (this.node) {
      this._post({ type: 'seek', frame: this.frame, n: ++this._seeks });
    } else {
      queueMicrotask(() => { this.seeking = false; this._fire('seeked'); });
    }
    this._fire('timeupdate', { time: this.currentTime });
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
    if (!this.info) return;
    this._post({ type: 'end', ...this._end() });
    this._fire('durationchange');
  }
  _end() { return this.info ? endOf(this.info, this, this.sampleRate) : {}; }

  // Makes the output node now (for routing before the first play).
  async connect() { await this._node(); return this.gain; }

  // The worklet node, made once however many calls wait for it; it opens the song there.
  _node() {
    this._making ??= createNode(this.context, this.image && {
      type: 'load', image: this.image, position: this.frame, playing: false, mute: this._mute, ...this._end(),
    }).then((node) => {
      this.gain = new GainNode(this.context, { gain: this._muted ? 0 : this._volume });
      node.connect(this.gain).connect(this._destination ?? this.context.destination);
      node.port.onmessage = (e) => this._fromWorklet(e.data);
      node.port.postMessage({ type: 'mute', ...this._mute });
      this.node = node;
      return node;
    });
    return this._making;
  }

  _post(message) { this.node?.port.postMessage(message); }
  _fire(type, detail) { this.dispatchEvent(detail === undefined ? new Event(type) : new CustomEvent(type, { detail })); }

  _fromWorklet(m) {
    if (m.type === 'stats') { this._stats?.(m); return; }
    if (m.type === 'error') {
      const wasPlaying = this.playing;
      this.playing = false;
      if (wasPlaying) noteShared(this, false);
      const e = new DrxError({ ...m.error, status: 'playing' });
      this.error = mediaError(e);
      this._fire('error', e);
      if (wasPlaying) this._fire('pause');
      return;
    }
    if (m.type === 'seeked' && m.n !== this._seeks) return;  // a later seek is on its way
    if (!this.seeking || m.type === 'seeked') this.frame = m.frame;
    if (m.type === 'seeked') {
      this.seeking = false;
      this._fire('seeked');
    }
    this._fire('timeupdate', { time: this.currentTime });
    if (m.type === 'ended') {
      this.playing = false;
      this.ended = true;
      noteShared(this, false);
      this._fire('pause');
      this._fire('ended');
    }
  }

  // What the page's worklet engine holds: {songs, players, memoryBytes} (for tests and
  // measurements); null until the player has made its node.
  async engineStats() {
    if (!this.node) return null;
    return new Promise((resolve) => {
      this._stats = (m) => { this._stats = null; resolve({ songs: m.songs, players: m.players, memoryBytes: m.memoryBytes }); };
      this._post({ type: 'stats' });
    });
  }

  // Stops, frees the song in the worklet and the node; the player can load again afterwards.
  dispose() {
    this.pause();
    this._loads++;
    this._post({ type: 'dispose' });
    // An open port with a listener is held by the browser, and with it this player: close it.
    if (this.node) {
      this.node.port.onmessage = null;
      this.node.port.close();
    }
    this.node?.disconnect();
    this.gain?.disconnect();
    this.node = null;
    this.gain = null;
    this._making = null;
    this.info = null;
    this.image = null;
    this.frame = 0;
  }
}

// ---- <drx-player> ----------------------------------------------------------------------

const clock = (s) => (Number.isFinite(s) ? `${Math.floor(s / 60)}:${String(Math.floor(s % 60)).padStart(2, '0')}` : '∞');
const spoken = (s) => {
  if (!Number.isFinite(s)) return 'no end';
  const m = Math.floor(s / 60), sec = Math.floor(s % 60);
  return m ? `${m} minute${m === 1 ? '' : 's'} ${sec} second${sec === 1 ? '' : 's'}` : `${sec} second${sec === 1 ? '' : 's'}`;
};

const STYLE = `
:host { display: inline-block; font: 13px system-ui, sans-serif; color: #e8e6f0; max-width: 100%; }
:host([hidden]), :host(:not([controls])) .bar { display: none; }
.bar { display: flex; align-items: center; gap: 8px; padding: 6px 10px; min-width: 0; width: 280px; max-width: 100%;
  box-sizing: border-box; background: #24203a; border-radius: 8px; box-shadow: 0 1px 3px #0006; }
button { width: 30px; height: 30px; border: 0; border-radius: 50%; background: #8a6cff; color: #fff;
  font-size: 14px; cursor: pointer; flex: none; }
button:disabled { background: #555; cursor: default; }
button:focus-visible, input:focus-visible { outline: 2px solid #fff; outline-offset: 2px; }
.mid { flex: 1; display: flex; flex-direction: column; min-width: 0; }
.title { white-space: nowrap; overflow: hidden; text-overflow: ellipsis; }
.title.error { color: #ffb0b0; white-space: normal; overflow-wrap: anywhere; }
input { width: 100%; margin: 2px 0 0; accent-color: #8a6cff; }
.time { font-variant-numeric: tabular-nums; color: #b8b4cc; flex: none; }`;

const FORWARDED = ['loadstart', 'durationchange', 'loadedmetadata', 'loadeddata', 'canplay', 'canplaythrough', 'load',
  'play', 'playing', 'pause', 'timeupdate', 'seeking', 'seeked', 'volumechange', 'ended', 'emptied', 'error'];

// The first click or key anywhere on the page starts these (the autoplay players the browser
// did not let start): listening for it comes first, before anything waits on the browser.
const waitingForGesture = new Set();
const GESTURES = ['pointerdown', 'pointerup', 'mousedown', 'click', 'keydown', 'touchend'];
function onGesture(e) {
  if (!e.isTrusted) return;
  for (const el of [...waitingForGesture]) {
    el.play().then(() => stopWaiting(el), () => {});
  }
}
function startWaiting(el) {
  if (waitingForGesture.size === 0) for (const type of GESTURES) addEventListener(type, onGesture, true);
  waitingForGesture.add(el);
}
function stopWaiting(el) {
  if (!waitingForGesture.delete(el) || waitingForGesture.size > 0) return;
  for (const type of GESTURES) removeEventListener(type, onGesture, true);
}

export class DrxPlayerElement extends HTMLElement {
  static observedAttributes = ['src', 'loop', 'loops', 'muted'];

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
    this.button.onclick = () => (this.player.playing ? this.pause() : this.play().catch(() => {}));
    this.bar.oninput = () => { this.currentTime = this.bar.value * this.player.pass.length; };
    // As with the plug-in, one song plays at a time: starting one pauses the others.
    this.player.addEventListener('play', () => {
      stopWaiting(this);
      for (const other of document.querySelectorAll('drx-player')) if (other !== this) other.pause();
    });
    for (const type of ['play', 'pause', 'ended', 'timeupdate', 'durationchange', 'seeked']) {
      this.player.addEventListener(type, () => this.show());
    }
    for (const type of FORWARDED) {
      this.player.addEventListener(type, (e) => this.dispatchEvent(
        e.detail === undefined ? new Event(type) : new CustomEvent(type, { detail: e.detail })));
    }
    this.player.addEventListener('error', (e) => this.showError(e.detail));
  }

  get src() { return this.getAttribute('src') ?? ''; }
  set src(v) { this.setAttribute('src', v); }
  get currentSrc() { return this.src ? new URL(this.src, this.baseURI).href : ''; }
  get loop() { return this.hasAttribute('loop'); }
  set loop(v) { this.toggleAttribute('loop', !!v); }
  get controls() { return this.hasAttribute('controls'); }
  set controls(v) { this.toggleAttribute('controls', !!v); }
  get autoplay() { return this.hasAttribute('autoplay'); }
  set autoplay(v) { this.toggleAttribute('autoplay', !!v); }
  get defaultMuted() { return this.hasAttribute('muted'); }
  set defaultMuted(v) { this.toggleAttribute('muted', !!v); }
  get info() { return this.player.info; }
  get error() { return this.player.error; }
  get readyState() { return this.player.readyState; }
  get seeking() { return this.player.seeking; }
  get ended() { return this.player.ended; }
  get paused() { return this.player.paused; }
  get currentTime() { return this.player.currentTime; }
  set currentTime(t) { this.player.seek(t); }
  get duration() { return this.player.duration; }
  get volume() { return this.player.volume; }
  set volume(v) { this.player.volume = v; }
  get muted() { return this.player.muted; }
  set muted(v) { this.player.muted = v; }

  // As <audio>: waits for a song still loading, rejects with NotAllowedError when the browser
  // wants a click first.
  play() { return this.player.play(); }
  pause() { this.player.pause(); }
  stop() { this.player.stop(); }
  // Starts the song of `src` again from the beginning, as <audio>.load() does.
  load() { this.open(); }

  attributeChangedCallback(name, old, value) {
    if (name === 'src') {
      if (old !== value) this.open();
    } else if (name === 'muted') {
      this.player.muted = value !== null;
    } else {
      this.player.loop = this.loop;
      this.player.loops = Number(this.getAttribute('loops')) || 2;
      this.player.updateEnd();
      this.show();
    }
  }

  connectedCallback() {
    // Back in a page after a removal freed the player: open the song again.
    if (this.disposed && this.src) { this.disposed = false; this.open(); }
  }

  // Taken out of the page: the song stops and its memory is freed (a move within the page,
  // which removes and inserts at once, keeps it).
  disconnectedCallback() {
    this.player.pause();
    queueMicrotask(() => {
      if (this.isConnected) return;
      stopWaiting(this);
      this.player.dispose();
      this.disposed = true;
    });
  }

  async open() {
    stopWaiting(this);
    this.player.pause();
    if (this.player.info) this.dispatchEvent(new Event('emptied'));
    const src = this.src;
    this.player.loop = this.loop;
    this.player.loops = Number(this.getAttribute('loops')) || 2;
    this.player.muted = this.defaultMuted || this.player.muted;
    this.titleEl.textContent = '…';
    this.titleEl.classList.remove('error');
    this.titleEl.removeAttribute('role');
    this.button.disabled = this.bar.disabled = true;
    if (!src) return;
    // Listening for the first gesture before anything waits on the browser or the network.
    if (this.autoplay) startWaiting(this);
    try {
      const info = await this.player.load(new URL(src, this.baseURI), { position: 0 });
      if (src !== this.src) return;
      this.name = info.title || src.split(/[?#]/)[0].split('/').pop();
      this.titleEl.textContent = this.name;
      this.button.disabled = false;
      this.show();
      if (this.autoplay) this.play().then(() => stopWaiting(this), () => {});
    } catch {
      stopWaiting(this);  // the error event has told; showError shows it
    }
  }

  showError(e) {
    const name = this.src.split(/[?#]/)[0].split('/').pop();
    const message = e.message.startsWith(`${name}:`) ? e.message : `${name}: ${e.message}`;
    this.titleEl.textContent = `${message}${place(e)}`;
    this.titleEl.title = this.titleEl.textContent;
    this.titleEl.classList.add('error');
    this.titleEl.setAttribute('role', 'alert');
    this.button.disabled = this.bar.disabled = true;
    this.button.setAttribute('aria-label', `Play ${name} (it did not open)`);
  }

  show() {
    const p = this.player;
    const name = this.name ?? 'the song';
    this.button.textContent = p.playing ? '❚❚' : '▶';
    this.button.setAttribute('aria-label', `${p.playing ? 'Pause' : 'Play'} ${name}`);
    const { time, length } = p.pass;
    this.bar.value = length > 0 ? Math.min(1, time / length) : 0;
    this.bar.disabled = !(length > 0);
    this.bar.setAttribute('aria-label', `Position in ${name}`);
    this.bar.setAttribute('aria-valuetext', `${spoken(time)} of ${spoken(length)}`);
    this.timeEl.textContent = `${clock(time)} / ${clock(length)}${p.loop && Number.isFinite(length) ? ' ⟳' : ''}`;
  }
}

// ---- Old plug-in embeds ----------------------------------------------------------------

const MUSIC_TYPES = /^audio\/x-dr[xb]$/i;
const isTrue = (v) => v !== null && !/^(false|0|no)$/i.test(v);

// The file an <embed> or <object> names: src, data, or an <object>'s <param name="src">
// (or "filename", "data", "url", "movie", as the plug-in pages wrote it).
function embedSource(el) {
  if (el.localName === 'embed') return el.getAttribute('src') ?? '';
  if (el.getAttribute('data')) return el.getAttribute('data');
  for (const p of el.querySelectorAll(':scope > param')) {
    if (/^(src|filename|data|url|movie)$/i.test(p.getAttribute('name') ?? '')) return p.getAttribute('value') ?? '';
  }
  return '';
}
// An <object>'s <param name="autostart" value="false"> and the like.
function embedOption(el, name) {
  if (el.hasAttribute(name)) return el.getAttribute(name);
  for (const p of el.querySelectorAll(':scope > param')) {
    if ((p.getAttribute('name') ?? '').toLowerCase() === name) return p.getAttribute('value') ?? '';
  }
  return null;
}

function isSongEmbed(el) {
  return MUSIC_TYPES.test(el.getAttribute('type') ?? '') || /\.dr[xb]([?#]|$)/i.test(embedSource(el));
}

// Replaces an <embed> or <object> that the plug-in used to play with a <drx-player>.  The
// plug-in played as soon as the file arrived, song loops and all; browsers now wait for a
// first click or key, which then starts it.
function upgradeEmbed(el) {
  const player = document.createElement('drx-player');
  player.setAttribute('controls', '');
  if (isTrue(embedOption(el, 'autostart') ?? embedOption(el, 'autoplay') ?? 'true')) player.setAttribute('autoplay', '');
  if (isTrue(embedOption(el, 'loop') ?? 'true')) player.setAttribute('loop', '');
  if (el.id) player.id = el.id;
  player.className = el.className;
  player.dataset.upgradedFrom = el.localName;
  const src = embedSource(el);
  // Relative to the embed's page, which the new element shares.
  player.setAttribute('src', src);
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
