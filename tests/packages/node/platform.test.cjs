'use strict';
// Which platform package holds the executable, by process.platform and process.arch, and the
// error at import where there is none or it is not installed. Run with node --test.
const test = require('node:test');
const assert = require('node:assert');
const path = require('node:path');
const { spawnSync } = require('node:child_process');

const lib = path.join(__dirname, '..', '..', '..', 'packages', 'node', 'lib');
const { executableFor, locateExecutable, outsideAsar } = require(path.join(lib, 'platform.cjs'));
const { spawnOptions } = require(path.join(lib, 'command.cjs'));

test('each supported platform gets its own executable, every other one none', () => {
  const cases = [
    ['linux', 'x64', path.join('bin', 'orlenda-recorder')],
    ['win32', 'x64', path.join('bin', 'orlenda-recorder.exe')],
    ['win32', 'ia32', null],
    ['win32', 'arm64', null],
    ['linux', 'arm64', null],
    ['darwin', 'x64', null],
    ['darwin', 'arm64', null],
  ];
  for (const [platform, arch, expected] of cases) {
    assert.strictEqual(executableFor(platform, arch), expected, `${platform}-${arch}`);
  }
});

test("the executable is found in the platform package's folder", () => {
  const folder = path.join(path.sep, 'app', 'node_modules');
  const resolve = (name) => path.join(folder, name);
  assert.strictEqual(
    locateExecutable('win32', 'x64', resolve),
    path.join(folder, 'orlenda-recorder-win32-x64', 'bin', 'orlenda-recorder.exe'),
  );
  assert.strictEqual(
    locateExecutable('linux', 'x64', resolve),
    path.join(folder, 'orlenda-recorder-linux-x64', 'bin', 'orlenda-recorder'),
  );
  assert.strictEqual(spawnOptions().windowsHide, true);
});

test('the import fails with the platform named where there is no platform package for it', () => {
  for (const entry of ['index.cjs', 'index.mjs']) {
    const script = `Object.defineProperty(process, 'platform', { value: 'darwin' });
      Object.defineProperty(process, 'arch', { value: 'arm64' });
      import(${JSON.stringify(path.join(lib, entry))}).then(() => console.log('imported'), (e) => console.log(e.message));`;
    const run = spawnSync(process.execPath, ['-e', script], { encoding: 'utf8' });
    assert.strictEqual(
      run.stdout.trim(),
      'orlenda-recorder has no recorder for darwin-arm64: there are platform packages for linux-x64 and win32-x64 only',
      entry,
    );
  }
});

test('without its platform package a start names the package, and one given an executable runs', () => {
  // In the source tree no platform package is installed.
  for (const entry of ['index.cjs', 'index.mjs']) {
    const script = `Object.defineProperty(process, 'platform', { value: 'win32' });
      Object.defineProperty(process, 'arch', { value: 'x64' });
      import(${JSON.stringify(path.join(lib, entry))}).then(async (r) => {
        const error = await r.recorderVersion().catch((e) => e);
        console.log(JSON.stringify([r.executablePath, error.reason, error.message]));
      });`;
    const run = spawnSync(process.execPath, ['-e', script], { encoding: 'utf8' });
    const [executable, reason, message] = JSON.parse(run.stdout);
    assert.strictEqual(executable, null, entry);
    assert.strictEqual(reason, 'spawn', entry);
    assert.ok(message.startsWith("orlenda-recorder's platform package orlenda-recorder-win32-x64 " +
      '(the recorder for win32-x64) is not installed'), message);
  }
});

test('an executable inside an Electron archive is started from the unpacked folder beside it', () => {
  const cases = [
    ['C:\\App\\resources\\app.asar\\node_modules\\orlenda-recorder-win32-x64\\bin\\x.exe',
      'C:\\App\\resources\\app.asar.unpacked\\node_modules\\orlenda-recorder-win32-x64\\bin\\x.exe'],
    ['/opt/App/resources/app.asar/node_modules/orlenda-recorder-linux-x64/bin/x',
      '/opt/App/resources/app.asar.unpacked/node_modules/orlenda-recorder-linux-x64/bin/x'],
    ['/home/me/app/node_modules/orlenda-recorder-linux-x64/bin/x', '/home/me/app/node_modules/orlenda-recorder-linux-x64/bin/x'],
    ['/home/me/app.asarchive/bin/x', '/home/me/app.asarchive/bin/x'],
  ];
  for (const [given, expected] of cases) assert.strictEqual(outsideAsar(given), expected);
});
