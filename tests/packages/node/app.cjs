'use strict';
// The scratch app through the package's CommonJS entry point.
const recorder = require('orlenda-recorder');
require('./scenarios.cjs')(recorder).catch((error) => {
  console.error(error);
  process.exitCode = 1;
});
