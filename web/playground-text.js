// Song files as editor text and back, for the playground.  The compiler reads bytes: UTF-8
// or, in older songs, Shift_JIS, whose two-byte characters it takes two bytes at a time.  A
// Shift_JIS file is therefore compiled as Shift_JIS again after each edit: as UTF-8 its
// characters would be three bytes long and swallow the '>' or '}' after them.

const utf8 = { decoder: new TextDecoder('utf-8', { fatal: true, ignoreBOM: true }), encoder: new TextEncoder() };

// Text with a NUL or a control character no text editor writes is not a song text.  Tabs,
// line and page ends, the DOS end-of-file mark and ESC are allowed.
const BINARY = /[\x00-\x08\x0e-\x19\x1c-\x1f]/;
// A song has at least one header directive or channel block: '#' and an upper-case letter
// at the start of a line.
const SONG_LINE = /^#[A-Z]/m;
// The compiler's bound on a song's text: a larger file is refused before it fills the editor.
const MAX_SOURCE_BYTES = 4 << 20;

// {text, encoding: 'utf-8' | 'shift_jis'} for a song file's bytes, or {refusal} saying
// what the bytes are instead of a song text.
export function decodeSong(bytes) {
  const b = bytes;
  if (b.length > MAX_SOURCE_BYTES) return { refusal: `larger than any song's text (${b.length} bytes; at most 4 MiB)` };
  if ((b[0] === 0xff && b[1] === 0xfe) || (b[0] === 0xfe && b[1] === 0xff)) {
    return { refusal: 'UTF-16 text, which the compiler does not read (save it as UTF-8)' };
  }
  let opened = null;
  try {
    opened = { text: utf8.decoder.decode(bytes), encoding: 'utf-8' };
  } catch {
    try {
      opened = { text: new TextDecoder('shift_jis', { fatal: true }).decode(bytes), encoding: 'shift_jis' };
    } catch {
      return { refusal: 'neither UTF-8 nor Shift_JIS text' };
    }
  }
  if (BINARY.test(opened.text)) return { refusal: 'not a text file' };
  if (!SONG_LINE.test(opened.text)) return { refusal: 'a text without a single directive (#TITLE, #CHANNEL…) or channel' };
  return opened;
}

// The bytes to compile: {bytes, encoding}.  Shift_JIS text stays Shift_JIS while every
// character has a Shift_JIS form; a character without one turns the text into UTF-8.
export function encodeSong(text, encoding) {
  if (encoding === 'shift_jis') {
    const bytes = encodeShiftJis(text);
    if (bytes) return { bytes, encoding };
  }
  return { bytes: utf8.encoder.encode(text), encoding: 'utf-8' };
}

// The 1-based character column of a 1-based byte column of a line, as the compiler counts
// bytes in the file's own encoding.
export function charColumn(lineText, byteColumn, encoding) {
  if (byteColumn <= 0) return 0;
  const bytes = encodeSong(lineText ?? '', encoding);
  const before = new TextDecoder(bytes.encoding).decode(bytes.bytes.subarray(0, byteColumn - 1));
  return [...before].length + 1;
}

// ---- Shift_JIS -------------------------------------------------------------------------

let shiftJisTable = null;
// Code point to its two bytes (lead * 256 + trail), read off the browser's own decoder so
// that decoding and encoding agree.  Pointers 8272 to 8835 repeat characters found
// elsewhere and are skipped, as the WHATWG encoder does.
function shiftJisPairs() {
  if (shiftJisTable) return shiftJisTable;
  shiftJisTable = new Map();
  const decoder = new TextDecoder('shift_jis', { fatal: true });
  const pair = new Uint8Array(2);
  for (let lead = 0x81; lead <= 0xfc; lead++) {
    if (lead > 0x9f && lead < 0xe0) continue;
    for (let trail = 0x40; trail <= 0xfc; trail++) {
      if (trail === 0x7f) continue;
      const pointer = (lead - (lead < 0xa0 ? 0x81 : 0xc1)) * 188 + trail - (trail < 0x7f ? 0x40 : 0x41);
      if (pointer >= 8272 && pointer <= 8835) continue;
      pair[0] = lead;
      pair[1] = trail;
      let s;
      try {
        s = decoder.decode(pair);
      } catch {
        continue;
      }
      const cp = s.codePointAt(0);
      if (s.length === 1 && !shiftJisTable.has(cp)) shiftJisTable.set(cp, lead * 256 + trail);
    }
  }
  return shiftJisTable;
}

// The Shift_JIS bytes of one code point, or null when it has none.
function shiftJisOf(cp) {
  if (cp <= 0x80) return [cp];
  if (cp === 0xa5) return [0x5c];
  if (cp === 0x203e) return [0x7e];
  if (cp >= 0xff61 && cp <= 0xff9f) return [cp - 0xff61 + 0xa1];
  const two = shiftJisPairs().get(cp === 0x2212 ? 0xff0d : cp);
  return two === undefined ? null : [two >> 8, two & 0xff];
}

// Shift_JIS bytes of the text, or null when a character has no Shift_JIS form.
function encodeShiftJis(text) {
  const out = [];
  for (const ch of text) {
    const bytes = shiftJisOf(ch.codePointAt(0));
    if (!bytes) return null;
    out.push(...bytes);
  }
  return Uint8Array.from(out);
}

// The first character of the text without a Shift_JIS form: {line, column} (1-based,
// in characters), or null.
export function firstWithoutShiftJis(text) {
  const lines = text.split('\n');
  for (let i = 0; i < lines.length; i++) {
    const chars = [...lines[i]];
    const at = chars.findIndex((ch) => !shiftJisOf(ch.codePointAt(0)));
    if (at >= 0) return { line: i + 1, column: at + 1, char: chars[at] };
  }
  return null;
}

// ---- File names ------------------------------------------------------------------------

// A download's name from a song's title: letters of any script kept, the characters that
// file systems refuse (and control characters) replaced, no dot or space at either end.
export function songFileName(title, ext) {
  let name = String(title ?? '').normalize('NFC')
    .replace(/\s+/g, ' ')
    .replace(/[\x00-\x1f\x7f"*/:<>?\\|]/g, '_');
  name = [...name].slice(0, 120).join('').replace(/^[\s.]+|[\s.]+$/g, '');
  if (!/[^_\s.]/.test(name)) name = 'song';
  return `${name}.${ext}`;
}
