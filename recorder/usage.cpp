#include "recorder/usage.h"

#include "orlenda_version.h"

std::string VersionLine() {
  return "orlenda-recorder " ORLENDA_VERSION_STRING " protocol " +
         std::to_string(kProtocolVersion) + "\n";
}

const char* UsageText() {
  return "Usage: orlenda-recorder --output PATH [--protocol N] [options]\n"
         "       orlenda-recorder --session [--pre-roll MS] [--release-after S] [options]\n"
         "       orlenda-recorder --list-devices | --version | --help\n"
         "Records the microphone into PATH (WAV, 16-bit PCM, mono, 16 kHz) until told to stop.\n"
         "\n"
         "Options (a value is the next argument):\n"
         "  --output PATH             the file to write (an existing file is replaced)\n"
         "  --format F                wav (default), flac, or opus: Ogg Opus (name it .ogg) at\n"
         "                            --bitrate KBPS, 6-256 (24)\n"
         "  --device ID               record from this device (an id or a name from\n"
         "                            --list-devices); the default microphone otherwise\n"
         "  --list-devices            write one JSON line per capture device, then exit\n"
         "  --max-seconds N           end the take after N seconds of audio\n"
         "  --stop-after-silence S    end the take once S seconds pass without speech\n"
         "  --overlay-monitor WHERE   primary (default) or cursor: the monitor under the mouse\n"
         "  --no-overlay              show no window\n"
         "  --title TEXT              the overlay's first label (default \"Orlenda\")\n"
         "  --status TEXT             the second label (\"Recording\"; paused: --paused-status)\n"
         "  --session                 many takes, each begun by START PATH (no --output)\n"
         "  --pre-roll MS             audio before START at a take's head, 0-5000 (500)\n"
         "  --release-after S         close the microphone after S s with no take (120)\n"
         "  --stream, --speech-events AUDIO / SPEECH {json} lines while the take records\n"
         "  --stream-rate R           16000 (default) or 24000: the AUDIO lines' rate\n"
         "  --version, --help         write the version and the protocol's, or this; then exit\n"
         "\n"
         "Commands on standard input, one per line (other lines are ignored):\n"
         "  STOP    keep the recording        CANCEL  delete the recording\n"
         "  PAUSE   stop adding audio         RESUME  add audio again  (protocol 2)\n"
         "  the end of input: STOP, or with --session QUIT, which ends the session; with\n"
         "  --session also START PATH, RELEASE (close the microphone), ARM (open it again)\n"
         "\n"
         "Messages on standard output (ignore lines whose first word you do not know):\n"
         "  READY, LEVEL 0.000-1.000, ACTION STOP|CANCEL, then STOPPED PATH or CANCELLED\n"
         "  last. Protocol 2 adds DEVICE {json}, PAUSED, RESUMED, AUTOSTOP {json} and\n"
         "  TAKE {json}; --stream adds AUDIO {json} (base64 s16le mono), --speech-events\n"
         "  SPEECH {json}; --session adds ARMED or RELEASED after each take (without READY\n"
         "  after START: the take did not start, a WARNING says why).\n"
         "Errors and warnings go to standard error as ERROR ... / WARNING ... lines.\n"
         "Exit codes: 0 done, 1 answer not written, 2 bad command line, 3 file, 4 device,\n"
         "5 device start, 6 command reader, 7 no audio, 8 the file's disk does not answer.\n";
}
