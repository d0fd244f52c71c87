// The warm-ups of one start of a slide, on the recording device with the
// document's budgets (the particle pool at least a list's cap), and the
// step of one particle list at its cap. For each document: the warm-up
// steps each system took (every one its warm-up asks: 601 for a minute),
// the particles it starts with, the steps spent against the pool, and the
// CPU time of the warm-ups that make the document (its load) and of those
// of its first start, which go on from there (its first frame). The
// documents whose systems hold what they make within the particle budget
// must take every step and meet no budget: a row that does fails the
// benchmark. Those whose particles die and are born again at every step
// pay for the same particles again and meet the steps' pool, which bounds
// what their starts cost; so does the hostile document, systems that each
// fill the particle pool with particles that die and give it back. Then how soon the slowest
// warm-up ends once its frame is given up, and one step of a list at its
// cap (262,144 particles) and the whole update of its system, for three
// systems: the longest piece of a frame that a close waits for.
//
// No raw-GL program does this work; the times are the CPU's own.
//
//   bench_warm_ups [NAME-SUBSTRING...]
#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bench/layer_frames.h"
#include "bench/least_times.h"
#include "particles/core/particle_system.h"
#include "particles/systems/burst.h"
#include "particles/systems/path_systems.h"
#include "platform/gfx/image_write.h"
#include "platform/gfx/recording_device.h"
#include "platform/random.h"
#include "scene/paths/smart_point.h"
#include "scene/render/frame_stop.h"
#include "scene/resman/document_budget.h"
#include "tests/particles/point_system.h"

namespace {

using bench::ThreadCpuMs;
using Pool = DocumentBudget::Pool;
using Systems = std::vector<std::unique_ptr<TPX_ParticleSystemCtrl>>;

constexpr uint32_t kW = 1920, kH = 1080;
constexpr int32_t kSteps = TPX_ParticleSystemCtrl::kMaxWarmUpSteps;

// The dot every system's particles wear.
ZQ_ImageFileLink CarryDot(ZQ_DocResManager& manager) {
  gfx::Pixels p;
  p.width = p.height = 8;
  p.rgba.assign(8 * 8 * 4, 0xFF);
  const std::vector<uint8_t> png = gfx::EncodePng(p);
  ZQ_ImageFileLink link(FileLinkKey{u"dot.png", 1});
  FrameRecord r;
  r.bytes.Allocate(png.size());
  std::memcpy(r.bytes.Data(), png.data(), png.size());
  r.size = uint32_t(png.size());
  manager.GetFrameRecords(link.Key()) = {r};
  return link;
}

// The default pools, the particles' at least a list's cap.
std::shared_ptr<DocumentBudget> Budget() {
  std::array<uint64_t, DocumentBudget::kPools> limits = DocumentBudget::kDefaultLimits;
  uint64_t& particles = limits[size_t(Pool::Particles)];
  particles = std::max<uint64_t>(particles, kMaxParticles);
  return DocumentBudget::Make(limits);
}

// A minute of warm-up from the middle of the screen, `births` a step (as
// far as the room and `most` leave), each living `lifetime` (under a step:
// every step all of them die and as many are born).
std::unique_ptr<TPX_ParticleSystemCtrl> Point(const ZQ_ImageFileLink& dot, uint32_t births, float lifetime,
                                              size_t most = kMaxParticles) {
  auto s = std::make_unique<TestPointSystem>();
  s->emitter.Point().Store(math::Vec3(kW / 2.0f, kH / 2.0f, 0));
  s->most = most;
  s->warmUp = TPX_ParticleSystemCtrl::kMaxWarmUpTime;
  s->lifetime = lifetime;
  s->speed = 20.0f;
  s->counter.Rate().SetValue(births * 50);
  s->Appearance().Size().Store(8u);
  s->Appearance().ImageSet().MutableValue().frames.push_back(dot);
  return s;
}

// Across the screen at `speed` units a second, `perSecond` new particles.
std::unique_ptr<TPX_ParticleSystemCtrl> Path(const ZQ_ImageFileLink& dot, uint32_t perSecond, uint32_t speed) {
  auto s = std::make_unique<TPX_ParticlePath>();
  s->Path().AppendPoint(DX_SmartPnt(math::Vec3{100.0f, 540.0f, 0.0f}), nullptr);
  s->Path().AppendPoint(DX_SmartPnt(math::Vec3{700.0f, 540.0f, 0.0f}), nullptr);
  s->Counter().Rate().SetValue(perSecond * 5);
  s->TravelSpeed().SetValue(speed);
  s->LateralAmplitude().Store(40u);
  s->Appearance().Size().Store(8u);
  s->Appearance().ImageSet().MutableValue().frames.push_back(dot);
  return s;
}

// A fountain out of the middle, its particles living about 20 s.
std::unique_ptr<TPX_ParticleSystemCtrl> Fountain(const ZQ_ImageFileLink& dot, uint32_t perSecond) {
  auto s = std::make_unique<TPX_FontainPtclSys>();
  s->Emitter().Point().Store(math::Vec3(kW / 2.0f, kH / 2.0f, 0));
  s->Counter().Rate().SetValue(perSecond * 5);
  s->ParticleSpeed().SetValue(25u);
  s->Range().Store(500u);
  s->Sector().Width().Store(360u);
  s->Appearance().Size().Store(8u);
  s->Appearance().ImageSet().MutableValue().frames.push_back(dot);
  return s;
}

template <class F>
Systems Many(int n, F make) {
  Systems all;
  for (int i = 0; i < n; ++i) all.push_back(make());
  return all;
}

struct Document {
  std::string name;
  std::function<Systems(const ZQ_ImageFileLink&)> systems;
  // Each system goes once it has warmed up, its particles given back (what
  // a list whose particles died gives back): the hostile document.
  bool oneAtATime = false;
  // Its particles die and are born again at every step: it meets the pool.
  bool churns = false;
};

std::vector<Document> Documents() {
  std::vector<Document> d;
  d.push_back({"1 point system holding 262,144 for 601 steps",
               [](const auto& dot) { return Many(1, [&] { return Point(dot, kMaxParticles, 1000.0f); }); }});
  d.push_back({"64 point systems holding 4,096 each for 601 steps",
               [](const auto& dot) { return Many(64, [&] { return Point(dot, 4096, 1000.0f, 4096); }); }});
  d.push_back({"1 point system born anew at the room every step",
               [](const auto& dot) { return Many(1, [&] { return Point(dot, kMaxParticles, 0.05f); }); }, false, true});
  d.push_back({"64 point systems born anew at 4,096 every step",
               [](const auto& dot) { return Many(64, [&] { return Point(dot, 4096, 0.05f, 4096); }); }, false,
               true});
  d.push_back({"3 point systems of 2,000 a second living 10 s",
               [](const auto& dot) {
                 return Many(3, [&] {
                   auto s = Point(dot, 200, 10.0f);
                   static_cast<TestPointSystem&>(*s).most = 0;  // as the issue measured them
                   return s;
                 });
               }});
  d.push_back({"5 path systems of 200 a second over 60 s",
               [](const auto& dot) { return Many(5, [&] { return Path(dot, 200, 10); }); }});
  d.push_back({"1 path system holding 262,144 over 60 s",
               [](const auto& dot) { return Many(1, [&] { return Path(dot, 100'000, 10); }); }});
  d.push_back({"hostile: 64 point systems each born anew at the whole pool every step",
               [](const auto& dot) { return Many(64, [&] { return Point(dot, kMaxParticles, 0.05f); }); }, true});
  return d;
}

struct Warmed {
  std::vector<int32_t> steps;  // of each point system
  size_t particles = 0;        // all systems hold after the load's warm-ups (one at a time: the most)
  uint64_t spent = 0;          // of the steps' pool, at the load
  bool metSteps = false, metParticles = false;
  double loadMs = 0, startMs = 0;
};

int32_t StepsOf(const TPX_ParticleSystemMech& m) {
  const auto* point = dynamic_cast<const TestPointSystem*>(m.Control());
  return point ? point->emissions : -1;
}

Warmed WarmUp(const Document& doc) {
  gfx::RecordingDevice device(kW, kH);
  bench::Scope scope(&device);
  scope.context.SetupView(0, 0, float(kW), float(kH), kW, kH, kW, kH, kPictureFit, false);
  scope.manager.SetBounds(Budget());
  DocumentBudget& budget = *scope.manager.Bounds();
  const ZQ_ImageFileLink dot = CarryDot(scope.manager);
  Systems systems = doc.systems(dot);
  plat::SRand(1);
  Warmed w;
  std::vector<std::unique_ptr<TPX_ParticleSystemMech>> mechs;
  double t0 = ThreadCpuMs();
  for (const auto& s : systems) {
    mechs.push_back(MakeMech(*s));
    const size_t held = mechs.back()->Control()->Particles().Size();
    w.particles = doc.oneAtATime ? std::max(w.particles, held) : w.particles + held;
    if (doc.oneAtATime) {
      w.steps.push_back(StepsOf(*mechs.back()));
      mechs.back().reset();
    }
  }
  w.loadMs = ThreadCpuMs() - t0;
  w.spent = budget.Used(Pool::WarmUpSteps);
  for (const auto& m : mechs)
    if (m) w.steps.push_back(StepsOf(*m));
  if (!doc.oneAtATime) {
    // The first start: the steps again, each system going on from its list.
    budget.Refill(Pool::WarmUpSteps);
    t0 = ThreadCpuMs();
    for (const auto& m : mechs) m->Restart();
    w.startMs = ThreadCpuMs() - t0;
  }
  w.metSteps = budget.Met(Pool::WarmUpSteps);
  w.metParticles = budget.Met(Pool::Particles);
  return w;
}

// The slowest warm-up within the budget given up `after` ms in, from
// another thread as a signal would: ms from the request to its end.
double GivenUpAfter(int after) {
  gfx::RecordingDevice device(kW, kH);
  bench::Scope scope(&device);
  scope.manager.SetBounds(Budget());
  const ZQ_ImageFileLink dot = CarryDot(scope.manager);
  std::unique_ptr<TPX_ParticleSystemCtrl> system = Point(dot, kMaxParticles, 0.05f);
  FrameStop stop;
  std::atomic<int64_t> askedAt{0};
  std::thread asker([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(after));
    askedAt = std::chrono::steady_clock::now().time_since_epoch().count();
    stop.RequestStop();
  });
  {
    ScopedFrameStop stopping(&stop);
    std::unique_ptr<TPX_ParticleSystemMech> mech = MakeMech(*system);
    const int64_t end = std::chrono::steady_clock::now().time_since_epoch().count();
    asker.join();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::duration(end - askedAt)).count();
  }
}

// One list at its cap: the least, the median and the most of 20 steps of
// the list alone and of its system's whole update (step, births, quads).
struct CapStep {
  std::string name;
  size_t particles = 0;
  double stepLeast = 0, stepMedian = 0, stepMost = 0, updateMedian = 0, updateMost = 0;
};

CapStep StepAtCap(const std::string& name,
                  const std::function<std::unique_ptr<TPX_ParticleSystemCtrl>(const ZQ_ImageFileLink&)>& make) {
  gfx::RecordingDevice device(kW, kH);
  bench::Scope scope(&device);
  scope.context.SetupView(0, 0, float(kW), float(kH), kW, kH, kW, kH, kPictureFit, false);
  scope.manager.SetBounds(Budget());
  const ZQ_ImageFileLink dot = CarryDot(scope.manager);
  plat::SRand(1);
  std::unique_ptr<TPX_ParticleSystemMech> mech = MakeMech(*make(dot));
  TPX_ParticleSystemCtrl& s = *mech->Control();
  CapStep r{name, s.Particles().Size()};
  std::vector<double> steps, updates;
  double t = 0.0;
  mech->Update(t);
  for (int i = 0; i < 20; ++i) {
    double t0 = ThreadCpuMs();
    s.Particles().AdvanceAndDropDead(1.0f / 60.0f);
    steps.push_back(ThreadCpuMs() - t0);
    t += 1.0 / 60.0;
    t0 = ThreadCpuMs();
    mech->Update(t);
    updates.push_back(ThreadCpuMs() - t0);
  }
  std::sort(steps.begin(), steps.end());
  std::sort(updates.begin(), updates.end());
  r.stepLeast = steps.front();
  r.stepMedian = steps[steps.size() / 2];
  r.stepMost = steps.back();
  r.updateMedian = updates[updates.size() / 2];
  r.updateMost = updates.back();
  return r;
}

std::string Steps(const std::vector<int32_t>& steps) {
  if (steps.empty() || steps.front() < 0) return "-";
  const auto [least, most] = std::minmax_element(steps.begin(), steps.end());
  if (*least == *most) return std::to_string(*least);
  // The first few as they came, then the range.
  std::string s;
  for (size_t i = 0; i < std::min<size_t>(steps.size(), 3); ++i) s += (i ? " / " : "") + std::to_string(steps[i]);
  if (steps.size() > 3) s += " ... (" + std::to_string(*least) + ".." + std::to_string(*most) + ")";
  return s;
}

bool Wanted(const std::string& name, int argc, char** argv) {
  if (argc < 2) return true;
  for (int i = 1; i < argc; ++i)
    if (name.find(argv[i]) != std::string::npos) return true;
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  const uint64_t pool = Budget()->Limit(Pool::WarmUpSteps);
  std::printf("warm-ups of one start: a pool of %llu particle steps (a birth counts %llu more), particles %llu\n",
              static_cast<unsigned long long>(pool),
              static_cast<unsigned long long>(TPX_ParticleSystemCtrl::kWarmUpBirthSteps),
              static_cast<unsigned long long>(Budget()->Limit(Pool::Particles)));
  std::printf("%-70s %-28s %9s %7s %10s %10s %s\n", "document", "steps of each (of 601)", "particles", "pool %",
              "load ms", "start ms", "budget met");
  bool failed = false;
  for (const Document& d : Documents()) {
    if (!Wanted(d.name, argc, argv)) continue;
    const Warmed w = WarmUp(d);
    const bool within = !d.oneAtATime && !d.churns;
    bool every = true;
    for (int32_t s : w.steps) every = every && (s < 0 || s == kSteps);
    const bool bad = within && (w.metSteps || w.metParticles || !every);
    // What churns is bounded by the steps' pool, not by its minute.
    const bool unbounded = d.churns && !w.metSteps;
    failed = failed || bad || unbounded;
    std::printf("%-70s %-28s %9zu %7.2f %10.0f %10.0f %s%s%s\n", d.name.c_str(), Steps(w.steps).c_str(), w.particles,
                100.0 * double(w.spent) / double(pool), w.loadMs, w.startMs,
                w.metSteps ? "steps " : (w.metParticles ? "" : "none"), w.metParticles ? "particles" : "",
                bad ? "   <- FAILS: within the particle budget" : (unbounded ? "   <- FAILS: not bounded by the steps" : ""));
    std::fflush(stdout);
  }
  if (Wanted("given up", argc, argv))
    std::printf("\nthe slowest warm-up given up 1 s in ends %.1f ms after the stop\n", GivenUpAfter(1000));
  const struct {
    std::string name;
    std::function<std::unique_ptr<TPX_ParticleSystemCtrl>(const ZQ_ImageFileLink&)> make;
  } caps[] = {
      {"point system", [](const auto& dot) { return Point(dot, kMaxParticles, 1000.0f); }},
      {"fountain", [](const auto& dot) { return Fountain(dot, 1'000'000); }},
      {"particle path", [](const auto& dot) { return Path(dot, 100'000, 10); }},
  };
  std::printf("\none list at its cap: ms of CPU per step (least / median / most of 20) and of the system's update\n");
  for (const auto& c : caps) {
    if (!Wanted("cap " + c.name, argc, argv)) continue;
    const CapStep r = StepAtCap(c.name, c.make);
    std::printf("%-20s %7zu particles: step %6.2f / %6.2f / %6.2f ms, update %6.2f / most %6.2f ms\n", r.name.c_str(),
                r.particles, r.stepLeast, r.stepMedian, r.stepMost, r.updateMedian, r.updateMost);
  }
  return failed ? 1 : 0;
}
