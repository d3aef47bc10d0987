#pragma once

// --list-devices: writes one JSON object per capture device on standard output and returns
// the exit code: 0, or 4 when the audio system cannot be reached.
int ListCaptureDevices();
