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
