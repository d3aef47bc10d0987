/*
 * Builds the texts for --version and --help. The options come from the option table, the formats
 * from FormatNames and the protocol number from kProtocolVersion, so the text follows them when
 * they change. VersionText begins with VersionLine. UsageText places OptionLines, one padded row
 * per option, between fixed text about commands, messages and exit codes.
 */
#include "recorder/usage.h"

#include "orlenda_version.h"
#include "recorder/command_line.h"
#include "recorder/option_table.h"

// ORLENDA_VERSION_STRING joins the literals around it at compile time; only the protocol number
// needs std::to_string.
std::string VersionLine() {
  return "orlenda-recorder " ORLENDA_VERSION_STRING " protocol " +
         std::to_string(kProtocolVersion) + "\n";
}

std::string VersionText() {
  std::string text = VersionLine() + "options";
  // Each name gets a leading space, so the line reads "options --output --protocol ..." with no
  // trailing space and in the table's order.
  for (const OptionSpec& option : Options()) {
    text += std::string(" ") + option.name;
  }
  return text + "\nformats " + FormatNames() + "\nfeatures session stream\n";
}

// The options' column: the name and its value's name, then the help from column 28.
static std::string OptionLines() {
  // The help starts at index 28, that is, after 28 characters of name and value.
  const size_t kHelpColumn = 28;
  std::string text;
  for (const OptionSpec& option : Options()) {
    std::string row = std::string("  ") + option.name;
    if (option.valueName != nullptr) {
      row += std::string(" ") + option.valueName;
    }
    // A row shorter than 27 characters is padded to 28: "  --output PATH" (15) becomes 28 wide.
    // Any longer row just gets one space, so the name and the help never run together.
    row.resize(row.size() < kHelpColumn - 1 ? kHelpColumn : row.size() + 1, ' ');
    text += row + option.help + "\n";
  }
  return text;
}

std::string UsageText() {
  // Only the option rows come from the table; the commands, messages and exit codes below are
  // fixed text and must be edited by hand to match the code.
  return "Usage: orlenda-recorder --output PATH [--protocol N] [options]\n"
         "       orlenda-recorder --session [options]\n"
         "       orlenda-recorder --list-devices | --version | --help\n"
         "Records the microphone into PATH (16 kHz mono) until told to stop.\n"
         "Options (a value is the next argument):\n" +
         OptionLines() +
         "\n"
         "Commands on standard input, one per line (other lines are ignored): STOP keeps\n"
         "  the recording, CANCEL deletes it, PAUSE and RESUME (protocol 2); the end of input\n"
         "  is STOP. With --session: START PATH begins a take, RELEASE closes the microphone,\n"
         "  ARM opens it again, QUIT (and the end of input) ends the session.\n"
         "\n"
         "Messages on standard output (ignore lines whose first word you do not know):\n"
         "  READY, LEVEL 0.000-1.000, ACTION STOP|CANCEL, then STOPPED PATH or CANCELLED last.\n"
         "  Protocol 2 adds DEVICE, PAUSED, RESUMED, AUTOSTOP and TAKE {json}; --stream adds\n"
         "  AUDIO, --speech-events SPEECH, --session ARMED or RELEASED after each take.\n"
         "Errors and warnings go to standard error as ERROR ... / WARNING ... lines.\n"
         "Exit codes: 0 done, 1 answer not written, 2 bad command line, 3 file, 4 device,\n"
         "5 device start, 6 command reader, 7 no audio, 8 the file's disk does not answer.\n";
}
