// The driver in this process: a single run's take and a session's takes, driven through the
// capture calls with the test back-end as the microphone and the in-memory file layer as the
// disk, and commands from a script that answers the recorder's lines as a parent would.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "recorder/command_reader.h"
#include "recorder/process_state.h"
#include "recorder/recorder.h"
#include "tests/captured_streams.h"
#include "tests/fast_capture_backend.h"
#include "tests/little_endian.h"
#include "tests/memory_file.h"

namespace {

// Once `awaited` is on standard output (after the last step's) and `thenMs` more have passed,
// `sent` goes to the recorder; nothing sent is the end of input.
struct Step {
  std::string awaited;
  std::string sent;
  int thenMs = 0;
};

struct Script {
  std::vector<Step> steps;
  std::string outputPath;
  size_t next = 0;
  size_t seen = 0;  // where the next awaited text is looked for
  std::atomic<bool> gaveUp{false};
  std::atomic<bool> runEnded{false};  // a run that ended first is no step that never came
};

std::string ReadWholeFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

bool StartsWith(const std::string& text, const std::string& head) {
  return text.compare(0, head.size(), head) == 0;
}

// The reader's input. A step whose text never comes ends the input, which ends the run as a
// parent that went away would: the test fails, and never hangs.
long ReadScript(void* context, char* buffer, size_t size) {
  Script& script = *static_cast<Script*>(context);
  if (script.next >= script.steps.size()) {
    return 0;
  }
  const Step& step = script.steps[script.next++];
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  for (;;) {
    const size_t found = ReadWholeFile(script.outputPath).find(step.awaited, script.seen);
    if (found != std::string::npos) {
      script.seen = found + step.awaited.size();
      break;
    }
    if (script.runEnded.load()) {
      return 0;
    }
    if (std::chrono::steady_clock::now() > deadline) {
      script.gaveUp.store(true);
      return 0;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(step.thenMs));
  const size_t length = step.sent.size() < size ? step.sent.size() : size;
  std::memcpy(buffer, step.sent.data(), length);
  return static_cast<long>(length);
}

ma_result InitFast(ma_context*, const ma_device_config* config, ma_device* device) {
  return InitFastCaptureDevice(config, device);
}
ma_result FailInit(ma_context*, const ma_device_config*, ma_device*) {
  return MA_NO_DEVICE;
}
ma_result FailStart(ma_device*) {
  return MA_ACCESS_DENIED;
}

CaptureCalls FastCalls(MemoryFile& disk) {
  CaptureCalls calls;
  calls.initDevice = InitFast;
  calls.startDevice = ma_device_start;
  calls.stopDevice = ma_device_stop;
  calls.files = &disk;
  return calls;
}

struct RunResult {
  int code = -1;
  std::vector<std::string> lines;  // standard output without its LEVEL lines
  std::string errors;              // standard error
  bool gaveUp = false;
};

RunResult RunInProcess(const std::vector<std::string>& arguments, const std::vector<Step>& steps,
                       const CaptureCalls& calls) {
  RunResult run;
  Script script;
  script.steps = steps;
  // Each test process its own files: ctest runs several at once.
  const std::string stem = ::testing::TempDir() + "orlenda-run-" + std::to_string(getpid());
  script.outputPath = stem + ".out";
  const std::string errorPath = stem + ".err";
  std::vector<std::string> words = {"orlenda-recorder"};
  words.insert(words.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (std::string& word : words) {
    argv.push_back(&word[0]);
  }
  argv.push_back(nullptr);
  CapturedStreams streams;
  if (!BeginCapturedStreams(streams, script.outputPath, errorPath)) {
    ADD_FAILURE() << "standard output could not be captured";
    return run;
  }
  CommandSource source;
  source.read = ReadScript;
  source.context = &script;
  run.code = RunRecorderWith(static_cast<int>(words.size()), argv.data(), calls, source);
  EndCapturedStreams(streams);
  script.runEnded.store(true);
  // A reader that the run let go of may read its end of input after the run: its QUIT is no
  // later run's.
  for (int i = 0; i < 2500 && !gReaderFinished.load(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  std::vector<SessionCommand> stale;
  TakeCommands(stale);
  std::istringstream output(ReadWholeFile(script.outputPath));
  for (std::string line; std::getline(output, line);) {
    if (!StartsWith(line, "LEVEL ")) {
      run.lines.push_back(line);
    }
  }
  run.errors = ReadWholeFile(errorPath);
  std::remove(script.outputPath.c_str());
  std::remove(errorPath.c_str());
  run.gaveUp = script.gaveUp.load();
  return run;
}

// The lines with each TAKE and DEVICE line cut to its word, which the fixed lines are compared
// by; the figures are checked on their own.
std::vector<std::string> Words(const std::vector<std::string>& lines) {
  std::vector<std::string> words;
  for (const std::string& line : lines) {
    const bool json = StartsWith(line, "TAKE ") || StartsWith(line, "DEVICE ");
    words.push_back(json ? line.substr(0, line.find(' ')) : line);
  }
  return words;
}

// A number of a TAKE line, or -1.
double TakeFigure(const std::vector<std::string>& lines, const std::string& name, int take = 0) {
  for (const std::string& line : lines) {
    if (StartsWith(line, "TAKE ") && take-- == 0) {
      const size_t at = line.find("\"" + name + "\": ");
      return at == std::string::npos ? -1.0 : std::atof(line.c_str() + at + name.size() + 4);
    }
  }
  return -1.0;
}

std::string Path(const char* name) {
  return ::testing::TempDir() + name;
}

}  // namespace

// A single run: its one take, the way it ends, and the file that stays.
struct SingleRunCase {
  const char* name;
  std::vector<std::string> options;
  std::vector<Step> steps;
  std::vector<std::string> words;  // the lines after the path was cut off STOPPED
  const char* magic;               // the file's first bytes; null when it is deleted
};

void PrintTo(const SingleRunCase& c, std::ostream* os) {
  *os << c.name;
}

class SingleRun : public ::testing::TestWithParam<SingleRunCase> {};

TEST_P(SingleRun, EndsAsItsCommandSays) {
  const SingleRunCase& c = GetParam();
  MemoryFile disk;
  const std::string path = Path("orlenda-run-take");
  // --no-overlay came with protocol 2, which every run here therefore speaks.
  std::vector<std::string> options = {"--output", path, "--no-overlay"};
  options.insert(options.end(), c.options.begin(), c.options.end());
  const RunResult run = RunInProcess(options, c.steps, FastCalls(disk));
  ASSERT_FALSE(run.gaveUp) << run.errors;
  EXPECT_EQ(run.code, 0) << run.errors;
  std::vector<std::string> words = Words(run.lines);
  for (std::string& word : words) {
    if (word == "STOPPED " + path) {
      word = "STOPPED";
    }
  }
  EXPECT_EQ(words, c.words) << run.errors;
  ASSERT_EQ(disk.closed.size(), 1u);
  const std::vector<unsigned char>& file = disk.closed[0];
  if (c.magic == nullptr) {
    return;  // deleted through the system's call, which the memory layer does not see
  }
  ASSERT_GT(file.size(), 44u);
  EXPECT_EQ(std::string(file.begin(), file.begin() + 4), c.magic);
  if (std::string(c.magic) == "RIFF") {
    // The live header's sizes match what the file holds, and TAKE counts the same frames.
    EXPECT_EQ(ReadU32(file, 4), file.size() - 8);
    EXPECT_EQ(ReadU32(file, 40), file.size() - 44);
    EXPECT_NEAR(TakeFigure(run.lines, "seconds"), (file.size() - 44) / 32000.0, 0.0005);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, SingleRun,
    ::testing::Values(
        SingleRunCase{
            "Stop", {}, {{"READY\n", "STOP\n"}}, {"READY", "DEVICE", "TAKE", "STOPPED"}, "RIFF"},
        SingleRunCase{
            "Cancel", {}, {{"READY\n", "CANCEL\n"}}, {"READY", "DEVICE", "CANCELLED"}, nullptr},
        // The parent went away: the recording is kept.
        SingleRunCase{
            "EndOfInput", {}, {{"READY\n", ""}}, {"READY", "DEVICE", "TAKE", "STOPPED"}, "RIFF"},
        SingleRunCase{"PauseAndResume",
                      {},
                      {{"READY\n", "PAUSE\n"}, {"PAUSED\n", "RESUME\n"}, {"RESUMED\n", "STOP\n"}},
                      {"READY", "DEVICE", "PAUSED", "RESUMED", "TAKE", "STOPPED"},
                      "RIFF"},
        // A take that ends by itself; the file holds exactly its limit.
        SingleRunCase{
            "MaxSeconds",
            {"--max-seconds", "1"},
            {{"STOPPED", ""}},
            {"READY", "DEVICE", "AUTOSTOP {\"reason\": \"max-seconds\"}", "TAKE", "STOPPED"},
            "RIFF"},
        SingleRunCase{"Flac",
                      {"--format", "flac"},
                      {{"READY\n", "STOP\n"}},
                      {"READY", "DEVICE", "TAKE", "STOPPED"},
                      "fLaC"},
        SingleRunCase{"Opus",
                      {"--format", "opus"},
                      {{"READY\n", "STOP\n"}},
                      {"READY", "DEVICE", "TAKE", "STOPPED"},
                      "OggS"}),
    [](const ::testing::TestParamInfo<SingleRunCase>& info) { return info.param.name; });

// A run that cannot start writes its ERROR and exit code, and leaves no READY.
TEST(SingleRunFailure, DeviceAndFileFailuresTable) {
  struct Case {
    const char* name;
    ma_result (*init)(ma_context*, const ma_device_config*, ma_device*);
    ma_result (*start)(ma_device*);
    size_t capacity;
    int code;
    const char* error;
  };
  const Case cases[] = {
      {"init", FailInit, ma_device_start, SIZE_MAX, 4, "ERROR capture device init failed: -"},
      {"start", InitFast, FailStart, SIZE_MAX, 5, "ERROR capture device start failed: -"},
      {"full disk", InitFast, ma_device_start, 0, 3, "ERROR encoder init failed: -"},
  };
  for (const Case& c : cases) {
    MemoryFile disk;
    disk.capacity = c.capacity;
    CaptureCalls calls = FastCalls(disk);
    calls.initDevice = c.init;
    calls.startDevice = c.start;
    const RunResult run = RunInProcess({"--output", Path("orlenda-run-failed"), "--no-overlay"},
                                       {{"READY\n", "STOP\n"}}, calls);
    EXPECT_EQ(run.code, c.code) << c.name;
    EXPECT_TRUE(StartsWith(run.errors, c.error)) << c.name << ": " << run.errors;
    EXPECT_TRUE(run.lines.empty()) << c.name;
  }
}

// A disk that fills during the take: the take goes on to its STOP, says so once, and TAKE
// counts what reached the file whole.
TEST(SingleRunFailure, DiskFullDuringTheTake) {
  MemoryFile disk;
  disk.capacity = 44 + 8000;  // a quarter of a second of audio
  const RunResult run = RunInProcess({"--output", Path("orlenda-run-full"), "--no-overlay"},
                                     {{"READY\n", "STOP\n", 600}}, FastCalls(disk));
  ASSERT_FALSE(run.gaveUp) << run.errors;
  EXPECT_EQ(run.code, 0) << run.errors;
  EXPECT_EQ(Words(run.lines), (std::vector<std::string>{"READY", "DEVICE", "TAKE",
                                                        "STOPPED " + Path("orlenda-run-full")}));
  const std::string warning =
      "WARNING writing the recording failed; the file keeps the audio written before the failure";
  EXPECT_EQ(run.errors.find(warning), run.errors.rfind(warning)) << run.errors;
  EXPECT_NE(run.errors.find(warning), std::string::npos) << run.errors;
  ASSERT_EQ(disk.closed.size(), 1u);
  EXPECT_EQ(disk.closed[0].size(), 44u + 8000u);
  EXPECT_NEAR(TakeFigure(run.lines, "seconds"), 0.25, 0.0005);
}

// A session: armed between takes, warm takes with their pre-roll, a release and a new arming,
// and a START that cannot start, after which the session goes on.
TEST(SessionRun, TakesBetweenArmedTimes) {
  MemoryFile disk;
  const std::string first = Path("orlenda-run-first");
  const std::string second = Path("orlenda-run-second");
  const std::string third = Path("orlenda-run-third");
  const RunResult run =
      RunInProcess({"--session", "--protocol", "2", "--no-overlay", "--pre-roll", "200"},
                   {{"ARMED\n", "START " + first + "\n", 700},
                    {"READY\n", "STOP\n"},
                    {"STOPPED " + first + "\n", "START bad\rpath\nSTART " + second + "\n"},
                    {"READY\n", "CANCEL\n"},
                    {"CANCELLED\n", "RELEASE\n"},
                    {"RELEASED\n", "START " + third + "\n"},
                    {"READY\n", "STOP\n"},
                    {"STOPPED " + third + "\n", "QUIT\n"}},
                   FastCalls(disk));
  ASSERT_FALSE(run.gaveUp) << run.errors;
  EXPECT_EQ(run.code, 0) << run.errors;
  const std::vector<std::string> expected = {"ARMED",
                                             "READY",
                                             "DEVICE",
                                             "TAKE",
                                             "STOPPED " + first,
                                             "ARMED",
                                             "ARMED",
                                             "READY",
                                             "DEVICE",
                                             "CANCELLED",
                                             "ARMED",
                                             "RELEASED",
                                             "READY",
                                             "DEVICE",
                                             "TAKE",
                                             "STOPPED " + third,
                                             "ARMED"};
  EXPECT_EQ(Words(run.lines), expected) << run.errors;
  EXPECT_NE(run.errors.find("WARNING take not started: invalid path"), std::string::npos)
      << run.errors;
  // The warm take begins with the pre-roll; the cold one, which opened the device, has none.
  EXPECT_NEAR(TakeFigure(run.lines, "preroll"), 0.2, 0.001);
  EXPECT_EQ(TakeFigure(run.lines, "preroll", 1), 0.0);
  ASSERT_EQ(disk.closed.size(), 3u);
}

// A START that cannot open its file leaves the session armed; RELEASE, ARM and QUIT as said.
TEST(SessionRun, FailedStartThenReleaseAndArm) {
  MemoryFile disk;
  disk.capacity = 0;
  const RunResult run = RunInProcess({"--session", "--no-overlay"},
                                     {{"ARMED\n", "STOP\nSTART " + Path("orlenda-run-full") + "\n"},
                                      {"ARMED\n", "RELEASE\n"},
                                      {"RELEASED\n", "ARM\n"},
                                      {"ARMED\n", "QUIT\n"}},
                                     FastCalls(disk));
  ASSERT_FALSE(run.gaveUp) << run.errors;
  EXPECT_EQ(run.code, 0) << run.errors;
  EXPECT_EQ(run.lines, (std::vector<std::string>{"ARMED", "ARMED", "RELEASED", "ARMED"}));
  EXPECT_TRUE(StartsWith(run.errors, "WARNING take not started: encoder init failed: -"))
      << run.errors;
}
