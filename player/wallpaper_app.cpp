#include "player/wallpaper_app.h"

#include <algorithm>
#include <cstdio>
#include <exception>

#include "document/zq_error.h"
#include "platform/gfx/fill_rate.h"
#include "platform/gfx/gl_device.h"
#include "platform/sys/audio_temp_dir.h"
#include "platform/sys/x11_desktop.h"
#include "platform/sys/xdg_paths.h"
#include "player/error_box.h"
#include "player/render_thread_probe.h"
#include "player/settings_dialog.h"
#include "player/sound_services.h"
#include "player/tray.h"
#include "player/ui_strings.h"
#include "scene/render/current_device.h"
#include "scene/resman/document_budget.h"

namespace player {

WallpaperApp::WallpaperApp(sys::EventLoop& loop, PlayerSettings& settings, AppOptions options)
    : loop_(loop), settings_(settings), options_(std::move(options)),
      renderContext_(std::make_unique<RenderContext>()),
      player_(std::make_unique<WallpaperPlayer>()) {
  if (!options_.shell) {
    own_shell_ = std::make_unique<sys::X11ShellWindows>();
    options_.shell = own_shell_.get();
  }
  desktop_ = std::make_unique<ZQ_Desktop>(*options_.shell);
  if (options_.program.empty()) options_.program = sys::ProgramPath();
  if (!options_.pacedByTimer) driver_.SetClock([this] { return simulatedTime_; });
  player_->SetLoadFailedHandler([this](const std::string&) { FailWithErrorBox(); });
  // A finished load wakes the loop (a message nobody handles), so a frame
  // or a wait sees it without polling.
  player_->SetLoadFinishedCallback([this] { loop_.Post(sys::msg::Null); });
  // sound: the playlist tells the loop when a file has ended.
  player_->SetPlaylistTarget(&loop_);
  frame_stop_.SetPoll([this] {
    loop_.ServeReady();
    return StopPosted();
  });
}

bool WallpaperApp::StopPosted() const {
  return loop_.HasPosted(sys::msg::Close) || loop_.HasPosted(sys::msg::Quit) || loop_.HasPosted(sys::msg::Pause) ||
         loop_.HasPosted(sys::msg::Destroy) || loop_.HasPosted(sys::msg::Command, sys::cmd::Exit);
}

WallpaperApp::~WallpaperApp() {
  tray_.reset();
  settings_dialog_.reset();
  player_.reset();
  // sound: the device closes once the scene and the playlist are gone; the
  // audio folder goes with its files.
  CloseDirectSound();
  sys::ReleaseAudioTempDir();
  renderContext_.reset();
  driver_.DestroyDevice();
  SetCurrentDevice(nullptr);
}

ui::Toolkit* WallpaperApp::DesktopToolkit() {
  if (options_.desktop && !toolkit_tried_) {
    toolkit_tried_ = true;
    toolkit_ = ui::Toolkit::Open(loop_, &toolkit_why_);
  }
  return toolkit_.get();
}

ui::DialogWindow& WallpaperApp::SetSettingsDialog(std::unique_ptr<ui::DialogWindow> window) {
  settings_dialog_ = std::move(window);
  return *settings_dialog_;
}

std::unique_ptr<ui::DialogWindow> WallpaperApp::MakeDialogWindow(const ui::DialogTemplate& dialog, std::string* why) {
  if (options_.makeDialog) return options_.makeDialog(dialog, why);
  if (ui::Toolkit* toolkit = DesktopToolkit()) return ui::CreateDialogWindow(*toolkit, dialog, why);
  // Headless runs have no dialog and need not say so.
  if (why) *why = options_.desktop ? toolkit_why_ : std::string();
  return nullptr;
}

ui::TrayIcon* WallpaperApp::MakeTrayIcon() {
  if (tray_tried_ || destroyed_) return tray_.get();
  tray_tried_ = true;
  std::string why;
  if (options_.makeTray) tray_ = options_.makeTray(loop_, &why);
  else if (ui::Toolkit* toolkit = DesktopToolkit())
    tray_ = ui::CreateTrayIcon(*toolkit, LoadTrayIconPicture(), &why);
  return tray_.get();
}

void WallpaperApp::FailWithErrorBox() {
  ShowErrorBox(DesktopToolkit());
  exitCode_ = 1;
  loop_.Post(sys::msg::Close);
}

bool WallpaperApp::ReadShowDialogSetting() {
  // A key that cannot be made leaves the defaults, said once by the file
  // layer; the start goes on.
  settings_.CreateKey();
  showDialog_ = settings_.ReadShowDialog();
  SelectUiLanguage(0);
  return true;
}

bool WallpaperApp::ChooseRenderThreads() {
  if (trials_ && trials_->GetState() == ThreadTrials::State::Done) return true;
  ThreadProbeTarget t;
  t.monitors = options_.target.monitors;
  t.width = uint32_t(std::max(0, options_.target.windowRect.Width()));
  t.height = uint32_t(std::max(0, options_.target.windowRect.Height()));
  t.picturePosition = settings_.PicPos();
  t.sceneFile = options_.sceneFile;
  if (options_.pacedByTimer) t.intervalSeconds = FrameTimerInterval(settings_.SleepTime()).count() / 1000.0;
  // Made once: trials given up are played again from where they stopped.
  if (!trials_) trials_ = options_.trialTimer ? ThreadTrials(options_.trialCounts, t.intervalSeconds) : MakeThreadTrials(t);
  // The trial frames are the scene's own: a signal or a close that comes
  // meanwhile gives them up as it does the player's frames.
  frame_stop_.Restart();
  ScopedFrameStop stopping(&frame_stop_);
  if (ProbeRenderThreads(t, *trials_, options_.trialTimer) != ThreadTrials::State::Done) return false;
  const ThreadProbeResult& r = trials_->Result();
  if (r.chosen) std::fprintf(stderr, "%s\n", DescribeProbe(r).c_str());
  return true;
}

void WallpaperApp::SizeDrawnArea() {
  if (!options_.sizeDrawnArea || drawnAreaSized_ || !driver_.Device()) return;
  drawnAreaSized_ = true;
  const gfx::SurfaceDesc screen = driver_.Device()->GetBackBufferDesc();
  // The trials measured the fill on the count chosen; a hardware driver,
  // or a count the user set, is measured here on the player's own device.
  double fill = trials_ ? trials_->Result().fillRate : 0.0;
  if (!(fill > 0.0))
    if (auto* gl = dynamic_cast<gfx::GlDevice*>(driver_.Device()))
      fill = gfx::MeasureFillRate(*gl, screen.width, screen.height).pixelsPerSecond;
  if (!(fill > 0.0)) return;
  DocumentBudget::SetFillRate(fill);
  const double screens = DocumentBudget::DrawnScreensFor(fill, double(screen.width) * double(screen.height));
  std::fprintf(stderr,
               "driftpane: a frame draws at most %.0f screens of %ux%u of quads (the renderer blends %.0f million "
               "pixels a second)\n",
               screens, screen.width, screen.height, fill / 1e6);
}

bool WallpaperApp::StartEngine() {
  // Before the sound starts and the device exists: the trial frames play
  // silently on devices of their own. Given up for a pause, they go on at
  // the resume, and the rest waits for them; given up for a close, the
  // program ends.
  if (options_.chooseRenderThreads && !ChooseRenderThreads()) return true;
  engineStarted_ = true;
  RenderContextSlot::Set(renderContext_.get());
  // sound: start the sound device (its result does not matter).
  StartDirectSound(options_.soundDevice);
  std::string why;
  if (!player_->InitDevice(driver_, options_.target, &why)) {
    std::fprintf(stderr, "driftpane: no drawing device: %s\n", why.c_str());
    return false;
  }
  SizeDrawnArea();
  if (options_.sceneFile) {
    player_->OpenSceneFile(*options_.sceneFile);
    if (options_.waitForScene && WaitForSceneLoad()) {
      // Putting the scene in place runs its warm-ups: a close, a pause or a
      // signal meanwhile ends them as it gives a frame up.
      frame_stop_.Restart();
      ScopedFrameStop stopping(&frame_stop_);
      player_->FinishSceneFileLoad();
    }
  } else {
    player_->LoadFromResource(kSceneResourceId);
  }
  player_->SetPicturePosition(settings_.PicPos());
  player_->ApplyVolume(settings_.SoundVolume(), settings_.Mute() != 0);
  if (host_) host_->Show();
  return true;
}

bool WallpaperApp::WaitForSceneLoad() {
  loop_.ServeUntil([&] { return !player_->IsLoading() || StopPosted(); });
  if (!player_->IsLoading()) return true;
  // The message that ended the wait is handled once the loop runs.
  player_->DeleteScene();
  return false;
}

bool WallpaperApp::StopEngine() {
  player_->DeleteScene();
  RenderContextSlot::Set(renderContext_.get());
  return true;
}

bool WallpaperApp::InitHostWindow() {
  try {
    if (!ReadShowDialogSetting() || !StartEngine()) return false;
    // Without a tray the dialog is the only control: it is shown whatever
    // "Show dialog" says, and the way back to it is told once.
    const bool tray = MakeTrayIcon() != nullptr;
    if (!tray && (options_.desktop || options_.makeTray))
      std::fprintf(stderr, "driftpane: no tray is available; driftpane --settings opens the settings dialog\n");
    if (!CreateSettingsDialog(*this, !tray) || !AddTrayIcon(*this)) return false;
  } catch (const ZQ_Error& e) {
    // The box says the rest; a more precise reason goes to the log.
    if (e.Message() != kWrongFileFormat) std::fprintf(stderr, "driftpane: %s\n", e.Utf8().c_str());
    ShowErrorBox(DesktopToolkit());
    return false;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "driftpane: %s\n", e.what());
    ShowErrorBox(DesktopToolkit());
    return false;
  }
  ArmFrameTimer();
  return true;
}

void WallpaperApp::ArmFrameTimer() {
  const auto interval = FrameTimerInterval(settings_.SleepTime());
  if (options_.pacedByTimer) {
    loop_.SetTimer(sys::kFrameTimerId, interval);
  } else {
    loop_.Post(sys::msg::Timer, sys::kFrameTimerId);
  }
}

void WallpaperApp::OnFrameTimer() {
  frame_stop_.Restart();
  bool drawn = false;
  {
    ScopedFrameStop stopping(&frame_stop_);
    drawn = driver_.Render3DEnvironment();
  }
  if (!options_.pacedByTimer) simulatedTime_ += FrameTimerInterval(settings_.SleepTime()).count() / 1000.0;
  if (drawn && afterFrame_ && driver_.Device()) afterFrame_(*driver_.Device());
}

void WallpaperApp::PauseWallpaper() {
  if (paused_ || destroyed_) return;
  paused_ = true;
  loop_.KillTimer(sys::kFrameTimerId);
  // The wallpaper goes at once: its last frame is not left on the screen
  // while the scene is freed.
  if (host_) host_->Hide();
  // sound: stop the playlist and the sound objects.
  StopPlaylist();
  if (sound::Device* d = SoundDevice()) d->StopAll();
  StopEngine();
  driver_.Pause(true, true);
  RemoveTrayIcon(*this);
}

void WallpaperApp::ResumeWallpaper() {
  if (!paused_ || destroyed_) return;
  paused_ = false;
  driver_.Pause(false, false);
  if (!engineStarted_) {
    // A pause came during the renderer-thread trials: they go on now, then
    // the device and the scene are made as at the start.
    // It ends as a start that fails would.
    bool threw = true, started = false;
    try {
      started = StartEngine();
      threw = false;
    } catch (const ZQ_Error& e) {
      if (e.Message() != kWrongFileFormat) std::fprintf(stderr, "driftpane: %s\n", e.Utf8().c_str());
    } catch (const std::exception& e) {
      std::fprintf(stderr, "driftpane: %s\n", e.what());
    }
    if (threw) {
      FailWithErrorBox();
      return;
    }
    if (!started) {
      exitCode_ = 1;
      loop_.Post(sys::msg::Close);
      return;
    }
  } else {
    // The pause freed the scene; it plays again from its start.
    try {
      player_->ReloadScene();
      player_->SetPicturePosition(settings_.PicPos());
      player_->ApplyVolume(settings_.SoundVolume(), settings_.Mute() != 0);
    } catch (const ZQ_Error& e) {
      std::fprintf(stderr, "driftpane: the scene could not be loaded again: %s\n", e.Utf8().c_str());
    } catch (const std::exception& e) {
      std::fprintf(stderr, "driftpane: the scene could not be loaded again: %s\n", e.what());
    }
    if (host_) host_->Show();
  }
  AddTrayIcon(*this);
  ArmFrameTimer();
}

void WallpaperApp::HostWindowProc(const sys::Message& m) {
  switch (m.id) {
    case sys::msg::Close:
      // The default handling destroys the window.
      if (!destroyed_) HostWindowProc(sys::Message{sys::msg::Destroy, 0, 0});
      break;
    case sys::msg::Destroy:
      if (destroyed_) break;
      destroyed_ = true;
      loop_.KillTimer(sys::kFrameTimerId);
      // The wallpaper goes at once: its last frame is not left on the
      // screen while the scene is freed.
      if (host_) host_->Hide();
      // sound: primary buffer volume 0, then stop.
      if (sound::Device* d = SoundDevice()) {
        d->SetPrimaryVolume(0);
        d->StopAll();
      }
      StopEngine();
      RemoveTrayIcon(*this);
      // The dialog and the tray icon go with the host window.
      if (settings_dialog_) settings_dialog_->Hide();
      settings_dialog_.reset();
      tray_.reset();
      loop_.PostQuit(exitCode_);
      break;
    case sys::msg::Paint:
      if (!destroyed_) OnFrameTimer();
      break;
    case sys::msg::Timer:
      if (paused_ || destroyed_) break;
      if (m.wparam == kTrayTimerId) {
        UpdateTrayChecks(*this);
        break;
      }
      ArmFrameTimer();
      OnFrameTimer();
      break;
    case sys::msg::Pause:
      PauseWallpaper();
      break;
    case sys::msg::Resume:
      ResumeWallpaper();
      break;
    case sys::msg::Command:
      if (!destroyed_) OnTrayCommand(*this, uint32_t(m.wparam));
      break;
    case sys::msg::TrayCallback:
      if (!destroyed_) ShowTrayMenu(*this, m.lparam);
      break;
    case sys::msg::App:
      // sound: one playlist event; at its end player_->NextTrack().
      if (GetPlaylistEvent() == kPlaylistComplete) player_->NextTrack();
      break;
    case sys::msg::DialogInit:
    case sys::msg::DialogCommand:
    case sys::msg::DialogScroll:
      if (destroyed_) break;
      SettingsDialogProc(*this, m);
      // The picture position, the icons or smoothing may have changed.
      if (m.id == sys::msg::DialogCommand) UpdateTrayChecks(*this);
      break;
    default:
      break;
  }
}

}  // namespace player
