#include "recorder/bounded_call.h"
#include "recorder/platform.h"

#include <condition_variable>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

namespace {

// Shared by the waiting thread and the calling one, which may outlive the wait.
struct CallProgress {
  std::mutex mutex;
  std::condition_variable changed;
  bool returned = false;
};

void Run(std::shared_ptr<CallProgress> progress, void (*call)(void*), void* context) {
  KeepStopSignalsFromThisThread();  // the main thread takes them
  call(context);
  {
    std::lock_guard<std::mutex> lock(progress->mutex);
    progress->returned = true;
  }
  progress->changed.notify_all();
}

}  // namespace

bool CallWithin(void (*call)(void* context), void* context, std::chrono::milliseconds wait) {
  std::shared_ptr<CallProgress> progress = std::make_shared<CallProgress>();
  std::thread caller;
  try {
    caller = std::thread(Run, progress, call, context);
  } catch (const std::system_error&) {
    call(context);  // no thread to spare: unbounded, rather than not at all
    return true;
  }
  std::unique_lock<std::mutex> lock(progress->mutex);
  const bool returned = progress->changed.wait_for(lock, wait, [&] { return progress->returned; });
  lock.unlock();
  if (returned) {
    caller.join();
  } else {
    caller.detach();
  }
  return returned;
}
