/*
 * Runs one recorder process from a set of capture calls and a command source. The command line is
 * read first, and help, version, device-list and error runs end there. Otherwise the spoken
 * protocol is set and the session prepared. In a single run, the take's file opens before the
 * parent links and device. Then the output writer starts and the device opens. A single run
 * records its one take. A session arms and runs until stopped. CloseSession gives the exit code.
 */
#include "recorder/recorder.h"

#include <string>
#include <vector>

#include "capture/capture.h"
#include "capture/system_files.h"
#include "recorder/command_line.h"
#include "recorder/exit_code.h"
#include "recorder/device_list.h"
#include "recorder/main_wait.h"
#include "recorder/output_path.h"
#include "recorder/output_writer.h"
#include "recorder/parent_link.h"
#include "recorder/platform.h"
#include "recorder/protocol.h"
#include "recorder/session.h"
#include "recorder/take.h"
#include "recorder/usage.h"

// The audio library's own functions and the system's files. RunRecorderWith accepts any
// CaptureCalls, so others can be passed in their place.
CaptureCalls LibraryCaptureCalls() {
  CaptureCalls calls;
  calls.initDevice = ma_device_init;
  calls.startDevice = ma_device_start;
  calls.stopDevice = ma_device_stop;
  calls.files = SystemFiles();
  return calls;
}

// Reads the command line into `line`. Returns the exit code of a run that ends here (help,
// version, the device list, a bad command line), or kRunGoesOn when there is a take or a
// session.
static int ReadCommandLine(int argc, char** argv, CommandLine& line) {
  const std::vector<std::string> arguments = ArgumentsAsUtf8(argc, argv);
  // The pointers borrow from `arguments`, which outlives the parse in this scope.
  std::vector<const char*> pointers;
  for (const std::string& argument : arguments) {
    pointers.push_back(argument.c_str());
  }
  std::string badOption;
  const CommandLineResult result =
      ParseCommandLine(static_cast<int>(pointers.size()), pointers.data(), line, badOption);
  switch (result) {
    case CommandLineResult::Record:
    case CommandLineResult::Session:
      return kRunGoesOn;
    // Query answers are written before any writer thread exists, so a failed write is detected and
    // reported in the exit code.
    case CommandLineResult::ShowHelp:
      return WriteQueryAnswer(UsageText());
    case CommandLineResult::ShowVersion:
      return WriteQueryAnswer(VersionText());
    case CommandLineResult::ListDevices:
      return ListCaptureDevices();
    case CommandLineResult::MissingPath:
    case CommandLineResult::InvalidValue:
    case CommandLineResult::UnknownOption:
    case CommandLineResult::RepeatedOption:
      break;
  }
  // Every bad command line ends here with its ERROR line and kExitCommandLine.
  WriteErrorLine(CommandLineErrorText(result, badOption).c_str());
  return kExitCommandLine;
}

// A single run is a session with one take, whose file opens first and which ends the
// session; --session arms and waits for START.
int RunRecorderWith(int argc, char** argv, const CaptureCalls& calls,
                    const CommandSource& commands) {
  ConfigureStandardStreams();
  CommandLine line;
  int code = ReadCommandLine(argc, argv, line);
  if (code != kRunGoesOn) {
    return code;
  }
  // Set before any thread that writes lines is started.
  SetSpokenProtocol(line.protocol);
  Session session;
  PrepareSession(session, calls, line);
  session.commands = commands;
  Take take;
  // Null in session mode: a session's takes come later with START.
  Take* first = line.session ? nullptr : &take;
  // outputIndex counts the same arguments that ArgumentsAsUtf8 gave the parser. An absent or empty
  // path is a command-line error.
  if (first != nullptr && !FindOutputFile(argc, argv, line.outputIndex, take.path)) {
    WriteErrorLine("missing --output path");
    return kExitCommandLine;
  }
  StartStopRequests();
  code = 0;
  if (first != nullptr) {
    PrepareTake(session, take);
    code = OpenTakeFile(session, take);
  }
  // The links start only when the file opened, so a bad output path ends the run before any of
  // them.
  code = code == 0 ? StartSessionLinks(session, first) : code;
  if (code != 0) {
    return code;
  }
  // A failed start is not fatal: lines are then written directly by their posters.
  StartOutputWriter();
  code = OpenSessionDevice(session, first,
                           first != nullptr ? take.noAudioAt : SecondsNow() + kNoAudioSeconds);
  if (code == 0 && first != nullptr) {
    BeginTake(session, take);
    code = RecordTake(session, take);
    // kRunGoesOn means the take ended without an error code. It is closed as done, and
    // CloseSession turns the code into kExitDone.
    if (code == kRunGoesOn) {
      CloseTake(session, take, true);
    }
  } else if (code == 0) {
    code = ArmSession(session);
    if (code == 0) {
      RunSession(session);
    }
  }
  return CloseSession(session, code == kRunGoesOn ? kExitDone : code);
}

int RunRecorder(int argc, char** argv) {
  // The same run with the audio library's own calls.
  return RunRecorderWith(argc, argv, LibraryCaptureCalls());
}
