// The Brownian animation on the recording device: particles placed at
// random in the rectangle (y drawn first, then the wander's three draws),
// cut from the end when the count falls, none and no quad at count 0, at
// most one layer's worth, a quad of the picture's size times the size
// factor at each, and copies whose particles read the copy they live in.
#include <gtest/gtest.h>

#include <memory>

#include "animation_test_util.h"
#include "platform/random.h"

namespace {

using animation_test::AnimationTest;
using math::Vec3;

struct BrownTest : AnimationTest {
  BrownTest() {
    brown.ImageLinks() = {picture};
    brown.Region().SetCentered(400, 200, Vec3(300, 300, 0));  // (100, 200) - (500, 400)
    brown.Count().Store(2);
    // Half of the 32 x 16 picture, so each particle's quad is 16 x 8 and its corners lie 8 and 4
    // from the centre.
    brown.QuadSize().SetValue(50u);
    brown.WanderSpeed().SetValue(25u);  // 1
  }
  ZQ_BrownAnimation brown;
};

TEST_F(BrownTest, TheFirstUpdatePlacesTheParticlesYFirst) {
  // The seed must be set before the first update, which is where the random numbers are drawn; the
  // expected positions hold for this seed only.
  plat::SRand(3);
  auto object = RenderObjectOf(brown);
  object->Update(0.0);
  const ZQ_BrownAnimation& run = RunningCopy<ZQ_BrownAnimation>(*object);
  ASSERT_EQ(run.Particles().size(), 2u);
  const Vec3 want[] = {{187.844f, 200.293f, 0}, {316.095f, 343.907f, 0}};
  for (size_t i = 0; i < 2; ++i) {
    EXPECT_NEAR(run.Particles()[i].position.x, want[i].x, 1e-3f) << i;
    EXPECT_NEAR(run.Particles()[i].position.y, want[i].y, 1e-3f) << i;
    ExpectCorners(LayerQuad(*object, 0, int32_t(i)),
                  {want[i] + Vec3(-8, 4, 0), want[i] + Vec3(-8, -4, 0), want[i] + Vec3(8, 4, 0), want[i] + Vec3(8, -4, 0)},
                  1e-3f);
  }
  // A second generator with the same seed is moved on by ten numbers: two particles, each taking
  // y, x and three for its wander. If the next numbers agree, the update drew exactly ten, and a
  // change in the number of draws would shift every later random value.
  Lcg lcg(3);
  for (int i = 0; i < 10; ++i) lcg.Next();
  EXPECT_EQ(plat::Rand(), lcg.Next()) << "five draws a particle";
  EXPECT_EQ(object->Count(0), 2);
  for (const DX_V::PCT& v : LayerQuad(*object, 0, 1)) EXPECT_EQ(v.diffuse, 0xFFFFFFFFu);
}

TEST_F(BrownTest, TheCountCutsFromTheEndAndZeroDrawsNothing) {
  plat::SRand(3);
  auto object = RenderObjectOf(brown);
  ZQ_BrownAnimation& run = RunningCopy<ZQ_BrownAnimation>(*object);
  object->Update(0.0);
  const Vec3 first = run.Particles()[0].position;
  // The count is changed on the running copy, because the object no longer looks at the fixture's
  // animation once it has been made.
  run.Count().Store(1);
  object->Update(0.0);
  ASSERT_EQ(run.Particles().size(), 1u);
  EXPECT_EQ(run.Particles()[0].position, first) << "the newest goes";
  EXPECT_EQ(object->Count(0), 1);
  run.Count().Store(0);
  object->Update(0.0);
  EXPECT_TRUE(run.Particles().empty());
  EXPECT_EQ(object->Count(0), 0);
  device.ClearRecords();
  object->Draw(layer);
  EXPECT_TRUE(device.Draws().empty());
  // This count is past the largest int32_t, 2147483647, so it must be limited before it becomes
  // the layer's signed quad count.
  run.Count().Store(4000000000u);
  object->Update(0.0);
  EXPECT_EQ(run.Particles().size(), ZQ_BrownAnimation::kMaxCount) << "one layer's worth";
  EXPECT_EQ(object->Count(0), int32_t(ZQ_BrownAnimation::kMaxCount));
}

TEST_F(BrownTest, ParticlesWanderByTheFactorAndDrawInOneLayer) {
  auto object = RenderObjectOf(brown);
  ZQ_BrownAnimation& run = RunningCopy<ZQ_BrownAnimation>(*object);
  object->Update(0.0);
  // A copy of the particle from before the step, so that its old position and velocity are still
  // there to compare. At wander factor 1 the move is the velocity times 0.05 s.
  const ParticleState p = run.Particles()[0];
  const auto& wander = static_cast<const PBrownian&>(*p.Processes().at(0));
  EXPECT_EQ(wander.owner, &run);
  object->Update(0.05);
  const Vec3 moved = run.Particles()[0].position - p.position;
  EXPECT_NEAR(moved.x, wander.velocity.x * 0.05f, 1e-3f);
  EXPECT_NEAR(moved.y, wander.velocity.y * 0.05f, 1e-3f);
  device.ClearRecords();
  object->Draw(layer);
  ASSERT_EQ(device.Draws().size(), 1u);
  EXPECT_TRUE(device.Draws()[0].effect.empty());
  EXPECT_EQ(device.Draws()[0].state.textures[0], frames[0]);
  // Two triangles for each of the two quads, all in a single draw.
  EXPECT_EQ(device.Draws()[0].primitiveCount, 4u);
}

TEST_F(BrownTest, ACopysParticlesReadTheCopyAndOutliveTheSource) {
  auto object = RenderObjectOf(brown);
  object->Update(0.0);
  std::unique_ptr<ZQ_ParticleGenerator> source = object->Generator()->Clone();
  auto copy = std::make_unique<ZQ_BrownAnimation>(static_cast<const ZQ_BrownAnimation&>(*source));
  // Both earlier generators are gone before the particles are used, so a process still pointing at
  // one of them would read freed memory.
  source.reset();
  object.reset();
  ASSERT_EQ(copy->Particles().size(), 2u);
  for (const ParticleState& p : copy->Particles())
    EXPECT_EQ(static_cast<const PBrownian&>(*p.Processes().at(0)).owner, copy.get());
  // The copy's wander speed, not the source's: still at 0, moving at 1.
  copy->WanderSpeed().SetValue(0u);
  ParticleState& p = copy->Particles()[0];
  const Vec3 at = p.position;
  // The particle is stepped directly, without the generator's update, so the wander speed can
  // reach it only through the owner its process points to.
  p.Apply(0.05f);
  EXPECT_EQ(p.position, at);
  copy->WanderSpeed().SetValue(25u);
  p.Apply(0.05f);
  EXPECT_NE(p.position, at);
}

}  // namespace
