// Compiled by tsc (no output) against the installed package's types: the names a page uses.
import { DrxPlayer, DrxMediaError, renderOffline, type SongInfo } from 'melodraxotron-player';

const player = new DrxPlayer({ loop: true, loops: 2 });
player.load('/march.drx').then((info: SongInfo) => console.log(info.title, info.lengthFrames));
player.volume = 0.5;
player.play().catch((e: DOMException) => console.log(e.name));
const element = document.createElement('drx-player');
element.currentTime = 3;
const code: number | undefined = element.error?.code;
const network: 2 = DrxMediaError.MEDIA_ERR_NETWORK;
renderOffline('/march.drx', 1, { fadeSeconds: 2 }).then((b: AudioBuffer) => b.getChannelData(0));
console.log(code, network);
