#!/usr/bin/env node
// Records one passage with the Orlenda recorder, the way a dictation app drives it: with
// child_process.spawn, as an Electron app's main process would.
//
//     node dictate.mjs [--recorder PATH] [--seconds N] [--device ID] [--max-seconds N]
//                      [--stop-after-silence S] [--stream OUT.raw] OUTPUT.wav
//     node dictate.mjs [--recorder PATH] --list-devices
//     node dictate.mjs [--recorder PATH] --session [--device ID] [...] OUTPUT.wav
//
// Starts the recorder on OUTPUT.wav (from the microphone ID, an id or a name that
// --list-devices shows, else the default one), says which microphone records, shows the
// input level as a bar, and stops the recording when you press Enter, after N seconds, or
// when the overlay's confirm button is clicked (its cancel button cancels). Exits with 0 once the file is saved (or cancelled),
// with the recorder's exit code when it failed, and with 1 when it had to be killed.
// --max-seconds and --stop-after-silence go to the recorder, which then ends the take by
// itself; the account of the take is printed in words.
//
// With --stream OUT.raw, the recorder also hands over the take's audio as it is recorded
// (AUDIO lines), as an app would forward it to a streaming speech-to-text service; here the
// decoded audio goes into OUT.raw (16-bit little-endian mono PCM at 16 kHz; a session's
// takes into OUT-1.raw, ...), and once the take is saved it is compared with the WAV file's
// samples.
//
// With --session, one recorder is kept for many takes, as an app keeps one for its lifetime:
// it holds the microphone open between takes, so each take starts at once and begins with
// the half second before the key press. Enter starts a take into OUTPUT-1.wav (then
// OUTPUT-2.wav, ...), Enter again stops it, and q then Enter (or the end of input) ends the
// session.
//
// Node 18 or later, no packages; copy it into your app and adapt ACTIONS and what happens
// with the finished file.

import { spawn, spawnSync } from 'node:child_process';
import { closeSync, existsSync, openSync, readFileSync, unlinkSync, writeSync } from 'node:fs';
import path from 'node:path';
import process from 'node:process';
import { fileURLToPath } from 'node:url';

// How long the recorder may take to answer. A start is slower while the system's audio
// service wakes up; a stop takes well under a second.
const READY_TIMEOUT_MS = 10000;
const FINISH_TIMEOUT_MS = 5000;

// What the app answers when the user clicks one of the overlay's buttons. The recorder only
// reports the click and goes on recording until the app sends a command, so the app could
// also ignore a click, or ask the user first.
const ACTIONS = { STOP: 'STOP', CANCEL: 'CANCEL' };

const EXIT_CODES = {
  0: 'the recording finished normally',
  2: 'the recorder was not given an output path',
  3: 'the output file could not be created',
  4: 'no capture device could be opened (is a microphone connected and allowed?)',
  5: 'the capture device could not be started',
  6: 'the recorder could not read its commands',
  7: 'the microphone delivered no audio (is it switched on, or taken by another program?)',
};

// The codes in "ERROR encoder init failed: N", the only failure a user can fix by choosing
// another file.
const ENCODER_ERRORS = {
  '-7': 'the folder does not exist',
  '-6': 'access denied, or on Windows a folder',
  '-15': 'the path is a folder',
  '-1': 'the file is in use by another program',
};

const BAR_WIDTH = 40;

function usage(message) {
  if (message) console.error(message);
  console.error('usage: node dictate.mjs [--recorder PATH] [--seconds N] [--device ID] ' +
    '[--max-seconds N] [--stop-after-silence S] [--stream OUT.raw] OUTPUT.wav');
  console.error('       node dictate.mjs [--recorder PATH] --list-devices');
  console.error('       node dictate.mjs [--recorder PATH] --session [--device ID] ... OUTPUT.wav');
  process.exit(2);
}

// The executable that the project's own build makes, else the name alone, for the PATH
// (the Debian package installs /usr/bin/orlenda-recorder).
function defaultRecorder() {
  const root = path.join(path.dirname(fileURLToPath(import.meta.url)), '..', '..');
  const built = process.platform === 'win32'
    ? path.join(root, 'build', 'windows', 'orlenda-recorder.exe')
    : path.join(root, 'build', 'linux', 'orlenda-recorder');
  return existsSync(built) ? built : 'orlenda-recorder';
}

function parseArguments(argv) {
  const options = {
    recorder: defaultRecorder(), seconds: null, device: null, listDevices: false, output: null,
    passed: [], session: false, stream: null,
  };
  for (let i = 0; i < argv.length; i++) {
    const arg = argv[i];
    if (arg === '--recorder' && i + 1 < argv.length) {
      options.recorder = argv[++i];
    } else if (arg === '--seconds' && i + 1 < argv.length) {
      options.seconds = Number(argv[++i]);
      if (!(options.seconds >= 0)) usage('--seconds takes a number of seconds');
    } else if ((arg === '--max-seconds' || arg === '--stop-after-silence') && i + 1 < argv.length) {
      options.passed.push(arg, argv[++i]);  // the recorder checks the value
    } else if (arg === '--device' && i + 1 < argv.length) {
      options.device = argv[++i];
    } else if (arg === '--list-devices') {
      options.listDevices = true;
    } else if (arg === '--session') {
      options.session = true;
    } else if (arg === '--stream' && i + 1 < argv.length) {
      options.stream = path.resolve(argv[++i]);
    } else if (arg.startsWith('--') || options.output !== null) {
      usage(`unexpected argument ${arg}`);
    } else {
      options.output = arg;
    }
  }
  if (options.output === null && !options.listDevices) usage();
  return options;
}

// An ERROR line from the recorder's standard error, with its meaning in words.
function explainError(line) {
  const prefix = 'ERROR encoder init failed: ';
  const reason = line.startsWith(prefix) && ENCODER_ERRORS[line.slice(prefix.length)];
  return reason ? `${line} (${reason})` : line;
}

// The path that a STOPPED line carries, as text. Elsewhere it is the bytes of the command
// line, which Node passed as UTF-8. On Windows the recorder writes it in UTF-8 when the
// ANSI code page cannot hold the path, and in that code page's bytes when it can: those
// differ from UTF-8 only for a path with non-ASCII characters, and name the file asked for.
function stoppedPath(raw, given) {
  const text = raw.toString('utf8');
  return process.platform === 'win32' && text !== given ? given : text;
}

// Calls onLine with each complete line of a stream, as a Buffer without its line end. The
// lines are split as bytes: a path in the ANSI code page is not valid UTF-8.
function eachLine(stream, onLine) {
  let pending = Buffer.alloc(0);
  stream.on('data', (chunk) => {
    pending = Buffer.concat([pending, chunk]);
    let end;
    while ((end = pending.indexOf(0x0a)) >= 0) {
      let line = pending.subarray(0, end);
      if (line.length && line[line.length - 1] === 0x0d) line = line.subarray(0, -1); // CR LF
      pending = pending.subarray(end + 1);
      onLine(line);
    }
  });
}

// The JSON object of a DEVICE line or of a --list-devices line, in words.
function describeDevice(payload) {
  try {
    const device = JSON.parse(payload);
    return `${device.name} (id ${device.id})`;
  } catch {
    return 'a device the recorder could not describe';
  }
}

// Asks the recorder which one it is, prints it, and returns its protocol version: one that
// does not know --version is protocol 1, which has none of the options beyond --output.
function recorderProtocol(recorder) {
  const done = spawnSync(recorder, ['--version'], {
    stdio: ['ignore', 'pipe', 'pipe'], windowsHide: true, timeout: READY_TIMEOUT_MS,
  });
  if (done.error) return 0;  // the start itself will say what is wrong
  const words = done.stdout.toString('utf8').trim().split(/\s+/);
  if (done.status === 0 && words.length === 4 && words[2] === 'protocol' && /^\d+$/.test(words[3])) {
    console.log(`using ${words[0]} ${words[1]} (protocol ${words[3]})`);
    return Number(words[3]);
  }
  console.log('using a recorder of protocol 1');
  return 1;
}

// Prints the recorder's capture devices in words; returns our exit code.
function listDevices(recorder) {
  const done = spawnSync(recorder, ['--list-devices'], {
    stdio: ['ignore', 'pipe', 'pipe'], windowsHide: true, timeout: READY_TIMEOUT_MS,
  });
  if (done.error) {
    console.error(`could not run the recorder ${recorder}: ${done.error.message}`);
    return 1;
  }
  for (const line of done.stderr.toString('utf8').split(/\r?\n/)) {
    if (line) console.error(`recorder: ${line}`);
  }
  if (done.status !== 0) return done.status === null ? 1 : done.status;
  for (const line of done.stdout.toString('utf8').split(/\r?\n/)) {
    if (!line) continue;
    let isDefault = false;
    try {
      isDefault = JSON.parse(line).default === true;
    } catch {
      continue;
    }
    console.log(`${isDefault ? '*' : ' '} ${describeDevice(line)}`);
  }
  console.log('(* the default microphone; pass an id or a name to --device)');
  return 0;
}

function showLevel(level) {
  const filled = Math.round(level * BAR_WIDTH);
  process.stdout.write(`\rlevel ${level.toFixed(3)} [${'#'.repeat(filled)}${' '.repeat(BAR_WIDTH - filled)}]`);
}

const AUTOSTOP_REASONS = {
  'max-seconds': 'the take reached its time limit',
  silence: 'the take ended after the speaker fell silent',
};

// The TAKE line's account in words.
function describeTake(take) {
  const words = [`${take.seconds.toFixed(1)} s recorded`];
  if (take.paused) words.push(`${take.paused.toFixed(1)} s paused`);
  if (take.silent) {
    words.push('only silence: the microphone may be muted or the wrong one');
  } else {
    words.push(`peak level ${take.peak.toFixed(3)}`);
    if (take.clipped) words.push(`${take.clipped} samples clipped: too loud`);
  }
  if (take.gaps) words.push(`the microphone dropped out ${take.gaps} times`);
  if (take.speech) {
    words.push(`speech from ${take.speech[0].toFixed(2)} s to ${take.speech[1].toFixed(2)} s`);
  } else if (!take.silent) {
    words.push('no speech heard');
  }
  return words.join(', ');
}

// The samples of a WAV file's data chunk.
function wavSamples(file) {
  const bytes = readFileSync(file);
  for (let at = 12; at + 8 <= bytes.length;) {
    const size = bytes.readUInt32LE(at + 4);
    if (bytes.toString('latin1', at, at + 4) === 'data') return bytes.subarray(at + 8, at + 8 + size);
    at += 8 + size + (size % 2);
  }
  return Buffer.alloc(0);
}

// --stream OUT.raw: the decoded data of a take's AUDIO lines, written as they come. An app
// would send each line on instead: its "data" as it stands inside a JSON event, or
// Buffer.from(data, 'base64') as one binary WebSocket frame.
function audioSink(file) {
  const fd = openSync(file, 'w');
  let nextFrame = 0;
  let missed = 0; // frames of lines that the recorder dropped: we did not keep up
  return {
    add(payload) {
      const audio = JSON.parse(payload);
      if (audio.frame > nextFrame) missed += audio.frame - nextFrame;
      writeSync(fd, Buffer.from(audio.data, 'base64'));
      nextFrame = audio.frame + audio.frames;
    },
    // Says whether the stream held the file's samples; true when it did.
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

function record({ recorder, seconds, device, output, passed, stream }) {
  // We read the lines of protocol 2; a recorder of protocol 1 ignores the option.
  const args = ['--protocol', '2', '--output', output]
    .concat(device === null ? [] : ['--device', device], passed, stream ? ['--stream'] : []);
  const sink = stream ? audioSink(stream) : null;
  const child = spawn(recorder, args, {
    stdio: ['pipe', 'pipe', 'pipe'],
    // No console window: one that flashes up takes the keyboard focus away from the app
    // that the user is dictating into.
    windowsHide: true,
  });

  let ready = false;
  let sent = null;
  let final = null;
  let killed = false;
  let notStarted = false;
  let barShown = false;
  let devicesShown = 0;
  const errors = [];
  const timers = [];

  const kill = () => {
    killed = true;
    child.kill('SIGKILL'); // TerminateProcess on Windows
  };
  const later = (ms, action) => timers.push(setTimeout(action, ms));

  // Sends STOP or CANCEL, once: the recorder acts on the first command and reads nothing
  // after it, so standard input is closed with it. A finished recorder answers within a
  // tick or two; one that does not is killed. Its file stays a valid WAV: the recorder
  // keeps the header current as it goes.
  const send = (command) => {
    if (sent || final) return;
    sent = command;
    child.stdin.end(`${command}\n`);
    later(FINISH_TIMEOUT_MS, () => final || kill());
  };
  child.stdin.on('error', () => {}); // it has ended already; its exit code tells why

  // Enter on our own standard input stops the recording. At the end of our input no Enter
  // can come; the recording then ends by the other means.
  const onKey = (chunk) => {
    if (ready && chunk.includes(0x0a)) send('STOP');
  };

  // Standard output, line by line as it arrives; standard error the same way, since a pipe
  // that nobody empties can fill up.
  eachLine(child.stdout, (raw) => {
    const line = raw.toString('latin1');
    if (!ready) {
      if (line !== 'READY') {
        console.error(`the recorder answered ${JSON.stringify(line)} instead of READY`);
        kill();
        return;
      }
      ready = true;
      const how = seconds === null ? 'press Enter to stop' : `stopping after ${seconds} s, or press Enter`;
      console.log(`recording into ${output}: ${how}`);
      process.stdin.on('data', onKey);
      if (seconds !== null) later(seconds * 1000, () => send('STOP'));
    } else if (line.startsWith('LEVEL ')) {
      barShown = true;
      showLevel(Number(line.slice('LEVEL '.length)));
    } else if (line.startsWith('AUDIO ')) {
      if (sink) sink.add(line.slice('AUDIO '.length));
    } else if (line.startsWith('ACTION ')) {
      const command = ACTIONS[line.slice('ACTION '.length)];
      if (command) send(command);
    } else if (line.startsWith('DEVICE ')) {
      // Right after READY, and again when the recording moves to another device (a new
      // system default, or a microphone that came back after a loss).
      if (barShown) process.stdout.write('\n');
      barShown = false;
      const verb = devicesShown === 0 ? 'recording from' : 'now recording from';
      console.log(`${verb} ${describeDevice(raw.subarray('DEVICE '.length).toString('utf8'))}`);
      devicesShown += 1;
    } else if (line.startsWith('AUTOSTOP ')) {
      const reason = JSON.parse(line.slice('AUTOSTOP '.length)).reason;
      if (barShown) process.stdout.write('\n');
      barShown = false;
      console.log(AUTOSTOP_REASONS[reason] || `the take ended by itself (${reason})`);
    } else if (line.startsWith('TAKE ')) {
      if (barShown) process.stdout.write('\n');
      barShown = false;
      console.log(describeTake(JSON.parse(line.slice('TAKE '.length))));
    } else if (line.startsWith('STOPPED ') || line === 'CANCELLED') {
      final = raw;
    }
    // A line whose first word we do not know is passed over: newer recorders may say more
    // than this parent knows.
  });
  eachLine(child.stderr, (raw) => errors.push(raw.toString('utf8')));
  later(READY_TIMEOUT_MS, () => {
    if (ready) return;
    console.error(`the recorder did not get ready within ${READY_TIMEOUT_MS / 1000} s`);
    kill();
  });

  child.on('error', (error) => {
    // Not started at all (no such file, not executable); 'close' follows.
    console.error(`could not start the recorder ${recorder}: ${error.message}`);
    notStarted = true;
  });

  // 'close' comes after the exit and after both output pipes have been read to their end,
  // so every line is in by then.
  child.on('close', (code, signal) => {
    timers.forEach(clearTimeout);
    process.stdin.off('data', onKey);
    process.stdin.destroy();
    if (barShown) process.stdout.write('\n');
    let result = notStarted ? 1 : report({ output, code, signal, final, errors, killed });
    if (sink) {
      if (result === 0 && final && final.toString('latin1').startsWith('STOPPED ')) {
        result = sink.compare(output) ? 0 : 1;
      } else {
        sink.discard(); // nothing kept to compare with
      }
    }
    process.exitCode = result;
  });
}

// OUTPUT.wav -> OUTPUT-N.wav: the file of the session's Nth take.
function numbered(output, number) {
  const extension = path.extname(output);
  return `${output.slice(0, output.length - extension.length)}-${number}${extension || '.wav'}`;
}

// Keeps one session: Enter starts and stops takes, q or the end of input ends it.
function runSession({ recorder, device, output, passed, stream }) {
  const args = ['--protocol', '2', '--session']
    .concat(device === null ? [] : ['--device', device], passed, stream ? ['--stream'] : []);
  let sink = null;
  let streamsDiffer = false;
  const child = spawn(recorder, args, { stdio: ['pipe', 'pipe', 'pipe'], windowsHide: true });
  let number = 0;
  let takePath = null; // the take asked for, from its START to its final line
  let recording = false;
  let quitting = false;
  let barShown = false;
  let notStarted = false;
  const errors = [];
  const endBar = () => {
    if (barShown) process.stdout.write('\n');
    barShown = false;
  };
  const send = (command) => {
    if (!child.stdin.destroyed) child.stdin.write(command);
  };
  child.stdin.on('error', () => {}); // it has ended already; its exit code tells why
  const quit = () => {
    if (quitting) return;
    quitting = true;
    child.stdin.end('QUIT\n'); // a take in progress is kept, as on STOP
  };

  const onKeyLine = (line) => {
    if (quitting) return;
    if (line.trim() === 'q') {
      quit();
    } else if (recording) {
      send('STOP\n');
    } else if (takePath === null) {
      number += 1;
      takePath = numbered(output, number);
      send(Buffer.concat([Buffer.from('START '), Buffer.from(takePath), Buffer.from('\n')]));
    }
  };
  let typed = '';
  const onKey = (chunk) => {
    typed += chunk.toString('utf8');
    let end;
    while ((end = typed.indexOf('\n')) >= 0) {
      const line = typed.slice(0, end);
      typed = typed.slice(end + 1);
      onKeyLine(line);
    }
  };
  process.stdin.on('data', onKey);
  process.stdin.on('end', quit);

  eachLine(child.stdout, (raw) => {
    const line = raw.toString('latin1');
    if (line === 'READY') {
      recording = true;
      if (stream) sink = audioSink(numbered(stream, number));
      console.log(`recording take ${number} into ${takePath}: press Enter to stop`);
    } else if (line.startsWith('LEVEL ')) {
      barShown = true;
      showLevel(Number(line.slice('LEVEL '.length)));
    } else if (line.startsWith('AUDIO ')) {
      if (sink) sink.add(line.slice('AUDIO '.length));
    } else if (line.startsWith('ACTION ')) {
      const command = ACTIONS[line.slice('ACTION '.length)];
      if (command && recording) send(`${command}\n`);
    } else if (line.startsWith('DEVICE ')) {
      endBar();
      console.log(`recording from ${describeDevice(raw.subarray('DEVICE '.length).toString('utf8'))}`);
    } else if (line.startsWith('AUTOSTOP ')) {
      const reason = JSON.parse(line.slice('AUTOSTOP '.length)).reason;
      endBar();
      console.log(AUTOSTOP_REASONS[reason] || `the take ended by itself (${reason})`);
    } else if (line.startsWith('TAKE ')) {
      endBar();
      console.log(describeTake(JSON.parse(line.slice('TAKE '.length))));
    } else if (line.startsWith('STOPPED ')) {
      console.log(`saved ${stoppedPath(raw.subarray('STOPPED '.length), takePath)}`);
      if (sink && !sink.compare(numbered(output, number))) streamsDiffer = true;
      sink = null;
      takePath = null;
      recording = false;
    } else if (line === 'CANCELLED') {
      endBar();
      console.log(`cancelled: take ${number} was deleted`);
      if (sink) sink.discard();
      sink = null;
      takePath = null;
      recording = false;
    } else if (line === 'ARMED' || line === 'RELEASED') {
      if (takePath !== null) console.log(`take ${number} did not start`); // its WARNING says why
      takePath = null;
      recording = false;
      if (!quitting) {
        const state = line === 'ARMED' ? 'ready' : 'microphone released';
        console.log(`${state}: press Enter to start take ${number + 1}, q and Enter to quit`);
      }
    }
    // Other lines are passed over, as in a single take.
  });
  // A session goes on after a take that could not start: its WARNING is shown as it comes.
  eachLine(child.stderr, (raw) => {
    const line = raw.toString('utf8');
    errors.push(line);
    if (line.startsWith('WARNING ')) {
      endBar();
      console.error(`recorder warning: ${line.slice('WARNING '.length)}`);
    }
  });
  child.on('error', (error) => {
    console.error(`could not start the recorder ${recorder}: ${error.message}`);
    notStarted = true;
  });
  child.on('close', (code, signal) => {
    process.stdin.off('data', onKey);
    process.stdin.destroy();
    endBar();
    for (const line of errors) {
      if (line.startsWith('ERROR ')) console.error(`recorder error: ${explainError(line)}`);
    }
    if (notStarted) {
      process.exitCode = 1;
    } else if (code !== 0) {
      const meaning = EXIT_CODES[code] || 'an unexpected end (a crash or a signal)';
      console.error(`recorder exit code ${code === null ? signal : code}: ${meaning}`);
      process.exitCode = code > 0 ? code : 1;
    } else {
      console.log('session ended');
      if (streamsDiffer) process.exitCode = 1;
    }
  });
}

// Says in words how the run ended; returns our exit code.
function report({ output, code, signal, final, errors, killed }) {
  for (const line of errors) {
    if (line.startsWith('ERROR ')) console.error(`recorder error: ${explainError(line)}`);
    if (line.startsWith('WARNING ')) console.error(`recorder warning: ${line.slice('WARNING '.length)}`);
  }
  if (killed) {
    console.error(`the recorder did not finish within ${FINISH_TIMEOUT_MS / 1000} s and was killed; ` +
      `${output} is still a valid WAV of what it recorded`);
    return 1;
  }
  if (code !== 0 || final === null) {
    const meaning = EXIT_CODES[code] || 'an unexpected end (a crash or a signal)';
    console.error(`recorder exit code ${code === null ? signal : code}: ${meaning}`);
    return code > 0 ? code : 1;
  }
  if (final.toString('latin1') === 'CANCELLED') {
    console.log('cancelled: the recording was deleted');
  } else {
    console.log(`saved ${stoppedPath(final.subarray('STOPPED '.length), output)}`);
  }
  return 0;
}

const options = parseArguments(process.argv.slice(2));
const protocol = recorderProtocol(options.recorder);
if (protocol === 1 && (options.listDevices || options.device !== null || options.passed.length ||
    options.session || options.stream)) {
  console.error('this recorder is too old for --device, --list-devices, --max-seconds, ' +
    '--stop-after-silence, --session and --stream: it needs protocol 2');
  process.exitCode = 2;
} else if (options.listDevices) {
  process.exitCode = listDevices(options.recorder); // no exit(): output to a pipe may be pending
} else {
  // The recorder takes the path as given and names it back; a full path keeps the file
  // where we mean it whatever the recorder's working folder.
  options.output = path.resolve(options.output);
  if (options.session) {
    runSession(options);
  } else {
    record(options);
  }
}
