/*
 * Draws a scene offscreen and writes a fixed number of frames as numbered PNG files. RunHeadless
 * settles the frame size and the folder first, then runs the event loop; after each drawn frame a
 * callback reads the pixels back and submits them to the FrameWriter. The callback ends the loop
 * by posting Close, either at the last frame asked for or when the writer refuses one. Only after
 * Finish is it known what was written, and the summary, the exit status and the fate of newly made
 * folders follow from that.
 */
#include "player/headless.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/gfx/gl_device.h"
#include "platform/sys/event_loop.h"
#include "platform/sys/xdg_paths.h"
#include "player/command_line.h"
#include "player/frame_writer.h"
#include "player/signal_watch.h"
#include "player/wallpaper_app.h"

namespace player {

namespace {

// "frame n of N" on one line that is rewritten, only on a terminal.
class Progress {
 public:
  // A null stream or one that is no terminal leaves shown_ false for good, so Show and Clear both
  // print nothing.
  Progress(std::FILE* out, uint32_t total) : out_(out), total_(total), tty_(out && isatty(fileno(out))) {}
  void Show(uint32_t n) {
    if (!tty_) return;
    const auto now = std::chrono::steady_clock::now();
    // At most ten updates a second, but the first and the last frame get through whatever the
    // time.
    if (n != total_ && shown_ && now - last_ < std::chrono::milliseconds(100)) return;
    last_ = now;
    shown_ = true;
    // No newline ends the text, so it needs the flush to appear; the count only grows, so no
    // longer text is left behind it.
    std::fprintf(out_, "\rdriftpane: frame %u of %u", n, total_);
    std::fflush(out_);
  }
  void Clear() {
    if (!shown_) return;
    std::fputs("\r\033[K", out_);
    std::fflush(out_);
    shown_ = false;
  }

 private:
  std::FILE* out_;
  uint32_t total_;
  bool tty_;
  bool shown_ = false;
  std::chrono::steady_clock::time_point last_;
};

}  // namespace

bool IsHeadlessFrameName(std::string_view name) {
  constexpr std::string_view kStart = "frame_", kEnd = ".png";
  if (!name.starts_with(kStart) || !name.ends_with(kEnd)) return false;
  // The two parts cannot overlap, as one ends in "_" and the other starts with ".", so the length
  // never wraps; "frame_.png" gives no digits and is refused below.
  const std::string_view digits = name.substr(kStart.size(), name.size() - kStart.size() - kEnd.size());
  // Five is the padding's least width, not its most: index 100000 gives "frame_100000.png", which
  // must match too.
  return digits.size() >= 5 && std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; });
}

uint32_t RemoveEarlierFrames(const std::filesystem::path& dir) {
  uint32_t removed = 0;
  std::error_code ec;
  // A folder that cannot be opened gives an empty iteration, and so a count of 0.
  for (const auto& entry : std::filesystem::directory_iterator(dir, ec)) {
    // Links too: a frame is written through its name, never followed elsewhere.
    const auto type = entry.symlink_status(ec).type();
    if (type != std::filesystem::file_type::regular && type != std::filesystem::file_type::symlink) continue;
    if (!IsHeadlessFrameName(entry.path().filename().string())) continue;
    if (std::filesystem::remove(entry.path(), ec)) ++removed;
  }
  return removed;
}

std::string HeadlessFrameName(uint32_t index) {
  char name[32];
  // The largest index has ten digits, which makes 20 characters and the ending null: it fits.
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
  // A given size wins over the monitors' box, while the monitors themselves stay as given.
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

  // Folders made for the frames go again when no frame is written.
  std::vector<std::filesystem::path> made;
  std::error_code ec;
  std::filesystem::path dir = std::filesystem::absolute(options.out, ec);
  if (ec) dir = options.out;
  // Collects the missing folders, deepest first: for /a/b/c with only /a there, made holds /a/b/c
  // and then /a/b. This must come before MakeDirs, after which none is missing.
  for (std::filesystem::path p = dir; !p.empty() && !std::filesystem::exists(p, ec); p = p.parent_path()) {
    made.push_back(p);
    // The root is its own parent, so the walk would not end without this.
    if (p == p.parent_path()) break;
  }
  std::string why;
  if (!sys::MakeDirs(options.out, 0755, &why)) {
    // The reason names the part of the path that failed.
    std::fprintf(stderr, "driftpane: cannot make the folder for the frames: %s\n", why.c_str());
    return 1;
  }
  // Removes in the order of made, so a child goes before its parent. Declared before the loop, the
  // app and the writer, it is destroyed after them.
  struct RemoveIfEmpty {
    const std::vector<std::filesystem::path>& made;
    bool keep = false;
    ~RemoveIfEmpty() {
      std::error_code ec;
      if (!keep)
        for (const auto& p : made) std::filesystem::remove(p, ec);  // only empty folders go
    }
  } cleanup{made};

  sys::EventLoop loop;
  SignalWatch signals(loop);
  AppOptions app;
  app.desktop = false;
  app.pacedByTimer = !options.fast;
  app.sceneFile = options.scene;
  app.waitForScene = true;
  app.chooseRenderThreads = true;
  // The drawn area keeps the nominal fill rate's size: the frames written
  // are the same from run to run and on every machine, whatever the load
  // when the player starts, as a reference or a film needs; nobody waits
  // on a frame to be shown.
  app.sizeDrawnArea = false;
  app.target.monitors = monitors;
  app.target.windowRect = sys::Rect{0, 0, int32_t(width), int32_t(height)};
  app.target.makeDevice = [width, height](std::string* error) -> std::unique_ptr<gfx::Device> {
    return gfx::GlDevice::CreateHeadless(width, height, error);
  };
  WallpaperApp wallpaper(loop, settings, std::move(app));
  loop.SetHandler([&](const sys::Message& m) { wallpaper.HostWindowProc(m); });

  FrameWriter writer(dir, &HeadlessFrameName);
  Progress progress(out, options.frames);
  uint32_t submitted = 0, removed = 0;
  bool stopped = false;
  wallpaper.SetAfterFrame([&](gfx::Device& device) {
    // Frames may still be drawn between the posting of Close and the loop's end; they are not
    // written.
    if (submitted >= options.frames || stopped) return;
    // Once the first frame is there to write, the folder holds this run's
    // frames only.
    if (submitted == 0) removed = RemoveEarlierFrames(dir);
    gfx::Pixels pixels = device.ReadPixels(*device.GetBackBuffer());
    if (!writer.Submit(submitted, std::move(pixels))) {
      stopped = true;
      loop.Post(sys::msg::Close);
      return;
    }
    progress.Show(++submitted);
    // Show has just been given the raised count, so with 60 frames Close is posted after index 59.
    if (submitted == options.frames) loop.Post(sys::msg::Close);
  });

  const bool started = wallpaper.InitHostWindow();
  const int code = started ? loop.Run() : 1;
  // Finish comes before the messages and the exit status because they all read its result; it is
  // also reached when the window could not be set up and the loop never ran.
  const FrameWriter::Result result = writer.Finish();
  progress.Clear();
  if (result.failed) std::fprintf(stderr, "driftpane: cannot write %s\n", result.failed->c_str());
  if (result.written > 0) {
    cleanup.keep = true;
    std::string earlier;
    if (removed > 0)
      earlier = "; the " + std::to_string(removed) + " frame" + (removed == 1 ? "" : "s") +
                " of an earlier run there were removed";
    std::fprintf(out, "driftpane: wrote %u frame%s of %ux%u to %s (%s to %s%s)\n", result.written,
                 result.written == 1 ? "" : "s", width, height, dir.c_str(), HeadlessFrameName(*result.first).c_str(),
                 HeadlessFrameName(*result.last).c_str(), earlier.c_str());
    std::fflush(out);
  }
  // A run closed early with the loop's code 0 still gives 1, since fewer frames were written than
  // asked for.
  if (code != 0) return code;
  return result.written == options.frames ? 0 : 1;
}

}  // namespace player
