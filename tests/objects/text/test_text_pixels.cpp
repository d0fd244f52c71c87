// What the text constructors show on the GL device through the shipped
// text-sprite effect: the picture in the sprite colour where it is opaque
// and the background elsewhere; a shift that moves the picture out of its
// box, clear there rather than repeated or smeared; and a document with a
// static text, a scroller and a text without picture played headless.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <vector>

#include "objects/objects_classes.h"
#include "platform/gfx/image_write.h"
#include "scene/scene_classes.h"
#include "scene/slides/slide_container.h"
#include "tests/effects/effect_pixels.h"
#include "tests/effects/scene_play.h"
#include "tests/objects/text/text_test_util.h"

namespace {

using text_test::TextBlock;

constexpr gfx::Color kGrey = 0xFF808080u;
constexpr gfx::Color kRed = 0xFFFF0000u;

int Difference(gfx::Color a, gfx::Color b) {
  int d = 0;
  for (int s : {0, 8, 16}) d = std::max(d, std::abs(Channel(a, s) - Channel(b, s)));
  return d;
}

// Whether the texel and its neighbours are all opaque (1) or all clear
// (0); nullopt at an edge, where filtering mixes them.
std::optional<bool> Solid(int x, int y) {
  const bool centre = x >= 0 && y >= 0 && TextBlock(uint32_t(x), uint32_t(y));
  for (int dy = -1; dy <= 1; ++dy)
    for (int dx = -1; dx <= 1; ++dx) {
      const int nx = std::clamp(x + dx, 0, 63), ny = std::clamp(y + dy, 0, 15);
      if (TextBlock(uint32_t(nx), uint32_t(ny)) != centre) return std::nullopt;
    }
  return centre;
}

class TextPixels : public EffectPixels {
 protected:
  void SetUp() override {
    RegisterSceneClasses();
    RegisterObjectsClasses();
    Open(128, 64);
  }

  // One frame of the text over grey; the picture stored under its key.
  gfx::Pixels Frame(ZQ_StaticTextConstructor& text) {
    text.Centre().SetValue(math::Vec3(kLeft + 32, kTop + 8, 0));
    text.Width().SetValue(64);
    text.Height().SetValue(16);
    text_test::StorePicture(scope->manager, text, text_test::TextPicture(*device));
    ZQ_2D_Light layer;
    Prepare(layer, [](uint32_t, uint32_t) { return kGrey; });
    auto objects = One(text);
    return Render(layer, objects, 0.0f);
  }

  // The box of the picture's size: columns kLeft.., rows kTop...
  static constexpr int kLeft = 32, kTop = 24;
};

TEST_F(TextPixels, TheStaticTextIsItsPictureInTheSpriteColour) {
  ZQ_StaticTextConstructor text;
  const gfx::Pixels px = Frame(text);
  int red = 0, grey = 0;
  for (uint32_t y = 0; y < height; ++y)
    for (uint32_t x = 0; x < width; ++x) {
      const int tx = int(x) - kLeft, ty = int(y) - kTop;
      const bool inBox = tx >= 0 && tx < 64 && ty >= 0 && ty < 16;
      const std::optional<bool> solid = inBox ? Solid(tx, ty) : std::optional<bool>(false);
      if (!solid) continue;
      const gfx::Color want = *solid ? kRed : kGrey;
      ASSERT_LE(Difference(px.At(x, y), want), 2) << x << ", " << y;
      (*solid ? red : grey)++;
    }
  EXPECT_GT(red, 200);
  EXPECT_GT(grey, 5000);
}

TEST_F(TextPixels, AShiftMovesThePictureThroughItsBoxWithoutRepeatingIt) {
  ZQ_ScrollingTextConstructor text;
  text.SetTextSize(64.0f, 16.0f);
  text.SetOffsets(1.0f / 3.0f, 0.5f);  // mode 0: shift (0, 0.5)
  const gfx::Pixels px = Frame(text);
  int red = 0;
  for (int ty = 0; ty < 16; ++ty)
    for (int tx = 0; tx < 64; ++tx) {
      const uint32_t x = uint32_t(kLeft + tx), y = uint32_t(kTop + ty);
      if (ty >= 8) {
        // Below the picture's end: background, not its last row again.
        if (ty >= 9) {
          ASSERT_LE(Difference(px.At(x, y), kGrey), 2) << tx << ", " << ty;
        }
        continue;
      }
      // The box's upper half shows the picture's lower half.
      const std::optional<bool> solid = Solid(tx, ty + 8);
      if (!solid || ty == 7) continue;
      ASSERT_LE(Difference(px.At(x, y), *solid ? kRed : kGrey), 2) << tx << ", " << ty;
      red += *solid;
    }
  EXPECT_GT(red, 100);
}

// --- a document played headless ----------------------------------------------------------------

constexpr uint32_t kW = 320, kH = 180;

std::vector<uint8_t> Png(uint32_t w, uint32_t h, bool (*opaque)(uint32_t, uint32_t), uint8_t grey = 255) {
  gfx::Pixels p;
  p.width = w;
  p.height = h;
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x) {
      const bool on = opaque(x, y);
      p.rgba.insert(p.rgba.end(), {grey, grey, grey, uint8_t(on ? 255 : 0)});
    }
  return gfx::EncodePng(p);
}

// One block, columns 40..55: its left edge is the scroller's leading column.
bool LateBlock(uint32_t x, uint32_t y) { return y >= 4 && x >= 40 && x < 56; }

// The static text's box, the scroller's and the pictureless text's.
constexpr int kStaticLeft = 48, kStaticTop = 32, kScrollLeft = 128, kScrollTop = 92, kBareLeft = 200, kBareTop = 140;

std::vector<uint8_t> TextDocument() {
  ZQ_DocResManager manager;
  const FileLinkKey greyKey{u"grey.png", 0};
  ResourceRecord record(greyKey.name);
  record.SetData(Png(kW, kH, [](uint32_t, uint32_t) { return true; }, 0x80));
  manager.Tables().rawRecords[greyKey] = {std::move(record)};

  auto layer = std::make_unique<ZQ_2D_Light>();
  layer->ImageLink().SetKey(greyKey);
  auto slide = std::make_unique<ZQ_SlideContainer>();
  slide->SetLight(ZQ_SafePtr<ZQ_2D_Light>(std::move(layer)));
  auto place = [&](std::unique_ptr<ZQ_StaticTextConstructor> text, int left, int top, bool (*picture)(uint32_t, uint32_t)) {
    text->Centre().SetValue(math::Vec3(float(left + 32), float(top + 8), 0));
    text->Width().SetValue(64);
    text->Height().SetValue(16);
    if (picture) {
      NamedBlob blob(u"text.png");
      blob.SetData(Png(64, 16, picture));
      manager.Tables().guidImages.emplace(text->TextKey().guid, GuidImage{text->TextKey(), blob});
    }
    slide->FirstConstructors().push_back(std::move(text));
  };
  place(std::make_unique<ZQ_StaticTextConstructor>(), kStaticLeft, kStaticTop,
        [](uint32_t x, uint32_t y) { return TextBlock(x, y); });
  auto scroller = std::make_unique<ZQ_ScrollingTextConstructor>();
  scroller->Mode().SetValue(ZQ_ScrollingTextConstructor::kLeft);
  scroller->Period().SetValue(4);
  scroller->SetTextSize(64.0f, 16.0f);
  place(std::move(scroller), kScrollLeft, kScrollTop, &LateBlock);
  place(std::make_unique<ZQ_TextLinkConstructor>(), kBareLeft, kBareTop, nullptr);

  ZQ_SlideShow_Light root;
  root.Slides().emplace_back(std::move(slide));
  return SaveSceneDocument(root, manager);
}

// The first column of the box's middle row that is not grey; -1 for none.
int LeadingColumn(const gfx::Pixels& px, int left, int top) {
  for (int x = left; x < left + 64; ++x)
    if (Difference(px.At(uint32_t(x), uint32_t(top + 10)), kGrey) > 64) return x - left;
  return -1;
}

bool AllGrey(const gfx::Pixels& px, int left, int top) {
  for (int y = top - 2; y < top + 18; ++y)
    for (int x = left - 2; x < left + 66; ++x)
      if (Difference(px.At(uint32_t(x), uint32_t(y)), kGrey) > 2) return false;
  return true;
}

TEST(TextScene, TheScrollerMovesLeftTheStaticTextStaysAndATextWithoutPictureShowsNothing) {
  RegisterSceneClasses();
  RegisterObjectsClasses();
  const std::vector<uint8_t> document = TextDocument();
  HeadlessScenePlay scene(kW, kH);
  ASSERT_NO_FATAL_FAILURE(scene.Open(document));
  scene.Build();
  ZQ_SlideContainer* slide = scene.Slide(0);
  ASSERT_EQ(slide->FirstObjects().size(), 3u);
  slide->Light()->OnResetDevice();

  std::optional<gfx::Pixels> first;
  int lastLeading = 64;
  for (int f = 0; f <= 6; ++f) {
    SCOPED_TRACE(f);
    slide->Update(f * 0.05);
    scene.DrawSlide(*slide);
    ASSERT_EQ(scene.Device().TakeGlError(), 0u);
    const gfx::Pixels px = scene.Shot();
    ASSERT_EQ(px.width, kW);
    const int leading = LeadingColumn(px, kScrollLeft, kScrollTop);
    ASSERT_GE(leading, 0) << "the scroller shows its block";
    EXPECT_LT(leading, lastLeading) << "moved left";
    lastLeading = leading;
    EXPECT_TRUE(AllGrey(px, kBareLeft, kBareTop));
    // The static text's block columns are red, its gaps grey, every frame.
    EXPECT_GT(Difference(px.At(kStaticLeft + 16, kStaticTop + 10), kGrey), 64);
    EXPECT_LE(Difference(px.At(kStaticLeft + 32, kStaticTop + 10), kGrey), 2);
    if (!first) {
      EXPECT_NEAR(leading, 40, 1) << "a new scroller starts in place";
      first = px;
    } else {
      for (int y = kStaticTop - 2; y < kStaticTop + 18; ++y)
        for (int x = kStaticLeft - 2; x < kStaticLeft + 66; ++x)
          ASSERT_EQ(px.At(uint32_t(x), uint32_t(y)), first->At(uint32_t(x), uint32_t(y))) << x << ", " << y;
    }
  }
  EXPECT_LT(lastLeading, 40 - 10);
}

}  // namespace
