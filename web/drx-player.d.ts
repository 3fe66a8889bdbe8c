// Types of drx-player.js: the player, the <drx-player> element and the helpers.

export declare const SAMPLE_RATE: 44100;
export declare const HAVE_NOTHING: 0;
export declare const HAVE_ENOUGH_DATA: 4;

/** A song given as a URL, a Blob (or File) or its bytes. */
export type SongSource = string | URL | Blob | ArrayBuffer | ArrayBufferView;

export interface CompilerRemark {
  kind: 'note' | 'warning';
  line: number;
  column: number;
  name: string;
  message: string;
}

export interface ChannelLoop {
  ending: number;
  endFrame: number;
  loopStartFrame: number;
  loopFrames: number;
}

export interface SongInfo {
  title: string;
  chip: number;
  channels: number;
  sampleRate: number;
  formatVersion: number;
  fromSource: number;
  /** 0: the song ends, 1: it loops, 2: undetermined. */
  ending: 0 | 1 | 2;
  flags: number;
  lengthFrames: number;
  introFrames: number;
  loopFrames: number;
  tailFrames: number;
  channelLoops: ChannelLoop[];
  remarks: CompilerRemark[];
}

/** A song that did not open: the compiler's place (1-based, 0 for none) and sentence. */
export declare class DrxError extends Error {
  code: number;
  status: number | string;
  line: number;
  column: number;
  remarks: CompilerRemark[];
}

/** Shaped like <audio>'s MediaError. */
export declare class DrxMediaError {
  static readonly MEDIA_ERR_ABORTED: 1;
  static readonly MEDIA_ERR_NETWORK: 2;
  static readonly MEDIA_ERR_DECODE: 3;
  static readonly MEDIA_ERR_SRC_NOT_SUPPORTED: 4;
  readonly MEDIA_ERR_ABORTED: 1;
  readonly MEDIA_ERR_NETWORK: 2;
  readonly MEDIA_ERR_DECODE: 3;
  readonly MEDIA_ERR_SRC_NOT_SUPPORTED: 4;
  code: 1 | 2 | 3 | 4;
  message: string;
  line: number;
  column: number;
  cause: unknown;
}

export interface PlayerOptions {
  context?: BaseAudioContext | null;
  destination?: AudioNode | null;
  loop?: boolean;
  loops?: number;
  fade?: number;
}

export interface RenderOptions {
  sampleRate?: 44100 | 22050;
  bufferBytes?: 8192 | 6144;
  fadeSeconds?: number;
  muteMask?: number;
  soloMask?: number;
}

export interface EngineStats {
  songs: number;
  players: number;
  memoryBytes: number;
}

export declare class DrxPlayer extends EventTarget {
  constructor(options?: PlayerOptions);
  loop: boolean;
  loops: number;
  fade: number;
  readonly info: SongInfo | null;
  readonly image: Uint8Array | null;
  readonly error: DrxMediaError | null;
  readonly context: BaseAudioContext;
  readonly sampleRate: number;
  readonly output: GainNode | null;
  readonly playing: boolean;
  readonly paused: boolean;
  readonly ended: boolean;
  readonly seeking: boolean;
  readonly readyState: 0 | 4;
  readonly currentTime: number;
  readonly duration: number;
  readonly pass: { time: number; length: number };
  readonly audibleMask: number;
  volume: number;
  muted: boolean;
  load(source: SongSource, options?: { position?: number | null }): Promise<SongInfo>;
  play(): Promise<void>;
  resume(): Promise<void>;
  pause(): void;
  stop(): void;
  seek(seconds: number): void;
  mute(channel: number, on?: boolean): void;
  solo(channel: number | null): void;
  setMuteMask(mask: number): void;
  setSoloMask(mask: number): void;
  updateEnd(): void;
  connect(): Promise<GainNode>;
  engineStats(): Promise<EngineStats | null>;
  dispose(): void;
}

export declare class DrxPlayerElement extends HTMLElement {
  readonly player: DrxPlayer;
  src: string;
  readonly currentSrc: string;
  loop: boolean;
  controls: boolean;
  autoplay: boolean;
  defaultMuted: boolean;
  readonly info: SongInfo | null;
  readonly error: DrxMediaError | null;
  readonly readyState: 0 | 4;
  readonly seeking: boolean;
  readonly ended: boolean;
  readonly paused: boolean;
  currentTime: number;
  readonly duration: number;
  volume: number;
  muted: boolean;
  play(): Promise<void>;
  pause(): void;
  stop(): void;
  load(): void;
}

declare global {
  interface HTMLElementTagNameMap {
    'drx-player': DrxPlayerElement;
  }
}

export declare function loadModule(): Promise<WebAssembly.Module>;
export declare function audioContext(): AudioContext;
export declare function songBytes(source: SongSource): Promise<Uint8Array>;
export declare function prepareSong(source: SongSource, options?: { sampleRate?: number; bufferBytes?: number }):
  Promise<{ image: Uint8Array; info: SongInfo }>;
export declare function compileText(text: string): Promise<Uint8Array>;
export declare function renderOffline(source: SongSource, seconds: number, options?: RenderOptions): Promise<AudioBuffer>;
export declare function upgradeEmbeds(root?: ParentNode): void;
