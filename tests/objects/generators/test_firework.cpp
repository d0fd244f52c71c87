// The fireworks on the recording device: shells of a continuous line one
// by one (and a single one without a count), bursts once per on-period of
// another line with lives of its visible duration (or none), sparks that
// take the line's value at birth while shells follow it, spark growth,
// the layers that never outgrow one quad set, the background asked for
// whenever it draws, and the recorded draw, the same for every Render.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "objects/generators/firework.h"
#include "objects/generators/particle_processes.h"
#include "painted_test_util.h"
#include "platform/random.h"
#include "tests/common/test_time_line.h"

namespace {

using math::Vec3;

// The fixture holds a firework with one picture, which each test finishes setting up before
// RenderObjectOf makes the object from it. From then on a test steps that object with Update at
// rising times and reads shells (Origins) and sparks (Particles) from its running copy, not from
// this member.
struct FireworkTest : GeneratorDrawTest {
  FireworkTest() {
    spark = NamedTexture(device, "spark");
    firework.ImageLinks().push_back(StoredPicture(scope.manager, {u"spark.png", 1}, {spark}));
    firework.Position().Store(Vec3(320, 180, 0));
    firework.OriginSpeed().SetValue(50u);  // real time
    firework.ParticleSize().Store(8);
    firework.ShellSpeed().SetValue(25u);  // 100 pixels a second
  }

  // Sparks at 101 a second a shell, living `lifetime` hundredths.
  void Sparking(unsigned lifetime) {
    firework.EmissionRate().SetValue(50u);
    firework.EmissionSwitch().Store(1);
    firework.Lifetime().SetValue(lifetime);
  }

  // A random line (kind 1) whose state and duration the test sets.
  static TestTimeLine& Bursting(ZQ_FireworkSimple& g, float duration) {
    // The line starts off, so nothing is launched until the test changes its state. It has to be
    // installed on the running copy, whose timing the object reads, and a new state counts from
    // the next Update.
    g.Timing().Kind().Store(1);
    TestTimeLine& line = InstallTestTimeLine(g.Timing(), 1.0f, TPX_Timing::kOff);
    line.SetVisibleDuration(duration);
    return line;
  }

  ZQ_FireworkSimple firework;
  TextureRef spark;
};

// The gap is 0.5 s over the count and runs from the frame that launched, not from a fixed
// schedule. With 4 shells it is 0.125 s: after 0.04 the next is due at 0.165, which frame 0.20 is
// the first to reach, then 0.325 gives 0.36 and 0.485 gives 0.52.
TEST_F(FireworkTest, AContinuousLineLaunchesCountShellsEveryHalfSecond) {
  const struct {
    unsigned count;
    int frames;
    std::vector<double> launches;
  } cases[] = {{4, 14, {0.04, 0.20, 0.36, 0.52}}, {0, 250, {0.04}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.count);
    firework.ShellCount().Store(c.count);
    auto object = RenderObjectOf(firework);
    ZQ_FireworkSimple& run = RunningCopy<ZQ_FireworkSimple>(*object);
    std::vector<double> launches;
    size_t shells = 0;
    for (int f = 1; f <= c.frames; ++f) {
      const double t = 0.04 * f;
      object->Update(t);
      // A launch shows only as growth of the list, so no shell may end in the same frame. The
      // first shell lives until 0.54, past the last launch at 0.52.
      if (run.Origins().size() > shells) launches.push_back(t);
      shells = run.Origins().size();
    }
    ASSERT_EQ(launches.size(), c.launches.size());
    for (size_t i = 0; i < launches.size(); ++i) EXPECT_NEAR(launches[i], c.launches[i], 1e-9) << i;
    if (c.count == 0) {
      // A count of zero would divide by zero in the gap. The next launch is put at infinity
      // instead, so the 250 frames (10 s) see one shell.
      EXPECT_EQ(run.NextShellTime(), std::numeric_limits<double>::infinity());
    }
  }
}

TEST_F(FireworkTest, ShellsOfTheContinuousLineLiveHalfASecond) {
  firework.ShellCount().Store(1);
  auto object = RenderObjectOf(firework);
  ZQ_FireworkSimple& run = RunningCopy<ZQ_FireworkSimple>(*object);
  object->Update(0.1);
  ASSERT_EQ(run.Origins().size(), 1u);
  // This refers into the shell list, which the loop below empties, so everything about the shell
  // is checked before more steps are taken.
  const ParticleState& shell = run.Origins()[0];
  // A shell is added without being aged by the step that launches it, so its life counts from 0.1.
  EXPECT_EQ(shell.channels[ParticleState::kLife], 0.0f);
  ASSERT_EQ(shell.Processes().size(), 2u);
  const auto* life = dynamic_cast<const PLifeConst*>(shell.Processes()[0].get());
  ASSERT_TRUE(life);
  // Life runs from 0 to 1, so a rate of 2 a second means half a second.
  EXPECT_FLOAT_EQ(life->rate, 2.0f);
  const auto* flight = dynamic_cast<const PKinetic*>(shell.Processes()[1].get());
  ASSERT_TRUE(flight);
  // Only the length of the velocity is checked, which leaves the direction of flight open.
  EXPECT_NEAR(math::Length(flight->velocity), 100.0f, 1e-3f);
  // Five steps of 0.1 s at rate 2 take life to 1 at time 0.6. The list must be empty there, so the
  // next shell is not in it yet either.
  for (int f = 1; f <= 5; ++f) object->Update(0.1 + 0.1 * f);
  EXPECT_TRUE(run.Origins().empty()) << "gone after 0.5 s";
}

// A burst belongs to the change from off to on, not to each frame that is on. The long last period
// would give six bursts if the state alone decided, and the single off frame before it must be
// enough to allow a new one.
TEST_F(FireworkTest, EachOnPeriodLaunchesOneBurst) {
  firework.ShellCount().Store(3);
  for (float duration : {2.0f, 0.0f}) {
    SCOPED_TRACE(duration);
    auto object = RenderObjectOf(firework);
    ZQ_FireworkSimple& run = RunningCopy<ZQ_FireworkSimple>(*object);
    TestTimeLine& line = Bursting(run, duration);
    // On for 3, 1 and 6 frames, off between.
    const int32_t states[] = {1, 0, 0, 0, 1, 1, 3, 0, 1, 2, 0, 0, 0, 0, 0, 1};
    int bursts = 0;
    double t = 0.0;
    for (int32_t state : states) {
      line.SetState(state);
      const size_t before = run.Origins().size();
      object->Update(t += 0.05);
      // Shells can end between two readings, and the sizes are unsigned. Taking the smaller of the
      // two makes a shrinking list count as zero launched instead of wrapping to a huge number.
      const size_t launched = run.Origins().size() - std::min(before, run.Origins().size());
      if (launched == 0) continue;
      ++bursts;
      EXPECT_EQ(launched, 3u);
      EXPECT_NE(state, TPX_Timing::kOff);
      // New shells go to the end of the list, so the last three are this burst even while earlier
      // ones still live, as they do with a duration of 2 s.
      for (size_t i = run.Origins().size() - 3; i < run.Origins().size(); ++i) {
        const PProcess* first = run.Origins()[i].Processes()[0].get();
        if (duration > 0) {
          ASSERT_TRUE(dynamic_cast<const PLifeConst*>(first));
          // The life of a shell is the visible duration: 1 / 2 s = 0.5 a second. A duration of 0
          // has no such rate, hence the other process below.
          EXPECT_FLOAT_EQ(static_cast<const PLifeConst*>(first)->rate, 0.5f);
        } else {
          ASSERT_TRUE(dynamic_cast<const PAgeConst*>(first)) << "a burst of no duration ends at once";
        }
      }
      for (int32_t l : {0, 1})
        for (const DX_V::PCT& v : LayerQuad(*object, l)) ASSERT_TRUE(std::isfinite(v.x) && std::isfinite(v.y));
    }
    EXPECT_EQ(bursts, 3);
  }
}

TEST_F(FireworkTest, SparksTakeTheValueAtBirthWhileShellsFollowIt) {
  firework.ShellCount().Store(1);
  Sparking(100);  // 1 s
  firework.Size().SetValue(20u);  // a spark grows by 2 over its life
  firework.StartSpeed().SetValue(10u);
  auto object = RenderObjectOf(firework);
  ZQ_FireworkSimple& run = RunningCopy<ZQ_FireworkSimple>(*object);
  TestTimeLine& line = InstallTestTimeLine(run.Timing(), 0.5f);
  object->Update(0.05);  // the shell
  object->Update(0.1);   // its first sparks
  const ParticleStateList& sparks = run.Particles();
  ASSERT_FALSE(sparks.empty());
  const size_t born = sparks.size();
  for (const ParticleState& s : sparks) EXPECT_EQ(s.channels[ParticleState::kAlpha], 0.5f);
  // A layer holds the shells first and the sparks after them, so the number of shells is the quad
  // index of the oldest spark. It stays valid below because no shell comes or goes in the next
  // step.
  const int32_t first = int32_t(run.Origins().size());
  // Alpha 0.5 of 255 is 127.5, rounded to 128 in the top byte of the colour.
  EXPECT_EQ(LayerQuad(*object, 0, first)[0].diffuse >> 24, 128u);
  EXPECT_EQ(LayerQuad(*object, 0, 0)[0].diffuse >> 24, 128u) << "the shell at the value";

  line.SetValue(0.25f);
  object->Update(0.15);
  ASSERT_GE(sparks.size(), born);
  const ParticleState& s = sparks[0];
  // The spark loses 0.05 s x 1 a second from its 0.5 at birth. The new line value of 0.25 does not
  // touch it, and the fade is not scaled by the starting value, which would give 0.475.
  EXPECT_NEAR(s.channels[ParticleState::kAlpha], 0.45f, 1e-6f) << "fading by itself, a second for all of it";
  EXPECT_NEAR(s.channels[ParticleState::kSize], 1.1f, 1e-6f);
  EXPECT_EQ(LayerQuad(*object, 0, first)[0].diffuse >> 24, 115u);
  EXPECT_EQ(LayerQuad(*object, 0, 0)[0].diffuse >> 24, 64u) << "the shell follows the value";
  EXPECT_EQ(sparks.back().channels[ParticleState::kAlpha], 0.25f) << "a new spark takes the value now";
  const QuadVertices q = LayerQuad(*object, 0, first);
  EXPECT_NEAR(q[3].x - q[0].x, 8.0f * 1.1f, 1e-4f);
}

TEST_F(FireworkTest, WithoutGrowthSparksKeepTheirSize) {
  firework.ShellCount().Store(2);
  Sparking(100);
  auto object = RenderObjectOf(firework);
  const ZQ_FireworkSimple& run = RunningCopy<ZQ_FireworkSimple>(*object);
  for (int f = 1; f <= 20; ++f) object->Update(0.05 * f);
  ASSERT_FALSE(run.Particles().empty());
  // Exact equality is meant: with no growth set, the size must stay untouched at 1 and not merely
  // near it.
  for (const ParticleState& s : run.Particles()) EXPECT_EQ(s.channels[ParticleState::kSize], 1.0f);
}

TEST_F(FireworkTest, SparksGrowByTheBaseSizeOverTheirLife) {
  firework.ShellCount().Store(2);
  Sparking(50);  // half a second
  firework.Size().SetValue(20u);  // 2 over the life, 4 a second
  auto object = RenderObjectOf(firework);
  const ZQ_FireworkSimple& run = RunningCopy<ZQ_FireworkSimple>(*object);
  bool grown = false;
  for (int f = 1; f <= 10; ++f) {
    object->Update(0.04 * f);
    for (const ParticleState& s : run.Particles()) {
      const float life = s.channels[ParticleState::kLife];
      // Size follows life directly: after one step of 0.04 s a spark has life 0.08 and size 1.16.
      EXPECT_NEAR(s.channels[ParticleState::kSize], 1.0f + 2.0f * life, 1e-5f);
      grown = grown || life > 0.5f;
    }
  }
  // Guards against a loop that checked no sparks or only young ones. One born at 0.08 has lived
  // 0.32 s by the last step, a life of 0.64.
  EXPECT_TRUE(grown) << "sparks past half their life";
}

// A lifetime of zero would make the rates of life, fading and growth infinite, and one such number
// would spread to the corners of the quads.
TEST_F(FireworkTest, SparksOfNoLifeEndAtOnceWithoutANumberGoingWrong) {
  firework.ShellCount().Store(2);
  Sparking(0);
  firework.Size().SetValue(20u);
  auto object = RenderObjectOf(firework);
  const ZQ_FireworkSimple& run = RunningCopy<ZQ_FireworkSimple>(*object);
  for (int f = 1; f <= 10; ++f) {
    object->Update(0.05 * f);
    for (const ParticleState& s : run.Particles())
      for (float c : s.channels) ASSERT_TRUE(std::isfinite(c));
    for (int32_t l : {0, 1})
      for (int32_t i = 0; i < object->Count(l); ++i)
        for (const DX_V::PCT& v : LayerQuad(*object, l, i)) ASSERT_TRUE(std::isfinite(v.x) && std::isfinite(v.y));
  }
  // Born in one step, gone in the next.
  object->Update(0.55);
  const size_t born = run.Particles().size();
  object->Update(0.6);
  // New sparks are born at every step, so the list need not be empty. That it does not grow shows
  // the previous ones went.
  EXPECT_LE(run.Particles().size(), born);
}

TEST_F(FireworkTest, ShellsAndSparksTogetherFitOneLayer) {
  // The count and rate are far above any room and above the signed 32-bit range, so a conversion
  // to int before the limit is applied would show here.
  firework.ShellCount().Store(4000000000u);
  firework.EmissionRate().SetValue(4000000000u);
  firework.EmissionSwitch().Store(1);
  firework.Lifetime().SetValue(100000u);
  auto object = RenderObjectOf(firework);
  const ZQ_FireworkSimple& run = RunningCopy<ZQ_FireworkSimple>(*object);
  // With lives of 1000 s for shells and sparks alike, nothing ends during the four steps and the
  // limit alone holds the numbers down.
  Bursting(RunningCopy<ZQ_FireworkSimple>(*object), 1000.0f).SetState(TPX_Timing::kOn);
  for (int f = 1; f <= 4; ++f) {
    object->Update(0.05 * f);
    ASSERT_LE(run.Origins().size() + run.Particles().size(), ZQ_Firework::kMaxQuads);
  }
  // Shells and sparks share one limit. The burst comes first and takes all of it, so no spark
  // finds a place.
  EXPECT_EQ(run.Origins().size(), ZQ_Firework::kMaxQuads) << "the burst as far as there is room";
  EXPECT_EQ(object->Count(0), int32_t(ZQ_Firework::kMaxQuads));
  EXPECT_EQ(object->Count(1), int32_t(ZQ_Firework::kMaxQuads));
}

TEST_F(FireworkTest, ASteadyShowTakesNoMoreMemoryForItsProcesses) {
  if (!process_memory::KeepsBlocks()) GTEST_SKIP() << "every block comes from the heap in this build";
  firework.ShellCount().Store(4);
  Sparking(100);
  auto object = RenderObjectOf(firework);
  const ZQ_FireworkSimple& run = RunningCopy<ZQ_FireworkSimple>(*object);
  int f = 0;
  // Three seconds cover several lives of shells and sparks, so births and deaths balance before
  // the block count is taken. The two seconds after it must then be served from blocks already
  // given back.
  for (; f < 180; ++f) object->Update(f / 60.0);  // shells live 0.5 s, sparks 1 s
  const size_t sparks = run.Particles().size();
  const uint64_t taken = process_memory::BlocksFromHeap();
  for (; f < 300; ++f) object->Update(f / 60.0);
  // Without a good number of live sparks, an unchanged block count would prove nothing.
  EXPECT_GT(sparks, 100u);
  EXPECT_EQ(process_memory::BlocksFromHeap(), taken) << "the processes of the dead serve the newborn";
}

TEST_F(FireworkTest, ItAsksForTheBackgroundWheneverItDraws) {
  firework.ShellCount().Store(1);
  for (int32_t mode : {0, 1, 2, 3}) {
    SCOPED_TRACE(mode);
    firework.BlendMode().Store(mode);
    auto object = RenderObjectOf(firework);
    EXPECT_EQ(object->NeedsBackground(), 1);
    object->SetEnabled(false);
    EXPECT_EQ(object->NeedsBackground(), 0);
  }
  // With no picture there is nothing to draw, so the object must neither ask for the background
  // nor record a draw.
  firework.ImageLinks().clear();
  auto object = RenderObjectOf(firework);
  object->Update(0.1);
  EXPECT_EQ(object->NeedsBackground(), 0) << "without texture set 0";
  device.ClearRecords();
  object->Draw(layer);
  EXPECT_TRUE(device.Draws().empty());
}

TEST_F(FireworkTest, DrawsShellsAndSparksThenTheirGlowsThenTheComposite) {
  firework.ShellCount().Store(4);
  Sparking(100);
  firework.GlowSize().SetValue(50u);  // three times the side
  auto object = RenderObjectOf(firework);
  const ZQ_FireworkSimple& run = RunningCopy<ZQ_FireworkSimple>(*object);
  for (int f = 1; f <= 6; ++f) object->Update(0.05 * f);
  // Shells and sparks each have one quad in layer 0 and one glow quad in layer 1, so both counts
  // are this sum.
  const int32_t n = int32_t(run.Origins().size() + run.Particles().size());
  ASSERT_GT(run.Particles().size(), 0u);
  EXPECT_EQ(object->Count(0), n);
  EXPECT_EQ(object->Count(1), n);
  const ParticleState& shell = run.Origins()[0];
  // The side of 8 times 3 is 24, so the corners lie 12 from the centre. Quad 0 of the glow layer
  // is the first shell, as in layer 0.
  ExpectCorners(LayerQuad(*object, 1, 0), SquareAround(shell.position, 12), 1e-3f);
  ExpectMaxGlowRenders(*object, spark, ZQ_Firework::kEffectId);
}

}  // namespace
