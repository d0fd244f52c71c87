// What our text effect shows on the GL device, a 256 x 64 quad showing the
// picture on a screen of its size: "Main" is the picture in the vertex
// colour; a shift moves it across the quad, clear where it left rather
// than repeated; the shadow lies its distance beside the blocks, under the
// text. Then a document played headless over grey: the static text's
// shadow beside its text, and a scroller on a random line moving up.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "objects/objects_classes.h"
#include "objects/text/particle_text.h"
#include "platform/gfx/effect.h"
#include "platform/gfx/gl_device.h"
#include "scene/scene_classes.h"
#include "scene/timing/time_line.h"
#include "tests/effects/scene_play.h"
#include "tests/objects/singles/singles_test_util.h"

namespace {

using singles_test::Block;
using singles_test::ChannelDifference;

constexpr gfx::Color kGrey = 0xFF808080u, kRed = 0xFFFF0000u, kWhite = 0xFFFFFFFFu;

// Whether the picture is opaque (1) or clear (0) at the texel and its
// eight neighbours (clear beyond the picture); nullopt beside an edge,
// where filtering mixes them.
std::optional<bool> Solid(bool (*opaque)(uint32_t, uint32_t), int x, int y) {
  const auto at = [&](int tx, int ty) {
    return tx >= 0 && tx < 256 && ty >= 0 && ty < 64 && opaque(uint32_t(tx), uint32_t(ty));
  };
  const bool centre = at(x, y);
  for (int dy = -1; dy <= 1; ++dy)
    for (int dx = -1; dx <= 1; ++dx)
      if (at(x + dx, y + dy) != centre) return std::nullopt;
  return centre;
}

// Bars at both ends: a repeated or smeared edge would show.
bool EdgeBars(uint32_t x, uint32_t) { return x < 16 || x >= 240; }

class TextEffectPixels : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    device = gfx::GlDevice::CreateHeadless(256, 64, &error);
    if (!device) GTEST_SKIP() << "no headless GL context: " << error;
    scope = std::make_unique<ParticleScope>(device.get());
    scope->CarryParticleEffects();
    singles_test::CarryTextEffect(*scope);
    scope->context.SetupView(0, 0, 256, 64, 256, 64, 256, 64, kPictureFit, false);
    // The device's states as a layer leaves them (no lighting).
    layer.OnResetDevice();
  }
  void TearDown() override {
    mech.reset();
    scope.reset();
    device.reset();
  }

  // A text of the picture over the whole screen, in colour, attached.
  ZQ_StaticText& Text(bool (*opaque)(uint32_t, uint32_t), uint32_t colour, int shadow = 0) {
    ZQ_StaticText text = singles_test::Showing<ZQ_StaticText>(
        singles_test::CarryPicture(scope->manager, u"picture.png", 256, 64, opaque), 256, 64, math::Vec3(128, 32, 0));
    text.Appearance().Colour().Color().SetValue(colour);
    text.Shadow().SetValue(shadow);
    text.ShadowColour().Color().SetValue(0x000000FFu);
    text.ShadowDistance().SetValue(4u);
    mech = MakeMech(text);
    mech->Update(0.0);
    return static_cast<ZQ_StaticText&>(*mech->Control());
  }

  // The frame over grey: the text's own draws, or one "Main" at a shift.
  gfx::Pixels Frame(const float* shift = nullptr) {
    device->Clear(gfx::ClearTarget, kGrey, 1.0f, 0);
    ZQ_StaticText& text = static_cast<ZQ_StaticText&>(*mech->Control());
    if (shift) {
      gfx::Effect& e = *text.TextEffect();
      e.SetTexture(ZQ_StaticText::kTextureParam, text.Appearance().CurrentTexture());
      e.SetFloatArray(ZQ_StaticText::kShiftParam, shift, 2);
      mech->DrawBatch(&e, ZQ_StaticText::kMain, 0);
    } else {
      int32_t users = 0;
      mech->Render(layer, &users);
    }
    EXPECT_EQ(device->TakeGlError(), 0u);
    return device->ReadPixels(*device->GetBackBuffer());
  }

  std::unique_ptr<gfx::GlDevice> device;
  std::unique_ptr<ParticleScope> scope;
  std::unique_ptr<TPX_ParticleSystemMech> mech;
  ZQ_2D_Light layer;
};

TEST_F(TextEffectPixels, MainIsThePictureInTheVertexColour) {
  Text(&Block, 0x000000FFu);
  const gfx::Pixels px = Frame();
  int red = 0, grey = 0;
  for (uint32_t y = 0; y < 64; ++y)
    for (uint32_t x = 0; x < 256; ++x) {
      const std::optional<bool> solid = Solid(&Block, int(x), int(y));
      if (!solid) continue;
      ASSERT_LE(ChannelDifference(px.At(x, y), *solid ? kRed : kGrey), 2) << x << ", " << y;
      (*solid ? red : grey)++;
    }
  EXPECT_GT(red, 3000);
  EXPECT_GT(grey, 8000);
}

TEST_F(TextEffectPixels, AShiftMovesThePictureAcrossAndLeavesTheBackgroundBehind) {
  Text(&EdgeBars, 0x000000FFu);
  const float shift[2] = {0.25f, 0.0f};
  const gfx::Pixels px = Frame(shift);
  for (uint32_t y = 0; y < 64; ++y)
    for (uint32_t x = 0; x < 256; ++x) {
      // The picture's column x - 64; nothing left of it.
      const std::optional<bool> solid = x < 63 ? std::optional<bool>(false) : Solid(&EdgeBars, int(x) - 64, int(y));
      if (!solid || x == 63 || x == 64) continue;
      ASSERT_LE(ChannelDifference(px.At(x, y), *solid ? kRed : kGrey), 2) << x << ", " << y;
    }
  EXPECT_LE(ChannelDifference(px.At(70, 32), kRed), 2) << "the left bar moved a quarter across";
}

TEST_F(TextEffectPixels, TheShadowLiesItsDistanceRightOfTheBlocksUnderTheText) {
  Text(&Block, 0x00FFFFFFu, 1);
  const gfx::Pixels px = Frame();
  int red = 0;
  for (uint32_t y = 0; y < 64; ++y)
    for (uint32_t x = 0; x < 256; ++x) {
      const std::optional<bool> text = Solid(&Block, int(x), int(y));
      const std::optional<bool> shadow = Solid(&Block, int(x) - 4, int(y));
      if (!text || !shadow) continue;
      const gfx::Color want = *text ? kWhite : *shadow ? kRed : kGrey;
      ASSERT_LE(ChannelDifference(px.At(x, y), want), 2) << x << ", " << y;
      red += !*text && *shadow;
    }
  // Rows 17..46 of columns 97 and 98 and of 225 and 226.
  EXPECT_EQ(red, 2 * 2 * 30);
}

// --- a document played headless ----------------------------------------------------------------

constexpr uint32_t kW = 320, kH = 180;
// The static text's quad (256 x 64 from (32, 10)) and the scroller's
// window (128 x 32 from (96, 120)).
constexpr int kTextLeft = 32, kTextTop = 10, kWindowLeft = 96, kWindowTop = 120;

std::vector<uint8_t> TextDocument() {
  const ZQ_ImageFileLink picture(FileLinkKey{u"text.png", 1});
  auto text = std::make_unique<ZQ_StaticText>(singles_test::Showing<ZQ_StaticText>(
      picture, 256, 64, math::Vec3(kTextLeft + 128, kTextTop + 32, 0)));
  text->Shadow().SetValue(1);
  text->ShadowColour().Color().SetValue(0x000000FFu);
  text->ShadowDistance().SetValue(4u);
  auto scroller = std::make_unique<ZQ_ScrollingTex>(singles_test::Showing<ZQ_ScrollingTex>(
      picture, 128, 32, math::Vec3(kWindowLeft + 64, kWindowTop + 16, 0)));
  // Half a second of fade each way about 3 s on: visible 4 s, after 1 s off.
  auto line = std::make_unique<TPX_RandomTimeLine>();
  line->OnRange().Low().SetValue(300u);
  line->OnRange().High().SetValue(300u);
  line->OffRange().Low().SetValue(100u);
  line->OffRange().High().SetValue(100u);
  scroller->Timing().SetTimeLine(std::move(line));
  std::vector<std::unique_ptr<ZQ_ABObj_Constructor>> objects;
  objects.push_back(std::move(text));
  objects.push_back(std::move(scroller));
  return singles_test::SlideOverGrey(kW, kH, std::move(objects));
}

// The first row of the scroller's window showing its text; -1 for none.
int TopRow(const gfx::Pixels& px) {
  for (int y = kWindowTop - 2; y < kWindowTop + 34; ++y)
    for (int x = kWindowLeft; x < kWindowLeft + 128; ++x)
      if (ChannelDifference(px.At(uint32_t(x), uint32_t(y)), kGrey) > 64) return y;
  return -1;
}

TEST(ParticleTextScene, TheShadowLiesBesideTheTextAndTheScrollerMovesUp) {
  RegisterSceneClasses();
  RegisterObjectsClasses();
  HeadlessScenePlay scene(kW, kH);
  ASSERT_NO_FATAL_FAILURE(scene.Open(TextDocument()));
  singles_test::CarryTextPicture(*scene.Root().DocResManager());
  scene.Build();
  ZQ_SlideContainer* slide = scene.Slide(0);
  ASSERT_EQ(slide->FirstObjects().size(), 2u);
  slide->Light()->OnResetDevice();

  int last = -1, moves = 0;
  for (int f = 0; f <= 20; ++f) {
    SCOPED_TRACE(f);
    slide->Update(f * 0.1);
    scene.DrawSlide(*slide);
    ASSERT_EQ(scene.Device().TakeGlError(), 0u);
    const gfx::Pixels px = scene.Shot();
    ASSERT_EQ(px.width, kW);
    // The middle row of the blocks: the text white, its shadow red in the
    // four columns right of each block, grey left of it.
    const uint32_t y = kTextTop + 32;
    for (int right : {kTextLeft + 95, kTextLeft + 223}) {
      EXPECT_LE(ChannelDifference(px.At(uint32_t(right - 2), y), kWhite), 2);
      for (int x = right + 2; x <= right + 3; ++x) EXPECT_LE(ChannelDifference(px.At(uint32_t(x), y), kRed), 2) << x;
      EXPECT_LE(ChannelDifference(px.At(uint32_t(right + 6), y), kGrey), 2);
    }
    for (int left : {kTextLeft + 32, kTextLeft + 160})
      for (int x = left - 5; x <= left - 2; ++x) EXPECT_LE(ChannelDifference(px.At(uint32_t(x), y), kGrey), 2) << x;

    const int top = TopRow(px);
    EXPECT_TRUE(top < 0 || (top >= kWindowTop && top < kWindowTop + 32)) << top << ": within its window";
    if (top >= 0 && last >= 0 && last > kWindowTop) {
      EXPECT_LT(top, last) << "moved up";
      ++moves;
    }
    if (top >= 0) last = top;
  }
  EXPECT_GE(moves, 5);
  EXPECT_LE(last, kWindowTop + 1) << "through the window's top";
}

}  // namespace
