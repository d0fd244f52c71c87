#pragma once
// WallpaperApp: the program's record (player, host window, settings key,
// "Show dialog") and the host window's procedure, the single entry for the
// frame timer, painting, pause, resume and closing.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/sys/event_loop.h"
#include "platform/sys/host_window.h"
#include "platform/sys/settings_file.h"
#include "platform/sys/shell_windows.h"
#include "platform/ui/dialog_window.h"
#include "platform/ui/toolkit.h"
#include "platform/ui/tray_icon.h"
#include "player/frame_driver.h"
#include "player/render_thread_probe.h"
#include "player/settings.h"
#include "player/wallpaper_player.h"
#include "player/zq_desktop.h"
#include "scene/render/frame_stop.h"
#include "scene/render/render_context.h"

namespace player {

struct AppOptions {
  using DialogFactory =
      std::function<std::unique_ptr<ui::DialogWindow>(const ui::DialogTemplate& dialog, std::string* why)>;
  using TrayFactory = std::function<std::unique_ptr<ui::TrayIcon>(sys::EventLoop& loop, std::string* why)>;

  bool desktop = false;       // a host window on the display; errors as a dialog
  bool pacedByTimer = true;   // false: frames back to back, the clock stepping by the frame interval
  std::optional<std::filesystem::path> sceneFile;  // none: the embedded scene
  bool waitForScene = false;  // the file's scene is in place before the first frame
  WallpaperPlayer::DeviceTarget target;
  // The desktop's shell windows (must outlive the app); none: icons kept here.
  sys::ShellWindows* shell = nullptr;
  // Makes the settings dialog's window; none: the desktop toolkit's.
  DialogFactory makeDialog;
  // Makes the tray icon (null: no tray); none: the desktop's tray.
  TrayFactory makeTray;
  // The program that starting with the session runs; empty: this one.
  std::filesystem::path program;
  // sound: opens the sound device; none plays without sound (headless runs).
  SoundDeviceFactory soundDevice;
  // Measure the scene's first frames offscreen for the software renderer's
  // thread count before the device is made (unless LP_NUM_THREADS is set).
  // A close or a pause during these trials gives them up: the device and
  // the scene wait for the resume, which goes on with the trials.
  bool chooseRenderThreads = false;
  // Tests: the counts tried and how a trial is timed, instead of this
  // machine's and the scene's frames (LP_NUM_THREADS then counts for nothing).
  std::vector<uint32_t> trialCounts;
  TrialTimer trialTimer;
  // Size the frame's drawn area from the renderer's fill rate, measured in
  // the renderer-thread trials or else on the player's device once it is
  // made; without, the nominal fill rate holds.
  bool sizeDrawnArea = false;
};

class WallpaperApp {
 public:
  using AfterFrame = std::function<void(gfx::Device&)>;

  WallpaperApp(sys::EventLoop& loop, PlayerSettings& settings, AppOptions options);
  ~WallpaperApp();
  WallpaperApp(const WallpaperApp&) = delete;
  WallpaperApp& operator=(const WallpaperApp&) = delete;

  // Null when running without a window.
  void SetHostWindow(sys::HostWindow* host) { host_ = host; }
  // Runs after every frame that was drawn (headless frames are read here).
  void SetAfterFrame(AfterFrame fn) { afterFrame_ = std::move(fn); }

  // The start-up steps, then the frame timer. False ends the program; a
  // step that threw has shown the error box first.
  bool InitHostWindow();
  bool ReadShowDialogSetting();
  bool StartEngine();
  bool StopEngine();

  void ArmFrameTimer();
  void OnFrameTimer();
  void PauseWallpaper();
  void ResumeWallpaper();
  void HostWindowProc(const sys::Message& m);

  bool IsPaused() const { return paused_; }
  // The device is made and the scene loaded (false while trials a pause
  // gave up wait for the resume).
  bool EngineStarted() const { return engineStarted_; }
  // The renderer-thread trials, once they have begun.
  const ThreadTrials* Trials() const { return trials_ ? &*trials_ : nullptr; }
  bool IsDestroyed() const { return destroyed_; }
  // 1 once the program must end as failed (a scene that could not be opened).
  int ExitCode() const { return exitCode_; }
  uint32_t ShowDialog() const { return showDialog_; }
  std::string_view SettingsKey() const { return settingsKey_; }
  void SetShowDialog(uint32_t value) { showDialog_ = value; }
  WallpaperPlayer& Player() { return *player_; }
  ZQ_Desktop& Desktop() { return *desktop_; }
  PlayerSettings& Settings() { return settings_; }
  const std::filesystem::path& ProgramPath() const { return options_.program; }
  FrameDriver& Driver() { return driver_; }
  RenderContext& MainRenderContext() { return *renderContext_; }
  sys::EventLoop& Loop() { return loop_; }
  // The desktop toolkit, opened on first use; null without a desktop or
  // when the display cannot be reached.
  ui::Toolkit* DesktopToolkit();

  // The settings dialog's window; null until created, and without a toolkit.
  ui::DialogWindow* SettingsDialog() { return settings_dialog_.get(); }
  ui::DialogWindow& SetSettingsDialog(std::unique_ptr<ui::DialogWindow> window);
  // A window for `dialog`: made by the options' factory, else on the desktop
  // toolkit. Null without one; `why` says why when a desktop was asked for.
  std::unique_ptr<ui::DialogWindow> MakeDialogWindow(const ui::DialogTemplate& dialog, std::string* why);

  // The tray icon; null until made, and without a tray.
  ui::TrayIcon* Tray() { return tray_.get(); }
  // Made once: by the options' factory, else in the desktop's tray. Null
  // without a tray.
  ui::TrayIcon* MakeTrayIcon();
  // Items of the menu the tray icon shows; 0 before it has one.
  size_t TrayMenuItems() const { return tray_menu_items_; }
  void SetTrayMenuItems(size_t n) { tray_menu_items_ = n; }

 private:
  void FailWithErrorBox();
  // A close, a pause or the tray's exit waits in the queue: a load or a
  // frame under way is called off for it.
  bool StopPosted() const;
  // False when a close or a pause gave the trials up.
  bool ChooseRenderThreads();
  // Once, after the device is made (sizeDrawnArea).
  void SizeDrawnArea();
  // Waits for the scene file's load while the loop serves its descriptors,
  // so a close, a pause or a signal ends the wait and calls the load off at
  // once. True when the load ended by itself.
  bool WaitForSceneLoad();

  sys::EventLoop& loop_;
  PlayerSettings& settings_;
  AppOptions options_;
  // The driver outlives the player: the scene's objects live on its device.
  FrameDriver driver_;
  std::unique_ptr<sys::ShellWindows> own_shell_;
  std::unique_ptr<ZQ_Desktop> desktop_;
  // The main thread's render context with its view state; its border quads
  // live on the device, so it goes before the device does.
  std::unique_ptr<RenderContext> renderContext_;
  std::unique_ptr<WallpaperPlayer> player_;
  sys::HostWindow* host_ = nullptr;
  std::string_view settingsKey_ = sys::kSettingsKey;
  uint32_t showDialog_ = 1;
  AfterFrame afterFrame_;
  std::unique_ptr<ui::Toolkit> toolkit_;
  bool toolkit_tried_ = false;
  std::string toolkit_why_;
  // Go before the toolkit they live on.
  std::unique_ptr<ui::DialogWindow> settings_dialog_;
  std::unique_ptr<ui::TrayIcon> tray_;
  bool tray_tried_ = false;
  size_t tray_menu_items_ = 0;
  bool paused_ = false;
  bool destroyed_ = false;
  bool engineStarted_ = false;
  bool drawnAreaSized_ = false;
  std::optional<ThreadTrials> trials_;
  int exitCode_ = 0;
  double simulatedTime_ = 0;
  // Installed for each frame: a slow frame serves the loop's descriptors
  // while it runs and is given up once StopPosted.
  FrameStop frame_stop_;
};

}  // namespace player
