'use strict';
// One recorder kept for many takes (--session): the microphone stays open between takes and
// each take starts at once, with the moment before its start at its head.

const { EventEmitter } = require('node:events');
const path = require('node:path');
const { spawn } = require('node:child_process');
const { RecorderError, exitError, takeNotStartedError } = require('./errors.cjs');
const { eachLine, splitLine } = require('./lines.cjs');
const {
  optionPairs,
  optionArguments,
  checkVersion,
  requireOptions,
  spawnOptions,
  PROTOCOL,
} = require('./command.cjs');
const { abortError, onAbort } = require('./abort.cjs');
const { guard } = require('./guard.cjs');
const { Recording, openReadyAndFinished, READY_TIMEOUT, FINISH_TIMEOUT } = require('./recording.cjs');

const noop = () => {};
const TAKE_WORDS = new Set([
  'READY',
  'LEVEL',
  'DEVICE',
  'ACTION',
  'PAUSED',
  'RESUMED',
  'SPEECH',
  'AUDIO',
  'AUTOSTOP',
  'TAKE',
  'STOPPED',
  'CANCELLED',
]);

class Session extends EventEmitter {
  constructor(options) {
    super();
    const {
      executable,
      signal,
      env,
      readyTimeout = READY_TIMEOUT,
      finishTimeout = FINISH_TIMEOUT,
    } = options;
    this.pid = undefined;
    this._readyTimeout = readyTimeout;
    this._finishTimeout = finishTimeout;
    this._child = null;
    this._idle = false; // ARMED or RELEASED, with no take running
    this._queue = []; // takes waiting for the session to be idle
    this._take = null; // the take whose START was sent, until its final line or ARMED
    this._notStarted = null; // the text of a "take not started" warning that came first
    this._unstarted = null; // a take that did not start, until its warning comes
    this._waiting = { ARMED: [], RELEASED: [] }; // arm() and release() calls
    this._closing = false;
    this._exited = false;
    this._exitError = null;
    this._format = options.format || 'wav';
    this._abortError = null;
    openReadyAndFinished(this);
    let args;
    let pairs;
    try {
      pairs = optionPairs(options);
      args = ['--protocol', String(PROTOCOL), '--session'].concat(optionArguments(options));
    } catch (error) {
      this._end(error);
      return;
    }
    if (signal && signal.aborted) {
      this._end(abortError(signal)); // nothing starts
      return;
    }
    const removeAbort = onAbort(signal, () => {
      if (this._exited || this._closing) return;
      this._abortError = abortError(signal);
      this.close().catch(noop);
    });
    this.finished.then(removeAbort, removeAbort);
    checkVersion(executable, env).then(
      (capabilities) => {
        if (this._exited) return;
        try {
          requireOptions(executable, capabilities, [['--session', null]].concat(pairs));
        } catch (error) {
          this._end(error);
          return;
        }
        this._run(executable, args, env);
      },
      (error) => this._end(error),
    );
  }

  // Starts a take into outputPath; the take waits until the session is armed (or released)
  // and no other take runs.
  start(outputPath) {
    const take = new Recording(path.resolve(outputPath), this._finishTimeout, this._format);
    if (/[\r\n]/.test(take.path)) {
      take._fail(
        new RecorderError('a path with a line break cannot be recorded into', { reason: 'file' }),
      );
    } else if (this._exited || this._closing) {
      take._fail(new RecorderError('the session has ended', { reason: 'closed' }));
    } else {
      // STOP or CANCEL before its START has gone out acts on the queue: the recorder never
      // hears of the take (between takes it would ignore them).
      take._unstarted = () => {
        this._queue = this._queue.filter((queued) => queued !== take);
      };
      this._queue.push(take);
      this._next();
    }
    return take;
  }

  // Closes the microphone; resolves at RELEASED.
  release() {
    return this._await('RELEASED', 'RELEASE');
  }

  // Opens the microphone again; resolves at ARMED.
  arm() {
    return this._await('ARMED', 'ARM');
  }

  // Ends the session: a take in progress is kept, as on STOP. Resolves once the recorder
  // has exited; one that does not within the time-out is killed and reported.
  close() {
    if (!this._closing && !this._exited) {
      this._closing = true;
      for (const take of this._queue)
        take._fail(new RecorderError('the session has ended', { reason: 'closed' }));
      this._queue = [];
      if (this._child) this._quit();
    }
    return this.finished;
  }

  _await(word, command) {
    if (this._exited)
      return Promise.reject(
        this._exitError || new RecorderError('the session has ended', { reason: 'closed' }),
      );
    return new Promise((resolve, reject) => {
      this._waiting[word].push({ resolve, reject });
      this._write(`${command}\n`);
    });
  }

  _write(text) {
    const child = this._child;
    if (child && !child.stdin.destroyed && !child.stdin.writableEnded) child.stdin.write(text);
    else if (!child) this._early = (this._early || '') + text;
  }

  _quit() {
    const child = this._child;
    if (!child.stdin.writableEnded) child.stdin.end('QUIT\n');
    if (!this._finishTimer) {
      this._finishTimer = setTimeout(
        () =>
          this._kill(
            new RecorderError(
              `the session's recorder did not finish within ${this._finishTimeout / 1000} s and was killed`,
              { reason: 'killed' },
            ),
          ),
        this._finishTimeout,
      );
    }
  }

  _kill(error) {
    if (this._killed) return;
    this._killed = error;
    this._child.kill('SIGKILL');
  }

  // Sends the next take's START once the session is idle.
  _next() {
    if (!this._idle || this._take || !this._child || this._queue.length === 0) return;
    const take = this._queue.shift();
    if (take._ended) return this._next(); // cancelled while it waited
    this._idle = false;
    this._take = take;
    this._notStarted = null;
    take.pid = this.pid;
    // START first: a command that the take's attachment sends on must come after it.
    this._write(
      Buffer.concat([Buffer.from('START '), Buffer.from(take.path, 'utf8'), Buffer.from('\n')]),
    );
    take._attach((word, final) => {
      this._write(`${word}\n`);
      if (final && !take._finishTimer) {
        take._finishTimer = setTimeout(() => this._kill(take._killedError()), this._finishTimeout);
      }
    });
    take._readyTimer = setTimeout(
      () =>
        this._kill(
          new RecorderError(
            `the take did not get ready within ${this._readyTimeout / 1000} s and the recorder was killed`,
            { reason: 'timeout' },
          ),
        ),
      this._readyTimeout,
    );
    const readied = () => clearTimeout(take._readyTimer);
    take.ready.then(readied, readied);
    const settled = () => clearTimeout(take._finishTimer);
    take.finished.then(settled, settled);
  }

  _run(executable, args, env) {
    if (this._exited) return;
    const child = spawn(executable, args, spawnOptions(env));
    this._child = child;
    this.pid = child.pid;
    let errorLine = null;
    const exited = new Promise((resolve) => {
      this._onExited = resolve;
    });
    this._unguard = guard({
      atExit: () => {
        if (!child.stdin.writableEnded) child.stdin.end('QUIT\n');
      },
      end: () => {
        this.close().catch(noop);
        return exited;
      },
    });
    child.stdin.on('error', noop);
    if (this._early) {
      child.stdin.write(this._early);
      this._early = '';
    }
    if (this._closing) this._quit();
    const readyTimer = setTimeout(
      () =>
        this._kill(
          new RecorderError(
            `the session did not get armed within ${this._readyTimeout / 1000} s and was killed`,
            { reason: 'timeout' },
          ),
        ),
      this._readyTimeout,
    );
    this.ready.then(() => clearTimeout(readyTimer), noop);
    eachLine(child.stdout, (raw) => this._line(raw));
    eachLine(child.stderr, (raw) => {
      const line = raw.toString('utf8');
      if (line.startsWith('ERROR ')) {
        errorLine = line.slice('ERROR '.length);
      } else if (line.startsWith('WARNING ')) {
        const text = line.slice('WARNING '.length);
        if (text.startsWith('take not started: ')) {
          const reason = text.slice('take not started: '.length);
          if (this._unstarted) this._failUnstarted(reason);
          else this._notStarted = reason;
        }
        if (this._take) this._take._warning(text);
        this.emit('warning', text);
      }
    });
    child.on('error', (error) => {
      this._unguard(); // a process that never started may get no 'close'
      this._spawnError = new RecorderError(
        `could not start the recorder ${executable}: ${error.message}`,
        { reason: 'spawn' },
      );
    });
    child.on('close', (code, sig) => {
      clearTimeout(readyTimer);
      clearTimeout(this._finishTimer);
      this._unguard();
      const failure =
        this._killed || this._spawnError || (code === 0 ? null : exitError(code, sig, errorLine));
      this._end(failure);
      this._onExited();
    });
  }

  _line(raw) {
    const { word, rest } = splitLine(raw);
    if (TAKE_WORDS.has(word)) {
      if (this._take) this._take._line(word, rest);
      if (word === 'DEVICE') {
        // Also between takes, when a lost microphone comes back.
        try {
          this.emit('device', JSON.parse(rest.toString('utf8')));
        } catch {
          /* not ours to judge */
        }
      }
      if ((word === 'STOPPED' || word === 'CANCELLED') && this._take) this._take = null;
      return;
    }
    if (word !== 'ARMED' && word !== 'RELEASED') return; // a line this package does not know
    if (this._take) {
      // ARMED or RELEASED without READY: the take did not start, and its warning on standard
      // error says why. That pipe is read apart from this one, so the warning may come next.
      const take = this._take;
      this._take = null;
      clearTimeout(take._readyTimer);
      this._unstarted = take;
      if (this._notStarted !== null) this._failUnstarted(this._notStarted);
      else this._unstartedTimer = setTimeout(() => this._failUnstarted(null), 1000);
    }
    this._idle = true;
    if (word === 'ARMED') this._resolveReady();
    for (const waiter of this._waiting[word].splice(0)) waiter.resolve();
    this.emit(word === 'ARMED' ? 'armed' : 'released');
    this._next();
  }

  _failUnstarted(text) {
    clearTimeout(this._unstartedTimer);
    const take = this._unstarted;
    this._unstarted = null;
    this._notStarted = null;
    if (take) take._fail(takeNotStartedError(text));
  }

  _end(failure) {
    if (this._exited) return;
    this._exited = true;
    this._exitError = failure;
    const ended = failure || new RecorderError('the session has ended', { reason: 'closed' });
    if (this._unstarted) this._failUnstarted(this._notStarted);
    if (this._take) this._take._fail(ended);
    for (const take of this._queue) take._fail(ended);
    this._queue = [];
    for (const list of Object.values(this._waiting))
      for (const waiter of list.splice(0)) waiter.reject(ended);
    this._rejectReady(ended);
    // An aborted session ends as close() ends it, and then rejects as Node's own APIs do.
    if (failure) this._rejectFinished(failure);
    else if (this._abortError) this._rejectFinished(this._abortError);
    else this._resolveFinished();
  }
}

function session(options) {
  return new Session(options);
}

module.exports = { Session, session };
