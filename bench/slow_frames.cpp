// How soon the player ends when it is terminated during the slowest frame
// a document can ask for: a document of bursts at their count cap with
// large particles over the default scene is written through the Save
// routines, the player plays it headless (--fast, 1280x720), and SIGTERM
// is sent while a frame is under way; the time from the signal to the
// player's exit is printed for each delay, beside the time the player
// took for its frames (the time between the frames it wrote).
// bench_slow_frames PLAYER [--bursts N (16)] [--size S (3000)] [--keep DIR]
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "classes/all_classes.h"
#include "document/archive.h"
#include "particles/systems/burst.h"
#include "platform/gfx/image_write.h"
#include "scene/resman/doc_res_manager.h"
#include "scene/slides/scene_opener.h"
#include "scene/slides/slide_container.h"
#include "scene/slides/slide_show.h"
#include "tools/scenebuild/default_scene.h"
#include "tools/scenebuild/underwater_picture.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

std::vector<uint8_t> SlowDocument(uint32_t bursts, unsigned size) {
  RegisterAllClasses();
  scenebuild::SceneParts parts = scenebuild::MakeDefaultScene(
      gfx::EncodeJpeg(scenebuild::MakeUnderwaterPicture(320, 180), 90), scenebuild::kSeedSpritePictures);
  auto& list = parts.root->Slides().front()->FirstConstructors();
  for (uint32_t i = 0; i < bursts; ++i) {
    auto burst = std::make_unique<TPX_BurstPtclSys>();
    burst->Count().Store(0xFFFFFFFFu);
    burst->Appearance().ImageSet().MutableValue().frames.emplace_back(
        FileLinkKey{tpx_string(scenebuild::kBubblePictureName), 0});
    burst->Appearance().Size().Store(size);
    list.insert(list.begin(), std::move(burst));
  }
  return SaveSceneDocument(*parts.root, *parts.manager);
}

size_t FramesIn(const fs::path& dir) {
  size_t n = 0;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(dir, ec)) n += e.path().extension() == ".png";
  return n;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: bench_slow_frames PLAYER [--bursts N] [--size S] [--keep DIR]\n");
    return 2;
  }
  const std::string player = argv[1];
  uint32_t bursts = 16;
  unsigned size = 3000;
  fs::path dir = fs::temp_directory_path() / ("dp_slow_frames_" + std::to_string(getpid()));
  for (int i = 2; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--bursts") == 0) bursts = uint32_t(std::atoi(argv[i + 1]));
    else if (std::strcmp(argv[i], "--size") == 0) size = unsigned(std::atoi(argv[i + 1]));
    else if (std::strcmp(argv[i], "--keep") == 0) dir = argv[i + 1];
  }
  fs::create_directories(dir);
  const fs::path scene = dir / "slow.kwd";
  {
    const std::vector<uint8_t> bytes = SlowDocument(bursts, size);
    WriteBuffer out;
    out.Append(bytes.data(), bytes.size());
    if (!out.SaveToFile(scene)) return 1;
  }
  std::printf("%u bursts at their count cap, particle size %u, 1280x720 --fast\n", bursts, size);
  // The player's frames: the time between frames while nobody stops it.
  for (double delay : {0.0, 1.5, 4.0, 8.0}) {
    const fs::path frames = dir / ("frames_" + std::to_string(int(delay * 10)));
    fs::remove_all(frames);
    const std::string out = frames.string(), path = scene.string();
    std::vector<const char*> args = {player.c_str(), "--headless", "--fast", "--frames", "1000", "--size",
                                     "1280x720",     "--out",      out.c_str(), path.c_str(), nullptr};
    pid_t pid = 0;
    const auto start = Clock::now();
    if (posix_spawn(&pid, player.c_str(), nullptr, nullptr, const_cast<char* const*>(args.data()), environ) != 0) {
      std::fprintf(stderr, "bench_slow_frames: cannot start %s\n", player.c_str());
      return 1;
    }
    // Signalled `delay` seconds after its first frame was written, or at
    // once: a frame is under way then.
    if (delay > 0) {
      while (FramesIn(frames) == 0 && Clock::now() - start < std::chrono::seconds(120))
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    }
    const double firstFrame = std::chrono::duration<double>(Clock::now() - start).count();
    std::this_thread::sleep_for(std::chrono::duration<double>(delay));
    const size_t written = FramesIn(frames);
    const auto signalled = Clock::now();
    kill(pid, SIGTERM);
    int status = 0;
    waitpid(pid, &status, 0);
    const double exitAfter = std::chrono::duration<double>(Clock::now() - signalled).count();
    const double played = std::chrono::duration<double>(signalled - start).count();
    std::printf("signalled %5.1f s after start (%zu frames written, the first by %.1f s): exited %.3f s later, %s\n",
                played, written, firstFrame, exitAfter,
                WIFEXITED(status) ? ("status " + std::to_string(WEXITSTATUS(status))).c_str() : "by a signal");
    std::fflush(stdout);
  }
  return 0;
}
