// The frame's drawn area sized by the renderer: what the fill rate fills
// in a second, in screens of the back buffer, never below 128 screens; the
// nominal fill rate (one software renderer thread) wherever nobody has
// measured one, as in every test, benchmark and the gallery; each frame
// sized again from the screen of then; a test's own area kept.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "platform/gfx/recording_device.h"
#include "scene/render/current_device.h"
#include "scene/resman/doc_res_manager.h"
#include "scene/resman/doc_res_slot.h"
#include "scene/resman/document_budget.h"

namespace {

constexpr double kNominal = DocumentBudget::kNominalFillRate;

// The process-wide fill rate for a scope.
struct ScopedFillRate {
  explicit ScopedFillRate(double rate) : was(DocumentBudget::FillRate()) { DocumentBudget::SetFillRate(rate); }
  ~ScopedFillRate() { DocumentBudget::SetFillRate(was); }
  double was;
};

TEST(DrawnArea, TheFillRateOfASecondInScreensNeverBelow128) {
  static_assert(DocumentBudget::kDrawnScreens == 128.0 && DocumentBudget::kDrawnSeconds == 1.0);
  EXPECT_EQ(kNominal, 128.0 * 1280 * 720) << "today's 128 screens of 1280 x 720 a second";
  const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
  const struct {
    const char* what;
    double fill, pixels, screens;
  } cases[] = {
      {"nominal at 1280 x 720", kNominal, 1280.0 * 720, 128.0},
      {"nominal at the gallery's 480 x 270: (1280 x 720) / (480 x 270) times more", kNominal, 480.0 * 270,
       128.0 * 1280 * 720 / (480.0 * 270)},
      {"nominal at 1920 x 1080: the floor", kNominal, 1920.0 * 1080, 128.0},
      {"four times nominal at 1280 x 720", 4 * kNominal, 1280.0 * 720, 512.0},
      {"a GPU of 10 billion pixels a second at 3840 x 2160", 1e10, 3840.0 * 2160, 1e10 / (3840.0 * 2160)},
      {"half nominal: the floor", kNominal / 2, 1280.0 * 720, 128.0},
      {"no rate", 0.0, 1280.0 * 720, 128.0},
      {"a negative rate", -1e9, 1280.0 * 720, 128.0},
      {"a rate that is not a number", nan, 1280.0 * 720, 128.0},
      {"an infinite rate", inf, 1280.0 * 720, 128.0},
      {"no screen", kNominal, 0.0, 128.0},
      {"a screen that is not a number", kNominal, nan, 128.0},
  };
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(DocumentBudget::DrawnScreensFor(c.fill, c.pixels), c.screens) << c.what;
}

TEST(DrawnArea, TestsPlayAtTheNominalFillRateAndAMeasuredOneIsKeptSound) {
  EXPECT_EQ(DocumentBudget::FillRate(), kNominal) << "nobody measured: the fixed bound";
  {
    ScopedFillRate measured(5e8);
    EXPECT_EQ(DocumentBudget::FillRate(), 5e8);
    for (double bad : {0.0, -3.0, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()}) {
      DocumentBudget::SetFillRate(bad);
      EXPECT_EQ(DocumentBudget::FillRate(), kNominal) << bad;
    }
  }
  EXPECT_EQ(DocumentBudget::FillRate(), kNominal);
}

TEST(DrawnArea, EachFrameIsSizedFromTheFillRateAndTheBackBufferOfThen) {
  ZQ_DocResManager manager;
  ScopedDocResManager slot(&manager);
  DocumentBudget& budget = *manager.Bounds();
  const struct {
    uint32_t width, height;
    double fill, screens;
  } cases[] = {
      {480, 270, kNominal, 128.0 * 1280 * 720 / (480.0 * 270)},
      {1280, 720, kNominal, 128.0},
      {1920, 1080, kNominal, 128.0},
      {1920, 1080, 8 * kNominal, 8 * 128.0 * 1280 * 720 / (1920.0 * 1080)},
      {3840, 2160, 8 * kNominal, 128.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " at " + std::to_string(c.fill));
    gfx::RecordingDevice device(c.width, c.height);
    ScopedCurrentDevice current(&device);
    ScopedFillRate rate(c.fill);
    budget.StartFrame();
    EXPECT_DOUBLE_EQ(budget.DrawnLimit(), c.screens);
    EXPECT_DOUBLE_EQ(budget.DrawnLeft(), c.screens);
    // A document made now (perhaps on a loading thread, which does not ask
    // the device) has the area of 1920 x 1080 until its first frame.
    EXPECT_DOUBLE_EQ(DocumentBudget::Make()->DrawnLimit(), DocumentBudget::DrawnScreensFor(c.fill, 1920.0 * 1080));
  }
  // A test's own area holds whatever the screen and the rate.
  gfx::RecordingDevice device(480, 270);
  ScopedCurrentDevice current(&device);
  budget.SetDrawnLimit(2.5);
  budget.StartFrame();
  EXPECT_EQ(budget.DrawnLimit(), 2.5);
}

TEST(DrawnArea, ADocumentMeetingItIsToldTheAreaOnce) {
  ZQ_DocResManager manager;
  ScopedDocResManager slot(&manager);
  gfx::RecordingDevice device(480, 270);
  ScopedCurrentDevice current(&device);
  DocumentBudget& budget = *manager.Bounds();
  budget.StartFrame();
  testing::internal::CaptureStderr();
  budget.TellDrawn();
  budget.TellDrawn();
  const std::string told = testing::internal::GetCapturedStderr();
  EXPECT_EQ(told,
            "driftpane: the document meets its budget of 910 screens of quads a frame; the later quads are not "
            "drawn\n");
}

}  // namespace
