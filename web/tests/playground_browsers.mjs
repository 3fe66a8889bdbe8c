// The playground's layout, marks, file opening, drawing and keyboard tests again in the
// browsers that run_web_tests.py (Chromium over DevTools) does not drive: Firefox.  Called
// by browsers.mjs with its test list and page driver.
import path from 'node:path';

const SONGS = path.join(path.dirname(new URL(import.meta.url).pathname), 'songs');
const READY = 'window.playground && playground.state.compiles > 0 && playground.state.info && !playground.state.busy';
const setText = (text) => `(t => { const s = document.getElementById('source'); s.value = t;
  s.dispatchEvent(new Event('input')); })(${JSON.stringify(text)})`;

// A fresh playground (nothing kept from an earlier test) at a window size.
async function playground(Page, b, url, width, height) {
  const page = await Page.open(b, `${url}playground.html`, 'window.playground');
  await page.evaluate('localStorage.clear()');
  await page.page.setViewport({ width, height });
  await page.page.goto(`${url}playground.html`, { waitUntil: 'load' });
  await page.waitFor(READY);
  return page;
}

async function show(page, text) {
  const compiles = await page.evaluate('playground.state.compiles');
  await page.evaluate(setText(text));
  await page.waitFor(`playground.state.compiles > ${compiles} && !playground.state.busy`, 20000);
}

export default function playgroundTests({ test, Page, assert, sleep }) {
  test('the playground fits a phone and a desktop', async (b, { url }) => {
    for (const [width, height] of [[390, 844], [1280, 800]]) {
      const page = await playground(Page, b, url, width, height);
      const got = await page.evaluate(`(() => {
        const source = document.getElementById('source');
        const g = document.createElement('canvas').getContext('2d');
        g.font = getComputedStyle(source).font;
        const controls = [...document.querySelectorAll('header button, header input:not([hidden]), header select, header a')];
        return { pageWidth: document.documentElement.scrollWidth, window: document.documentElement.clientWidth,
                 columns: Math.floor((source.clientWidth - 20) / g.measureText('0').width),
                 outside: controls.filter(c => c.getBoundingClientRect().right > document.documentElement.clientWidth).map(c => c.id) };
      })()`);
      await page.close();
      assert(got.pageWidth <= got.window && got.outside.length === 0, `at ${width} px: ${JSON.stringify(got)}`);
      assert(got.columns >= (width < 600 ? 40 : 90), `at ${width} px the editor shows ${got.columns} columns`);
    }
  }, 'firefox');

  test('the playground marks stay on their lines when scrolled', async (b, { url }) => {
    const ending = (await (await fetch(`${url}songs/zmend.drx`)).text()).trimEnd().split('\n');
    ending[ending.length - 1] = ending[ending.length - 1].replace('v3c8', 't600');
    const page = await playground(Page, b, url, 1100, 800);
    await show(page, `${ending.join('\n')}\n`);
    let baseline = null;
    for (const scroll of ['top', 'bottom', 'bottom-right']) {
      const got = await page.evaluate(`((line, scroll) => {
        const s = document.getElementById('source');
        s.scrollTop = scroll.startsWith('bottom') ? s.scrollHeight : 0;
        s.scrollLeft = scroll.endsWith('right') ? s.scrollWidth : 0;
        s.dispatchEvent(new Event('scroll'));
        const style = getComputedStyle(s);
        const lineTop = s.getBoundingClientRect().top + parseFloat(style.paddingTop)
          + (line - 1) * parseFloat(style.lineHeight) - s.scrollTop;
        return { scrolled: s.scrollTop, wide: s.scrollWidth > s.clientWidth,
                 mark: document.querySelector('#backdrop mark.error').getBoundingClientRect().top - lineTop,
                 gutter: document.querySelector('#gutter .bad').getBoundingClientRect().top - lineTop };
      })(${ending.length}, ${JSON.stringify(scroll)})`);
      baseline ??= got;
      assert(got.wide && (got.scrolled > 0) === scroll.startsWith('bottom'), `${scroll}: ${JSON.stringify(got)}`);
      assert(Math.abs(baseline.mark) < 5 && Math.abs(got.mark - baseline.mark) < 1 &&
        Math.abs(got.gutter - baseline.gutter) < 1, `scrolled to the ${scroll}: ${JSON.stringify({ baseline, got })}`);
    }
    await page.close();
  }, 'firefox');

  test('the playground opens a Shift_JIS song', async (b, { url }) => {
    const page = await playground(Page, b, url, 1100, 800);
    const compiles = await page.evaluate('playground.state.compiles');
    await (await page.page.$('#open')).uploadFile(path.join(SONGS, 'shift-jis.drx'));
    await page.waitFor(`playground.state.compiles > ${compiles} && !playground.state.busy`, 20000);
    const got = await page.evaluate(`({ error: playground.state.error, title: playground.state.info.title,
      encoding: playground.state.encoding, text: document.getElementById('source').value })`);
    assert(got.error === null && got.title === '夜の歌' && got.encoding === 'shift_jis' && got.text.includes('#A {夜} t90'),
      JSON.stringify(got));
    await page.close();
  }, 'firefox');

  test('the playground draws nothing while paused and plays on the first click', async (b, { url }) => {
    const page = await playground(Page, b, url, 1100, 800);
    const frames = `new Promise(done => {
      let frames = 0;
      const real = window.requestAnimationFrame;
      window.requestAnimationFrame = (f) => real((t) => { frames++; f(t); });
      setTimeout(() => { window.requestAnimationFrame = real; done(frames); }, 1000);
    })`;
    const idle = await page.evaluate(frames);
    const box = await (await page.page.$('#play')).boundingBox();
    await page.page.mouse.click(box.x + box.width / 2, box.y + box.height / 2);
    await page.waitFor('playground.player.playing && playground.player.currentTime > 0.3', 20000);
    const playing = await page.evaluate(frames);
    await page.page.mouse.click(box.x + box.width / 2, box.y + box.height / 2);
    await sleep(200);
    const paused = await page.evaluate(frames);
    await page.close();
    assert(idle === 0 && paused === 0 && playing >= 10, `frames in a second: ${idle} idle, ${playing} playing, ${paused} paused`);
  }, 'firefox');

  test('the playground controls by keyboard', async (b, { url }) => {
    const page = await playground(Page, b, url, 1100, 800);
    await page.evaluate('document.activeElement.blur()');
    const visited = [];
    for (let i = 0; i < 40; i++) {
      await page.page.keyboard.press('Tab');
      const now = await page.evaluate(`(e => ({ id: e.id || e.localName, outline: getComputedStyle(e).outlineStyle }))(document.activeElement)`);
      if (now.id === 'body' || (visited.length && now.id === visited[0].id)) break;
      visited.push(now);
    }
    const ids = visited.map((v) => v.id);
    for (const wanted of ['play', 'position', 'volume', 'example', 'open-file', 'save-drb', 'source']) {
      assert(ids.includes(wanted), `Tab never reaches #${wanted}: ${ids.join(' ')}`);
    }
    const unringed = visited.filter((v) => v.outline === 'none').map((v) => v.id);
    assert(unringed.length === 0, `no focus outline on ${unringed.join(' ')}`);
    await page.close();
  }, 'firefox');
}
