'use strict';
// The Orlenda recorder for Node: the bundled executable for this platform, started with
// hidden windows, read line by line, and never left running.

const path = require('node:path');
const { executableFor, unsupportedMessage, outsideAsar } = require('./platform.cjs');
const { RecorderError, exitError } = require('./errors.cjs');
const { runToEnd, checkVersion, PROTOCOL } = require('./command.cjs');
const { Recording, record: recordWith } = require('./recording.cjs');
const { Session } = require('./session.cjs');

const bundled = executableFor(process.platform, process.arch);
if (bundled === null) throw new Error(unsupportedMessage(process.platform, process.arch));

// The executable inside this package; options.executable names another one.
const executablePath = outsideAsar(path.join(__dirname, '..', 'bin', bundled));

function withExecutable(options) {
  const given = options || {};
  return { ...given, executable: given.executable || executablePath };
}

// The capture devices, one object per device; exactly one is the default.
async function listDevices(options) {
  const { executable, signal, env } = withExecutable(options);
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

// The version of the recorder, as it answers --version.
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
  Recording,
  Session,
  executablePath,
  PROTOCOL,
};
