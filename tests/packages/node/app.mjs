// The scratch app through the package's ES module entry point.
import * as recorder from 'orlenda-recorder';
import scenarios from './scenarios.cjs';

scenarios(recorder).catch((error) => {
  console.error(error);
  process.exitCode = 1;
});
