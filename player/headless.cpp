#include "player/headless.h"

#include <cstdio>
#include <string>

#include "platform/gfx/gl_device.h"
#include "platform/gfx/image.h"
#include "platform/sys/event_loop.h"
#include "platform/sys/xdg_paths.h"
#include "player/command_line.h"
#include "player/signal_watch.h"
#include "player/wallpaper_app.h"

namespace player {

std::string HeadlessFrameName(uint32_t index) {
  char name[32];
  std::snprintf(name, sizeof name, "frame_%05u.png", index);
  return name;
}

int RunHeadless(const HeadlessOptions& options, PlayerSettings& settings, std::FILE* out) {
  sys::MonitorList monitors;
  uint32_t width = kDefaultHeadlessWidth, height = kDefaultHeadlessHeight;
  if (options.monitors && !options.monitors->empty()) {
    monitors = *options.monitors;
    const sys::Rect box = GetMonitorsBoundingRect(monitors);
    width = uint32_t(box.Width());
    height = uint32_t(box.Height());
  }
  if (options.size) {
    width = options.size->first;
    height = options.size->second;
  }
  if (width == 0 || height == 0 || width > kMaxFrameSide || height > kMaxFrameSide) {
    std::fprintf(stderr, "driftpane: frames of %ux%u cannot be made; give --size (each side 1 to %u)\n", width, height,
                 kMaxFrameSide);
    return 1;
  }
  if (monitors.empty()) monitors.push_back(sys::Monitor{sys::Rect{0, 0, int32_t(width), int32_t(height)}, "", true});

  std::string why;
  if (!sys::MakeDirs(options.out, 0755, &why)) {
    std::fprintf(stderr, "driftpane: cannot make the folder %s: %s\n", options.out.c_str(), why.c_str());
    return 1;
  }
  std::error_code ec;
  std::filesystem::path dir = std::filesystem::absolute(options.out, ec);
  if (ec) dir = options.out;

  sys::EventLoop loop;
  SignalWatch signals(loop);
  AppOptions app;
  app.desktop = false;
  app.pacedByTimer = !options.fast;
  app.sceneFile = options.scene;
  app.waitForScene = true;
  app.target.monitors = monitors;
  app.target.windowRect = sys::Rect{0, 0, int32_t(width), int32_t(height)};
  app.target.makeDevice = [width, height](std::string* error) -> std::unique_ptr<gfx::Device> {
    return gfx::GlDevice::CreateHeadless(width, height, error);
  };
  WallpaperApp wallpaper(loop, settings, std::move(app));
  loop.SetHandler([&](const sys::Message& m) { wallpaper.HostWindowProc(m); });

  uint32_t written = 0;
  bool writeFailed = false;
  wallpaper.SetAfterFrame([&](gfx::Device& device) {
    if (written >= options.frames || writeFailed) return;
    const gfx::Pixels pixels = device.ReadPixels(*device.GetBackBuffer());
    const std::filesystem::path file = dir / HeadlessFrameName(written);
    if (pixels.rgba.empty() || !gfx::WritePng(file.string(), pixels)) {
      std::fprintf(stderr, "driftpane: cannot write %s\n", file.c_str());
      writeFailed = true;
      loop.Post(sys::msg::Close);
      return;
    }
    if (++written == options.frames) loop.Post(sys::msg::Close);
  });

  if (!wallpaper.InitHostWindow()) return 1;
  const int code = loop.Run();
  if (written > 0) {
    std::fprintf(out, "driftpane: wrote %u frame%s of %ux%u to %s (%s to %s)\n", written, written == 1 ? "" : "s",
                 width, height, dir.c_str(), HeadlessFrameName(0).c_str(), HeadlessFrameName(written - 1).c_str());
    std::fflush(out);
  }
  if (code != 0) return code;
  return written == options.frames ? 0 : 1;
}

}  // namespace player
