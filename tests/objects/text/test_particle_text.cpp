// The particle texts on the recording device: the draws of the static text
// (Main, the shadow when on, Main again) with our text effect and its
// parameters, the shadow's shift and colour, nothing drawn without both
// techniques; the scroll of each mode from where its crossing starts at the
// rate of the visible phase, and the start again on a line that is off or
// has no visible phase; the link's hit test through the view and its
// pointer answers.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "objects/text/particle_text.h"
#include "scene/objects/pointer_hooks.h"
#include "tests/objects/singles/singles_test_util.h"
#include "tests/objects/text/text_test_util.h"

namespace {

using singles_test::FrameDraws;
using singles_test::Showing;

// Keeps the draw order and repeats, so comparing the result with a list checks which techniques
// ran, how often and in what sequence.
std::vector<std::string> Techniques(const std::vector<gfx::RecordedDraw>& draws) {
  std::vector<std::string> out;
  for (const gfx::RecordedDraw& d : draws) out.push_back(d.technique);
  return out;
}

// Carries the picture but no text effect. Tests of a missing effect and of hit testing need no
// more, and StaticTexts adds the effect for those that draw.
struct ParticleTexts : SystemTest {
  ParticleTexts() : SystemTest(640, 360) { picture = singles_test::CarryTextPicture(scope.manager); }

  // A text on a w x h quad about (200, 100), the picture 256 x 64.
  template <class T>
  T Text(float w = 256, float h = 64) {
    return Showing<T>(picture, w, h, math::Vec3(200, 100, 0));
  }

  ZQ_ImageFileLink picture;
};

// The base constructor has already put the picture into the same scope, so effect and picture are
// both there before a text is attached.
struct StaticTexts : ParticleTexts {
  StaticTexts() { singles_test::CarryTextEffect(scope); }
};

TEST_F(StaticTexts, ItDrawsMainThenTheShadowWhenOnThenMainWithOurTextEffect) {
  // -2 shows that the switch is not compared with 1: a negative value turns the shadow on as well.
  for (int shadow : {0, 1, -2}) {
    SCOPED_TRACE(shadow);
    ZQ_StaticText text = Text<ZQ_StaticText>();
    text.Shadow().SetValue(shadow);
    RunningSystem<ZQ_StaticText> run(text);
    EXPECT_EQ(run->Appearance().EffectLink().Key(), CommonResKey(198)) << "linked as it is saved";
    const std::vector<gfx::RecordedDraw> draws = FrameDraws(device, run.Mech(), 0.1);
    const std::vector<std::string> want =
        shadow ? std::vector<std::string>{"Main", "Shadow", "Main"} : std::vector<std::string>{"Main", "Main"};
    EXPECT_EQ(Techniques(draws), want);
    for (const gfx::RecordedDraw& d : draws) {
      EXPECT_EQ(d.effect, "common_res.dll:198");
      EXPECT_EQ(d.effectTextures.at("Texture"), run->Appearance().CurrentTexture());
      // Two triangles, the whole quad, in each pass.
      EXPECT_EQ(d.primitiveCount, 2u);
    }
    // The shadow pass leaves its own shift in the effect, so the last Main has to set it back to
    // zero or the text would land on its shadow.
    EXPECT_EQ(draws.back().effectFloats.at("Shift"), (std::vector<float>{0, 0}));
  }
}

TEST_F(StaticTexts, TheShadowIsShiftedByItsDistanceInItsDirectionInItsColour) {
  // The shift is in texture units, so a distance in pixels is divided by 256 across and by 64
  // down: 4 gives 4 / 256 = 0.015625 at 0 degrees and 4 / 64 = 0.0625 at 90, negative because 90
  // points up. The colour holds red in its low byte: 0x00FF8040 is red 0x40 = 64, green 0x80 =
  // 128, blue 255. Transparency 50 leaves half of 255, cut to 127, as alpha; 100 leaves none. 450
  // degrees is 360 + 90.
  const struct {
    unsigned angle, distance;
    uint32_t colour;
    unsigned transparency;
    std::vector<float> shift, rgba;
  } cases[] = {
      {0, 4, 0x0000FF, 0, {0.015625f, 0}, {1, 0, 0, 1}},
      {90, 4, 0x0000FF, 0, {0, -0.0625f}, {1, 0, 0, 1}},
      {180, 8, 0x00FF8040, 50, {-0.03125f, 0}, {64 / 255.0f, 128 / 255.0f, 1, 127 / 255.0f}},
      {450, 4, 0x00000000, 100, {0, -0.0625f}, {0, 0, 0, 0}},  // 90 again
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.angle);
    ZQ_StaticText text = Text<ZQ_StaticText>();
    text.Shadow().SetValue(1);
    text.ShadowDirection().SetValue(c.angle);
    text.ShadowDistance().SetValue(c.distance);
    text.ShadowColour().Color().SetValue(c.colour);
    text.ShadowColour().Transparency().SetValue(c.transparency);
    RunningSystem<ZQ_StaticText> run(text);
    const std::vector<gfx::RecordedDraw> draws = FrameDraws(device, run.Mech(), 0.1);
    // Stops the test here if the shadow pass is missing, since draws[1] and draws[2] are read
    // below.
    ASSERT_EQ(draws.size(), 3u);
    const std::vector<float> shift = draws[1].effectFloats.at("Shift");
    ASSERT_EQ(shift.size(), 2u);
    // A tolerance rather than equality: the sine or cosine of a right angle comes out as a tiny
    // number, not exactly zero.
    EXPECT_NEAR(shift[0], c.shift[0], 1e-6f);
    EXPECT_NEAR(shift[1], c.shift[1], 1e-6f);
    const std::vector<float> rgba = draws[1].effectFloats.at("Color");
    ASSERT_EQ(rgba.size(), 4u);
    for (size_t i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(rgba[i], c.rgba[i]) << i;
    EXPECT_EQ(draws[2].effectFloats.at("Shift"), (std::vector<float>{0, 0})) << "the text itself in place";
  }
}

TEST_F(StaticTexts, ItTurnsAndFadesAsAStaticObjectAndSamplesNothing) {
  ZQ_StaticText text = Text<ZQ_StaticText>();
  text.TurnSpeed().SetValue(225u);
  text.Appearance().GlowMode().SetValue(2);
  RunningSystem<ZQ_StaticText> run(text, 1, 0.5f);
  // Five steps of 0.2 s make one second, in which a turn speed of 225 comes to 90 degrees.
  for (int i = 1; i <= 5; ++i) run.Mech().Update(0.2 * i);
  EXPECT_NEAR(run->Angle(), 90.0f, 1e-3f);
  // Corner 0 lies (-128, -32) from the centre (200, 100). A quarter turn takes (x, y) to (-y, x),
  // here (32, -128), which puts the corner at (232, -28).
  const math::Vec3 corner0 = math::TransformCoord(math::Vec3(72, 68, 0), run.Mech().Batch(0)->world);
  EXPECT_NEAR(corner0.x, 232.0f, 1e-3f);
  EXPECT_NEAR(corner0.y, -28.0f, 1e-3f);
  const std::vector<gfx::RecordedDraw> draws = FrameDraws(device, run.Mech(), 1.2);
  ASSERT_EQ(draws.size(), 2u);
  // The vertex colour stays white and only alpha falls, to 0x80 = 128 of 255, about half.
  EXPECT_EQ(draws[0].Vertex<DX_V::PCT>(0).diffuse, 0x80FFFFFFu);
  // Glow mode 2 was set above, yet the text must not ask for a copy of what lies behind it.
  EXPECT_EQ(run.Mech().NeedsBackground(), 0) << "a text draws no glow";
}

TEST_F(ParticleTexts, WithoutAnEffectHavingBothTechniquesOrWithoutAPictureNothingIsDrawn) {
  std::string mainOnly = ShippedEffect("text.fx");
  // Cuts from the Shadow technique to the end of the source, which leaves Main whole as long as it
  // comes first. If the words were not found, erase would throw rather than leave the effect
  // intact.
  mainOnly.erase(mainOnly.find("technique Shadow"));
  // The first two cases have a picture and lack a usable effect; the last has the full effect and
  // lacks the picture. Each condition is thus shown to stop the drawing by itself.
  const struct {
    const char* name;
    const char* source;  // our text effect as the document carries it; null: none
    bool picture;
  } cases[] = {
      {"no effect", nullptr, true},
      {"an effect without Shadow", mainOnly.c_str(), true},
      {"no picture", nullptr, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A scope of its own for each case, so that an effect carried for one case cannot be found by
    // the next.
    ParticleScope local(&device);
    local.CarryParticleEffects();
    if (c.source) local.CarryEffect(ZQ_StaticText::kEffectId, c.source);
    if (!c.picture) singles_test::CarryTextEffect(local);
    ZQ_StaticText text = Text<ZQ_StaticText>();
    if (c.picture) {
      // Replaces the fixture's picture by one carried in the local manager, the one this case's
      // scope works with.
      text.Appearance().ImageSet().MutableValue().frames = {singles_test::CarryTextPicture(local.manager)};
    } else {
      text.Appearance().ImageSet().MutableValue().frames.clear();
    }
    for (int shadow : {0, 1}) {
      text.Shadow().SetValue(shadow);
      RunningSystem<ZQ_StaticText> run(text);
      // An effect without Shadow is refused as a whole, even with the shadow off, when Main alone
      // would be enough. In the last case the effect is held and still nothing is drawn.
      EXPECT_EQ(bool(run->TextEffect()), !c.picture) << shadow;
      EXPECT_TRUE(FrameDraws(device, run.Mech(), 0.1).empty()) << shadow;
    }
  }
}

// --- the scroll ------------------------------------------------------------------------------

struct ScrollingTexts : StaticTexts {
  // A scroller of the mode on a w x h quad, its line visible for visible
  // seconds.
  RunningSystem<ZQ_ScrollingTex> Scroller(int mode, float w, float h, float visible = 4.0f, unsigned speed = 100) {
    // The mode and speed are set before the system is made from the text; the visible time is set
    // afterwards, on the line of the running system.
    ZQ_ScrollingTex text = Text<ZQ_ScrollingTex>(w, h);
    text.Mode().SetValue(mode);
    text.Speed().SetValue(speed);
    RunningSystem<ZQ_ScrollingTex> run(text);
    run.Line().SetVisibleDuration(visible);
    return run;
  }
};

TEST_F(ScrollingTexts, AVisiblePhaseCarriesThePositionFromTheExtentAtItsRate) {
  RunningSystem<ZQ_ScrollingTex> run = Scroller(0, 256, 16);
  // The extent is the part of the texture the quad shows along the scroll: 16 of 64 rows, 0.25.
  EXPECT_FLOAT_EQ(run->ScrollExtent(), 0.25f);
  EXPECT_FLOAT_EQ(run->ScrollPosition(), 0.25f) << "a crossing starts at the extent";
  std::vector<gfx::RecordedDraw> draws;
  for (int i = 1; i <= 10; ++i) draws = FrameDraws(device, run.Mech(), 0.2 * i);
  // A crossing covers the whole picture and the window, 1 + 0.25, in the 4 visible seconds: 1.25 /
  // 4 = 0.3125 a second, negative in mode 0. Two seconds carry the position from 0.25 to 0.25 -
  // 0.625 = -0.375.
  EXPECT_FLOAT_EQ(run->ScrollRate(), -0.3125f);
  EXPECT_NEAR(run->ScrollPosition(), -0.375f, 1e-5f);
  ASSERT_EQ(Techniques(draws), (std::vector<std::string>{"Main"}));
  const std::vector<float> shift = draws[0].effectFloats.at("Shift");
  EXPECT_EQ(shift[0], 0.0f);
  EXPECT_NEAR(shift[1], -0.375f, 1e-5f);
  // In vertex order: lower left, upper left, lower right, upper right. The coordinates stay on the
  // first quarter of the picture; the movement is in Shift alone.
  const struct {
    float u, v;
  } coords[] = {{0, 0.25f}, {0, 0}, {1, 0.25f}, {1, 0}};
  for (uint32_t i = 0; i < 4; ++i) {
    EXPECT_FLOAT_EQ(draws[0].Vertex<DX_V::PCT>(i).u, coords[i].u) << i;
    EXPECT_FLOAT_EQ(draws[0].Vertex<DX_V::PCT>(i).v, coords[i].v) << i;
  }
  EXPECT_EQ(draws[0].Vertex<DX_V::PCT>(1).x, 72.0f) << "corner 0";
  EXPECT_EQ(draws[0].Vertex<DX_V::PCT>(1).y, 92.0f);

  // The system's speed scales the step: half as far at 50 %.
  RunningSystem<ZQ_ScrollingTex> slow = Scroller(0, 256, 16, 4.0f, 50);
  for (int i = 1; i <= 10; ++i) slow.Mech().Update(0.2 * i);
  // 2 s x 0.3125 x 0.5 = 0.3125, and 0.25 - 0.3125 = -0.0625.
  EXPECT_NEAR(slow->ScrollPosition(), -0.0625f, 1e-5f);
}

TEST_F(ScrollingTexts, EachModeStartsWhereItsCrossingEntersAndMovesAlongItsAxis) {
  // On the 128 x 16 quad the extent is 16 / 64 = 0.25 along v and 128 / 256 = 0.5 along u. Modes 0
  // and 2 start at the extent and move down to -1; modes 1 and 3 start at -1 and move up. The
  // unknown modes 7 and -1 act as mode 0.
  const struct {
    int mode;
    float extent, start, rate;
    bool alongU;
  } cases[] = {
      {0, 0.25f, 0.25f, -1.25f / 4, false}, {1, 0.25f, -1.0f, 1.25f / 4, false},
      {2, 0.5f, 0.5f, -1.5f / 4, true},     {3, 0.5f, -1.0f, 1.5f / 4, true},
      {7, 0.25f, 0.25f, -1.25f / 4, false}, {-1, 0.25f, 0.25f, -1.25f / 4, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    RunningSystem<ZQ_ScrollingTex> run = Scroller(c.mode, 128, 16);
    EXPECT_FLOAT_EQ(run->ScrollExtent(), c.extent);
    EXPECT_FLOAT_EQ(run->ScrollPosition(), c.start);
    const std::vector<gfx::RecordedDraw> draws = FrameDraws(device, run.Mech(), 0.2);
    EXPECT_FLOAT_EQ(run->ScrollRate(), c.rate);
    ASSERT_EQ(draws.size(), 1u);
    const std::vector<float> shift = draws[0].effectFloats.at("Shift");
    // The first frame already moves by its 0.2 s: mode 2 goes from 0.5 to 0.5 - 0.2 x 0.375 =
    // 0.425.
    const float moved = c.start + 0.2f * c.rate;
    EXPECT_NEAR(shift[c.alongU ? 0 : 1], moved, 1e-6f);
    EXPECT_EQ(shift[c.alongU ? 1 : 0], 0.0f);
    // Vertex 2, the lower right: the window along the scroll, the whole
    // picture across it.
    EXPECT_FLOAT_EQ(draws[0].Vertex<DX_V::PCT>(2).u, c.alongU ? c.extent : 1.0f);
    EXPECT_FLOAT_EQ(draws[0].Vertex<DX_V::PCT>(2).v, c.alongU ? 1.0f : c.extent);
  }
}

TEST_F(ScrollingTexts, EachAxisTakesItsOwnScaleOfAPictureInALargerTexture) {
  // A 192 x 40 picture kept at its size in a 256 x 64 texture: u scale 0.75, v
  // scale 0.625; the quad is half the picture along the scroll.
  const ZQ_ImageFileLink padded =
      singles_test::CarryPicture(scope.manager, u"padded.png", 192, 40, [](uint32_t, uint32_t) { return true; });
  // The picture's scale takes the place of the 1 of a full texture. In mode 0 the window is 20 of
  // 64 rows, 0.3125, and the path 0.625 + 0.3125 = 0.9375; mode 1 starts at -0.625, not at -1.
  // Across the scroll vertex 2 stops at the picture's edge, u 0.75 or v 0.625, so the padding
  // stays out of view.
  const struct {
    int mode;
    float w, h;
    float extent, start, rate;
    float u2, v2;  // vertex 2
  } cases[] = {
      {0, 192, 20, 0.3125f, 0.3125f, -(0.625f + 0.3125f) / 4, 0.75f, 0.3125f},
      {1, 192, 20, 0.3125f, -0.625f, (0.625f + 0.3125f) / 4, 0.75f, 0.3125f},
      {2, 96, 40, 0.375f, 0.375f, -(0.75f + 0.375f) / 4, 0.375f, 0.625f},
      {3, 96, 40, 0.375f, -0.75f, (0.75f + 0.375f) / 4, 0.375f, 0.625f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    ZQ_ScrollingTex text = Showing<ZQ_ScrollingTex>(padded, c.w, c.h, math::Vec3(200, 100, 0));
    text.Mode().SetValue(c.mode);
    RunningSystem<ZQ_ScrollingTex> run(text);
    run.Line().SetVisibleDuration(4.0f);
    // front() needs a frame to be there, and the expected numbers below hold only for these two
    // scales.
    ASSERT_FALSE(run->Appearance().TextureFrames().empty());
    ASSERT_FLOAT_EQ(run->Appearance().TextureFrames().front().uScale, 0.75f);
    ASSERT_FLOAT_EQ(run->Appearance().TextureFrames().front().vScale, 0.625f);
    EXPECT_FLOAT_EQ(run->ScrollExtent(), c.extent);
    EXPECT_FLOAT_EQ(run->ScrollPosition(), c.start);
    const std::vector<gfx::RecordedDraw> draws = FrameDraws(device, run.Mech(), 0.2);
    EXPECT_FLOAT_EQ(run->ScrollRate(), c.rate);
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_FLOAT_EQ(draws[0].Vertex<DX_V::PCT>(2).u, c.u2);
    EXPECT_FLOAT_EQ(draws[0].Vertex<DX_V::PCT>(2).v, c.v2);
  }
}

TEST_F(ScrollingTexts, ALineWithoutAVisiblePhaseOrOffStartsTheCrossingAgain) {
  // None of these durations gives a crossing to divide by. NaN needs its own case because it fails
  // every ordered comparison, so a plain test for zero or less would let it through.
  for (float visible : {0.0f, -1.0f, std::numeric_limits<float>::infinity(), std::nanf("")}) {
    SCOPED_TRACE(visible);
    RunningSystem<ZQ_ScrollingTex> run = Scroller(0, 256, 16, visible);
    for (int i = 1; i <= 5; ++i) run.Mech().Update(0.2 * i);
    EXPECT_FLOAT_EQ(run->ScrollPosition(), 0.25f) << "it stays at the extent";
  }
  RunningSystem<ZQ_ScrollingTex> run = Scroller(1, 256, 16);
  for (int i = 1; i <= 5; ++i) run.Mech().Update(0.2 * i);
  // Mode 1 climbs from -1 by 0.3125 in the one second.
  EXPECT_NEAR(run->ScrollPosition(), -1.0f + 0.3125f, 1e-5f);
  run.Line().SetState(TPX_Timing::kOff);
  run.Mech().Update(1.2);
  EXPECT_FLOAT_EQ(run->ScrollPosition(), -1.0f) << "off: back to the start";
  // Fading in counts as part of the visible phase, so the scroll runs again. Only the 0.2 s since
  // the update at 1.2 count: 0.2 x 0.3125 = 0.0625.
  run.Line().SetState(TPX_Timing::kFadingIn);
  run.Mech().Update(1.4);
  EXPECT_NEAR(run->ScrollPosition(), -1.0f + 0.0625f, 1e-5f) << "and on from there";
  run->Reset();
  EXPECT_FLOAT_EQ(run->ScrollPosition(), -1.0f);
}

// --- the link ------------------------------------------------------------------------------

int g_hands = 0;
// A plain function with a global count, since the hook is set as a function pointer. The
// comparison adds 1 for the hand and 0 for another cursor.
void CountHands(PointerCursor cursor) { g_hands += cursor == PointerCursor::Hand; }

// The cursor hook is global, so the fixture sets it with a fresh count and takes it away again at
// the end; otherwise later tests would still call CountHands.
struct TextLinks : ParticleTexts {
  TextLinks() {
    g_hands = 0;
    SetPointerCursorFn(&CountHands);
  }
  ~TextLinks() override { SetPointerCursorFn(nullptr); }

  // Corners (50, 80) and (350, 120).
  ZQ_TextLink Link() { return Text<ZQ_TextLink>(300, 40); }
};

TEST_F(TextLinks, TheHitTestTakesTheWindowPointThroughTheViewIntoTheStoredRectangleEdgesIncluded) {
  Show(640, 360);  // window pixels are scene pixels
  ZQ_TextLink link = Link();
  // The box is 200 +- 150 by 100 +- 20. Points on an edge hit; half a pixel outside misses.
  for (float x : {50.0f, 200.0f, 350.0f}) EXPECT_TRUE(link.HitTest(x, 100.0f)) << x;
  for (float x : {49.5f, 350.5f}) EXPECT_FALSE(link.HitTest(x, 100.0f)) << x;
  for (float y : {80.0f, 120.0f}) EXPECT_TRUE(link.HitTest(200.0f, y)) << y;
  for (float y : {79.5f, 120.5f}) EXPECT_FALSE(link.HitTest(200.0f, y)) << y;
  link.SetAngle(45.0f);
  // Turned by 45 degrees the quad would no longer cover this point near its upright corner 0, so a
  // hit shows that the angle is left out.
  EXPECT_TRUE(link.HitTest(51.0f, 81.0f)) << "a turned quad is tested upright";
  EXPECT_FALSE(Text<ZQ_StaticText>().HitTest(200.0f, 100.0f)) << "only the link is a link";

  // A window twice the scene's size: (100, 160) is corner 0.
  scope.context.SetupView(0, 0, 1280, 720, 640, 360, 640, 360, kPictureFit, false);
  EXPECT_TRUE(link.HitTest(100.0f, 160.0f));
  EXPECT_FALSE(link.HitTest(99.0f, 160.0f));
  // Halved, this is corner 3, (350, 120).
  EXPECT_TRUE(link.HitTest(700.0f, 240.0f));
  EXPECT_FALSE(link.HitTest(701.0f, 240.0f));
}

TEST_F(TextLinks, TheHitTestUndoesTheViewThenTheZoom) {
  // A window twice the scene's size and the picture zoomed twice about its
  // middle (320, 180): a scene point p is at 2 x ((p - middle) x 2 + middle)
  // in the window.
  Show(640, 360);
  ZQ_TextLink link = Link();
  scope.context.SetupView(0, 0, 1280, 720, 640, 360, 640, 360, kPictureFit, false);
  scope.context.SetZoomPan(2.0f, 0.0f, 0.0f);
  // (350 - 320) x 2 + 320 = 380, doubled by the view to 760; (120 - 180) x 2 + 180 = 60, doubled
  // to 120. Undoing the zoom before the view would give x = 270 instead. One window pixel is a
  // quarter of a scene unit, so 761 is 350.25, just outside.
  EXPECT_TRUE(link.HitTest(760.0f, 120.0f)) << "corner 3, (350, 120)";
  EXPECT_FALSE(link.HitTest(761.0f, 120.0f));
  EXPECT_FALSE(link.HitTest(760.0f, 121.0f));
  EXPECT_TRUE(link.HitTest(-440.0f, -40.0f)) << "corner 0, (50, 80)";
  EXPECT_FALSE(link.HitTest(-441.0f, -40.0f));
  EXPECT_FALSE(link.HitTest(-440.0f, -41.0f));
  EXPECT_TRUE(link.HitTest(560.0f, 40.0f)) << "(300, 100)";
  scope.context.SetZoomPan(1.0f, 0.0f, 0.0f);
}

TEST_F(TextLinks, AHoverOverItAsksForTheHandAClickOnlyReportsTheHitAndAnOffLineAnswersNothing) {
  Show(640, 360);
  ZQ_TextLink link = Link();
  link.LinkValue().SetValue(5);
  // Puts in a line whose state the test sets by hand, so the answers do not depend on time
  // passing.
  TestTimeLine& line = InstallTestTimeLine(link.Timing());
  text_test::ExpectLinkAnswersOverItsBox(link, g_hands);

  line.SetState(TPX_Timing::kOff);
  EXPECT_EQ(link.OnMouseHover(200, 100), 0);
  EXPECT_FALSE(link.OnMouseClick(200, 100));
  // The one call was made during the check over the box; the hover on the line that is off adds
  // none.
  EXPECT_EQ(g_hands, 1) << "the hook is not called";
  // A link that is still fading in or already fading out takes clicks; only the off state silences
  // it.
  for (int32_t state : {TPX_Timing::kFadingIn, TPX_Timing::kFadingOut}) {
    line.SetState(state);
    EXPECT_TRUE(link.OnMouseClick(200, 100)) << state;
  }
  ZQ_StaticText text = Text<ZQ_StaticText>();
  EXPECT_EQ(text.OnMouseHover(200, 100), 0) << "a static text is no link";
  EXPECT_FALSE(text.OnMouseClick(200, 100));
}

}  // namespace
