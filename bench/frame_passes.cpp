// What each pass of the embedded scene's frame costs: the frame played as the
// player plays it, and again with one pass left out (or added) at a time,
// on one monitor at 1920x1080 and on two side by side (3840x1080, picture
// position Fit). The variants take turns within each round (A B C .. A B C),
// so all of them meet the same moments of the machine's load, and each
// figure is the median of the rounds. A pass's share is what leaving it out
// saves, over the whole frame's CPU.
//
//   bench_frame_passes [--rounds N] [--frames N] [--window] [--only 1|2] [--variant TEXT]
//                      [--no-cuts] [--compare-cuts N]
//
// --window draws into an X11 window ($DISPLAY) instead of offscreen, so the
// copy to the screen is a real one. CPU time is the process's: the software
// rasteriser's threads count. Under callgrind each variant's counts are
// dumped apart ("variant NAME"), for instruction counts instead of seconds;
// --variant keeps the variants whose name holds TEXT, or one of the texts
// of a comma-separated list (and the whole frame). --no-cuts plays every
// variant without the work the device leaves out (blending an opaque source)
// and writes the PNG with its alpha, as the player did before those cuts.
// --compare-cuts N plays N frames with the cuts and N without, from the same
// random numbers, and says whether every pixel of every frame is the same.
// The callgrind hooks only where valgrind's headers are installed: the
// project's packages do not need it.
#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#else
#define CALLGRIND_ZERO_STATS
#define CALLGRIND_DUMP_STATS_AT(name) static_cast<void>(name)
#define RUNNING_ON_VALGRIND 0
#endif

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <unistd.h>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "bench/budget_check.h"
#include "document/archive_holder.h"
#include "effects/layers/fake_underwater.h"
#include "objects/generators/plant.h"
#include "objects/sprites/fish_constructor.h"
#include "objects/sprites/flow_constructor.h"
#include "platform/gfx/gl_device.h"
#include "platform/gfx/image_write.h"
#include "platform/random.h"
#include "platform/sys/cpu_count.h"
#include "platform/sys/host_window.h"
#include "platform/sys/x11_display.h"
#include "player/frame_driver.h"
#include "player/settings.h"
#include "player/wallpaper_player.h"
#include "scene/render/current_device.h"
#include "scene/render/screen_quad.h"
#include "scene/slides/slide_container.h"
#include "scene/slides/slide_show.h"

namespace {

// Which passes a frame draws.
struct Passes {
  bool picture = true;
  bool fish = true, bubbles = true, plants = true;
  bool underwater = true;  // off: the capture copied to the screen as it is
  bool capture = true;     // off: the slide drawn straight to the screen, no underwater
  uint32_t captureFactor = 2;
  bool fade = false;  // a half-black slide-change fade over each pass
  bool present = true;
  bool readBack = false, png = false;  // what a headless run does after the frame
  bool deviceCuts = true;               // off: as before the device left out work
};

struct Variant {
  std::string name;
  Passes passes;
  // Measured per frame, one entry a round.
  std::vector<double> cpu, wall;
};

// The embedded scene's layer, with switches for its passes; with none off it
// is the layer as played.
class PassLayer : public FakeUndervater {
 public:
  const Passes* passes = nullptr;

  bool NeedsSceneCapture() const override { return passes->capture; }
  void RenderBackground(bool perMonitor) override {
    if (passes->picture) return FakeUndervater::RenderBackground(perMonitor);
    const int32_t count = image_quad_.primitiveCount;
    image_quad_.primitiveCount = 0;
    FakeUndervater::RenderBackground(perMonitor);
    image_quad_.primitiveCount = count;
  }
  void RenderForeground(bool perMonitor) override {
    if (passes->underwater || !capturing_) return FakeUndervater::RenderForeground(perMonitor);
    DrawCapturedPicture(EndSceneCapture(false));
    if (!perMonitor) CurrentRenderContext().DrawBorderQuads();
  }
};

// The scene as the program opens it, its layer replaced by a PassLayer read
// from the layer's own record.
std::unique_ptr<ZQ_SlideShow_Light> OpenWithPassLayer(int32_t id, PassLayer** made) {
  std::unique_ptr<ZQ_SlideShow_Light> root = player::DefaultSceneOpeners().fromResource(id);
  ZQ_SlideContainer& slide = *root->Slides().front();
  WriteBuffer out;
  ArchiveHolder writer = MakeWritingArchive(out);
  slide.Light()->Save(writer);
  const std::vector<uint8_t> bytes = out.Bytes();
  ResourceBuffer in(bytes.data(), bytes.size());
  ArchiveHolder reader = MakeReadingArchive(in);
  auto layer = std::make_unique<PassLayer>();
  layer->LoadRecord(reader);
  *made = layer.get();
  slide.SetLight(ZQ_SafePtr<ZQ_2D_Light>(std::move(layer)));
  return root;
}

double ProcessCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

double Median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n % 2 ? v[n / 2] : 0.5 * (v[n / 2 - 1] + v[n / 2]);
}

struct Setup {
  std::string name;
  sys::MonitorList monitors;
  int32_t picturePosition;
};

struct Options {
  int rounds = 5;
  bool noCuts = false;
  int compareCuts = 0;
  int frames = 10;
  bool window = false;
  int only = 0;
  int warmFrames = 2;
  std::string variant;  // names holding one of these comma-separated texts
};

class PassFrames {
 public:
  PassFrames(const Setup& setup, const Options& options) : options_(options) {
    const sys::Rect box = player::GetMonitorsBoundingRect(setup.monitors);
    w_ = uint32_t(box.Width());
    h_ = uint32_t(box.Height());
    player::WallpaperPlayer::DeviceTarget target;
    target.monitors = setup.monitors;
    target.windowRect = sys::Rect{0, 0, int32_t(w_), int32_t(h_)};
    if (options.window) {
      display_ = sys::X11Display::Open(nullptr, &why_);
      if (!display_) return;
      sys::HostWindowOptions ho;
      ho.area = target.windowRect;
      ho.desktop = false;
      window_ = sys::HostWindow::Create(*display_, ho, &why_);
      if (!window_) return;
      window_->Show();
      _XDisplay* native = display_->Native();
      const sys::XWindowId id = window_->Native();
      target.makeDevice = [native, id, w = w_, h = h_](std::string* error) -> std::unique_ptr<gfx::Device> {
        return gfx::GlDevice::CreateForWindow(native, id, w, h, error);
      };
    } else {
      target.makeDevice = [w = w_, h = h_](std::string* error) -> std::unique_ptr<gfx::Device> {
        return gfx::GlDevice::CreateHeadless(w, h, error);
      };
    }
    player_ = std::make_unique<player::WallpaperPlayer>();
    if (!player_->InitDevice(driver_, target, &why_)) {
      player_.reset();
      return;
    }
    player::SceneOpeners openers = player::DefaultSceneOpeners();
    openers.fromResource = [this](int32_t id) { return OpenWithPassLayer(id, &layer_); };
    player_->SetSceneOpeners(std::move(openers));
    player_->LoadFromResource(player::kSceneResourceId);
    player_->SetPicturePosition(setup.picturePosition);
    layer_->passes = &passes_;
    gl_ = dynamic_cast<gfx::GlDevice*>(driver_.Device());
    QuadVertexSet rect;
    rect.SetBackBufferRect();
    BuildColorQuad(fade_, rect, 0x80000000u);
    png_ = std::filesystem::temp_directory_path() / ("bench_frame_passes_" + std::to_string(getpid()) + ".png");
  }

  ~PassFrames() {
    std::error_code ec;
    std::filesystem::remove(png_, ec);
    player_.reset();
    driver_.DestroyDevice();
    SetCurrentDevice(nullptr);
  }

  bool Ready() const { return player_ && gl_; }
  const std::string& Why() const { return why_; }
  std::string Renderer() const { return gl_ ? gl_->Renderer() : std::string(); }
  size_t PassesPerFrame() const { return player_->LastPasses().size(); }
  // Whether the scene's document met a budget in the frames so far (told).
  bool MeetsBudget(const std::string& row) const {
    return player_->Root() && bench::RowMeetsBudget(row, *player_->Root()->DocResManager());
  }

  void Apply(const Passes& p) {
    const bool refit = p.captureFactor != passes_.captureFactor;
    passes_ = p;
    gl_->SetWorkCuts(p.deviceCuts);
    for (const auto& o : player_->Root()->Slides().front()->FirstObjects()) {
      if (!o) continue;
      const ZQ_ABObj_Constructor* c = o->Constructor();
      if (dynamic_cast<const ZQ_FishConstructor*>(c)) o->SetEnabled(p.fish);
      else if (dynamic_cast<const ZQ_FlowConstructor*>(c)) o->SetEnabled(p.bubbles);
      else if (dynamic_cast<const ZQ_Plant*>(c)) o->SetEnabled(p.plants);
    }
    if (refit) {
      CaptureSizeRequest request = GetCaptureSizeRequest();
      request.factor = p.captureFactor;
      SetCaptureSizeRequest(request);
      layer_->CaptureTargets().CreateScreenSized();
    }
  }

  // One frame as the player draws it, with what the variant adds.
  void Frame() {
    gfx::Device& d = *driver_.Device();
    time_ += 0.03;
    player_->OnFrameMove(time_);
    player_->OnFrameRender(d);
    if (passes_.fade)
      for (size_t i = 0; i < PassesPerFrame(); ++i) layer_->DrawFadeQuad(&fade_);
    if (passes_.present) d.Present();
    if (passes_.readBack) {
      gfx::Pixels pixels = d.ReadPixels(*d.GetBackBuffer());
      if (passes_.png)
        gfx::WritePng(png_.string(), pixels, gfx::kPngFastCompression,
                      passes_.deviceCuts ? gfx::PngAlpha::DropWhenOpaque : gfx::PngAlpha::Keep);
    }
    gl_->Finish();
    if (window_) display_->Flush();
  }

  uint64_t BackBufferHash() {
    gfx::Device& d = *driver_.Device();
    uint64_t h = 14695981039346656037ull;
    for (uint8_t b : d.ReadPixels(*d.GetBackBuffer()).rgba) h = (h ^ b) * 1099511628211ull;
    return h;
  }

  void Measure(Variant& v) {
    Apply(v.passes);
    // Programs of a new state combination are made at its first frame.
    for (int i = 0; i < options_.warmFrames; ++i) Frame();
    CALLGRIND_ZERO_STATS;
    const double c0 = ProcessCpuSeconds();
    const auto w0 = std::chrono::steady_clock::now();
    for (int i = 0; i < options_.frames; ++i) Frame();
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - w0).count();
    const double cpu = ProcessCpuSeconds() - c0;
    v.cpu.push_back(cpu / options_.frames);
    v.wall.push_back(wall / options_.frames);
    // The macro's statements outlive a temporary.
    const std::string dump = "variant " + v.name;
    CALLGRIND_DUMP_STATS_AT(dump.c_str());
  }

 private:
  Options options_;
  uint32_t w_ = 0, h_ = 0;
  std::string why_;
  std::unique_ptr<sys::X11Display> display_;
  std::unique_ptr<sys::HostWindow> window_;
  player::FrameDriver driver_;
  std::unique_ptr<player::WallpaperPlayer> player_;
  PassLayer* layer_ = nullptr;
  gfx::GlDevice* gl_ = nullptr;
  Passes passes_;
  ScreenColorQuad fade_;
  std::filesystem::path png_;
  double time_ = 0;
};

bool Picked(std::string_view name, std::string_view only) {
  for (size_t at = 0; at <= only.size();) {
    const size_t comma = std::min(only.find(',', at), only.size());
    if (name.find(only.substr(at, comma - at)) != std::string_view::npos) return true;
    at = comma + 1;
  }
  return false;
}

std::vector<Variant> MakeVariants(bool window, bool noCuts, std::string_view only) {
  std::vector<Variant> v;
  auto add = [&](std::string name, const std::function<void(Passes&)>& change) {
    if (!v.empty() && !Picked(name, only)) return;
    Passes p;
    p.deviceCuts = !noCuts;
    change(p);
    v.push_back({std::move(name), p, {}, {}});
  };
  add("frame as played", [](Passes&) {});
  add("- background picture", [](Passes& p) { p.picture = false; });
  add("- fish", [](Passes& p) { p.fish = false; });
  add("- bubbles", [](Passes& p) { p.bubbles = false; });
  add("- plants", [](Passes& p) { p.plants = false; });
  add("- underwater (capture copied)", [](Passes& p) { p.underwater = false; });
  add("- capture (no underwater)", [](Passes& p) { p.capture = false; });
  add("capture x1 instead of x2", [](Passes& p) { p.captureFactor = 1; });
  if (!noCuts) add("+ the work the device cuts", [](Passes& p) { p.deviceCuts = false; });
  add("+ fade drawn", [](Passes& p) { p.fade = true; });
  add(window ? "- copy to the screen" : "- present (a flush)", [](Passes& p) { p.present = false; });
  if (!window) {
    add("+ read-back", [](Passes& p) { p.readBack = true; });
    add("+ read-back, PNG", [](Passes& p) { p.readBack = p.png = true; });
  }
  return v;
}

void PrintTable(const Setup& setup, const PassFrames& frames, std::vector<Variant>& variants) {
  const double all = Median(variants.front().cpu);
  std::printf("\n%s: %zu scene pass%s a frame, %s\n", setup.name.c_str(), frames.PassesPerFrame(),
              frames.PassesPerFrame() == 1 ? "" : "es", frames.Renderer().c_str());
  std::printf("  %-32s %10s %10s %12s\n", "variant", "CPU ms", "wall ms", "share");
  for (Variant& v : variants) {
    const double cpu = Median(v.cpu), wall = Median(v.wall);
    char share[32] = "";
    if (&v != &variants.front() && all > 0) {
      // What the pass costs, over the frame that has it.
      const bool added = v.passes.fade || v.passes.readBack || v.passes.deviceCuts != variants.front().passes.deviceCuts;
      const double withIt = added ? cpu : all, without = added ? all : cpu;
      std::snprintf(share, sizeof share, "%+.1f %%", 100.0 * (withIt - without) / withIt);
    }
    std::printf("  %-32s %10.1f %10.1f %12s\n", v.name.c_str(), cpu * 1e3, wall * 1e3, share);
  }
}

bool ParseOptions(int argc, char** argv, Options& o) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view a = argv[i];
    auto number = [&](int& out) {
      if (i + 1 >= argc) return false;
      out = std::atoi(argv[++i]);
      return out > 0;
    };
    bool ok = true;
    if (a == "--rounds") ok = number(o.rounds);
    else if (a == "--frames") ok = number(o.frames);
    else if (a == "--only") ok = number(o.only);
    else if (a == "--window") o.window = true;
    else if (a == "--no-cuts") o.noCuts = true;
    else if (a == "--compare-cuts") ok = number(o.compareCuts);
    else if (a == "--variant" && i + 1 < argc) o.variant = argv[++i];
    else ok = false;
    if (!ok) {
      std::fprintf(stderr,
                   "usage: %s [--rounds N] [--frames N] [--window] [--only 1|2] [--variant TEXT] [--no-cuts] "
                   "[--compare-cuts N]\n",
                   argv[0]);
      return false;
    }
  }
  return true;
}

// The frames' hashes with the device's cuts and without, from the same random numbers.
bool CompareCuts(const Setup& setup, const Options& options) {
  std::vector<uint64_t> hashes[2];
  for (int pass = 0; pass < 2; ++pass) {
    plat::SRand(1);
    PassFrames frames(setup, options);
    if (!frames.Ready()) {
      std::fprintf(stderr, "bench_frame_passes: no GL device: %s\n", frames.Why().c_str());
      return false;
    }
    Passes p;
    p.deviceCuts = pass == 0;
    frames.Apply(p);
    for (int i = 0; i < options.compareCuts; ++i) {
      frames.Frame();
      hashes[pass].push_back(frames.BackBufferHash());
    }
  }
  size_t differing = 0, first = hashes[0].size();
  for (size_t i = 0; i < hashes[0].size(); ++i)
    if (hashes[0][i] != hashes[1][i]) {
      ++differing;
      first = std::min(first, i);
    }
  const bool moved = hashes[0].size() > 1 && hashes[0].front() != hashes[0].back();
  if (differing)
    std::printf("%s: %zu of %d frames differ with and without the cuts, the first frame %zu\n", setup.name.c_str(),
                differing, options.compareCuts, first);
  else
    std::printf("%s: all %d frames the same with and without the cuts, pixel for pixel%s\n", setup.name.c_str(),
                options.compareCuts, moved ? " (the scene moving)" : " (but the scene did not move)");
  return differing == 0;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (!ParseOptions(argc, argv, options)) return 2;
  if (RUNNING_ON_VALGRIND) {
    // Counts, not times: one round of a few frames is enough.
    options.rounds = 1;
    options.frames = std::min(options.frames, 3);
    options.warmFrames = 1;
  }
  const std::vector<Setup> setups = {
      {"1920x1080, one monitor (Fill)", {sys::Monitor{sys::Rect{0, 0, 1920, 1080}, "", true}}, player::kPicFill},
      {"3840x1080, two monitors (Fit)",
       {sys::Monitor{sys::Rect{0, 0, 1920, 1080}, "", true}, sys::Monitor{sys::Rect{1920, 0, 3840, 1080}, "", false}},
       player::kPicFit},
  };
  double load[3] = {};
  getloadavg(load, 3);
  // The CPUs this process may use, as the player counts them for its renderer threads.
  std::printf("%d rounds of %d frames per variant; load average %.2f %.2f %.2f on %u usable CPUs; LP_NUM_THREADS=%s\n",
              options.rounds, options.frames, load[0], load[1], load[2], sys::UsableCpuCount(),
              std::getenv("LP_NUM_THREADS") ? std::getenv("LP_NUM_THREADS") : "(unset)");
  for (size_t s = 0; s < setups.size(); ++s) {
    if (options.only && size_t(options.only) != s + 1) continue;
    if (options.compareCuts) {
      if (!CompareCuts(setups[s], options)) return 1;
      continue;
    }
    PassFrames frames(setups[s], options);
    if (!frames.Ready()) {
      std::fprintf(stderr, "bench_frame_passes: no GL device: %s\n", frames.Why().c_str());
      return 1;
    }
    std::vector<Variant> variants = MakeVariants(options.window, options.noCuts, options.variant);
    for (int r = 0; r < options.rounds; ++r) {
      // Every other round runs backwards, so no variant always follows the same one.
      if (r % 2 == 0)
        for (Variant& v : variants) frames.Measure(v);
      else
        for (auto it = variants.rbegin(); it != variants.rend(); ++it) frames.Measure(*it);
    }
    // Every variant plays the same document: one that met a budget leaves
    // each variant's figure short of its work.
    if (frames.MeetsBudget(setups[s].name)) continue;
    PrintTable(setups[s], frames, variants);
  }
  getloadavg(load, 3);
  std::printf("\nload average at the end %.2f %.2f %.2f\n", load[0], load[1], load[2]);
  return bench::BudgetStatus();
}
