// The player's tests in headless Chromium and Firefox ESR with the browsers' default autoplay
// rules: pages are driven without user activation, and a real click or key press, sent as
// input through the automation, is what lets them sound.  puppeteer-core (from the npm
// registry) drives Chromium over DevTools and Firefox over WebDriver BiDi.  Firefox gets a
// PulseAudio null sink, started here, as its audio device.
//
//   node browsers.mjs --site build-web/test-site --drx build/tools/drx/drx --work build-web/test-work
//        --modules build-web/node [--browsers chromium,firefox] [--vite-app DIR] [--shots DIR]
import { execFileSync, spawn } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import http from 'node:http';
import path from 'node:path';
import { createRequire } from 'node:module';
import { pathToFileURL } from 'node:url';
import { parseArgs } from 'node:util';

const { values: args } = parseArgs({
  options: {
    site: { type: 'string' }, drx: { type: 'string' }, work: { type: 'string' }, modules: { type: 'string' },
    browsers: { type: 'string', default: 'chromium,firefox' },
    'vite-app': { type: 'string' }, shots: { type: 'string' }, bench: { type: 'boolean', default: false },
    'song-bench': { type: 'string' },
  },
});
// puppeteer-core is installed by scripts/web.sh into a folder of the build (--modules).
const resolve = createRequire(path.join(path.resolve(args.modules), 'package.json')).resolve;
const { default: puppeteer } = await import(pathToFileURL(resolve('puppeteer-core')));
const site = path.resolve(args.site);
const work = path.resolve(args.work);
fs.mkdirSync(work, { recursive: true });
const SONGS = path.join(path.dirname(new URL(import.meta.url).pathname), 'songs');

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
function assert(ok, message) { if (!ok) throw new Error(message); }
const drx = (...argv) => {
  try {
    return { code: 0, out: execFileSync(args.drx, argv, { encoding: 'utf8', stdio: ['ignore', 'pipe', 'pipe'] }) };
  } catch (e) {
    return { code: e.status, out: String(e.stdout), err: String(e.stderr) };
  }
};

// ---- Fixtures ------------------------------------------------------------------------------

const generated = path.join(site, 'tests', 'generated');
fs.mkdirSync(generated, { recursive: true });
assert(drx('compile', path.join(SONGS, 'march.drx'), '-o', path.join(generated, 'march.drb')).code === 0, 'drx compile');
const drb = fs.readFileSync(path.join(generated, 'march.drb'));
fs.writeFileSync(path.join(generated, 'cut.drb'), drb.subarray(0, 20));
// The version's major and minor bytes follow the 14-byte magic: 1.99.
const newer = Buffer.from(drb);
newer[14] = 1;
newer[15] = 99;
fs.writeFileSync(path.join(generated, 'newer.drb'), newer);

// ---- Servers: the site, and the same files from a second origin --------------------------

const TYPES = { '.html': 'text/html', '.js': 'text/javascript', '.wasm': 'application/wasm', '.drx': 'text/plain',
  '.drb': 'application/octet-stream', '.css': 'text/css', '.json': 'application/json', '.svg': 'image/svg+xml' };
const BIG_BYTES = 17 << 20;

// Serves `root`; with `cors`, every answer but those under /nocors/ allows any origin.
function serve(root, cors) {
  const server = http.createServer((req, res) => {
    let url = decodeURIComponent(new URL(req.url, 'http://x').pathname);
    let allow = cors;
    if (url.startsWith('/nocors/')) { url = url.slice(7); allow = false; }
    const headers = { 'Cache-Control': 'no-store' };
    if (allow) headers['Access-Control-Allow-Origin'] = '*';
    // /csp/...: the page under a security policy that allows fetching from its own origin only.
    if (url.startsWith('/csp/')) { url = url.slice(4); headers['Content-Security-Policy'] = "connect-src 'self'"; }
    if (url === '/big.drx') {
      res.writeHead(200, { ...headers, 'Content-Type': 'text/plain', 'Content-Length': BIG_BYTES });
      res.end(Buffer.alloc(BIG_BYTES, 32));
      return;
    }
    let file = path.join(root, path.normalize(url));
    if (!file.startsWith(root)) { res.writeHead(403); res.end(); return; }
    if (fs.existsSync(file) && fs.statSync(file).isDirectory()) file = path.join(file, 'index.html');
    if (!fs.existsSync(file)) { res.writeHead(404, { ...headers, 'Content-Type': 'text/plain' }); res.end('not found'); return; }
    res.writeHead(200, { ...headers, 'Content-Type': TYPES[path.extname(file)] ?? 'application/octet-stream' });
    fs.createReadStream(file).pipe(res);
  });
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => {
    resolve({ server, url: `http://127.0.0.1:${server.address().port}/` });
  }));
}

// ---- Browsers ------------------------------------------------------------------------------

// A PulseAudio daemon with a null sink, its files in the work folder: Firefox plays into it.
async function startPulse() {
  const dir = path.join(work, 'pulse');
  fs.mkdirSync(dir, { recursive: true });
  const socket = path.join(dir, 'native');
  const env = { ...process.env, HOME: dir, XDG_RUNTIME_DIR: dir, PULSE_RUNTIME_PATH: dir, XDG_CONFIG_HOME: dir };
  const proc = spawn('pulseaudio', ['-n', '--daemonize=no', '--exit-idle-time=-1', '--disable-shm=yes',
    '--use-pid-file=no', '--log-target=stderr', '-L', `module-native-protocol-unix socket=${socket} auth-anonymous=1`,
    '-L', 'module-null-sink sink_name=drx_tests'], { env, stdio: ['ignore', 'ignore', 'pipe'] });
  let log = '';
  proc.stderr.on('data', (d) => { log += d; });
  for (let i = 0; i < 100 && !fs.existsSync(socket); i++) await sleep(50);
  assert(fs.existsSync(socket), `pulseaudio did not start: ${log}`);
  return { proc, server: `unix:${socket}` };
}

// `pulse`: the sink to play into; null gives Firefox no audio device at all.
async function launch(kind, pulse, name = kind) {
  const profile = path.join(work, `profile-${name}`);
  fs.rmSync(profile, { recursive: true, force: true });
  fs.mkdirSync(profile, { recursive: true });
  const browser = kind === 'firefox'
    ? await puppeteer.launch({ browser: 'firefox', executablePath: '/usr/bin/firefox-esr', headless: true,
      userDataDir: profile, extraPrefsFirefox: pulse ? {} : { 'media.cubeb.backend': 'pulse' },
      // The sound client's own files (runtime folder, cookie) go into the profile, not /tmp or HOME.
      env: { ...process.env, PULSE_SERVER: pulse ? pulse.server : `unix:${path.join(profile, 'no-sound-server')}`,
        TMPDIR: profile, XDG_RUNTIME_DIR: profile, PULSE_RUNTIME_PATH: profile, XDG_CONFIG_HOME: profile } })
    : await puppeteer.launch({ executablePath: findChromium(), headless: 'shell', userDataDir: profile,
      args: ['--no-sandbox', '--disable-gpu'], env: { ...process.env, TMPDIR: profile } });
  return { kind, browser, profile };
}

function findChromium() {
  for (const p of ['/usr/bin/chromium-headless-shell', '/usr/bin/chromium']) if (fs.existsSync(p)) return p;
  throw new Error('no Chromium found');
}

// A page whose scripts run without user activation: puppeteer's own evaluate counts as a
// gesture, so expressions go straight to the protocol with activation off.
class Page {
  static async open(b, url, ready = 'document.readyState === "complete"') {
    const page = await b.browser.newPage();
    const p = new Page(b, page);
    if (b.kind === 'chromium') p.cdp = await page.createCDPSession();
    p.errors = [];
    page.on('pageerror', (e) => p.errors.push(String(e)));
    await page.goto(url, { waitUntil: 'load' });
    await p.waitFor(ready);
    return p;
  }

  constructor(b, page) { this.b = b; this.page = page; }

  async evaluate(expression, timeoutMs = 60000) {
    const wrapped = `(async () => JSON.stringify(await (${expression})))()`;
    let reply;
    const call = this.b.kind === 'chromium'
      ? this.cdp.send('Runtime.evaluate', { expression: wrapped, awaitPromise: true, returnByValue: true, userGesture: false })
        .then((r) => {
          if (r.exceptionDetails) throw new Error(r.exceptionDetails.exception?.description ?? r.exceptionDetails.text);
          return r.result.value;
        })
      : this.b.browser.connection.send('script.evaluate', { expression: wrapped,
        target: { context: this.page.mainFrame().browsingContext.id }, awaitPromise: true, resultOwnership: 'none', userActivation: false })
        .then(({ result: r }) => {
          if (r.type === 'exception') throw new Error(r.exceptionDetails.text);
          return r.result.value;
        });
    const timer = sleep(timeoutMs).then(() => { throw new Error(`timed out: ${expression.slice(0, 80)}`); });
    reply = await Promise.race([call, timer]);
    return reply === undefined ? undefined : JSON.parse(reply);
  }

  async waitFor(condition, timeoutMs = 30000) {
    const end = Date.now() + timeoutMs;
    while (Date.now() < end) {
      try {
        if (await this.evaluate(`!!(${condition})`, 10000)) return;
      } catch { /* the page may be navigating */ }
      await sleep(100);
    }
    throw new Error(`the page never got to: ${condition}`);
  }

  async screenshot(name, width, height) {
    if (!args.shots) return;
    await this.page.setViewport({ width, height });
    await this.page.screenshot({ path: path.join(args.shots, `${name}-${width}.png`) });
  }

  close() { return this.page.close(); }
}

// ---- The tests -----------------------------------------------------------------------------

const tests = [];
const test = (name, fn, only = null) => tests.push({ name, fn, only });

test('an old embed page starts on the first click', async (b, { url }) => {
  const page = await Page.open(b, `${url}tests/embed.html`);
  await page.waitFor("[...document.querySelectorAll('drx-player')].length === 3 && " +
    "[...document.querySelectorAll('drx-player')].every(p => p.info)");
  const before = await page.evaluate(`(async () => {
    const el = document.getElementById('drx-embed');
    const refused = await el.play().then(() => 'played', (e) => e.name);
    return { refused, paused: [...document.querySelectorAll('drx-player')].map(p => p.paused) };
  })()`);
  assert(before.refused === 'NotAllowedError', `play() before a gesture: ${before.refused}`);
  assert(before.paused.every(Boolean), 'a player sounds before any gesture');
  await page.page.mouse.click(5, 5);
  await page.waitFor("[...document.querySelectorAll('drx-player')].some(p => !p.paused && p.currentTime > 0.3)", 20000);
  const after = await page.evaluate(`[...document.querySelectorAll('drx-player')].map(p => ({ id: p.id, paused: p.paused,
    state: p.player.context.state }))`);
  assert(after.filter((p) => !p.paused).length === 1, `one plays at a time: ${JSON.stringify(after)}`);
  assert(after.every((p) => p.state === 'running'), JSON.stringify(after));
  for (const w of [1280, 390]) await page.screenshot(`embed-page-${b.kind}`, w, 520);
  assert(page.errors.length === 0, page.errors.join('\n'));
  await page.close();
});

test('<drx-player autoplay> starts on the first key; an <object> takes its song from <param>', async (b, { url }) => {
  const page = await Page.open(b, `${url}tests/autoplay.html`);
  await page.waitFor("document.getElementById('auto').info && document.getElementById('param-object').info");
  const obj = await page.evaluate(`(() => { const o = document.getElementById('param-object');
    return { title: o.info.title, autoplay: o.autoplay, from: o.dataset.upgradedFrom, paused: o.paused,
      autoPaused: document.getElementById('auto').paused }; })()`);
  assert(obj.title === 'Small march' && obj.from === 'object' && obj.autoplay === false, JSON.stringify(obj));
  assert(obj.autoPaused && obj.paused, 'sound before any gesture');
  await page.page.keyboard.press('KeyA');
  await page.waitFor("!document.getElementById('auto').paused && document.getElementById('auto').currentTime > 0.3", 20000);
  assert(await page.evaluate("document.getElementById('param-object').paused"), 'autostart=false played');
  const labels = await page.evaluate(`(() => { const r = document.getElementById('auto').shadowRoot;
    return [r.querySelector('button').getAttribute('aria-label'), r.querySelector('input').getAttribute('aria-label'),
      r.querySelector('input').getAttribute('aria-valuetext')]; })()`);
  assert(labels[0] === 'Pause Short loop' && labels[1] === 'Position in Short loop' && / of /.test(labels[2]),
    JSON.stringify(labels));
  for (const w of [1280, 390]) await page.screenshot(`autoplay-element-${b.kind}`, w, 300);
  await page.close();
});

test('every failure is an error event with el.error', async (b, { url, other }) => {
  const page = await Page.open(b, `${url}tests/player.html`, 'window.hooksReady');
  const broken = drx('check', path.join(SONGS, 'broken.drx'));
  const m = /broken\.drx:(\d+):(\d+): error: (.*) \[/.exec(broken.err);
  assert(m, `drx check gave no place: ${broken.err}`);
  const wordsOf = (file) => {
    const r = drx('info', path.join(generated, file));
    return r.err.trim().split(`${file}: `).pop().replace(/^error: /, '');
  };
  const cases = [
    // [src, code, what the message must hold, line, column]
    ['songs/missing.drx', 2, '404', 0, 0],
    ['songs/broken.drx', 4, m[3], Number(m[1]), Number(m[2])],
    [`${url}big.drx`, 4, 'more than 16 MiB', 0, 0],
    [`${other}nocors/tests/songs/march.drx`, 2, 'could not fetch', 0, 0],
    [`${other}tests/songs/march.drx`, 2, 'could not fetch', 0, 0, 'csp/'],
    ['generated/cut.drb', 4, wordsOf('cut.drb'), 0, 0],
    ['generated/newer.drb', 4, wordsOf('newer.drb'), 0, 0],
  ];
  const cspPage = await Page.open(b, `${url}csp/tests/player.html`, 'window.hooksReady');
  for (const [src, code, words, line, column, under] of cases) {
    const r = await (under ? cspPage : page).evaluate(`openElement(${JSON.stringify(src)})`);
    const where = line ? ` (line ${line}, column ${column})` : '';
    assert(r.type === 'error' && r.readyState === 0, `${src}: ${JSON.stringify(r)}`);
    assert(r.error.code === code && r.error.networkCode === 2, `${src}: code ${r.error.code}, wanted ${code}`);
    assert(r.error.message.includes(words), `${src}: "${r.error.message}" lacks "${words}"`);
    assert(r.error.line === line && r.error.column === column, `${src}: at ${r.error.line}:${r.error.column}`);
    assert(r.shown.endsWith(`${where}`) && r.shown.includes(words), `${src}: shows "${r.shown}"`);
  }
  // The same song from the other origin opens where no policy forbids it: the refusal was the policy's.
  const allowed = await page.evaluate(`openElement(${JSON.stringify(`${other}tests/songs/march.drx`)})`);
  assert(allowed.type === 'load', JSON.stringify(allowed));
  await cspPage.close();
  await page.close();
});

test('the element keeps the <audio> contract', async (b, { url }) => {
  const page = await Page.open(b, `${url}tests/player.html`, 'window.hooksReady');
  await page.page.mouse.click(5, 5);
  const r = await page.evaluate("contract('songs/short-loop.drx', 'songs/ends.drx')", 90000);
  const expect = (what, ok) => assert(ok, `${what}: ${JSON.stringify(r)}`);
  expect('no event before a song', r.eventsBeforeSrc.length === 0 && r.readyStateBefore === 0);
  expect('play() waits for the load', r.playResult === 'played' && r.readyState === 4 && !r.pausedAfterPlay);
  expect('it plays', r.timeWhilePlaying > 0.2);
  expect('volume checks', JSON.stringify(r.volumes) === JSON.stringify(['TypeError', 'TypeError', 'IndexSizeError',
    'IndexSizeError', 'set']) && r.volumeAfter === 0.5);
  expect('muted', r.muted[0] === true && r.muted[1] === 0);
  expect('seeking', r.seekingAtOnce === true && r.seekingAfter === false && Math.abs(r.timeAfterSeek - 2) < 0.2);
  expect('a new src starts at 0', r.timeAfterNewSrc < 0.05 && r.pausedAfterNewSrc);
  expect('an ending song ends', r.ended[0] === true && r.ended[1] === true && Math.abs(r.duration - 1.598) < 0.01);
  expect('with loop it starts again', !r.loopedAround.paused && !r.loopedAround.ended && r.loopedAround.time < 1);
  expect('load() starts again', r.timeAfterLoad === 0);
  expect('a move keeps the song', r.afterMove.info && r.afterMove.readyState === 4);
  expect('a removal frees it', !r.afterRemoval.info && r.afterRemoval.readyState === 0);
  expect('put back, it opens again', r.afterReinsertion.info && r.afterReinsertion.readyState === 4);
  for (const t of ['loadstart', 'durationchange', 'loadedmetadata', 'canplay', 'load', 'play', 'playing', 'pause',
    'seeking', 'seeked', 'volumechange', 'ended', 'emptied']) expect(`event ${t}`, r.events.includes(t));
  expect('durationchange after loadstart', r.events.indexOf('durationchange') > r.events.indexOf('loadstart'));
  await page.close();
});

test('1000 players added and removed leave the engine as it was', async (b, { url }) => {
  const page = await Page.open(b, `${url}tests/player.html`, 'window.hooksReady');
  await page.page.mouse.click(5, 5);
  const r = await page.evaluate("manyPlayers('songs/short-loop.drx', 1000, 100)", 240000);
  console.log(`  ${b.kind}: engine before ${JSON.stringify(r.before)}, after ${JSON.stringify(r.after)}; ` +
    `JS heap ${r.heapBefore} -> ${r.heapAfter} bytes`);
  assert(r.after.songs === r.before.songs && r.after.players === r.before.players, JSON.stringify(r));
  assert(r.after.memoryBytes <= r.before.memoryBytes + (8 << 20), `the engine grew: ${JSON.stringify(r)}`);
  assert(r.lastTime > 0.1, `a player after the thousand does not play: ${r.lastTime}`);
  if (b.kind === 'chromium') {
    // Nothing holds a removed player: after a collection (DevTools can ask for one) they are gone.
    for (let i = 0; i < 3; i++) {
      await page.cdp.send('HeapProfiler.collectGarbage');
      await sleep(200);
    }
    const alive = await page.evaluate('removedPlayers.filter((r) => r.deref()).length');
    assert(alive <= 2, `${alive} of 1000 removed players are still alive`);
  }
  await page.close();
});

test('seeks in a two-hour song', async (b, { url }) => {
  const page = await Page.open(b, `${url}tests/player.html`, 'window.hooksReady');
  await page.page.mouse.click(5, 5);
  const targets = [3600, 60, 7000, 1800.5, 0, 5400];
  const r = await page.evaluate(`seekTimes('songs/two-hours.drx', ${JSON.stringify(targets)})`, 120000);
  console.log(`  ${b.kind}: seek times ${r.times.map((t) => t.toFixed(1)).join(', ')} ms`);
  // A watchdog for a loaded machine; the bench measures the real figure.
  assert(r.times.every((t) => t < 5000), JSON.stringify(r));
  assert(Math.abs(r.at - 5400) < 1, `after the seeks the song is at ${r.at} s`);
  await page.close();
});

test('the module works when it comes from another origin', async (b, { url, other }) => {
  const page = await Page.open(b, `${url}tests/player.html?module=${encodeURIComponent(`${other}drx-player.js`)}`, 'window.hooksReady');
  await page.page.mouse.click(5, 5);
  const r = await page.evaluate(`playAndRender(${JSON.stringify(`${other}tests/songs/march.drx`)}, 2)`);
  assert(r.peak > 0.01 && r.time > 0.2, JSON.stringify(r));
  await page.close();
});

test('without an audio device play() rejects instead of waiting for ever', async (b, { url }) => {
  const lone = await launch('firefox', null, 'firefox-without-sound');
  try {
    const page = await Page.open(lone, `${url}tests/player.html`, 'window.hooksReady');
    await page.page.mouse.click(5, 5);
    const r = await page.evaluate(`(async () => {
      const el = document.createElement('drx-player');
      el.src = 'songs/short-loop.drx';
      document.body.append(el);
      const start = performance.now();
      const outcome = await el.play().then(() => 'played', (e) => e.name);
      return { outcome, ms: performance.now() - start, paused: el.paused };
    })()`, 60000);
    assert(r.outcome === 'NotSupportedError' && r.paused, JSON.stringify(r));
    await page.close();
  } finally {
    await lone.browser.close();
    fs.rmSync(lone.profile, { recursive: true, force: true });
  }
}, 'firefox');

test('the engine renders inside WebAssembly as it does natively', async (b, { url }) => {
  const page = await Page.open(b, `${url}tests/render.html`, 'window.hooksReady');
  const seed = await page.evaluate(`(async () => {
    const { NpdrxModule } = await import('../drx-wasm.js');
    const module = await WebAssembly.compile(await (await fetch('render-hashes.wasm')).arrayBuffer());
    return new NpdrxModule(module).x.first_differing_seed();
  })()`, 300000);
  assert(seed === -1, `generated song ${seed} renders otherwise than natively (tests/engine/render_equivalence_test.cpp)`);
  await page.close();
});

// The data chunk of a WAV file.
function wavData(file) {
  const wav = fs.readFileSync(file);
  for (let at = 12; at + 8 <= wav.length; at += 8 + wav.readUInt32LE(at + 4)) {
    if (wav.toString('latin1', at, at + 4) === 'data') return wav.subarray(at + 8, at + 8 + wav.readUInt32LE(at + 4));
  }
  throw new Error(`${file}: no data chunk`);
}

// Chromium's renders are compared by run_web_tests.py.
test('renderOffline gives the samples of drx render', async (b, { url }) => {
  const page = await Page.open(b, `${url}tests/render.html`, 'window.hooksReady');
  // Long enough for many pieces, more than the worker has buffers for.
  for (const [song, seconds] of [['modulated.drx', 25], ['march.drx', 3]]) {
    const ref = path.join(work, 'ref.wav');
    assert(drx('render', path.join(SONGS, song), ref, '--seconds', String(seconds)).code === 0, `drx render ${song}`);
    const got = await page.evaluate(`renderSong('songs/${song}', ${seconds}, 8192)`, 120000);
    assert(got.inexact === 0, `${song}: ${got.inexact} samples are not n / 32768`);
    const samples = Buffer.from(got.samples, 'base64'), expected = wavData(ref);
    assert(samples.length === expected.length, `${song}: ${samples.length} bytes, drx render wrote ${expected.length}`);
    const first = samples.findIndex((v, i) => v !== expected[i]);
    assert(first < 0, `${song}: differs from drx render at frame ${first >> 2}`);
  }
  await page.close();
}, 'firefox');

test('a Vite production build of the package plays', async (b) => {
  const dist = path.join(args['vite-app'], 'dist');
  const { server, url } = await serve(dist, false);
  try {
    const page = await Page.open(b, url);
    await page.waitFor('window.appReady', 30000);
    await page.page.mouse.click(5, 5);
    await page.waitFor('window.appState && window.appState.time > 0.3', 30000);
    const state = await page.evaluate('window.appState');
    assert(state.title === 'Small march' && state.peak > 0.01, JSON.stringify(state));
    assert(page.errors.length === 0, page.errors.join('\n'));
    await page.close();
  } finally {
    server.close();
  }
}, 'vite');

// The playground's own cases in Firefox (Chromium runs them from run_web_tests.py).
(await import('./playground_browsers.mjs')).default({ test, Page, assert, sleep });

// ---- The bench (--bench) -------------------------------------------------------------------

// renderOffline of two minutes of the stage song in each browser (from the call to the
// AudioBuffer, opening included, the download not: drx reads a local file), against the
// native renders of the same samples: drx render as it is, drx render -w (without its mix
// meter) and the song API alone (--song-bench: bench_song_api).
const BENCH_SECONDS = 120;
const best = (times) => Math.min(...times);
const median = (times) => [...times].sort((a, b) => a - b)[times.length >> 1];

function nativeTimes(argv, runs = 9) {
  const times = [];
  for (let i = 0; i < runs; i++) {
    const start = process.hrtime.bigint();
    assert(drx(...argv).code === 0, `drx ${argv.join(' ')} failed`);
    times.push(Number(process.hrtime.bigint() - start) / 1e9);
  }
  return times;
}

function songApiTimes() {
  if (!args['song-bench'] || !fs.existsSync(args['song-bench'])) return null;
  const out = execFileSync(args['song-bench'], ['--benchmark_filter=BM_RenderStageSong120s$', '--benchmark_format=json',
    '--benchmark_repetitions=5', '--benchmark_report_aggregates_only=false'], { encoding: 'utf8' });
  return JSON.parse(out).benchmarks.filter((r) => r.run_type === 'iteration').map((r) => r.real_time / 1000);
}

async function bench({ url }) {
  const song = path.join(site, 'songs', 'zentimullo.drx');
  const render = ['render', song, '/dev/null', '--seconds', String(BENCH_SECONDS)];
  const natives = [['drx render', nativeTimes(render)], ['drx render -w', nativeTimes([...render, '-w'])]];
  const api = songApiTimes();
  if (api) natives.push(['the song API', api]);
  const load = os.loadavg().map((l) => l.toFixed(1)).join(' ');
  console.log(`bench: ${BENCH_SECONDS} s of zentimullo.drx, load average ${load} on ${os.cpus().length} cores`);
  for (const [name, times] of natives) {
    console.log(`bench: native ${name}: best ${best(times).toFixed(4)} s, median ${median(times).toFixed(4)} s` +
      ` (${(BENCH_SECONDS / best(times)).toFixed(0)}x real time)`);
  }
  for (const kind of args.browsers.split(',').filter(Boolean)) {
    const b = await launch(kind, null);
    try {
      const page = await Page.open(b, `${url}tests/render.html`, 'window.hooksReady');
      const times = [];
      // The first call starts the worker and compiles the module: a page does that once.
      for (let i = 0; i < 10; i++) {
        times.push(await page.evaluate(`timeOfflineRender('../songs/zentimullo.drx', ${BENCH_SECONDS})`, 300000));
      }
      const warm = times.slice(1);
      const against = natives.map(([name, t]) => `${(100 * best(t) / best(warm)).toFixed(0)}% of ${name}'s speed` +
        ` (medians: ${(100 * median(t) / median(warm)).toFixed(0)}%)`).join(', ');
      console.log(`bench [${kind}]: renderOffline best ${best(warm).toFixed(4)} s, median ${median(warm).toFixed(4)} s` +
        ` (${(BENCH_SECONDS / best(warm)).toFixed(0)}x real time; first call ${times[0].toFixed(3)} s): ${against}`);
      for (const block of [128, 8192]) {
        const direct = [];
        for (let i = 0; i < 5; i++) {
          direct.push(await page.evaluate(`timeWasmRender('../songs/zentimullo.drx', ${BENCH_SECONDS}, ${block})`, 300000));
        }
        console.log(`bench [${kind}]: the module alone on the page's thread, ${block}-frame blocks: best ${best(direct).toFixed(4)} s`);
      }
      await page.close();
    } finally {
      await b.browser.close();
      fs.rmSync(b.profile, { recursive: true, force: true });
    }
  }
}

// ---- Running -------------------------------------------------------------------------------

async function main() {
  const main = await serve(site, false);
  const other = await serve(site, true);
  const env = { url: main.url, other: other.url };
  if (args.bench) {
    try {
      await bench(env);
    } finally {
      main.server.close();
      other.server.close();
    }
    process.exit(0);
  }
  let pulse = null;
  let failed = 0, passed = 0;
  try {
    for (const kind of args.browsers.split(',').filter(Boolean)) {
      if (kind === 'firefox') pulse ??= await startPulse();
      const b = await launch(kind, pulse);
      try {
        for (const t of tests) {
          if (t.only === 'vite' && (kind !== 'chromium' || !args['vite-app'])) continue;
          if (t.only === 'firefox' && kind !== 'firefox') continue;
          const start = Date.now();
          try {
            await t.fn(b, env);
            passed++;
            console.log(`PASS [${kind}] ${t.name} (${((Date.now() - start) / 1000).toFixed(1)} s)`);
          } catch (e) {
            failed++;
            console.log(`FAIL [${kind}] ${t.name}: ${e.stack ?? e}`);
          }
        }
      } finally {
        await b.browser.close();
        fs.rmSync(b.profile, { recursive: true, force: true });
      }
    }
  } finally {
    main.server.close();
    other.server.close();
    pulse?.proc.kill();
  }
  console.log(`web (browsers): ${passed} passed, ${failed} failed`);
  // The browsers' keep-alive connections would hold the servers open: end here.
  process.exit(failed ? 1 : 0);
}

await main();
