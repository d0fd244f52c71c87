#pragma once
// Opening a scene file by path on a loader thread. The thread sets up its own
// per-thread state, opens the document and leaves the result for the player,
// which takes it at its next frame move. Only one load runs at a time; a new
// one (or Stop) calls the running one off, waits for it to end and drops its
// result. A load called off ends at its next record or picture.
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "document/load_stop.h"
#include "scene/render/render_context.h"
#include "scene/slides/slide_show.h"

class ZQ_DocResManager;

namespace player {

struct LoadedScene {
  std::filesystem::path path;
  bool ok = false;
  std::string error;   // what the opener reported when !ok
  std::string reason;  // why, in a few words for the log ("not found", "damaged at byte 120")
  // The loader thread's render context, current there while opening.
  std::unique_ptr<RenderContext> context;
  std::unique_ptr<ZQ_SlideShow_Light> root;
  // The loader thread's document manager, installed on the drawing thread
  // with the root.
  std::shared_ptr<ZQ_DocResManager> manager;
};

class SceneLoader {
 public:
  // Fills the result; throws (ZQ_Error or anything else) when the file
  // cannot be opened.
  using Job = std::function<void(const std::filesystem::path& path, LoadedScene& out)>;

  SceneLoader() = default;
  ~SceneLoader();
  SceneLoader(const SceneLoader&) = delete;
  SceneLoader& operator=(const SceneLoader&) = delete;

  void Start(std::filesystem::path path, Job job);
  // Runs on the loader thread each time a load has ended and its result
  // (if it is still wanted) can be taken; set before Start.
  void SetFinishedCallback(std::function<void()> callback) { finished_ = std::move(callback); }
  // Non-blocking: the finished result, once.
  std::optional<LoadedScene> TakeFinished();
  // Blocks until the running load has ended; its result, once.
  std::optional<LoadedScene> Wait();
  bool Busy() const;
  // Calls the running load off (it ends at its next checkpoint), waits for
  // it and drops its result.
  void Stop();
  // The running load's stop (null when none was started): its checkpoints
  // count what the load read.
  std::shared_ptr<LoadStop> CurrentStop() const;

 private:
  void Join();

  mutable std::mutex mutex_;
  std::condition_variable done_;
  std::thread thread_;
  bool running_ = false;
  uint64_t generation_ = 0;
  std::optional<LoadedScene> result_;
  std::shared_ptr<LoadStop> stop_;
  std::function<void()> finished_;
};

// A scene file must be a readable regular file of at most 256 MiB; anything
// else throws ZQ_Error before the opener reads a byte, saying why in
// `reason` first (when given).
inline constexpr int64_t kMaxSceneFileBytes = int64_t(256) << 20;
void CheckSceneFile(const std::filesystem::path& path, std::string* reason = nullptr);

}  // namespace player
