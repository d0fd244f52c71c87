// A document written through the writing archive with one matrix slide
// per background mode, read back by the scene opener and played headless:
// every slide's frames change as the rain falls.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "classes/all_classes.h"
#include "effects/layers/matrix_code.h"
#include "platform/random.h"
#include "tests/effects/scene_play.h"

namespace {

// The recording size is passed to the scene and shared by every shot, so frames can be compared
// pixel by pixel.
constexpr uint32_t kW = 320, kH = 180;

// Slides are appended in mode order, so a slide's index equals its mode; the test below relies on
// that.
std::vector<uint8_t> MatrixDocument() {
  ZQ_SlideShow_Light root;
  for (int32_t mode : {0, 1, 2}) {
    auto layer = std::make_unique<ZQ_MatrixCodeLight>();
    layer->BackgroundModeParam().SetValue(mode);
    layer->CellSize().SetValue(8);
    // The top of the rain's chance table: at 100 a free feeder restarts with a chance of 1 in 1.
    layer->Density().SetValue(100);
    layer->GlyphColor().SetValue(0x0000FF00u);
    layer->GlowColor().SetValue(0x00FFFFFFu);
    auto slide = std::make_unique<ZQ_SlideContainer>();
    slide->SetLight(ZQ_SafePtr<ZQ_2D_Light>(std::move(layer)));
    root.Slides().emplace_back(std::move(slide));
  }
  ZQ_DocResManager manager;
  return SaveSceneDocument(root, manager);
}

TEST(MatrixScene, EveryBackgroundModePlaysFramesThatChange) {
  // Must come before the document is opened, because reading it back has to create objects of
  // these classes.
  RegisterAllClasses();
  const std::vector<uint8_t> bytes = MatrixDocument();
  HeadlessScenePlay scene(kW, kH, false);
  ASSERT_NO_FATAL_FAILURE(scene.Open(bytes));
  ASSERT_EQ(scene.Root().Slides().size(), 3u);
  plat::SRand(5);
  scene.Build();
  std::vector<int> black;
  for (int32_t mode = 0; mode < 3; ++mode) {
    SCOPED_TRACE(mode);
    ZQ_SlideContainer* slide = scene.Slide(size_t(mode));
    auto* layer = dynamic_cast<ZQ_MatrixCodeLight*>(slide->Light());
    ASSERT_NE(layer, nullptr);
    EXPECT_EQ(layer->BackgroundModeParam().Value(), mode);
    EXPECT_TRUE(layer->HasGlyphs()) << "the shipped glyph strip";
    EXPECT_EQ(layer->RainSettings().glyphCount, 10);
    layer->OnResetDevice();
    std::vector<gfx::Pixels> frames;
    // Sixty frames at 30 a second cover the times 0 to 59 / 30, about 1.97 s.
    for (int f = 0; f < 60; ++f) {
      slide->Update(f / 30.0);
      scene.DrawSlide(*slide);
      frames.push_back(scene.Shot());
    }
    EXPECT_GT(layer->Cursor().Count(), 0) << "glyphs are falling";
    EXPECT_GT(DifferingPixels(frames[30], frames[59]), 0);
    // Nine frames, 0.3 s, lie between these two, so the rain must still be moving late in the run.
    EXPECT_GT(DifferingPixels(frames[50], frames[59]), 0);
    black.push_back(BlackPixels(frames.back()));
  }
  ASSERT_EQ(black.size(), 3u);
  EXPECT_LT(black[0], black[1]) << "the picture under the rain, not black";
  EXPECT_GT(black[1], 0);
}

}  // namespace
