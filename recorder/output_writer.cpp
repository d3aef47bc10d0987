/*
 * Moves standard output onto one background thread fed by a shared queue under gMutex. Callers
 * post lines and notify; the thread pops each one and writes it with the lock released. While
 * gRunning is false, posts are written at once by the caller. The order is StartOutputWriter, then
 * the posts, with SealAudioLinesOfTake at each take's TAKE line, then FinishOutputWriter, which
 * drains the queue and joins. gAudioDropped collects dropped AUDIO frames between seals.
 */
#include "recorder/output_writer.h"

#include <condition_variable>
#include <cstdio>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

#include "recorder/output_queue.h"
#include "recorder/platform.h"

namespace {

std::mutex gMutex;
std::condition_variable gWake;
std::deque<OutputLine> gQueue;
bool gRunning = false;
bool gFinishing = false;
uint64_t gAudioDropped = 0;
std::thread gWriter;

bool WriteNow(const std::string& text) {
  // The flush runs even after a short write. True only when every byte was written and flushed.
  const bool written = std::fwrite(text.data(), 1, text.size(), stdout) == text.size();
  return std::fflush(stdout) == 0 && written;
}

void WriterLoop() {
  KeepStopSignalsFromThisThread();
  std::unique_lock<std::mutex> lock(gMutex);
  for (;;) {
    // Once gFinishing is set, the loop still takes lines until the queue is empty, so everything
    // posted before the finish is written.
    gWake.wait(lock, [] { return !gQueue.empty() || gFinishing; });
    if (gQueue.empty()) {
      return;
    }
    // The text is moved out before pop_front destroys the element.
    const std::string text = std::move(gQueue.front().text);
    gQueue.pop_front();
    lock.unlock();  // the write may block for as long as the parent does not read
    WriteNow(text);
    lock.lock();
  }
}

}  // namespace

bool StartOutputWriter() {
  std::lock_guard<std::mutex> lock(gMutex);
  gFinishing = false;
  try {
    // gRunning is set only after the thread exists. When thread creation throws, it stays false
    // and every post falls back to writing directly.
    gWriter = std::thread(WriterLoop);
  } catch (const std::system_error&) {
    return false;
  }
  gRunning = true;
  return true;
}

bool PostOutputLine(const std::string& text, bool isLevel) {
  {
    std::lock_guard<std::mutex> lock(gMutex);
    if (gRunning) {
      QueueOutputLine(gQueue, text, isLevel);
      gWake.notify_one();
      return true;
    }
  }
  // Written outside the lock so a blocked pipe holds up only this caller.
  return WriteNow(text);
}

void PostAudioLine(std::string&& text, uint64_t frames, uint64_t boundFrames) {
  bool queued = false;
  {
    std::lock_guard<std::mutex> lock(gMutex);
    if (gRunning) {
      gAudioDropped += QueueAudioLine(gQueue, std::move(text), frames, boundFrames);
      queued = true;
    }
  }
  if (!queued) {
    // `text` was moved from only in the queued branch, so here it still holds the line.
    WriteNow(text);
    return;
  }
  // Outside the lock: the writer, once woken, need not wait for it.
  gWake.notify_one();
}

uint64_t SealAudioLinesOfTake() {
  std::lock_guard<std::mutex> lock(gMutex);
  SealAudioLines(gQueue);
  const uint64_t dropped = gAudioDropped;
  // Reset so that the next take's TAKE line counts only its own drops.
  gAudioDropped = 0;
  return dropped;
}

void FinishOutputWriter() {
  {
    std::lock_guard<std::mutex> lock(gMutex);
    if (!gRunning) {
      return;
    }
    gFinishing = true;
    gWake.notify_one();
  }
  // Joined outside the lock, because the writer needs gMutex to drain the queue.
  gWriter.join();
  std::lock_guard<std::mutex> lock(gMutex);
  gRunning = false;
}
