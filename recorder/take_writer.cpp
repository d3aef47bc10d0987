#include "recorder/take_writer.h"

#include <atomic>
#include <mutex>
#include <thread>

#include "capture/capture.h"
#include "recorder/abandonable_call.h"

// Shared by the writer's thread and the main thread, which may give up on it.
struct TakeWriter {
  CaptureBridge* bridge;
  ScopedEncoder* encoder;
  AudioStream* stream;
  uint64_t at;  // the writer's own
  std::atomic<uint64_t> position{0};
  std::atomic<uint64_t> feeds{0};                                               // feeds finished
  std::shared_ptr<AbandonableCall> call = std::make_shared<AbandonableCall>();  // its thread
  bool threaded = false;               // false: the main thread feeds it
  std::atomic<bool> finishing{false};  // the end of the take: the writer feeds the rest
  bool finished = false;               // the main thread's, when it feeds it
};

namespace {

// The writer wakes once the ring has taken in 25 ms of audio (kArrivalFrames), which keeps
// the file and the stream a block behind the microphone and READY a block behind the first
// audio, and otherwise after this long: a wake-up that it missed costs at most that much.
const std::chrono::milliseconds kFeedPeriod(50);

void Feed(TakeWriter& writer) {
  FeedTakeFromRing(*writer.bridge, writer.at);
  writer.position.store(writer.at, std::memory_order_release);
  if (writer.stream != nullptr) {
    SendStreamedAudio(*writer.stream, kStreamLineFrames);
  }
  writer.feeds.fetch_add(1, std::memory_order_release);
}

// The final sizes, the flush to the device and the close; the take then counts what the
// file holds.
void CompleteTakeFile(TakeWriter& writer) {
  writer.encoder->close();
  KeepStoredFrames(writer.bridge->take, writer.encoder->encoder.stored);
}

// Waits for the next block in the ring, or for the end of the take.
void WaitForBlock(TakeWriter& writer) {
  CaptureRing& ring = writer.bridge->ring;
  std::unique_lock<std::mutex> lock(ring.arrivalMutex);
  ring.arrival.wait_for(lock, kFeedPeriod, [&] {
    return writer.finishing.load() || ring.written.load(std::memory_order_acquire) > writer.at;
  });
}

void WriteTake(TakeWriter& writer) {
  while (!writer.finishing.load()) {
    Feed(writer);
    WaitForBlock(writer);
  }
  Feed(writer);
  CompleteTakeFile(writer);
}

}  // namespace

std::shared_ptr<TakeWriter> StartTakeWriter(CaptureBridge& bridge, uint64_t at,
                                            ScopedEncoder& encoder, AudioStream* stream) {
  std::shared_ptr<TakeWriter> writer = std::make_shared<TakeWriter>();
  writer->bridge = &bridge;
  writer->encoder = &encoder;
  writer->stream = stream;
  writer->at = at;
  writer->position.store(at);
  // The thread holds the writer: one left to a disk that does not answer has it for good.
  writer->threaded =
      StartAbandonableCall(writer->call, [writer](AbandonableCall&) { WriteTake(*writer); });
  return writer;
}

void FeedTakeHereIfNeeded(TakeWriter& writer) {
  if (!writer.threaded) {
    Feed(writer);
  }
}

void WaitForNextFeed(TakeWriter& writer, std::chrono::milliseconds wait) {
  if (!writer.threaded) {
    Feed(writer);
    return;
  }
  // The feed going on may have begun before the caller's change: the one after it has not.
  const uint64_t target = writer.feeds.load(std::memory_order_acquire) + 2;
  const auto deadline = std::chrono::steady_clock::now() + wait;
  while (writer.feeds.load(std::memory_order_acquire) < target &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

uint64_t TakeWriterPosition(const TakeWriter& writer) {
  return writer.position.load(std::memory_order_acquire);
}

bool FinishTakeWriter(TakeWriter& writer, std::chrono::milliseconds wait, uint64_t& at) {
  if (!writer.threaded) {
    if (!writer.finished) {
      Feed(writer);
      CompleteTakeFile(writer);
      writer.finished = true;
    }
    at = writer.at;
    return true;
  }
  {
    // Under the ring's lock, so that a writer between its look and its wait hears of it.
    std::lock_guard<std::mutex> ringLock(writer.bridge->ring.arrivalMutex);
    writer.finishing.store(true);
  }
  writer.bridge->ring.arrival.notify_all();
  if (!WaitForStage(*writer.call, kCallReturned, std::chrono::steady_clock::now() + wait)) {
    AbandonCall(*writer.call);
    return false;
  }
  at = writer.at;
  return true;
}
