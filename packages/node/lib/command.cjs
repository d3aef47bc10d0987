'use strict';
// The recorder's command line from an options object, and the one check of its version.

const { spawn } = require('node:child_process');
const { RecorderError } = require('./errors.cjs');
const { eachLine } = require('./lines.cjs');
const { abortError, onAbort } = require('./abort.cjs');

// The package's own options; every other one goes to the recorder.
const OWN_OPTIONS = new Set(['executable', 'signal', 'readyTimeout', 'finishTimeout', 'env']);
// Options that the package itself decides: a caller who passes them would break its reading.
const RESERVED = new Set(['protocol', 'session', 'output', 'listDevices', 'version', 'help']);

const PROTOCOL = 2;

function kebabCase(name) {
  return name.replace(/[A-Z]/g, (letter) => `-${letter.toLowerCase()}`);
}

// Each option as the recorder spells it, as [flag, value] with value null for a switch:
// maxSeconds: 5 is --max-seconds 5, noOverlay: true is --no-overlay, and false, null or
// undefined leave the option out. New options of the recorder work as soon as it has them.
function optionPairs(options) {
  const pairs = [];
  for (const [key, value] of Object.entries(options || {})) {
    if (OWN_OPTIONS.has(key)) continue;
    if (RESERVED.has(key)) throw new TypeError(`the option ${key} is the package's own to set`);
    if (value === undefined || value === null || value === false) continue;
    const flag = `--${kebabCase(key)}`;
    if (value === true) {
      pairs.push([flag, null]);
    } else if (typeof value === 'string' || (typeof value === 'number' && Number.isFinite(value))) {
      pairs.push([flag, String(value)]);
    } else {
      throw new TypeError(`the option ${key} takes a string, a finite number or a boolean`);
    }
  }
  return pairs;
}

function optionArguments(options) {
  return optionPairs(options).flatMap(([flag, value]) => (value === null ? [flag] : [flag, value]));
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
    const removeAbort = onAbort(signal, () => child.kill('SIGKILL'));
    child.on('error', (error) => {
      clearTimeout(timer);
      removeAbort();
      reject(
        new RecorderError(`could not start the recorder ${executable}: ${error.message}`, {
          reason: 'spawn',
        }),
      );
    });
    child.on('close', (code, sig) => {
      clearTimeout(timer);
      removeAbort();
      if (timedOut) {
        reject(
          new RecorderError(
            `the recorder did not answer within ${timeout / 1000} s and was killed`,
            { reason: 'timeout', signal: sig },
          ),
        );
      } else if (signal && signal.aborted) {
        reject(abortError(signal));
      } else {
        resolve({ code, signal: sig, stdout: out, stderr: err });
      }
    });
  });
}

// What a recorder without capability lines on --version has: the options and formats of
// its row in the protocol's table of versions.
const OPTIONS_0_2 = ['--output', '--device', '--list-devices', '--max-seconds',
  '--stop-after-silence', '--overlay-monitor', '--no-overlay', '--title', '--status',
  '--paused-status', '--version', '--help'];
const OPTIONS_0_3 = OPTIONS_0_2.concat(['--protocol', '--session', '--pre-roll',
  '--release-after', '--stream', '--stream-rate', '--speech-events', '--format', '--bitrate']);
const ROWS = {
  '0.2': { options: OPTIONS_0_2, formats: ['wav'], features: [] },
  '0.3': { options: OPTIONS_0_3, formats: ['wav', 'flac', 'opus'], features: ['session', 'stream'] },
};

function olderThan(version, major, minor) {
  const [a, b] = version.split(/[.+-]/).map(Number);
  return a < major || (a === major && b < minor);
}

// The answer to --version: its first line, then capability lines (a word and its values).
function parseVersion(lines) {
  const words = lines.length ? lines[0].split(' ') : [];
  if (
    words.length !== 4 ||
    words[0] !== 'orlenda-recorder' ||
    words[2] !== 'protocol' ||
    !/^\d+$/.test(words[3])
  )
    return null;
  const said = {};
  for (const line of lines.slice(1)) {
    const [word, ...values] = line.split(' ').filter((value) => value !== '');
    if (word) said[word] = values;
  }
  const row = ROWS[olderThan(words[1], 0, 3) ? '0.2' : '0.3'];
  const listed = said.options !== undefined;
  return {
    version: words[1],
    protocol: Number(words[3]),
    options: listed ? said.options : row.options,
    formats: said.formats || (listed ? ['wav'] : row.formats),
    features: said.features || (listed ? [] : row.features),
  };
}

const versions = new Map();

// Why there is no executable to start when the app names none.
let unavailable = 'no recorder executable was given';
function setUnavailable(message) {
  unavailable = message;
}

// Asks the recorder once which protocol it speaks and what it can do; rejects unless it
// speaks this package's. A recorder of protocol 1 does not know --version: it asks for
// --output instead. An executable that cannot start (a library missing) is reported with
// the loader's own words.
function checkVersion(executable, env) {
  if (!executable) return Promise.reject(new RecorderError(unavailable, { reason: 'spawn' }));
  let answer = versions.get(executable);
  if (answer === undefined) {
    answer = runToEnd(executable, ['--version'], { env }).then(({ code, signal, stdout, stderr }) => {
      const parsed = parseVersion(stdout.map((line) => line.toString('utf8')));
      const protocolOne = code === 2 && stderr.some((line) => line.includes('missing --output path'));
      if (parsed === null && !protocolOne) {
        const said = stderr.filter((line) => line.trim() !== '').join('; ');
        throw new RecorderError(
          `could not start the recorder ${executable}: ` +
            `${said || 'it gave no version'} (${code === null ? `signal ${signal}` : `exit code ${code}`})`,
          { reason: 'spawn', exitCode: code, signal, line: said || null },
        );
      }
      const protocol = parsed === null ? 1 : parsed.protocol;
      if (protocol < PROTOCOL) {
        const which = parsed
          ? `orlenda-recorder ${parsed.version}, protocol ${protocol}`
          : 'a recorder of protocol 1 (it does not answer --version)';
        throw new RecorderError(
          `${executable} is ${which}; this package speaks protocol ${PROTOCOL} ` +
            `and needs orlenda-recorder 0.2.0 or later`,
          { reason: 'version' },
        );
      }
      return parsed;
    });
    versions.set(executable, answer);
    answer.catch(() => versions.delete(executable)); // a failed start is tried again next time
  }
  return answer;
}

// Refuses, before anything is recorded, an option that the recorder lacks: an older one
// would ignore it (and write a WAV into a file asked for as Opus).
function requireOptions(executable, capabilities, pairs) {
  const lacking = (what) =>
    new RecorderError(
      `${executable} is orlenda-recorder ${capabilities.version}, which has no ${what}; ` +
        `a newer recorder is needed`,
      { reason: 'version' },
    );
  for (const [flag, value] of pairs) {
    // --protocol is the package's own: a recorder of 0.2.0 ignores it and speaks protocol 2.
    if (flag === '--protocol') continue;
    if (!capabilities.options.includes(flag)) throw lacking(`option ${flag}`);
    if (flag === '--format' && !capabilities.formats.includes(value))
      throw lacking(`format ${value} (--format ${value})`);
  }
}

module.exports = {
  optionPairs,
  parseVersion,
  setUnavailable,
  requireOptions,
  optionArguments, runToEnd, checkVersion, spawnOptions, kebabCase, PROTOCOL };
