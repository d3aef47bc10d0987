#!/usr/bin/env node
// Records one passage with the Orlenda recorder through its npm package, the way a dictation
// app (an Electron app's main process, say) drives it.
//
//     node dictate.mjs [--recorder PATH] [--seconds N] [--device ID] [--max-seconds N]
//                      [--stop-after-silence S] [--stream OUT.raw] OUTPUT.wav
//     node dictate.mjs [--recorder PATH] --list-devices
//     node dictate.mjs [--recorder PATH] --session [--device ID] [...] OUTPUT.wav
//
// Shows the microphone and the level, stops on Enter, after N seconds, or on the overlay's
// confirm button (its cancel button cancels), and says how it ended. With --session, Enter
// starts a take into OUTPUT-1.wav (then OUTPUT-2.wav, ...), Enter again stops it, and q then
// Enter (or the end of input) ends the session. Exits with 0 once the file is saved (or
// cancelled), with the recorder's exit code when it failed, and with 1 otherwise.
//
// With --stream OUT.raw, the recorder also hands over the take's audio as it is recorded, as
// an app would forward it to a streaming speech-to-text service; here it goes into OUT.raw
// (16-bit little-endian mono PCM at 16 kHz; a session's takes into OUT-1.raw, ...), and once
// the take is saved it is compared with the WAV file's samples.
//
// In an app: npm install orlenda-recorder, then import from 'orlenda-recorder'.

import path from 'node:path';
import process from 'node:process';
import { closeSync, existsSync, openSync, readFileSync, unlinkSync, writeSync } from 'node:fs';
import { fileURLToPath } from 'node:url';
import { listDevices, record, recorderVersion, session } from '../../packages/node/lib/index.mjs';

const ROOT = path.join(path.dirname(fileURLToPath(import.meta.url)), '..', '..');

function parseArguments(argv) {
  const built = path.join(ROOT, 'build', 'linux', 'orlenda-recorder');
  const options = {
    recorder: existsSync(built) ? built : 'orlenda-recorder',
    seconds: null,
    output: null,
    take: {},
  };
  for (let i = 0; i < argv.length; i++) {
    const [arg, value] = [argv[i], argv[i + 1]];
    if (arg === '--recorder' && value !== undefined) options.recorder = argv[++i];
    else if (arg === '--seconds' && Number(value) >= 0) options.seconds = Number(argv[++i]);
    else if (arg === '--device' && value !== undefined) options.take.device = argv[++i];
    else if (arg === '--max-seconds' && value !== undefined) options.take.maxSeconds = argv[++i];
    else if (arg === '--stop-after-silence' && value !== undefined)
      options.take.stopAfterSilence = argv[++i];
    else if (arg === '--stream' && value !== undefined) {
      options.stream = path.resolve(argv[++i]);
      options.take.stream = true;
    } else if (arg === '--list-devices') options.listDevices = true;
    else if (arg === '--session') options.session = true;
    else if (arg.startsWith('--') || options.output !== null) usage(`unexpected argument ${arg}`);
    else options.output = path.resolve(arg);
  }
  if (options.output === null && !options.listDevices) usage();
  return options;
}

function usage(message) {
  if (message) console.error(message);
  console.error(
    'usage: node dictate.mjs [--recorder PATH] [--seconds N] [--device ID] [--max-seconds N] ' +
      '[--stop-after-silence S] [--stream OUT.raw] [--session] OUTPUT.wav | --list-devices',
  );
  process.exit(2);
}

const levelBar = (level) =>
  `\rlevel ${level.toFixed(3)} [${'#'.repeat(Math.round(level * 40)).padEnd(40)}]`;

function describeTake(take) {
  const words = [`${take.seconds.toFixed(1)} s recorded`, `peak level ${take.peak.toFixed(3)}`];
  if (take.silent) words.push('only silence: the microphone may be muted or the wrong one');
  if (take.speech)
    words.push(`speech from ${take.speech[0].toFixed(2)} s to ${take.speech[1].toFixed(2)} s`);
  return words.join(', ');
}

// Shows a take's events; the overlay's buttons get the command they name.
function watch(take) {
  let bar = false;
  const line = (text) => {
    if (bar) process.stdout.write('\n');
    bar = false;
    console.log(text);
  };
  take.on('level', (level) => {
    bar = true;
    process.stdout.write(levelBar(level));
  });
  take.on('device', (device) => line(`recording from ${device.name} (id ${device.id})`));
  take.on('action', (action) => (action === 'STOP' ? take.stop() : take.cancel()).catch(() => {}));
  take.on('autostop', (reason) => line(`the take ended by itself (${reason})`));
  take.on('take', (account) => line(describeTake(account)));
  take.on('warning', (text) => line(`recorder warning: ${text}`));
}

// OUTPUT.wav -> OUTPUT-N.wav: the file of a session's Nth take.
function numbered(file, number) {
  const extension = path.extname(file);
  return `${file.slice(0, file.length - extension.length)}-${number}${extension || '.wav'}`;
}

// The samples of a WAV file's data chunk.
function wavSamples(file) {
  const bytes = readFileSync(file);
  for (let at = 12; at + 8 <= bytes.length; ) {
    const size = bytes.readUInt32LE(at + 4);
    if (bytes.toString('latin1', at, at + 4) === 'data') return bytes.subarray(at + 8, at + 8 + size);
    at += 8 + size + (size % 2);
  }
  return Buffer.alloc(0);
}

// --stream OUT.raw: a take's audio written into file as it comes (an app would send each
// Buffer on), then compared with the saved WAV file; null without --stream.
function audioSink(file, take) {
  if (!file) return null;
  const fd = openSync(file, 'w');
  let nextFrame = 0;
  let missed = 0; // frames of lines that the recorder dropped: we did not keep up
  take.on('audio', (data, frame) => {
    if (frame > nextFrame) missed += frame - nextFrame;
    writeSync(fd, data);
    nextFrame = frame + data.length / 2;
  });
  return {
    // Says whether the stream held the file's samples.
    compare(wav) {
      closeSync(fd);
      const samples = wavSamples(wav);
      const streamed = readFileSync(file);
      if (streamed.equals(samples)) {
        console.log(`stream: ${file} holds the file's ${samples.length / 2} samples`);
        return true;
      }
      console.error(`stream: ${file} holds ${streamed.length / 2} samples, the file ` +
        `${samples.length / 2} (${missed} dropped)`);
      return false;
    },
    discard() {
      closeSync(fd);
      unlinkSync(file);
    },
  };
}

// How a failed take ended, in words; returns our exit code.
function failed(error) {
  if (error.line)
    console.error(`recorder error: ${error.line}${error.detail ? ` (${error.detail})` : ''}`);
  if (error.exitCode) console.error(`recorder exit code ${error.exitCode}: ${error.meaning}`);
  else console.error(error.message);
  return error.exitCode || 1;
}

// Calls onLine with each line typed on our standard input, and onEnd at its end.
function keys(onLine, onEnd) {
  let typed = '';
  process.stdin.on('data', (chunk) => {
    typed += chunk;
    for (let end; (end = typed.indexOf('\n')) >= 0; typed = typed.slice(end + 1))
      onLine(typed.slice(0, end));
  });
  process.stdin.on('end', onEnd);
  return () => process.stdin.destroy();
}

async function single({ recorder, seconds, output, stream, take: options }) {
  const take = record({ ...options, executable: recorder, output });
  watch(take);
  const sink = audioSink(stream, take);
  try {
    await take.ready;
    console.log(
      `recording into ${output}: ${seconds === null ? 'press Enter to stop' : `stopping after ${seconds} s, or press Enter`}`,
    );
    const done = keys(
      () => take.stop().catch(() => {}),
      () => {},
    );
    const timer =
      seconds === null ? null : setTimeout(() => take.stop().catch(() => {}), seconds * 1000);
    const result = await take.finished;
    clearTimeout(timer);
    done();
    console.log(
      result === null ? '\ncancelled: the recording was deleted' : `\nsaved ${result.path}`,
    );
    if (sink && result === null) sink.discard();
    return sink && result !== null && !sink.compare(output) ? 1 : 0;
  } catch (error) {
    process.stdin.destroy();
    if (sink) sink.discard(); // nothing kept to compare with
    return failed(error);
  }
}

async function many({ recorder, output, stream, take: options }) {
  const s = session({ ...options, executable: recorder });
  let number = 0;
  let take = null;
  let streamsDiffer = false;
  s.on('armed', () =>
    console.log(`ready: press Enter to start take ${number + 1}, q and Enter to quit`),
  );
  s.on('warning', (text) => console.error(`recorder warning: ${text}`));
  const done = keys(
    (typed) => {
      if (typed.trim() === 'q') {
        s.close().catch(() => {});
      } else if (take) {
        take.stop().catch(() => {});
      } else {
        number += 1;
        take = s.start(numbered(output, number));
        watch(take);
        const current = take;
        const sink = audioSink(stream && numbered(stream, number), take);
        take.ready.then(
          () => console.log(`recording take ${number} into ${current.path}: press Enter to stop`),
          () => {},
        );
        take.finished
          .then(
            (result) => {
              console.log(result ? `\nsaved ${result.path}` : `\ncancelled: take ${number} was deleted`);
              if (sink && result && !sink.compare(result.path)) streamsDiffer = true;
              else if (sink && !result) sink.discard();
            },
            (error) => {
              if (sink) sink.discard();
              console.log(`take ${number} did not start: ${error.message}`);
            },
          )
          .finally(() => {
            take = null;
          });
      }
    },
    () => s.close().catch(() => {}),
  );
  try {
    await s.finished;
    console.log('session ended');
    return streamsDiffer ? 1 : 0;
  } catch (error) {
    return failed(error);
  } finally {
    done();
  }
}

async function main() {
  const options = parseArguments(process.argv.slice(2));
  try {
    const { version, protocol } = await recorderVersion({ executable: options.recorder });
    console.log(`using orlenda-recorder ${version} (protocol ${protocol})`);
  } catch (error) {
    return failed(error); // a recorder too old for this package, or none at all
  }
  if (options.listDevices) {
    for (const device of await listDevices({ executable: options.recorder })) {
      console.log(`${device.default ? '*' : ' '} ${device.name} (id ${device.id})`);
    }
    console.log('(* the default microphone; pass an id or a name to --device)');
    return 0;
  }
  return options.session ? many(options) : single(options);
}

main().then((code) => {
  process.exitCode = code;
});
