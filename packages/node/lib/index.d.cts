/// <reference types="node" />
// Types of the Orlenda recorder for Node, written by hand for the API.
import { EventEmitter } from 'node:events';

/** A capture device, as `--list-devices` gives it. Store the `id`; show the `name`. */
export interface Device {
  id: string;
  name: string;
  default: boolean;
}

/** The device that records (the `device` event): both empty when the system cannot say. */
export interface DeviceInUse {
  id: string;
  name: string;
}

/** The account of a take, about what is in the file. */
export interface Take {
  seconds: number;
  peak: number;
  clipped: number;
  silent: boolean;
  gaps: number;
  speech: [start: number, end: number] | null;
  paused: number;
  /** Only in a session: the seconds from before the start at the head of the file. */
  preroll?: number;
  /** Only with `stream`: the frames of audio events dropped because the app fell behind. */
  streamDropped?: number;
}

/** What a kept take leaves: the file's path and its account. */
export interface Result {
  path: string;
  /** Protocol 2 always gives the account before the end. */
  take: Take;
}

/** Where speech begins or ends (the `speech` event, with `speechEvents: true`). */
export type SpeechEdge = { start: number } | { end: number };

export type ActionName = 'STOP' | 'CANCEL';
/** The file's format (`--format`). */
export type Format = 'wav' | 'flac' | 'opus';
export type AutostopReason = 'max-seconds' | 'silence';

/** Why a start or a take failed. */
export type Reason =
  | 'no-path'
  | 'invalid-option'
  | 'file'
  | 'device'
  | 'start'
  | 'commands'
  | 'no-audio'
  | 'disk'
  | 'output'
  | 'crashed'
  | 'spawn'
  | 'timeout'
  | 'killed'
  | 'version'
  | 'cancelled'
  | 'closed'
  | 'aborted';

/** What aborting a signal gives, as Node's own APIs give it: `cause` is `signal.reason`. */
export class AbortError extends Error {
  readonly name: 'AbortError';
  readonly code: 'ABORT_ERR';
  readonly cause: unknown;
}

export class RecorderError extends Error {
  readonly name: 'RecorderError';
  readonly reason: Reason;
  /** The recorder's exit code, when it ended by itself. */
  readonly exitCode: number | null;
  /** The recorder's ERROR line (or a session's "take not started" WARNING). */
  readonly line: string | null;
  readonly signal: NodeJS.Signals | null;
  /** What the failure means for the app, in words. */
  readonly meaning: string;
  /** Why a file could not be created ("the folder does not exist"), else null. */
  readonly detail: string | null;
}

/** How the package runs the recorder; the same for every call. */
export interface RunOptions {
  /** Another recorder executable than the one inside the package. */
  executable?: string | null | undefined;
  /** The recorder's environment (default: the app's). */
  env?: NodeJS.ProcessEnv | null | undefined;
  /** Aborting cancels a take (the file is deleted), closes a session (a take in progress is
   * kept) or ends a listing, and rejects with an AbortError; an aborted one starts nothing. */
  signal?: AbortSignal | null | undefined;
  /** Milliseconds to wait for READY (default 10000); then the recorder is killed. */
  readyTimeout?: number | null | undefined;
  /** Milliseconds to wait for the end after STOP or CANCEL (default 5000); then it is killed. */
  finishTimeout?: number | null | undefined;
}

/** The recorder's options for a take, camelCased: `maxSeconds` is `--max-seconds`. */
export interface TakeOptions extends RunOptions {
  device?: string | null | undefined;
  maxSeconds?: number | null | undefined;
  stopAfterSilence?: number | null | undefined;
  overlayMonitor?: 'primary' | 'cursor' | null | undefined;
  noOverlay?: boolean | null | undefined;
  title?: string | null | undefined;
  status?: string | null | undefined;
  pausedStatus?: string | null | undefined;
  /** `audio` events with the PCM of the take as it is recorded. */
  stream?: boolean | null | undefined;
  streamRate?: 16000 | 24000 | null | undefined;
  /** `speech` events where speech begins and ends. */
  speechEvents?: boolean | null | undefined;
  format?: Format | null | undefined;
  /** Kilobits per second, for `format: 'opus'`. */
  bitrate?: number | null | undefined;
}

export interface RecordOptions extends TakeOptions {
  /** The file to record into; its folder must exist, and an existing file is replaced. */
  output: string;
}

export interface SessionOptions extends TakeOptions {
  /** Milliseconds of audio from before each start at the head of a take (0 to 5000, 500). */
  preRoll?: number | null | undefined;
  /** Seconds armed with no take before the microphone is closed (default 120). */
  releaseAfter?: number | null | undefined;
}

export interface RecordingEvents {
  ready: [];
  level: [level: number];
  device: [device: DeviceInUse];
  action: [action: ActionName];
  paused: [];
  resumed: [];
  speech: [edge: SpeechEdge];
  /** s16le mono PCM, the index of its first frame in the take, and its rate. */
  audio: [data: Buffer, frame: number, rate: number];
  warning: [text: string];
  autostop: [reason: AutostopReason];
  take: [take: Take];
}

/** One event as the async iterator gives it: its name, then its listener's arguments. */
export type RecordingEvent = {
  [E in keyof RecordingEvents]: [event: E, ...args: RecordingEvents[E]];
}[keyof RecordingEvents];

export class Recording extends EventEmitter implements AsyncIterable<RecordingEvent> {
  /** The full path of the take's file. */
  readonly path: string;
  /** The recorder's process id, once it runs. */
  readonly pid: number | undefined;
  /** Resolves at READY; rejects with a RecorderError when the take does not start (or an
   * AbortError). */
  readonly ready: Promise<void>;
  /** Resolves when the take has ended: its result if kept, null if cancelled (or stopped
   * before it started); rejects with a RecorderError or an AbortError. */
  readonly finished: Promise<Result | null>;
  on<E extends keyof RecordingEvents>(
    event: E,
    listener: (...args: RecordingEvents[E]) => void,
  ): this;
  once<E extends keyof RecordingEvents>(
    event: E,
    listener: (...args: RecordingEvents[E]) => void,
  ): this;
  off<E extends keyof RecordingEvents>(
    event: E,
    listener: (...args: RecordingEvents[E]) => void,
  ): this;
  /** The take's events from this call until the take ends. */
  events(): AsyncIterableIterator<RecordingEvent>;
  [Symbol.asyncIterator](): AsyncIterableIterator<RecordingEvent>;
  /** Keeps the take: resolves once the file is complete. A take stopped before it started
   * rejects with reason `cancelled`: nothing was recorded and there is no file. */
  stop(): Promise<Result>;
  /** Throws the take away: resolves once the file is deleted; rejects with a RecorderError
   * of reason `file` when the system refused the deletion (the file stays at `path`). */
  cancel(): Promise<void>;
  pause(): void;
  resume(): void;
}

export interface SessionEvents {
  armed: [];
  released: [];
  device: [device: DeviceInUse];
  warning: [text: string];
}

export class Session extends EventEmitter {
  readonly pid: number | undefined;
  /** Resolves at the first ARMED. */
  readonly ready: Promise<void>;
  /** Resolves when the session's recorder has ended normally. */
  readonly finished: Promise<void>;
  on<E extends keyof SessionEvents>(event: E, listener: (...args: SessionEvents[E]) => void): this;
  once<E extends keyof SessionEvents>(
    event: E,
    listener: (...args: SessionEvents[E]) => void,
  ): this;
  off<E extends keyof SessionEvents>(event: E, listener: (...args: SessionEvents[E]) => void): this;
  /** Starts a take once the session is armed and no other take runs. */
  start(path: string): Recording;
  /** Closes the microphone. */
  release(): Promise<void>;
  /** Opens the microphone again. */
  arm(): Promise<void>;
  /** Ends the session; a take in progress is kept. */
  close(): Promise<void>;
}

/** What `--version` says: the first line, and the capability lines after it (for a
 * recorder without them, what its version had). */
export interface RecorderVersion {
  version: string;
  protocol: number;
  /** Every option the recorder accepts, as the command line spells it (`--max-seconds`). */
  options: string[];
  formats: Format[];
  features: Array<'session' | 'stream'>;
}

export function listDevices(options?: RunOptions): Promise<Device[]>;
export function record(options: RecordOptions): Recording;
export function session(options?: SessionOptions): Session;
export function recorderVersion(options?: RunOptions): Promise<RecorderVersion>;
/** The recorder executable in this platform's package (`orlenda-recorder-linux-x64`,
 * `orlenda-recorder-win32-x64`); null when that package is not installed, and then a start
 * without `executable` rejects with reason `spawn`, naming the package. */
export const executablePath: string | null;
/** The protocol version that this package speaks. */
export const PROTOCOL: number;
