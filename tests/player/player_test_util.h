#pragma once
// Helpers of the player tests: temporary folders, a player on a recording
// device, and running the built program.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "classes/all_classes.h"
#include "scene/resman/doc_res_manager.h"
#include "document/safe_ptr.h"
#include "platform/gfx/image.h"
#include "platform/gfx/image_write.h"
#include "platform/gfx/recording_device.h"
#include "tests/common/doc_fixtures.h"
#include "tests/common/time_limits.h"
#include "player/frame_driver.h"
#include "player/wallpaper_player.h"
#include "scene/layer/zq_2d_light.h"
#include "scene/render/current_device.h"
#include "scene/slides/scene_opener.h"
#include "scene/slides/slide_container.h"
#include "scene/slides/slide_show.h"
#include "tests/common/temp_files.h"

extern char** environ;

namespace playertest {

using testsupport::ReadAll;
using testsupport::TempDir;
using testsupport::WriteAll;

inline sys::Monitor Mon(int32_t l, int32_t t, int32_t r, int32_t b) { return sys::Monitor{sys::Rect{l, t, r, b}, "", false}; }

// A factory for recording devices that remembers the last one made.
inline player::FrameDriver::DeviceFactory RecordingFactory(gfx::RecordingDevice** made, uint32_t w = 320,
                                                           uint32_t h = 200) {
  return [made, w, h](std::string*) -> std::unique_ptr<gfx::Device> {
    auto d = std::make_unique<gfx::RecordingDevice>(w, h);
    if (made) *made = d.get();
    return d;
  };
}

// A one-slide scene with a plain layer showing an 800 x 600 picture the
// document carries, read by the document opener like any other.
inline std::unique_ptr<ZQ_SlideShow_Light> OpenTestScene() {
  RegisterAllClasses();
  static const std::vector<uint8_t> bytes = [] {
    gfx::Pixels grey;
    grey.width = 800;
    grey.height = 600;
    grey.rgba.assign(size_t(800) * 600 * 4, 0x80);
    const std::vector<uint8_t> png = gfx::EncodePng(grey);
    ZQ_SlideShow_Light root;
    ZQ_DocResManager manager;
    ScopedDocResManager slot(&manager);
    auto slide = std::make_unique<ZQ_SlideContainer>();
    auto layer = MakeSafe<ZQ_2D_Light>();
    ResourceRecord picture(u"grey.png");
    picture.SetData(png.data(), uint32_t(png.size()));
    layer->ImageLink().SetKey(manager.AddImageRecord(picture).Key());
    slide->SetLight(std::move(layer));
    root.Slides().emplace_back(std::move(slide));
    return SaveSceneDocument(root, manager);
  }();
  return LoadSceneFromMemory(bytes);
}

// The test scene for the embedded document and for every scene file that
// is a readable regular file.
inline player::SceneOpeners TestSceneOpeners() {
  player::SceneOpeners o;
  o.fromResource = [](int32_t) { return OpenTestScene(); };
  o.fromFile = [](const std::filesystem::path& path, player::LoadedScene& out) {
    player::CheckSceneFile(path);
    out.root = OpenTestScene();
    out.manager = ReleaseThreadDocResManager();
  };
  return o;
}

struct PlayerRig {
  player::FrameDriver driver;
  player::WallpaperPlayer player;
  gfx::RecordingDevice* device = nullptr;

  PlayerRig() { player.SetSceneOpeners(TestSceneOpeners()); }

  ~PlayerRig() { SetCurrentDevice(nullptr); }

  bool Init(const sys::MonitorList& monitors, const sys::Rect& window) {
    player::WallpaperPlayer::DeviceTarget t;
    t.monitors = monitors;
    t.windowRect = window;
    t.makeDevice = RecordingFactory(&device, uint32_t(window.Width()), uint32_t(window.Height()));
    return player.InitDevice(driver, t);
  }

  size_t CountCalls(const std::string& text) const {
    size_t n = 0;
    for (const std::string& c : device->Calls()) n += c == text;
    return n;
  }
};

// The built program as a child process: no display unless `display` is
// given, its own settings and runtime folders under `home`, output to files
// there, working directory `home`; `extraEnv` ("NAME=value") on top.
inline pid_t SpawnProgram(const std::vector<std::string>& args, const std::filesystem::path& home,
                          const std::string& display = "", const std::vector<std::string>& extraEnv = {}) {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    std::string_view v(*e);
    if (v.starts_with("DISPLAY=") || v.starts_with("XDG_CONFIG_HOME=") || v.starts_with("XDG_RUNTIME_DIR=")) continue;
    env.emplace_back(v);
  }
  env.push_back("XDG_CONFIG_HOME=" + (home / "config").string());
  env.push_back("XDG_RUNTIME_DIR=" + home.string());
  if (!display.empty()) env.push_back("DISPLAY=" + display);
  for (const std::string& e : extraEnv) {
    const std::string name = e.substr(0, e.find('=') + 1);
    std::erase_if(env, [&](const std::string& v) { return v.starts_with(name); });
    env.push_back(e);
  }
  std::vector<char*> envp;
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::vector<std::string> argvs = {DP_DRIFTPANE_PROGRAM};
  argvs.insert(argvs.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& a : argvs) argv.push_back(a.data());
  argv.push_back(nullptr);
  const std::string outFile = (home / ".stdout").string(), errFile = (home / ".stderr").string();
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 1, outFile.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
  posix_spawn_file_actions_addopen(&fa, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
  posix_spawn_file_actions_addchdir_np(&fa, home.c_str());
  pid_t pid = -1;
  const int rc = posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&fa);
  EXPECT_EQ(rc, 0) << argv[0];
  return rc == 0 ? pid : -1;
}

// Exit status (128 + signal when killed); -1 when it did not end in time
// (it is killed then). The limit is scaled for slow builds (time_limits.h).
inline int WaitProgram(pid_t pid, std::chrono::milliseconds timeout = std::chrono::seconds(60)) {
  if (pid <= 0) return -1;
  const auto deadline = std::chrono::steady_clock::now() + testsupport::TimeLimit(timeout);
  int ws = 0;
  while (waitpid(pid, &ws, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid, SIGKILL);
      waitpid(pid, &ws, 0);
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return WIFEXITED(ws) ? WEXITSTATUS(ws) : 128 + WTERMSIG(ws);
}

struct Outcome {
  int status = -1;
  std::string out, err;
};

// Runs the program to its end in a fresh output state.
inline Outcome RunProgram(const std::vector<std::string>& args, const std::filesystem::path& home,
                          const std::string& display = "") {
  std::error_code ec;
  std::filesystem::remove(home / ".stdout", ec);
  std::filesystem::remove(home / ".stderr", ec);
  Outcome o;
  o.status = WaitProgram(SpawnProgram(args, home, display));
  o.out = ReadAll(home / ".stdout");
  o.err = ReadAll(home / ".stderr");
  return o;
}

// Scene files in `dir` that cannot be opened, one of each kind the program
// tells apart before it shows anything: (file name, the reason it gives).
inline std::vector<std::pair<std::string, std::string>> UnopenableSceneFiles(const std::filesystem::path& dir) {
  WriteAll(dir / "empty.kwd", "");
  const std::vector<uint8_t> cut = Bytes().Str(u"VRL v 4.0.0").Str(u"ZQ_SlideShow_Light").U8(1).Data();
  WriteAll(dir / "cut.kwd", std::string(cut.begin(), cut.end()));
  std::filesystem::create_directories(dir / "folder.kwd");
  return {{"missing.kwd", "not found"},
          {"empty.kwd", "empty, not a scene document"},
          {"cut.kwd", "damaged at byte 66"},
          {"folder.kwd", "not a regular file (a folder)"}};
}

// What the program itself wrote on stderr: a sanitizer build appends
// LeakSanitizer's list of the suppressions it used (the toolkit's libraries),
// which is cut off.
inline std::string ProgramLines(std::string err) {
  const size_t at = err.find("-----------------------------------------------------\nSuppressions used:");
  if (at != std::string::npos) err.resize(at);
  return err;
}

}  // namespace playertest
