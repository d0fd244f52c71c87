// The stream and the second smoke as a slide runs them: particles start
// on the quad's first edge and head for the opposite one, spread over the
// step they are born in, at a jittered speed; a new stream takes the middle
// of the screen and a new second smoke turns it upside down.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "particles/systems/stream.h"
#include "tests/particles/systems/system_test_util.h"

namespace {

// The quad from (100, 100) to (900, 700), 100 units a second straight
// across, living ten seconds; no warm-up (a line that is not continuous
// starts empty).
template <class Stream = ZQ_StreamPtclSys>
Stream Straight() {
  Stream s;
  s.Quad().SetCentered(800, 600, math::Vec3(500, 400, 0));
  s.ParticleSpeed().SetValue(50u);
  s.Lifetime().SetValue(1000u);
  s.Timing().Kind().Store(2);
  return s;
}

// The last n particles of the list, oldest first.
std::vector<const Particle*> Newest(const ParticleList& list, size_t n) {
  std::vector<const Particle*> all;
  for (const ParticleList::Holder& p : list) all.push_back(p.Get());
  n = std::min(n, all.size());
  return {all.end() - std::ptrdiff_t(n), all.end()};
}

using StreamSystem = SystemTest;

TEST_F(StreamSystem, ParticlesCrossFromTheFirstEdgeSpreadOverTheirStep) {
  RunningSystem<ZQ_StreamPtclSys> run(Straight());
  EXPECT_EQ(run.Mech().BatchCount(), 1);
  EXPECT_TRUE(run->Particles().Empty());
  EXPECT_EQ(run.EmitCount(0.2f), 0u) << "nothing left for the base to spread";
  ASSERT_EQ(run->Particles().Size(), 4u) << "20 a second";
  const float ys[] = {100, 105, 110, 115};
  int i = 0;
  for (const ParticleList::Holder& p : run->Particles()) {
    EXPECT_NEAR(p->position.y, ys[i], 1e-3f) << "advanced by " << 0.05f * float(i);
    EXPECT_GE(p->position.x, 100.0f);
    EXPECT_LE(p->position.x, 900.0f);
    EXPECT_NEAR(p->velocity.x, 0.0f, 1e-3f);
    EXPECT_NEAR(p->velocity.y, 100.0f, 1e-3f);
    EXPECT_EQ(p->velocity.z, 0.0f);
    EXPECT_FLOAT_EQ(p->AgeRoutine()->GetLifetime(), 10.0f);
    ++i;
  }

  // A quad of no size gives no direction: the particles stand still.
  ZQ_StreamPtclSys point = Straight();
  point.Quad().SetCentered(0, 0, math::Vec3(50, 60, 0));
  RunningSystem<ZQ_StreamPtclSys> still(point);
  still.Emit(0.1f);
  ASSERT_FALSE(still->Particles().Empty());
  for (const ParticleList::Holder& p : still->Particles()) {
    EXPECT_EQ(p->velocity, math::Vec3());
    EXPECT_EQ(p->position, math::Vec3(50, 60, 0));
  }

  ZQ_StreamPtclSys brief = Straight();
  brief.Lifetime().SetValue(0u);
  RunningSystem<ZQ_StreamPtclSys> none(brief);
  none.Emit(0.1f);
  ASSERT_FALSE(none->Particles().Empty());
  EXPECT_FALSE(none->Particles().Front()->Advance(0.125f)) << "a lifetime of 0 is no life";
}

TEST_F(StreamSystem, SpeedsJitterDownToTheirShareAndTargetsDeviateAlongTheFarEdge) {
  // Speeds over 200 particles: jitter 100 % spans all of [0, 100], and
  // beyond 100 % is the same.
  std::vector<float> speeds[2];
  for (unsigned jitter : {100u, 150u}) {
    ZQ_StreamPtclSys s = Straight();
    s.ParticleSpeed().Jitter().SetValue(jitter);
    s.Counter().Rate().SetValue(1000u);  // 200 a second
    RunningSystem<ZQ_StreamPtclSys> run(s, 3);
    run.Emit(1.0f);
    ASSERT_EQ(run->Particles().Size(), 200u);
    for (const ParticleList::Holder& p : run->Particles()) speeds[jitter == 150].push_back(math::Length(p->velocity));
  }
  const auto [low, high] = std::minmax_element(speeds[0].begin(), speeds[0].end());
  EXPECT_GE(*low, 0.0f);
  EXPECT_LT(*low, 10.0f);
  EXPECT_LE(*high, 100.0f + 1e-3f);
  EXPECT_GT(*high, 90.0f);
  EXPECT_EQ(speeds[1], speeds[0]) << "150 % counts as 100 %";

  // Deviation 500 is the far edge's whole width to either side.
  ZQ_StreamPtclSys wide = Straight();
  wide.Deviation().SetValue(500u);
  wide.Counter().Rate().SetValue(1000u);
  RunningSystem<ZQ_StreamPtclSys> run(wide, 3);
  run.Emit(1.0f);
  float lowest = 1e9f, highest = -1e9f;
  for (const ParticleList::Holder& p : run->Particles()) {
    ASSERT_GT(p->velocity.y, 0.0f);
    // Where its line meets the far edge, back at its start.
    const float t = (700.0f - 100.0f) / p->velocity.y;
    const float startX = p->position.x - p->velocity.x * p->Age();
    const float farX = startX + p->velocity.x * t;
    lowest = std::min(lowest, farX);
    highest = std::max(highest, farX);
  }
  EXPECT_GE(lowest, -700.0f - 0.1f);
  EXPECT_LE(highest, 1700.0f + 0.1f);
  EXPECT_LT(lowest, 0.0f) << "beyond the edge's end";
  EXPECT_GT(highest, 1000.0f);
}

TEST_F(StreamSystem, ANewStreamTakesTheScreensMiddleAndANewSecondSmokeRises) {
  Show(1920, 1080);
  ZQ_StreamPtclSys fresh = Straight();
  fresh.SetKeepGuid(false);
  RunningSystem<ZQ_StreamPtclSys> placed(fresh);
  const MediaQuad& q = placed->Quad();
  EXPECT_EQ(q.Corner(0).Value(), math::Vec3(192, 108, 0));
  EXPECT_EQ(q.Corner(1).Value(), math::Vec3(192, 972, 0));
  EXPECT_EQ(q.Corner(2).Value(), math::Vec3(1728, 108, 0));
  EXPECT_EQ(q.Corner(3).Value(), math::Vec3(1728, 972, 0));
  RunningSystem<ZQ_StreamPtclSys> read(Straight());
  EXPECT_EQ(read->Quad().Corner(0).Value(), math::Vec3(100, 100, 0)) << "a document's object stays";

  ZQ_PtclSmoke2 smoke = Straight<ZQ_PtclSmoke2>();
  smoke.SetKeepGuid(false);
  RunningSystem<ZQ_PtclSmoke2> rising(smoke, 9);
  EXPECT_EQ(rising->Quad().Corner(0).Value(), math::Vec3(192, 972, 0));
  EXPECT_EQ(rising->Quad().Corner(1).Value(), math::Vec3(192, 108, 0));
  EXPECT_EQ(rising->Quad().Corner(2).Value(), math::Vec3(1728, 972, 0));
  EXPECT_EQ(rising->Quad().Corner(3).Value(), math::Vec3(1728, 108, 0));
  rising.Emit(0.1f);
  ASSERT_FALSE(rising->Particles().Empty());
  for (const ParticleList::Holder& p : rising->Particles()) {
    EXPECT_NEAR(p->position.y - p->velocity.y * p->Age(), 972.0f, 1e-3f) << "its start";
    EXPECT_LT(p->velocity.y, 0.0f);
  }

  // Its own values change nothing it draws.
  smoke.SpareValue(0).Store(123u);
  smoke.SpareValue(1).Store(4000000000u);
  smoke.SetSpareInt(-7);
  RunningSystem<ZQ_PtclSmoke2> valued(smoke, 9);
  valued.Emit(0.1f);
  const auto a = Newest(rising->Particles(), 100), b = Newest(valued->Particles(), 100);
  ASSERT_EQ(a.size(), b.size());
  for (size_t i = 0; i < a.size(); ++i) EXPECT_EQ(a[i]->position, b[i]->position);
}

}  // namespace
