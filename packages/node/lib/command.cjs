'use strict';
// The recorder's command line from an options object, and the one check of its version.

const { spawn } = require('node:child_process');
const { RecorderError } = require('./errors.cjs');
const { eachLine } = require('./lines.cjs');

// The package's own options; every other one goes to the recorder.
const OWN_OPTIONS = new Set(['executable', 'signal', 'readyTimeout', 'finishTimeout', 'env']);
// Options that the package itself decides: a caller who passes them would break its reading.
const RESERVED = new Set(['protocol', 'session', 'output', 'listDevices', 'version', 'help']);

const PROTOCOL = 2;

function kebabCase(name) {
  return name.replace(/[A-Z]/g, (letter) => `-${letter.toLowerCase()}`);
}

// Each option as the recorder spells it: maxSeconds: 5 is --max-seconds 5, noOverlay: true
// is --no-overlay, and false, null or undefined leave the option out. New options of the
// recorder work as soon as it has them.
function optionArguments(options) {
  const args = [];
  for (const [key, value] of Object.entries(options || {})) {
    if (OWN_OPTIONS.has(key)) continue;
    if (RESERVED.has(key)) throw new TypeError(`the option ${key} is the package's own to set`);
    if (value === undefined || value === null || value === false) continue;
    const flag = `--${kebabCase(key)}`;
    if (value === true) {
      args.push(flag);
    } else if (typeof value === 'string' || (typeof value === 'number' && Number.isFinite(value))) {
      args.push(flag, String(value));
    } else {
      throw new TypeError(`the option ${key} takes a string, a finite number or a boolean`);
    }
  }
  return args;
}

const spawnOptions = (env) => ({
  stdio: ['pipe', 'pipe', 'pipe'],
  // No console window: one that flashes up takes the keyboard focus away from the app that
  // the user is dictating into.
  windowsHide: true,
  env: env === undefined ? process.env : env,
});

// Runs the recorder with args to its end; resolves with its output as Buffers and its exit.
function runToEnd(executable, args, { timeout = 10000, signal, env } = {}) {
  return new Promise((resolve, reject) => {
    const child = spawn(executable, args, spawnOptions(env));
    const out = [];
    const err = [];
    let timedOut = false;
    child.stdin.on('error', () => {});
    child.stdin.end();
    eachLine(child.stdout, (line) => out.push(line));
    eachLine(child.stderr, (line) => err.push(line.toString('utf8')));
    const timer = setTimeout(() => {
      timedOut = true;
      child.kill('SIGKILL');
    }, timeout);
    const onAbort = () => child.kill('SIGKILL');
    if (signal) signal.addEventListener('abort', onAbort, { once: true });
    child.on('error', (error) => {
      clearTimeout(timer);
      reject(
        new RecorderError(`could not start the recorder ${executable}: ${error.message}`, {
          reason: 'spawn',
        }),
      );
    });
    child.on('close', (code, sig) => {
      clearTimeout(timer);
      if (signal) signal.removeEventListener('abort', onAbort);
      if (timedOut) {
        reject(
          new RecorderError(
            `the recorder did not answer within ${timeout / 1000} s and was killed`,
            { reason: 'timeout', signal: sig },
          ),
        );
      } else if (signal && signal.aborted) {
        reject(new RecorderError('aborted', { reason: 'aborted', signal: sig }));
      } else {
        resolve({ code, signal: sig, stdout: out, stderr: err });
      }
    });
  });
}

const versions = new Map();

// Asks the recorder once which protocol it speaks; rejects unless it is this package's.
// A recorder of protocol 1 does not know --version: it asks for --output instead.
function checkVersion(executable, env) {
  let answer = versions.get(executable);
  if (answer === undefined) {
    answer = runToEnd(executable, ['--version'], { env }).then(({ stdout }) => {
      // The first line; from 0.4.0 the lines of what the recorder has follow it.
      const words = stdout.length >= 1 ? stdout[0].toString('utf8').split(' ') : [];
      const known =
        words.length === 4 &&
        words[0] === 'orlenda-recorder' &&
        words[2] === 'protocol' &&
        /^\d+$/.test(words[3]);
      const protocol = known ? Number(words[3]) : 1;
      if (protocol < PROTOCOL) {
        const which = known
          ? `orlenda-recorder ${words[1]}, protocol ${protocol}`
          : 'a recorder of protocol 1 (it does not answer --version)';
        throw new RecorderError(
          `${executable} is ${which}; this package speaks protocol ${PROTOCOL} ` +
            `and needs orlenda-recorder 0.2.0 or later`,
          { reason: 'version' },
        );
      }
      return { version: words[1], protocol };
    });
    versions.set(executable, answer);
    answer.catch(() => versions.delete(executable)); // a failed start is tried again next time
  }
  return answer;
}

module.exports = { optionArguments, runToEnd, checkVersion, spawnOptions, kebabCase, PROTOCOL };
