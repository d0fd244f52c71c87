// The steady-state frame allocates nothing: the player's whole frame cycle
// (event loop, frame timer, window procedure, frame driver, the embedded
// scene, the GL device, Present) runs a few frames to warm up, then further
// frames are counted by a replaced global operator new. Only allocations on
// the thread that runs the loop count; the GL driver's own threads and its C
// allocations are not ours. Particle systems, whose particles are born and
// die every frame, are played on a slide of their own at a steady step.
//
// DP_ALLOC_TRACE=1 prints a backtrace for every counted allocation
// (addresses resolve with addr2line -f -C -e test_player_alloc).
#include <execinfo.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <new>
#include <string>

// Ours before Xlib: its macros (None, Always) would rename our enumerators.
#include "effects/layers/fake_lake.h"
#include "effects/layers/flame_light.h"
#include "effects/layers/glass_ball.h"
#include "effects/layers/matrix_code.h"
#include "effects/layers/water_ring.h"
#include "objects/generators/animated_font.h"
#include "objects/generators/radial_rays.h"
#include "objects/mesh3d/butterfly.h"
#include "objects/mesh3d/leaves.h"
#include "particles/core/pair_pass.h"
#include "particles/core/particle.h"
#include "particles/systems/burst.h"
#include "particles/systems/path_systems.h"
#include "particles/systems/shooting_line.h"
#include "particles/systems/splash.h"
#include "platform/gfx/gl_device.h"
#include "platform/gfx/image_write.h"
#include "platform/sys/event_loop.h"
#include "platform/sys/host_window.h"
#include "platform/sys/x11_display.h"
#include "player/settings.h"
#include "player/wallpaper_app.h"
#include "scene/resman/doc_res_manager.h"
#include "scene/slides/scene_opener.h"
#include "scene/slides/slide_container.h"
#include "scene/slides/slide_show.h"
#include "tests/common/temp_files.h"
#include "tests/common/xvfb.h"
#include "tests/particles/count_pairs.h"
#include "tests/particles/headless_slide.h"
#include "tests/particles/point_system.h"
#include "tools/scenebuild/default_scene.h"
#include "tools/scenebuild/underwater_picture.h"

namespace {

thread_local bool t_counting = false;
std::atomic<uint64_t> g_counted{0};
bool g_trace = false;

void Counted() {
  g_counted.fetch_add(1, std::memory_order_relaxed);
  if (!g_trace) return;
  t_counting = false;  // backtrace itself may allocate
  void* frames[32];
  const int n = backtrace(frames, 32);
  std::fprintf(stderr, "--- allocation %llu\n", static_cast<unsigned long long>(g_counted.load()));
  backtrace_symbols_fd(frames, n, 2);
  t_counting = true;
}

void* Allocate(std::size_t n) {
  if (t_counting) Counted();
  void* p = std::malloc(n ? n : 1);
  if (!p) throw std::bad_alloc();
  return p;
}

void* AllocateAligned(std::size_t n, std::align_val_t a) {
  if (t_counting) Counted();
  const std::size_t align = static_cast<std::size_t>(a);
  void* p = std::aligned_alloc(align, (n + align - 1) / align * align);
  if (!p) throw std::bad_alloc();
  return p;
}

}  // namespace

void* operator new(std::size_t n) { return Allocate(n); }
void* operator new[](std::size_t n) { return Allocate(n); }
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
  try {
    return Allocate(n);
  } catch (...) {
    return nullptr;
  }
}
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept {
  try {
    return Allocate(n);
  } catch (...) {
    return nullptr;
  }
}
void* operator new(std::size_t n, std::align_val_t a) { return AllocateAligned(n, a); }
void* operator new[](std::size_t n, std::align_val_t a) { return AllocateAligned(n, a); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }

namespace {

constexpr uint32_t kWarmUpFrames = 6;
constexpr uint32_t kCountedFrames = 6;

struct Counts {
  uint64_t allocations = 0;
  uint32_t frames = 0;
};

// Plays the embedded scene through `app`'s loop (frame timer at its shortest
// interval) and counts allocations over the frames after the warm-up.
Counts PlayAndCount(sys::EventLoop& loop, player::WallpaperApp& app) {
  Counts c;
  uint32_t frame = 0;
  app.SetAfterFrame([&](gfx::Device&) {
    ++frame;
    if (frame == kWarmUpFrames) {
      g_counted = 0;
      t_counting = true;
    } else if (frame == kWarmUpFrames + kCountedFrames) {
      t_counting = false;
      c.allocations = g_counted.load();
      c.frames = kCountedFrames;
      loop.Post(sys::msg::Close);
    }
  });
  loop.SetHandler([&app](const sys::Message& m) { app.HostWindowProc(m); });
  if (!app.InitHostWindow()) {
    ADD_FAILURE() << "the player did not start";
    return c;
  }
  loop.Run();
  t_counting = false;
  return c;
}

class FrameAllocations : public ::testing::Test {
 protected:
  void SetUp() override {
    g_trace = std::getenv("DP_ALLOC_TRACE") != nullptr;
    if (g_trace) {
      void* f[1];
      backtrace(f, 1);  // loads what backtrace needs before counting starts
    }
    settings_ = std::make_unique<player::PlayerSettings>(dir_.path() / "settings.reg");
    settings_->SetSleepTime(0);  // the shortest frame interval
  }

  // Plays the document from a file in the headless player.
  Counts PlayDocument(const std::vector<uint8_t>& bytes) {
    const std::filesystem::path file = dir_.path() / "scene.kwd";
    {
      std::ofstream out(file, std::ios::binary | std::ios::trunc);
      out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
      if (!out.good()) {
        ADD_FAILURE() << "cannot write " << file;
        return {};
      }
    }
    sys::EventLoop loop;
    player::AppOptions options;
    options.sceneFile = file;
    options.waitForScene = true;
    const sys::Rect box{0, 0, 480, 270};
    options.target.monitors = {sys::Monitor{box, "", true}};
    options.target.windowRect = box;
    options.target.makeDevice = [](std::string* error) -> std::unique_ptr<gfx::Device> {
      return gfx::GlDevice::CreateHeadless(480, 270, error);
    };
    player::WallpaperApp app(loop, *settings_, std::move(options));
    return PlayAndCount(loop, app);
  }

  testsupport::TempDir dir_;
  std::unique_ptr<player::PlayerSettings> settings_;
};

struct HeadlessCase {
  const char* name;
  sys::MonitorList monitors;
  int32_t picturePosition;
};

TEST_F(FrameAllocations, HeadlessFramesAllocateNothing) {
  const HeadlessCase cases[] = {
      {"one monitor, Fill", {sys::Monitor{sys::Rect{0, 0, 480, 270}, "", true}}, player::kPicFill},
      {"two monitors, Fit (one clipped pass each)",
       {sys::Monitor{sys::Rect{0, 0, 320, 180}, "", true}, sys::Monitor{sys::Rect{320, 0, 640, 240}, "", false}},
       player::kPicFit},
  };
  for (const HeadlessCase& tc : cases) {
    SCOPED_TRACE(tc.name);
    settings_->SetPicPos(tc.picturePosition);
    sys::EventLoop loop;
    player::AppOptions options;
    options.target.monitors = tc.monitors;
    const sys::Rect box = player::GetMonitorsBoundingRect(tc.monitors);
    options.target.windowRect = box;
    const uint32_t w = uint32_t(box.Width()), h = uint32_t(box.Height());
    options.target.makeDevice = [w, h](std::string* error) -> std::unique_ptr<gfx::Device> {
      return gfx::GlDevice::CreateHeadless(w, h, error);
    };
    player::WallpaperApp app(loop, *settings_, std::move(options));
    const Counts c = PlayAndCount(loop, app);
    ASSERT_EQ(c.frames, kCountedFrames);
    EXPECT_EQ(c.allocations, 0u) << "allocations in " << c.frames << " frames (DP_ALLOC_TRACE=1 shows where)";
  }
}

// Each light layer class, alone on the default scene's slide with its
// objects, in the headless player.
TEST_F(FrameAllocations, EachLightLayerPlaysWithoutAllocating) {
  struct LayerCase {
    const char* name;
    std::function<std::unique_ptr<ZQ_2D_Light>()> make;
  };
  const LayerCase cases[] = {
      {"flame", [] { return std::make_unique<ZQ_FlameLight>(); }},
      {"matrix code", [] { return std::make_unique<ZQ_MatrixCodeLight>(); }},
      {"fake lake", [] { return std::make_unique<FakeLake2D>(); }},
      {"glass ball", [] { return std::make_unique<ZQ_GlassBallLight>(); }},
      {"water rings, picture", [] { return std::make_unique<ZQ_WaterRingLight>(); }},
      {"water rings, capture",
       [] {
         auto rings = std::make_unique<ZQ_WaterRingLight>();
         rings->Mode().SetValue(ZQ_WaterRingLight::kCaptureMode);
         return rings;
       }},
  };
  settings_->SetPicPos(player::kPicFill);
  for (const LayerCase& tc : cases) {
    SCOPED_TRACE(tc.name);
    const Counts c = PlayDocument(scenebuild::BuildLayerScene(tc.make(), 320, 180));
    ASSERT_EQ(c.frames, kCountedFrames);
    EXPECT_EQ(c.allocations, 0u) << "allocations in " << c.frames << " frames (DP_ALLOC_TRACE=1 shows where)";
  }
}

// One painted-point generator of each class over the default scene's
// objects: their glints restart, their stars flicker and their rays sway
// without allocating.
TEST_F(FrameAllocations, PaintedGeneratorsPlayWithoutAllocating) {
  settings_->SetPicPos(player::kPicFill);
  const Counts c = PlayDocument(scenebuild::BuildPaintedGeneratorScene(320, 180));
  ASSERT_EQ(c.frames, kCountedFrames);
  EXPECT_EQ(c.allocations, 0u) << "allocations in " << c.frames << " frames (DP_ALLOC_TRACE=1 shows where)";
}

// Butterflies and drifting leaves on our module's meshes and pictures, over
// the default scene's objects: they fly, beat their wings, tumble and wrap
// round without allocating.
TEST_F(FrameAllocations, ThreeDObjectsPlayWithoutAllocating) {
  settings_->SetPicPos(player::kPicFill);
  scenebuild::SceneParts parts = scenebuild::MakeDefaultScene(
      gfx::EncodePng(scenebuild::MakeUnderwaterPicture(320, 180)), scenebuild::kSeedSpritePictures);
  auto& objects = parts.root->Slides().front()->FirstConstructors();
  auto butterflies = std::make_unique<ZQ_ButterflyConstructor>();
  butterflies->Count().SetValue(5u);
  butterflies->Image().SetKey({u"common_res.dll", ZQ_ButterflyConstructor::kWingImageId});
  objects.push_back(std::move(butterflies));
  auto leaves = std::make_unique<ZQ_3D_in_2D_array_Constructor>();
  leaves->LinkOurLeaf();
  leaves->Count().Store(100u);
  leaves->Drift().size.Store(20u);
  leaves->Drift().speed.Store(400u);
  leaves->Drift().spread.Store(30u);
  leaves->Drift().changeFrequency.Store(100u);
  objects.push_back(std::move(leaves));
  const Counts c = PlayDocument(SaveSceneDocument(*parts.root, *parts.manager));
  ASSERT_EQ(c.frames, kCountedFrames);
  EXPECT_EQ(c.allocations, 0u) << "allocations in " << c.frames << " frames (DP_ALLOC_TRACE=1 shows where)";
}

// An animated font and a jittered fan of rays over the default scene's
// objects: the glyphs step their frames and the fan is built again every
// frame without allocating.
TEST_F(FrameAllocations, FontAndRaysPlayWithoutAllocating) {
  settings_->SetPicPos(player::kPicFill);
  const gfx::Pixels grey{320, 180, std::vector<uint8_t>(size_t(320) * 180 * 4, 0x60)};
  scenebuild::SceneParts parts = scenebuild::MakeDefaultScene(gfx::EncodePng(grey), scenebuild::kSeedSpritePictures);
  const FileLinkKey bubble{tpx_string(scenebuild::kBubblePictureName), 0};
  const FileLinkKey clown{scenebuild::FishPictureName(scenebuild::FishSpecies::Clown), 0};
  auto font = std::make_unique<ZQ_AnimatedFont>();
  font->GlyphImages() = {ZQ_ImageFileLink(bubble), ZQ_ImageFileLink(clown)};
  font->Origins() = {ParticleState(math::Vec3(40, 40, 0)), ParticleState(math::Vec3(60, 40, 0))};
  font->FontScale().SetValue(200u);
  font->FrameSpeed().SetValue(100u);
  auto rays = std::make_unique<ZQ_RadialRays>();
  rays->ImageLinks() = {ZQ_ImageFileLink(bubble)};
  rays->RayLength().Store(60);
  rays->RayWidth().Store(6);
  rays->RayCount().Store(12);
  rays->JitterSwitch().Store(1);
  rays->Seed().Store(77);
  rays->Jitter().SetValue(50u);
  rays->RotationSpeed().SetValue(50u);
  auto& list = parts.root->Slides().front()->FirstConstructors();
  list.push_back(std::move(font));
  list.push_back(std::move(rays));
  const Counts c = PlayDocument(SaveSceneDocument(*parts.root, *parts.manager));
  ASSERT_EQ(c.frames, kCountedFrames);
  EXPECT_EQ(c.allocations, 0u) << "allocations in " << c.frames << " frames (DP_ALLOC_TRACE=1 shows where)";
}

// The static, scrolling and link texts over the default scene's objects.
TEST_F(FrameAllocations, TextsPlayWithoutAllocating) {
  settings_->SetPicPos(player::kPicFill);
  const Counts c = PlayDocument(scenebuild::BuildTextScene(320, 180));
  ASSERT_EQ(c.frames, kCountedFrames);
  EXPECT_EQ(c.allocations, 0u) << "allocations in " << c.frames << " frames (DP_ALLOC_TRACE=1 shows where)";
}

// Particle systems on a slide of their own, stepped one 60th of a second a
// frame: after 20 frames of warm-up, 30 frames are counted. The point
// system's particles are born and die in every frame, with the routines
// their appearance gives them, and are drawn with the glow of each mode; the
// fountain and the spray throw at a rate, the burst and the splash throw
// their count at once and it dies within the counted frames; the particle
// path and the shooting line send theirs along a path, the line's trails
// drawn as strips.
TEST_F(FrameAllocations, ParticleSystemsStepAndDrawWithoutAllocating) {
  constexpr uint32_t kW = 320, kH = 180;
  using Make = std::function<std::unique_ptr<TPX_ParticleSystemCtrl>()>;
  // 600 a second out of the middle, living half a second.
  const auto point = [](std::function<void(ParticleAppearance&)> look) -> Make {
    return [look] {
      auto s = std::make_unique<TestPointSystem>();
      s->emitter.Point().Store(math::Vec3(kW / 2.0f, kH / 2.0f, 0));
      s->counter.Rate().SetValue(3000u);
      s->lifetime = 0.5f;
      s->speed = 80.0f;
      look(s->Appearance());
      return s;
    };
  };
  // Placed anew (at the middle of the screen), half a second's life.
  const auto placed = [](std::unique_ptr<TPX_ParticleSystemCtrl> s) {
    s->SetKeepGuid(false);
    return s;
  };
  // Across the screen's middle, slightly curved.
  const auto onPath = [](auto s) {
    for (const math::Vec3& p : {math::Vec3(0, kH / 2.0f, 0), math::Vec3(kW / 2.0f, kH / 2.0f - 20.0f, 0),
                                math::Vec3(float(kW), kH / 2.0f, 0)}) {
      s->Path().AppendPoint(DX_SmartPnt(p), nullptr);
    }
    return s;
  };
  struct ParticleCase {
    const char* name;
    Make make;
    bool atRate;
  };
  const ParticleCase cases[] = {
      {"plain", point([](ParticleAppearance&) {}), true},
      {"oscillating, with gravity and drag", point([](ParticleAppearance& a) {
         a.AlphaOscillation().Mode().Store(1);
         a.SizeOscillation().Mode().Store(2);
         a.DirectionOffsetOscillation().Mode().Store(1);
         a.NormalOffsetOscillation().Mode().Store(2);
         a.SetFlags(ParticleAppearance::kFlagPhysics | ParticleAppearance::kFlagPositionOscillations);
         a.GravityDirection().Store(1);
         a.Gravity().SetValue(10u);
         a.AirResistance().SetValue(20u);
       }),
       true},
      {"spinning, with the glow", point([](ParticleAppearance& a) {
         a.RotationMode().Store(ParticleAppearance::kRotationSpinning);
         a.RotationClock().SetValue(20u);
         a.GlowMode().Store(1);
       }),
       true},
      {"along the velocity, with the screen glow", point([](ParticleAppearance& a) {
         a.RotationMode().Store(ParticleAppearance::kRotationAlongVelocity);
         a.GlowMode().Store(2);
       }),
       true},
      {"TPX_BurstPtclSys",
       [&] {
         auto b = std::make_unique<TPX_BurstPtclSys>();
         b->Count().Store(200u);
         b->ParticleSpeed().SetValue(10u);  // 40 units a second
         b->Range().Store(20u);
         b->Sector().Width().Store(360u);
         return placed(std::move(b));
       },
       false},
      {"TPX_FontainPtclSys",
       [&] {
         auto f = std::make_unique<TPX_FontainPtclSys>();
         f->Counter().Rate().SetValue(3000u);
         f->ParticleSpeed().SetValue(20u);
         f->Range().Store(40u);
         f->Sector().Width().Store(360u);
         return placed(std::move(f));
       },
       true},
      {"TPX_SplashPtclSys",
       [&] {
         auto s = std::make_unique<TPX_SplashPtclSys>();
         s->Count().Store(200u);
         s->Lifetime().SetValue(50u);
         s->ParticleSpeed().SetValue(40u);
         s->Direction().Width().Store(180u);
         return placed(std::move(s));
       },
       false},
      {"TPX_SprayPtclSys",
       [&] {
         auto s = std::make_unique<TPX_SprayPtclSys>();
         s->Counter().Rate().SetValue(3000u);
         s->Lifetime().SetValue(50u);
         s->ParticleSpeed().SetValue(40u);
         s->Direction().Width().Store(180u);
         return placed(std::move(s));
       },
       true},
      {"TPX_ParticlePath",
       [&] {
         auto s = onPath(std::make_unique<TPX_ParticlePath>());
         s->Counter().Rate().SetValue(3000u);
         s->TravelSpeed().SetValue(500u);
         s->LateralAmplitude().Store(20u);
         s->Frequency().SetValue(100u);
         s->RampInEnd().SetValue(20u);
         s->RampOutStart().SetValue(80u);
         return s;
       },
       true},
      {"TPX_ShootingLine",
       [&] {
         auto s = onPath(std::make_unique<TPX_ShootingLine>());
         // Evenly, and over the path in 10 frames: the sparks of the warm-up's
         // long steps are gone before the frames are counted.
         s->Counter().Lower().Store(0.0005f);
         s->Counter().Upper().Store(0.0005f);
         s->LineSpeed().SetValue(2000u);
         s->LateralAmplitude().Store(10u);
         s->WobbleFrequency().SetValue(100u);
         s->TrailLength().Store(50u);
         s->TrailWidth().width.SetValue(6u);
         s->SparkSwitch().Store(1);
         return s;
       },
       true},
  };
  std::string error;
  std::unique_ptr<gfx::GlDevice> device = gfx::GlDevice::CreateHeadless(kW, kH, &error);
  if (!device) GTEST_SKIP() << "no headless GL context: " << error;
  for (const ParticleCase& tc : cases) {
    SCOPED_TRACE(tc.name);
    ParticleScope scope(device.get());
    scope.CarryParticleEffects();
    SetCaptureSizeRequest({kW, kH, 1});
    std::unique_ptr<TPX_ParticleSystemCtrl> system = tc.make();
    system->Appearance().ImageSet().MutableValue().frames.push_back(scope.CarryPicture(u"dot.png", 4, 4, 0xFFFFFFFFu));
    system->Appearance().Size().Store(6u);
    if (auto* line = dynamic_cast<TPX_ShootingLine*>(system.get())) {
      line->TrailAppearance().ImageSet().MutableValue().frames = system->Appearance().ImageSet().Value().frames;
    }

    HeadlessParticleSlide slide(*device, scope, kW, kH, 0xFF204060u, std::move(system));
    const TPX_ParticleSystemCtrl& running = *static_cast<const TPX_ParticleSystemMech&>(slide.Object()).Control();
    const auto* pointRunning = dynamic_cast<const TestPointSystem*>(&running);
    auto frames = [&](int from, int to) {
      for (int i = from; i < to; ++i) {
        slide.Frame(double(i) / 60.0);
        device->Present();
      }
    };
    frames(0, 20);
    ASSERT_GT(running.Particles().Size(), 0u);
    const int32_t emissions = pointRunning ? pointRunning->emissions : 0;
    const ParticleList::Holder oldest = running.Particles().Front();
    g_counted = 0;
    t_counting = true;
    frames(20, 50);
    t_counting = false;
    EXPECT_EQ(g_counted.load(), 0u) << "allocations in 30 frames (DP_ALLOC_TRACE=1 shows where)";
    if (pointRunning) {
      EXPECT_EQ(pointRunning->emissions, emissions + 30) << "a step a frame";
    }
    if (tc.atRate) {
      EXPECT_GT(running.Particles().Size(), 250u);
      EXPECT_NE(running.Particles().Front().Get(), oldest.Get()) << "the oldest has died";
    } else {
      EXPECT_EQ(running.Particles().Size(), 0u) << "the count has died";
    }
  }
}

// The single quads over the default scene's objects: the static object
// turns, the text draws its shadow, the scroller crosses, the object on a
// path walks.
TEST_F(FrameAllocations, SingleQuadsPlayWithoutAllocating) {
  settings_->SetPicPos(player::kPicFill);
  const Counts c = PlayDocument(scenebuild::BuildSingleQuadScene(320, 180));
  ASSERT_EQ(c.frames, kCountedFrames);
  EXPECT_EQ(c.allocations, 0u) << "allocations in " << c.frames << " frames (DP_ALLOC_TRACE=1 shows where)";
}

// The rain's pair pass over its most drops, which move between passes: its
// sort and its cells ask for nothing once its arrays have their size, in
// the caller's arrays or the thread's.
TEST_F(FrameAllocations, PairPassesAllocateNothing) {
  CountPairs pairs;
  ParticleList drops;
  uint32_t state = 5;
  const auto unit = [&state] {
    state = state * 214013u + 2531011u;
    return float((state >> 16) & 0x7FFF) / 32767.0f;
  };
  for (int i = 0; i < 8192; ++i) drops.SpawnAt({unit() * 1920, unit() * 1080, 0});
  PairScratch scratch;
  scratch.Reserve(drops.Size());
  drops.InteractPairs(3.6f, pairs);  // the thread's arrays get their size
  g_counted = 0;
  t_counting = true;
  for (int pass = 0; pass < 6; ++pass) {
    for (const ParticleList::Holder& p : drops) p->position.y = unit() * 1080;
    drops.InteractPairs(3.6f, pairs, scratch);
    drops.InteractPairs(3.6f, pairs);
  }
  t_counting = false;
  EXPECT_GT(pairs.calls, 0);
  EXPECT_EQ(g_counted.load(), 0u) << "allocations in 12 passes (DP_ALLOC_TRACE=1 shows where)";
}

// On a window: the display's events, the host window and Present join in.
TEST_F(FrameAllocations, WindowFramesAllocateNothing) {
  testsupport::XvfbServer server("640x480x24", testsupport::XvfbServer::Use::AlwaysOwn);
  if (server.Missing()) GTEST_SKIP() << "Xvfb is not installed";
  ASSERT_FALSE(server.Name().empty()) << "Xvfb did not start";
  std::string why;
  std::unique_ptr<sys::X11Display> display = sys::X11Display::Open(server.Name().c_str(), &why);
  ASSERT_TRUE(display) << why;
  sys::EventLoop loop;
  display->Attach(loop);
  sys::HostWindowOptions ho;
  ho.area = sys::Rect{0, 0, 320, 240};
  ho.desktop = false;
  std::unique_ptr<sys::HostWindow> host = sys::HostWindow::Create(*display, ho, &why);
  ASSERT_TRUE(host) << why;
  host->Attach(loop);
  {
    player::AppOptions options;
    options.target.monitors = {sys::Monitor{ho.area, "", true}};
    options.target.windowRect = ho.area;
    _XDisplay* native = display->Native();
    const sys::XWindowId window = host->Native();
    options.target.makeDevice = [native, window](std::string* error) -> std::unique_ptr<gfx::Device> {
      return gfx::GlDevice::CreateForWindow(native, window, 320, 240, error);
    };
    player::WallpaperApp app(loop, *settings_, std::move(options));
    app.SetHostWindow(host.get());
    const Counts c = PlayAndCount(loop, app);
    ASSERT_EQ(c.frames, kCountedFrames);
    EXPECT_EQ(c.allocations, 0u) << "allocations in " << c.frames << " frames (DP_ALLOC_TRACE=1 shows where)";
  }
  host.reset();
  display->Detach();
}

}  // namespace
