#include "recorder/usage.h"

#include "orlenda_version.h"

std::string VersionLine() {
  return "orlenda-recorder " ORLENDA_VERSION_STRING " protocol " +
         std::to_string(kProtocolVersion) + "\n";
}

const char* UsageText() {
  return "Usage: orlenda-recorder --output PATH [options]\n"
         "       orlenda-recorder --list-devices | --version | --help\n"
         "Records the microphone into PATH (WAV, 16-bit PCM, mono, 16 kHz) until told to stop.\n"
         "\n"
         "Options (a value is the next argument):\n"
         "  --output PATH             the WAV file to write (an existing file is replaced)\n"
         "  --device ID               record from this device (an id or a name from\n"
         "                            --list-devices); the default microphone otherwise\n"
         "  --list-devices            write one JSON line per capture device, then exit\n"
         "  --max-seconds N           end the take after N seconds of audio\n"
         "  --stop-after-silence S    end the take once S seconds pass without speech\n"
         "  --overlay-monitor WHERE   primary (default) or cursor: the monitor under the mouse\n"
         "  --no-overlay              show no window\n"
         "  --title TEXT              the overlay's first label (default \"Orlenda\")\n"
         "  --status TEXT             the overlay's second label (default \"Recording\")\n"
         "  --paused-status TEXT      the second label while paused (default \"Paused\")\n"
         "  --version                 write the version and the protocol's version, then exit\n"
         "  --help                    write this text, then exit\n"
         "\n"
         "Commands on standard input, one per line:\n"
         "  STOP    keep the recording        CANCEL  delete the recording\n"
         "  PAUSE   stop adding audio         RESUME  add audio again\n"
         "  (the end of input is STOP; other lines are ignored)\n"
         "\n"
         "Messages on standard output (ignore lines whose first word you do not know):\n"
         "  READY, LEVEL 0.000-1.000, DEVICE {json}, ACTION STOP|CANCEL, PAUSED, RESUMED,\n"
         "  AUTOSTOP {json}, TAKE {json}, then STOPPED PATH or CANCELLED last.\n"
         "Errors and warnings go to standard error as ERROR ... / WARNING ... lines.\n"
         "Exit codes: 0 done, 2 bad command line, 3 file, 4 device, 5 device start,\n"
         "6 command reader, 7 no audio from the device, 8 the file's disk does not answer.\n";
}
