'use strict';
// What the scratch app does with the installed package, one scenario per run:
//   node app.mjs|app.cjs SCENARIO FOLDER
// Each prints one JSON line with what it saw; the suite checks that and the files. The
// recorder is the package's own, or ORLENDA_RECORDER when the suite names another.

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
  const report = (value) => process.stdout.write(`${JSON.stringify(value)}\n`);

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
    // An AbortSignal cancels the take.
    async abort(folder) {
      const controller = new AbortController();
      const recording = recorder.record({
        ...common(),
        output: path.join(folder, 'take.wav'),
        noOverlay: true,
        signal: controller.signal,
      });
      await recording.ready;
      controller.abort();
      report({ finished: await recording.finished });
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
      const recording = recorder.record({
        ...common(),
        output: path.join(folder, 'take.wav'),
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
