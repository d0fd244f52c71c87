// A document written through the writing archive with one matrix slide
// per background mode, read back by the scene opener and played headless:
// every slide's frames change as the rain falls.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "classes/all_classes.h"
#include "effects/layers/matrix_code.h"
#include "platform/gfx/gl_device.h"
#include "platform/random.h"
#include "scene/slides/scene_opener.h"
#include "scene/slides/slide_container.h"
#include "scene/slides/slide_show.h"
#include "tests/effects/effects_test_util.h"

namespace {

constexpr uint32_t kW = 320, kH = 180;

std::vector<uint8_t> MatrixDocument() {
  ZQ_SlideShow_Light root;
  for (int32_t mode : {0, 1, 2}) {
    auto layer = std::make_unique<ZQ_MatrixCodeLight>();
    layer->BackgroundModeParam().SetValue(mode);
    layer->CellSize().SetValue(8);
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

int BlackPixels(const gfx::Pixels& a) {
  int n = 0;
  for (uint32_t y = 0; y < a.height; ++y)
    for (uint32_t x = 0; x < a.width; ++x) n += (a.At(x, y) & 0xFFFFFFu) == 0;
  return n;
}

int DifferingPixels(const gfx::Pixels& a, const gfx::Pixels& b) {
  int n = 0;
  for (uint32_t y = 0; y < a.height; ++y)
    for (uint32_t x = 0; x < a.width; ++x) n += (a.At(x, y) & 0xFFFFFFu) != (b.At(x, y) & 0xFFFFFFu);
  return n;
}

TEST(MatrixScene, EveryBackgroundModePlaysFramesThatChange) {
  RegisterAllClasses();
  const std::vector<uint8_t> bytes = MatrixDocument();
  std::string error;
  auto device = gfx::GlDevice::CreateHeadless(kW, kH, &error);
  ASSERT_TRUE(device) << "no headless GL context: " << error;
  {
    ScopedCurrentDevice scoped(device.get());
    ViewRectStack::Clear();
    std::unique_ptr<ZQ_SlideShow_Light> root = LoadSceneFromMemory(bytes);
    ASSERT_TRUE(root);
    ASSERT_TRUE(root->DocResManager());
    ASSERT_EQ(root->Slides().size(), 3u);
    // The module is not beside the tests: the document carries its files.
    CarryShippedEffects(*root->DocResManager());
    root->SetRenderContext(std::make_unique<RenderContext>());
    plat::SRand(5);
    root->BuildRenderObjects();
    std::vector<int> black;
    for (int32_t mode = 0; mode < 3; ++mode) {
      SCOPED_TRACE(mode);
      ZQ_SlideContainer* slide = root->Slides()[size_t(mode)].Get();
      auto* layer = dynamic_cast<ZQ_MatrixCodeLight*>(slide->Light());
      ASSERT_NE(layer, nullptr);
      EXPECT_EQ(layer->BackgroundModeParam().Value(), mode);
      EXPECT_TRUE(layer->HasGlyphs()) << "the shipped glyph strip";
      EXPECT_EQ(layer->RainSettings().glyphCount, 10);
      layer->OnResetDevice();
      std::vector<gfx::Pixels> frames;
      for (int f = 0; f < 60; ++f) {
        slide->Update(f / 30.0);
        device->Clear(gfx::ClearTarget, 0xFF000000u, 1.0f, 0);
        slide->SetViewRect(Rect(float(kW), float(kH)));
        slide->RenderScene(false);
        slide->RenderForeground(false);
        frames.push_back(device->ReadPixels(*device->GetBackBuffer()));
      }
      EXPECT_GT(layer->Cursor().Count(), 0) << "glyphs are falling";
      EXPECT_GT(DifferingPixels(frames[30], frames[59]), 0);
      EXPECT_GT(DifferingPixels(frames[50], frames[59]), 0);
      black.push_back(BlackPixels(frames.back()));
    }
    ASSERT_EQ(black.size(), 3u);
    EXPECT_LT(black[0], black[1]) << "the picture under the rain, not black";
    EXPECT_GT(black[1], 0);
    root.reset();
    RenderContextSlot::Set(nullptr);
    ReleaseThreadDocResManager();
  }
  ViewRectStack::Clear();
}

}  // namespace
