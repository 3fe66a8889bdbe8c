// A page as a web developer writes it with the package: the player, the element and an
// offline render, all from the one import.
import { DrxPlayer, renderOffline } from 'melodraxotron-player';

const player = new DrxPlayer();
async function start() {
  const info = await player.load('/march.drx');
  const rendered = await renderOffline('/march.drx', 1);
  let peak = 0;
  for (const v of rendered.getChannelData(0)) peak = Math.max(peak, Math.abs(v));
  addEventListener('pointerdown', () => player.play(), { once: true });
  setInterval(() => {
    window.appState = { title: info.title, time: player.currentTime, peak,
      element: document.getElementById('element').info?.title ?? null };
  }, 100);
  window.appReady = true;
}
start();
