'use strict';
// The failures a recorder reports, as typed errors with the reason in a word.

class RecorderError extends Error {
  constructor(
    message,
    { reason, exitCode = null, line = null, signal = null, meaning = null, detail = null } = {},
  ) {
    super(message);
    this.name = 'RecorderError';
    this.reason = reason;
    this.exitCode = exitCode;
    this.line = line;
    this.signal = signal;
    // What the failure means for the app, and for a file that could not be created, why.
    this.meaning = meaning || message;
    this.detail = detail;
  }
}

// The ERROR lines' texts, by how they begin, with what each means for the app.
const ERROR_LINES = [
  ['missing --output path', 'no-path', 'the recorder was given no output path'],
  [
    'invalid value for --',
    'invalid-option',
    'an option was missing its value or had a malformed one',
  ],
  ['encoder init failed', 'file', 'the output file could not be created'],
  [
    'capture device init failed',
    'device',
    'no capture device could be opened (is a microphone connected and allowed?)',
  ],
  [
    'capture devices could not be listed',
    'device',
    'the capture devices could not be listed (no audio system answered)',
  ],
  ['capture device start failed', 'start', 'the capture device could not be started'],
  ['command reader could not be started', 'commands', 'the recorder could not read its commands'],
  [
    'capture device delivered no audio',
    'no-audio',
    'the microphone delivered no audio (is it switched on, or taken by another program?)',
  ],
  [
    'the recording file could not be completed',
    'disk',
    "the recording file's disk does not answer",
  ],
  ['standard output could not be written', 'output', 'the recorder could not write its answer'],
];

const EXIT_REASONS = {
  2: 'invalid-option',
  3: 'file',
  4: 'device',
  5: 'start',
  6: 'commands',
  7: 'no-audio',
  8: 'disk',
  1: 'output',
};

// The codes in "encoder init failed: N": the failures a user fixes by choosing another file.
const ENCODER_CODES = {
  '-7': 'the folder does not exist',
  '-6': 'access denied, or on Windows a folder',
  '-15': 'the path is a folder',
  '-1': 'the file is in use by another program',
  '-18': 'the disk is full',
};

function describeErrorText(text) {
  for (const [start, reason, meaning] of ERROR_LINES) {
    if (!text.startsWith(start)) continue;
    const detail =
      start === 'encoder init failed' ? ENCODER_CODES[text.slice(start.length + 2)] || null : null;
    return { reason, meaning, detail };
  }
  return null;
}

const EXIT_MEANINGS = {};
for (const [, reason, meaning] of ERROR_LINES) {
  for (const [code, codeReason] of Object.entries(EXIT_REASONS)) {
    if (codeReason === reason && !(code in EXIT_MEANINGS)) EXIT_MEANINGS[code] = meaning;
  }
}

// The error of a recorder that ended without its final line. errorLine is its ERROR line
// (without the word), if it wrote one.
function exitError(code, signal, errorLine) {
  const known = errorLine === null ? null : describeErrorText(errorLine);
  const reason = known ? known.reason : EXIT_REASONS[code] || 'crashed';
  const meaning = known
    ? known.meaning
    : EXIT_MEANINGS[code] || 'the recorder crashed or was killed';
  const detail = known ? known.detail : null;
  const how = code === null ? `signal ${signal}` : `exit code ${code}`;
  const said = errorLine === null ? '' : ` (ERROR ${errorLine})`;
  return new RecorderError(`${meaning}${detail ? `: ${detail}` : ''}${said}, ${how}`, {
    reason,
    exitCode: code,
    line: errorLine === null ? null : `ERROR ${errorLine}`,
    signal,
    meaning,
    detail,
  });
}

// The error of a session's take that did not start: its "take not started: TEXT" warning
// carries what a single run's ERROR line would.
function takeNotStartedError(text) {
  const known = text === null ? null : describeErrorText(text);
  const meaning = known ? known.meaning : 'the take did not start';
  const detail = known ? known.detail : null;
  return new RecorderError(
    `the take did not start: ${meaning}${detail ? `: ${detail}` : ''}` +
      (text === null ? '' : ` (${text})`),
    {
      reason: known ? known.reason : 'start',
      line: text === null ? null : `WARNING take not started: ${text}`,
      meaning,
      detail,
    },
  );
}

module.exports = { RecorderError, exitError, takeNotStartedError, describeErrorText };
