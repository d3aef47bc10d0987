#include "recorder/session_commands.h"

#include <cstring>
#include <mutex>

#include "recorder/platform.h"
#include "recorder/tick_wait.h"

static std::mutex gQueueMutex;
// Never destroyed: a reader thread that the run let go of may still post while the process
// ends, and the exit must not free the queue under it.
static std::vector<SessionCommand>& gQueue = *new std::vector<SessionCommand>();

bool ParseSessionLine(const std::string& line, SessionCommand& command) {
  size_t length = line.size();
  if (length > 0 && line[length - 1] == '\r') {
    --length;
  }
  static const char kStart[] = "START ";
  const size_t startLength = sizeof kStart - 1;
  if (length > startLength && line.compare(0, startLength, kStart) == 0) {
    command.input = SessionInput::Start;
    command.path = line.substr(startLength, length - startLength);
    return true;
  }
  struct Word {
    const char* text;
    SessionInput input;
  };
  static const Word kWords[] = {
      {"STOP", SessionInput::Stop},       {"CANCEL", SessionInput::Cancel},
      {"PAUSE", SessionInput::Pause},     {"RESUME", SessionInput::Resume},
      {"RELEASE", SessionInput::Release}, {"ARM", SessionInput::Arm},
      {"QUIT", SessionInput::Quit}};
  for (const Word& word : kWords) {
    if (length == std::strlen(word.text) && line.compare(0, length, word.text) == 0) {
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

// Ends the current line: a command on it goes to the main thread.
static void FinishLine(std::string& line, bool& tooLong) {
  SessionCommand command;
  if (!tooLong && ParseSessionLine(line, command)) {
    Post(command);
  }
  line.clear();
  tooLong = false;
}

void ReadSessionCommandsWith(ReadInputProc read, void* context) {
  std::string line;
  bool tooLong = false;
  char buffer[4096];
  for (;;) {
    const long count = read(context, buffer, sizeof buffer);
    if (count <= 0) {
      FinishLine(line, tooLong);
      Post(SessionCommand{SessionInput::Quit, std::string()});
      return;
    }
    for (long i = 0; i < count; ++i) {
      if (buffer[i] == '\n') {
        FinishLine(line, tooLong);
      } else if (line.size() < kLongestCommandLine) {
        line.push_back(buffer[i]);
      } else {
        tooLong = true;
      }
    }
  }
}

static long ReadFromStandardInput(void*, char* buffer, size_t size) {
  return ReadStandardInput(buffer, size);
}

void ReadSessionCommands() {
  ReadSessionCommandsWith(ReadFromStandardInput, nullptr);
}

void TakeSessionCommands(std::vector<SessionCommand>& commands) {
  commands.clear();
  std::lock_guard<std::mutex> lock(gQueueMutex);
  commands.swap(gQueue);
}
