'use strict';
// Leaves no recorder behind. Each running recorder is registered here while it runs; when
// the app exits, the end of the recorder's standard input ends it as STOP does, and on
// SIGINT or SIGTERM every recorder is ended that way and waited for (killed after its
// time-out) before the signal does what it would have done. The handlers are installed only
// while a recorder runs, so that an idle app keeps its own signal behaviour.

const SIGNALS = ['SIGINT', 'SIGTERM'];
const running = new Set();

function onExit() {
  for (const entry of running) entry.atExit();
}

function onSignal(signal) {
  Promise.allSettled([...running].map((entry) => entry.end())).then(() => {
    uninstall();
    // Another listener means that the app handles the signal itself; otherwise the signal
    // goes on to its default action.
    if (process.listenerCount(signal) === 0) process.kill(process.pid, signal);
  });
}

let installed = false;

function install() {
  if (installed) return;
  installed = true;
  process.on('exit', onExit);
  for (const signal of SIGNALS) process.on(signal, onSignal);
}

function uninstall() {
  if (!installed) return;
  installed = false;
  process.off('exit', onExit);
  for (const signal of SIGNALS) process.off(signal, onSignal);
}

// entry: { atExit(): void, end(): Promise } for one running recorder.
function guard(entry) {
  running.add(entry);
  install();
  return () => {
    running.delete(entry);
    if (running.size === 0) uninstall();
  };
}

module.exports = { guard };
