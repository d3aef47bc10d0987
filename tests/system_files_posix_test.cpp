#include "capture/system_files.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace {

const int kSetPipeSize = 1031;  // F_SETPIPE_SZ

void OnInterrupt(int) {}

// A write to a pipe that a signal interrupts part way returns the short count it had
// written, with no error: the layer must go on with the rest, in order.
TEST(SystemFiles, AWriteThatTheSystemTakesInPartsIsWrittenWholeAndInOrder) {
  const std::string path = std::string(::testing::TempDir()) + "system-files-fifo";
  unlink(path.c_str());
  ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);

  // Without SA_RESTART, so that the signal does interrupt the blocked write.
  struct sigaction action = {};
  struct sigaction previous = {};
  action.sa_handler = OnInterrupt;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;
  ASSERT_EQ(sigaction(SIGUSR1, &action, &previous), 0);

  const size_t total = 256 * 1024;
  std::vector<unsigned char> data(total);
  for (size_t i = 0; i < total; ++i) {
    data[i] = static_cast<unsigned char>(i * 131 + i / 251);
  }
  std::vector<unsigned char> received;
  const pthread_t writer = pthread_self();
  std::atomic<int> interruptions(0);
  std::thread reader([&] {
    const int fd = open(path.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    fcntl(fd, kSetPipeSize, 4096);
    unsigned char chunk[1500];
    for (;;) {
      // Slowly: the writer fills the pipe and blocks, and the signal finds it there.
      std::this_thread::sleep_for(std::chrono::microseconds(300));
      pthread_kill(writer, SIGUSR1);
      interruptions.fetch_add(1);
      const ssize_t n = read(fd, chunk, sizeof chunk);
      if (n <= 0) {
        break;
      }
      received.insert(received.end(), chunk, chunk + n);
    }
    close(fd);
  });

  ma_vfs* files = SystemFiles();
  ma_vfs_file file = nullptr;
  ASSERT_EQ(ma_vfs_open(files, path.c_str(), MA_OPEN_MODE_WRITE, &file), MA_SUCCESS);
  fcntl(static_cast<int>(reinterpret_cast<intptr_t>(file)), kSetPipeSize, 4096);
  size_t written = 0;
  const ma_result result = ma_vfs_write(files, file, data.data(), total, &written);
  // The close's flush cannot sync a pipe; only the write is under test here.
  close(static_cast<int>(reinterpret_cast<intptr_t>(file)));
  reader.join();
  sigaction(SIGUSR1, &previous, nullptr);
  unlink(path.c_str());

  EXPECT_EQ(result, MA_SUCCESS);
  EXPECT_EQ(written, total);
  ASSERT_EQ(received.size(), total) << "bytes were lost";
  EXPECT_TRUE(received == data) << "the bytes are out of order";
  EXPECT_GT(interruptions.load(), 50);
}

}  // namespace
