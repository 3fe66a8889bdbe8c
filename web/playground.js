// The playground: a DRX editor that compiles as you type, marks the compiler's errors in
// the text, and plays the song through drx-player.js, picking up where it was after an edit.
import { DrxPlayer, DrxError, renderOffline, SAMPLE_RATE } from './drx-player.js';
import { decodeSong, encodeSong, charColumn, songFileName, firstWithoutShiftJis } from './playground-text.js';

const STARTER = `#TITLE <First song>
#CHANNEL 4
#TABLE 0,<15,14,13,12,11,10,9,8,7,6,5,4,3,2,1,0>

{ Melody: an eight-step pulse with a little vibrato }
#A t132 %1 @2 v12 l8 q14 s3 mp 24,3,2,1 o5
   $ /:2 c c g g a a g4 f f e e d d c4 :/
   g g f f e e d4 g g f f e e d4

{ Bass }
#B %0 v9 na0,6 l4 o3
   $ /:2 c g < c > g f c g c :/ g c g c

{ Drums: noise }
#C %2 v6 s8 l8 o6
   $ /:8 c r c c :/

{ A sine, an octave down, under the melody }
#D %3 v7 l2 o4
   $ c e f c c e g c
`;

const $ = (id) => document.getElementById(id);
const LETTERS = 'ABCDEFGHIJKLMNOPQRSTUVWXYZ';
const CHIPS = { '-1': 'not recorded (binary song)', 0: 'none', 1: 'FAMICOM', 2: 'GAMEBOY' };
const COMPILE_DELAY_MS = 250;
// The text, its encoding, and the text an open replaced (so that it can be had back).
const STORAGE = { text: 'drx-playground-text', encoding: 'drx-playground-encoding', previous: 'drx-playground-previous' };

const player = new DrxPlayer({ loop: true });
const source = $('source');
const state = { compiles: 0, error: null, info: null, marks: [], muted: 0, soloed: 0, busy: false, again: false,
  encoding: 'utf-8', previous: null, started: false };
// For the browser tests and the curious: the player and what the page last showed.
window.playground = { player, state, songFileName };

const store = {
  get(key) {
    try { return localStorage.getItem(key); } catch { return null; }
  },
  // False when the value could not be kept (private mode, or the storage is full).
  set(key, value) {
    try {
      if (value === null) localStorage.removeItem(key);
      else localStorage.setItem(key, value);
      return true;
    } catch {
      return false;
    }
  },
};

// ---- Editor ------------------------------------------------------------------------------

const escape = (s) => s.replace(/[&<>]/g, (c) => ({ '&': '&amp;', '<': '&lt;', '>': '&gt;' }[c]));

// Places to mark: [{kind: 'error' | 'note' | 'warning', line, column (characters), text}].
function placesOf(error, remarks) {
  const lines = source.value.split('\n');
  // The compiler counts columns in bytes; the editor counts characters.
  const place = (kind, r, text) => ({ kind, line: r.line, column: charColumn(lines[r.line - 1], r.column, state.encoding), text });
  const out = [];
  if (error) out.push(place('error', error, error.message));
  for (const r of remarks) {
    const named = r.name ? ` [-W${r.name}]` : '';
    out.push(place(r.kind, r, r.message + named));
  }
  return out;
}

function drawGutter() {
  const lines = source.value.split('\n').length;
  const kinds = new Map();
  for (const m of state.marks) if (m.line > 0 && !kinds.has(m.line)) kinds.set(m.line, m.kind === 'error' ? 'bad' : 'warned');
  let html = '';
  for (let n = 1; n <= lines; n++) html += kinds.has(n) ? `<span class="${kinds.get(n)}">${n}</span>\n` : `${n}\n`;
  $('gutter-lines').innerHTML = html;
  syncScroll();
}

// The text again behind the textarea, with the marked characters underlined and the
// error's line tinted.
function drawBackdrop() {
  const lines = source.value.split('\n');
  const html = lines.map((text, i) => {
    const marks = state.marks.filter((m) => m.line === i + 1);
    if (!marks.length) return escape(text);
    const chars = [...text];
    const at = new Map();
    for (const m of marks) {
      const c = Math.max(0, Math.min(chars.length, m.column - 1));
      if (!at.has(c) || m.kind === 'error') at.set(c, m.kind);
    }
    let out = '';
    for (let c = 0; c <= chars.length; c++) {
      const ch = chars[c] ?? (at.has(c) ? ' ' : '');
      out += at.has(c) ? `<mark class="${at.get(c)}">${escape(ch)}</mark>` : escape(ch);
    }
    return marks.some((m) => m.kind === 'error') ? `<span class="line-bad">${out}</span>` : out;
  });
  $('backdrop-lines').innerHTML = html.join('\n') + '\n';
  syncScroll();
}

function syncScroll() {
  $('backdrop-lines').style.transform = `translate(${-source.scrollLeft}px, ${-source.scrollTop}px)`;
  $('gutter-lines').style.transform = `translateY(${-source.scrollTop}px)`;
}

// Puts the caret at a 1-based line and column.
function goTo(line, column) {
  const lines = source.value.split('\n');
  let offset = 0;
  for (let i = 0; i < line - 1 && i < lines.length; i++) offset += lines[i].length + 1;
  const text = lines[line - 1] ?? '';
  offset += [...text].slice(0, Math.max(0, column - 1)).join('').length;
  source.focus();
  source.setSelectionRange(offset, offset);
}

// ---- Compiling -------------------------------------------------------------------------

let timer = 0;
function scheduleCompile() {
  clearTimeout(timer);
  timer = setTimeout(compileNow, COMPILE_DELAY_MS);
}

// One compile at a time; text typed meanwhile is compiled when it ends.
async function compileNow() {
  if (state.busy) { state.again = true; return; }
  state.busy = true;
  const text = source.value;
  const { bytes, encoding } = encodeSong(text, state.encoding);
  // A character Shift_JIS cannot hold turns the whole text into UTF-8: say where, once.
  const turned = state.encoding !== encoding ? firstWithoutShiftJis(text) : null;
  state.encoding = encoding;
  // The text being written matters more than the one an open replaced.
  if (!store.set(STORAGE.text, text) && store.set(STORAGE.previous, null)) store.set(STORAGE.text, text);
  store.set(STORAGE.encoding, encoding);
  try {
    const info = await player.load(bytes);
    state.started = true;
    state.error = null;
    state.marks = placesOf(null, info.remarks);
    showSong(info);
  } catch (e) {
    if (!(e instanceof DrxError)) {
      cannotStart(e);
      return;
    }
    state.started = true;
    state.marks = placesOf(e, e.remarks);
    state.error = state.marks[0];
    showError(state.error);
  } finally {
    if (turned) {
      state.marks.push({ kind: 'note', line: turned.line, column: turned.column,
        text: `“${turned.char}” has no Shift_JIS form: the text is compiled as UTF-8 from here on` });
    }
    state.compiles++;
    state.busy = false;
    showMessages();
    drawGutter();
    drawBackdrop();
    if (state.again) { state.again = false; compileNow(); }
  }
}

// The engine (module, worker or worklet) would not start: say so rather than go on loading.
function cannotStart(e) {
  console.error(e);
  if (!state.started) window.playgroundCannotStart(e.message || String(e));
  else setStatus('error', `The player stopped: ${e.message || e}`);
}

function setStatus(kind, text) {
  const s = $('status');
  s.className = `status ${kind}`;
  s.textContent = text;
}

function showError(e) {
  const where = e.line > 0 ? `line ${e.line}, column ${e.column}: ` : '';
  setStatus('error', `${where}${e.text}${player.info ? ' (still playing the last version that compiled)' : ''}`);
}

// The error, its notes and the warnings, each a click away from its place.
function showMessages() {
  $('messages').replaceChildren(...state.marks.map((m) => {
    const li = document.createElement('li');
    li.className = m.kind;
    const go = document.createElement('button');
    go.textContent = `${m.line > 0 ? `${m.line}:${m.column}: ` : ''}${m.kind}: ${m.text}`;
    if (m.line > 0) go.title = `Go to line ${m.line}, column ${m.column}`;
    go.onclick = () => m.line > 0 && goTo(m.line, m.column);
    li.append(go);
    return li;
  }));
}

const seconds = (frames) => {
  const s = frames / SAMPLE_RATE;
  return `${Math.floor(s / 60)}:${(s % 60).toFixed(1).padStart(4, '0')}`;
};

function showSong(info) {
  state.info = info;
  const warnings = (info.remarks ?? []).filter((r) => r.kind === 'warning').length;
  const sjis = state.encoding === 'shift_jis' ? ' (Shift_JIS text)' : '';
  setStatus('ok', `Compiled “${info.title}”${sjis}${warnings ? ` with ${warnings} warning${warnings > 1 ? 's' : ''}` : ''}.`);
  const rows = [['Title', info.title], ['Chip', CHIPS[info.chip] ?? info.chip], ['Channels', info.channels]];
  if (info.ending === 0) rows.push(['Length', `${seconds(info.lengthFrames)} + ${seconds(info.tailFrames)} release`]);
  else if (info.ending === 1) rows.push(['Intro', seconds(info.introFrames)], ['Loop', seconds(info.loopFrames)]);
  else rows.push(['Length', `more than ${seconds(info.lengthFrames)}`]);
  $('info').replaceChildren(...rows.flatMap(([k, v]) => {
    const dt = document.createElement('dt');
    const dd = document.createElement('dd');
    dt.textContent = k;
    dd.textContent = v;
    return [dt, dd];
  }));
  drawChannels(info.channels);
  for (const id of ['play', 'stop', 'position', 'save-drb', 'save-wav']) $(id).disabled = false;
  showTime();
}

// ---- Channels --------------------------------------------------------------------------

function drawChannels(count) {
  const box = $('channels');
  count = Math.min(count, 32);
  if (box.children.length === count) return refreshChannels();
  box.replaceChildren();
  for (let c = 0; c < count; c++) {
    const div = document.createElement('div');
    div.className = 'channel';
    const letter = LETTERS[c] ?? c;
    div.innerHTML = `<b aria-hidden="true">${letter}</b>` +
      `<button class="mute" aria-pressed="false" title="Mute channel ${letter}" aria-label="Mute channel ${letter}">M</button>` +
      `<button class="solo" aria-pressed="false" title="Solo channel ${letter}" aria-label="Solo channel ${letter}">S</button>`;
    div.querySelector('.mute').onclick = () => toggle('muted', c);
    div.querySelector('.solo').onclick = () => toggle('soloed', c);
    box.append(div);
  }
  state.muted &= 2 ** count - 1;
  state.soloed &= 2 ** count - 1;
  refreshChannels();
}

function toggle(which, channel) {
  state[which] ^= 1 << channel;
  refreshChannels();
}

function refreshChannels() {
  if (state.soloed) player.setSoloMask(state.soloed);
  else player.setMuteMask(state.muted);
  const audible = player.audibleMask;
  [...$('channels').children].forEach((div, c) => {
    div.querySelector('.mute').setAttribute('aria-pressed', String(!!(state.muted & (1 << c))));
    div.querySelector('.solo').setAttribute('aria-pressed', String(!!(state.soloed & (1 << c))));
    div.classList.toggle('silent', !(audible & (1 << c)));
  });
}

// ---- Transport -------------------------------------------------------------------------

function showTime() {
  const { time, length } = player.pass;
  if (!$('position').matches(':active')) $('position').value = length > 0 ? time / length : 0;
  const total = length > 0 ? seconds(length * SAMPLE_RATE) : '–';
  $('time').textContent = `${seconds(time * SAMPLE_RATE)} / ${total}`;
  $('position').setAttribute('aria-valuetext', `${seconds(time * SAMPLE_RATE)} of ${total}`);
  $('play').textContent = player.playing ? '❚❚ Pause' : '▶ Play';
}

function togglePlay() {
  if (!player.info) return;
  if (player.playing) player.pause();
  // The browser may refuse sound (its autoplay rules); say so instead of seeming to play.
  else Promise.resolve(player.play()).catch((e) => setStatus('error', `The browser did not let the song play: ${e.message}`));
}

$('play').onclick = togglePlay;
$('stop').onclick = () => player.stop();
$('loop').onchange = () => {
  player.loop = $('loop').checked;
  player.updateEnd();
  showTime();
};
$('position').oninput = () => {
  const { length } = player.pass;
  if (length > 0) player.seek($('position').value * length);
};
$('volume').oninput = () => { player.volume = Number($('volume').value); };
player.volume = Number($('volume').value);
for (const type of ['play', 'pause', 'timeupdate', 'ended']) player.addEventListener(type, showTime);
player.addEventListener('play', startScope);
player.addEventListener('error', (e) => setStatus('error', `The player stopped: ${e.detail.message}`));

addEventListener('keydown', (e) => {
  if (e.key === 'Enter' && (e.ctrlKey || e.metaKey)) {
    e.preventDefault();
    togglePlay();
  }
});

// ---- Scope -----------------------------------------------------------------------------

// The scope is drawn only while the song plays: a paused page asks for no frames at all.
let analyser = null;
let scopeFrame = 0;
function startScope() {
  if (!scopeFrame) scopeFrame = requestAnimationFrame(drawScope);
}

function drawScope() {
  // The frame after a pause still draws, so the scope shows where the sound stopped.
  scopeFrame = player.playing ? requestAnimationFrame(drawScope) : 0;
  const canvas = $('scope');
  const g = canvas.getContext('2d');
  const w = canvas.width, h = canvas.height;
  g.fillStyle = '#0f0e16';
  g.fillRect(0, 0, w, h);
  g.strokeStyle = '#2a2640';
  g.beginPath();
  g.moveTo(0, h / 2);
  g.lineTo(w, h / 2);
  g.stroke();
  if (!analyser && player.output) {
    analyser = new AnalyserNode(player.context, { fftSize: 2048 });
    player.output.connect(analyser);
  }
  if (!analyser) return;
  const data = new Float32Array(analyser.fftSize);
  analyser.getFloatTimeDomainData(data);
  // Start at a rising zero crossing so that a steady tone stands still.
  let start = 0;
  for (let i = 1; i < data.length / 2; i++) if (data[i - 1] < 0 && data[i] >= 0) { start = i; break; }
  const span = data.length / 2;
  g.strokeStyle = '#8a6cff';
  g.lineWidth = 2;
  g.beginPath();
  for (let i = 0; i < span; i++) {
    const x = (i / span) * w;
    const y = h / 2 - data[start + i] * (h / 2) * 1.6;
    if (i) g.lineTo(x, y); else g.moveTo(x, y);
  }
  g.stroke();
}

// ---- Files -----------------------------------------------------------------------------

const fileName = (ext) => songFileName(state.info?.title, ext);

function download(bytes, name, type) {
  const a = document.createElement('a');
  a.href = URL.createObjectURL(new Blob([bytes], { type }));
  a.download = name;
  a.click();
  setTimeout(() => URL.revokeObjectURL(a.href), 10000);
}

function wavFile(buffer) {
  const l = buffer.getChannelData(0), r = buffer.getChannelData(1);
  const out = new DataView(new ArrayBuffer(44 + l.length * 4));
  const tag = (at, s) => [...s].forEach((c, i) => out.setUint8(at + i, c.charCodeAt(0)));
  tag(0, 'RIFF'); out.setUint32(4, 36 + l.length * 4, true); tag(8, 'WAVE'); tag(12, 'fmt ');
  out.setUint32(16, 16, true); out.setUint16(20, 1, true); out.setUint16(22, 2, true);
  out.setUint32(24, buffer.sampleRate, true); out.setUint32(28, buffer.sampleRate * 4, true);
  out.setUint16(32, 4, true); out.setUint16(34, 16, true); tag(36, 'data'); out.setUint32(40, l.length * 4, true);
  for (let i = 0; i < l.length; i++) {
    out.setInt16(44 + 4 * i, Math.round(l[i] * 32768), true);
    out.setInt16(46 + 4 * i, Math.round(r[i] * 32768), true);
  }
  return out.buffer;
}

$('save-drb').onclick = () => player.image && download(player.image, fileName('drb'), 'application/octet-stream');
$('save-wav').onclick = async () => {
  const info = player.info;
  if (!info) return;
  const fade = info.ending === 1 ? 4 : 0;
  const frames = info.ending === 0 ? info.lengthFrames + info.tailFrames
    : info.ending === 1 ? info.introFrames + 2 * info.loopFrames + fade * SAMPLE_RATE : 60 * SAMPLE_RATE;
  const secs = Math.min(frames / SAMPLE_RATE, 600);
  setStatus('ok', `Rendering ${secs.toFixed(1)} s…`);
  const buffer = await renderOffline(player.image, secs, { fadeSeconds: fade, muteMask: state.soloed ? 0 : state.muted, soloMask: state.soloed });
  download(wavFile(buffer), fileName('wav'), 'audio/wav');
  setStatus('ok', `Wrote ${fileName('wav')} (${secs.toFixed(1)} s).`);
};

async function openBytes(bytes, name) {
  if (String.fromCharCode(...bytes.subarray(0, 14)) === 'Melodraxotron\0') {
    // A binary song has no text to edit: play it as it is.
    try {
      showSong(await player.load(bytes));
      setStatus('ok', `Playing ${name} (a binary song; the editor keeps your text).`);
    } catch (e) {
      showError({ line: 0, column: 0, text: `${name}: ${e.message}` });
    }
    return;
  }
  const opened = decodeSong(bytes);
  if (opened.refusal) {
    // The text stays, and so does its saved copy: nothing of the work is lost.
    setStatus('error', `${name} was not opened: it is ${opened.refusal}. Your text is as it was.`);
    return;
  }
  state.previous = { text: source.value, encoding: state.encoding, name };
  store.set(STORAGE.previous, JSON.stringify(state.previous));
  showUndo();
  setText(opened.text, opened.encoding);
}

function setText(text, encoding) {
  source.value = text;
  state.encoding = encoding;
  drawGutter();
  drawBackdrop();
  compileNow();
}

// What an open replaced stays one click away until the next open.
function showUndo() {
  const undo = $('undo-open');
  undo.hidden = !state.previous;
  if (state.previous) undo.textContent = `↶ Undo opening ${state.previous.name}`;
}

$('undo-open').onclick = () => {
  const { text, encoding } = state.previous;
  state.previous = null;
  store.set(STORAGE.previous, null);
  showUndo();
  setText(text, encoding);
  source.focus();
};

const openFile = async (file) => openBytes(new Uint8Array(await file.arrayBuffer()), file.name);
$('open-file').onclick = () => $('open').click();
$('open').onchange = () => {
  const file = $('open').files[0];
  $('open').value = '';  // the same file can be opened again
  if (file) openFile(file);
};
// A file dropped anywhere on the page is opened, rather than the browser leaving the page for it.
addEventListener('dragover', (e) => {
  if (e.dataTransfer.types.includes('Files')) e.preventDefault();
});
addEventListener('drop', (e) => {
  if (!e.dataTransfer.files.length) return;
  e.preventDefault();
  openFile(e.dataTransfer.files[0]);
});
$('example').onchange = async () => {
  const choice = $('example').selectedOptions[0];
  $('example').value = '';
  const v = choice.value;
  if (v === '#starter') return openBytes(new TextEncoder().encode(STARTER), choice.textContent);
  const r = await fetch(v);
  if (!r.ok) return setStatus('error', `${v}: ${r.status} ${r.statusText}`);
  openBytes(new Uint8Array(await r.arrayBuffer()), choice.textContent);
};

source.addEventListener('input', () => {
  drawGutter();
  drawBackdrop();
  scheduleCompile();
});
source.addEventListener('scroll', syncScroll);

try {
  state.previous = JSON.parse(store.get(STORAGE.previous));
} catch { /* a damaged copy: nothing to go back to */ }
showUndo();
source.value = store.get(STORAGE.text) || STARTER;
state.encoding = store.get(STORAGE.encoding) === 'shift_jis' ? 'shift_jis' : 'utf-8';
drawGutter();
drawBackdrop();
drawScope();
if (location.protocol === 'file:') window.playgroundCannotStart('');
else compileNow();
