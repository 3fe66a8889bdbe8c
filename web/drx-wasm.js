// The hand-written loader of npdrx.wasm, a standalone module: it runs alike on the page, in
// a worker and in the audio worklet (whose scope has neither fetch nor TextDecoder).
// Everything here is plain numbers and bytes.

// Fields of the information block the module fills (an array of doubles).
export const INFO_FIELDS = ['chip', 'channels', 'sampleRate', 'formatVersion', 'fromSource', 'ending',
  'flags', 'lengthFrames', 'introFrames', 'loopFrames', 'tailFrames'];
export const ENDS = 0, LOOPS = 1, UNDETERMINED = 2;

// The C library links a few system calls it never makes here (its stdio behind snprintf):
// each answers "not supported", and an exit traps.
const ENOSYS = 52;
function systemImports(module) {
  const imports = {};
  for (const { module: from, name, kind } of WebAssembly.Module.imports(module)) {
    if (kind !== 'function') continue;
    imports[from] ??= {};
    imports[from][name] = name === 'proc_exit' ? (code) => { throw new Error(`exit ${code}`); } : () => ENOSYS;
  }
  return imports;
}

export class NpdrxModule {
  // `module`: a compiled WebAssembly.Module of npdrx.wasm.
  constructor(module) {
    this.instance = new WebAssembly.Instance(module, systemImports(module));
    this.x = this.instance.exports;
    this.x._initialize?.();
  }

  bytes(ptr, length) { return new Uint8Array(this.x.memory.buffer, ptr, length); }

  // Copies `data` (a Uint8Array) into the module; the caller frees the pointer.
  copyIn(data) {
    const ptr = this.x.web_alloc(data.length);
    if (!ptr) throw new RangeError('out of memory');
    this.bytes(ptr, data.length).set(data);
    return ptr;
  }

  // The NUL-terminated bytes at `ptr`, copied out.
  cString(ptr) {
    const mem = new Uint8Array(this.x.memory.buffer);
    let end = ptr;
    while (end < mem.length && mem[end] !== 0) end++;
    return mem.slice(ptr, end);
  }

  // DRX text to a DRB image: {status, line, column, chip, image (Uint8Array or null),
  // message, remarks} with texts as bytes (the worklet has no TextDecoder); remarks hold one
  // "kind\tline\tcolumn\tname\tmessage" a line.
  compile(text) {
    const ptr = this.copyIn(text);
    try {
      const status = this.x.web_compile(ptr, text.length);
      const x = this.x;
      return {
        status, line: x.web_compile_line(), column: x.web_compile_column(), chip: x.web_compile_chip(),
        image: status === 0 ? this.bytes(x.web_compile_image(), x.web_compile_image_size()).slice() : null,
        message: this.cString(x.web_compile_message()), remarks: this.cString(x.web_compile_remarks()),
      };
    } finally {
      this.x.web_free(ptr);
    }
  }

  // A song from DRB bytes (or DRX text, compiled here: prefer compiling in a worker).
  // Returns a WasmSong, or null with `error` {code, status, line, column, message}.
  open(data, { sampleRate = 44100, bufferBytes = 8192 } = {}) {
    const ptr = this.copyIn(data);
    try {
      const handle = this.x.web_song_open(ptr, data.length, sampleRate, bufferBytes);
      if (!handle) {
        const at = this.x.web_song_error();
        const e = new Int32Array(this.x.memory.buffer, at, 4);
        return { song: null, error: { code: e[0], status: e[1], line: e[2], column: e[3],
          message: this.cString(this.x.web_song_error_message()) } };
      }
      return { song: new WasmSong(this, handle), error: null };
    } finally {
      this.x.web_free(ptr);
    }
  }
}

export class WasmSong {
  constructor(lib, handle) { this.lib = lib; this.x = lib.x; this.handle = handle; this.out = 0; this.outFrames = 0; this.views = null; }

  close() {
    if (this.handle) this.x.web_song_close(this.handle);
    if (this.out) this.x.web_free(this.out);
    this.handle = 0; this.out = 0;
  }

  // The next `frames` frames as two planes [left, right] of floats s / 32768, views into the
  // module's memory that stay valid until the next call.
  render(frames) {
    if (frames !== this.outFrames) {
      if (this.out) this.x.web_free(this.out);
      this.out = this.x.web_alloc(frames * 8);
      this.outFrames = this.out ? frames : 0;
      this.views = null;
      if (!this.out) throw new RangeError('out of memory');
    }
    this.x.web_song_render(this.handle, this.out, frames);
    // The same views block after block (nothing for the audio thread's collector), made
    // anew only when the memory has grown.
    const buf = this.x.memory.buffer;
    if (!this.views || this.views[0].buffer !== buf) {
      this.views = [new Float32Array(buf, this.out, frames), new Float32Array(buf, this.out + frames * 4, frames)];
    }
    return this.views;
  }

  info() {
    // The call first: the analysis it may run can grow the memory, which detaches the old buffer.
    const at = this.x.web_song_info(this.handle);
    const v = new Float64Array(this.x.memory.buffer, at, INFO_FIELDS.length);
    const info = {};
    INFO_FIELDS.forEach((k, i) => { info[k] = v[i]; });
    info.title = this.lib.cString(this.x.web_song_title(this.handle));
    return info;
  }

  channelLoop(channel) {
    const at = this.x.web_song_channel_info(this.handle, channel);
    const v = new Float64Array(this.x.memory.buffer, at, 4);
    return { ending: v[0], endFrame: v[1], loopStartFrame: v[2], loopFrames: v[3] };
  }

  seek(frame) { return this.x.web_song_seek(this.handle, Math.max(0, Math.floor(frame))); }
  tell() { return this.x.web_song_tell(this.handle); }
  ended() { return this.x.web_song_ended(this.handle) !== 0; }
  // Channels 0 to 31 by bit; `solo` plays only the set ones.
  setMute(mask, solo = false) { this.x.web_song_set_mute(this.handle, mask | 0, solo ? 1 : 0); }
  setFade(startFrame, lengthFrames) { this.x.web_song_set_fade(this.handle, startFrame, lengthFrames); }
}
