#include "recorder/command_reader.h"

#include <cstring>
#include <mutex>

#include "recorder/platform.h"
#include "recorder/tick_wait.h"

static std::mutex gQueueMutex;
// Never destroyed: a reader thread that the run let go of may still post while the process
// ends, and the exit must not free the queue under it.
static std::vector<SessionCommand>& gQueue = *new std::vector<SessionCommand>();

bool ParseCommand(const std::string& line, bool session, SessionCommand& command) {
  size_t length = line.size();
  if (length > 0 && line[length - 1] == '\r') {
    --length;
  }
  static const char kStart[] = "START ";
  const size_t startLength = sizeof kStart - 1;
  if (session && length > startLength && line.compare(0, startLength, kStart) == 0) {
    command.input = SessionInput::Start;
    command.path = line.substr(startLength, length - startLength);
    return true;
  }
  struct Word {
    const char* text;
    SessionInput input;
    bool sessionOnly;
  };
  static const Word kWords[] = {
      {"STOP", SessionInput::Stop, false},      {"CANCEL", SessionInput::Cancel, false},
      {"PAUSE", SessionInput::Pause, false},    {"RESUME", SessionInput::Resume, false},
      {"RELEASE", SessionInput::Release, true}, {"ARM", SessionInput::Arm, true},
      {"QUIT", SessionInput::Quit, true}};
  for (const Word& word : kWords) {
    if ((session || !word.sessionOnly) && length == std::strlen(word.text) &&
        line.compare(0, length, word.text) == 0) {
      command.input = word.input;
      command.path.clear();
      return true;
    }
  }
  return false;
}

static void Post(const SessionCommand& command) {
  {
    std::lock_guard<std::mutex> lock(gQueueMutex);
    gQueue.push_back(command);
  }
  WakeTick();
}

// Ends the current line: a command on it goes to the main thread. True for a single run's
// STOP or CANCEL, after which nothing more is read.
static bool FinishLine(std::string& line, bool& tooLong, bool session) {
  SessionCommand command;
  const bool found = !tooLong && ParseCommand(line, session, command);
  line.clear();
  tooLong = false;
  if (!found) {
    return false;
  }
  Post(command);
  return !session && (command.input == SessionInput::Stop || command.input == SessionInput::Cancel);
}

void ReadCommandsWith(ReadInputProc read, void* context, bool session) {
  std::string line;
  bool tooLong = false;
  char buffer[4096];
  for (;;) {
    const long count = read(context, buffer, sizeof buffer);
    if (count <= 0) {
      // The parent has gone or closed its end: the recording is kept.
      if (!FinishLine(line, tooLong, session)) {
        Post(SessionCommand{SessionInput::Quit, std::string()});
      }
      return;
    }
    for (long i = 0; i < count; ++i) {
      if (buffer[i] != '\n') {
        if (line.size() < kLongestCommandLine) {
          line.push_back(buffer[i]);
        } else {
          tooLong = true;
        }
      } else if (FinishLine(line, tooLong, session)) {
        return;
      }
    }
  }
}

static long ReadFromStandardInput(void*, char* buffer, size_t size) {
  return ReadStandardInput(buffer, size);
}

void ReadCommands(const CommandSource& source, bool session) {
  ReadCommandsWith(source.read != nullptr ? source.read : ReadFromStandardInput, source.context,
                   session);
}

void TakeCommands(std::vector<SessionCommand>& commands) {
  commands.clear();
  std::lock_guard<std::mutex> lock(gQueueMutex);
  commands.swap(gQueue);
}
