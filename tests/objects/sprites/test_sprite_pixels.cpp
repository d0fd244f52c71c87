// What the sprite objects show, drawn headless on the GL device over a
// mid-grey picture: a mirrored sprite shows its texture's right side on the
// left, an additive second pass brightens the sprite, and the glow effect
// lightens the picture near a glow sprite, leaves it as it was elsewhere,
// and leaves it all as it was at glow strength 0.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "platform/gfx/gl_device.h"
#include "tests/objects/sprites/sprite_test_util.h"

namespace {

using sprite_test::MakeObj;
using sprite_test::PatternTexture;
using sprite_test::SolidTexture;
using sprite_test::SpriteScope;
using sprite_test::TestGlow;
using sprite_test::TestSprites;

constexpr uint32_t kSide = 64;
constexpr uint32_t kGrey = 0xFF808080;

int Channel(gfx::Color c, int shift) { return int((c >> shift) & 0xFF); }

class SpritePixels : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    device = gfx::GlDevice::CreateHeadless(kSide, kSide, &error);
    ASSERT_TRUE(device) << "no headless GL context: " << error;
    scope = std::make_unique<SpriteScope>(device.get(), int32_t(kSide), int32_t(kSide));
    SetCaptureSizeRequest({kSide, kSide, 1});
    layer = std::make_unique<ZQ_2D_Light>();
    layer->OnResetDevice();
    layer->GetScreenQuad().CreateQuad();
    TextureInfo picture;
    picture.Set(SolidTexture(*device, kGrey), kSide, kSide);
    layer->SetImage(picture);
    scope->context.ClearBorderQuads();
    QuadVertexSet rect;
    rect.SetRect(float(kSide), float(kSide));
    layer->SetViewRect(rect);
  }
  void TearDown() override {
    layer.reset();
    scope.reset();
    device.reset();
  }

  // One sprite of 32 pixels in the middle, drawn with the texture.
  TestSprites Sprite(const TextureRef& texture, int32_t key) {
    TestSprites c;
    c.Image().SetKey({u"common_res.dll", key});
    scope->Set(c.Image()).textures = {texture};
    c.Size().SetValue(32u);
    return c;
  }

  // The frame with the object (placed in the middle), background users
  // counted as the slide counts them.
  gfx::Pixels Frame(std::unique_ptr<ZQ_ABObj> object, float size = 32) {
    auto* geometry = dynamic_cast<ParticleGeomArray*>(object.get());
    for (SpriteParticle& s : geometry->Sprites()) {
      s.position = {32, 32, 0};
      s.halfWidth = s.halfWidth < 0 ? -size / 2 : size / 2;
      s.halfHeight = size / 2;
    }
    object->Update(0.1f);
    const int32_t users = object->NeedsBackground() ? 1 : 0;
    std::vector<ZQ_SafePtr<ZQ_ABObj>> objects;
    objects.emplace_back(std::move(object));
    if (users > 0) layer->BeginSceneCapture();
    layer->RenderBackground(false);
    layer->RenderObjects(objects, users);
    layer->RenderForeground(false);
    return device->ReadPixels(*device->GetBackBuffer());
  }

  std::unique_ptr<gfx::GlDevice> device;
  std::unique_ptr<SpriteScope> scope;
  std::unique_ptr<ZQ_2D_Light> layer;
};

TEST_F(SpritePixels, AMirroredSpriteShowsItsRightSideOnTheLeft) {
  const TextureRef halves =
      PatternTexture(*device, 8, 8, [](uint32_t x, uint32_t) { return x < 4 ? 0xFFFF0000u : 0xFF0000FFu; });
  for (int flip : {0, 1}) {
    TestSprites c = Sprite(halves, 60);
    c.FlipHorizontal().SetValue(flip);
    const gfx::Pixels px = Frame(MakeObj(c));
    const gfx::Color left = px.At(20, 32), right = px.At(44, 32);
    EXPECT_EQ(left & 0x00FFFFFF, flip ? 0x0000FFu : 0xFF0000u) << flip;
    EXPECT_EQ(right & 0x00FFFFFF, flip ? 0xFF0000u : 0x0000FFu) << flip;
    EXPECT_EQ(px.At(4, 4) & 0x00FFFFFF, kGrey & 0x00FFFFFF) << "the picture around it";
  }
}

TEST_F(SpritePixels, AnAdditiveSecondPassBrightensTheSprite) {
  const TextureRef dark = SolidTexture(*device, 0xFF404040);
  ZQ_ImageFileLink second(62, u"common_res.dll");
  scope->Set(second).textures = {dark};
  int shade[2] = {};
  for (int32_t blend : {0, 1}) {
    TestSprites c = Sprite(dark, 61);
    c.SecondImage() = second;
    c.BlendMode().SetValue(blend);
    shade[blend] = Channel(Frame(MakeObj(c)).At(32, 32), 8);
  }
  EXPECT_NEAR(shade[0], 0x40, 2) << "the second pass replaces with normal blending";
  EXPECT_NEAR(shade[1], 0x80, 2) << "and adds with blend mode 1";
}

TEST_F(SpritePixels, GlowLightensThePictureNearTheSpriteOnly) {
  sprite_test::CarryGlowEffect(scope->manager);
  for (float strength : {1.0f, 0.0f}) {
    TestGlow g;
    g.glowTexture = SolidTexture(*device, 0xFFFFFFFF);
    g.spriteTexture = SolidTexture(*device, 0x00FFFFFF);  // the sprites themselves invisible
    g.glowColor = 0xFFFFFF;
    g.strength = strength;
    g.BlendMode().SetValue(1);
    g.Size().SetValue(16u);
    const gfx::Pixels px = Frame(MakeObj<ZQ_GlowingObj>(g), 16);
    for (int shift : {0, 8, 16}) {
      if (strength > 0) {
        EXPECT_GE(Channel(px.At(32, 32), shift), 0xF0) << "screen of grey and white is white";
      } else {
        EXPECT_NEAR(Channel(px.At(32, 32), shift), 0x80, 2) << "no glow at strength 0";
      }
      for (uint32_t x : {2u, 12u, 52u, 61u}) EXPECT_NEAR(Channel(px.At(x, x), shift), 0x80, 2) << x << " " << strength;
    }
  }
}

}  // namespace
