#pragma once
// Helpers of the text constructor tests: the records below a text class's
// own block, our text-sprite effect carried by the test document, and a
// picture of a text stored under a text key.
#include <cstdint>
#include <string>

#include "objects/text/text_constructors.h"
#include "scene/resman/doc_res_manager.h"
#include "tests/common/doc_fixtures.h"
#include "tests/objects/sprites/fx_sprite_test_util.h"

namespace text_test {

inline const std::u16string kKeyText = u"{89ABCDEF-0123-4567-89AB-CDEF01234567}";

// What the fixtures vary of the static text block and the blocks below it.
struct TextFields {
  uint32_t version = 3;
  std::u16string text = u"Hello";
  FontData font{24, 400, 1, u"Tahoma"};
  // Version 1: fade-in, fade-out, on and off lengths in milliseconds.
  uint32_t fadeIn = 0, fadeOut = 0, on = 0, off = 0;
  std::u16string keyName = u"title";
  uint32_t statVersion = 2;
  float x = 200.0f, y = 100.0f;
  uint32_t height = 40, width = 300;
};

// "ZQ_StaticTextConstructor" (settings 4 and 5) with the one-quad block,
// the empty effect link and the sprite record (one sprite) below it.
inline Bytes& StaticTextRecord(Bytes& b, const TextFields& f = {}) {
  b.Header(u"ZQ_StaticTextConstructor", f.version).I32(4).I32(5).Str(f.text);
  b.I32(f.font.size).U32(uint32_t(f.font.weight)).I32(f.font.flag).Str(f.font.face);
  if (f.version < 2) b.U32(f.fadeIn).U32(f.fadeOut).U32(f.on).U32(f.off);
  if (f.version >= 3) b.Str(kKeyText).Str(f.keyName).U8(0);
  b.Header(u"ZQ_StatBaseFXCtrl", f.statVersion).F32(f.x).F32(f.y).F32(0.0f);
  if (f.statVersion >= 2) b.U32(f.height).U32(f.width);
  b.Header(u"ZQ_BaseFXCtrl", 1);
  sprite_test::SpriteFields sprites;
  sprites.count = 1;
  return sprite_test::EffectSpriteRecord(b, u"", 0, sprites);
}

// Our text-sprite effect, under its id as the module holds it.
inline void CarryTextEffect(ZQ_DocResManager& manager) {
  sprite_test::CarryEffect(manager, ZQ_StaticTextConstructor::kEffectId, sprite_test::EffectSource("text_sprite.fx"));
}

// The picture of a text: 64 x 16, white blocks on clear (columns 8..23
// and 40..55, rows 4 to the last).
inline bool TextBlock(uint32_t x, uint32_t y) { return y >= 4 && ((x >= 8 && x < 24) || (x >= 40 && x < 56)); }
inline TextureRef TextPicture(gfx::Device& device) {
  return sprite_test::PatternTexture(device, 64, 16,
                                     [](uint32_t x, uint32_t y) { return TextBlock(x, y) ? 0xFFFFFFFFu : 0x00FFFFFFu; });
}

// The document stores the picture under the object's key.
inline void StorePicture(ZQ_DocResManager& manager, const ZQ_StaticTextConstructor& text, TextureRef picture) {
  manager.GetGuidTexture(text.TextKey().guid) = std::move(picture);
}

// The pointer answers of a link over (50, 80)-(350, 120), window pixels
// being scene pixels, while its line is on: a hover over it asks the host
// for the hand (hands counts the requests) and answers 1, one beside it 0;
// a click answers whether it hit and asks for nothing; neither changes what
// the link stores.
inline void ExpectLinkAnswersOverItsBox(ZQ_ABObj_Constructor& link, const int& hands) {
  RoundTrip before;
  link.Save(before.writer);
  const int asked = hands;
  EXPECT_EQ(link.OnMouseHover(10, 10), 0);
  EXPECT_EQ(hands, asked);
  EXPECT_EQ(link.OnMouseHover(200, 100), 1);
  EXPECT_EQ(hands, asked + 1);
  EXPECT_TRUE(link.OnMouseClick(350, 120));
  EXPECT_FALSE(link.OnMouseClick(351, 100));
  EXPECT_EQ(hands, asked + 1) << "a click asks for nothing";
  RoundTrip after;
  link.Save(after.writer);
  EXPECT_EQ(after.out.Bytes(), before.out.Bytes()) << "nothing changed";
}

}  // namespace text_test
