'use strict';
// Which of the bundled executables runs here. The package ships one for each platform it
// supports; anywhere else there is nothing to run, and the import says so.

const path = require('node:path');

const EXECUTABLES = {
  'linux-x64': path.join('linux-x64', 'orlenda-recorder'),
  'win32-x64': path.join('win32-x64', 'orlenda-recorder.exe'),
};

// The executable's path below the package's bin folder for platform and arch (the values of
// process.platform and process.arch), or null when the package has none for them.
function executableFor(platform, arch) {
  const relative = EXECUTABLES[`${platform}-${arch}`];
  return relative === undefined ? null : relative;
}

function unsupportedMessage(platform, arch) {
  return (
    `orlenda-recorder has no recorder for ${platform}-${arch}: ` +
    `it ships ${Object.keys(EXECUTABLES).join(' and ')} only`
  );
}

// Inside an Electron app's asar archive nothing can be executed: the app unpacks the
// package's bin folder beside the archive (app.asar.unpacked), and it is started from there.
function outsideAsar(executable) {
  return executable.replace(/([\\/])app\.asar([\\/])/, '$1app.asar.unpacked$2');
}

module.exports = { executableFor, unsupportedMessage, outsideAsar, EXECUTABLES };
