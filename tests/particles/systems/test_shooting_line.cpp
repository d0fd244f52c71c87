// The shooting line and the tears on the recording device: the strip quads
// along the chords, the sparks' emission, flight, wobble and end, the
// trails' strips and their end, the backgrounds asked for and taken, the
// warm-up, copies, and the tears playing as the shooting line.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "particles/systems/shooting_line.h"
#include "tests/particles/systems/line_test_util.h"
#include "tests/particles/systems/path_test_util.h"
#include "tests/particles/systems/system_test_util.h"

namespace {

// The size given to the SystemTest fixture. The background test uses it again for its capture
// request and its layer's texture, so the three stay in step when it changes.
constexpr uint32_t kW = 320, kH = 180;

math::Vec3 At(const DX_V::PCT& v) { return {v.x, v.y, v.z}; }
// Alpha is the top byte of the packed colour, so 0x80FF8000 gives 128.
uint32_t AlphaOf(const DX_V::PCT& v) { return v.diffuse >> 24; }

// --- strip quads ------------------------------------------------------------------

TEST(StripQuads, AlongTheChordTheCurrentEdgesAreSquareToItAndAtTheEndToTheTangent) {
  // The previous pair sits at the origin and the current one at (30, 40), so the chord is 50 long
  // and runs along (0.6, 0.8). Its normal is (-0.8, 0.6), and half the width of 10 puts the plus
  // corner at (26, 43) and the minus corner at (34, 37).
  const LineVertexPair P = StripPair({0, 0, 0}, {1, 0, 0}, 20, 0x000080FFu, 1.0f, 2.0f);
  // A fresh pair for each call, because the builders write into the one they are given: the chord
  // builder replaces its tangent and sets its flag, which would spoil the next case.
  const auto current = [] {
    LineVertexPair C;
    C.centre = {30, 40, 0};
    C.tangent = {0, 1, 0};
    C.color = 0x000080FFu;
    C.alpha = 0.5f;
    C.along = 1.0f;
    return C;
  };
  DX_V::PCT q[4];
  LineVertexPair C = current();
  // Corner order of a quad: 0 is the current plus, 1 the previous plus, 2 the current minus, 3 the
  // previous minus. The vertex checks of the trail tests further down read the strips by the same
  // order.
  BuildStripQuadAlongChord(q, P, 10, C);
  ExpectNear(C.tangent, {0.6f, 0.8f, 0}, 1e-6f, "the chord's direction");
  ExpectNear(At(q[0]), {30 - 0.8f * 5, 40 + 0.6f * 5, 0}, 1e-4f, "current plus, 5 along the chord's normal");
  ExpectNear(At(q[2]), {30 + 0.8f * 5, 40 - 0.6f * 5, 0}, 1e-4f, "current minus");
  ExpectNear(At(q[1]), P.plus, 0, "previous plus as it was");
  ExpectNear(At(q[3]), P.minus, 0, "previous minus as it was");
  EXPECT_EQ(C.flag, 1);
  EXPECT_EQ(q[0].u, 1.0f);
  EXPECT_EQ(q[2].u, 0.0f);
  EXPECT_EQ(q[0].v, 1.0f);
  EXPECT_EQ(q[1].v, 2.0f);
  // 0.5 x 255 is 127.5, which rounds up to 128.
  EXPECT_EQ(AlphaOf(q[0]), 128u);
  EXPECT_EQ(AlphaOf(q[1]), 255u);

  C = current();
  // At the end of a strip the current pair keeps its own tangent (0, 1, 0). The normal is then
  // (-1, 0, 0), and the corners lie 5 to either side of x = 30.
  BuildStripEndQuad(q, P, 10, C);
  ExpectNear(At(q[0]), {25, 40, 0}, 1e-4f, "plus along its own tangent's normal");
  ExpectNear(At(q[2]), {35, 40, 0}, 1e-4f, "minus");
  EXPECT_EQ(C.tangent, math::Vec3(0, 1, 0));

  // On the previous centre: a copy of it.
  C = current();
  // A chord of no length has no direction. The current pair then takes over the previous tangent,
  // alpha and corners, and the quad collapses to a line.
  C.centre = P.centre;
  BuildStripQuadAlongChord(q, P, 10, C);
  EXPECT_EQ(C.tangent, P.tangent);
  EXPECT_EQ(C.alpha, P.alpha);
  ExpectNear(At(q[0]), P.plus, 0, "no area");
  ExpectNear(At(q[2]), P.minus, 0, "no area");
}

// --- the shooting line ------------------------------------------------------------

class ShootingLineTest : public SystemTest {
 protected:
  ShootingLineTest() : SystemTest(kW, kH) { picture = scope.CarryPicture(u"white.png", 8, 8, 0xFFFFFFFFu); }

  // A spark a second at 100 units a second, trails 20 wide.
  TPX_ShootingLine Line(unsigned amplitude = 0) const {
    // The counter's bounds are the seconds between two sparks. Both at 1 leave nothing to chance,
    // so the tests can count sparks by time. With an amplitude of 0 the sparks stay on the path.
    TPX_ShootingLine s = OnStraightPath<TPX_ShootingLine>(picture);
    s.TrailAppearance().ImageSet().MutableValue().frames.push_back(picture);
    s.Counter().Lower().Store(1.0f);
    s.Counter().Upper().Store(1.0f);
    s.LineSpeed().SetValue(100u);
    s.LateralAmplitude().Store(amplitude);
    s.TrailWidth().width.SetValue(20u);
    s.SparkSwitch().Store(1);
    return s;
  }
  // One spark in a hundred seconds.
  TPX_ShootingLine OneSpark(unsigned speed) const {
    // An interval of 100 s is far longer than the runs of these tests, so the spark and the trail
    // of the first step are the ones followed throughout, and Front() keeps meaning the same ones.
    TPX_ShootingLine s = Line();
    s.Counter().Lower().Store(100.0f);
    s.Counter().Upper().Store(100.0f);
    s.LineSpeed().SetValue(speed);
    return s;
  }

  static ParticleBatch& Trails(const RunningSystem<TPX_ShootingLine>& run) {
    return *run.Mech().Batch(TPX_ShootingLine::kTrailBatch);
  }

  ZQ_ImageFileLink picture;
  // This clock runs on through a test. Tests that play a new system for each case make a
  // FrameClock of their own inside the loop, so that the time of each starts afresh.
  FrameClock clock;
};

TEST_F(ShootingLineTest, ASparkOnTheFirstStepThenOneASecondEachWithItsTrail) {
  RunningSystem<TPX_ShootingLine> run(Line());
  EXPECT_EQ(run.Mech().BatchCount(), 2);
  EXPECT_EQ(run->GetKind(), 8);
  EXPECT_EQ(run->Segments().size(), 101u) << "100 samples of the one span";
  ASSERT_TRUE(run->CursorHolder());
  const struct {
    int frames;
    size_t sparks;
  } steps[] = {{1, 1}, {4, 1}, {10, 2}, {10, 3}};
  // The checks fall at 0.1, 0.5, 1.5 and 2.5 s. The later two lie halfway between emissions, so
  // rounding in the summed time cannot move a spark across a check. The oldest spark has gone 250
  // of the path's 600 units by then, so none has ended yet.
  for (const auto& s : steps) {
    clock.Run(run.Mech(), s.frames);
    EXPECT_EQ(run->Particles().Size(), s.sparks) << clock.Frame();
    EXPECT_EQ(run->Trails().size(), s.sparks) << clock.Frame();
  }
  EXPECT_EQ(run->Particles().Front()->Age(), run->Trails().front().head->Age()) << "a head travels with its spark";
}

TEST_F(ShootingLineTest, ASparkFliesAlongThePathBesideItByItsWobble) {
  const struct {
    const char* what;
    unsigned amplitude, frequency;
    bool sideways;  // channel 6 kept
  } cases[] = {
      {"amplitude 0", 0, 5000, true},
      {"channel 6 at 0", 40, 5000, false},
      {"wobble frequency 0", 40, 0, true},
      {"wobbling, a radian a unit", 40, 5000, true},
  };
  // Age here is the distance flown. The offset from the path is cos(age x f + phase) x channel 6 x
  // amplitude, and each of the first three rows takes one part out of that product: the amplitude,
  // the channel, or the change over the distance.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TPX_ShootingLine s = OneSpark(100);
    s.LateralAmplitude().Store(c.amplitude);
    s.WobbleFrequency().SetValue(c.frequency);
    RunningSystem<TPX_ShootingLine> run(s);
    FrameClock frames;
    frames.Run(run.Mech());
    ASSERT_EQ(run->Particles().Size(), 1u);
    // The reference is held over all the frames that follow, so the spark must outlive the loop:
    // 50 steps of 10 units are 500, short of the path's 600.
    Particle& spark = *run->Particles().Front();
    // Channel 6 is drawn when the spark is emitted, so it can be overwritten no earlier than after
    // the first step.
    if (!c.sideways) spark.channels[6] = 0.0f;
    const float phase = run->Trails().front().phase;
    // A frequency of 5000 gives f = 1, one radian for each unit flown. A frequency of 0 leaves
    // cos(phase), and the spark flies parallel to the path at a fixed distance.
    const float f = float(c.frequency) * 0.0002f;
    for (int i = 1; i < 50; ++i) {
      frames.Run(run.Mech());
      const float age = spark.Age();
      ASSERT_NEAR(age, 10.0f * float(frames.Frame()), 1e-3f) << "its distance";
      ASSERT_NEAR(spark.factors[6], std::cos(age * f + phase), 1e-5f) << age;
      if (c.frequency == 0) {
        ASSERT_FLOAT_EQ(spark.factors[6], std::cos(phase));
      }
      const float side = spark.factors[6] * spark.channels[6] * float(c.amplitude);
      ASSERT_NEAR(spark.position.x, kPathStart.x + age, 1e-3f) << age;
      // A positive side lies towards smaller y: amplitude 40, channel 0.5 and a factor of 1 give a
      // side of 20, and y is 20 below the start's value.
      ASSERT_NEAR(spark.position.y, kPathStart.y - side, 1e-3f) << age;
      if (c.amplitude == 0 || !c.sideways) {
        ASSERT_NEAR(spark.position.y, kPathStart.y, 1e-4f) << "on the path";
      }
    }
  }
}

TEST_F(ShootingLineTest, SparksAreSentToEitherSideUpToTheWholeAmplitudeAndTheirTrailsWithThem) {
  TPX_ShootingLine s = Line(40);
  // With a step of 0.1 s this interval gives about 100 sparks in a single step, enough to see the
  // spread of channel 6 from one side to the other.
  s.Counter().Lower().Store(0.001f);  // a thousand a second
  s.Counter().Upper().Store(0.001f);
  plat::SRand(11);
  RunningSystem<TPX_ShootingLine> run(s);
  clock.Run(run.Mech());
  ASSERT_GE(run->Particles().Size(), 100u);
  // Both start outside the range of -1 to 1, so the first spark replaces them.
  float lowest = 2.0f, highest = -2.0f;
  for (const ParticleList::Holder& p : run->Particles()) {
    lowest = std::min(lowest, p->channels[6]);
    highest = std::max(highest, p->channels[6]);
  }
  EXPECT_GE(lowest, -1.0f);
  EXPECT_LT(lowest, -0.8f);
  EXPECT_LE(highest, 1.0f);
  EXPECT_GT(highest, 0.8f);
  // Trails and sparks are compared by position in their lists, which needs equal sizes. It holds
  // here because each spark of this one step brought its trail and none has ended.
  ASSERT_EQ(run->Trails().size(), run->Particles().Size());
  size_t i = 0;
  for (const ParticleList::Holder& p : run->Particles()) {
    const ShootingTrail& t = run->Trails()[i++];
    EXPECT_EQ(t.head->channels[6], p->channels[6]) << i;
    EXPECT_EQ(t.tail->channels[6], p->channels[6]) << i;
  }
}

TEST_F(ShootingLineTest, ASparkEndsPastThePathAndItsTrailOnceItsTailHasPassedIt) {
  for (unsigned trailLength : {50u, 0u}) {
    SCOPED_TRACE(trailLength);
    // 7 does not divide 600, so no step lands on the path's end, where rounding would decide. The
    // spark is last seen at 595 and is gone at 602. A trail of 50 is last seen with its head at
    // 644 and goes at 651, when its tail is at 601.
    TPX_ShootingLine s = OneSpark(70);  // 7 units a frame
    s.TrailLength().Store(trailLength);
    RunningSystem<TPX_ShootingLine> run(s);
    const float length = run->Path().TotalLength();
    ASSERT_NEAR(length, 600.0f, 1e-2f);
    FrameClock frames;
    float sparkAge = 0.0f, headAge = 0.0f;
    // The limit is well above the 93 steps needed, so a trail that never ended would fail the
    // check below instead of looping for ever.
    for (int i = 0; i < 200; ++i) {
      frames.Run(run.Mech());
      if (!run->Particles().Empty()) {
        sparkAge = run->Particles().Front()->Age();
        EXPECT_LE(sparkAge, length) << "alive within the path";
      }
      // Leaving before headAge is read keeps the last value of the living trail, which the checks
      // after the loop build on.
      if (run->Trails().empty()) break;
      headAge = run->Trails().front().head->Age();
      EXPECT_LE(headAge - float(trailLength), length) << "kept while its tail is on the path";
      // The tail waits at the start until the head is a trail's length ahead: with a length of 50,
      // a head at 49 has its tail at 0, and one at 56 has it at 6.
      EXPECT_EQ(run->Trails().front().tail->Age(), std::max(headAge - float(trailLength), 0.0f));
    }
    EXPECT_GT(sparkAge + 7.0f, length) << "the spark ended at the first step beyond";
    EXPECT_TRUE(run->Trails().empty());
    EXPECT_GT(headAge + 7.0f - float(trailLength), length) << "the trail at the first step its tail was beyond";
    EXPECT_EQ(Trails(run).QuadCount(), 0);
  }
}

TEST_F(ShootingLineTest, ATrailIsAStripFromItsTailToItsHeadFadingInAndCutAtThePathsEnd) {
  TPX_ShootingLine s = Line();
  s.TrailLength().Store(100u);
  // The rise ends at 100, the whole trail, so alpha climbs evenly from 0 at the tail to 255 at the
  // head.
  s.TrailAppearance().AlphaEnvelope().RiseEnd().SetValue(100u);
  RunningSystem<TPX_ShootingLine> run(s);
  clock.Run(run.Mech(), 15);  // heads at 150 and about 50
  ASSERT_EQ(run->Trails().size(), 2u);
  // The strip runs from the tail over the segment records between to the head. A head at index 24
  // and a tail at 8 have 16 records between them and make 17 quads; both on one segment still make
  // one.
  const auto quadsOf = [](const ShootingTrail& t) { return t.head->pathIndex - t.tail->pathIndex + 1; };
  const int32_t first = quadsOf(run->Trails()[0]);
  EXPECT_EQ(Trails(run).QuadCount(), first + quadsOf(run->Trails()[1]));
  std::vector<DX_V::PCT> v = BatchVertices(Trails(run));
  ASSERT_EQ(v.size(), size_t(Trails(run).QuadCount()) * 4);
  for (size_t q = 0; q < v.size(); q += 4) {
    // The corners e and e + 2 are the plus and minus of one pair, first the quad's current pair,
    // then its previous one.
    for (size_t e : {q, q + 1}) {
      ExpectNear(At(v[e]) - At(v[e + 2]), {0, 20, 0}, 1e-3f, "20 across, square to the path");
      EXPECT_NEAR((v[e].y + v[e + 2].y) / 2.0f, kPathStart.y, 1e-3f) << "about the path";
    }
  }
  // The first trail: tail at 50 with alpha 0, head at 150 with alpha 255.
  const ShootingTrail& t = run->Trails()[0];
  ASSERT_NEAR(t.head->Age(), 150.0f, 1e-3f);
  EXPECT_NEAR(v[1].x, 150.0f, 1e-3f);
  EXPECT_EQ(AlphaOf(v[1]), 0u);
  EXPECT_EQ(AlphaOf(v[3]), 0u);
  EXPECT_NEAR(v[1].v, 50.0f / 20.0f, 1e-5f) << "its distance in texture lengths";
  // The first trail's quads come first in the batch. Vertices 1 and 3 of its first quad are the
  // tail, and vertices 0 and 2 of its last quad are the head.
  const size_t end = size_t(first - 1) * 4;
  EXPECT_NEAR(v[end].x, 250.0f, 1e-3f);
  EXPECT_EQ(AlphaOf(v[end]), 255u);
  EXPECT_EQ(AlphaOf(v[end + 2]), 255u);
  EXPECT_NEAR(v[end].v, 150.0f / 20.0f, 1e-5f);
  // Between them each pair stands at a segment record with that record's
  // distance along the path: its texture length and its fade.
  ASSERT_GE(first, 3);
  // The last quad is left out, since its current pair is the head and not a segment record. At a
  // distance of 102 the expected alpha is 255 x (1 - 48 / 100), about 133.
  for (size_t q = 0; q + 1 < size_t(first); ++q) {
    const DX_V::PCT& at = v[q * 4];
    const float distance = at.x - kPathStart.x;
    EXPECT_NEAR(at.v, distance / 20.0f, 1e-3f) << "quad " << q;
    EXPECT_NEAR(double(AlphaOf(at)), 255.0 * (1.0 - (150.0 - distance) / 100.0), 1.0) << "quad " << q;
  }

  // Past the path's end the strip stops at its last point.
  clock.Run(run.Mech(), 50);  // the first head at 650, its tail at 550
  ASSERT_GT(run->Trails()[0].head->Age(), run->Path().TotalLength());
  v = BatchVertices(Trails(run));
  const int32_t firstNow = quadsOf(run->Trails()[0]);
  ASSERT_GE(v.size(), size_t(firstNow) * 4);
  EXPECT_NEAR(v[1].x, 650.0f, 1e-3f);
  const DX_V::PCT& last = v[size_t(firstNow - 1) * 4];
  EXPECT_NEAR(last.x, kPathEnd.x, 1e-3f);
  EXPECT_NEAR(last.v, run->Path().TotalLength() / 20.0f, 1e-4f) << "at the path's length";
  // The path ends at 600, 50 behind a head at 650, so half of the fade is reached: 127.5.
  EXPECT_NEAR(double(AlphaOf(last)), 128.0, 1.0) << "halfway along the trail";
}

TEST_F(ShootingLineTest, TrailsFillBatchOneAsFarAsItReaches) {
  // A hundred trails a step over the whole of 9,901 segment records.
  TPX_ShootingLine s = Line();
  s.Path().Points().clear();
  // 100 points make 99 spans of 100 samples each, 9,900 and one record more.
  for (int i = 0; i < 100; ++i) s.Path().AppendPoint(DX_SmartPnt(math::Vec3(float(i) * 10.0f, 0, 0)), nullptr);
  s.Counter().Lower().Store(0.001f);
  s.Counter().Upper().Store(0.001f);
  // 10,000 units a step carry a head far beyond the path's 990, and the huge length holds its tail
  // at the start. Each trail then covers the whole path, and a hundred of them ask for 990,000
  // quads, more than the batch holds.
  s.LineSpeed().SetValue(100000u);
  s.TrailLength().Store(4000000000u);
  RunningSystem<TPX_ShootingLine> run(s);
  clock.Run(run.Mech());
  ASSERT_GE(run->Trails().size(), 100u);
  EXPECT_EQ(Trails(run).Capacity(), kMaxParticles);
  EXPECT_EQ(Trails(run).QuadCount(), kMaxParticles) << "9,900 quads each, 26 trails and a part";
}

TEST_F(ShootingLineTest, BackgroundIsAskedForAndTakenByTheTrailsAndTheShownSparks) {
  SetCaptureSizeRequest({kW, kH, 1});
  CountingLayer layer;
  layer.Show(SolidTexture(device, kW, kH, 0xFF808080u), kW, kH);
  // Each of three things asks for one background: a trail blend of 1, a trail glow of 2, and a
  // spark glow of 2 while the sparks are switched on. The second row shows that hidden sparks do
  // not count.
  const struct {
    int32_t trailBlend, trailGlow, sparks, sparkGlow, count;
  } cases[] = {
      {1, 2, 1, 2, 3}, {1, 2, 0, 2, 2}, {0, 0, 1, 2, 1}, {1, 0, 0, 0, 1}, {0, 1, 1, 1, 0}, {0, 0, 0, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "trail blend " << c.trailBlend << ", trail glow " << c.trailGlow
                                    << ", sparks " << c.sparks << ", spark glow " << c.sparkGlow);
    TPX_ShootingLine s = Line();
    s.TrailAppearance().BlendMode().Store(c.trailBlend);
    s.TrailAppearance().GlowMode().Store(c.trailGlow);
    s.SparkSwitch().Store(c.sparks);
    s.Appearance().GlowMode().Store(c.sparkGlow);
    RunningSystem<TPX_ShootingLine> run(s);
    run.Mech().Update(0.1);
    EXPECT_EQ(run.Mech().NeedsBackground(), c.count);
    // The count of takers still to come, which Render lowers with each take. The capture must end
    // once, with the last of them, and with no takers it is not begun at all.
    int32_t users = c.count;
    layer.takes = layer.ends = 0;
    if (users > 0) layer.BeginSceneCapture();
    // Cleared after the capture has begun, so that the records hold the draws of Render alone.
    device.ClearRecords();
    run.Mech().Render(layer, &users);
    EXPECT_EQ(layer.takes, c.count);
    EXPECT_EQ(users, 0);
    EXPECT_EQ(layer.ends, c.count > 0 ? 1 : 0);
  }

  // The trails, then the sparks when they are shown.
  for (int32_t sparks : {0, 1}) {
    TPX_ShootingLine s = Line();
    s.SparkSwitch().Store(sparks);
    RunningSystem<TPX_ShootingLine> run(s);
    run.Mech().Update(0.1);
    device.ClearRecords();
    int32_t users = 0;
    run.Mech().Render(layer, &users);
    const std::vector<gfx::RecordedDraw> draws = device.Draws();
    ASSERT_EQ(draws.size(), size_t(1 + sparks)) << sparks;
    // Two triangles for each quad, and all trails go out in one draw.
    EXPECT_EQ(draws[0].primitiveCount, 2u * uint32_t(Trails(run).QuadCount()));
    if (sparks) {
      EXPECT_EQ(draws[1].primitiveCount, 2u) << "the one spark";
    }
  }
}

TEST_F(ShootingLineTest, AResetClearsTheSparksOrWarmsUpTheHeadsWithThem) {
  RunningSystem<TPX_ShootingLine> run(Line());
  clock.Run(run.Mech(), 15);
  ASSERT_EQ(run->Particles().Size(), 2u);
  run->Reset();
  EXPECT_TRUE(run->Particles().Empty()) << "not continuous: the sparks go";
  EXPECT_EQ(run->Trails().size(), 2u) << "the trails stay";

  TPX_ShootingLine still = Line();
  still.Timing().Kind().Store(0);
  // A speed of 0 gives no finite time for crossing the path. The warm-up time is then 0, and the
  // system starts empty instead of stepping without end.
  still.LineSpeed().SetValue(0u);
  RunningSystem<TPX_ShootingLine> stopped(still);
  EXPECT_EQ(stopped->GetWarmUpTime(), 0.0f) << "no time over the path";
  EXPECT_TRUE(stopped->Particles().Empty());
  EXPECT_TRUE(stopped->Trails().empty());

  TPX_ShootingLine moving = Line();
  moving.Timing().Kind().Store(0);
  RunningSystem<TPX_ShootingLine> warm(moving);
  // A plain system with the same warm-up of 600 / 100 = 6 s serves as the measure. It emits no
  // particles at a rate of 0, but its emissions field still counts the steps. The head must have
  // moved 10 units in each, which shows that the trails advance during the warm-up as the sparks
  // do.
  TestPointSystem base;
  base.counter.Rate().SetValue(0u);
  base.warmUp = warm->Path().TotalLength() / 100.0f;
  base.Reset();
  ASSERT_GT(base.emissions, 50);
  ASSERT_FALSE(warm->Trails().empty());
  EXPECT_NEAR(warm->Trails().front().head->Age(), 10.0f * float(base.emissions), 1e-2f)
      << "a step of 0.1 s for each of the base's";
}

TEST_F(ShootingLineTest, ACopyStartsWithoutSparksAndTrailsOnSegmentsAndACursorOfItsOwn) {
  RunningSystem<TPX_ShootingLine> run(Line());
  clock.Run(run.Mech(), 15);
  std::unique_ptr<TPX_ParticleSystemCtrl> clone = run->Clone();
  const auto& copy = static_cast<const TPX_ShootingLine&>(*clone);
  EXPECT_TRUE(copy.Particles().Empty());
  EXPECT_TRUE(copy.Trails().empty());
  ASSERT_TRUE(copy.CursorHolder());
  // A shared cursor or shared segments would let one system's playing disturb the other's, so the
  // addresses must differ while the number of segments agrees.
  EXPECT_NE(copy.CursorHolder().Get(), run->CursorHolder().Get());
  EXPECT_NE(&copy.Segments(), &run->Segments());
  EXPECT_EQ(copy.Segments().size(), run->Segments().size());
  EXPECT_EQ(run->Particles().Size(), 2u) << "the original keeps its own";
  EXPECT_EQ(run->Trails().size(), 2u);
}

TEST_F(ShootingLineTest, TearsPlayExactlyAsTheShootingLineOfTheirRecord) {
  // The reader makes objects from the class names in the records, so the classes have to be
  // registered before the two reads.
  RegisterSceneClasses();
  RegisterParticleClasses();
  TPX_ShootingLine s = Line(30);
  s.TrailLength().Store(80u);
  s.WobbleFrequency().SetValue(100u);
  // The upper bound stays at 1, so the intervals vary between 0.3 and 1 s and the random numbers
  // matter to the result.
  s.Counter().Lower().Store(0.3f);
  Bytes line, tears;
  line.Raw(WrittenRecord(s));
  // The record of the tears is a header of its own followed by the whole record of the shooting
  // line, so both objects read the same settings.
  tears.Header(u"TPX_Tears", 1).Raw(line.Data());
  std::unique_ptr<ZQ_ABObj_Constructor> a, b;
  {
    FixtureReader f(line);
    a = f.ar.ReadSceneObject();
  }
  {
    FixtureReader f(tears);
    b = f.ar.ReadSceneObject();
  }
  ASSERT_TRUE(a && b);
  RunningSystem<TPX_ShootingLine> first(dynamic_cast<const TPX_ShootingLine&>(*a), 7);
  RunningSystem<TPX_Tears> second(dynamic_cast<const TPX_Tears&>(*b), 7);
  FrameClock other;
  for (int i = 0; i < 10; ++i) {
    // Both systems draw from the same random state. Without the same seed before each of the two
    // runs, the second would go on where the first stopped and the frames would differ.
    plat::SRand(100 + i);
    clock.Run(first.Mech());
    plat::SRand(100 + i);
    other.Run(second.Mech());
    for (int32_t batch : {0, 1}) {
      const std::vector<DX_V::PCT> x = BatchVertices(*first.Mech().Batch(batch));
      const std::vector<DX_V::PCT> y = BatchVertices(*second.Mech().Batch(batch));
      ASSERT_EQ(x.size(), y.size()) << "frame " << i << ", batch " << batch;
      // Two empty batches would compare equal and prove nothing.
      ASSERT_FALSE(x.empty());
      for (size_t k = 0; k < x.size(); ++k) {
        // Compared byte by byte, with no tolerance: the same arithmetic in the same order must
        // give the same vertices.
        ASSERT_EQ(std::memcmp(&x[k], &y[k], sizeof(DX_V::PCT)), 0) << "frame " << i << ", vertex " << k;
      }
    }
  }
}

}  // namespace
