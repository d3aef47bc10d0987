'use strict';
// Which platform package holds the executable that runs here. The main package carries no
// executable: npm installs the one platform package (an optional dependency at the same
// version) whose os and cpu match, and the path is taken from there.

const path = require('node:path');

const PLATFORM_PACKAGES = {
  'linux-x64': { name: 'orlenda-recorder-linux-x64', executable: 'orlenda-recorder' },
  'win32-x64': { name: 'orlenda-recorder-win32-x64', executable: 'orlenda-recorder.exe' },
};

// The platform package for platform and arch (the values of process.platform and
// process.arch), or null when there is none for them.
function platformPackage(platform, arch) {
  const entry = PLATFORM_PACKAGES[`${platform}-${arch}`];
  return entry === undefined ? null : entry;
}

// The executable's path below its platform package's folder, or null where there is none.
function executableFor(platform, arch) {
  const entry = platformPackage(platform, arch);
  return entry === null ? null : path.join('bin', entry.executable);
}

function unsupportedMessage(platform, arch) {
  return (
    `orlenda-recorder has no recorder for ${platform}-${arch}: ` +
    `there are platform packages for ${Object.keys(PLATFORM_PACKAGES).join(' and ')} only`
  );
}

function missingMessage(name, platform, arch) {
  return (
    `orlenda-recorder's platform package ${name} (the recorder for ${platform}-${arch}) is ` +
    `not installed: install it beside orlenda-recorder at the same version (an install with ` +
    `--omit=optional, or node_modules copied from another platform, leaves it out)`
  );
}

// The executable inside the platform package for platform and arch, found through resolve
// (require.resolve, or a stand-in in tests). Throws with the package named when it is missing.
function locateExecutable(platform, arch, resolve) {
  const entry = platformPackage(platform, arch);
  if (entry === null) throw new Error(unsupportedMessage(platform, arch));
  let manifest;
  try {
    manifest = resolve(`${entry.name}/package.json`);
  } catch {
    throw new Error(missingMessage(entry.name, platform, arch));
  }
  return outsideAsar(path.join(path.dirname(manifest), 'bin', entry.executable));
}

// Inside an Electron app's asar archive nothing can be executed: the app unpacks the
// platform package's bin folder beside the archive (app.asar.unpacked), and it is started
// from there.
function outsideAsar(executable) {
  return executable.replace(/([\\/])app\.asar([\\/])/, '$1app.asar.unpacked$2');
}

module.exports = {
  platformPackage,
  executableFor,
  unsupportedMessage,
  missingMessage,
  locateExecutable,
  outsideAsar,
  PLATFORM_PACKAGES,
};
