// The cloud in pixels on the headless GL device: a black cloud picture
// covers nothing, in both techniques; a white one over a region of the
// left half paints that half in its thick colour and changes no pixel of
// the right half; a black mask keeps the picture where it is black.
#include <gtest/gtest.h>

#include <cstdint>

#include "effects/cloud/cloud_effect.h"
#include "tests/effects/distortion_pixels.h"

namespace {

class CloudPixels : public DistortionPixels {
 protected:
  // The cloud picture the link names: one colour.
  void GiveCloud(const ZQ_ImageFileLink& link, gfx::Color colour) {
    TextureSet& set = scope->manager.GetTextureSet(link);
    set.textures = {PatternTexture(*device, 16, 16, [colour](uint32_t, uint32_t) { return colour; })};
    set.TakeSize(Picture(set.textures[0], 16, 16));
  }

  const FileLinkKey kCloudLink{u"common_res.dll", 4800};
};

TEST_F(CloudPixels, ABlackCloudPictureCoversNothing) {
  ExpectIdentity<ZQ_CloudFX>([this](ZQ_CloudFX& fx) {
    fx.CloudImage().SetKey(kCloudLink);
    GiveCloud(fx.CloudImage(), 0xFF000000u);
    fx.FirstColour().SetValue(0x000000FFu);
    fx.SecondColour().SetValue(0x0000FF00u);
    fx.Density().SetValue(50);
    fx.Projection().Depth().SetValue(40);
    fx.Projection().Height().SetValue(4);
    fx.Projection().Mirror().SetValue(1);
  });
}

TEST_F(CloudPixels, AWhiteCloudOverTheLeftHalfLeavesTheRightHalf) {
  for (int background : {0, 1}) {
    SCOPED_TRACE(background ? "MainFX" : "Main");
    Open(64, 32);
    ZQ_2D_Light layer;
    Prepare(layer, Checker);
    ZQ_CloudFX fx;
    fx.CloudImage().SetKey(kCloudLink);
    GiveCloud(fx.CloudImage(), 0xFFFFFFFFu);
    fx.Corners().Corner(0).Store({0, 0, 0});
    fx.Corners().Corner(1).Store({0, 32, 0});
    fx.Corners().Corner(2).Store({32, 0, 0});
    fx.Corners().Corner(3).Store({32, 32, 0});
    fx.FirstColour().SetValue(0x000000FFu);  // red where thick
    fx.BackgroundUse().SetValue(background);
    auto objects = One(fx);
    const gfx::Pixels px = Render(layer, objects, 0.15f);
    const gfx::Pixels want = Reference(Checker, background != 0);
    for (uint32_t y = 0; y < height; ++y)
      for (uint32_t x = 0; x < width; ++x) {
        const gfx::Color c = px.At(x, y);
        if (x >= 32) {
          ASSERT_EQ(c & 0xFFFFFFu, want.At(x, y) & 0xFFFFFFu) << x << "," << y;
        } else {
          ASSERT_NEAR(Channel(c, 16), 255, 1) << x << "," << y;
          ASSERT_LE(Channel(c, 8), 1) << x << "," << y;
          ASSERT_LE(Channel(c, 0), 1) << x << "," << y;
        }
      }
  }
}

TEST_F(CloudPixels, ABlackMaskKeepsThePicture) {
  Open(64, 32);
  ZQ_2D_Light layer;
  Prepare(layer, Checker);
  ZQ_CloudFX fx;
  CoverPicture(fx);
  fx.CloudImage().SetKey(kCloudLink);
  GiveCloud(fx.CloudImage(), 0xFFFFFFFFu);
  fx.FirstColour().SetValue(0x00FF0000u);  // blue where thick
  auto topBlack = [](uint32_t, uint32_t y) { return y < 16 ? 0xFF000000u : 0xFFFFFFFFu; };
  scope->manager.GetGuidTexture(fx.MaskId().guid) = PatternTexture(*device, 64, 32, topBlack);
  auto objects = One(fx);
  const gfx::Pixels px = Render(layer, objects, 0.15f);
  const gfx::Pixels want = Reference(Checker, false);
  for (uint32_t x = 0; x < width; ++x) {
    for (int s : {0, 8, 16}) ASSERT_NEAR(Channel(px.At(x, 4), s), Channel(want.At(x, 4), s), 1) << x;
    ASSERT_EQ(px.At(x, 28) & 0xFFFFFFu, 0xFFu) << x;
  }
}

}  // namespace
