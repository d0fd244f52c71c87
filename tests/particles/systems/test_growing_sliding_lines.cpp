// The growing and the sliding line as a slide runs them on a test time
// line: the stretch each draws, where its head goes and when it restarts,
// the profiles along the strip, and the sliding line's cycles and
// directions.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "particles/systems/growing_sliding_lines.h"
#include "tests/particles/systems/line_test_util.h"
#include "tests/particles/systems/system_test_util.h"

namespace {

// Plays growing and sliding lines frame by frame and compares the strip's quads, the head particle
// and the line's own state with numbers worked out by hand. One fixture serves both kinds under
// two alias names: it builds a straight 600-unit path, so a distance along the path is also an x
// coordinate. A test sets up the line first and hands it to a running system, then sets the test
// time line's state, value or progress, calls Update and reads the result. The order matters,
// because what is set on the time line shows in the strip and head after the next Update. Update
// takes the time since the start rather than a step, so the times passed keep rising.
class Lines : public SystemTest {
 protected:
  Lines() { picture = scope.CarryPicture(u"white.png", 8, 8, 0xFFFFFFFFu); }

  // 16 wide along x from (0, 50) to (600, 50), the head shown 5 beside and
  // 3 ahead of the strip's end.
  template <class Line>
  Line Along() const {
    // The path lies at y 50 and the strip is 16 wide, so its edges are at y 58 and 42 at full
    // width. The head's offsets differ from each other, so a swap of beside and ahead would show.
    Line line = StraightLine<Line>(picture, {0, 50, 0}, {600, 50, 0}, 16);
    line.SideOffset().Store(5.0f);
    line.ForwardOffset().Store(3.0f);
    line.HeadSwitch().Store(1);
    return line;
  }

  // Where the drawn strip begins and ends along x, from its quads.
  template <class Line>
  static std::pair<float, float> Stretch(const RunningSystem<Line>& run) {
    // In each quad vertices 1 and 3 are the pair nearer the tail, and 0 and 2 the pair nearer the
    // head. So the second vertex of the batch marks the strip's beginning, and the fourth from the
    // end, vertex 0 of the last quad, marks its end.
    const std::vector<DX_V::PCT> v = BatchVertices(*run.Mech().Batch(0));
    // A strip without quads gives 0 and 0, the same as one of no length at the path's start; a
    // test that must tell them apart looks at QuadCount.
    if (v.empty()) return {0.0f, 0.0f};
    return {v[1].x, v[v.size() - 4].x};
  }

  // The head particle belongs to the running system, so the reference must not outlive it. The
  // list is not checked for being empty, so the line has to be built with its head switched on, as
  // Along does.
  template <class Line>
  static Particle& Head(const RunningSystem<Line>& run) {
    return *run->HeadList().Front();
  }

  ZQ_ImageFileLink picture;
};

// --- the growing line -------------------------------------------------------------

using GrowingLine = Lines;

TEST_F(GrowingLine, ValueZeroDrawsNothingAndOneTheWholePathWithTheHeadAtItsEnd) {
  RunningSystem<TPX_GrovingLine> run(Along<TPX_GrovingLine>(), 1, 0.0f);
  EXPECT_NEAR(run->PathLength(), 600.0f, 0.01f);
  run.Mech().Update(0.1);
  EXPECT_EQ(run.Mech().Batch(0)->QuadCount(), 0);
  EXPECT_EQ(run->HeadLength(), 0.0f);

  run.Line().SetValue(1.0f);
  run.Mech().Update(0.2);
  EXPECT_FLOAT_EQ(run->HeadLength(), run->PathLength());
  EXPECT_GE(run.Mech().Batch(0)->QuadCount(), 100) << "one a segment";
  const auto [from, to] = Stretch(run);
  EXPECT_NEAR(from, 0.0f, 1e-3f);
  EXPECT_NEAR(to, 600.0f, 1e-2f);
  ExpectNear(Head(run).position, {603, 55, 0}, 1e-2f, "the last point, 5 beside and 3 ahead");
  ExpectNear(Head(run).velocity, {1, 0, 0}, 1e-5f, "along the path");

  // Half of the 600-unit path puts the strip's end at 300, down from 600: the length follows the
  // value back as well as forward.
  run.Line().SetValue(0.5f);
  run.Mech().Update(0.3);
  EXPECT_NEAR(Stretch(run).second, 300.0f, 0.05f) << "the head follows the value";
}

TEST_F(GrowingLine, TheHeadRestartsEveryFrameOfAContinuousLineAndOnceWhenTheLineLeavesOff) {
  RunningSystem<TPX_GrovingLine> continuous(Along<TPX_GrovingLine>());
  for (int frame = 1; frame <= 3; ++frame) {
    continuous.Mech().Update(0.1 * frame);
    ASSERT_TRUE(Head(continuous).AgeRoutine()) << frame;
    EXPECT_FLOAT_EQ(Head(continuous).Age(), 0.1f) << "restarted, then one step";
    EXPECT_EQ(Head(continuous).AgeRoutine()->GetLifetime(), 0.0f);
  }

  // Starts off, so that the first frame that is not off is a change the line has to notice.
  RunningSystem<TPX_GrovingLine> random(Along<TPX_GrovingLine>(), 1, 0.0f, TPX_Timing::kOff);
  random.Line().SetVisibleDuration(10.0f);
  const struct {
    int32_t state;
    bool restarted;
  } frames[] = {{TPX_Timing::kOff, false},      {TPX_Timing::kOff, false}, {TPX_Timing::kFadingIn, true},
                {TPX_Timing::kFadingIn, false}, {TPX_Timing::kOn, false},  {TPX_Timing::kFadingOut, false},
                {TPX_Timing::kOff, false},      {TPX_Timing::kOn, true}};
  // The age the head should have, kept alongside the run. It goes 0.1, 0.2, 0.3, 0.4 from the
  // first fade in to the fade out, stays 0.4 through the off frame, and is 0.1 again at the
  // restart in the last row.
  float age = 0.0f;
  for (size_t i = 0; i < std::size(frames); ++i) {
    random.Line().SetState(frames[i].state);
    random.Line().SetValue(frames[i].state == TPX_Timing::kOff ? 0.0f : 0.5f);
    random.Mech().Update(0.1 * double(i + 1));
    if (frames[i].restarted) {
      ASSERT_TRUE(Head(random).AgeRoutine()) << i;
      EXPECT_EQ(Head(random).AgeRoutine()->GetLifetime(), 10.0f) << i;
      age = 0.1f;
    } else if (Head(random).AgeRoutine() && frames[i].state != TPX_Timing::kOff) {
      age += 0.1f;  // an off line draws nothing and leaves the head
    }
    // The state is remembered after each update, off frames included. The next frame compares
    // against it, which is how a line going from off straight to on restarts without a fade in.
    EXPECT_EQ(random->PreviousState(), frames[i].state) << i;
    if (Head(random).AgeRoutine()) {
      EXPECT_NEAR(Head(random).Age(), age, 1e-5f) << i;
    }
  }
}

TEST_F(GrowingLine, TheProfileShapesBehindTheHeadAndTheGrowthFromTheStart) {
  TPX_GrovingLine line = Along<TPX_GrovingLine>();
  line.WidthProfile().envelope.RiseEnd().SetValue(50u);
  line.GrowthWidth().RiseEnd().SetValue(50u);
  line.StripAppearance().Colour().Transparency().SetValue(50u);  // alpha 127
  line.AlphaEnvelope().FallStart().SetValue(50u);
  RunningSystem<TPX_GrovingLine> run(line);
  run.Mech().Update(0.1);
  const float length = run->PathLength();
  // The argument is the distance back from the head, which stands at the path's end here. A length
  // / 4 is half of a rise that ends at 50 %, so 16 x 0.5 = 8, while the growth, three quarters
  // from the start, is already full.
  EXPECT_FLOAT_EQ(run->GetWidthAt(length / 4), 8.0f) << "a quarter behind the head, half way up its rise";
  EXPECT_FLOAT_EQ(run->GetWidthAt(length * 0.75f), 8.0f) << "a quarter from the start, half way up the growth";
  EXPECT_FLOAT_EQ(run->GetWidthAt(length / 2), 16.0f);
  EXPECT_NEAR(run->GetAlphaAt(length * 0.75f), 127.0f * 0.5f, 1e-3f) << "the strip's alpha, half way down";
  EXPECT_FLOAT_EQ(run->GetAlphaAt(length / 4), 127.0f);
}

// --- the sliding line -------------------------------------------------------------

using SlidingLine = Lines;

TEST_F(SlidingLine, TheWindowEndsAtTheOnProgressOfWindowAndLengthAndLeavesThePath) {
  TPX_SlidingLine line = Along<TPX_SlidingLine>();
  line.Window().Store(100u);
  RunningSystem<TPX_SlidingLine> run(line);
  const float length = run->PathLength();
  run.Line().SetOnProgress(0.1f);
  run.Mech().Update(0.1);
  const auto [from, to] = Stretch(run);
  EXPECT_NEAR(from, 0.0f, 1e-3f) << "the tail held at the start";
  EXPECT_NEAR(to, 0.1f * (100.0f + length), 0.05f);
  EXPECT_NE(Head(run).channels[2], 0.0f);

  // The head runs over window and length together: 0.95 x 700 = 665, which is 65 past the path's
  // end. The tail is then at 565, and the strip shows the stretch from 565 to 600.
  run.Line().SetOnProgress(0.95f);
  run.Mech().Update(0.2);
  const float head = 0.95f * (100.0f + length);
  ASSERT_GT(head, length);
  EXPECT_NEAR(Stretch(run).first, head - 100.0f, 0.05f);
  EXPECT_NEAR(Stretch(run).second, 600.0f, 0.01f) << "what lies beyond is on the last point";
  EXPECT_EQ(Head(run).channels[2], 0.0f) << "past the end the head's alpha seed is 0";
}

TEST_F(SlidingLine, AWholeWindowInsideThePathStartsAtTheTailsWidth) {
  // Window 100 with its head at 350 of 600: the tail is at 250, where the
  // profile's rise starts at half the width.
  TPX_SlidingLine line = Along<TPX_SlidingLine>();
  line.Window().Store(100u);
  line.WidthProfile().envelope.RiseEnd().SetValue(50u);
  line.WidthProfile().envelope.StartLevel().SetValue(50u);
  RunningSystem<TPX_SlidingLine> run(line);
  const float length = run->PathLength();
  // Turns the head's position back into a progress: 350 / (100 + 600) = 0.5.
  run.Line().SetOnProgress(350.0f / (100.0f + length));
  run.Mech().Update(0.1);
  const std::vector<DX_V::PCT> v = BatchVertices(*run.Mech().Batch(0));
  ASSERT_GE(v.size(), 8u);
  EXPECT_NEAR(v[1].x, 250.0f, 0.05f) << "the tail a window behind the head";
  EXPECT_NEAR(v[v.size() - 4].x, 350.0f, 0.05f);
  EXPECT_NEAR(v[1].y, 54.0f, 1e-3f) << "the first pair 8 wide";
  EXPECT_NEAR(v[3].y, 46.0f, 1e-3f);
  EXPECT_NEAR(v[v.size() - 4].y, 58.0f, 1e-3f) << "the head's pair 16 wide";
  EXPECT_NE(Head(run).channels[2], 0.0f) << "still on the path";
  ExpectNear(Head(run).position, {353, 55, 0}, 0.05f, "5 beside and 3 ahead of the head");
}

// Arming and starting are separate steps: an off frame arms the line, and the next fully on frame
// starts the cycle and disarms it. A fade in leaves it armed and restarts nothing, unlike the
// growing line, which restarts its head at the fade in.
TEST_F(SlidingLine, ACycleStartsWhenAnArmedLineIsOnAgain) {
  const struct {
    bool armed;
    int32_t state;
    bool armedAfter, restarted;
  } rows[] = {
      {false, TPX_Timing::kOn, false, false},
      {false, TPX_Timing::kOff, true, false},
      {true, TPX_Timing::kOn, false, true},
      {true, TPX_Timing::kFadingIn, true, false},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(testing::Message() << (r.armed ? "armed" : "not armed") << ", state " << r.state);
    TPX_SlidingLine line = Along<TPX_SlidingLine>();
    line.Window().Store(200u);
    RunningSystem<TPX_SlidingLine> run(line);
    run.Line().SetVisibleDuration(8.0f);
    if (r.armed) {
      run.Line().SetState(TPX_Timing::kOff);
      run.Mech().Update(0.1);
      ASSERT_TRUE(run->Armed());
    }
    run.Line().SetState(r.state);
    run.Mech().Update(0.2);
    EXPECT_EQ(run->Armed(), r.armedAfter);
    EXPECT_EQ(bool(Head(run).AgeRoutine()), r.restarted);
    if (r.restarted) {
      // The head is on the path for 600 of the 800 units that the window's end travels, so it gets
      // 8 x 600 / 800 = 6 seconds.
      EXPECT_NEAR(Head(run).AgeRoutine()->GetLifetime(), 8.0f * 600.0f / 800.0f, 1e-3f)
          << "the duration's share of the path in window + length";
    }
  }
}

TEST_F(SlidingLine, ModeOneRunsTheOtherWayEveryCycleAndAnyOtherModeForwards) {
  for (int32_t mode : {1, 0}) {
    SCOPED_TRACE(testing::Message() << "mode " << mode);
    TPX_SlidingLine line = Along<TPX_SlidingLine>();
    line.Mode().Store(mode);
    RunningSystem<TPX_SlidingLine> run(line);
    if (mode == 0) {
      // Reversed by hand first, so that running forwards in the cycles below shows that a cycle's
      // start puts the direction back, not that it was left at its default.
      run->SetReversed(true);
      run->Retessellate();
      ExpectNear(run->Segments().front().position, {600, 50, 0}, 1e-3f, "set reversed");
    }
    for (int cycle = 0; cycle < 4; ++cycle) {
      // The off frame arms the line, and the on frame after it starts the cycle. Without the off
      // frame there would be no new cycle and no turn.
      run.Line().SetState(TPX_Timing::kOff);
      run.Mech().Update(0.1 + cycle);
      run.Line().SetState(TPX_Timing::kOn);
      run.Mech().Update(0.2 + cycle);
      // In mode 1 the first cycle already turns the line round, so cycles 0 and 2 run reversed and
      // 1 and 3 forwards.
      const bool reversed = mode == 1 && cycle % 2 == 0;
      EXPECT_EQ(run->Reversed(), reversed) << cycle;
      ExpectNear(run->Segments().front().position, reversed ? math::Vec3(600, 50, 0) : math::Vec3(0, 50, 0), 1e-3f,
                 "the first record");
      ExpectNear(run->Segments().back().position, reversed ? math::Vec3(0, 50, 0) : math::Vec3(600, 50, 0), 1e-3f,
                 "the last record");
      EXPECT_NEAR(run->PathLength(), 600.0f, 0.01f);
    }
  }
}

TEST_F(SlidingLine, TheProfileRunsFromTheTailOfAWholeWindowToTheHead) {
  TPX_SlidingLine line = Along<TPX_SlidingLine>();
  line.WidthProfile().envelope.RiseEnd().SetValue(50u);
  line.AlphaEnvelope().RiseEnd().SetValue(50u);
  for (unsigned window : {100u, 0u}) {
    line.Window().Store(window);
    const float quarter = window == 0 ? 1.0f : 0.5f;  // a window of 0 is all head
    // 75 behind the head is 25 from the tail of a window of 100, half way up a rise that ends at
    // 50 %: width 8 and alpha 127.5.
    EXPECT_FLOAT_EQ(line.GetWidthAt(75.0f), 16.0f * quarter) << window;
    EXPECT_FLOAT_EQ(line.GetAlphaAt(75.0f), 255.0f * quarter) << window;
    EXPECT_FLOAT_EQ(line.GetWidthAt(0.0f), 16.0f) << window;
  }
  const float inf = std::numeric_limits<float>::infinity();
  EXPECT_FLOAT_EQ(TPX_SlidingLine::HeadLifetime(10.0f, 100.0f, 300.0f), 7.5f);
  EXPECT_EQ(TPX_SlidingLine::HeadLifetime(10.0f, 0.0f, 0.0f), 0.0f) << "nowhere to go";
  // An endless length would make the share infinity over infinity, which is not a number; the
  // lifetime comes out as 0 instead.
  EXPECT_EQ(TPX_SlidingLine::HeadLifetime(10.0f, 100.0f, inf), 0.0f);
}

// Channel 0 holds the age. Apply adds its step, 9.5 + 0.5 = 10, and still returns true although
// the lifetime of 1 is long past. The lifetime stays readable without ending the particle.
TEST(HeadAge, TheHeadNeverDiesOfAge) {
  IPR_HeadAge age(1.0f);
  Particle p(math::Vec3{});
  p.channels[0] = 9.5f;
  EXPECT_TRUE(age.Apply(0.5f, p));
  EXPECT_FLOAT_EQ(p.Age(), 10.0f);
  EXPECT_EQ(age.GetLifetime(), 1.0f);
}

}  // namespace
