// The ES module entry point: the CommonJS module's exports, so that an app that loads both
// shares one RecorderError class and one set of running recorders.
import recorder from './index.cjs';

export const {
  listDevices,
  record,
  session,
  recorderVersion,
  RecorderError,
  AbortError,
  Recording,
  Session,
  executablePath,
  PROTOCOL,
} = recorder;
