#include "player/program.h"

#include <chrono>
#include <cstdio>
#include <exception>
#include <memory>
#include <string>
#include <thread>

#include "platform/gfx/gl_device.h"
#include "platform/sys/control_socket.h"
#include "platform/sys/event_loop.h"
#include "platform/sys/host_window.h"
#include "platform/sys/settings_file.h"
#include "platform/sys/x11_desktop.h"
#include "platform/sys/x11_display.h"
#include "player/command_line.h"
#include "player/error_box.h"
#include "player/headless.h"
#include "player/settings.h"
#include "player/signal_watch.h"
#include "player/sound_services.h"
#include "player/wallpaper_app.h"

namespace player {

namespace {

using namespace std::chrono_literals;

HeadlessOptions HeadlessFrom(const CommandLine& cl) {
  HeadlessOptions h;
  h.frames = cl.frames;
  h.size = cl.size;
  h.out = cl.out;
  h.monitors = cl.monitors;
  h.fast = cl.fast;
  h.scene = cl.scene;
  return h;
}

int RunControl(sys::ControlCommand command) {
  switch (sys::SendControlCommand(sys::kControlName, command)) {
    case sys::ControlResult::Delivered:
      return 0;
    case sys::ControlResult::NoInstance:
      std::fprintf(stderr, "driftpane: no player is running\n");
      return 1;
    default:
      std::fprintf(stderr, "driftpane: the running player did not take the command\n");
      return 1;
  }
}

// Puts the ordinary wallpaper back however the desktop run ends.
class WallpaperRestorer {
 public:
  WallpaperRestorer(sys::X11Display& display, sys::HostWindow* host) : display_(display), host_(host) {}
  ~WallpaperRestorer() { sys::RestoreStaticWallpaper(display_, host_); }
  WallpaperRestorer(const WallpaperRestorer&) = delete;
  WallpaperRestorer& operator=(const WallpaperRestorer&) = delete;

 private:
  sys::X11Display& display_;
  sys::HostWindow* host_;
};

// A scene file that cannot be opened, on the desktop: the error box and
// nothing else (its line on stderr without a display).
int ShowSceneFileError() {
  if (!sys::X11Display::Open(nullptr, nullptr)) {
    ShowErrorBox(nullptr);
    return 1;
  }
  sys::EventLoop loop;
  SignalWatch signals(loop);
  std::unique_ptr<ui::Toolkit> toolkit = ui::Toolkit::Open(loop);
  ShowErrorBox(toolkit.get());
  return 1;
}

int RunDesktop(const CommandLine& cl) {
  // The session's autostart entry passes -d so the desktop is up first.
  if (cl.delay) std::this_thread::sleep_for(5000ms);

  std::string why;
  std::unique_ptr<sys::X11Display> display = sys::X11Display::Open(nullptr, &why);
  if (!display) {
    std::fprintf(stderr,
                 "driftpane: no display: %s; rendering %u frames offscreen into %s instead "
                 "(see --headless in --help)\n",
                 why.c_str(), cl.frames, cl.out.c_str());
    return RunHeadless(HeadlessFrom(cl), Settings());
  }

  // The previous instance has shut down when this returns.
  if (sys::ClosePreviousInstance()) std::this_thread::sleep_for(400ms);

  sys::EventLoop loop;
  SignalWatch signals(loop);
  display->Attach(loop);
  // The loop goes before the display: detach while both exist.
  struct Detach {
    sys::X11Display& display;
    ~Detach() { display.Detach(); }
  } detach{*display};
  std::unique_ptr<sys::ControlServer> control = sys::ControlServer::Open(loop, sys::kControlName, &why);
  if (!control) std::fprintf(stderr, "driftpane: pause, resume and close from outside are off: %s\n", why.c_str());

  const sys::MonitorList monitors = cl.monitors ? *cl.monitors : display->QueryMonitors();
  const sys::Rect box = GetMonitorsBoundingRect(monitors);
  sys::HostWindowOptions ho;
  ho.area = sys::Rect{0, 0, box.Width(), box.Height()};
  ho.desktop = !cl.window;
  std::unique_ptr<sys::HostWindow> host = sys::HostWindow::Create(*display, ho, &why);
  if (!host) {
    std::fprintf(stderr, "driftpane: cannot create the host window: %s\n", why.c_str());
    sys::RestoreStaticWallpaper(*display, nullptr);
    return 1;
  }
  host->Attach(loop);
  WallpaperRestorer restorer(*display, host.get());

  // The shell windows outlive the app that looks them up.
  sys::X11ShellWindows shell(display.get(), host->Native());
  AppOptions options;
  options.desktop = true;
  options.shell = &shell;
  options.sceneFile = cl.scene;
  options.soundDevice = DefaultSoundDevice();
  options.chooseRenderThreads = true;
  // A frame's quads are bounded by what this renderer fills in about a second.
  options.sizeDrawnArea = true;
  options.target.monitors = monitors;
  options.target.windowRect = ho.area;
  _XDisplay* native = display->Native();
  const sys::XWindowId window = host->Native();
  const uint32_t w = uint32_t(box.Width()), h = uint32_t(box.Height());
  options.target.makeDevice = [native, window, w, h](std::string* error) -> std::unique_ptr<gfx::Device> {
    return gfx::GlDevice::CreateForWindow(native, window, w, h, error);
  };
  WallpaperApp app(loop, Settings(), std::move(options));
  app.SetHostWindow(host.get());
  loop.SetHandler([&app](const sys::Message& m) { app.HostWindowProc(m); });
  if (!app.InitHostWindow()) return 1;
  const int code = loop.Run();
  return code != 0 ? code : app.ExitCode();
}

}  // namespace

int RunProgram(std::span<const std::string_view> args, std::string_view version) {
  std::string why;
  std::optional<CommandLine> cl = ParseCommandLine(args, &why);
  if (!cl) {
    std::fprintf(stderr, "driftpane: %s (see driftpane --help)\n", why.c_str());
    return 2;
  }
  try {
    switch (cl->mode) {
      case RunMode::Help:
        std::fputs(HelpText(version, sys::SettingsFile::DefaultPath()).c_str(), stdout);
        return 0;
      case RunMode::Version:
        std::printf("driftpane %.*s\n", int(version.size()), version.data());
        return 0;
      case RunMode::Control:
        return RunControl(cl->control);
      case RunMode::Headless:
        if (cl->scene && !SceneFileOpens(*cl->scene)) {
          ShowErrorBox(nullptr);
          return 1;
        }
        return RunHeadless(HeadlessFrom(*cl), Settings());
      case RunMode::Desktop:
        // Before anything is shown or made, and before a running player is
        // closed: a file that cannot be opened gives its error and nothing else.
        if (cl->scene && !SceneFileOpens(*cl->scene)) return ShowSceneFileError();
        return RunDesktop(*cl);
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "driftpane: %s\n", e.what());
  } catch (...) {
    std::fprintf(stderr, "driftpane: stopped by an unexpected error\n");
  }
  return 1;
}

}  // namespace player
