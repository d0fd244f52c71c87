// The flame layer in pixels on the headless GL device: without flames and
// shimmer it gives back the captured slide; its flames burn along the lower
// part of the picture only; its shimmer moves no pixel further than its
// strength, yet moves the slide. A slide with the layer, read from its
// picture link, plays two seconds of frames without a GL error, and its
// frames change.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "effects/layers/flame_light.h"
#include "platform/gfx/image_write.h"
#include "platform/gfx/log.h"
#include "scene/slides/slide_container.h"
#include "tests/effects/effect_pixels.h"

namespace {

class FlamePixels : public EffectPixels {
 protected:
  template <class F>
  void PrepareFlames(ZQ_FlameLight& layer, F colour) {
    Prepare(layer, colour);
    layer.PlaceQuads();
  }
};

TEST_F(FlamePixels, WithoutFlamesAndStrengthItGivesBackTheCapturedSlide) {
  Open(64, 32);
  ZQ_FlameLight layer;
  layer.FireSwitch().SetValue(0);
  layer.Shimmer().Strength().SetValue(0);
  PrepareFlames(layer, Checker);
  ASSERT_TRUE(layer.Shimmer().Effect());
  ASSERT_TRUE(layer.NeedsSceneCapture());
  std::vector<ZQ_SafePtr<ZQ_ABObj>> none;
  ExpectSame(Render(layer, none, 0.35f), Reference(Checker, true), 1);
}

TEST_F(FlamePixels, FlamesBurnAlongTheLowerPartOfThePictureOnly) {
  Open(64, 64);
  ZQ_FlameLight layer;
  layer.DistortionMode().SetValue(0);
  layer.Fire().Brightness().SetValue(50);
  PrepareFlames(layer, Checker);
  ASSERT_TRUE(layer.Fire().Effect());
  std::vector<ZQ_SafePtr<ZQ_ABObj>> none;
  const gfx::Pixels px = Render(layer, none, 0.35f);
  const gfx::Pixels want = Reference(Checker, false);
  // The flames' quad starts at 35 % of the height.
  const uint32_t top = uint32_t(0.35f * float(height));
  int changed = 0;
  for (uint32_t y = 0; y < height; ++y)
    for (uint32_t x = 0; x < width; ++x) {
      if (y + 1 < top) {
        for (int s : {0, 8, 16}) ASSERT_NEAR(Channel(px.At(x, y), s), Channel(want.At(x, y), s), 1) << x << "," << y;
      } else if (px.At(x, y) != want.At(x, y)) {
        ++changed;
      }
    }
  EXPECT_GT(changed, int(width * height / 8)) << "the flames show";
}

TEST_F(FlamePixels, TheShimmerMovesNoPixelFurtherThanItsStrength) {
  Open(256, 128);
  ZQ_FlameLight layer;
  layer.FireSwitch().SetValue(0);
  layer.Shimmer().Strength().SetValue(250);  // 0.5: a shift of at most 0.025
  PrepareFlames(layer, Gradient);
  std::vector<ZQ_SafePtr<ZQ_ABObj>> none;
  const gfx::Pixels still = Reference(Gradient, true);
  const gfx::Pixels a = Render(layer, none, 0.35f);
  ExpectBoundedMovement(a, still, 0.025f);
  // The bump picture scrolls on with the clock.
  const gfx::Pixels b = Render(layer, none, 2.35f);
  EXPECT_NE(a.rgba, b.rgba);
}

// A w x h picture in PNG, as a document carries it.
std::string PngPicture(uint32_t w, uint32_t h) {
  gfx::Pixels p{w, h, std::vector<uint8_t>(size_t(w) * h * 4)};
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x) {
      uint8_t* q = &p.rgba[(size_t(y) * w + x) * 4];
      q[0] = uint8_t(x * 255 / w);
      q[1] = uint8_t(y * 255 / h);
      q[2] = uint8_t(((x / 8 + y / 8) & 1) ? 200 : 40);
      q[3] = 255;
    }
  const std::vector<uint8_t> bytes = gfx::EncodePng(p);
  return std::string(bytes.begin(), bytes.end());
}

TEST_F(FlamePixels, ASlideWithTheLayerPlaysTwoSecondsWithoutAGlError) {
  Open(320, 180);
  CarryEffect(scope->manager, 900, PngPicture(160, 90));
  std::vector<std::string> errors;
  gfx::LogSink previous = gfx::SetLogSink([&](std::string_view line) { errors.emplace_back(line); });
  ZQ_SlideContainer slide;
  auto made = std::make_unique<ZQ_FlameLight>();
  ZQ_FlameLight* layer = made.get();
  layer->ImageLink().SetKey({u"common_res.dll", 900});
  slide.SetLight(ZQ_SafePtr<ZQ_2D_Light>(std::move(made)));
  slide.BuildRenderObjects();
  layer->OnResetDevice();
  EXPECT_EQ(layer->GetTargetWidth(), 160u) << "the picture of its link";
  EXPECT_EQ(layer->DistortionMode().Value(), 1);
  std::vector<gfx::Pixels> frames;
  for (int i = 0; i <= 66; ++i) {
    const double t = 0.03 * i;
    slide.Update(t);
    device->Clear(gfx::ClearTarget, 0xFF000000u, 1.0f, 0);
    slide.SetViewRect(Rect(320, 180));
    slide.RenderScene(false);
    slide.RenderForeground(false);
    ASSERT_EQ(device->TakeGlError(), 0u) << "frame " << i;
    if (i % 22 == 0) frames.push_back(device->ReadPixels(*device->GetBackBuffer()));
  }
  gfx::SetLogSink(previous);
  for (const std::string& line : errors) ADD_FAILURE() << line;
  ASSERT_EQ(frames.size(), 4u);
  for (size_t i = 1; i < frames.size(); ++i) EXPECT_NE(frames[i].rgba, frames[i - 1].rgba) << "frame " << i;
  // The picture, not a black frame: the top row (no flames) keeps its colours.
  EXPECT_NE(frames.back().At(160, 2) & 0x00FFFFFFu, 0u);
}

}  // namespace
