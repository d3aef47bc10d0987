'use strict';
// The scratch app through the package's CommonJS entry point.
const recorder = require('orlenda-recorder');
require('./scenarios.cjs')(recorder).catch((error) => {
  if (process.env.ORLENDA_REPORT)
    require('node:fs').appendFileSync(process.env.ORLENDA_REPORT, `${JSON.stringify({ failed: error.stack })}\n`);
  else console.error(error);
  process.exitCode = 1;
});
