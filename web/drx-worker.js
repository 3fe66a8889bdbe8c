// The page's worker: every song is opened here first, with the library's own bounds, so
// that a hostile or broken file costs this thread and never the page.  It answers with a
// DRB image for the worklet, the song's numbers, or the compiler's diagnostic; and it renders
// whole songs for renderOffline, straight from the module.
import { NpdrxModule } from './drx-wasm.js';

let module = null;
let lib = null;

const COMPILE_FAILED = 3;
const utf8 = new TextDecoder();

// The compiler's notes and warnings: [{kind, line, column, name, message}], places in bytes.
function remarks(compiled) {
  return utf8.decode(compiled.remarks).split('\n').filter(Boolean).map((row) => {
    const [kind, line, column, name, ...message] = row.split('\t');
    return { kind, line: Number(line), column: Number(column), name, message: message.join(' ') };
  });
}

// A song from DRB bytes or DRX text: {song} or {error} with the compiler's place and words
// (the song API names a damaged or too new image in drx's words).
function open(data, sampleRate, bufferBytes) {
  const { song, error } = lib.open(data, { sampleRate, bufferBytes });
  if (song) return { song };
  error.message = utf8.decode(error.message);
  if (error.code === COMPILE_FAILED) {
    const compiled = lib.compile(data);
    if (compiled.message.length) error.message = utf8.decode(compiled.message);
    // The song API counts columns in characters; the page's places are in bytes, as its remarks.
    error.column = compiled.column;
    error.remarks = remarks(compiled);
  }
  return { error };
}

function prepare({ bytes, sampleRate, bufferBytes }) {
  const data = new Uint8Array(bytes);
  const { song, error } = open(data, sampleRate, bufferBytes);
  if (!song) return { error };
  try {
    const info = song.info();
    info.channelLoops = [];
    for (let c = 0; c < info.channels && c < 64; c++) info.channelLoops.push(song.channelLoop(c));
    if (!info.fromSource) return { info, image: data, remarks: [] };
    // The worklet gets the compiled image, so the audio thread never compiles.
    const compiled = lib.compile(data);
    return { info, image: compiled.image, remarks: remarks(compiled) };
  } finally {
    song.close();
  }
}

// Frames per piece sent to the page, which copies each piece into its AudioBuffer while the
// next one renders: small enough that the last one costs the page little.
const PIECE_FRAMES = 1 << 16;
// The page sends each piece's buffer back once it has copied it, and the worker renders into
// it again: memory already touched, where fresh buffers would cost the worker as much time
// as the page spends on its AudioBuffer.  At most this many are out at once.
const PIECE_BUFFERS = 4;
const spare = [];
const waitingForSpare = [];

function giveBack(buffer) {
  if (spare.length < PIECE_BUFFERS && buffer.byteLength === PIECE_FRAMES * 8) spare.push(buffer);
  waitingForSpare.shift()?.();
}

// `frames` frames of the song (DRB or DRX bytes) as floats s / 32768, faded and muted as
// asked, sent in pieces {at, length, samples: left plane then right}; the answer is {frames}.
async function render({ id, bytes, sampleRate, bufferBytes, frames, fadeFrames, mask, solo }) {
  const { song, error } = open(new Uint8Array(bytes), sampleRate, bufferBytes);
  if (!song) return { error };
  try {
    if (mask) song.setMute(mask, solo);
    if (fadeFrames > 0) song.setFade(Math.max(0, frames - fadeFrames), fadeFrames);
    let made = 0;
    for (let at = 0; at < frames; at += PIECE_FRAMES) {
      let buffer = spare.pop();
      if (!buffer && made < PIECE_BUFFERS) {
        buffer = new ArrayBuffer(PIECE_FRAMES * 8);
        made++;
      }
      while (!buffer) {
        await new Promise((resolve) => waitingForSpare.push(resolve));
        buffer = spare.pop();
      }
      const length = Math.min(PIECE_FRAMES, frames - at);
      // The two planes lie one after the other in the module's memory: one copy takes both.
      const [left] = song.render(length);
      const samples = new Float32Array(buffer, 0, 2 * length);
      samples.set(new Float32Array(left.buffer, left.byteOffset, 2 * length));
      self.postMessage({ id, piece: { at, length, samples } }, [buffer]);
    }
    return { frames };
  } finally {
    song.close();
  }
}

self.onmessage = async (e) => {
  const m = e.data;
  if (m.module) {
    module = m.module;
    lib = new NpdrxModule(module);
    return;
  }
  if (m.spare) {
    giveBack(m.spare);
    return;
  }
  let reply;
  try {
    reply = m.type === 'render' ? await render(m) : prepare(m);
  } catch (err) {
    // The module traps only when a song needs more memory than it may have; anything else
    // is a fault of the player's own, told as one.  A fresh instance serves the next request.
    lib = new NpdrxModule(module);
    reply = err instanceof WebAssembly.RuntimeError
      ? { error: { code: 4, message: 'the song needs more memory than the player allows' } }
      : { error: { code: 3, message: `the player failed: ${err}` } };
  }
  reply.id = m.id;
  self.postMessage(reply, reply.image ? [reply.image.buffer] : []);
};
