#pragma once
// Headless frames written as PNG files by worker threads, so encoding does
// not hold up the next frame. At most a few frames wait at a time: Submit
// blocks while the queue is full, so memory stays flat however many frames
// are made.
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/gfx/types.h"

namespace player {

class FrameWriter {
 public:
  struct Result {
    uint32_t written = 0;
    std::optional<uint32_t> first, last;  // indexes of the frames written
    std::optional<std::filesystem::path> failed;  // the first file that could not be written
  };
  using NameFn = std::string (*)(uint32_t index);

  // threads 0: a quarter of the CPUs the process may use, 1 to 4. queueFrames 0:
  // twice the threads.
  FrameWriter(std::filesystem::path dir, NameFn name, unsigned threads = 0, size_t queueFrames = 0);
  ~FrameWriter();
  FrameWriter(const FrameWriter&) = delete;
  FrameWriter& operator=(const FrameWriter&) = delete;

  // Queues a frame; false once a write has failed (the frame is dropped).
  bool Submit(uint32_t index, gfx::Pixels pixels);
  bool Failed() const;
  // Writes what is queued, ends the threads; the same result on every call.
  Result Finish();

  unsigned Threads() const { return unsigned(threads_.size()); }
  size_t QueueLimit() const { return limit_; }

 private:
  struct Job {
    uint32_t index;
    gfx::Pixels pixels;
  };
  void Work();

  const std::filesystem::path dir_;
  const NameFn name_;
  size_t limit_;
  mutable std::mutex mutex_;
  std::condition_variable work_, room_;
  std::deque<Job> queue_;
  bool closing_ = false;
  Result result_;
  std::vector<std::thread> threads_;
};

}  // namespace player
