// The document budget: grants taken in the order they ask, following what
// their object holds and given back when they go, copies asking for their
// own; empty copies for a slide built while another plays; a pool
// told of once when it is met; the warm-ups' steps taken for good and
// refilled; the size bound tied to the picture; what a quad's box counts
// of the drawn area; and the test switch that turns all of it off.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "platform/gfx/recording_device.h"
#include "scene/render/current_device.h"
#include "scene/render/render_context.h"
#include "scene/render/view_state.h"
#include "scene/resman/doc_res_manager.h"
#include "scene/resman/doc_res_slot.h"
#include "scene/resman/document_budget.h"

namespace {

using Pool = DocumentBudget::Pool;

std::array<uint64_t, DocumentBudget::kPools> Limits(uint64_t each) {
  std::array<uint64_t, DocumentBudget::kPools> limits{};
  limits.fill(each);
  return limits;
}

// A document in the thread's slot whose pools hold `each` units.
struct BudgetScope {
  explicit BudgetScope(uint64_t each) : slot(&manager) { manager.SetBounds(DocumentBudget::Make(Limits(each))); }
  DocumentBudget& Budget() { return *manager.Bounds(); }
  ZQ_DocResManager manager;
  ScopedDocResManager slot;
};

TEST(DocumentBudget, ObjectsGetWhatTheyAskInTheOrderTheyAskAndHoldWhatTheyHold) {
  // Objects ask in turn (wanted); each row is one request of one object,
  // and what the pool has used after it.
  const struct {
    int object;
    uint64_t wanted;
    uint64_t allowed;
    uint64_t used;
  } steps[] = {
      {0, 300, 300, 300},  // the first takes what it asks
      {1, 500, 500, 800},
      {2, 400, 200, 1000},  // the third gets what is left
      {1, 900, 500, 1000},  // a later grower gets nothing more
      {0, 100, 100, 800},   // less than held: the rest goes back
      {3, 150, 150, 950},   // and another takes it
      {0, 300, 150, 1000},  // what it gave up is no longer its own
      {2, 0, 0, 800},
      {3, 10, 10, 660},     // less than held, again
  };
  BudgetScope scope(1000);
  std::vector<DocumentBudget::Grant> grants(4);
  for (const auto& s : steps) {
    EXPECT_EQ(grants[size_t(s.object)].Allow(Pool::Sprites, s.wanted), s.allowed) << s.object << " " << s.wanted;
    EXPECT_EQ(scope.Budget().Used(Pool::Sprites), s.used) << s.object << " " << s.wanted;
  }
  grants[2].Allow(Pool::Sprites, 200);
  grants[3].Allow(Pool::Sprites, 150);
  // What an object no longer holds goes back without asking for more.
  grants[0].ShrinkTo(50);
  EXPECT_EQ(grants[0].Held(), 50u);
  grants[0].ShrinkTo(80);
  EXPECT_EQ(grants[0].Held(), 50u) << "shrinking never grows";
  EXPECT_EQ(scope.Budget().Used(Pool::Sprites), 900u);
  grants[0].Allow(Pool::Sprites, 150);
  EXPECT_EQ(scope.Budget().Used(Pool::Sprites), 1000u);
  EXPECT_EQ(scope.Budget().Used(Pool::Particles), 0u) << "pools are apart";
  EXPECT_TRUE(scope.Budget().Met(Pool::Sprites));
  EXPECT_FALSE(scope.Budget().Met(Pool::Particles));

  // An object that goes gives back what it held; the next asker gets it.
  grants[1].Reset();
  EXPECT_EQ(grants[3].Allow(Pool::Sprites, 800), 650u);
  // A copy holds nothing and asks for its own; a move takes the grant along.
  DocumentBudget::Grant copy = grants[0];
  EXPECT_EQ(copy.Held(), 0u);
  EXPECT_EQ(copy.Allow(Pool::Sprites, 5), 0u);
  DocumentBudget::Grant moved = std::move(grants[0]);
  EXPECT_EQ(moved.Held(), 150u);
  EXPECT_EQ(grants[0].Held(), 0u);
  moved = DocumentBudget::Grant();
  EXPECT_EQ(scope.Budget().Used(Pool::Sprites), 850u);
}

TEST(DocumentBudget, AnEmptyCopyHasTheSamePoolsAndWhatIsLeftOfTheWarmUpSteps) {
  BudgetScope scope(100);
  DocumentBudget& budget = scope.Budget();
  budget.SetDrawnLimit(7.5);
  DocumentBudget::Grant held;
  held.Allow(Pool::Sprites, 100);
  budget.Take(Pool::WarmUpSteps, 30);
  const std::shared_ptr<DocumentBudget> copy = budget.EmptyCopy();
  EXPECT_EQ(copy->Limit(Pool::Sprites), 100u);
  EXPECT_EQ(copy->Used(Pool::Sprites), 0u);
  EXPECT_EQ(copy->Limit(Pool::WarmUpSteps), 70u);
  EXPECT_EQ(copy->DrawnLimit(), 7.5);
  testing::internal::CaptureStderr();
  EXPECT_EQ(copy->Take(Pool::Particles, 500), 100u);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << "a copy tells nothing";
  EXPECT_EQ(budget.Used(Pool::Particles), 0u);

  // A grant taken while the copy was the document's pools gives it back
  // to the copy when it asks again, and takes from the document's.
  const std::shared_ptr<DocumentBudget> document = scope.manager.Bounds();
  scope.manager.SetBounds(copy);
  DocumentBudget::Grant built;
  EXPECT_EQ(built.Allow(Pool::Rays, 60), 60u);
  EXPECT_EQ(copy->Used(Pool::Rays), 60u);
  scope.manager.SetBounds(document);
  EXPECT_EQ(built.Allow(Pool::Rays, 60), 60u);
  EXPECT_EQ(copy->Used(Pool::Rays), 0u);
  EXPECT_EQ(budget.Used(Pool::Rays), 60u);
}

TEST(DocumentBudget, AMetPoolIsToldOnceNamingIt) {
  BudgetScope scope(10);
  DocumentBudget::Grant a, b, c, d;
  testing::internal::CaptureStderr();
  EXPECT_EQ(a.Allow(Pool::Rays, 10), 10u);
  const std::string before = testing::internal::GetCapturedStderr();
  EXPECT_EQ(before, "") << "a pool filled exactly is not met";
  testing::internal::CaptureStderr();
  EXPECT_EQ(b.Allow(Pool::Rays, 4), 0u);
  EXPECT_EQ(c.Allow(Pool::Rays, 4), 0u);
  EXPECT_EQ(d.Allow(Pool::Points, 11), 10u);
  const std::string told = testing::internal::GetCapturedStderr();
  EXPECT_EQ(told,
            "driftpane: the document meets its budget of 10 rays; what asks for more gets less\n"
            "driftpane: the document meets its budget of 10 points; what asks for more gets less\n");
}

TEST(DocumentBudget, WarmUpStepsAreTakenForGoodAndRefilled) {
  BudgetScope scope(100);
  DocumentBudget& budget = scope.Budget();
  EXPECT_EQ(budget.Take(Pool::WarmUpSteps, 60), 60u);
  EXPECT_EQ(budget.Take(Pool::WarmUpSteps, 60), 40u);
  EXPECT_EQ(budget.Take(Pool::WarmUpSteps, 1), 0u);
  budget.Refill(Pool::WarmUpSteps);
  EXPECT_EQ(budget.Take(Pool::WarmUpSteps, 100), 100u);
}

TEST(DocumentBudget, OutsideADocumentOrSwitchedOffNothingIsAsked) {
  {
    DocumentBudget::Grant g;
    EXPECT_EQ(DocumentBudget::Current(), nullptr);
    EXPECT_EQ(g.Allow(Pool::Particles, 1u << 30), 1u << 30) << "no document";
  }
  BudgetScope scope(10);
  EXPECT_EQ(DocumentBudget::Current(), &scope.Budget());
  ScopedBoundsOff off;
  EXPECT_EQ(DocumentBudget::Current(), nullptr);
  DocumentBudget::Grant g;
  EXPECT_EQ(g.Allow(Pool::Particles, 1000), 1000u);
  EXPECT_EQ(scope.Budget().Used(Pool::Particles), 0u);
  EXPECT_EQ(DocumentBudget::ClampSize(1e30f), 1e30f);
}

TEST(DocumentBudget, SizesStayWithinFourDiagonalsOfThePictureOrTheScreen) {
  const float kNaN = std::numeric_limits<float>::quiet_NaN();
  const float kInf = std::numeric_limits<float>::infinity();
  const struct {
    uint32_t screenW, screenH;
    int32_t pictureW, pictureH;
    float bound;
  } rows[] = {
      {1280, 720, 0, 0, 4.0f * std::hypot(1280.0f, 720.0f)},      // no picture yet: the screen's
      {320, 180, 1920, 1080, 4.0f * std::hypot(1920.0f, 1080.0f)}, // a picture larger than the screen
      {0, 0, 0, 0, 4.0f * std::hypot(1920.0f, 1080.0f)},           // neither known
  };
  for (const auto& r : rows) {
    gfx::RecordingDevice device(r.screenW, r.screenH);
    ScopedCurrentDevice scoped(r.screenW ? &device : nullptr);
    BudgetScope scope(1);
    scope.manager.Settings().sceneWidth = r.pictureW;
    scope.manager.Settings().sceneHeight = r.pictureH;
    const float b = DocumentBudget::SizeBound();
    EXPECT_NEAR(b, r.bound, r.bound * 1e-6f) << r.screenW << " " << r.pictureW;
    const struct {
      float in, out;
    } values[] = {{0.0f, 0.0f}, {100.0f, 100.0f}, {b, b}, {2147483648.0f, b}, {-4294967296.0f, -b},
                  {kInf, b},    {-kInf, -b}};
    for (const auto& v : values) EXPECT_EQ(DocumentBudget::ClampSize(v.in), v.out) << v.in;
    EXPECT_TRUE(std::isnan(DocumentBudget::ClampSize(kNaN)));
  }
}

// The quads of a frame against its drawn area, in the order they are
// written: once one does not fit, no later quad of that frame fits, however
// small, neither in the object that met the area nor in a later one; the
// next frame has the whole area again.
TEST(DocumentBudget, OnceAQuadDoesNotFitNoLaterQuadOfTheFrameFits) {
  BudgetScope scope(10);
  DocumentBudget& budget = scope.Budget();
  budget.SetDrawnLimit(1.0);
  for (int frame = 0; frame < 2; ++frame) {
    SCOPED_TRACE("frame " + std::to_string(frame));
    budget.StartFrame();
    DrawnShare first, second;
    {
      DrawnQuads area(first);
      EXPECT_TRUE(area.FitsScreens(0.75));
      EXPECT_FALSE(area.FitsScreens(0.5)) << "more than is left";
      EXPECT_FALSE(area.FitsScreens(0.125)) << "a smaller one after the cut";
      EXPECT_FALSE(area.Fits(0.0f, 0.0f, 1.0f, 1.0f)) << "a pixel after the cut";
    }
    EXPECT_EQ(budget.DrawnLeft(), 0.0);
    {
      DrawnQuads later(second);
      EXPECT_FALSE(later.FitsScreens(0.01)) << "a later object's quad in the same frame";
      EXPECT_FALSE(later.Fits(0.0f, 0.0f, 1.0f, 1.0f));
    }
  }
}

// A quad counts the part of the visible screen its box covers, however it
// is given: corners in either order, past the screen, infinite or not a
// number; and its own cost when it covers any; as many times as it is
// drawn; the same through vector lanes, whose lanes past the first two
// count nothing. Without a budget every quad fits and nothing is counted.
TEST(DocumentBudget, AQuadCountsThePartOfTheVisibleScreenItsBoxCovers) {
  const float kNaN = std::numeric_limits<float>::quiet_NaN();
  const float kInf = std::numeric_limits<float>::infinity();
  RenderContext rc;
  rc.SetupView(0.0f, 0.0f, 400.0f, 200.0f, 400, 200, 400, 200, 0, false);
  ScopedRenderContext scopedRc(&rc);
  ASSERT_EQ(rc.VisibleWidth(), 400.0f);
  ASSERT_EQ(rc.VisibleHeight(), 200.0f);
  const struct {
    const char* what;
    float left, top, right, bottom;
    double screens;  // of 400 x 200
  } boxes[] = {
      {"40 x 20", 10.0f, 10.0f, 50.0f, 30.0f, 0.01},
      {"the same, its corners the other way", 50.0f, 30.0f, 10.0f, 10.0f, 0.01},
      {"wider than the screen: its width", -1e6f, 0.0f, 1e6f, 20.0f, 0.1},
      {"2^31 wide and 100 high", 0.0f, 0.0f, 2147483648.0f, 100.0f, 0.5},
      {"infinite: the whole screen", -kInf, -kInf, kInf, kInf, 1.0},
      {"infinite one way and the other: not a number wide", kInf, 0.0f, kInf, 10.0f, 0.0},
      {"a corner not a number", kNaN, 0.0f, 1.0f, 1.0f, 0.0},
      {"a height not a number", 0.0f, kNaN, 1.0f, kNaN, 0.0},
      {"a point", 5.0f, 5.0f, 5.0f, 5.0f, 0.0},
      {"a line across the screen", -kInf, 5.0f, kInf, 5.0f, 0.0},
  };
  BudgetScope scope(10);
  DocumentBudget& budget = scope.Budget();
  budget.SetDrawnLimit(100.0);
  using Lanes = DrawnQuads::Lanes;
  // A quad's own cost, in screens of the back buffer (none here: 1920 x
  // 1080).
  budget.StartFrame();
  const double quad = DocumentBudget::kQuadPixels / budget.ScreenPixels();
  ASSERT_EQ(budget.ScreenPixels(), 1920.0 * 1080.0);
  for (const auto& b : boxes) {
    SCOPED_TRACE(b.what);
    for (double times : {1.0, 2.0}) {
      const double screens = times * (b.screens > 0.0 ? b.screens + quad : 0.0);
      budget.StartFrame();
      DrawnShare share;
      {
        DrawnQuads scalar(share, times);
        EXPECT_TRUE(scalar.Fits(b.left, b.top, b.right, b.bottom));
        EXPECT_DOUBLE_EQ(scalar.Taken(), screens);
      }
      EXPECT_DOUBLE_EQ(budget.DrawnLeft(), 100.0 - screens);
      DrawnQuads lanes(share, times);
      EXPECT_TRUE(lanes.Fits(Lanes{b.left, b.top, kNaN, -kInf}, Lanes{b.right, b.bottom, kInf, 3e38f}));
      EXPECT_DOUBLE_EQ(lanes.Taken(), screens) << "through lanes";
      const float width = std::fabs(b.right - b.left), height = std::fabs(b.bottom - b.top);
      if (std::isnan(width) || std::isnan(height)) continue;  // no sides to give
      DrawnQuads sides(share, times);
      {
        DrawnQuads::Loop loop(sides);
        EXPECT_TRUE(loop.FitsSides(Lanes{width, height, kNaN, kInf}));
      }
      EXPECT_DOUBLE_EQ(sides.Taken(), screens) << "through its sides, in a loop";
    }
  }
  ScopedBoundsOff off;
  budget.StartFrame();
  DrawnShare share;
  {
    DrawnQuads area(share);
    for (const auto& b : boxes) {
      EXPECT_TRUE(area.Fits(b.left, b.top, b.right, b.bottom)) << b.what;
      EXPECT_TRUE(area.Fits(Lanes{b.left, b.top, 0.0f, 0.0f}, Lanes{b.right, b.bottom, 0.0f, 0.0f})) << b.what;
    }
    EXPECT_TRUE(area.FitsScreens(kInf));
    EXPECT_EQ(area.Taken(), 0.0);
  }
  EXPECT_EQ(budget.DrawnLeft(), 100.0) << "nothing charged with the bounds off";
}

// A loop's counts are the area's once the loop goes: what its quads took,
// the quad past the area and every later one cut, the passes asked after
// them, and the frame told that it met the area.
TEST(DocumentBudget, ALoopsQuadsCountInTheAreaOnceItGoes) {
  RenderContext rc;
  rc.SetupView(0.0f, 0.0f, 400.0f, 200.0f, 400, 200, 400, 200, 0, false);
  ScopedRenderContext scopedRc(&rc);
  BudgetScope scope(10);
  DocumentBudget& budget = scope.Budget();
  budget.SetDrawnLimit(1.5);
  budget.StartFrame();
  const double quad = DocumentBudget::kQuadPixels / budget.ScreenPixels();
  using Lanes = DrawnQuads::Lanes;
  const Lanes screen{400.0f, 200.0f, 0.0f, 0.0f}, quarter{200.0f, 100.0f, 0.0f, 0.0f};
  DrawnShare share;
  {
    DrawnQuads area(share);
    {
      DrawnQuads::Loop loop(area);
      EXPECT_TRUE(loop.FitsSides(screen));
      EXPECT_FALSE(loop.FitsSides(screen)) << "past the area";
      EXPECT_FALSE(loop.FitsSides(quarter)) << "after one that was cut";
    }
    EXPECT_DOUBLE_EQ(area.Taken(), 1.5);
    EXPECT_FALSE(area.FitsScreens(0.25)) << "no room left for passes";
  }
  EXPECT_EQ(budget.DrawnLeft(), 0.0);
  EXPECT_TRUE(budget.DrawnMet());
  budget.StartFrame();
  {
    DrawnQuads area(share);
    {
      DrawnQuads::Loop loop(area);
      EXPECT_TRUE(loop.FitsSides(quarter));
    }
    EXPECT_TRUE(area.FitsScreens(0.25));
    EXPECT_DOUBLE_EQ(area.Taken(), 0.5 + quad);
  }
  EXPECT_DOUBLE_EQ(budget.DrawnLeft(), 1.0 - quad);
}

// Quads drawn into a target of four screens (the slide's capture at twice
// the screen) count four times their area, and their own cost once: it is
// time of the renderer, in pixels of the back buffer, whatever the target
// or the picture shown on it; passes of whole screens count as asked; a new
// frame draws on the screen again.
TEST(DocumentBudget, QuadsCountThePixelsOfTheTargetTheyAreDrawnInto) {
  gfx::RecordingDevice device(640, 360);
  ScopedCurrentDevice scopedDevice(&device);
  RenderContext context;
  ScopedRenderContext scopedContext(&context);
  context.SetupView(0, 0, 640, 360, 640, 360, 640, 360, kPictureFit, false);
  BudgetScope scope(10);
  DocumentBudget& budget = scope.Budget();
  const struct {
    double scale, screens;
  } cases[] = {{1.0, 0.25}, {4.0, 1.0}, {0.0, 0.25}, {std::nan(""), 0.25}};
  for (const auto& c : cases) {
    budget.StartFrame();
    budget.SetTargetScale(c.scale);
    DrawnShare share;
    {
      DrawnQuads area(share);
      EXPECT_TRUE(area.Fits(0.0f, 0.0f, 320.0f, 180.0f));
      EXPECT_TRUE(area.FitsScreens(2.0));
      EXPECT_DOUBLE_EQ(area.Taken(), c.screens + DocumentBudget::kQuadPixels / (640.0 * 360.0) + 2.0) << c.scale;
    }
    budget.StartFrame();
    EXPECT_EQ(budget.TargetScale(), 1.0);
  }
  // A picture of 320 x 180 shown on the 640 x 360 back buffer: a quarter of
  // it is a quarter of the screen, and a quad's own cost is still of 640 x
  // 360.
  context.SetupView(0, 0, 640, 360, 320, 180, 320, 180, kPictureFit, false);
  ASSERT_EQ(context.VisibleWidth(), 320.0f);
  budget.StartFrame();
  DrawnShare share;
  DrawnQuads area(share);
  EXPECT_TRUE(area.Fits(0.0f, 0.0f, 160.0f, 90.0f));
  EXPECT_DOUBLE_EQ(area.Taken(), 0.25 + DocumentBudget::kQuadPixels / (640.0 * 360.0));
}

}  // namespace
