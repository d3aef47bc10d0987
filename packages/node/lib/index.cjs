'use strict';
// The Orlenda recorder for Node: the executable of this platform's package, started with
// hidden windows, read line by line, and never left running.

const { locateExecutable, platformPackage, unsupportedMessage } = require('./platform.cjs');
const { RecorderError, exitError } = require('./errors.cjs');
const { AbortError, abortError } = require('./abort.cjs');
const { runToEnd, checkVersion, setUnavailable, PROTOCOL } = require('./command.cjs');
const { Recording, record: recordWith } = require('./recording.cjs');
const { Session } = require('./session.cjs');

// The executable inside this platform's package (orlenda-recorder-linux-x64, ...). Where
// there is none for this platform the import fails, naming the platform; where that package
// is not installed, executablePath is null and a start without options.executable fails
// with the package named, so that an app that brings its own recorder still runs.
let missing = null;
let executablePath = null;
{
  const platform = platformPackage(process.platform, process.arch);
  if (platform === null) throw new Error(unsupportedMessage(process.platform, process.arch));
  try {
    executablePath = locateExecutable(process.platform, process.arch, require.resolve);
  } catch (error) {
    missing = error.message;
  }
}

// null leaves an option out, as undefined does: the package's own ones take their defaults.
function withExecutable(options) {
  const given = { ...(options || {}) };
  for (const key of ['env', 'signal', 'readyTimeout', 'finishTimeout'])
    if (given[key] === null) delete given[key];
  return { ...given, executable: given.executable || executablePath };
}
if (missing !== null) setUnavailable(missing);

// The capture devices, one object per device; exactly one is the default.
async function listDevices(options) {
  const { executable, signal, env } = withExecutable(options);
  if (signal && signal.aborted) throw abortError(signal);
  await checkVersion(executable, env);
  const {
    code,
    signal: sig,
    stdout,
    stderr,
  } = await runToEnd(executable, ['--list-devices'], { signal, env });
  if (code !== 0) {
    const errorLine = stderr.find((line) => line.startsWith('ERROR ')) || null;
    throw exitError(code, sig, errorLine === null ? null : errorLine.slice('ERROR '.length));
  }
  const devices = [];
  for (const line of stdout) {
    try {
      const device = JSON.parse(line.toString('utf8'));
      if (device && typeof device.id === 'string') devices.push(device);
    } catch {
      // a line that a newer recorder writes and this package does not know
    }
  }
  return devices;
}

function record(options) {
  return recordWith(withExecutable(options));
}

function session(options) {
  return new Session(withExecutable(options));
}

// The version of the recorder and what it can do, as it answers --version.
function recorderVersion(options) {
  const { executable, env } = withExecutable(options);
  return checkVersion(executable, env);
}

module.exports = {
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
};
