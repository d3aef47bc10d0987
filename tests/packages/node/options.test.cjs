'use strict';
// The options object as the recorder's command line. Run with node --test.
const test = require('node:test');
const assert = require('node:assert');
const path = require('node:path');

const { optionArguments } = require(
  path.join(__dirname, '..', '..', '..', 'packages', 'node', 'lib', 'command.cjs'),
);

test('each option is spelt as the recorder spells it, and left out when false or unset', () => {
  const cases = [
    [
      { maxSeconds: 5, stopAfterSilence: 1.5 },
      ['--max-seconds', '5', '--stop-after-silence', '1.5'],
    ],
    [{ noOverlay: true, speechEvents: true, stream: false }, ['--no-overlay', '--speech-events']],
    [
      { device: 'Mic "2"', title: '', status: null, pausedStatus: undefined },
      ['--device', 'Mic "2"', '--title', ''],
    ],
    [
      { streamRate: 24000, format: 'opus', bitrate: 24 },
      ['--stream-rate', '24000', '--format', 'opus', '--bitrate', '24'],
    ],
    [
      {
        executable: '/x',
        signal: new AbortController().signal,
        readyTimeout: 1,
        finishTimeout: 1,
        env: {},
      },
      [],
    ],
  ];
  for (const [options, expected] of cases)
    assert.deepStrictEqual(optionArguments(options), expected);
});

test("values the command line cannot carry, and the package's own options, are refused", () => {
  for (const options of [
    { maxSeconds: Infinity },
    { maxSeconds: NaN },
    { device: ['a'] },
    { title: {} },
    { protocol: 1 },
    { session: true },
    { output: 'x.wav' },
  ]) {
    assert.throws(() => optionArguments(options), TypeError, JSON.stringify(options));
  }
});

const { parseVersion, requireOptions } = require(
  path.join(__dirname, '..', '..', '..', 'packages', 'node', 'lib', 'command.cjs'),
);

test('--version: the capability lines, or the row of a version without them', () => {
  const cases = [
    [['orlenda-recorder 0.2.0 protocol 2'], { formats: ['wav'], features: [], stream: false }],
    [['orlenda-recorder 0.3.0 protocol 2'], { formats: ['wav', 'flac', 'opus'], features: ['session', 'stream'], stream: true }],
    [['orlenda-recorder 0.4.0 protocol 2', 'options --output --stream', 'formats wav opus', 'features stream', 'later words'],
      { formats: ['wav', 'opus'], features: ['stream'], stream: true }],
    [['orlenda-recorder 0.4.0 protocol 2', 'options --output'], { formats: ['wav'], features: [], stream: false }],
  ];
  for (const [lines, expected] of cases) {
    const parsed = parseVersion(lines);
    assert.deepStrictEqual(
      { formats: parsed.formats, features: parsed.features, stream: parsed.options.includes('--stream') },
      expected,
      lines.join('|'),
    );
  }
  for (const lines of [[], ['ERROR missing --output path'], ['orlenda-recorder 0.4.0 protocol two']])
    assert.strictEqual(parseVersion(lines), null);
});

test('an option or a format the recorder lacks is refused with it named', () => {
  const old = parseVersion(['orlenda-recorder 0.2.0 protocol 2']);
  assert.doesNotThrow(() => requireOptions('x', old, [['--protocol', '2'], ['--no-overlay', null]]));
  assert.throws(() => requireOptions('x', old, [['--format', 'wav']]), /which has no option --format/);
  const listed = parseVersion(['orlenda-recorder 0.4.0 protocol 2', 'options --format', 'formats wav flac']);
  assert.throws(() => requireOptions('x', listed, [['--format', 'opus']]), /which has no format opus/);
  assert.doesNotThrow(() => requireOptions('x', listed, [['--format', 'flac']]));
});
