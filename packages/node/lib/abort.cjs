'use strict';
// AbortSignal as Node's own APIs take it: an AbortError that carries signal.reason, and a
// listener that goes again when the operation ends.

const events = require('node:events');

class AbortError extends Error {
  constructor(message = 'The operation was aborted', options = undefined) {
    super(message, options);
    this.name = 'AbortError';
    this.code = 'ABORT_ERR';
  }
}

function abortError(signal) {
  return new AbortError(undefined, { cause: signal.reason });
}

const noop = () => {};

// Calls listener once when signal aborts; the returned function removes it. An app-wide
// signal outlives many takes, and each take's listener must not stay on it.
function onAbort(signal, listener) {
  if (!signal) return noop;
  if (typeof events.addAbortListener === 'function' && typeof Symbol.dispose === 'symbol') {
    const disposable = events.addAbortListener(signal, listener);
    return () => disposable[Symbol.dispose]();
  }
  signal.addEventListener('abort', listener, { once: true });
  return () => signal.removeEventListener('abort', listener);
}

module.exports = { AbortError, abortError, onAbort };
