// What plays at once shares the document's budgets: a slide's objects take
// their shares when it starts and give them back when it stops, so every
// slide of a show gets the pools whole; a stopped slide's objects hold no
// particles, sprites, layers or targets until it starts again; and a slide
// that comes round again starts as it did the first time. Shows built in
// memory, played through their slide changes on the recording device.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "objects/generators/firework.h"
#include "objects/generators/particles_obj.h"
#include "objects/objects_classes.h"
#include "objects/sprites/discharge_fx.h"
#include "objects/sprites/flow_constructor.h"
#include "objects/sprites/glowing_obj.h"
#include "objects/sprites/sprite_array_obj.h"
#include "particles/core/particle_system.h"
#include "particles/core/particle_system_ctrl.h"
#include "particles/particles_classes.h"
#include "particles/systems/burst.h"
#include "particles/systems/ray_of_light.h"
#include "platform/gfx/recording_device.h"
#include "platform/random.h"
#include "scene/render/render_surfaces.h"
#include "scene/resman/document_budget.h"
#include "scene/scene_classes.h"
#include "scene/slides/slide_show.h"
#include "tests/objects/sprites/fx_sprite_test_util.h"

namespace {

using Pool = DocumentBudget::Pool;
using Limits = std::array<uint64_t, DocumentBudget::kPools>;
using Maker = std::function<std::unique_ptr<ZQ_ABObj_Constructor>()>;

constexpr uint32_t kWidth = 480, kHeight = 270;
// Each slide: 0.1 s in, 0.3 s shown, 0.1 s out; frames 30 ms apart.
constexpr float kFade = 0.1f, kShown = 0.3f;
constexpr double kSlideTime = 2 * kFade + kShown, kFrame = 0.03;

// The pools of the table: what a document then met.
Limits OldLimits() {
  Limits l = DocumentBudget::kDefaultLimits;
  l[size_t(Pool::Particles)] = 131072;
  l[size_t(Pool::Sprites)] = 8192;
  l[size_t(Pool::Rays)] = 8192;
  l[size_t(Pool::Glows)] = 8;
  return l;
}

std::unique_ptr<ZQ_ABObj_Constructor> Discharge(int i) {
  auto d = std::make_unique<ZQ_DischargeFXConstructor>();
  d->Start().SetValue(math::Vec3(40.0f, 30.0f + 40.0f * float(i), 0.0f));
  d->End().SetValue(math::Vec3(440.0f, 50.0f + 40.0f * float(i), 0.0f));
  d->SpriteCount().SetValue(8u);
  d->Size().SetValue(70u);
  d->SecondImage().SetKey({u"common_res.dll", ZQ_DischargeFXConstructor::kThinBoltId});
  return d;
}

std::unique_ptr<ZQ_ABObj_Constructor> Flow(unsigned sprites) {
  auto f = std::make_unique<ZQ_FlowConstructor>();
  f->SetFlowSpeed(70.0f);
  f->Angle().SetValue(90u);
  f->SpriteCount().SetValue(sprites);
  f->Size().SetValue(30u);
  return f;
}

std::unique_ptr<ZQ_ABObj_Constructor> Burst(unsigned count) {
  auto b = std::make_unique<TPX_BurstPtclSys>();
  b->Emitter().Point().Store(math::Vec3(240, 135, 0));
  b->ParticleSpeed().SetValue(25u);
  b->Range().Store(800u);  // 32 s: nothing dies while the show plays
  b->Count().Store(count);
  return b;
}

// A continuous fountain (it warms up at every start) with a glow.
std::unique_ptr<ZQ_ABObj_Constructor> Fountain() {
  auto f = std::make_unique<TPX_FontainPtclSys>();
  f->Emitter().Point().Store(math::Vec3(240, 260, 0));
  f->Counter().Rate().SetValue(600u);  // 120 a second
  f->ParticleSpeed().SetValue(50u);
  f->Range().Store(640u);
  f->Sector().Store(90u);
  f->Sector().Width().Store(24u);
  f->Appearance().GlowMode().SetValue(1);
  return f;
}

std::unique_ptr<ZQ_ABObj_Constructor> Firework() {
  auto g = std::make_unique<ZQ_FireworkSimple>();
  g->Position().Store(math::Vec3(240, 120, 0));
  g->OriginSpeed().SetValue(50u);
  g->ShellCount().Store(18);
  g->ShellSpeed().SetValue(70u);
  g->EmissionSwitch().Store(1);
  g->EmissionRate().SetValue(40u);
  g->Lifetime().SetValue(120u);
  return g;
}

std::unique_ptr<ZQ_ABObj_Constructor> Rays(unsigned count) {
  auto r = std::make_unique<ZQ_RayOfLight>();
  r->RayCount().Store(count);
  r->Lifetime().SetValue(50u);
  return r;
}

// A show of slides of the given objects in a document whose pools are
// `limits`, played on the recording device at 480 x 270.
class Show {
 public:
  explicit Show(const Limits& limits) {
    RegisterSceneClasses();
    RegisterParticleClasses();
    RegisterObjectsClasses();
    scope.manager.SetBounds(DocumentBudget::Make(limits));
    sprite_test::CarryGlowEffect(scope.manager);
    sprite_test::CarryBoltPictures(scope.manager);
    scope.context.SetupView(0, 0, float(kWidth), float(kHeight), kWidth, kHeight, kWidth, kHeight, kPictureFit, false);
    SetCaptureSizeRequest({kWidth, kHeight, 1});
  }
  ~Show() { root.Slides().clear(); }

  void AddSlide(const std::vector<Maker>& objects) {
    auto slide = std::make_unique<ZQ_SlideContainer>();
    slide->FadeIn().Assign(kFade);
    slide->ShowTime().Assign(kShown);
    slide->FadeOut().Assign(kFade);
    auto layer = MakeSafe<ZQ_2D_Light>();
    layer->ImageLink().SetKey({});
    slide->SetLight(std::move(layer));
    for (const Maker& m : objects) slide->FirstConstructors().push_back(m());
    root.Slides().emplace_back(std::move(slide));
  }
  void Build() { root.BuildRenderObjects(); }

  // One frame: the update (with the sequence reseeded first when `seed` is
  // set), then the drawing.
  void Frame(uint32_t seed = 0) {
    if (seed != 0) plat::SRand(seed);
    root.Update(clock_);
    clock_ += kFrame;
    device.ClearRecords();
    root.Render(false);
  }
  // Frames until slide `index` has just started (its first update done).
  void PlayUntilStartOf(int index, uint32_t seed = 0) {
    for (int i = 0; i < 1000; ++i) {
      const bool changes = root.CurrentSlideIndex() < 0 || clock_ - root.SlideStartTime() > kSlideTime;
      const bool toIndex = changes && root.NextSlideIndex() == index;
      const bool first = root.CurrentSlideIndex() < 0 && index == 0;
      Frame((toIndex || first) ? seed : 0);
      if ((toIndex || first) && root.CurrentSlideIndex() == index) return;
    }
    ADD_FAILURE() << "slide " << index << " never started";
  }
  // A few frames more on the current slide.
  void PlayFrames(int n) {
    for (int i = 0; i < n; ++i) Frame();
  }

  ZQ_SlideContainer& Slide(size_t i) const { return *root.Slides()[i]; }
  template <class T>
  T& Object(size_t slide, size_t i) const {
    return dynamic_cast<T&>(*Slide(slide).FirstObjects()[i]);
  }
  DocumentBudget& Budget() const { return *scope.manager.Bounds(); }
  // The composites of glows laid over the slide in the last frame.
  int GlowsDrawn() const {
    int n = 0;
    for (const gfx::RecordedDraw& d : device.Draws())
      n += d.technique == ZQ_GlowingObj::kScreen || d.technique == ZQ_GlowingObj::kNormal;
    return n;
  }
  const RenderTargetPair* Scratch(int32_t w, int32_t h) const {
    auto it = scope.manager.Tables().scratchTargets.find({w, h});
    return it == scope.manager.Tables().scratchTargets.end() ? nullptr : it->second.pair.get();
  }

  gfx::RecordingDevice device{kWidth, kHeight};
  sprite_test::SpriteScope scope{&device, int32_t(kWidth), int32_t(kHeight)};
  ZQ_SlideShow_Light root;

 private:
  double clock_ = 0.0;
};

TEST(SlideShares, EverySlideGetsThePoolsWholeWhenItStarts) {
  // The slide shows with the pools they met then: each slide holds
  // what it asks, however much the slides before it held.
  struct Row {
    std::string name;
    std::vector<std::vector<Maker>> slides;
    std::function<uint64_t(const Show&)> held;  // by the last slide, once started
    uint64_t expected;
  };
  std::vector<Maker> discharges;
  for (int i = 0; i < 5; ++i) discharges.push_back([i] { return Discharge(i); });
  const Row rows[] = {
      {"2 slides of 5 glowing discharges: the glows drawn", {discharges, discharges},
       [](const Show& s) { return uint64_t(s.GlowsDrawn()); }, 5},
      {"3 slides of a 3,000-sprite flow: the sprites",
       {{[] { return Flow(3000); }}, {[] { return Flow(3000); }}, {[] { return Flow(3000); }}},
       [](const Show& s) { return uint64_t(s.Object<ZQ_SpriteArrayObj>(2, 0).Sprites().size()); }, 3000},
      {"a burst of 90,000, then one of 60,000: the second's particles",
       {{[] { return Burst(90000); }}, {[] { return Burst(60000); }}},
       [](const Show& s) { return uint64_t(s.Object<TPX_ParticleSystemMech>(1, 0).Control()->Particles().Size()); },
       60000},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    Show show(OldLimits());
    for (const auto& objects : r.slides) show.AddSlide(objects);
    show.Build();
    const int last = int(r.slides.size()) - 1;
    show.PlayUntilStartOf(last);
    show.PlayFrames(2);
    EXPECT_EQ(r.held(show), r.expected);
    // The next round: the same again.
    show.PlayUntilStartOf(0);
    show.PlayUntilStartOf(last);
    show.PlayFrames(2);
    EXPECT_EQ(r.held(show), r.expected) << "second round";
  }
}

// Slide 0 plays one object of each family that holds a share or a target;
// slide 1 is empty.
struct HoldingShow : ::testing::Test {
  Show show{DocumentBudget::kDefaultLimits};

  HoldingShow() {
    show.AddSlide({[] { return Discharge(0); }, [] { return Flow(300); }, Fountain, Firework,
                   [] { return Rays(100); }});
    show.AddSlide({});
    show.Build();
  }
  ZQ_GlowingObj& Glow() const { return show.Object<ZQ_GlowingObj>(0, 0); }
  ZQ_SpriteArrayObj& Sprites() const { return show.Object<ZQ_SpriteArrayObj>(0, 1); }
  TPX_ParticleSystemMech& System() const { return show.Object<TPX_ParticleSystemMech>(0, 2); }
  ZQ_ParticlesObj& Generator() const { return show.Object<ZQ_ParticlesObj>(0, 3); }
  TPX_ParticleSystemMech& RayObject() const { return show.Object<TPX_ParticleSystemMech>(0, 4); }

  // What slide 0's objects hold while it plays.
  void ExpectHolding() const {
    EXPECT_EQ(Glow().Sprites().size(), 8u);
    EXPECT_TRUE(Glow().vertices.buffer);
    ASSERT_TRUE(Glow().GlowTarget());
    EXPECT_TRUE(Glow().GlowTarget()->Current());
    EXPECT_EQ(Sprites().Sprites().size(), 300u);
    EXPECT_TRUE(Sprites().vertices.buffer);
    EXPECT_GT(System().Control()->Particles().Size(), 100u) << "warmed up";
    EXPECT_EQ(System().BatchCount(), 1);
    EXPECT_TRUE(System().Control()->Appearance().BlurSurface().TargetA()) << "its glow's targets";
    EXPECT_EQ(Generator().LayerCount(), 2);
    const RenderTargetPair* shared = show.Scratch(int32_t(kWidth), int32_t(kHeight));
    ASSERT_TRUE(shared);
    EXPECT_TRUE(shared->Current()) << "the textured generators' target";
    EXPECT_EQ(RayObject().Control()->Particles().Size(), 100u);
    EXPECT_TRUE(show.Slide(0).Light()->CaptureTargets().Current());
    const DocumentBudget& b = show.Budget();
    EXPECT_EQ(b.Used(Pool::Glows), 1u);
    EXPECT_EQ(b.Used(Pool::Sprites), 308u);
    EXPECT_EQ(b.Used(Pool::Rays), 100u);
    EXPECT_GT(b.Used(Pool::Particles), 100u);
  }
};

TEST_F(HoldingShow, AStoppedSlideHoldsNothingAndItsSharesAndTargetsAreBackUntilItStartsAgain) {
  show.PlayUntilStartOf(0);
  show.PlayFrames(3);
  const uint64_t pictures = show.scope.manager.Budget()->Used();
  {
    SCOPED_TRACE("slide 0 playing");
    ExpectHolding();
  }

  show.PlayUntilStartOf(1);
  show.PlayFrames(2);
  EXPECT_TRUE(Glow().Sprites().empty());
  EXPECT_FALSE(Glow().vertices.buffer);
  EXPECT_FALSE(Glow().GlowTarget());
  const RenderTargetPair* glowTarget = show.Scratch(ZQ_GlowingObj::kGlowTargetSide, ZQ_GlowingObj::kGlowTargetSide);
  ASSERT_TRUE(glowTarget);
  EXPECT_FALSE(glowTarget->Current()) << "no started glow uses the document's glow target";
  EXPECT_TRUE(Sprites().Sprites().empty());
  EXPECT_FALSE(Sprites().vertices.buffer);
  EXPECT_EQ(System().Control()->Particles().Size(), 0u);
  EXPECT_EQ(System().BatchCount(), 0);
  EXPECT_FALSE(System().Control()->Appearance().BlurSurface().TargetA());
  EXPECT_EQ(Generator().LayerCount(), 0);
  EXPECT_TRUE(Generator().Generator()->Particles().empty());
  EXPECT_TRUE(Generator().Generator()->Origins().empty());
  EXPECT_FALSE(show.Scratch(int32_t(kWidth), int32_t(kHeight))->Current());
  EXPECT_EQ(RayObject().Control()->Particles().Size(), 0u);
  EXPECT_FALSE(show.Slide(0).Light()->CaptureTargets().Current());
  EXPECT_TRUE(show.Slide(1).Light()->CaptureTargets().Current());
  for (Pool pool : {Pool::Particles, Pool::Sprites, Pool::Rays, Pool::Points, Pool::Quads, Pool::BranchSlots,
                    Pool::Glows})
    EXPECT_EQ(show.Budget().Used(pool), 0u) << DocumentBudget::PoolName(pool);
  // Slide 1 holds its capture pair, which slide 0's gave room for; the
  // glow and generator targets and the fountain's blur pair are gone.
  const uint64_t blur = RenderTargetPair::PairBytes(System().Control()->Appearance().BlurSurface().ReducedWidth(),
                                                    System().Control()->Appearance().BlurSurface().ReducedHeight());
  EXPECT_LT(show.scope.manager.Budget()->Used() + blur, pictures);

  // Back to slide 0: everything made again.
  show.PlayUntilStartOf(0);
  show.PlayFrames(3);
  SCOPED_TRACE("slide 0 again");
  ExpectHolding();
  EXPECT_EQ(show.scope.manager.Budget()->Used(), pictures);
}

TEST(SlideShares, ASlideThatComesRoundAgainStartsAsOnItsFirstVisit) {
  // Slide 1 is started from a stop both times (slides after the first are
  // stopped once built): with the same random sequence at its start, it
  // shows the same warm-up, sprites and shells, not what it left.
  Show show(DocumentBudget::kDefaultLimits);
  show.AddSlide({});
  show.AddSlide({Fountain, [] { return Flow(50); }, Firework});
  show.Build();
  struct State {
    std::vector<math::Vec3> particles, sprites, shells;
    size_t sparks = 0;
    bool operator==(const State&) const = default;
  };
  auto state = [&] {
    State s;
    for (const auto& p : show.Object<TPX_ParticleSystemMech>(1, 0).Control()->Particles())
      if (p) s.particles.push_back(p->position);
    for (const SpriteParticle& p : show.Object<ZQ_SpriteArrayObj>(1, 1).Sprites()) s.sprites.push_back(p.position);
    const ZQ_ParticleGenerator& g = *show.Object<ZQ_ParticlesObj>(1, 2).Generator();
    for (const ParticleState& o : g.Origins()) s.shells.push_back(o.position);
    s.sparks = g.Particles().size();
    return s;
  };
  show.PlayUntilStartOf(1, 11);
  const State first = state();
  EXPECT_GT(first.particles.size(), 100u);
  EXPECT_EQ(first.sprites.size(), 50u);
  show.PlayFrames(10);
  EXPECT_FALSE(state() == first) << "it moves";
  show.PlayUntilStartOf(0);
  show.PlayUntilStartOf(1, 11);
  const State again = state();
  EXPECT_EQ(again.particles.size(), first.particles.size());
  EXPECT_TRUE(again.particles == first.particles) << "the fountain's warm-up";
  EXPECT_TRUE(again.sprites == first.sprites) << "the flow's sprites";
  EXPECT_EQ(again.shells.size(), first.shells.size());
  EXPECT_TRUE(again.shells == first.shells) << "the firework's shells";
  EXPECT_EQ(again.sparks, first.sparks);
}

}  // namespace
