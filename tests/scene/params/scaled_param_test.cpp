/*
 * Checks parameters that turn an unsigned value into a result, value * scale + offset, and the
 * clocks, counters, ranges and envelopes built on them. A test sets a value, the parameter's own
 * watch recomputes the result, and the test reads it or looks at what a logging watcher heard.
 * Watchers are registered by pointer, so a test takes its own out again before they leave scope.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "platform/random.h"
#include "scene/params/scaled_param.h"
#include "tests/scene/test_util.h"

namespace {

TEST(ScaledParam, ResultFollowsEveryChange) {
  std::vector<std::string> log;
  UINTSclaleTo<float> p;
  p.SetScaleOffset(0.01f, 0.0f);
  LogCtrl a("a", &log);
  p.AddControl(&a);
  p.SetValue(250u);
  EXPECT_FLOAT_EQ(p.Result(), 2.5f);
  EXPECT_EQ(log.size(), 1u);
  p.SetValue(250u);
  EXPECT_EQ(log.size(), 1u);
  p.RemoveControl(&a);
}

// The watch list holds the undo control, then the parameter itself, then outside watchers. Were
// the parameter behind the reader, the reader's callback would still see the result of the
// previous value instead of 7.
TEST(ScaledParam, SelfWatchComesRightAfterUndoSoCallbacksSeeTheResult) {
  UINTSclaleTo<float> p;
  struct Reader final : MediaControl {
    UINTSclaleTo<float>* p;
    float seen = -1;
    void OnParamChanged(MediaControl*) override { seen = p->Result(); }
  } reader;
  reader.p = &p;
  p.AddControl(&reader);
  ASSERT_EQ(p.Controls().size(), 3u);
  EXPECT_EQ(p.Controls()[0], &p.Undo());
  EXPECT_EQ(p.Controls()[1], static_cast<MediaControl*>(&p));
  p.SetValue(7u);
  EXPECT_EQ(reader.seen, 7.0f);
  p.RemoveControl(&reader);
}

TEST(ScaledParam, ByteResultTruncates) {
  const struct {
    unsigned value;
    int expected;
  } cases[] = {{0, 255}, {50, 127}, {100, 0}, {1, 252}};
  UINTSclaleTo<unsigned char> p;
  p.SetScaleOffset(-2.55f, 255.0f);
  // 50 gives 255 - 127.5 = 127.5 and is stored as 127, 1 gives 252.45 and is stored as 252: the
  // fraction is cut off, not rounded.
  for (const auto& c : cases) {
    p.SetValue(c.value);
    EXPECT_EQ(p.Result(), c.expected) << c.value;
  }
}

TEST(ScaledParam, FixedScalesOfTheFamily) {
  TimeParam time;
  time.SetValue(150u);
  EXPECT_FLOAT_EQ(time.Result(), 1.5f);
  // Jitter runs backwards: its result is 1 before a value is set and drops to 0 at 100.
  TPX_JitterMediaPrm jitter;
  EXPECT_FLOAT_EQ(jitter.Result(), 1.0f);
  jitter.SetValue(100u);
  EXPECT_FLOAT_EQ(jitter.Result(), 0.0f);
  TPX_JitterParam jp;
  EXPECT_FLOAT_EQ(jp.Result(), 0.0f);
  EXPECT_FLOAT_EQ(jp.Jitter().Result(), 1.0f);
  MediaSpeedParam speed;
  EXPECT_EQ(speed.Value(), 1u);
  EXPECT_FLOAT_EQ(speed.Result(), 1.0f);
}

TEST(ScaledParam, CopyKeepsScaleOffsetValueAndResultButNotControls) {
  std::vector<std::string> log;
  UINTSclaleTo<float> src;
  src.SetScaleOffset(0.5f, 3.0f);
  src.SetValue(4u);
  LogCtrl a("a", &log);
  src.AddControl(&a);
  UINTSclaleTo<float> copy(src);
  EXPECT_EQ(copy.Scale(), 0.5f);
  EXPECT_EQ(copy.Offset(), 3.0f);
  EXPECT_EQ(copy.Value(), 4u);
  EXPECT_FLOAT_EQ(copy.Result(), 5.0f);
  // The copy has just its own two entries, undo and itself. Its later change therefore gives 10 *
  // 0.5 + 3 = 8 there, while src stays at 5 and the log stays empty.
  EXPECT_EQ(copy.Controls().size(), 2u);
  copy.SetValue(10u);
  EXPECT_FLOAT_EQ(copy.Result(), 8.0f);
  EXPECT_FLOAT_EQ(src.Result(), 5.0f);
  EXPECT_TRUE(log.empty());
  src.RemoveControl(&a);
}

TEST(ScaledParam, SpeedClockCapsTheStepBeforeTheSpeed) {
  struct Case {
    unsigned speed;
    float last, t;
    float step;
  };
  // The step is the time since the last call, held to 0..0.2, times the speed: with speed 3 a gap
  // of 5 s gives 0.2 * 3 = 0.6, not 15 cut to 0.2.
  const Case cases[] = {
      {1, 0.0f, 0.1f, 0.1f},   // ordinary step
      {1, 0.0f, 5.0f, 0.2f},   // a gap is capped
      {3, 0.0f, 5.0f, 0.6f},   // the cap comes before the speed
      {2, 4.0f, 1.0f, 0.0f},   // time runs back: no step
      {0, 0.0f, 0.1f, 0.0f},   // standing still
  };
  for (const Case& c : cases) {
    MediaSpeedParam s;
    s.SetValue(c.speed);
    s.SetClock(0, 1.0f, c.last);
    const float step = s.Advance(c.t);
    EXPECT_FLOAT_EQ(step, c.step) << c.speed << " " << c.last << " " << c.t;
    EXPECT_FLOAT_EQ(s.Step(), c.step);
    EXPECT_FLOAT_EQ(s.Elapsed(), 1.0f + c.step);
    // The last time follows t even when it runs back, so the next step is measured from the
    // earlier time.
    EXPECT_EQ(s.LastTime(), c.t);
  }
  MediaSpeedParam s;
  s.Advance(0.1f);
  s.ResetClock();
  EXPECT_EQ(s.Elapsed(), 0.0f);
  EXPECT_EQ(s.LastTime(), 0.0f);
}

TEST(ScaledParam, SpeedClockIsCopied) {
  MediaSpeedParam s;
  s.SetValue(2u);
  s.Advance(0.1f);
  MediaSpeedParam copy(s);
  EXPECT_EQ(copy.Elapsed(), s.Elapsed());
  EXPECT_EQ(copy.LastTime(), s.LastTime());
  EXPECT_EQ(copy.Result(), 2.0f);
}

// Ten days of 30 ms frames, one by one: the clock still moves by every
// frame's step (a float clock stops near three days, its time stamps long
// before).
TEST(ScaledParam, SpeedClockKeepsEveryFrameAfterTenDays) {
  constexpr double kFrame = 0.03;
  constexpr int64_t kFrames = 10 * 86400 * 100 / 3;
  MediaSpeedParam s;
  s.SetScaleOffset(0.02f, 0.0f);
  s.SetValue(50u);  // speed 1
  // Each time stamp is multiplied out from k rather than summed, so the test adds no growing
  // rounding error of its own.
  for (int64_t k = 1; k <= kFrames; ++k) s.Advance(double(k) * kFrame);
  EXPECT_NEAR(s.Elapsed(), 864000.0, 1e-3);
  const double before = s.Elapsed();
  s.Advance(double(kFrames + 1) * kFrame);
  EXPECT_NEAR(s.Step(), 0.03f, 1e-6f);
  EXPECT_NEAR(s.Elapsed() - before, 0.03, 1e-6);

  // A rate of 64 per second still counts two items every 1/32 s.
  PerSecondCounter c;
  c.SetValue(64u);
  c.SetLastCountTime(864000.0);
  // 1/32 is exact in binary, so 64 / 32 is exactly 2; a count of 1 or 3 would mean that rounding
  // lost or gained time.
  for (int k = 1; k <= 3; ++k) EXPECT_EQ(c.Take(864000.0 + k / 32.0), 2u) << k;
}

TEST(ScaledParam, PerSecondCounterAccumulatesFractions) {
  PerSecondCounter c;
  c.SetValue(2u);
  // 0.3 s at 2 per second is 0.6 of an item: nothing is counted and the last count time stays at
  // 0, which keeps the fraction. At 0.5 s one whole item is due, and from there to 2.0 s another
  // 1.5 * 2 = 3.
  EXPECT_EQ(c.Take(0.3f), 0u);
  EXPECT_EQ(c.LastCountTime(), 0.0f);
  EXPECT_EQ(c.Take(0.5f), 1u);
  EXPECT_EQ(c.LastCountTime(), 0.5f);
  EXPECT_EQ(c.Take(2.0f), 3u);
  EXPECT_EQ(c.Take(1.0f), 0u);  // time ran back: counting restarts there
  EXPECT_EQ(c.LastCountTime(), 1.0f);
  c.SetValue(4000000000u);
  EXPECT_EQ(c.Take(100.0f), PerSecondCounter::kMaxPerCall);
}

TEST(ScaledParam, MediaFloatCommands) {
  std::vector<std::string> log;
  TPX_MediaFloat f(1.0f);
  LogCtrl a("a", &log);
  f.AddControl(&a);
  f.ApplyCommand(0, nullptr);
  EXPECT_EQ(f.Value(), 2.0f);
  f.ApplyCommand(1, nullptr);
  EXPECT_EQ(f.Value(), 1.0f);
  f.ApplyCommand(2, nullptr);
  EXPECT_EQ(f.Value(), 1.0f);
  EXPECT_EQ(log.size(), 2u);
  f.RemoveControl(&a);
}

TEST(MediaRange, RandomDrawsBetweenLowAndHigh) {
  const struct {
    unsigned low, high;
    float fixed;  // < 0: drawn
  } cases[] = {{150, 100, 1.5f}, {100, 100, 1.0f}, {0, 0, 0.0f}, {100, 200, -1}};
  for (const auto& c : cases) {
    // With low at or above high there is nothing to draw and low itself is returned in hundredths:
    // 150 over 100 gives 1.5.
    MediaRange r(c.low, c.high);
    if (c.fixed >= 0) {
      EXPECT_FLOAT_EQ(r.Random(), c.fixed);
      continue;
    }
    // Seeding twice with the same number shows the test the draw that Random will use. The result
    // is low plus the draw modulo 101, in hundredths, so both ends, 1.0 and 2.0, can occur.
    plat::SRand(7);
    const int draw = plat::Rand();
    plat::SRand(7);
    EXPECT_FLOAT_EQ(r.Random(), static_cast<float>(c.low + draw % (c.high - c.low + 1)) * 0.01f);
    for (int i = 0; i < 200; ++i) {
      const float v = r.Random();
      EXPECT_GE(v, 1.0f);
      EXPECT_LE(v, 2.0f);
    }
  }
  // In 32 bits, 4294967295 - 0 + 1 wraps to 0, and a modulo by 0 is undefined.
  MediaRange whole(0, 4294967295u);  // the width does not overflow
  EXPECT_GE(whole.Random(), 0.0f);
}

TEST(AgeEnvelope, DefaultsAssignAndRecord) {
  AgeEnvelope e;
  EXPECT_EQ(e.FallStart().Value(), 100u);
  EXPECT_FLOAT_EQ(e.FallStart().Result(), 1.0f);
  EXPECT_FLOAT_EQ(e.RiseEnd().Result(), 0.0f);

  AgeEnvelope other;
  other.RiseEnd().SetValue(20u);
  other.EndLevel().SetValue(50u);
  e.Assign(other);
  EXPECT_FLOAT_EQ(e.RiseEnd().Result(), 0.2f);
  EXPECT_FLOAT_EQ(e.EndLevel().Result(), 0.5f);

  RoundTrip rt;
  WriteAgeEnvelope(rt.writer, e);
  EXPECT_EQ(rt.out.Bytes(), Bytes().U32(20).U32(100).U32(0).U32(50).Data());
  AgeEnvelope read;
  ReadAgeEnvelope(rt.Reader(), read);
  EXPECT_FLOAT_EQ(read.RiseEnd().Result(), 0.2f);
  EXPECT_FLOAT_EQ(read.FallStart().Result(), 1.0f);
  EXPECT_FLOAT_EQ(read.EndLevel().Result(), 0.5f);
  EXPECT_EQ(rt.Left(), 0u);
}

TEST(AgeEnvelope, FactorRisesFromTheStartLevelAndFallsToTheEndLevel) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const struct {
    uint32_t rise, fall, start, end;
    float x, factor;
  } cases[] = {
      {0, 100, 0, 0, 0.0f, 1.0f},    {0, 100, 0, 0, 0.5f, 1.0f},    {0, 100, 0, 0, 1.0f, 1.0f},
      {10, 100, 0, 0, 0.05f, 0.5f},  {10, 100, 40, 0, 0.0f, 0.4f},  {10, 100, 0, 0, 0.1f, 1.0f},
      {0, 90, 0, 0, 0.95f, 0.5f},    {0, 90, 0, 20, 1.0f, 0.2f},    {0, 90, 0, 0, 0.9f, 1.0f},
      // Outside 0..1, or not a number, counts as its nearest end (NaN as 0).
      {10, 90, 40, 20, -1.0f, 0.4f}, {10, 90, 40, 20, 2.0f, 0.2f}, {10, 90, 40, 20, nan, 0.4f},
      {50, 50, 0, 0, 2.0f, 0.0f},    {0, 0, 0, 0, nan, 1.0f},
  };
  // The four settings are percentages. Rise 10 at x = 0.05 is half way up from the start level,
  // 0.5; fall 90 at 0.95 is half way down to the end level, 0.5. A rise of 0 has no ramp, so x = 0
  // already gives 1.
  for (const auto& c : cases) {
    AgeEnvelope e;
    e.RiseEnd().SetValue(c.rise);
    e.FallStart().SetValue(c.fall);
    e.StartLevel().SetValue(c.start);
    e.EndLevel().SetValue(c.end);
    const float f = EnvelopeFactor(e, c.x);
    EXPECT_TRUE(std::isfinite(f)) << c.x;
    EXPECT_NEAR(f, c.factor, 1e-6f) << c.rise << " " << c.fall << " " << c.start << " " << c.end << " at " << c.x;
  }
}

}  // namespace
