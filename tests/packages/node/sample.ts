// An app that uses every type of the package's declarations; it is compiled with
// `tsc --strict --exactOptionalPropertyTypes --noEmit` against the installed package, never
// run. The lines marked @ts-expect-error must not compile: the unions are literal.
import {
  listDevices,
  record,
  session,
  recorderVersion,
  RecorderError,
  AbortError,
  Recording,
  Session,
  executablePath,
  PROTOCOL,
} from 'orlenda-recorder';
import type {
  Device,
  DeviceInUse,
  Take,
  Result,
  SpeechEdge,
  ActionName,
  AutostopReason,
  Format,
  Reason,
  RunOptions,
  TakeOptions,
  RecordOptions,
  SessionOptions,
  RecordingEvents,
  RecordingEvent,
  SessionEvents,
  RecorderVersion,
} from 'orlenda-recorder';

const controller = new AbortController();
const run: RunOptions = {
  executable: executablePath ?? '/opt/orlenda/orlenda-recorder',
  env: process.env,
  signal: controller.signal,
  readyTimeout: 10000,
  finishTimeout: 5000,
};
const take: TakeOptions = {
  ...run,
  device: 'mic.monitor',
  maxSeconds: 30,
  stopAfterSilence: 1.5,
  overlayMonitor: 'cursor',
  noOverlay: true,
  title: 'Dictation',
  status: 'Listening',
  pausedStatus: 'Paused',
  stream: true,
  streamRate: 24000,
  speechEvents: true,
  format: 'opus',
  bitrate: 24,
};
const options: RecordOptions = { ...take, output: 'take.wav' };
// null and undefined leave an option out, as the README says.
const chosen: string | undefined = process.env['MIC'];
const leftOut: RecordOptions = { output: 'take.wav', device: null, maxSeconds: undefined };
const fromEnv: RecordOptions = { output: 'take.wav', device: chosen, title: process.env['TITLE'] ?? null };
const format: Format = 'flac';
// @ts-expect-error no such format
const mp3: RecordOptions = { output: 'take.mp3', format: 'mp3' };
// @ts-expect-error no such monitor
const third: TakeOptions = { overlayMonitor: 'third' };
console.log(leftOut, fromEnv, format, mp3, third);
const sessionOptions: SessionOptions = { ...take, preRoll: 500, releaseAfter: 60 };

function describe(device: Device | DeviceInUse): string {
  return 'default' in device && device.default ? `${device.name} (default)` : device.name;
}

function seconds(t: Take): string {
  const speech: [number, number] | null = t.speech;
  return (
    `${t.seconds} s, peak ${t.peak}, ${t.clipped} clipped, silent ${t.silent}, ${t.gaps} gaps, ` +
    `speech ${speech ? speech.join('-') : 'none'}, paused ${t.paused}, pre-roll ${t.preroll ?? 0}, dropped ${t.streamDropped ?? 0}`
  );
}

function watch(recording: Recording): void {
  recording.on('ready', () => console.log('ready', recording.pid, recording.path));
  recording.on('level', (level: number) => console.log(level.toFixed(3)));
  recording.on('device', (device: DeviceInUse) => console.log(describe(device)));
  recording.on('action', (action: ActionName) => {
    if (action === 'STOP') void recording.stop();
    else void recording.cancel();
  });
  recording.on('paused', () => recording.resume());
  recording.once('resumed', () => recording.pause());
  recording.on('speech', (edge: SpeechEdge) =>
    console.log('start' in edge ? edge.start : edge.end),
  );
  recording.on('audio', (data: Buffer, frame: number, rate: number) =>
    console.log(data.length / 2, frame, rate),
  );
  recording.on('warning', (text: string) => console.warn(text));
  recording.on('autostop', (reason: AutostopReason) => console.log(reason));
  recording.on('take', (t: Take) => console.log(seconds(t)));
  const events: (keyof RecordingEvents)[] = ['ready', 'level'];
  console.log(events);
}

async function iterate(recording: Recording): Promise<number> {
  let peak = 0;
  for await (const event of recording) {
    if (event[0] === 'level') peak = Math.max(peak, event[1]);
    if (event[0] === 'audio') console.log(event[1].length, event[2], event[3]);
  }
  const next: RecordingEvent | undefined = (await recording.events().next()).value;
  console.log(next);
  return peak;
}

async function main(): Promise<void> {
  const version: RecorderVersion = await recorderVersion(run);
  const formats: Format[] = version.formats;
  console.log(version.version, version.protocol === PROTOCOL, version.options.includes('--format'),
    formats, version.features.includes('session'));
  const devices: Device[] = await listDevices(run);
  console.log(devices.map(describe));

  const recording: Recording = record(options);
  watch(recording);
  const peak = iterate(recording);
  try {
    await recording.ready;
    const result: Result = await recording.stop();
    const account: Take = result.take; // protocol 2 always gives it
    console.log(result.path, seconds(account));
    const finished: Result | null = await recording.finished;
    console.log(finished === null, await peak);
  } catch (error) {
    if (error instanceof RecorderError) {
      const reason: Reason = error.reason;
      const code: number | null = error.exitCode;
      const line: string | null = error.line;
      const signal: NodeJS.Signals | null = error.signal;
      const meaning: string = error.meaning;
      const detail: string | null = error.detail;
      console.error(reason, code, line, signal, error.message, meaning, detail ?? '');
      // @ts-expect-error not a reason
      const wrong: Reason = 'exploded';
      console.log(wrong);
    } else if (error instanceof AbortError) {
      const code: 'ABORT_ERR' = error.code;
      console.error(error.name, code, error.cause);
    }
  }

  const s: Session = session(sessionOptions);
  const sessionEvents: (keyof SessionEvents)[] = ['armed', 'released', 'device', 'warning'];
  console.log(sessionEvents);
  s.on('armed', () => console.log('armed', s.pid));
  s.on('released', () => console.log('released'));
  s.on('device', (device: DeviceInUse) => console.log(describe(device)));
  s.on('warning', (text: string) => console.warn(text));
  await s.ready;
  const first = s.start('take-1.wav');
  watch(first);
  await first.ready;
  await first.cancel();
  await s.release();
  await s.arm();
  await s.close();
  await s.finished;
  controller.abort();
}

void main();
