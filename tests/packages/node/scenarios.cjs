'use strict';
// What the scratch app does with the installed package, one scenario per run:
//   node app.mjs|app.cjs SCENARIO FOLDER
// Each prints one JSON line with what it saw (or appends it to the file ORLENDA_REPORT); the
// suite checks that and the files. The recorder is the package's own, or ORLENDA_RECORDER
// when the suite names another.

const fs = require('node:fs');
const path = require('node:path');

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

function errorOf(error) {
  return {
    name: error.name,
    reason: error.reason,
    exitCode: error.exitCode,
    line: error.line,
    message: error.message,
  };
}

function abortOf(error) {
  return error && { name: error.name, code: error.code, cause: error.cause };
}

const EVENTS = ['ready', 'level', 'device', 'action', 'paused', 'resumed', 'speech', 'audio',
  'warning', 'autostop', 'take'];

function eventsOf(recording) {
  const seen = [];
  for (const name of EVENTS) recording.on(name, () => seen.push(name));
  return seen;
}

async function expectFailure(promise) {
  try {
    await promise;
    return null;
  } catch (error) {
    return error;
  }
}

module.exports = function scenarios(recorder) {
  const common = () =>
    process.env.ORLENDA_RECORDER ? { executable: process.env.ORLENDA_RECORDER } : {};
  // Node for Windows under Wine cannot write to a Linux pipe: there the suite names a file.
  const report = (value) => {
    const line = `${JSON.stringify(value)}\n`;
    if (process.env.ORLENDA_REPORT) fs.appendFileSync(process.env.ORLENDA_REPORT, line);
    else process.stdout.write(line);
  };

  const cases = {
    async devices() {
      const devices = await recorder.listDevices(common());
      report({ devices, version: await recorder.recorderVersion(common()) });
    },
    async stop(folder) {
      const recording = recorder.record({
        ...common(),
        output: path.join(folder, 'take.wav'),
        noOverlay: true,
      });
      const levels = [];
      const devices = [];
      recording.on('level', (level) => levels.push(level));
      recording.on('device', (device) => devices.push(device));
      // The same events through the async iterator, from the start to the end of the take.
      const iterated = (async () => {
        const names = [];
        for await (const [name] of recording) names.push(name);
        return names;
      })();
      await recording.ready;
      await sleep(1500);
      const result = await recording.stop();
      report({ result, levels, devices, iterated: await iterated });
    },
    async cancel(folder) {
      const recording = recorder.record({
        ...common(),
        output: path.join(folder, 'take.wav'),
        noOverlay: true,
      });
      await recording.ready;
      await sleep(500);
      await recording.cancel();
      report({ cancelled: true, finished: await recording.finished });
    },
    // An AbortSignal cancels the take, and the take rejects as Node's own APIs do.
    async abort(folder) {
      const controller = new AbortController();
      const recording = recorder.record({
        ...common(),
        output: path.join(folder, 'take.wav'),
        noOverlay: true,
        signal: controller.signal,
      });
      await recording.ready;
      controller.abort('the user let go');
      const finished = await expectFailure(recording.finished);
      const stopped = await expectFailure(recording.stop());
      report({ finished: abortOf(finished), same: finished === stopped });
    },
    // A signal aborted already starts nothing: no recorder, no file.
    async 'abort-before'(folder) {
      const controller = new AbortController();
      controller.abort('too late');
      const { signal } = controller;
      const take = recorder.record({ ...common(), output: path.join(folder, 'take.wav'), signal });
      const s = recorder.session({ ...common(), signal });
      const seen = {
        take: abortOf(await expectFailure(take.ready)),
        session: abortOf(await expectFailure(s.ready)),
        sessionFinished: abortOf(await expectFailure(s.finished)),
        list: abortOf(await expectFailure(recorder.listDevices({ ...common(), signal }))),
      };
      report({ ...seen, pids: [take.pid ?? null, s.pid ?? null] });
    },
    // Takes one after another on one app-wide signal leave no listener on it.
    async 'abort-listeners'(folder) {
      const { getEventListeners } = require('node:events');
      const controller = new AbortController();
      const warnings = [];
      process.on('warning', (warning) => warnings.push(warning.name));
      const during = [];
      for (let i = 0; i < 12; i += 1) {
        const take = recorder.record({
          ...common(),
          output: path.join(folder, `take-${i}.wav`),
          signal: controller.signal,
        });
        await take.ready;
        during.push(getEventListeners(controller.signal, 'abort').length);
        await take.stop();
      }
      await sleep(50);
      report({ during, after: getEventListeners(controller.signal, 'abort').length, warnings });
    },
    // A take stopped before its START went out, and one cancelled while it waited behind a
    // running one: both end where they wait, and the session goes on.
    async 'session-unstarted'(folder) {
      const s = recorder.session({ ...common(), noOverlay: true });
      const early = s.start(path.join(folder, 'early.wav'));
      const earlyEvents = eventsOf(early);
      await sleep(20);
      let started = Date.now();
      const stopped = await expectFailure(early.stop());
      const stopMs = Date.now() - started;
      await s.ready;
      const running = s.start(path.join(folder, 'running.wav'));
      await running.ready;
      const queued = s.start(path.join(folder, 'queued.wav'));
      const queuedEvents = eventsOf(queued);
      started = Date.now();
      const cancelled = await expectFailure(queued.cancel());
      const cancelMs = Date.now() - started;
      await sleep(500);
      const kept = await running.stop();
      const next = s.start(path.join(folder, 'next.wav'));
      await next.ready;
      await sleep(500);
      const nextKept = await next.stop();
      await s.close();
      report({
        stopped: stopped && errorOf(stopped),
        stopMs,
        earlyEvents,
        cancelled: cancelled && errorOf(cancelled),
        cancelMs,
        queuedEvents,
        queuedFinished: await queued.finished,
        kept: kept.path,
        next: nextKept.path,
      });
    },
    // A take with the options given as JSON (argv[4]), as far as its start.
    async options(folder) {
      const options = JSON.parse(process.argv[4]);
      const { session: inSession, ...rest } = options;
      const started = inSession
        ? recorder.session({ ...common(), ...rest })
        : recorder.record({ ...common(), output: path.join(folder, 'take.ogg'), ...rest });
      const error = await expectFailure(started.ready);
      if (!error) {
        if (inSession) await started.close();
        else await started.stop();
      }
      report({ error: error && errorOf(error), files: fs.readdirSync(folder) });
    },
    // A cancelled take whose file the system would not delete.
    async undeletable(folder) {
      const recording = recorder.record({ ...common(), output: path.join(folder, 'take.wav') });
      await recording.ready;
      const cancelled = await expectFailure(recording.cancel());
      const finished = await expectFailure(recording.finished);
      report({ error: cancelled && errorOf(cancelled), same: cancelled === finished });
    },
    // Every warning of a take comes before its end.
    async 'late-warning'(folder) {
      const recording = recorder.record({ ...common(), output: path.join(folder, 'take.wav') });
      let ended = false;
      const warnings = [];
      recording.on('warning', (text) => warnings.push({ text, ended }));
      await recording.ready;
      await recording.stop();
      ended = true;
      await sleep(800);
      report({ warnings });
    },
    async session(folder) {
      const s = recorder.session({ ...common(), noOverlay: true });
      const results = [];
      await s.ready;
      for (const name of ['take-1.wav', 'take-2.wav']) {
        const take = s.start(path.join(folder, name));
        await take.ready;
        await sleep(700);
        results.push(await take.stop());
      }
      const missing = await expectFailure(
        s.start(path.join(folder, 'missing', 'take-3.wav')).ready,
      );
      await s.close();
      report({ results, missing: missing && errorOf(missing) });
    },
    async stream(folder) {
      const recording = recorder.record({
        ...common(),
        output: path.join(folder, 'take.wav'),
        noOverlay: true,
        stream: true,
      });
      const blocks = [];
      const frames = [];
      recording.on('audio', (data, frame, rate) => {
        blocks.push(data);
        frames.push([frame, data.length / 2, rate]);
      });
      await recording.ready;
      await sleep(1500);
      const result = await recording.stop();
      fs.writeFileSync(path.join(folder, 'stream.raw'), Buffer.concat(blocks));
      report({ result, frames });
    },
    async 'bad-path'(folder) {
      const recording = recorder.record({
        ...common(),
        output: path.join(folder, 'missing', 'take.wav'),
        noOverlay: true,
      });
      const ready = await expectFailure(recording.ready);
      const stop = await expectFailure(recording.stop());
      report({
        ready: errorOf(ready),
        stop: errorOf(stop),
        same: ready === stop,
        typed: ready instanceof recorder.RecorderError,
      });
    },
    // Stays in a take until something ends this process: the suite's signal, or exit().
    async hold(folder) {
      const recording = recorder.record({
        ...common(),
        output: path.join(folder, 'take.wav'),
        noOverlay: true,
      });
      await recording.ready;
      report({ pid: recording.pid });
      if (process.argv[4] === 'exit') {
        await sleep(1000);
        process.exit(0);
      }
      setInterval(() => {}, 1000);
    },
    // A recorder that never finishes: killed after the time-out, and said so.
    async hang(folder) {
      const format = process.argv[4] || 'wav';
      const recording = recorder.record({
        ...common(),
        output: path.join(folder, `take.${format}`),
        format,
        finishTimeout: 1000,
      });
      await recording.ready;
      const started = Date.now();
      const error = await expectFailure(recording.stop());
      report({ error: errorOf(error), waited: Date.now() - started });
    },
    async old() {
      const error = await expectFailure(recorder.record({ ...common(), output: 'take.wav' }).ready);
      report({ error: errorOf(error) });
    },
  };

  const [scenario, folder] = process.argv.slice(2);
  const run = cases[scenario];
  if (!run) throw new Error(`no scenario ${scenario}`);
  return run(folder);
};
