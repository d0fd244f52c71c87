// A growing line on a headless GL screen whose scene units are its pixels,
// over a grey picture: the strip drawn normally, multiplied over the slide,
// and with every draw that samples the slide after another object.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <vector>

#include "particles/systems/growing_sliding_lines.h"
#include "tests/particles/headless_slide.h"
#include "tests/particles/point_system.h"
#include "tests/particles/systems/line_test_util.h"

namespace {

constexpr uint32_t kW = 800, kH = 600;
constexpr uint32_t kGrey = 0xFF808080u;
constexpr int kFrames = 3;

struct Rgb {
  int r, g, b;
};

Rgb At(const gfx::Pixels& px, uint32_t x, uint32_t y) {
  const gfx::Color c = px.At(x, y);
  return {int((c >> 16) & 0xFF), int((c >> 8) & 0xFF), int(c & 0xFF)};
}

void ExpectRgb(const gfx::Pixels& px, uint32_t x, uint32_t y, Rgb want, int tolerance, const char* what) {
  const Rgb c = At(px, x, y);
  EXPECT_LE(std::abs(c.r - want.r), tolerance) << what << ": red " << c.r;
  EXPECT_LE(std::abs(c.g - want.g), tolerance) << what << ": green " << c.g;
  EXPECT_LE(std::abs(c.b - want.b), tolerance) << what << ": blue " << c.b;
}

class LinePixels : public HeadlessParticleScreen {
 protected:
  void SetUp() override {
    Open(kW, kH);
    if (IsSkipped()) return;
    picture = scope->CarryPicture(u"white.png", 8, 8, 0xFFFFFFFFu);
  }

  // Orange (1, 0.5, 0), 20 wide, from (100, 300) to (700, 300), all of it.
  std::unique_ptr<TPX_GrovingLine> Line(int32_t blend, uint32_t colour = 0x000080FFu) const {
    auto line = std::make_unique<TPX_GrovingLine>(
        StraightLine<TPX_GrovingLine>(picture, {100, 300, 0}, {700, 300, 0}, 20, colour));
    line->StripAppearance().BlendMode().Store(blend);
    return line;
  }

  gfx::Pixels Shown(std::unique_ptr<TPX_GrovingLine> line) { return Play(std::move(line), kGrey, kFrames); }

  // The pixels a picture changes from the grey slide.
  static std::vector<bool> Changed(const gfx::Pixels& px) {
    std::vector<bool> changed(size_t(kW) * kH);
    for (uint32_t y = 0; y < kH; ++y)
      for (uint32_t x = 0; x < kW; ++x) changed[size_t(y) * kW + x] = (px.At(x, y) & 0xFFFFFFu) != (kGrey & 0xFFFFFFu);
    return changed;
  }

  ZQ_ImageFileLink picture;
};

TEST_F(LinePixels, AWholeGrowingLineShowsItsStripInItsColour) {
  const gfx::Pixels px = Shown(Line(0));
  ExpectRgb(px, 400, 300, {255, 128, 0}, 2, "on the strip");
  ExpectRgb(px, 400, 330, {128, 128, 128}, 0, "beside it");
  ExpectRgb(px, 50, 300, {128, 128, 128}, 0, "before its start");
}

TEST_F(LinePixels, MultipliedTheStripDarkensTheSlideByItsColourWhereItWouldBeDrawn) {
  const gfx::Pixels normal = Shown(Line(0));
  const gfx::Pixels multiplied = Shown(Line(1));
  ExpectRgb(multiplied, 400, 300, {128, 64, 0}, 2, "grey times orange");
  const std::vector<bool> drawn = Changed(normal), darkened = Changed(multiplied);
  // Within a pixel of each other: the multiply samples the strip's picture.
  auto near = [](const std::vector<bool>& set, uint32_t x, uint32_t y) {
    for (int dy = -1; dy <= 1; ++dy)
      for (int dx = -1; dx <= 1; ++dx) {
        const int64_t nx = int64_t(x) + dx, ny = int64_t(y) + dy;
        if (nx >= 0 && ny >= 0 && nx < kW && ny < kH && set[size_t(ny) * kW + size_t(nx)]) return true;
      }
    return false;
  };
  int covered = 0, apart = 0;
  for (uint32_t y = 0; y < kH; ++y)
    for (uint32_t x = 0; x < kW; ++x) {
      const bool d = drawn[size_t(y) * kW + x], m = darkened[size_t(y) * kW + x];
      covered += m;
      if ((m && !near(drawn, x, y)) || (d && !near(darkened, x, y))) ++apart;
    }
  EXPECT_GT(covered, 600 * 18) << "the strip's pixels";
  EXPECT_EQ(apart, 0) << "the rest is the slide unchanged";

  // Half transparent, black takes half of the slide's light, as blending
  // it would.
  const gfx::Pixels half = Shown([&] {
    auto line = Line(1, 0x00000000u);
    line->StripAppearance().Colour().Transparency().SetValue(50u);
    return line;
  }());
  ExpectRgb(half, 400, 300, {64, 64, 64}, 2, "half of the grey");
}

TEST_F(LinePixels, EveryTakeOfTheSlideKeepsWhatWasDrawnBeforeTheLine) {
  // A still blue square drawn before the line.
  auto square = std::make_unique<TestPointSystem>();
  square->emitter.Point().Store(math::Vec3(200, 150, 0));
  square->counter.Rate().SetValue(50u);
  square->speed = 0.0f;
  square->lifetime = 100.0f;
  square->Appearance().ImageSet().MutableValue().frames.push_back(picture);
  square->Appearance().Size().Store(16u);
  square->Appearance().Colour().Color().Store(0x00FF0000u);
  auto line = Line(1);
  line->StripAppearance().GlowMode().Store(2);
  line->HeadSwitch().Store(1);
  line->Appearance().GlowMode().Store(2);
  std::vector<std::unique_ptr<ZQ_ABObj_Constructor>> objects;
  objects.push_back(std::move(line));
  objects.push_back(std::move(square));  // the last is drawn first
  const gfx::Pixels px = Play(std::move(objects), kGrey, kFrames);
  ExpectRgb(px, 200, 150, {0, 0, 255}, 2, "the square");
  ExpectRgb(px, 100, 100, {128, 128, 128}, 0, "the slide");
  const Rgb strip = At(px, 400, 300);
  EXPECT_LT(strip.b, 20) << "the strip multiplied the slide";
}

}  // namespace
