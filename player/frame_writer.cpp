/*
 * Hands frames from the submitting thread to workers that encode them as PNG files. One mutex
 * guards the queue, the closing flag and the result; work_ wakes workers for jobs, room_ wakes
 * submitters for space. The first failure makes further submits fail and empties the queue
 * unwritten.
 */
#include "player/frame_writer.h"

#include <algorithm>

#include "platform/gfx/image_write.h"
#include "platform/sys/cpu_count.h"

namespace player {

FrameWriter::FrameWriter(std::filesystem::path dir, NameFn name, unsigned threads, size_t queueFrames)
    : dir_(std::move(dir)), name_(name) {
  if (threads == 0) {
    // The software renderer wants the other cores.
    const unsigned cores = sys::UsableCpuCount();
    // 10 CPUs give 2 threads; 2 CPUs give 0, raised to 1; 32 give 8, cut to 4.
    threads = std::clamp(cores / 4, 1u, 4u);
  }
  limit_ = queueFrames ? queueFrames : size_t(threads) * 2;
  threads_.reserve(threads);
  for (unsigned i = 0; i < threads; ++i) threads_.emplace_back([this] { Work(); });
}

FrameWriter::~FrameWriter() { Finish(); }

bool FrameWriter::Submit(uint32_t index, gfx::Pixels pixels) {
  std::unique_lock lock(mutex_);
  room_.wait(lock, [this] { return queue_.size() < limit_ || result_.failed || closing_; });
  if (result_.failed || closing_) return false;
  queue_.push_back(Job{index, std::move(pixels)});
  work_.notify_one();
  return true;
}

bool FrameWriter::Failed() const {
  std::lock_guard lock(mutex_);
  return result_.failed.has_value();
}

FrameWriter::Result FrameWriter::Finish() {
  {
    std::lock_guard lock(mutex_);
    closing_ = true;
  }
  work_.notify_all();
  // Submitters blocked on a full queue must wake too, to see closing_ and return false.
  room_.notify_all();
  for (std::thread& t : threads_)
    if (t.joinable()) t.join();
  std::lock_guard lock(mutex_);
  return result_;
}

void FrameWriter::Work() {
  for (;;) {
    Job job;
    {
      std::unique_lock lock(mutex_);
      work_.wait(lock, [this] { return !queue_.empty() || closing_; });
      // Empty here means closing: workers leave only once the queue is drained.
      if (queue_.empty()) return;
      job = std::move(queue_.front());
      queue_.pop_front();
      // After a failure what is still queued is dropped.
      if (result_.failed) continue;
    }
    room_.notify_one();
    // Encoding runs without the lock, so workers write in parallel.
    const std::filesystem::path file = dir_ / name_(job.index);
    const bool ok = !job.pixels.rgba.empty() && gfx::WritePng(file.string(), job.pixels, gfx::kPngFastCompression,
                                                                 gfx::PngAlpha::DropWhenOpaque);
    std::lock_guard lock(mutex_);
    if (!ok) {
      if (!result_.failed) result_.failed = file;
      room_.notify_all();
      continue;
    }
    ++result_.written;
    // Frames can finish out of order: if 5 is done before 4, first moves from 5 to 4.
    result_.first = std::min(result_.first.value_or(job.index), job.index);
    result_.last = std::max(result_.last.value_or(job.index), job.index);
  }
}

}  // namespace player
