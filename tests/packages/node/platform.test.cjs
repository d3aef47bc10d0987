'use strict';
// Which bundled executable the package picks, by process.platform and process.arch, and the
// error at import anywhere it has none. Run with node --test.
const test = require('node:test');
const assert = require('node:assert');
const path = require('node:path');
const { spawnSync } = require('node:child_process');

const lib = path.join(__dirname, '..', '..', '..', 'packages', 'node', 'lib');
const { executableFor, outsideAsar } = require(path.join(lib, 'platform.cjs'));

test('each supported platform gets its own executable, every other one none', () => {
  const cases = [
    ['linux', 'x64', path.join('linux-x64', 'orlenda-recorder')],
    ['win32', 'x64', path.join('win32-x64', 'orlenda-recorder.exe')],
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

test('the import fails with the platform named where there is no executable', () => {
  for (const entry of ['index.cjs', 'index.mjs']) {
    const script = `Object.defineProperty(process, 'platform', { value: 'darwin' });
      Object.defineProperty(process, 'arch', { value: 'arm64' });
      import(${JSON.stringify(path.join(lib, entry))}).then(() => console.log('imported'), (e) => console.log(e.message));`;
    const run = spawnSync(process.execPath, ['-e', script], { encoding: 'utf8' });
    assert.strictEqual(
      run.stdout.trim(),
      'orlenda-recorder has no recorder for darwin-arm64: it ships linux-x64 and win32-x64 only',
      entry,
    );
  }
});

test('on Windows the Windows executable is started, with no console window', () => {
  const script = `Object.defineProperty(process, 'platform', { value: 'win32' });
    Object.defineProperty(process, 'arch', { value: 'x64' });
    const r = require(${JSON.stringify(path.join(lib, 'index.cjs'))});
    const c = require(${JSON.stringify(path.join(lib, 'command.cjs'))});
    console.log(JSON.stringify([r.executablePath, c.spawnOptions().windowsHide]));`;
  const run = spawnSync(process.execPath, ['-e', script], { encoding: 'utf8' });
  const [executable, hidden] = JSON.parse(run.stdout);
  assert.ok(executable.endsWith(path.join('bin', 'win32-x64', 'orlenda-recorder.exe')), executable);
  assert.strictEqual(hidden, true);
});

test('an executable inside an Electron archive is started from the unpacked folder beside it', () => {
  const cases = [
    ['C:\\App\\resources\\app.asar\\node_modules\\orlenda-recorder\\bin\\x.exe',
      'C:\\App\\resources\\app.asar.unpacked\\node_modules\\orlenda-recorder\\bin\\x.exe'],
    ['/opt/App/resources/app.asar/node_modules/orlenda-recorder/bin/x',
      '/opt/App/resources/app.asar.unpacked/node_modules/orlenda-recorder/bin/x'],
    ['/home/me/app/node_modules/orlenda-recorder/bin/x', '/home/me/app/node_modules/orlenda-recorder/bin/x'],
    ['/home/me/app.asarchive/bin/x', '/home/me/app.asarchive/bin/x'],
  ];
  for (const [given, expected] of cases) assert.strictEqual(outsideAsar(given), expected);
});
