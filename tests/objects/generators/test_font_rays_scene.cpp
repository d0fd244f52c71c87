// A document written through the writing archive with an animated font (a
// still glyph and a glyph of two frames) and a fan of eight rays turning at
// 1 rad/s over a grey picture, read back by the scene opener and played
// headless at 1280 x 720 for 3 s: the glyphs stand at their origins, the
// second shows both its frames, the fan turns while its centre stays lit,
// and nothing is logged.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "generator_scene_util.h"
#include "objects/generators/animated_font.h"
#include "objects/generators/radial_rays.h"
#include "objects/objects_classes.h"
#include "painted_test_util.h"
#include "platform/gfx/log.h"
#include "tests/effects/scene_play.h"

namespace {

constexpr uint32_t kW = 1280, kH = 720;
// The colours differ by far more than the tolerance of Near in at least one channel, so no pixel
// can pass for two of them.
constexpr gfx::Color kGrey = 0xFF202020u, kRed = 0xFFFF0000u, kGreen = 0xFF00FF00u, kBlue = 0xFF0000FFu;
// The glyphs' top-left corners; each 32 x 48.
constexpr float kStillX = 100, kAnimX = 150, kGlyphY = 100;
constexpr uint32_t kRaysX = 800, kRaysY = 400;

std::vector<uint8_t> Solid(uint32_t w, uint32_t h, gfx::Color c) {
  return Png(w, h, [c](uint32_t, uint32_t) { return c; });
}

// The objects refer to their pictures only by key, so each key used in a link or in the glyph map
// must also be carried by the manager.
std::vector<uint8_t> FontAndRaysDocument() {
  ZQ_DocResManager manager;
  const FileLinkKey picture{u"grey", 0}, still{u"still", 0}, anim{u"anim", 0}, ray{u"ray", 0};
  Carry(manager, picture, {Solid(kW, kH, kGrey)});
  Carry(manager, still, {Solid(32, 48, kRed)});
  Carry(manager, anim, {Solid(32, 48, kGreen), Solid(32, 48, kBlue)}, 0.5f);
  Carry(manager, ray, {Solid(16, 16, 0xFFFFFFFFu)});

  auto font = std::make_unique<ZQ_AnimatedFont>();
  font->SetKeepGuid(true);
  font->Text().Store(u"ab");
  // Map, pictures and origins describe the same two glyphs in the same order: the first stands
  // still at 100, the second animates at 150.
  font->GlyphMap() = {{u'a', still}, {u'b', anim}};
  font->GlyphImages() = {ZQ_ImageFileLink(still), ZQ_ImageFileLink(anim)};
  font->Origins() = {PointAt(kStillX, kGlyphY), PointAt(kAnimX, kGlyphY)};
  font->Position().Store(math::Vec3(kStillX, kGlyphY, 0));
  // A scale of 100 is 1.0, so the glyphs keep their 32 x 48 pixels. The sample points in the test
  // rely on that.
  font->FontScale().SetValue(100u);
  font->FrameSpeed().SetValue(100u);

  auto rays = std::make_unique<ZQ_RadialRays>();
  rays->SetKeepGuid(true);
  rays->ImageLinks() = {ZQ_ImageFileLink(ray)};
  rays->Position().Store(math::Vec3(float(kRaysX), float(kRaysY), 0));
  // Rays of 250 around x = 800 reach left to about 550, well clear of the second glyph, which ends
  // at 182.
  rays->RayLength().Store(250);
  rays->RayWidth().Store(30);
  rays->RayCount().Store(8);
  rays->RotationSpeed().SetValue(50u);

  std::vector<std::unique_ptr<ZQ_ABObj_Constructor>> objects;
  // The order matters: the test finds the font as object 0 and the rays as object 1.
  objects.push_back(std::move(font));
  objects.push_back(std::move(rays));
  return SlideDocument(manager, picture, std::move(objects));
}

// Compares the three colour channels, each to within 8, and ignores alpha. For example 0x28 passes
// for 0x20 and 0x29 does not.
bool Near(gfx::Color got, gfx::Color want) {
  for (int shift : {0, 8, 16})
    if (std::abs(int((got >> shift) & 0xFF) - int((want >> shift) & 0xFF)) > 8) return false;
  return true;
}

TEST(FontRaysScene, TheGlyphsStandAnimateAndTheFanTurns) {
  RegisterSceneClasses();
  RegisterObjectsClasses();
  // Declared outside the inner block so that lines logged while the scene is torn down are caught
  // too.
  LoggedLines logged;
  {
    const std::vector<uint8_t> bytes = FontAndRaysDocument();
    HeadlessScenePlay scene(kW, kH);
    ASSERT_NO_FATAL_FAILURE(scene.Open(bytes));
    scene.Build();
    ZQ_SlideContainer* slide = scene.Slide(0);
    ASSERT_EQ(slide->FirstObjects().size(), 2u);
    // The cast is to a reference, so an object of another class throws here instead of giving a
    // null generator.
    auto generator = [&](size_t i) { return dynamic_cast<ZQ_ParticlesObj&>(*slide->FirstObjects()[i]).Generator(); };
    ASSERT_TRUE(dynamic_cast<ZQ_AnimatedFont*>(generator(0)));
    auto* rays = dynamic_cast<ZQ_RadialRays*>(generator(1));
    ASSERT_TRUE(rays && rays->Effect()) << "our generator effect";

    bool green = false, blue = false;
    std::vector<gfx::Pixels> shots;
    for (int f = 0; f <= 60; ++f) {
      scene.Root().Update(f / 20.0);
      scene.DrawShow(*slide);
      ASSERT_EQ(scene.Device().TakeGlError(), 0u) << "frame " << f;
      const gfx::Pixels px = scene.Shot();
      SCOPED_TRACE("frame " + std::to_string(f));
      EXPECT_TRUE(Near(px.At(uint32_t(kStillX) + 16, uint32_t(kGlyphY) + 24), kRed));
      EXPECT_TRUE(Near(px.At(uint32_t(kStillX) + 1, uint32_t(kGlyphY) + 1), kRed)) << "the top-left corner";
      // x = 140 lies between the first glyph's right edge at 132 and the second's left edge at
      // 150. The next check, at y = 152, is just below the bottom edge at 148.
      EXPECT_TRUE(Near(px.At(uint32_t(kStillX) + 40, uint32_t(kGlyphY) + 24), kGrey)) << "between the glyphs";
      EXPECT_TRUE(Near(px.At(uint32_t(kStillX) + 16, uint32_t(kGlyphY) + 52), kGrey)) << "below the glyph";
      const gfx::Color second = px.At(uint32_t(kAnimX) + 16, uint32_t(kGlyphY) + 24);
      EXPECT_TRUE(Near(second, kGreen) || Near(second, kBlue)) << std::hex << second;
      green |= Near(second, kGreen);
      blue |= Near(second, kBlue);
      // The blue channel is enough: the background has 0x20 there and a white ray 0xFF, and at the
      // centre the rays meet at every angle.
      EXPECT_GT(px.At(kRaysX, kRaysY) & 0xFF, 0xF0u) << "the fan's centre";
      // These frames are 1 s and 2 s, so the fan turns 1 rad, about 57 degrees, between them.
      // Eight even rays look the same after each 45 degrees, and this leaves them 12 degrees
      // apart.
      if (f == 20 || f == 40) shots.push_back(px);
    }
    EXPECT_TRUE(green && blue) << "both frames of the second glyph";
    ASSERT_EQ(shots.size(), 2u);
    EXPECT_GT(DifferingPixels(shots[0], shots[1]), 5000) << "the fan turned by 1 rad";
  }
  // The message is evaluated only when the check fails, so front() is not called on an empty list.
  EXPECT_TRUE(logged.lines.empty()) << logged.lines.front();
}

}  // namespace
