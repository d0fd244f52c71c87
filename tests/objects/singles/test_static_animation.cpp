// The static animation on the recording device, and the frame step the
// three animations share: forwards, backwards from the first frame to the
// last, never without durations, one frame after a long gap; the static
// animation's draw through "Blend_Normal" with the frame and the colour
// faded by the time line, the same in every render of a frame, and nothing
// without the texture, the picture's size or the effect.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include "animation_test_util.h"

namespace {

using animation_test::AnimationTest;
using math::Vec3;

// Turns animation documents into render objects, steps them with Update at chosen times, and
// checks either the frame index their generator has reached or the draw the recording device took.
// The fixture's still is a complete animation that draws; tests alter it, or a copy of it, and
// build the render object afterwards. Clearing the device's records just before drawing keeps the
// calls of setup and updates out of the comparison.
struct StaticTest : AnimationTest {
  StaticTest() {
    still.ImageLinks() = {picture};
    // Centred on (200, 100), the rectangle runs from 168 to 232 across and from 84 to 116 down,
    // the corners expected of the draw.
    still.Rectangle().SetCentered(64, 32, Vec3(200, 100, 0));
  }
  ZQ_StaticAnimation still;
};

// How a class's render object is made and what its frame clock runs at.
struct Animated {
  const char* what;
  // The path and Brownian makers ignore reverse, so a reverse case on them would run forwards.
  std::function<std::unique_ptr<ZQ_ParticlesObj>(const ZQ_ImageFileLink&, bool reverse)> make;
};

// The first time in each case only starts the clock; steps are counted from the second. From frame
// 2 of 3, 0.15 s passes the 0.1 s duration and wraps to 0, while 0.1 s does not step yet. In
// reverse, frame 0 goes to 2 and then to 1.
TEST_F(StaticTest, TheFrameStepOfEachAnimation) {
  const Animated classes[] = {
      {"static",
       [](const ZQ_ImageFileLink& link, bool reverse) {
         ZQ_StaticAnimation g;
         g.ImageLinks() = {link};
         // At 100 the durations hold as written: 0.15 s steps past a 0.1 s frame.
         g.FrameSpeed().SetValue(100u);
         g.Reverse().Store(reverse ? 1 : 0);
         return RenderObjectOf(g);
       }},
      {"path",
       [](const ZQ_ImageFileLink& link, bool) {
         ZQ_PathAnimtion g;
         g.ImageLinks() = {link};
         return RenderObjectOf(g);
       }},
      {"Brownian",
       [](const ZQ_ImageFileLink& link, bool) {
         ZQ_BrownAnimation g;
         g.ImageLinks() = {link};
         return RenderObjectOf(g);
       }},
  };
  const struct {
    const char* what;
    bool reverse, durations;
    uint32_t from;
    std::vector<double> times;
    uint32_t to;
  } cases[] = {
      {"forward from the last frame", false, true, 2, {0.0, 0.15}, 0},
      {"not past the duration", false, true, 1, {0.0, 0.1}, 1},
      {"a five second gap moves one frame", false, true, 0, {0.0, 5.0}, 1},
      {"without durations", false, false, 1, {0.0, 0.15, 0.3}, 1},
      {"reverse from the first frame", true, true, 0, {0.0, 0.15}, 2},
      {"reverse, then on back", true, true, 0, {0.0, 0.15, 0.3}, 1},
  };
  for (const Animated& a : classes) {
    for (const auto& c : cases) {
      if (c.reverse && std::string(a.what) != "static") continue;
      SCOPED_TRACE(testing::Message() << a.what << ": " << c.what);
      // The start frame and the offset of 10 or 20 keep sets with and without durations under
      // different keys: frame 1 is 11 with them and 21 without.
      const FileLinkKey key{u"steps.png", int64_t(c.from) + (c.durations ? 10 : 20)};
      const ZQ_ImageFileLink link =
          SizedPicture(scope.manager, key, frames, 32, 16,
                       c.durations ? std::vector<float>{0.1f, 0.1f, 0.1f} : std::vector<float>{});
      // The start frame is written into the manager's table before the object is made, because the
      // run begins from the frame found there. Writing it for every case also clears what an
      // earlier case left under the same key.
      scope.manager.Tables().textureSets[key].frameIndex = c.from;
      auto object = a.make(link, c.reverse);
      for (double t : c.times) object->Update(t);
      // The cast is unchecked, so any class added to the table must have a ZQ_TexParticleGenerator
      // as its generator.
      const auto& run = *static_cast<ZQ_TexParticleGenerator*>(object->Generator());
      ASSERT_FALSE(run.TextureSets().empty());
      EXPECT_EQ(run.TextureSets()[0].frameIndex, c.to);
    }
  }
}

TEST_F(StaticTest, DrawsTheFrameTintedAndFadedThroughBlendNormal) {
  // Red is the low byte: 0xFF gives 1, 0x80 gives 128 / 255 = 0.50196 for green, and blue is 0.
  // The top byte is 0, yet alpha comes out as 0.5, which is the time line's value.
  still.Colour().Color().Store(0x000080FFu);
  InstallTestTimeLine(still.Timing(), 0.5f);
  auto object = RenderObjectOf(still);
  object->Update(0.0);
  object->Update(0.1);
  int32_t users = 0;
  device.ClearRecords();
  object->Render(layer, &users);
  // Draws and calls are copied, since the records are cleared again before the second render.
  const std::vector<gfx::RecordedDraw> first = device.Draws();
  const std::vector<std::string> firstCalls = device.Calls();
  ASSERT_EQ(first.size(), 1u);
  const gfx::RecordedDraw& d = first[0];
  EXPECT_EQ(d.effect, "common_res.dll:116");
  EXPECT_EQ(d.technique, "Blend_Normal");
  EXPECT_EQ(d.effectTextures.at("Texture"), frames[0]);
  const std::vector<float>& colour = d.effectFloats.at("Color");
  ASSERT_EQ(colour.size(), 4u);
  EXPECT_FLOAT_EQ(colour[0], 1.0f);
  EXPECT_NEAR(colour[1], 0.50196f, 1e-5f);
  EXPECT_FLOAT_EQ(colour[2], 0.0f);
  EXPECT_FLOAT_EQ(colour[3], 0.5f);
  EXPECT_EQ(d.primitiveCount, 2u);
  // Ties the draw to the object's own vertex buffer, so the corners read from the layer below are
  // those that were drawn.
  EXPECT_EQ(d.state.stream, object->Layer(0).vertices.buffer);
  // Its quad is the rectangle's.
  ExpectCorners(LayerQuad(static_cast<ZQ_ParticlesObj&>(*object)),
                {{168, 116, 0}, {168, 84, 0}, {232, 116, 0}, {232, 84, 0}});

  // No Update comes between the two renders, so any difference in the calls would be state that
  // rendering itself left behind.
  device.ClearRecords();
  object->Render(layer, &users);
  EXPECT_EQ(device.Calls(), firstCalls) << "a second render of the frame is the same";
  EXPECT_EQ(object->NeedsBackground(), 0);
}

TEST_F(StaticTest, NothingIsDrawnWithoutTextureSizeOrEffect) {
  const struct {
    const char* what;
    std::function<void(ZQ_StaticAnimation&)> change;
  } cases[] = {
      {"no texture at the frame",
       [&](ZQ_StaticAnimation& g) {
         // Only the first frame lacks its texture. The run stands on it after one update, and the
         // good second frame must not be drawn in its place.
         g.ImageLinks() = {SizedPicture(scope.manager, {u"holes.png", 3}, {nullptr, frames[1]}, 32, 16, {0.1f, 0.1f})};
       }},
      {"a picture of size 0",
       [&](ZQ_StaticAnimation& g) {
         // A height of 0 is enough to stop the draw, although the width is 32 and the textures are
         // there.
         g.ImageLinks() = {SizedPicture(scope.manager, {u"flat.png", 4}, frames, 32, 0, {0.1f, 0.1f, 0.1f})};
       }},
      {"no image link", [](ZQ_StaticAnimation& g) { g.ImageLinks().clear(); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case changes its own copy, so one missing part does not carry over into the next case.
    ZQ_StaticAnimation g = still;
    c.change(g);
    auto object = RenderObjectOf(g);
    object->Update(0.0);
    device.ClearRecords();
    object->Draw(layer);
    EXPECT_TRUE(device.Draws().empty());
  }
}

TEST(StaticAnimationEffect, WithoutEffect116NothingIsDrawn) {
  gfx::RecordingDevice device(640, 360);
  EffectScope scope(&device);
  RegisterSceneClasses();
  ZQ_2D_Light layer;
  // The layer gets an image and the animation a texture, a size and a rectangle, which leaves the
  // effect as the one thing lacking.
  layer.SetImage(Picture(NamedTexture(device, "picture"), 640, 360));
  ZQ_StaticAnimation still;
  still.ImageLinks() = {SizedPicture(scope.manager, animation_test::kFrames, {NamedTexture(device, "f0")}, 32, 16)};
  still.Rectangle().SetCentered(64, 32, Vec3(200, 100, 0));
  // The first link names the effect by its usual key, which finds nothing in this scope; the
  // second is a default key.
  for (const FileLinkKey& link : {FileLinkKey{u"common_res.dll", ZQ_StaticAnimation::kEffectId}, FileLinkKey{}}) {
    still.EffectLink().SetKey(link);
    auto object = RenderObjectOf(still);
    object->Update(0.0);
    device.ClearRecords();
    object->Draw(layer);
    EXPECT_TRUE(device.Draws().empty()) << "the document carries no effect 116";
  }
}

}  // namespace
