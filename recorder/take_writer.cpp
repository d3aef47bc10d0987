#include "recorder/take_writer.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>

#include "capture/capture.h"

// Shared by the writer's thread and the main thread, which may give up on it.
struct TakeWriter {
  CaptureBridge* bridge;
  ScopedEncoder* encoder;
  AudioStream* stream;
  uint64_t at;  // the writer's own
  std::atomic<uint64_t> position{0};
  std::atomic<uint64_t> feeds{0};  // feeds finished
  std::mutex mutex;
  std::condition_variable changed;
  bool threaded = false;  // false: the main thread feeds it
  bool finishing = false;
  bool finished = false;
};

namespace {

// The capture device delivers a block every 10 to 25 ms: feeding at that pace keeps the file
// a block behind the microphone, and READY a block behind the first audio.
const std::chrono::milliseconds kFeedPeriod(10);

void Feed(TakeWriter& writer) {
  FeedTakeFromRing(*writer.bridge, writer.at);
  writer.position.store(writer.at, std::memory_order_release);
  if (writer.stream != nullptr) {
    SendStreamedAudio(*writer.stream, kStreamLineFrames);
  }
  writer.feeds.fetch_add(1, std::memory_order_release);
}

void WriteTake(std::shared_ptr<TakeWriter> writer) {
  std::unique_lock<std::mutex> lock(writer->mutex);
  while (!writer->finishing) {
    lock.unlock();
    Feed(*writer);
    lock.lock();
    writer->changed.wait_for(lock, kFeedPeriod, [&] { return writer->finishing; });
  }
  lock.unlock();
  Feed(*writer);
  writer->encoder->close();  // the final sizes, the flush to the device and the close
  lock.lock();
  writer->finished = true;
  writer->changed.notify_all();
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
  try {
    std::thread(WriteTake, writer).detach();
    writer->threaded = true;
  } catch (const std::system_error&) {
    writer->threaded = false;
  }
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
      writer.encoder->close();
      writer.finished = true;
    }
    at = writer.at;
    return true;
  }
  std::unique_lock<std::mutex> lock(writer.mutex);
  writer.finishing = true;
  writer.changed.notify_all();
  if (!writer.changed.wait_for(lock, wait, [&] { return writer.finished; })) {
    return false;
  }
  at = writer.at;
  return true;
}
