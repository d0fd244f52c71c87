#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <functional>
#include <map>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "document/load_stop.h"
#include "document/zq_error.h"
#include "platform/sys/event_loop.h"
#include "player/error_box.h"
#include "player/signal_watch.h"
#include "player/wallpaper_app.h"
#include "scene/render/frame_stop.h"
#include "scene/resman/document_budget.h"
#include "player_test_util.h"

using namespace std::chrono_literals;
using player::AppOptions;
using player::PlayerSettings;
using player::WallpaperApp;
using playertest::Mon;
using playertest::TempDir;

namespace {

AppOptions RecordingOptions(gfx::RecordingDevice** made) {
  AppOptions o;
  o.target.monitors = {Mon(0, 0, 320, 200)};
  o.target.windowRect = sys::Rect{0, 0, 320, 200};
  o.target.makeDevice = playertest::RecordingFactory(made);
  return o;
}

struct AppRig {
  TempDir dir;
  sys::EventLoop loop;
  PlayerSettings settings{dir.path() / "settings.reg"};
  gfx::RecordingDevice* device = nullptr;
  std::unique_ptr<WallpaperApp> app;

  explicit AppRig(AppOptions o = {}) {
    if (!o.target.makeDevice) o = RecordingOptions(&device);
    app = std::make_unique<WallpaperApp>(loop, settings, std::move(o));
    app->Player().SetSceneOpeners(playertest::TestSceneOpeners());
    loop.SetHandler([this](const sys::Message& m) { app->HostWindowProc(m); });
  }
  ~AppRig() { app.reset(); }
  void Send(uint32_t id) { loop.Send(sys::Message{id, 0, 0}); }
};

TEST(WallpaperApp, StartUpArmsTheFrameTimerAndLoadsTheScene) {
  AppRig rig;
  EXPECT_EQ(rig.app->SettingsKey(), "HKEY_CURRENT_USER\\Software\\Zentrova\\Loomcraft\\");
  ASSERT_TRUE(rig.app->InitHostWindow());
  EXPECT_TRUE(rig.loop.HasTimer(sys::kFrameTimerId));
  EXPECT_TRUE(rig.app->Player().HasScene());
  EXPECT_EQ(rig.app->Player().ResourceId(), player::kSceneResourceId);
  // Fresh profile: Fill, volume 100, muted, dialog shown.
  EXPECT_EQ(rig.app->Player().PicturePosition(), player::kPicFill);
  EXPECT_EQ(rig.app->Player().Volume(), 100);
  EXPECT_TRUE(rig.app->Player().Muted());
  EXPECT_EQ(rig.app->ShowDialog(), 1u);
  EXPECT_EQ(RenderContextSlot::Get(), rig.app->Player().SceneContext());
}

TEST(WallpaperApp, TimerTickRendersOneFrameAndRearms) {
  AppRig rig;
  ASSERT_TRUE(rig.app->InitHostWindow());
  rig.loop.KillTimer(sys::kFrameTimerId);
  rig.loop.Send(sys::Message{sys::msg::Timer, 7, 0});  // any id
  EXPECT_EQ(rig.app->Driver().GetStats().frames, 1u);
  EXPECT_TRUE(rig.loop.HasTimer(sys::kFrameTimerId));
  rig.Send(sys::msg::Paint);
  EXPECT_EQ(rig.app->Driver().GetStats().frames, 2u);
}

TEST(WallpaperApp, PauseStopsTimerAndFreesSceneResumeLoadsItAgain) {
  AppRig rig;
  ASSERT_TRUE(rig.app->InitHostWindow());
  rig.Send(sys::msg::Timer);
  const uint64_t framesBefore = rig.app->Driver().GetStats().frames;

  rig.Send(sys::msg::Pause);
  EXPECT_TRUE(rig.app->IsPaused());
  EXPECT_FALSE(rig.loop.HasTimer(sys::kFrameTimerId));
  EXPECT_FALSE(rig.app->Player().HasScene());
  EXPECT_EQ(RenderContextSlot::Get(), &rig.app->MainRenderContext());
  EXPECT_TRUE(rig.app->Driver().IsRenderingPaused());
  // A tick still queued, or a repaint, draws nothing and arms nothing.
  rig.Send(sys::msg::Timer);
  rig.Send(sys::msg::Paint);
  EXPECT_EQ(rig.app->Driver().GetStats().frames, framesBefore);
  EXPECT_FALSE(rig.loop.HasTimer(sys::kFrameTimerId));
  rig.Send(sys::msg::Pause);  // twice is once
  EXPECT_TRUE(rig.app->IsPaused());

  rig.Send(sys::msg::Resume);
  EXPECT_FALSE(rig.app->IsPaused());
  EXPECT_TRUE(rig.loop.HasTimer(sys::kFrameTimerId));
  EXPECT_TRUE(rig.app->Player().HasScene());
  EXPECT_EQ(rig.app->Player().SceneLoads(), 2u);
  rig.Send(sys::msg::Timer);
  EXPECT_EQ(rig.app->Driver().GetStats().frames, framesBefore + 1);
  EXPECT_EQ(rig.app->Player().LastPasses().size(), 1u);  // the scene is drawn again
}

TEST(WallpaperApp, CloseStopsEngineAndQuits) {
  AppRig rig;
  ASSERT_TRUE(rig.app->InitHostWindow());
  rig.Send(sys::msg::Close);
  EXPECT_TRUE(rig.app->IsDestroyed());
  EXPECT_FALSE(rig.app->Player().HasScene());
  EXPECT_FALSE(rig.loop.HasTimer(sys::kFrameTimerId));
  sys::Message m;
  EXPECT_FALSE(rig.loop.GetMessage(m));  // Quit
  EXPECT_EQ(m.wparam, 0u);
}

TEST(WallpaperApp, StartUpExceptionShowsTheErrorLineAndFails) {
  AppRig rig;
  player::SceneOpeners openers = playertest::TestSceneOpeners();
  openers.fromResource = [](int32_t) -> std::unique_ptr<ZQ_SlideShow_Light> { ThrowWrongFormat(); };
  rig.app->Player().SetSceneOpeners(openers);
  testing::internal::CaptureStderr();
  EXPECT_FALSE(rig.app->InitHostWindow());
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(err, "Driftpane Manager: Cannot open file: Wrong file format.\n");
  EXPECT_FALSE(rig.loop.HasTimer(sys::kFrameTimerId));
  EXPECT_FALSE(rig.app->Player().HasScene());
}

TEST(WallpaperApp, NoDeviceFailsWithoutTheErrorBox) {
  AppOptions o;
  o.target.monitors = {Mon(0, 0, 8, 8)};
  o.target.makeDevice = [](std::string* e) -> std::unique_ptr<gfx::Device> {
    *e = "no GL";
    return nullptr;
  };
  AppRig rig(std::move(o));
  testing::internal::CaptureStderr();
  EXPECT_FALSE(rig.app->InitHostWindow());
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(err.find("Driftpane Manager"), std::string::npos) << err;
  EXPECT_NE(err.find("no GL"), std::string::npos) << err;
}

TEST(WallpaperApp, SceneFileThatFailsLaterEndsWithErrorAndStatusOne) {
  TempDir files;
  AppOptions o = RecordingOptions(nullptr);
  o.sceneFile = files.path() / "missing.kwd";
  AppRig rig(std::move(o));
  ASSERT_TRUE(rig.app->InitHostWindow());  // the load runs on the loader thread
  testing::internal::CaptureStderr();
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (rig.app->Player().IsLoading() && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(1ms);
  rig.Send(sys::msg::Timer);  // the frame move takes the result
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find(player::ErrorBoxLine()), std::string::npos) << err;
  EXPECT_EQ(rig.app->ExitCode(), 1);
  EXPECT_EQ(rig.loop.Run(), 1);
}

// A scene file whose load would never end by itself, waited for before the
// first frame (as headless runs do): a close, a pause or SIGTERM arriving
// meanwhile ends the wait and calls the load off at its next checkpoint.
TEST(WallpaperApp, CloseOrPauseOrTerminateCallsOffTheLoadWaitedFor) {
  enum class Ask { Close, Pause, Terminate };
  for (Ask ask : {Ask::Close, Ask::Pause, Ask::Terminate}) {
    SCOPED_TRACE(int(ask));
    TempDir files;
    playertest::WriteAll(files.path() / "endless.kwd", "VRL");
    AppOptions o = RecordingOptions(nullptr);
    o.sceneFile = files.path() / "endless.kwd";
    o.waitForScene = true;
    AppRig rig(std::move(o));
    std::optional<player::SignalWatch> signals;
    if (ask == Ask::Terminate) signals.emplace(rig.loop);
    player::SceneOpeners openers = playertest::TestSceneOpeners();
    // Ends only by the checkpoint's throw.
    openers.fromFile = [](const std::filesystem::path&, player::LoadedScene&) {
      for (;;) {
        LoadCheckpoint();
        std::this_thread::sleep_for(1ms);
      }
    };
    rig.app->Player().SetSceneOpeners(openers);
    if (ask == Ask::Close) rig.loop.Post(sys::msg::Close);
    if (ask == Ask::Pause) rig.loop.Post(sys::msg::Pause);
    if (ask == Ask::Terminate) raise(SIGTERM);  // pending until the wait serves the signal descriptor
    ASSERT_TRUE(rig.app->InitHostWindow());
    EXPECT_FALSE(rig.app->Player().IsLoading()) << "the load was called off and joined";
    ASSERT_TRUE(rig.app->Player().Loader().CurrentStop());
    EXPECT_TRUE(rig.app->Player().Loader().CurrentStop()->StopRequested());
    EXPECT_FALSE(rig.app->Player().HasScene());
    if (ask == Ask::Pause) rig.loop.Post(sys::msg::Close);
    EXPECT_EQ(rig.loop.Run(), 0);
    EXPECT_TRUE(rig.app->IsDestroyed());
    EXPECT_EQ(rig.app->IsPaused(), ask == Ask::Pause);
  }
}

// A layer whose resources, made as its scene is put in place, take until
// the frame stop asks (at most a minute); the first call asks for what the
// test sends.
class EndlessResourcesLayer final : public ZQ_2D_Light {
 public:
  EndlessResourcesLayer(std::function<void()> onCreate, bool* stopSeen)
      : on_create_(std::move(onCreate)), stop_seen_(stopSeen) {}
  void CreateResources() override {
    ZQ_2D_Light::CreateResources();
    if (on_create_) std::exchange(on_create_, nullptr)();
    const auto end = std::chrono::steady_clock::now() + 60s;
    while (!FrameStopRequested() && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(1ms);
    *stop_seen_ = FrameStopRequested();
  }

 private:
  std::function<void()> on_create_;
  bool* stop_seen_;
};

// The scene waited for before the first frame is put in place (its
// objects made, their warm-ups run) under the frame stop: a close, a pause
// or SIGTERM meanwhile ends that work as it would a frame's.
TEST(WallpaperApp, CloseOrPauseOrTerminateEndsTheWarmUpsOfTheSceneWaitedFor) {
  enum class Ask { Close, Pause, Terminate };
  for (Ask ask : {Ask::Close, Ask::Pause, Ask::Terminate}) {
    SCOPED_TRACE(int(ask));
    TempDir files;
    playertest::WriteAll(files.path() / "slow.kwd", "VRL");
    AppOptions o = RecordingOptions(nullptr);
    o.sceneFile = files.path() / "slow.kwd";
    o.waitForScene = true;
    AppRig rig(std::move(o));
    std::optional<player::SignalWatch> signals;
    if (ask == Ask::Terminate) signals.emplace(rig.loop);
    bool stopSeen = false;
    player::SceneOpeners openers = playertest::TestSceneOpeners();
    openers.fromFile = [&rig, ask, &stopSeen](const std::filesystem::path&, player::LoadedScene& out) {
      auto root = std::make_unique<ZQ_SlideShow_Light>();
      auto slide = std::make_unique<ZQ_SlideContainer>();
      slide->SetLight(ZQ_SafePtr<ZQ_2D_Light>(std::make_unique<EndlessResourcesLayer>(
          [&rig, ask] {
            // Pending until the stop's poll serves the loop's descriptors.
            if (ask == Ask::Terminate) raise(SIGTERM);
            if (ask == Ask::Close) rig.loop.Post(sys::msg::Close);
            if (ask == Ask::Pause) rig.loop.Post(sys::msg::Pause);
          },
          &stopSeen)));
      root->Slides().emplace_back(std::move(slide));
      out.root = std::move(root);
      out.manager = ReleaseThreadDocResManager();
    };
    rig.app->Player().SetSceneOpeners(openers);
    ASSERT_TRUE(rig.app->InitHostWindow());
    EXPECT_TRUE(stopSeen) << "the scene's making was given up";
    if (ask == Ask::Pause) rig.loop.Post(sys::msg::Close);
    EXPECT_EQ(rig.loop.Run(), 0);
    EXPECT_TRUE(rig.app->IsDestroyed());
    EXPECT_EQ(rig.app->IsPaused(), ask == Ask::Pause);
  }
}

// A layer whose step ends only when the frame is given up; the first step
// asks for what the test sends, so it arrives while the frame runs.
class EndlessStepLayer final : public ZQ_2D_Light {
 public:
  explicit EndlessStepLayer(std::function<void()> onStep) : on_step_(std::move(onStep)) {}
  void Update(double) override {
    if (on_step_) std::exchange(on_step_, nullptr)();
    // Bounded, so that a stop that never comes fails the test instead of
    // hanging it.
    const auto end = std::chrono::steady_clock::now() + 60s;
    while (!FrameStopRequested() && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(1ms);
  }

 private:
  std::function<void()> on_step_;
};

TEST(WallpaperApp, CloseOrPauseOrTrayExitOrTerminateDuringAFrameGivesItUp) {
  enum class Ask { Close, Pause, TrayExit, Terminate };
  for (Ask ask : {Ask::Close, Ask::Pause, Ask::TrayExit, Ask::Terminate}) {
    SCOPED_TRACE(int(ask));
    AppRig rig;
    std::optional<player::SignalWatch> signals;
    if (ask == Ask::Terminate) signals.emplace(rig.loop);
    player::SceneOpeners openers = playertest::TestSceneOpeners();
    openers.fromResource = [&rig, ask](int32_t) {
      auto root = std::make_unique<ZQ_SlideShow_Light>();
      auto slide = std::make_unique<ZQ_SlideContainer>();
      slide->SetLight(ZQ_SafePtr<ZQ_2D_Light>(std::make_unique<EndlessStepLayer>([&rig, ask] {
        // Pending until the frame serves the loop's descriptors.
        if (ask == Ask::Terminate) raise(SIGTERM);
        if (ask == Ask::Close) rig.loop.Post(sys::msg::Close);
        if (ask == Ask::Pause) rig.loop.Post(sys::msg::Pause);
        if (ask == Ask::TrayExit) rig.loop.Post(sys::msg::Command, sys::cmd::Exit);
      })));
      root->Slides().emplace_back(std::move(slide));
      return root;
    };
    rig.app->Player().SetSceneOpeners(openers);
    ASSERT_TRUE(rig.app->InitHostWindow());
    rig.loop.KillTimer(sys::kFrameTimerId);
    rig.Send(sys::msg::Timer);
    EXPECT_EQ(rig.app->Driver().GetStats().givenUp, 1u);
    EXPECT_EQ(rig.app->Driver().GetStats().frames, 0u) << "a frame given up is not shown";
    if (ask == Ask::Pause) {
      rig.loop.Post(sys::msg::Close);
    } else {
      EXPECT_FALSE(rig.app->IsDestroyed()) << "handled by the loop, not inside the frame";
    }
    EXPECT_EQ(rig.loop.Run(), 0);
    EXPECT_TRUE(rig.app->IsDestroyed());
    EXPECT_EQ(rig.app->IsPaused(), ask == Ask::Pause);
  }
}

// The renderer-thread trials as the app runs them (a scripted timer; the
// interval is SleepTime 1's 30 ms, which only 4 threads keep): a pause or
// a close during a trial gives it up and makes nothing; the resume goes on
// from the trial given up, chooses on the medians of every trial the rounds
// need, and then starts as a start does.
TEST(WallpaperApp, APauseDuringTheThreadTrialsLeavesTheStartToTheResumeWhichGoesOnWithThem) {
  enum class Ask { Pause, Close };
  // The fill rate is the process's: the nominal one again however the test ends.
  struct NominalAgain {
    ~NominalAgain() { DocumentBudget::SetFillRate(DocumentBudget::kNominalFillRate); }
  } nominal;
  for (Ask ask : {Ask::Pause, Ask::Close}) {
    SCOPED_TRACE(ask == Ask::Pause ? "pause" : "close");
    gfx::RecordingDevice* device = nullptr;
    AppOptions o = RecordingOptions(&device);
    o.chooseRenderThreads = true;
    o.trialCounts = {1, 2, 4};
    o.sizeDrawnArea = true;
    std::vector<uint32_t> calls;
    AppRig* rigAt = nullptr;
    const std::map<uint32_t, double> seconds = {{1, 0.050}, {2, 0.040}, {4, 0.020}};
    o.trialTimer = [&](uint32_t n) {
      calls.push_back(n);
      if (calls.size() == 5) {
        rigAt->loop.Post(ask == Ask::Pause ? sys::msg::Pause : sys::msg::Close);
        // As a trial's frames do: given up once the frame stop sees it.
        const auto end = std::chrono::steady_clock::now() + 60s;
        while (!FrameStopRequested() && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(1ms);
        return player::TrialOutcome{player::TrialOutcome::Kind::GivenUp, 0, 0};
      }
      return player::TrialOutcome{player::TrialOutcome::Kind::Timed, seconds.at(n), 1e8 * n};
    };
    AppRig rig(std::move(o));
    rigAt = &rig;
    ASSERT_TRUE(rig.app->InitHostWindow());
    EXPECT_EQ(calls, (std::vector<uint32_t>{1, 2, 4, 1, 2}));
    ASSERT_TRUE(rig.app->Trials());
    EXPECT_EQ(rig.app->Trials()->GetState(), player::ThreadTrials::State::Running);
    EXPECT_EQ(rig.app->Trials()->Result().chosen, 0u) << "nothing chosen on the trials so far";
    EXPECT_FALSE(rig.app->EngineStarted());
    EXPECT_EQ(device, nullptr) << "no device made with a count not chosen";
    EXPECT_FALSE(rig.app->Player().HasScene());
    if (ask == Ask::Close) {
      EXPECT_EQ(rig.loop.Run(), 0);
      EXPECT_TRUE(rig.app->IsDestroyed());
      EXPECT_EQ(device, nullptr);
      EXPECT_EQ(calls.size(), 5u);
      continue;
    }
    sys::Message m;
    while (!rig.app->IsPaused() && rig.loop.PeekMessage(m)) rig.loop.Dispatch(m);
    ASSERT_TRUE(rig.app->IsPaused());
    EXPECT_EQ(device, nullptr);

    testing::internal::CaptureStderr();
    rig.Send(sys::msg::Resume);
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(calls, (std::vector<uint32_t>{1, 2, 4, 1, 2, 2, 4, 1, 2, 4})) << "the one given up, then the rest";
    EXPECT_EQ(rig.app->Trials()->GetState(), player::ThreadTrials::State::Done);
    EXPECT_EQ(rig.app->Trials()->Result().chosen, 4u);
    EXPECT_NE(said.find("driftpane: 4 renderer threads (frame time 1: 50 ms, 2: 40 ms, 4: 20 ms; 1 trial given up for "
                        "a pause or a close and played again; LP_NUM_THREADS=N sets the count)"),
              std::string::npos)
        << said;
    // The drawn area from the fill the chosen count's trials measured.
    EXPECT_EQ(DocumentBudget::FillRate(), 4e8);
    EXPECT_NE(said.find("driftpane: a frame draws at most 6250 screens of 320x200 of quads (the renderer blends 400 "
                        "million pixels a second)"),
              std::string::npos)
        << said;
    EXPECT_TRUE(rig.app->EngineStarted());
    ASSERT_NE(device, nullptr);
    EXPECT_TRUE(rig.app->Player().HasScene());
    EXPECT_TRUE(rig.loop.HasTimer(sys::kFrameTimerId));
    rig.loop.KillTimer(sys::kFrameTimerId);
    rig.Send(sys::msg::Timer);
    EXPECT_EQ(rig.app->Driver().GetStats().frames, 1u);
    // A later pause and resume load the scene again; the trials are not run again.
    rig.Send(sys::msg::Pause);
    rig.Send(sys::msg::Resume);
    EXPECT_EQ(calls.size(), 10u);
    EXPECT_EQ(rig.app->Player().SceneLoads(), 2u);
    rig.Send(sys::msg::Close);
    EXPECT_TRUE(rig.app->IsDestroyed());
  }
}

TEST(ErrorBox, HeadlessWritesOneLine) {
  TempDir dir;
  const auto file = dir.path() / "err.txt";
  std::FILE* f = std::fopen(file.c_str(), "w");
  ASSERT_NE(f, nullptr);
  player::ShowErrorBox(nullptr, f);
  std::fclose(f);
  EXPECT_EQ(playertest::ReadAll(file), "Driftpane Manager: Cannot open file: Wrong file format.\n");
}

TEST(SignalWatch, TerminateAndInterruptBecomeClose) {
  sys::EventLoop loop;
  {
    player::SignalWatch watch(loop);
    ASSERT_TRUE(watch.Active());
    for (int sig : {SIGTERM, SIGINT}) {
      raise(sig);
      sys::Message m;
      const auto deadline = std::chrono::steady_clock::now() + 10s;
      bool got = false;
      while (!got && std::chrono::steady_clock::now() < deadline) got = loop.PeekMessage(m);
      ASSERT_TRUE(got);
      EXPECT_EQ(m.id, sys::msg::Close);
    }
    EXPECT_EQ(watch.Received(), 2u);
    // Still pending when the watch ends: taken, not delivered the default way.
    raise(SIGTERM);
  }
  SUCCEED();
}

}  // namespace
