// Long runs of the player on the embedded scene, far outside the test
// command's budget (hours at the defaults; the figures they print go into
// the notes of a release, not into CI):
//   frames  N frames (100,000) stepped as --fast does (30 ms of scene time
//           each): resident memory, sampled every 1,000 frames, rises at most
//           1 % above its value at the first minute, and the CPU time per frame
//           at the end is within 5 % of that at the start: the medians of ten
//           stretches of 1,000 frames each, the first ten after the scene's
//           first minute (2,000 frames) and the last ten (a single stretch
//           of 1,000 varies by some 15 % on a shared machine);
//   pauses  a pause (the scene freed) and a resume (loaded again) every 10 s
//           of scene time for an hour: the heap in use, sampled after each
//           resume, rises at most 1 % from the first minute to the end (the
//           medians of the first and the last 30 samples; a single sample
//           can catch the driver's pictures of both loads at once); the
//           resident size, which swings by a tenth, is printed;
//   clocks  the scene loaded when the player has run for 30 days plays the
//           same frames as the one loaded at its start; so does every
//           class's gallery document (its last of three frames at 480x270),
//           the local time of day held still for both.
// bench_long_runs [--frames N] [--hours H] [--size WxH] [frames|pauses|clocks]...
// (all three parts unless some are named). The exit status is 0 when every
// part run held its bounds. CPU time is the whole process's, so the software
// rasteriser's threads count too; run it on a machine otherwise idle.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <malloc.h>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "bench/budget_check.h"
#include "document/resource_modules.h"
#include "platform/gfx/gl_device.h"
#include "platform/sys/local_time.h"
#include "platform/random.h"
#include "player/frame_driver.h"
#include "player/settings.h"
#include "player/wallpaper_player.h"
#include "scene/render/current_device.h"
#include "scene/resman/doc_res_manager.h"
#include "scene/slides/slide_show.h"
#include "tools/gallery/gallery.h"

namespace {

constexpr double kStep = 0.030;  // --fast: one frame interval of SleepTime 1
constexpr double kThirtyDays = 30.0 * 24 * 3600;

struct Options {
  uint64_t frames = 100000;
  double hours = 1.0;
  uint32_t width = 1280, height = 720;
};

// Resident memory of the process, in KiB.
long ResidentKiB() {
  std::ifstream status("/proc/self/status");
  std::string key;
  long value = 0;
  while (status >> key) {
    if (key == "VmRSS:") {
      status >> value;
      return value;
    }
    status.ignore(1 << 12, '\n');
  }
  return 0;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.size() % 2 ? v[v.size() / 2] : 0.5 * (v[v.size() / 2 - 1] + v[v.size() / 2]);
}

// What the heap holds for the program (glibc's count): what a leak raises.
long HeapKiB() { return long(mallinfo2().uordblks / 1024); }

double CpuSeconds() { return double(std::clock()) / CLOCKS_PER_SEC; }

double WallSeconds() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// The player headless on the embedded scene, its clock stepped by hand.
class Player {
 public:
  explicit Player(const Options& o, double startTime = 0.0) : clock_(startTime) {
    driver_.SetClock([this] { return clock_; });
    player::WallpaperPlayer::DeviceTarget target;
    target.monitors = {sys::Monitor{sys::Rect{0, 0, int32_t(o.width), int32_t(o.height)}, "", true}};
    target.windowRect = sys::Rect{0, 0, int32_t(o.width), int32_t(o.height)};
    target.makeDevice = [o](std::string* error) -> std::unique_ptr<gfx::Device> {
      return gfx::GlDevice::CreateHeadless(o.width, o.height, error);
    };
    std::string why;
    if (!player_.InitDevice(driver_, target, &why)) {
      std::fprintf(stderr, "bench_long_runs: no headless GL device: %s\n", why.c_str());
      std::exit(1);
    }
    Load();
  }
  ~Player() {
    player_.DeleteScene();
    driver_.DestroyDevice();
    SetCurrentDevice(nullptr);
  }

  void Load() {
    player_.LoadFromResource(player::kSceneResourceId);
    player_.SetPicturePosition(player::kPicFill);
  }
  // One frame, finished on the device, and the clock one step on.
  void Frame() {
    driver_.Render3DEnvironment();
    if (auto* gl = dynamic_cast<gfx::GlDevice*>(driver_.Device())) gl->Finish();
    clock_ += kStep;
  }
  gfx::Pixels Shot() { return driver_.Device()->ReadPixels(*driver_.Device()->GetBackBuffer()); }
  // Whether the scene's document met a budget in its frames so far (told
  // under `row`); each load's document is asked before it goes.
  bool MeetsBudget(const char* row) {
    met_ = met_ || (player_.Root() && bench::RowMeetsBudget(row, *player_.Root()->DocResManager()));
    return met_;
  }
  // As the player's --pause and --resume: the scene is freed and its time
  // stands; then it is loaded again and plays from its start.
  void PauseAndResume() {
    MeetsBudget("pauses");
    player_.DeleteScene();
    driver_.Pause(true, true);
    driver_.Pause(false, false);
    player_.ReloadScene();
    player_.SetPicturePosition(player::kPicFill);
  }
  double Clock() const { return clock_; }

 private:
  double clock_;
  bool met_ = false;
  player::FrameDriver driver_;
  player::WallpaperPlayer player_;
};

// Resident memory sampled through a run: from the run's first minute on it
// rises at most 1 % above its value then.
class MemoryWatch {
 public:
  MemoryWatch() : start_(WallSeconds()) {}
  long Sample() {
    const long kib = ResidentKiB();
    if (minute_ == 0 && WallSeconds() - start_ >= 60) minute_ = low_ = high_ = kib;
    if (minute_) {
      low_ = std::min(low_, kib);
      high_ = std::max(high_, kib);
    }
    return kib;
  }
  double Seconds() const { return WallSeconds() - start_; }
  bool Report(const char* part) const;
  std::string Figures() const;

 private:
  double start_;
  long minute_ = 0, low_ = 0, high_ = 0;
};

bool Report(const char* part, bool held, const std::string& figures) {
  std::printf("%s: %s: %s\n", part, held ? "held" : "NOT HELD", figures.c_str());
  std::fflush(stdout);
  return held;
}

std::string Format(const char* f, auto... args) {
  char buf[512];
  std::snprintf(buf, sizeof buf, f, args...);
  return buf;
}

bool MemoryWatch::Report(const char* part) const {
  if (minute_ == 0) return ::Report(part, false, "the run ended before its first minute: make it longer");
  // What would be a leak is a rise; a fall (freed pictures, the allocator
  // giving back pages) is said but holds.
  return ::Report(part, double(high_ - minute_) / double(minute_) * 100 <= 1.0, Figures());
}

std::string MemoryWatch::Figures() const {
  if (minute_ == 0) return "no figures: the run ended before its first minute";
  const double rise = double(high_ - minute_) / double(minute_) * 100;
  const double fall = double(minute_ - low_) / double(minute_) * 100;
  return Format("resident %ld KiB at the first minute, %ld to %ld KiB after it (%+.2f %%, %+.2f %%)", minute_, low_,
                high_, -fall, rise);
}

bool Frames(const Options& o) {
  constexpr uint64_t kWindow = 1000, kSettle = 2, kStretches = 10;
  const uint64_t n = std::max<uint64_t>(o.frames / kWindow, kSettle + 2) * kWindow;
  Player p(o);
  MemoryWatch memory;
  // CPU milliseconds per frame of each stretch of kWindow frames.
  std::vector<double> stretches;
  double stretchFrom = CpuSeconds();
  for (uint64_t i = 0; i < n; ++i) {
    p.Frame();
    if (i % kWindow == kWindow - 1) {
      const double now = CpuSeconds();
      stretches.push_back((now - stretchFrom) / double(kWindow) * 1000);
      stretchFrom = now;
      const long kib = memory.Sample();
      if (i % 10000 == 9999)
        std::printf("frames: %llu of %llu, %.0f s, resident %ld KiB\n", (unsigned long long)(i + 1),
                    (unsigned long long)n, memory.Seconds(), kib);
    }
  }
  // As many stretches at each end as the run has room for, up to ten.
  const size_t each = std::min<size_t>(kStretches, (stretches.size() - kSettle) / 2);
  const double first = Median({stretches.begin() + kSettle, stretches.begin() + kSettle + each});
  const double last = Median({stretches.end() - each, stretches.end()});
  const double cpuChange = first > 0 ? (last - first) / first * 100 : 0;
  if (p.MeetsBudget("frames")) return false;
  const bool held = Report("frames CPU", std::fabs(cpuChange) <= 5.0,
                           Format("%llu frames of %ux%u in %.0f s; CPU per frame %.2f ms at the start, %.2f ms at "
                                  "the end (%+.1f %%), medians of %zu stretches of %llu frames",
                                  (unsigned long long)n, o.width, o.height, memory.Seconds(), first, last, cpuChange,
                                  each, (unsigned long long)kWindow));
  return memory.Report("frames memory") && held;
}

bool Pauses(const Options& o) {
  const uint64_t framesPerCycle = uint64_t(std::lround(10.0 / kStep));
  const uint64_t cycles = std::max<uint64_t>(2, uint64_t(std::lround(o.hours * 3600 / 10)));
  Player p(o);
  MemoryWatch memory;
  std::vector<double> heap;  // KiB in use after each resume from the first minute on
  for (uint64_t c = 0; c < cycles; ++c) {
    for (uint64_t i = 0; i < framesPerCycle; ++i) p.Frame();
    p.PauseAndResume();
    p.Frame();
    const long kib = memory.Sample();
    if (memory.Seconds() >= 60) heap.push_back(double(HeapKiB()));
    if (c % 30 == 29)
      std::printf("pauses: %llu of %llu, %.0f s, resident %ld KiB\n", (unsigned long long)(c + 1),
                  (unsigned long long)cycles, memory.Seconds(), kib);
  }
  if (p.MeetsBudget("pauses")) return false;
  Report("pauses", true,
         Format("%llu pauses and resumes over %.0f s of scene time in %.0f s", (unsigned long long)cycles, p.Clock(),
                memory.Seconds()));
  std::printf("pauses resident: %s\n", memory.Figures().c_str());
  if (heap.size() < 2) return Report("pauses heap", false, "the run ended before its first minute: make it longer");
  const size_t each = std::min<size_t>(30, heap.size() / 2);
  const double first = Median({heap.begin(), heap.begin() + each}), last = Median({heap.end() - each, heap.end()});
  const double rise = (last - first) / first * 100;
  return Report("pauses heap", rise <= 1.0,
                Format("in use %.0f KiB after the first minute, %.0f KiB at the end (%+.2f %%), medians of %zu "
                       "samples; %.0f to %.0f KiB in all",
                       first, last, rise, each, *std::min_element(heap.begin(), heap.end()),
                       *std::max_element(heap.begin(), heap.end())));
}

// The frames 10, 100 and 333 (10 s) of the scene loaded at that clock.
std::vector<gfx::Pixels> ScenePlayedFrom(const Options& o, double clock) {
  plat::SRand(1);
  Player p(o, clock);
  std::vector<gfx::Pixels> shots;
  for (int i = 0; i <= 333; ++i) {
    p.Frame();
    if (i == 10 || i == 100 || i == 333) shots.push_back(p.Shot());
  }
  if (p.MeetsBudget("clocks")) return {};
  return shots;
}

// Mean difference of the colour channels, of 255, and how many differ by more than 8.
double MeanDifference(const gfx::Pixels& a, const gfx::Pixels& b, size_t& differing) {
  if (a.rgba.size() != b.rgba.size() || a.rgba.empty()) return 255.0;
  double sum = 0;
  for (size_t i = 0; i < a.rgba.size(); ++i) {
    if (i % 4 == 3) continue;
    const int d = std::abs(int(a.rgba[i]) - int(b.rgba[i]));
    sum += d;
    differing += d > 8;
  }
  return sum / (double(a.rgba.size()) * 0.75);
}

bool FixedTimeOfDay(sys::LocalTime& out) {
  out = sys::LocalTime{};
  out.hour = 10;
  out.minute = 8;
  out.second = 37;
  return true;
}

// The last gallery frame of a class's document played from that clock.
gfx::Pixels GalleryFrameFrom(const gallery::ClassDocument& doc, gfx::Device& device, double clock) {
  plat::SRand(1);
  gfx::Pixels last;
  try {
    gallery::PlayDocument(
        doc.bytes, device, gallery::kFrames,
        [&](uint32_t i, gfx::Device& d) {
          if (i + 1 != gallery::kFrames) return;
          last = d.ReadPixels(*d.GetBackBuffer());
          const ZQ_DocResManager* manager = ZQ_DocResManager::Current();
          if (manager && bench::RowMeetsBudget("gallery clocks: " + doc.className, *manager)) last = {};
        },
        clock);
  } catch (...) {
    last = {};
  }
  return last;
}

bool GalleryClocks() {
  std::string why;
  auto device = gfx::GlDevice::CreateHeadless(gallery::kFrameWidth, gallery::kFrameHeight, &why);
  if (!device || !LoadModule(u"common_res.dll")) {
    return Report("gallery clocks", false, "no headless GL device or no common_res.dll: " + why);
  }
  const sys::LocalTimeSource before = sys::SetLocalTimeSource(FixedTimeOfDay);
  size_t documents = 0, apart = 0, differing = 0;
  double worst = 0;
  std::string worstClass;
  for (const gallery::ClassDocument& doc : gallery::GalleryDocuments()) {
    const gfx::Pixels first = GalleryFrameFrom(doc, *device, 0.0), later = GalleryFrameFrom(doc, *device, kThirtyDays);
    size_t n = 0;
    const double d = MeanDifference(first, later, n);
    ++documents;
    differing += n;
    if (d > 0.5) ++apart;
    if (d > worst) {
      worst = d;
      worstClass = doc.className;
    }
    if (d > 0.5) std::printf("gallery clocks: %s apart after 30 days by %.3f of 255\n", doc.className.c_str(), d);
  }
  sys::SetLocalTimeSource(before);
  return Report("gallery clocks", apart == 0,
                Format("the last frame of each of %zu gallery documents loaded after 30 days against the one loaded "
                       "at the start: %zu apart, mean difference at most %.3f of 255%s%s, %zu channel values apart by "
                       "more than 8",
                       documents, apart, worst, worstClass.empty() ? "" : " in ", worstClass.c_str(), differing));
}

bool Clocks(const Options& o) {
  const std::vector<gfx::Pixels> first = ScenePlayedFrom(o, 0.0), later = ScenePlayedFrom(o, kThirtyDays);
  double worst = 0;
  size_t differing = 0;
  for (size_t k = 0; k < first.size() && k < later.size(); ++k)
    worst = std::max(worst, MeanDifference(first[k], later[k], differing));
  const bool scene = Report("clocks", !first.empty() && first.size() == later.size() && worst <= 0.5,
                            Format("frames 10, 100 and 333 of the scene loaded after 30 days against those of the one "
                                   "loaded at the start: mean difference at most %.3f of 255, %zu channel values apart "
                                   "by more than 8",
                                   worst, differing));
  return GalleryClocks() && scene;
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  std::vector<std::string> parts;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--frames" && i + 1 < argc) {
      o.frames = std::strtoull(argv[++i], nullptr, 10);
    } else if (a == "--hours" && i + 1 < argc) {
      o.hours = std::strtod(argv[++i], nullptr);
    } else if (a == "--size" && i + 1 < argc && std::sscanf(argv[++i], "%ux%u", &o.width, &o.height) == 2 &&
               o.width > 0 && o.height > 0 && o.width <= 8192 && o.height <= 8192) {
    } else if (a == "frames" || a == "pauses" || a == "clocks") {
      parts.push_back(a);
    } else {
      std::fprintf(stderr, "usage: bench_long_runs [--frames N] [--hours H] [--size WxH] [frames|pauses|clocks]...\n");
      return 2;
    }
  }
  if (parts.empty()) parts = {"frames", "pauses", "clocks"};
  bool held = true;
  for (const std::string& part : parts) {
    if (part == "frames") held = Frames(o) && held;
    if (part == "pauses") held = Pauses(o) && held;
    if (part == "clocks") held = Clocks(o) && held;
  }
  return held && bench::BudgetStatus() == 0 ? 0 : 1;
}
