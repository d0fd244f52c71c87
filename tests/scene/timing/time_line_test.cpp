/*
 * Drives the slide time lines through scripted frames and checks the state, brightness value and
 * visible duration they report, then checks how they are stored. A line is configured through its
 * parameters, moved by Advance with the slide's time in seconds, and read afterwards. The timing
 * object holds a current line plus one stored line per kind, so several tests compare pointers to
 * tell a reused line from a new one. Record tests compare written bytes with hand-built ones and
 * read them back, and the last ones carry older timing data over into the timing object. Lengths
 * are set in hundredths of a second, while Result gives seconds.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "document/zq_error.h"
#include "scene/scene_classes.h"
#include "scene/timing/legacy_time_line.h"
#include "scene/timing/smart_timing.h"
#include "scene/timing/time_line.h"
#include "tests/scene/test_util.h"

namespace {

class TimeLines : public ::testing::Test {
 protected:
  // The record tests and CreateTimeLine look classes up by name, so the registration has to come
  // first. It runs again before each test and therefore has to bear repetition.
  void SetUp() override { RegisterSceneClasses(); }
};

TEST_F(TimeLines, ContinuousIsAlwaysOn) {
  TPX_ContinuesTimeLine line;
  // The times run backwards once, from 5 to 2, and later jump ahead by 98 s. Neither may disturb a
  // line that does not depend on time.
  for (float t : {0.0f, 0.1f, 5.0f, 2.0f, 100.0f}) {
    line.Advance(t);
    EXPECT_EQ(line.GetState(), TPX_Timing::kOn);
    EXPECT_EQ(line.GetValue(), 1.0f);
  }
  EXPECT_EQ(line.GetVisibleDuration(), 0.0f);
}

// Runs of equal states over frames of 0.1 s.
std::vector<std::pair<int32_t, int>> StateRuns(TPX_Timing& line, int frames, std::vector<float>* values = nullptr) {
  std::vector<std::pair<int32_t, int>> runs;
  for (int k = 0; k < frames; ++k) {
    // The time is worked out from k instead of being summed up, so rounding errors do not pile up
    // over the frames.
    line.Advance(static_cast<float>(k) * 0.1f);
    if (values) values->push_back(line.GetValue());
    const int32_t s = line.GetState();
    // A new run starts at zero because the line below counts the present frame for new and
    // continued runs alike.
    if (runs.empty() || runs.back().first != s) runs.emplace_back(s, 0);
    ++runs.back().second;
  }
  return runs;
}

TEST_F(TimeLines, RandomLineCyclesWithItsDefaults) {
  TPX_RandomTimeLine line;
  std::vector<float> values;
  const auto runs = StateRuns(line, 80, &values);
  // off for the first frame, then fade in 0.5 s, on 1 s, fade out 0.5 s,
  // off 1 s, and again; each switch on the first frame past its time.
  const std::pair<int32_t, int> expected[] = {
      {TPX_Timing::kOff, 1},       {TPX_Timing::kFadingIn, 5}, {TPX_Timing::kOn, 10},
      {TPX_Timing::kFadingOut, 5}, {TPX_Timing::kOff, 10},     {TPX_Timing::kFadingIn, 5},
      {TPX_Timing::kOn, 10},       {TPX_Timing::kFadingOut, 5}, {TPX_Timing::kOff, 10},
  };
  // The expected runs cover 61 frames, so 80 frames leave the ninth run complete even if each
  // switch slips a little. The assertion also keeps the indexing of runs below within bounds.
  ASSERT_GE(runs.size(), std::size(expected));
  for (size_t i = 0; i < std::size(expected); ++i) {
    EXPECT_EQ(runs[i].first, expected[i].first) << "run " << i;
    // The first run is compared by state only. The others may be one frame off, since multiples of
    // 0.1 in float can fall on either side of a switching time.
    if (i > 0) {
      EXPECT_NEAR(runs[i].second, expected[i].second, 1) << "run " << i;
    }
  }
  // The fade begins on frame 1 at value 0 and ends at 0.6 s, so frame 10, at 1.0 s, lies inside
  // the on phase. The visible duration is fade in, on and fade out together: 0.5 + 1 + 0.5 = 2 s.
  EXPECT_EQ(values[1], 0.0f);
  EXPECT_NEAR(values[3], 0.4f, 1e-4);  // rising linearly: 1 - (0.6 - 0.3) x 2
  EXPECT_EQ(values[10], 1.0f);
  EXPECT_FLOAT_EQ(line.GetVisibleDuration(), 2.0f);
}

TEST_F(TimeLines, RandomLineOnProgressRunsThroughTheOnPhase) {
  TPX_RandomTimeLine line;
  // Starts out of range, so the checks at the end fail if frame 12 is not in the on phase at all.
  float progress_mid = -1;
  for (int k = 0; k < 20; ++k) {
    line.Advance(static_cast<float>(k) * 0.1f);
    if (line.GetState() != TPX_Timing::kOn) {
      EXPECT_EQ(line.GetOnProgress(), 0.0f);
    } else if (k == 12) {
      progress_mid = line.GetOnProgress();
    }
  }
  EXPECT_GT(progress_mid, 0.3f);
  EXPECT_LT(progress_mid, 0.8f);
}

TEST_F(TimeLines, AFrameGapMovesALineByAtMostTheCapTimesItsSpeed) {
  const struct {
    unsigned speed;
    float local;
  } cases[] = {{1, 0.2f}, {2, 0.4f}, {0, 0.0f}};
  for (const auto& c : cases) {
    TPX_RandomTimeLine line;
    line.Speed().SetValue(c.speed);
    // Gives the line a frame before the gap. The next one comes 10 s later but counts as 0.2 s,
    // which the speed then multiplies: 0.2 x 2 = 0.4, and speed 0 holds the line still.
    line.Advance(0.0f);
    line.Advance(10.0f);
    EXPECT_FLOAT_EQ(line.LocalTime(), c.local);
  }
}

TEST_F(TimeLines, ZeroLengthFadesMoveOnAtTheNextFrame) {
  TPX_RandomTimeLine line;
  // A fade of no length is still shown for one frame: the line goes from off to fading in at 0.1 s
  // and reaches on only at 0.2 s, not both in one call. The value must not become 0/0 on the way.
  line.FadeIn().SetValue(0u);
  line.Advance(0.1f);
  EXPECT_EQ(line.GetState(), TPX_Timing::kFadingIn);
  line.Advance(0.2f);
  EXPECT_EQ(line.GetState(), TPX_Timing::kOn);
  EXPECT_FALSE(std::isnan(line.GetValue()));
}

TEST_F(TimeLines, ManualLineAtPositions) {
  TPX_ManualTimeLine line;
  // The four numbers are start, end, end of the fade in and start of the fade out. At 2.5 the
  // value is (2.5 - 2) / (3 - 2) = 0.5, at 7.5 it is (8 - 7.5) / (8 - 7) = 0.5, and the visible
  // duration is 8 - 2 = 6. The end itself still belongs to the interval, so 8.0 is fading out with
  // value 0.
  ASSERT_TRUE(line.Intervals().Insert({2, 8, 3, 7}));
  const struct {
    float position;
    int32_t state;
    float value;
    float visible;
  } cases[] = {
      {2.5f, TPX_Timing::kFadingIn, 0.5f, 6},  {5.0f, TPX_Timing::kOn, 1.0f, 6},
      {7.5f, TPX_Timing::kFadingOut, 0.5f, 6}, {9.0f, TPX_Timing::kOff, 0.0f, 0},
      {0.5f, TPX_Timing::kOff, 0.0f, 6},  // starts within 3 s: announced
      {-1.5f, TPX_Timing::kOff, 0.0f, 0},  // more than 3 s ahead: none
      {8.0f, TPX_Timing::kFadingOut, 0.0f, 6},
  };
  for (const auto& c : cases) {
    // One line serves all the cases, so it is reset before the position is set; the other order
    // would lose the position. Advancing to time 0 then evaluates the state without moving on from
    // there.
    line.Reset();
    line.SetPosition(c.position);
    line.Advance(0.0f);
    EXPECT_EQ(line.GetState(), c.state) << c.position;
    EXPECT_FLOAT_EQ(line.GetValue(), c.value) << c.position;
    EXPECT_FLOAT_EQ(line.GetVisibleDuration(), c.visible) << c.position;
  }
}

TEST_F(TimeLines, ManualLineWrapsByItsPeriodAndAZeroPeriodDoesNot) {
  TPX_ManualTimeLine line;
  // 1000 hundredths make a period of 10 s, so 9.9 + 0.2 = 10.1 wraps to 0.1.
  line.Period().SetValue(1000u);
  line.SetPosition(9.9f);
  line.Advance(0.2f);
  EXPECT_NEAR(line.Position(), 0.1f, 1e-5);

  TPX_ManualTimeLine flat;
  flat.Period().SetValue(0u);
  flat.Intervals().Insert({0, 1, 0, 1});  // fade-out start at the end: no 0/0
  // Steps of 0.1 s stay below the cap on frame gaps, so the position really reaches 2 s. A single
  // jump to 2.0 would move it by 0.2 s only.
  for (int k = 1; k <= 20; ++k) flat.Advance(static_cast<float>(k) * 0.1f);
  EXPECT_NEAR(flat.Position(), 2.0f, 1e-4);
  EXPECT_FALSE(std::isnan(flat.GetValue()));

  // The option value is the period in hundredths of a second, 250 giving 2.5 s. A negative one
  // becomes 0, which means no wrapping, and does not turn into a huge unsigned period.
  flat.SetOptionValue(250);
  EXPECT_FLOAT_EQ(flat.Period().Result(), 2.5f);
  flat.SetOptionValue(-5);
  EXPECT_EQ(flat.Period().Value(), 0u);
}

// Ten days into a slide, every 30 ms frame still moves each line.
TEST_F(TimeLines, LinesStillMoveEveryFrameAfterTenDays) {
  constexpr double kTenDays = 864000.0;
  TPX_RandomTimeLine random;  // off, switching at once
  // Sets the clock to ten days first, so that the next Advance is a 30 ms step and not a capped
  // gap. Near 864000 neighbouring floats are 0.0625 apart, so times kept in float would lose such
  // a step; the tolerance of 1e-6 requires double.
  random.Speed().SetClock(0.0f, kTenDays, kTenDays);
  random.Advance(kTenDays + 0.03);
  ASSERT_EQ(random.GetState(), TPX_Timing::kFadingIn);
  EXPECT_NEAR(random.LocalTime() - kTenDays, 0.03, 1e-6);
  for (int k = 2; k <= 4; ++k) {
    random.Advance(kTenDays + 0.03 * k);
    // Each step adds 0.03 / 0.5 = 0.06 to the value. The fade began on frame 1 at 0, so frame 2
    // gives 0.06 and frame 4 gives 0.18.
    EXPECT_NEAR(random.GetValue(), 0.06f * float(k - 1), 1e-4f) << "a 0.5 s fade in 30 ms steps, frame " << k;
  }

  TPX_ManualTimeLine flat;  // a zero period: the position grows with the slide
  flat.Period().SetValue(0u);
  flat.Speed().SetClock(0.0f, kTenDays, kTenDays);
  flat.SetPosition(kTenDays);
  // Interval ends are floats, so the offsets are multiples of 0.0625, which are exact at this
  // size. The start then lies between the two frames tested, at 0.03 and 0.09 s.
  ASSERT_TRUE(flat.Intervals().Insert({float(kTenDays) + 0.0625f, float(kTenDays) + 1.0f, float(kTenDays) + 0.5f,
                                        float(kTenDays) + 0.5f}));
  flat.Advance(kTenDays + 0.03);
  EXPECT_NEAR(flat.Position() - kTenDays, 0.03, 1e-6);
  EXPECT_EQ(flat.GetState(), TPX_Timing::kOff) << "before the interval";
  flat.Advance(kTenDays + 0.09);
  EXPECT_EQ(flat.GetState(), TPX_Timing::kFadingIn);
}

TEST_F(TimeLines, OverlappingAndBrokenIntervalsAreDropped) {
  const Bytes b = Bytes()
                      .U32(5)
                      .F32(1).F32(4).F32(2).F32(3)
                      .F32(3).F32(6).F32(4).F32(5)     // overlaps (1, 4)
                      .F32(6).F32(5).F32(6).F32(5)     // reversed
                      .F32(NAN).F32(9).F32(9).F32(9)   // not a number
                      .F32(4.5f).F32(5).F32(4.6f).F32(4.9f);
  FixtureReader r(b);
  IntervalSchedule s;
  s.Read(r.ar);
  const auto kept = s.Intervals();
  // Each interval is tested against those already kept, not against the dropped ones: (4.5, 5)
  // lies inside the rejected (3, 6) and is still accepted.
  ASSERT_EQ(kept.size(), 2u);
  EXPECT_EQ(kept[0], (TimeInterval{1, 4, 2, 3}));
  EXPECT_EQ(kept[1], (TimeInterval{4.5f, 5, 4.6f, 4.9f}));
  // A shared end counts as an overlap, so an interval ending at 1 is refused while one ending at
  // 0.5 fits.
  EXPECT_FALSE(s.Insert({0, 1, 0, 1}));    // touches (1, 4)
  EXPECT_TRUE(s.Insert({0, 0.5f, 0, 0.5f}));

  // The count claims 0x10000000 intervals of 16 bytes, but only one float follows. Their total
  // size is 2^32, which wraps to 0 in 32 bits, so a size check has to be made in a wider type or
  // by division.
  FixtureReader hostile(Bytes().U32(0x10000000).F32(1));
  EXPECT_THROW(s.Read(hostile.ar), ZQ_Error);
}

TEST_F(TimeLines, SmartTimingKindSwitchingKeepsEachKindsLine) {
  TPX_SmartTiming timing;
  TPX_Timing* continuous = timing.Current();
  ASSERT_NE(dynamic_cast<TPX_ContinuesTimeLine*>(continuous), nullptr);
  timing.Kind().SetValue(1);
  auto* random = dynamic_cast<TPX_RandomTimeLine*>(timing.Current());
  ASSERT_NE(random, nullptr);
  // Two frames take the line from off into its fade in. A newly made line would be off, so the
  // state compared below shows that the old one came back with its progress.
  random->Advance(0.1f);
  random->Advance(0.2f);
  const int32_t state = random->GetState();
  timing.Kind().SetValue(0);
  EXPECT_EQ(timing.Current(), continuous);
  timing.Kind().SetValue(1);
  EXPECT_EQ(timing.Current(), random);
  EXPECT_EQ(random->GetState(), state);
  timing.Kind().SetValue(2);
  EXPECT_NE(dynamic_cast<TPX_ManualTimeLine*>(timing.Current()), nullptr);
  timing.Kind().SetValue(3);
  EXPECT_NE(dynamic_cast<TPX_DependedTimeLine*>(timing.Current()), nullptr);
  TPX_Timing* depended = timing.Current();
  timing.Kind().SetValue(9);  // no such kind: the line stays
  EXPECT_EQ(timing.Current(), depended);
  EXPECT_FALSE(timing.Stored(9));
}

TEST_F(TimeLines, NewRandomLineTakesTheOwnersDefaults) {
  TPX_SmartTiming timing;
  // The lengths are in seconds, in the order fade in, on, fade out. They have to be set before the
  // kind is first switched, as the new line takes them when it is made. The on length goes to both
  // ends of its range, so it is no longer random: 2.0 s gives 200 to 200.
  timing.SetDefaultLengths(0.25f, 2.0f, 0.75f);
  timing.Kind().SetValue(1);
  auto* random = dynamic_cast<TPX_RandomTimeLine*>(timing.Current());
  ASSERT_NE(random, nullptr);
  EXPECT_EQ(random->FadeIn().Value(), 25u);
  EXPECT_FLOAT_EQ(random->FadeIn().Result(), 0.25f);
  EXPECT_EQ(random->FadeOut().Value(), 75u);
  EXPECT_EQ(random->OnRange().Low().Value(), 200u);
  EXPECT_EQ(random->OnRange().High().Value(), 200u);
}

TEST_F(TimeLines, SmartTimingCopiesShareTheLines) {
  TPX_SmartTiming timing;
  timing.Kind().SetValue(1);
  timing.Effect().SetValue(2);
  timing.SetFlags(0x20);
  // The copy takes its own kind, effect and flags but points to the same line objects. Advancing a
  // line through one timing is therefore seen through the other.
  TPX_SmartTiming copy(timing);
  EXPECT_EQ(copy.Current(), timing.Current());
  EXPECT_EQ(copy.Kind().Value(), 1);
  EXPECT_EQ(copy.Effect().Value(), 2);
  EXPECT_EQ(copy.Flags(), 0x20u);
  EXPECT_EQ(timing.CurrentHolder().Count(), 4);  // current and stored, twice
  copy.Kind().SetValue(0);
  EXPECT_EQ(copy.Current(), timing.Stored(0).Get());
}

TEST_F(TimeLines, CreateTimeLineByName) {
  EXPECT_NE(dynamic_cast<TPX_RandomTimeLine*>(CreateTimeLine(u"TPX_RandomTimeLine").get()), nullptr);
  // An unknown name gives null here, whereas reading a record with an unknown class throws.
  EXPECT_EQ(CreateTimeLine(u"TPX_NoSuchLine"), nullptr);
}

TEST_F(TimeLines, ALegacyLineIsInstalledWithEveryValueInItsPlace) {
  struct Case {
    const char* name;
    LegacyTimeLine legacy;
    int32_t kindBefore;
    int32_t kindAfter;
  };
  // The values 1 to 6 all differ, so two swapped fields would show. The last member tells whether
  // the kind is switched to random; left out, it acts as true.
  const Case cases[] = {
      {"fades only, the kind set", {.fadeIn = 150, .fadeOut = 150}, 0, 1},
      {"distinct ends, the kind set", {1, 2, 3, 4, 5, 6, true}, 2, 1},
      {"the kind kept", {1, 2, 3, 4, 5, 6, false}, 0, 0},
  };
  for (const Case& c : cases) {
    TPX_SmartTiming timing;
    timing.Kind().SetValue(c.kindBefore);
    AttachLegacyTimeLine(timing, c.legacy);
    EXPECT_EQ(timing.Kind().Value(), c.kindAfter) << c.name;
    auto* line = dynamic_cast<TPX_RandomTimeLine*>(timing.Current());
    ASSERT_NE(line, nullptr) << c.name;
    // The line goes into the slot of the kind in force after the call. In the last case that is
    // slot 0, so a random line runs while the kind still reads 0.
    EXPECT_EQ(timing.Stored(c.kindAfter).Get(), line) << c.name;
    EXPECT_EQ(line->OnRange().Low().Value(), c.legacy.onLow) << c.name;
    EXPECT_EQ(line->OnRange().High().Value(), c.legacy.onHigh) << c.name;
    EXPECT_EQ(line->OffRange().Low().Value(), c.legacy.offLow) << c.name;
    EXPECT_EQ(line->OffRange().High().Value(), c.legacy.offHigh) << c.name;
    EXPECT_EQ(line->FadeIn().Value(), c.legacy.fadeIn) << c.name;
    EXPECT_EQ(line->FadeOut().Value(), c.legacy.fadeOut) << c.name;
  }

  // Without the random line's class the timing stays as it was.
  auto& registry = TimeLineReaderRegistry();
  const auto* entry = registry.Find(TPX_RandomTimeLine::kClassName);
  // The registry is shared by the whole process. The entry is put back right after the call and
  // before the checks, so that a failing check cannot leave later tests without the class.
  registry.Insert(TPX_RandomTimeLine::kClassName, nullptr);
  TPX_SmartTiming timing;
  TPX_Timing* before = timing.Current();
  AttachLegacyTimeLine(timing, {.fadeIn = 150, .fadeOut = 150});
  registry.Insert(TPX_RandomTimeLine::kClassName, entry);
  EXPECT_EQ(timing.Kind().Value(), 0);
  EXPECT_EQ(timing.Current(), before);
}

// --- records ---------------------------------------------------------------

std::unique_ptr<TPX_Timing> ReadBack(const TPX_Timing& line, std::vector<uint8_t>* bytes = nullptr) {
  RoundTrip rt;
  line.Save(rt.writer);
  if (bytes) *bytes = rt.out.Bytes();
  auto read = rt.Reader().ReadTimeLine();
  // Leftover bytes would mean that reading and writing disagree about the layout, even if the line
  // itself looks right.
  EXPECT_EQ(rt.Left(), 0u);
  return read;
}

TEST_F(TimeLines, ContinuousRecordFixture) {
  // A record opens with the name and version of the concrete class, then its fields, and ends with
  // the header of the base class.
  const Bytes fixture = Bytes().Header(u"TPX_ContinuesTimeLine", 1).Header(u"TPX_Timing", 1);
  std::vector<uint8_t> bytes;
  auto read = ReadBack(TPX_ContinuesTimeLine(), &bytes);
  EXPECT_EQ(bytes, fixture.Data());
  EXPECT_NE(dynamic_cast<TPX_ContinuesTimeLine*>(read.get()), nullptr);
}

TEST_F(TimeLines, RandomRecordRoundTrip) {
  TPX_RandomTimeLine line;
  line.OffRange().Low().SetValue(10u);
  line.OffRange().High().SetValue(20u);
  line.OnRange().Low().SetValue(30u);
  line.OnRange().High().SetValue(40u);
  line.FadeIn().SetValue(5u);
  line.FadeOut().SetValue(6u);
  std::vector<uint8_t> bytes;
  auto read = ReadBack(line, &bytes);
  // Six different values pin down the field order: off low and high, on low and high, fade in,
  // fade out.
  EXPECT_EQ(bytes, Bytes()
                       .Header(u"TPX_RandomTimeLine", 1)
                       .U32(10).U32(20).U32(30).U32(40).U32(5).U32(6)
                       .Header(u"TPX_Timing", 1)
                       .Data());
  auto* r = dynamic_cast<TPX_RandomTimeLine*>(read.get());
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->OffRange().High().Value(), 20u);
  EXPECT_EQ(r->OnRange().Low().Value(), 30u);
  EXPECT_FLOAT_EQ(r->FadeIn().Result(), 0.05f);  // set with notification
  EXPECT_FLOAT_EQ(r->FadeOut().Result(), 0.06f);
}

TEST_F(TimeLines, ManualRecordFixture) {
  const Bytes fixture = Bytes()
                            .Header(u"TPX_ManualTimeLine", 1)
                            .U32(1000).U32(1).F32(2).F32(8).F32(3).F32(7)
                            .Header(u"TPX_Timing", 1);
  FixtureReader r(fixture);
  auto read = r.ar.ReadTimeLine();
  auto* m = dynamic_cast<TPX_ManualTimeLine*>(read.get());
  ASSERT_NE(m, nullptr);
  EXPECT_FLOAT_EQ(m->Period().Result(), 10.0f);
  ASSERT_EQ(m->Intervals().Size(), 1u);
  std::vector<uint8_t> bytes;
  // Only the bytes matter here: the line read from the fixture must write the same record again.
  ReadBack(*m, &bytes);
  EXPECT_EQ(bytes, fixture.Data());
}

TEST_F(TimeLines, DependedRecordVersions) {
  const plat::Guid g = plat::Guid::Parse(u"{01234567-89AB-CDEF-0123-456789ABCDEF}").value();
  const Bytes v1 = Bytes()
                       .Header(u"TPX_DependedTimeLine", 1)
                       .Str(u"{01234567-89AB-CDEF-0123-456789ABCDEF}")
                       .Header(u"TPX_Timing", 1);
  FixtureReader r1(v1);
  auto old = r1.ar.ReadTimeLine();
  auto* d1 = dynamic_cast<TPX_DependedTimeLine*>(old.get());
  ASSERT_NE(d1, nullptr);
  EXPECT_EQ(d1->Followed().Value(), g);
  // Version 1 stores nothing but the followed identifier, so the mode and the ranges must keep the
  // values the constructor gave them.
  EXPECT_EQ(d1->Mode().Value(), 0);
  EXPECT_EQ(d1->HoldRange().Low().Value(), 100u);

  TPX_DependedTimeLine line;
  line.Followed().Store(g);
  line.Mode().SetValue(1);
  line.DelayRange().Low().SetValue(1u);
  line.DelayRange().High().SetValue(2u);
  line.HoldRange().Low().SetValue(3u);
  line.HoldRange().High().SetValue(4u);
  line.FadeIn().SetValue(5u);
  line.FadeOut().SetValue(6u);
  std::vector<uint8_t> bytes;
  auto read = ReadBack(line, &bytes);
  EXPECT_EQ(bytes, Bytes()
                       .Header(u"TPX_DependedTimeLine", 2)
                       .Str(u"{01234567-89AB-CDEF-0123-456789ABCDEF}")
                       .I32(1).U32(1).U32(2).U32(3).U32(4).U32(5).U32(6)
                       .Header(u"TPX_Timing", 1)
                       .Data());
  auto* d = dynamic_cast<TPX_DependedTimeLine*>(read.get());
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->Followed().Value(), g);
  EXPECT_EQ(d->Mode().Value(), 1);
  EXPECT_EQ(d->DelayRange().High().Value(), 2u);
  EXPECT_EQ(d->HoldRange().High().Value(), 4u);
  EXPECT_FLOAT_EQ(d->FadeOut().Result(), 0.06f);
}

TEST_F(TimeLines, SmartTimingRecordFixture) {
  // The chain of the embedded document: timing, continuous line, base.
  const Bytes fixture = Bytes()
                            .Header(u"TPX_SmartTiming", 1)
                            .I32(0).I32(1).U32(0x20)
                            .Header(u"TPX_ContinuesTimeLine", 1)
                            .Header(u"TPX_Timing", 1);
  FixtureReader r(fixture);
  TPX_SmartTiming timing;
  TPX_Timing* constructed = timing.Current();
  timing.LoadRecord(r.ar);
  EXPECT_EQ(r.in.BytesLeft(), 0u);
  EXPECT_EQ(timing.Effect().Value(), 1);
  EXPECT_EQ(timing.Flags(), 0x20u);
  // Loading replaces the current line only. The line made by the constructor stays in slot 0, so
  // current and stored differ although the kind is 0.
  EXPECT_NE(timing.Current(), constructed);
  EXPECT_EQ(timing.Stored(0).Get(), constructed);  // stored holders stay

  RoundTrip rt;
  timing.SaveRecord(rt.writer);
  EXPECT_EQ(rt.out.Bytes(), fixture.Data());
}

TEST_F(TimeLines, SmartTimingReadsAnyLineAndResetsIt) {
  TPX_SmartTiming source;
  source.Kind().SetValue(2);
  auto* manual = static_cast<TPX_ManualTimeLine*>(source.Current());
  manual->Intervals().Insert({1, 2, 1.5f, 1.5f});
  // The position is not part of the record, which holds just the period and the intervals, so a
  // line read back has to start at 0 and not at 4.
  manual->SetPosition(4);
  RoundTrip rt;
  source.SaveRecord(rt.writer);
  TPX_SmartTiming read;
  read.LoadRecord(rt.Reader());
  EXPECT_EQ(read.Kind().Value(), 2);
  auto* m = dynamic_cast<TPX_ManualTimeLine*>(read.Current());
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->Intervals().Size(), 1u);
  EXPECT_EQ(m->Position(), 0.0f);
}

TEST_F(TimeLines, UnknownTimeLineClassFailsTheOpening) {
  FixtureReader r(Bytes().Header(u"TPX_Bogus", 1));
  EXPECT_THROW(r.ar.ReadTimeLine(), ZQ_Error);
  // A random line needs six numbers and gets one, so reading must fail and not return a
  // half-filled line.
  FixtureReader t(Bytes().Header(u"TPX_RandomTimeLine", 1).U32(1));
  EXPECT_THROW(t.ar.ReadTimeLine(), ZQ_Error);  // truncated
}

TEST_F(TimeLines, LegacyBlockRecordVersions) {
  ZQ_TimeLineControl block;
  block.mode.SetValue(2);
  block.effect.SetValue(1);
  block.off_low.SetValue(11u);
  block.on_high.SetValue(44u);
  block.fade_in.SetValue(7u);
  block.intervals.Insert({2, 8, 3, 7});
  block.period.SetValue(500u);
  RoundTrip rt;
  block.SaveRecord(rt.writer);
  // Fields not set above show their defaults: 100 for off high and on low, and 50 for the fade
  // out.
  EXPECT_EQ(rt.out.Bytes(), Bytes()
                                .Header(u"ZQ_TimeLineControl", 2)
                                .I32(2).I32(1).U32(11).U32(100).U32(100).U32(44).U32(7).U32(50)
                                .U32(1).F32(2).F32(8).F32(3).F32(7)
                                .U32(500)
                                .Data());
  ZQ_TimeLineControl v2;
  v2.LoadRecord(rt.Reader());
  EXPECT_EQ(v2.mode.Value(), 2);
  EXPECT_EQ(v2.on_high.Value(), 44u);
  EXPECT_FLOAT_EQ(v2.fade_in.Result(), 0.07f);
  EXPECT_EQ(v2.intervals, block.intervals);
  EXPECT_FLOAT_EQ(v2.period.Result(), 5.0f);

  // Version 1 has no period and keeps 10 s.
  FixtureReader r(Bytes().Header(u"ZQ_TimeLineControl", 1).I32(1).I32(0).U32(1).U32(2).U32(3).U32(4).U32(5).U32(6).U32(0));
  ZQ_TimeLineControl v1;
  v1.LoadRecord(r.ar);
  EXPECT_EQ(r.in.BytesLeft(), 0u);
  EXPECT_FLOAT_EQ(v1.period.Result(), 10.0f);
  // The six numbers run from 1 to 6 in field order, so off high is 2. The 0 after them is the
  // count of intervals.
  EXPECT_EQ(v1.off_high.Value(), 2u);
}

TEST_F(TimeLines, LegacyBlockConversion) {
  struct Case {
    int32_t mode;
    const char* line;
  };
  const Case cases[] = {{0, "continuous"}, {1, "random"}, {2, "manual"}, {7, "constructed"}};
  for (const Case& c : cases) {
    ZQ_TimeLineControl block;
    block.mode.SetValue(c.mode);
    block.effect.SetValue(2);
    block.off_low.SetValue(10u);
    block.off_high.SetValue(20u);
    block.on_low.SetValue(30u);
    block.on_high.SetValue(40u);
    block.fade_in.SetValue(5u);
    block.fade_out.SetValue(6u);
    block.intervals.Insert({1, 2, 1, 2});
    block.period.SetValue(300u);

    TPX_SmartTiming timing;
    TPX_Timing* constructed = timing.Current();
    block.ConvertInto(timing);
    // The kind is copied even when it is unknown: mode 7 leaves the constructed line running but
    // is still reported as the kind.
    EXPECT_EQ(timing.Kind().Value(), c.mode) << c.line;
    EXPECT_EQ(timing.Effect().Value(), 2) << c.line;
    TPX_Timing* line = timing.Current();
    if (c.mode == 0) {
      EXPECT_NE(dynamic_cast<TPX_ContinuesTimeLine*>(line), nullptr);
      // A new line is installed even for the continuous mode, and it also replaces the one in slot
      // 0. Loading a record, by contrast, leaves the stored line alone.
      EXPECT_NE(line, constructed);
      EXPECT_EQ(timing.Stored(0).Get(), line);
    } else if (c.mode == 1) {
      auto* r = dynamic_cast<TPX_RandomTimeLine*>(line);
      ASSERT_NE(r, nullptr);
      EXPECT_EQ(r->OffRange().Low().Value(), 10u);
      EXPECT_EQ(r->OnRange().High().Value(), 40u);
      EXPECT_FLOAT_EQ(r->FadeIn().Result(), 0.05f);
      EXPECT_FLOAT_EQ(r->FadeOut().Result(), 0.06f);
      EXPECT_EQ(timing.Stored(1).Get(), line);
    } else if (c.mode == 2) {
      auto* m = dynamic_cast<TPX_ManualTimeLine*>(line);
      ASSERT_NE(m, nullptr);
      EXPECT_EQ(m->Intervals(), block.intervals);
      EXPECT_FLOAT_EQ(m->Period().Result(), 3.0f);
    } else {
      EXPECT_EQ(line, constructed);
    }
  }
}

}  // namespace
