/*
 * Loads a scene on a worker thread and hands the result over under a mutex, once, to TakeFinished
 * or Wait. Each Start first stops the load before it, so one worker runs at a time. A generation
 * number, raised by Start and Stop, decides whether a finished load may still leave its result.
 * CheckSceneFile stands apart and refuses a path by throwing.
 */
#include "player/scene_loader.h"

#include <sys/stat.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>

#include "document/zq_error.h"

namespace player {

SceneLoader::~SceneLoader() { Stop(); }

void SceneLoader::Join() {
  if (thread_.joinable()) thread_.join();
}

void SceneLoader::Start(std::filesystem::path path, Job job) {
  Stop();
  std::lock_guard lock(mutex_);
  running_ = true;
  const uint64_t generation = ++generation_;
  stop_ = std::make_shared<LoadStop>();
  // The worker holds its own share of the stop object, so that object lasts as long as the job.
  thread_ = std::thread([this, generation, stop = stop_, path = std::move(path), job = std::move(job)] {
    LoadedScene out;
    out.path = path;
    out.context = std::make_unique<RenderContext>();
    RenderContextSlot::Set(out.context.get());
    try {
      ScopedLoadStop checkpoints(stop.get());
      job(path, out);
      out.ok = true;
    } catch (const LoadStopped&) {
      // Called off: what was read went on the way out; nobody is told.
      out.ok = false;
      out.error = "the load was called off";
    } catch (const ZQ_Error& e) {
      out.ok = false;
      out.error = e.Utf8();
    } catch (const std::exception& e) {
      out.ok = false;
      out.error = e.what();
    } catch (...) {
      out.ok = false;
      out.error = plat::ToUtf8(kWrongFileFormat);
    }
    // The slot must be emptied before the context is freed below or handed to another thread.
    RenderContextSlot::Set(nullptr);
    // A reason set by the job is kept; otherwise the error serves, made into one line.
    if (!out.ok && out.reason.empty()) {
      out.reason = out.error;
      std::replace(out.reason.begin(), out.reason.end(), '\n', ' ');
    }
    if (!out.ok) out.context.reset();
    {
      std::lock_guard lock(mutex_);
      // A load started as generation 2 finds 3 here after a Stop, and its result is dropped.
      if (generation == generation_) result_ = std::move(out);
      running_ = false;
      done_.notify_all();
    }
    // Called on the worker with the mutex free, so it may call TakeFinished; Start, Stop or Wait
    // from here would make the thread join itself.
    if (finished_) finished_();
  });
}

std::optional<LoadedScene> SceneLoader::TakeFinished() {
  std::lock_guard lock(mutex_);
  std::optional<LoadedScene> r;
  r.swap(result_);
  return r;
}

std::optional<LoadedScene> SceneLoader::Wait() {
  {
    std::unique_lock lock(mutex_);
    done_.wait(lock, [this] { return !running_; });
  }
  // The worker may still be inside finished_, which can have taken the result already.
  Join();
  return TakeFinished();
}

std::shared_ptr<LoadStop> SceneLoader::CurrentStop() const {
  std::lock_guard lock(mutex_);
  return stop_;
}

bool SceneLoader::Busy() const {
  std::lock_guard lock(mutex_);
  return running_;
}

void SceneLoader::Stop() {
  {
    std::lock_guard lock(mutex_);
    ++generation_;  // a result still to come is dropped
    if (stop_) stop_->RequestStop();
  }
  // Joined without the mutex, which the worker needs in order to finish; holding it would
  // deadlock.
  Join();
  std::lock_guard lock(mutex_);
  running_ = false;
  result_.reset();
}

void CheckSceneFile(const std::filesystem::path& path, std::string* reason) {
  auto refuse = [reason](std::string why) {
    if (reason) *reason = std::move(why);
    ThrowWrongFormat();
  };
  // Without O_NONBLOCK, opening a FIFO would wait for a writer before its type could be checked.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    const int e = errno;
    refuse(e == ENOENT ? "not found" : e == EACCES ? "permission denied" : std::strerror(e));
  }
  struct stat st {};
  const bool statted = fstat(fd, &st) == 0;
  ::close(fd);
  // st starts zeroed, so a failed fstat reads as "not a regular file".
  if (!statted || !S_ISREG(st.st_mode)) refuse(S_ISDIR(st.st_mode) ? "not a regular file (a folder)" : "not a regular file");
  if (st.st_size > kMaxSceneFileBytes)
    refuse(std::string("too large (") + std::to_string(st.st_size >> 20) + " MiB; a scene file has at most " +
           std::to_string(kMaxSceneFileBytes >> 20) + " MiB)");
}

}  // namespace player
