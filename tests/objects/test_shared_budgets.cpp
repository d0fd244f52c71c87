// The document's budgets as objects meet them: sprite objects, brush
// points, generator particles and quads, radial rays and lightning branch
// slots are taken in the order the objects ask, the first keeping what they
// had and a later one getting what is left; and no pool cuts one object
// inside its own cap.
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "objects/generators/air_brush.h"
#include "objects/generators/falling_stars.h"
#include "objects/generators/firework.h"
#include "objects/generators/lightning.h"
#include "objects/generators/lightning_bolt.h"
#include "objects/generators/origin_generator.h"
#include "objects/generators/radial_rays.h"
#include "objects/mesh3d/object_3d.h"
#include "objects/sprites/flow_constructor.h"
#include "objects/sprites/light_sprites.h"
#include "objects/sprites/sprite_array_obj.h"
#include "particles/core/particle_system.h"
#include "particles/systems/burst.h"
#include "particles/systems/ray_of_light.h"
#include "platform/gfx/recording_device.h"
#include "scene/render/current_device.h"
#include "scene/render/render_context.h"
#include "scene/resman/doc_res_manager.h"
#include "scene/resman/doc_res_slot.h"
#include "scene/resman/document_budget.h"
#include "tests/objects/generators/generator_test_util.h"

namespace {

using Pool = DocumentBudget::Pool;

// A document whose pools all have the same limit, current for as long as it lives. The manager is
// declared before the slot, so it exists when the slot takes its address and outlives it on the
// way out.
struct Document {
  explicit Document(uint64_t each) : slot(&manager) {
    std::array<uint64_t, DocumentBudget::kPools> limits{};
    limits.fill(each);
    manager.SetBounds(DocumentBudget::Make(limits));
  }
  ZQ_DocResManager manager;
  ScopedDocResManager slot;
};

// One object of a kind asking for `n` in its own way; what it holds after.
struct Kind {
  std::string name;
  Pool pool;
  // Makes the object, puts it in `keep` and returns a function that tells what it holds. The
  // shared_ptr<void> still destroys the real type, so objects of different kinds can share one
  // list.
  std::function<std::function<uint64_t()>(unsigned n, std::vector<std::shared_ptr<void>>& keep)> make;
};

std::vector<Kind> Kinds() {
  return {
      {"sprite objects", Pool::Sprites,
       [](unsigned n, std::vector<std::shared_ptr<void>>& keep) {
         auto rays = std::make_shared<ZQ_GodRayConstructor>();
         rays->SpriteCount().Store(n);
         rays->CappedSpriteCount();  // as its geometry asks when it is attached
         keep.push_back(rays);
         return std::function<uint64_t()>([rays] { return rays->CappedSpriteCount(); });
       }},
      {"air brushes", Pool::Points,
       [](unsigned n, std::vector<std::shared_ptr<void>>& keep) {
         auto brush = std::make_shared<ZQ_CustomAirBrush>();
         // A brush draws on the pool as its points are added, so a pool that runs out leaves it
         // with the points it had got by then.
         for (unsigned i = 0; i < n; ++i) brush->AddPoint(math::Vec3(float(i), 0, 0), 1, 0, 0, 0);
         keep.push_back(brush);
         return std::function<uint64_t()>([brush] { return brush->BrushPoints().size(); });
       }},
      {"generator particles", Pool::Particles,
       [](unsigned n, std::vector<std::shared_ptr<void>>& keep) {
         auto g = std::make_shared<TestGenerator>();
         // The room granted is noted once and the reader returns that number, as asking again
         // would be another request to the pool. The quads below do the same.
         const size_t room = g->ParticleRoom(kMaxGeneratorParticles, n);
         keep.push_back(g);
         return std::function<uint64_t()>([room] { return room; });
       }},
      {"generator quads", Pool::Quads,
       [](unsigned n, std::vector<std::shared_ptr<void>>& keep) {
         auto g = std::make_shared<TestGenerator>();
         const size_t room = g->OriginRoom(kMaxGeneratorParticles, n);
         keep.push_back(g);
         return std::function<uint64_t()>([room] { return room; });
       }},
  };
}

// With 1000 in the pool, 600 and 300 are granted in full, the ask for 400 gets the 100 left and
// the ask for 50 gets nothing. The amounts are read after everyone has asked, so a later object
// that took from an earlier one would show.
TEST(SharedBudgets, ObjectsTakeInDocumentOrderAndTheLastGetWhatIsLeft) {
  const std::vector<unsigned> asked = {600, 300, 400, 50};
  const std::vector<uint64_t> held = {600, 300, 100, 0};
  for (const Kind& k : Kinds()) {
    SCOPED_TRACE(k.name);
    Document doc(1000);
    std::vector<std::shared_ptr<void>> keep;
    std::vector<std::function<uint64_t()>> holds;
    testing::internal::CaptureStderr();
    for (unsigned n : asked) holds.push_back(k.make(n, keep));
    const std::string told = testing::internal::GetCapturedStderr();
    for (size_t i = 0; i < holds.size(); ++i) EXPECT_EQ(holds[i](), held[i]) << "object " << i;
    EXPECT_EQ(doc.manager.Bounds()->Used(k.pool), 1000u);
    // Meeting the limit must be reported on stderr with the name of the pool concerned.
    EXPECT_NE(told.find(std::string(DocumentBudget::PoolName(k.pool))), std::string::npos) << told;
    // The objects go: they give everything back.
    holds.clear();
    // The readers of the sprite and brush kinds own their object too, so both lists have to be
    // emptied before the objects are destroyed and the pool is back at 0.
    keep.clear();
    EXPECT_EQ(doc.manager.Bounds()->Used(k.pool), 0u);
  }
}

// The limit of 10 is far below the 500 asked, so a bound still in force would cut both objects.
// Used stays 0 because nothing is charged while the bounds are off.
TEST(SharedBudgets, WithTheBoundsOffEveryObjectGetsItsOwnCap) {
  for (const Kind& k : Kinds()) {
    SCOPED_TRACE(k.name);
    Document doc(10);
    ScopedBoundsOff off;
    std::vector<std::shared_ptr<void>> keep;
    EXPECT_EQ(k.make(500, keep)(), 500u);
    EXPECT_EQ(k.make(500, keep)(), 500u);
    EXPECT_EQ(doc.manager.Bounds()->Used(k.pool), 0u);
  }
}

// Follows one generator through emitting, dying out, stopping and restarting, comparing the pool's
// use with the particles alive. The render object plays a generator of its own, so the switch is
// set through object.Generator() and not on `g`.
TEST(SharedBudgets, AGeneratorsShareFollowsItsParticlesAliveAndAStopGivesItBack) {
  gfx::RecordingDevice device(640, 360);
  ScopedCurrentDevice scopedDevice(&device);
  Document doc(1000);
  DocumentBudget& budget = *doc.manager.Bounds();
  TestGenerator g;
  g.EmissionRate().SetValue(10u);
  g.EmissionSwitch().Store(1);
  g.Lifetime().SetScaleOffset(0.01f, 0.0f);
  g.Lifetime().SetValue(30u);  // 0.3 s
  g.Origins().emplace_back(math::Vec3(300, 90, 0));
  std::unique_ptr<ZQ_ABObj> o = g.CreateRenderObject();
  auto& object = static_cast<ZQ_ParticlesObj&>(*o);
  const TestGenerator& clone = static_cast<const TestGenerator&>(*object.Generator());
  // At a rate of 10 a second, the first 0.2 s makes 2 particles, and the pool is charged for those
  // 2 and not for the generator's cap.
  object.Update(0.2);
  ASSERT_EQ(clone.Particles().size(), 2u);
  EXPECT_EQ(budget.Used(Pool::Particles), 2u);
  // No more are made; those there die, and their share goes with them.
  object.Generator()->EmissionSwitch().Store(0);
  // These steps cover 0.6 s, twice the lifetime of 0.3 s, so the particles made before the switch
  // went off are dead by the end.
  for (double t : {0.4, 0.6, 0.8}) object.Update(t);
  EXPECT_TRUE(clone.Particles().empty());
  EXPECT_EQ(budget.Used(Pool::Particles), 0u);

  object.Generator()->EmissionSwitch().Store(1);
  object.Update(1.0);
  EXPECT_FALSE(clone.Particles().empty());
  // Stopped with particles alive, so that it is Stop which returns the share and not their dying.
  // It also drops the layer and sets the generator's clock to 0; Restart then attaches the same
  // generator a second time and brings the layer back.
  object.Stop();
  EXPECT_TRUE(clone.Particles().empty());
  EXPECT_EQ(object.LayerCount(), 0);
  EXPECT_EQ(budget.Used(Pool::Particles), 0u);
  EXPECT_EQ(clone.GeneratorTime(), 0.0) << "the clock of a new generator";
  object.Restart();
  EXPECT_EQ(clone.attaches, 2) << "attached again, as when it was built";
  EXPECT_EQ(object.LayerCount(), 1);
}

// Every object that draws on a pool, with its own cap.
TEST(SharedBudgets, NoPoolIsBelowTheCapOfOneObjectThatDrawsOnIt) {
  // Compares constants and builds nothing. An object that starts to draw on a pool needs a row
  // here, with the most it can take at once: a bolt has three levels of slots, so its cap counts
  // three times, while a glowing object takes a single glow.
  const struct {
    const char* object;
    Pool pool;
    uint64_t cap;
  } caps[] = {
      {"a particle system's list", Pool::Particles, uint64_t(kMaxParticles)},
      {"a generator's particles", Pool::Particles, kMaxGeneratorParticles},
      {"a sprite object", Pool::Sprites, ZQ_BaseSpriteProp::kMaxSprites},
      {"a ray of light", Pool::Rays, uint64_t(ZQ_RayOfLight::kMaxRays)},
      {"radial rays", Pool::Rays, ZQ_RadialRays::kMaxRays},
      {"an air brush", Pool::Points, ZQ_AirBrush::kMaxBrushPoints},
      {"an origin generator's records", Pool::Quads, ZQ_ParticleOriginGenerator::kMaxRecords},
      {"a firework's shells", Pool::Quads, ZQ_Firework::kMaxQuads},
      {"falling stars", Pool::Quads, ZQ_FallingStars::kMaxQuads},
      {"a lightning bolt's three levels", Pool::BranchSlots, 3 * uint64_t(BoltGrower::kMaxSlots)},
      {"a glowing sprite object", Pool::Glows, 1},
      {"a 3D object's instances", Pool::Instances, ZQ_3DObjArray::kMaxInstances},
      {"a 3D object's triangles", Pool::Triangles, ZQ_3DObjArray::kMaxTrianglesPerFrame},
  };
  for (const auto& c : caps)
    EXPECT_GE(DocumentBudget::kDefaultLimits[size_t(c.pool)], c.cap)
        << c.object << " is cut inside its own cap by the pool of " << DocumentBudget::PoolName(c.pool);
}

// Makes one object at its full size in a document with the default pools and expects no cut and no
// message. The second table holds the generators whose use is read from the pool while they live.
TEST(SharedBudgets, OneObjectAtItsOwnCapIsNotCut) {
  gfx::RecordingDevice device(1280, 720);
  ScopedCurrentDevice scopedDevice(&device);
  RenderContext context;
  ScopedRenderContext scopedContext(&context);
  const struct {
    std::string object;
    Pool pool;
    uint64_t asked;
    // The object is local to the function, so it is gone when the count comes back and just the
    // number leaves.
    std::function<uint64_t()> holds;  // made and played one frame in the document
  } rows[] = {
      {"a flow of 10,000 sprites", Pool::Sprites, 10000,
       [] {
         ZQ_FlowConstructor flow;
         flow.SpriteCount().SetValue(10000u);
         std::unique_ptr<ZQ_ABObj> o = flow.CreateRenderObject();
         o->Update(0.1);
         return uint64_t(static_cast<ZQ_SpriteArrayObj&>(*o).Sprites().size());
       }},
      {"god rays at their cap", Pool::Sprites, ZQ_BaseSpriteProp::kMaxSprites,
       [] {
         ZQ_GodRayConstructor rays;
         rays.SpriteCount().SetValue(ZQ_BaseSpriteProp::kMaxSprites);
         std::unique_ptr<ZQ_ABObj> o = rays.CreateRenderObject();
         return uint64_t(static_cast<ZQ_SpriteArrayObj&>(*o).Sprites().size());
       }},
      {"a ray of light at 16,384", Pool::Rays, uint64_t(ZQ_RayOfLight::kMaxRays),
       [] {
         ZQ_RayOfLight light;
         light.RayCount().Store(uint32_t(ZQ_RayOfLight::kMaxRays));
         light.Lifetime().SetValue(50u);
         std::unique_ptr<ZQ_ABObj> o = light.CreateRenderObject();
         o->Update(0.1);
         return uint64_t(static_cast<TPX_ParticleSystemMech&>(*o).Control()->Particles().Size());
       }},
      {"a burst of 262,144 particles", Pool::Particles, uint64_t(kMaxParticles),
       [] {
         TPX_BurstPtclSys burst;
         burst.ParticleSpeed().SetValue(25u);
         burst.Range().Store(200u);
         burst.Count().Store(uint32_t(kMaxParticles));
         std::unique_ptr<ZQ_ABObj> o = burst.CreateRenderObject();
         o->Update(0.1);
         return uint64_t(static_cast<TPX_ParticleSystemMech&>(*o).Control()->Particles().Size());
       }},
      {"a generator's 262,144 particles", Pool::Particles, kMaxGeneratorParticles,
       [] {
         TestGenerator g;
         // Asks for the room directly, which tests the pool at full size without having to emit
         // that many particles.
         return uint64_t(g.ParticleRoom(kMaxGeneratorParticles, kMaxGeneratorParticles));
       }},
      {"an air brush of 16,384 points", Pool::Points, ZQ_AirBrush::kMaxBrushPoints,
       [] {
         ZQ_CustomAirBrush brush;
         // Lays the points out in rows of 1000, so no two coincide: point 16,383 is at (383, 16).
         for (size_t i = 0; i < ZQ_AirBrush::kMaxBrushPoints; ++i)
           brush.AddPoint(math::Vec3(float(i % 1000), float(i / 1000), 0), 1, 0, 0, 0);
         return uint64_t(brush.BrushPoints().size());
       }},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.object);
    // A new manager for each row, so nothing an earlier row took or met is counted. It is declared
    // before the object below is made and so outlives it.
    ZQ_DocResManager manager;
    ScopedDocResManager slot(&manager);
    testing::internal::CaptureStderr();
    EXPECT_EQ(r.holds(), r.asked);
    // Reading the captured text also ends the capture, which has to happen before the next row
    // starts its own.
    EXPECT_EQ(testing::internal::GetCapturedStderr().find("meets its budget"), std::string::npos);
    // The object no longer exists at this point, so the pool's use would say nothing about it;
    // whether the limit was met is asked instead.
    EXPECT_FALSE(manager.Bounds()->Met(r.pool));
  }
  // The generators that ask their pools when they are attached.
  const struct {
    std::string object;
    Pool pool;
    uint64_t asked;
    std::function<std::unique_ptr<ZQ_ParticleGenerator>()> make;
  } attached[] = {
      {"radial rays at 16,384", Pool::Rays, ZQ_RadialRays::kMaxRays,
       [] {
         auto g = std::make_unique<ZQ_RadialRays>();
         g->RayCount().Store(ZQ_RadialRays::kMaxRays);
         return g;
       }},
      {"a bolt with 8,192 slots at each level", Pool::BranchSlots, 3 * uint64_t(BoltGrower::kMaxSlots),
       [] {
         auto g = std::make_unique<ZQ_LightningGN>();
         g->Iterations().Store(4u);
         g->Branches().Store(BoltGrower::kMaxSlots);
         g->SubBranches().Store(BoltGrower::kMaxSlots);
         g->Twigs().Store(BoltGrower::kMaxSlots);
         return g;
       }},
  };
  for (const auto& a : attached) {
    SCOPED_TRACE(a.object);
    ZQ_DocResManager manager;
    ScopedDocResManager slot(&manager);
    testing::internal::CaptureStderr();
    // The generator made here is a temporary that dies at the end of this statement, so the render
    // object must not depend on it afterwards.
    std::unique_ptr<ZQ_ABObj> o = a.make()->CreateRenderObject();
    o->Update(0.1);
    // Here the object is still alive, so the pool's use can be read directly: 16,384 rays, or 3 x
    // 8,192 = 24,576 branch slots.
    EXPECT_EQ(manager.Bounds()->Used(a.pool), a.asked);
    EXPECT_EQ(testing::internal::GetCapturedStderr().find("meets its budget"), std::string::npos);
    EXPECT_FALSE(manager.Bounds()->Met(a.pool));
  }
}

}  // namespace
