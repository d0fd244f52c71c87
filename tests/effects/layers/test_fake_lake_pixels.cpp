// The lake layer in pixels on the headless GL device: without a bump map
// the lake is the band of the picture above the horizon upside down, and
// the tint blends its bottom row toward the tint colour; a bump map moves
// the lake by the bump matrix times du, dv.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "effects/layers/fake_lake.h"
#include "tests/effects/effect_pixels.h"

namespace {

// 16-row bands, each of its own colour.
gfx::Color Bands(uint32_t, uint32_t y) {
  const uint32_t b = y / 16;
  return 0xFF000000u | (b * 16) << 16 | (255 - b * 12) << 8 | ((b & 1) ? 200u : 40u);
}

class LakePixels : public EffectPixels {
 protected:
  // The layer showing the 256 x 256 band picture over the whole output.
  template <class F = gfx::Color (*)(uint32_t, uint32_t)>
  void PrepareLake(FakeLake2D& layer, F colour = Bands) {
    TextureSet& set = scope->manager.GetTextureSet(layer.ImageLink());
    const TextureInfo picture = Picture(PatternTexture(*device, width, height, colour), width, height);
    set.textures = {picture.texture};
    set.TakeSize(picture);
    layer.OnResetDevice();
    layer.CreateResources();
    layer.SetViewRect(Rect(float(width), float(height)));
  }
};

int Largest(gfx::Color a, gfx::Color b) {
  int worst = 0;
  for (int s : {0, 8, 16}) worst = std::max(worst, std::abs(Channel(a, s) - Channel(b, s)));
  return worst;
}

TEST_F(LakePixels, TheLakeRowsAreThePictureRowsAboveTheHorizonUpsideDown) {
  Open(256, 256);
  std::vector<ZQ_SafePtr<ZQ_ABObj>> none;
  FakeLake2D clear;
  clear.TintOpacity().SetValue(0);
  PrepareLake(clear);
  ASSERT_EQ(clear.GetTargetWidth(), 256u);
  const gfx::Pixels px = Render(clear, none, 0.5f);
  int compared = 0;
  for (uint32_t y = 160; y < 256; ++y) {
    const uint32_t row = 319 - y;
    if (row % 16 < 2 || row % 16 > 13) continue;  // next to a band edge
    for (uint32_t x : {0u, 77u, 128u, 255u}) {
      ASSERT_LE(Largest(px.At(x, y), Bands(x, row)), 2) << x << "," << y;
      ++compared;
    }
  }
  EXPECT_GT(compared, 200);
  // Above the horizon, the picture as it is.
  EXPECT_LE(Largest(px.At(100, 100), Bands(100, 100)), 2);

  FakeLake2D tinted;
  PrepareLake(tinted);
  const gfx::Pixels tint = Render(tinted, none, 0.5f);
  const gfx::Color tintColor = 0x008040u;
  const float a = 63.0f / 255.0f;
  for (uint32_t x : {0u, 128u, 255u}) {
    const gfx::Color under = px.At(x, 255);
    for (int s : {0, 8, 16}) {
      const float want = float(Channel(under, s)) * (1.0f - a) + float(Channel(tintColor, s)) * a;
      EXPECT_NEAR(float(Channel(tint.At(x, 255), s)), want, 2.0f) << x << " channel " << s;
    }
  }
}

TEST_F(LakePixels, ABumpMapMovesTheLakeByTheMatrixTimesDuDv) {
  Open(256, 256);
  std::vector<ZQ_SafePtr<ZQ_ABObj>> none;
  // Red counts columns; every row alike.
  auto columns = [](uint32_t x, uint32_t) { return 0xFF000000u | (x & 0xFF) << 16; };
  FakeLake2D still;
  still.TintOpacity().SetValue(0);
  PrepareLake(still, columns);
  const gfx::Pixels flat = Render(still, none, 0.0f);

  // du 0.5, dv 0 everywhere; at clock 0 the matrix is 0.04 x identity:
  // the copy is read 0.02 further right, 5.12 of its 256 columns.
  FakeLake2D rippled;
  rippled.TintOpacity().SetValue(0);
  TextureRef bump = device->CreateTexture(4, 4, 1, 0, gfx::Format::V16U16);
  std::vector<uint8_t> texels;
  for (int i = 0; i < 16; ++i) texels.insert(texels.end(), {0x00, 0x40, 0x00, 0x00});
  bump->SetData(texels);
  scope->manager.GetGuidTexture(rippled.BumpLink().guid) = bump;
  PrepareLake(rippled, columns);
  const gfx::Pixels moved = Render(rippled, none, 0.0f);
  for (uint32_t y : {170u, 200u, 250u})
    for (uint32_t x : {20u, 100u, 200u}) {
      EXPECT_NEAR(Channel(moved.At(x, y), 16) - Channel(flat.At(x, y), 16), 5.12, 1.0) << x << "," << y;
      EXPECT_EQ(moved.At(x, 100), flat.At(x, 100)) << "above the horizon nothing moves";
    }
}

}  // namespace
