'use strict';
// One take: its events, its promises and its commands. A take runs either in a recorder of
// its own (record) or in a session's recorder (Session.start); the lines of the take are
// the same in both, and only the way commands reach the recorder differs.

const { EventEmitter } = require('node:events');
const path = require('node:path');
const { spawn } = require('node:child_process');
const fs = require('node:fs');
const { RecorderError, exitError } = require('./errors.cjs');
const { abortError, onAbort } = require('./abort.cjs');
const { eachLine, splitLine } = require('./lines.cjs');
const {
  optionPairs,
  optionArguments,
  checkVersion,
  requireOptions,
  spawnOptions,
  PROTOCOL,
} = require('./command.cjs');
const { guard } = require('./guard.cjs');

// A start is slower while the system's audio service wakes up (the recorder itself gives up
// after 5 s without audio); a stop takes well under a second.
const READY_TIMEOUT = 10000;
const FINISH_TIMEOUT = 5000;

const noop = () => {};

// Gives `owner` its `ready` and `finished` promises and their settling functions. Awaited or
// not, a failed start must not end the app as an unhandled rejection.
function openReadyAndFinished(owner) {
  owner.ready = new Promise((resolve, reject) => {
    owner._resolveReady = resolve;
    owner._rejectReady = reject;
  });
  owner.finished = new Promise((resolve, reject) => {
    owner._resolveFinished = resolve;
    owner._rejectFinished = reject;
  });
  owner.ready.catch(noop);
  owner.finished.catch(noop);
}
const EVENTS = ['ready', 'level', 'device', 'action', 'paused', 'resumed', 'speech', 'audio',
  'warning', 'autostop', 'take'];

function parseJson(rest) {
  try {
    return JSON.parse(rest.toString('utf8'));
  } catch {
    return null;
  }
}

// The path that a STOPPED line names. Elsewhere it is the bytes given, which Node passed as
// UTF-8. On Windows the recorder writes it in the ANSI code page when that can hold the
// path, which differs from UTF-8 only for non-ASCII names: the file is the one asked for.
function stoppedPath(raw, given) {
  const text = raw.toString('utf8');
  return process.platform === 'win32' && text !== given ? given : text;
}

// What a killed recorder leaves in the file, by format.
const KILLED_LEAVES = {
  wav: 'is still a valid WAV of what it recorded',
  flac: 'keeps the FLAC frames written before, without its final STREAMINFO',
  opus: 'keeps the Ogg Opus pages written before (up to its last half second is missing)',
};

const DELETION_WARNING = 'the recording could not be deleted';

class Recording extends EventEmitter {
  constructor(outputPath, finishTimeout, format = 'wav') {
    super();
    this.path = outputPath;
    this._format = format;
    this._unstarted = null; // acts on a final command while the take has not started
    this._stoppedUnstarted = false;
    this._abortError = null;
    this._undeleted = null; // the deletion warning's text
    this._deferEnd = false; // the end waits for _finish(), once both pipes are read
    this._final = undefined; // the final line's result, until _finish()
    this.pid = undefined;
    this._finishTimeout = finishTimeout;
    this._isReady = false;
    this._ended = false; // the final result is in
    this._sent = null; // STOP or CANCEL, once
    this._take = null;
    this._pending = []; // commands written before the recorder runs
    this._send = null;
    openReadyAndFinished(this);
  }

  // Keeps the audio (STOP); resolves with the file's path and the take's account.
  stop() {
    this._command('STOP', true);
    return this.finished.then((result) => {
      if (result !== null) return result;
      throw new RecorderError(
        this._stoppedUnstarted
          ? 'the take was stopped before it started: nothing was recorded and there is no file'
          : 'the take was cancelled',
        { reason: 'cancelled' },
      );
    });
  }

  // Throws the take away (CANCEL): resolves once the file is deleted; rejects with reason
  // `file` when the system refused the deletion (the file stays at this.path).
  cancel() {
    this._command('CANCEL', true);
    return this.finished.then(noop);
  }

  // The take's events as an async iterator of [name, ...args], from this call until the take
  // ends; `for await (const [name, ...args] of take)` does the same.
  events() {
    const queue = [];
    let wake = null;
    let done = false;
    const rouse = () => {
      if (wake) wake();
      wake = null;
    };
    const listeners = EVENTS.map((name) => {
      const listener = (...args) => {
        queue.push([name, ...args]);
        rouse();
      };
      this.on(name, listener);
      return [name, listener];
    });
    const finish = () => {
      done = true;
      rouse();
    };
    this.finished.then(finish, finish);
    const take = this;
    return (async function* events() {
      try {
        for (;;) {
          if (queue.length) yield queue.shift();
          else if (done) return;
          else await new Promise((resolve) => (wake = resolve));
        }
      } finally {
        for (const [name, listener] of listeners) take.off(name, listener);
      }
    })();
  }

  [Symbol.asyncIterator]() {
    return this.events();
  }

  pause() {
    this._command('PAUSE', false);
  }

  resume() {
    this._command('RESUME', false);
  }

  _command(word, final) {
    if (this._ended || this._sent) return;
    if (final) this._sent = word;
    if (this._send) this._send(word, final);
    else if (final && this._unstarted) this._endUnstarted(word);
    else this._pending.push([word, final]);
  }

  // A take whose START (or whose recorder) has not gone out yet ends where it waits: there
  // is no file, and the recorder never hears of it.
  _endUnstarted(word) {
    const drop = this._unstarted;
    this._unstarted = null;
    drop();
    this._stoppedUnstarted = word === 'STOP';
    if (this._abortError) this._fail(this._abortError);
    else this._succeed(null);
  }

  _abort(signal) {
    if (this._ended || this._sent) return;
    this._abortError = abortError(signal);
    this._command('CANCEL', true);
  }

  // Called once the take's recorder takes commands: send(word, final) writes one.
  _attach(send) {
    this._unstarted = null;
    this._send = send;
    for (const [word, final] of this._pending) send(word, final);
    this._pending = [];
  }

  // One line of the take's output, split into its word and the rest.
  _line(word, rest) {
    if (this._ended || this._final !== undefined) return;
    if (!this._isReady) {
      if (word !== 'READY') return; // READY is always first: nothing before it is the take's
      this._isReady = true;
      this._resolveReady();
      this.emit('ready');
      return;
    }
    switch (word) {
      case 'LEVEL':
        this.emit('level', Number(rest.toString('latin1')));
        break;
      case 'DEVICE': {
        const device = parseJson(rest);
        if (device) this.emit('device', device);
        break;
      }
      case 'ACTION':
        this.emit('action', rest.toString('latin1'));
        break;
      case 'PAUSED':
        this.emit('paused');
        break;
      case 'RESUMED':
        this.emit('resumed');
        break;
      case 'SPEECH': {
        const edge = parseJson(rest);
        if (edge) this.emit('speech', edge);
        break;
      }
      case 'AUDIO': {
        const block = parseJson(rest);
        if (block && typeof block.data === 'string') {
          this.emit('audio', Buffer.from(block.data, 'base64'), block.frame, block.rate);
        }
        break;
      }
      case 'AUTOSTOP': {
        const stop = parseJson(rest);
        if (stop) this.emit('autostop', stop.reason);
        break;
      }
      case 'TAKE':
        this._take = parseJson(rest);
        if (this._take) this.emit('take', this._take);
        break;
      case 'STOPPED':
        this._end({ path: stoppedPath(rest, this.path), take: this._take });
        break;
      case 'CANCELLED':
        this._end(null);
        break;
      default:
        break; // a line that a newer recorder writes and this package does not know
    }
  }

  // A warning after the take's end is not the take's (a session passes it on as its own).
  _warning(text) {
    if (this._ended) return;
    if (text.startsWith(DELETION_WARNING)) this._undeleted = text;
    this.emit('warning', text);
  }

  // The final line. A take of its own recorder ends once both pipes are read, so that every
  // warning of the take comes before its end.
  _end(result) {
    this._final = result;
    if (!this._deferEnd) this._finish();
  }

  _finish() {
    const result = this._final;
    if (result === undefined) return;
    if (result === null && fs.existsSync(this.path)) {
      const said = this._undeleted === null ? '' : ` (WARNING ${this._undeleted})`;
      this._fail(
        new RecorderError(
          `the take was cancelled, but its file could not be deleted: ${this.path}${said}`,
          {
            reason: 'file',
            line: this._undeleted === null ? null : `WARNING ${this._undeleted}`,
            meaning: 'the file of a cancelled take could not be deleted',
          },
        ),
      );
    } else if (result === null && this._abortError) {
      this._fail(this._abortError);
    } else {
      this._succeed(result);
    }
  }

  _succeed(result) {
    if (this._ended) return;
    this._ended = true;
    this._resolveReady(); // a take cancelled before READY is ready to nobody, but not failed
    this._resolveFinished(result);
  }

  _fail(error) {
    if (this._ended) return;
    this._ended = true;
    this._rejectReady(error);
    this._rejectFinished(error);
  }

  // The message of a take that had to be killed after its final command.
  _killedError() {
    return new RecorderError(
      `the recorder did not finish within ${this._finishTimeout / 1000} s and was killed; ` +
        `${this.path} ${KILLED_LEAVES[this._format] || KILLED_LEAVES.wav}`,
      { reason: 'killed' },
    );
  }
}

// A take in a recorder of its own.
function record(options) {
  const {
    executable,
    signal,
    env,
    readyTimeout = READY_TIMEOUT,
    finishTimeout = FINISH_TIMEOUT,
  } = options;
  const output =
    typeof options.output === 'string' && options.output !== ''
      ? path.resolve(options.output)
      : null;
  const recording = new Recording(output, finishTimeout, options.format || 'wav');
  recording._deferEnd = true;
  let args;
  let pairs;
  try {
    const { output: _given, ...rest } = options;
    pairs = optionPairs(rest);
    args = ['--protocol', String(PROTOCOL)].concat(
      output === null ? [] : ['--output', output],
      optionArguments(rest),
    );
  } catch (error) {
    recording._fail(error);
    return recording;
  }
  if (signal && signal.aborted) {
    // As fs and child_process do: nothing starts, and the reason is the signal's.
    recording._fail(abortError(signal));
    return recording;
  }
  const removeAbort = onAbort(signal, () => recording._abort(signal));
  recording.finished.then(removeAbort, removeAbort);
  recording._unstarted = noop; // until the recorder runs, STOP and CANCEL end it here
  checkVersion(executable, env).then(
    (capabilities) => {
      if (recording._ended) return;
      try {
        requireOptions(executable, capabilities, pairs.concat(output === null ? [] : [['--output', output]]));
      } catch (error) {
        recording._fail(error);
        return;
      }
      run(recording, executable, args, readyTimeout, finishTimeout, env);
    },
    (error) => recording._fail(error),
  );
  return recording;
}

function run(recording, executable, args, readyTimeout, finishTimeout, env) {
  if (recording._ended) return;
  const child = spawn(executable, args, spawnOptions(env));
  recording.pid = child.pid;
  let errorLine = null;
  let killed = null; // the error to report for a recorder that had to be killed
  let finishTimer = null;
  const kill = (error) => {
    if (killed) return;
    killed = error;
    child.kill('SIGKILL'); // TerminateProcess on Windows
  };
  const readyTimer = setTimeout(
    () =>
      kill(
        new RecorderError(
          `the recorder did not get ready within ${readyTimeout / 1000} s and was killed`,
          { reason: 'timeout' },
        ),
      ),
    readyTimeout,
  );
  recording.ready.then(() => clearTimeout(readyTimer), noop);

  let exited = null;
  const exitPromise = new Promise((resolve) => {
    exited = resolve;
  });
  // STOP or CANCEL is the last command the recorder reads, so standard input closes with it.
  const send = (word, final) => {
    if (child.stdin.destroyed || child.stdin.writableEnded) return;
    if (final) {
      child.stdin.end(`${word}\n`);
      if (!finishTimer)
        finishTimer = setTimeout(() => kill(recording._killedError()), finishTimeout);
    } else {
      child.stdin.write(`${word}\n`);
    }
  };
  const unguard = guard({
    // The app is exiting: our end of standard input closes with it, which is STOP.
    atExit: () => send('STOP', true),
    end: () => {
      recording._command('STOP', true);
      return exitPromise;
    },
  });
  child.stdin.on('error', noop); // it has ended already; its exit code tells why
  eachLine(child.stdout, (raw) => {
    const { word, rest } = splitLine(raw);
    recording._line(word, rest);
  });
  eachLine(child.stderr, (raw) => {
    const line = raw.toString('utf8');
    if (line.startsWith('ERROR ')) errorLine = line.slice('ERROR '.length);
    else if (line.startsWith('WARNING ')) recording._warning(line.slice('WARNING '.length));
  });
  child.on('error', (error) => {
    unguard(); // a process that never started may get no 'close'
    clearTimeout(readyTimer);
    recording._fail(
      new RecorderError(`could not start the recorder ${executable}: ${error.message}`, {
        reason: 'spawn',
      }),
    );
  });
  // 'close' comes after the exit and after both pipes have been read to their end.
  child.on('close', (code, sig) => {
    clearTimeout(readyTimer);
    clearTimeout(finishTimer);
    unguard();
    // A final line read is the take's end, whatever came after it (under Wine a recorder
    // may fault on its way out after STOPPED).
    if (recording._final !== undefined) recording._finish();
    else if (killed) recording._fail(killed);
    else recording._fail(exitError(code, sig, errorLine));
    exited();
  });
  recording._attach(send);
}

module.exports = { Recording, record, openReadyAndFinished, READY_TIMEOUT, FINISH_TIMEOUT };
