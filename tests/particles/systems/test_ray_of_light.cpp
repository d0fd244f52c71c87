// The ray of light as a slide runs it: where a new one is placed, the three
// quads of a ray's strip (places, texture coordinates, colours), its fading
// near the sides and over its life, and a count of rays kept and bounded.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "particles/systems/ray_of_light.h"
#include "scene/resman/document_budget.h"
#include "tests/particles/systems/system_test_util.h"

namespace {

// The order is left top, left bottom, right top, right bottom. Swapping the middle two would turn
// the rays on their side.
void SetCorners(MediaQuad& q, math::Vec3 p0, math::Vec3 p1, math::Vec3 p2, math::Vec3 p3) {
  q.Corner(0).Store(p0);
  q.Corner(1).Store(p1);
  q.Corner(2).Store(p2);
  q.Corner(3).Store(p3);
}

uint32_t AlphaByte(uint32_t argb) { return argb >> 24; }

class RaySystem : public SystemTest {
 protected:
  // The quad (100, 50) - (900, 450), width 20 widening to 40, fades of 10 %
  // and 20 %, the sides' tenth fading; white, opaque, one picture.
  ZQ_RayOfLight Rays(unsigned count = 1) {
    // Returned by value, so a test can change its copy before a RunningSystem is made from it.
    ZQ_RayOfLight r;
    SetCorners(r.Quad(), {100, 50, 0}, {100, 450, 0}, {900, 50, 0}, {900, 450, 0});
    r.RayCount().Store(count);
    r.Lifetime().SetValue(20u);  // 2 s
    r.Width().SetValue(20u);
    r.Widening().SetValue(20u);
    r.TopFade().SetValue(10u);
    r.BottomFade().SetValue(20u);
    // 20 gives a fade over 0.1 of the quad's width at each side.
    r.EdgeFade().SetValue(20u);
    r.Appearance().Colour().Color().Store(0x00FFFFFFu);
    r.Appearance().ImageSet().MutableValue().frames.push_back(picture);
    return r;
  }

  // The vertices of batch 0's quads after one fill of a single ray at u
  // with width w and alpha factor a.
  std::vector<DX_V::PCT> Strip(RunningSystem<ZQ_RayOfLight>& run, float u, float w = 20.0f, float a = 1.0f) {
    // Calls FillRays directly, without an update, so the ray neither ages nor moves and the width
    // and alpha given here reach the vertices unchanged. position.x holds u, the place across the
    // quad from 0 at the left to 1 at the right.
    run->Particles().Clear();
    ParticleList::Holder ray = run->Particles().SpawnAt({u, 0, 0});
    ray->channels[1] = w;
    ray->channels[2] = a;
    run->FillRays();
    ParticleBatch& batch = *run.Mech().Batch(0);
    std::vector<DX_V::PCT> v;
    // A failed lock gives an empty list, which the callers' check for 12 vertices turns into a
    // failure.
    if (!batch.Lock()) return v;
    for (int32_t k = 0; k < batch.QuadCount(); ++k) v.insert(v.end(), batch.Quad(k), batch.Quad(k) + 4);
    batch.Unlock();
    return v;
  }

  ZQ_ImageFileLink picture = scope.CarryPicture(u"ray.png", 8, 8, 0xFFFFFFFFu);
};

void ExpectAt(const DX_V::PCT& v, float x, float y, const std::string& what) {
  EXPECT_NEAR(v.x, x, 1e-3f) << what;
  EXPECT_NEAR(v.y, y, 1e-3f) << what;
  EXPECT_EQ(v.z, 0.0f) << what;
}

// No corners are set here, so the expected ones follow from the 1000 x 500 screen alone.
TEST_F(RaySystem, ANewRayOfLightTakesMostOfTheScreenNarrowAtTheTop) {
  Show(1000, 500);
  ZQ_RayOfLight document;
  document.SetKeepGuid(false);
  RunningSystem<ZQ_RayOfLight> run(document);
  EXPECT_EQ(run.Mech().BatchCount(), 1);
  // The bottom edge runs from 10 % to 90 % of the width, 800 wide. The top is 60 % of that, 480
  // about the middle at 500, hence 260 and 740. The heights 50 and 450 are 10 % and 90 % of 500.
  EXPECT_EQ(run->Quad().Corner(0).Value(), math::Vec3(260, 50, 0));
  EXPECT_EQ(run->Quad().Corner(1).Value(), math::Vec3(100, 450, 0));
  EXPECT_EQ(run->Quad().Corner(2).Value(), math::Vec3(740, 50, 0));
  EXPECT_EQ(run->Quad().Corner(3).Value(), math::Vec3(900, 450, 0));
  EXPECT_EQ(run->Appearance().Flags(), 0u) << "the flags are the record's";
  EXPECT_EQ(run->RayCount().Value(), 0u);
  EXPECT_EQ(run->IntValue().Value(), 0);
}

// At u = 0.5 the ray's axis runs from A (500, 50) to B (500, 450). C lies 10 % down at y = 90 and
// D 20 % up at y = 370. The half width grows evenly from 10 at A to 20 at B, so it is 11 at C and
// 18 at D.
TEST_F(RaySystem, ARayIsAStripOfThreeQuadsWiderAtTheBottomFadingAtBothEnds) {
  RunningSystem<ZQ_RayOfLight> run(Rays());
  // The picture may fill just part of its texture, so the expected coordinates are scaled by the
  // frame's own extent instead of running to 1.
  const ParticleTextureFrames& frames = run->Appearance().TextureFrames().front();
  const float umax = frames.uScale, vmax = frames.vScale;
  const std::vector<DX_V::PCT> v = Strip(run, 0.5f);
  ASSERT_EQ(v.size(), 12u);
  const uint32_t lit = v[0].diffuse;
  EXPECT_EQ(AlphaByte(lit), 255u);
  EXPECT_EQ(lit & 0xFFFFFFu, 0xFFFFFFu);
  // Quad 1, the middle: from D - hD round to C + hC.
  ExpectAt(v[0], 482, 370, "D - hD");
  ExpectAt(v[1], 489, 90, "C - hC");
  ExpectAt(v[2], 518, 370, "D + hD");
  ExpectAt(v[3], 511, 90, "C + hC");
  const float u[4] = {0, 0, umax, umax};
  // The vertices alternate between lower and upper end, so v alternates between 0.8 at D and 0.1
  // at C, the same shares as on the axis.
  const float middleV[4] = {0.8f * vmax, 0.1f * vmax, 0.8f * vmax, 0.1f * vmax};
  for (int i = 0; i < 4; ++i) {
    EXPECT_FLOAT_EQ(v[i].u, u[i]) << i;
    EXPECT_FLOAT_EQ(v[i].v, middleV[i]) << i;
    EXPECT_EQ(v[i].diffuse, lit) << i;
  }
  // Quad 2, the top end: the top edge clear.
  ExpectAt(v[4], 489, 90, "C - hC");
  ExpectAt(v[5], 490, 50, "A - hT");
  ExpectAt(v[6], 511, 90, "C + hC");
  ExpectAt(v[7], 510, 50, "A + hT");
  const float topV[4] = {0.1f * vmax, 0, 0.1f * vmax, 0};
  for (int i = 0; i < 4; ++i) {
    EXPECT_FLOAT_EQ(v[4 + i].u, u[i]) << i;
    EXPECT_FLOAT_EQ(v[4 + i].v, topV[i]) << i;
    // Odd vertices lie on the top edge here. They lose their alpha but stay white, so the blend
    // towards the edge does not darken.
    EXPECT_EQ(v[4 + i].diffuse, i % 2 ? 0x00FFFFFFu : lit) << i;
  }
  // Quad 3, the bottom end: the bottom edge clear.
  ExpectAt(v[8], 480, 450, "B - hB");
  ExpectAt(v[9], 482, 370, "D - hD");
  ExpectAt(v[10], 520, 450, "B + hB");
  ExpectAt(v[11], 518, 370, "D + hD");
  const float bottomV[4] = {vmax, 0.8f * vmax, vmax, 0.8f * vmax};
  for (int i = 0; i < 4; ++i) {
    EXPECT_FLOAT_EQ(v[8 + i].u, u[i]) << i;
    EXPECT_FLOAT_EQ(v[8 + i].v, bottomV[i]) << i;
    // In this quad the even vertices are the ones on the outer edge, so the clear and lit colours
    // swap places.
    EXPECT_EQ(v[8 + i].diffuse, i % 2 ? lit : 0x00FFFFFFu) << i;
  }

  // No fades: the ends collapse onto the edges; no widening: k = 1.
  run->TopFade().SetValue(0u);
  run->BottomFade().SetValue(0u);
  run->Widening().SetValue(0u);
  const std::vector<DX_V::PCT> plain = Strip(run, 0.5f);
  // The end quads now have no height, yet they are still written: a ray is three quads whatever
  // its fades.
  ASSERT_EQ(plain.size(), 12u);
  ExpectAt(plain[0], 490, 450, "D = B");
  ExpectAt(plain[1], 490, 50, "C = A");
  ExpectAt(plain[2], 510, 450, "the bottom as wide as the top");
  EXPECT_FLOAT_EQ(plain[0].v, vmax);
  EXPECT_FLOAT_EQ(plain[1].v, 0.0f);
}

// With an edge fade of 20 the alpha climbs over the first tenth: u = 0.05 is halfway, factor 0.5,
// and 0.95 mirrors it. With 0 there is no slope to divide by, and both sides themselves, u = 0 and
// u = 1, still show in full.
TEST_F(RaySystem, RaysFadeNearTheSidesAndOutsideTheQuadShowNothing) {
  RunningSystem<ZQ_RayOfLight> run(Rays());
  const struct {
    unsigned edge;
    float u, factor;
  } cases[] = {{20, 0.05f, 0.5f}, {20, 0.95f, 0.5f}, {20, 0.5f, 1.0f}, {20, -0.1f, 0.0f}, {20, 1.1f, 0.0f},
               {0, 0.5f, 1.0f},   {0, 0.0f, 1.0f},   {0, 1.0f, 1.0f}, {0, -0.1f, 0.0f},  {0, 1.1f, 0.0f}};
  for (const auto& c : cases) {
    const std::string at = "edge fade " + std::to_string(c.edge) + ", u " + std::to_string(c.u);
    run->EdgeFade().SetValue(c.edge);
    EXPECT_NEAR(run->EdgeFactor(c.u), c.factor, 1e-5f) << at;
    const std::vector<DX_V::PCT> v = Strip(run, c.u);
    ASSERT_EQ(v.size(), 12u) << at;
    // The factor is rounded to the nearest byte: 0.5 gives 128.
    EXPECT_EQ(AlphaByte(v[0].diffuse), uint32_t(c.factor * 255.0f + 0.5f)) << at;
  }
  // An alpha that is no number, or infinite, shows nothing.
  for (float a : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()}) {
    // Converting a NaN or an infinity to an integer is undefined in C++, so such an alpha has to
    // be caught before it becomes a byte. The strip still has its 12 vertices.
    const std::vector<DX_V::PCT> v = Strip(run, 0.5f, 20.0f, a);
    ASSERT_EQ(v.size(), 12u);
    EXPECT_EQ(AlphaByte(v[0].diffuse), 0u) << a;
  }
}

TEST_F(RaySystem, ARayFadesInToItsMiddleAgeAndOutToItsEnd) {
  ZQ_RayOfLight document = Rays();
  // The ray's place is drawn at random; without an edge fade it has no say in the brightness.
  document.EdgeFade().SetValue(0u);
  RunningSystem<ZQ_RayOfLight> run(document);
  run->Particles().Clear();
  // Frames of 1/16 s, each advancing the rays twice: 0.125 s of age.
  double t = 0.0;
  const auto frame = [&] {
    // A sixteenth and an eighth are exact in binary, so the ages add up without rounding and land
    // on the stages exactly.
    t += 0.0625;
    run.Mech().Update(t);
  };
  frame();
  ASSERT_EQ(run->Particles().Size(), 1u);
  const Particle* ray = run->Particles().Front().Get();
  EXPECT_EQ(ray->Age(), 0.0f) << "born in this frame";
  const struct {
    float age, alpha;
  } stages[] = {{0.5f, 0.5f}, {1.0f, 1.0f}, {1.5f, 0.5f}, {2.0f, 0.0f}};
  int frames = 0;
  for (const auto& s : stages) {
    // The frame limit ends the loop if the age should stop advancing.
    while (ray->Age() < s.age && frames < 100) {
      frame();
      ++frames;
    }
    // The same particle must still be in the list, or the pointer kept from the first frame would
    // be stale.
    ASSERT_EQ(run->Particles().Front().Get(), ray) << "age " << s.age;
    EXPECT_FLOAT_EQ(ray->Age(), s.age);
    EXPECT_EQ(frames, int(s.age * 8.0f)) << "an eighth of a second of age a frame";
    EXPECT_NEAR(ray->channels[2], s.alpha, 1e-5f) << "age " << s.age;
  }
  // At age 2.0 the ray is clear but still alive; this frame takes it past its lifetime.
  frame();
  ASSERT_EQ(run->Particles().Size(), 1u) << "past its life: replaced in the same step";
  EXPECT_EQ(run->Particles().Front()->Age(), 0.0f);
}

TEST_F(RaySystem, TheRayCountIsKeptInEveryFrameAndBounded) {
  ScopedBoundsOff off;  // the object's own cap, apart from the document's budget
  RunningSystem<ZQ_RayOfLight> run(Rays(5));
  ParticleBatch& batch = *run.Mech().Batch(0);
  int32_t capacity = 0;
  for (int i = 1; i <= 40; ++i) {
    run.Mech().Update(0.1 * i);
    ASSERT_EQ(run->Particles().Size(), 5u) << "frame " << i;
    // Three quads for each of the five rays.
    EXPECT_EQ(batch.QuadCount(), 15) << "frame " << i;
    // Taken after the first frame, so the later frames show that the batch does not grow again
    // while rays are replaced.
    if (i == 1) capacity = batch.Capacity();
    EXPECT_EQ(batch.Capacity(), capacity) << "frame " << i;
  }
  // Without the cap, three quads a ray would come to 3,000,000,000, more than the int32_t quad
  // count can hold.
  RunningSystem<ZQ_RayOfLight> many(Rays(1000000000u));
  EXPECT_EQ(many->RayTarget(), ZQ_RayOfLight::kMaxRays);
  many.Mech().Update(0.1);
  EXPECT_EQ(many->Particles().Size(), size_t(ZQ_RayOfLight::kMaxRays));
  EXPECT_EQ(many.Mech().Batch(0)->QuadCount(), 3 * ZQ_RayOfLight::kMaxRays);

  // Without a texture-frame record there is nothing to write.
  ZQ_RayOfLight bare = Rays(5);
  bare.Appearance().ImageSet().MutableValue().frames.clear();
  RunningSystem<ZQ_RayOfLight> none(bare);
  none.Mech().Update(0.1);
  // The rays are still kept up to their count; it is the fill that writes no quads.
  EXPECT_EQ(none->Particles().Size(), 5u);
  EXPECT_EQ(none.Mech().Batch(0)->QuadCount(), 0);
}

// A second generator with the same seed repeats the draws one by one, so one draw more, fewer or
// out of order in the emitter shifts the values that follow.
TEST_F(RaySystem, ANewRayDrawsItsPlaceLifeWidthSideAndDriftInThatOrder) {
  ZQ_RayOfLight document = Rays();
  document.Lifetime().Jitter().SetValue(50u);
  document.Width().Jitter().SetValue(50u);
  document.Drift().SetValue(100u);  // 0.02 a second
  document.Drift().Jitter().SetValue(50u);
  RunningSystem<ZQ_RayOfLight> run(document);
  run->Particles().Clear();
  // Seeded after the system has started and right before Emit, so draws made during the start do
  // not count.
  plat::SRand(11);
  Lcg draws(11);
  run.Emit();
  ASSERT_EQ(run->Particles().Size(), 1u);
  const Particle& p = *run->Particles().Front();
  const float u = draws.Unit();
  // A jitter of 50 keeps at least half the value: 1 to 2 seconds here, a width of 10 to 20 below.
  const float life = 2.0f * (draws.Unit() * 0.5f + 0.5f);
  const float width = 20.0f * (draws.Unit() * 0.5f + 0.5f);
  // The side takes a whole draw of its own, between width and drift; an odd number sends the ray
  // to the left.
  const float sign = draws.Next() % 2 ? -1.0f : 1.0f;
  const float drift = 0.02f * (draws.Unit() * 0.5f + 0.5f) * sign;
  EXPECT_EQ(p.position, math::Vec3(u, 0, 0));
  EXPECT_FLOAT_EQ(p.channels[1], width);
  // A ray is born clear and brightens with age.
  EXPECT_EQ(p.channels[2], 0.0f);
  EXPECT_FLOAT_EQ(p.velocity.x, drift);
  EXPECT_FALSE(p.AgeRoutine()) << "not through the appearance";
  ASSERT_EQ(p.Routines().size(), 4u);
  // The lifetime is not a field of the particle but sits in its first routine, so the order in
  // which routines are attached matters here.
  const auto* age = dynamic_cast<const IPR_ConstantAge*>(p.Routines()[0].Get());
  ASSERT_TRUE(age);
  EXPECT_FLOAT_EQ(age->GetLifetime(), life);
}

}  // namespace
