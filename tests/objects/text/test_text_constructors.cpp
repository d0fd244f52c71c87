// The text constructors on the recording device: the static quad and its
// draw, the scroll of each mode with its shift as the effect gets it, the
// sound answers to an off line, a period of 0, a mode out of range, a text
// size of 0 and days of play; the link's hit test and pointer answers; a
// new object's key and centre; the picture stored at the object's size;
// and our effect standing in for a linked one that cannot serve.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "objects/objects_classes.h"
#include "platform/gfx/recording_device.h"
#include "scene/objects/pointer_hooks.h"
#include "scene/render/render_context.h"
#include "scene/scene_classes.h"
#include "tests/common/test_time_line.h"
#include "tests/objects/text/text_test_util.h"

namespace {

using sprite_test::MakeObj;
using sprite_test::SpriteScope;

struct Box {
  float left, top, right, bottom;
};

// Where the draw put its quad, in scene pixels.
Box QuadBox(const gfx::RecordedDraw& d) {
  // Starts inside out, so the first vertex sets all four sides; a draw without vertices would
  // leave it that way.
  Box b{1e9f, 1e9f, -1e9f, -1e9f};
  for (const DX_V::PCT& v : d.Vertices<DX_V::PCT>()) {
    b.left = std::min(b.left, v.x);
    b.top = std::min(b.top, v.y);
    b.right = std::max(b.right, v.x);
    b.bottom = std::max(b.bottom, v.y);
  }
  return b;
}

// The members are built in the order they stand: the scope takes the device's address and the
// picture is made on the device, so the device has to come first. It is also destroyed last.
struct TextObjects : ::testing::Test {
  gfx::RecordingDevice device{1920, 1080};
  SpriteScope scope{&device};
  ZQ_2D_Light layer;
  TextureRef picture = text_test::TextPicture(device);

  TextObjects() {
    RegisterSceneClasses();
    RegisterObjectsClasses();
    // Puts our text effect into the document, where the tests expect it as common_res.dll:3013; a
    // text whose own link serves no effect is drawn with it.
    text_test::CarryTextEffect(scope.manager);
  }

  // A text of w x h at (200, 100) whose picture the document stores.
  template <class T>
  T Text(unsigned w = 300, unsigned h = 40) {
    T text;
    text.Centre().SetValue(math::Vec3(200, 100, 0));
    text.Width().SetValue(w);
    text.Height().SetValue(h);
    // Stored under this text's key, so a test that gives the text another key has to store the
    // picture again.
    text_test::StorePicture(scope.manager, text, picture);
    return text;
  }

  // The draws of one frame.
  std::vector<gfx::RecordedDraw> Draw(ZQ_FXObj& obj) {
    // Drops what earlier frames recorded, so the count of draws is that of this frame alone.
    device.ClearRecords();
    obj.Draw(layer);
    return device.Draws();
  }

  // The scrolling text's shift as its draw sets it.
  std::vector<float> DrawnShift(ZQ_FXObj& obj) {
    const std::vector<gfx::RecordedDraw> draws = Draw(obj);
    if (draws.size() != 1) {
      // ASSERT_EQ cannot be used in a function that returns a value, so the failure is added by
      // hand and an empty shift goes back to the caller.
      ADD_FAILURE() << draws.size() << " draws";
      return {};
    }
    return draws[0].effectFloats.at("TexShift");
  }
};

TEST_F(TextObjects, AStaticTextIsOneDrawOfItsQuadWithItsPicture) {
  auto obj = MakeObj<ZQ_FXObj>(Text<ZQ_StaticTextConstructor>());
  obj->Update(0.1);
  const std::vector<gfx::RecordedDraw> draws = Draw(*obj);
  ASSERT_EQ(draws.size(), 1u) << "drawn by the text alone, not again by the render object";
  const gfx::RecordedDraw& d = draws[0];
  EXPECT_TRUE(d.indexed);
  EXPECT_EQ(d.primitiveCount, 2u);
  EXPECT_EQ(d.effect, "common_res.dll:3013");
  EXPECT_EQ(d.technique, "CommonVretexColor");
  EXPECT_EQ(d.effectTextures.at("Texture1"), picture);
  const Box box = QuadBox(d);
  // The quad lies around its centre (200, 100) with half of 300 x 40 on each side: 200 - 150 = 50
  // and 200 + 150 = 350 across, 100 - 20 = 80 and 100 + 20 = 120 down.
  EXPECT_EQ(box.left, 50.0f);
  EXPECT_EQ(box.top, 80.0f);
  EXPECT_EQ(box.right, 350.0f);
  EXPECT_EQ(box.bottom, 120.0f);
  for (const DX_V::PCT& v : d.Vertices<DX_V::PCT>()) EXPECT_EQ(v.diffuse, 0xFFFF0000u) << "red at full opacity";
  using gfx::TextureStageState;
  // Texture times vertex colour in both colour and alpha, so the picture takes the sprite's colour
  // and fades with it.
  EXPECT_EQ(d.state.Stage(0, TextureStageState::ColorOp), uint32_t(gfx::TextureOp::Modulate));
  EXPECT_EQ(d.state.Stage(0, TextureStageState::AlphaOp), uint32_t(gfx::TextureOp::Modulate));
  EXPECT_EQ(d.state.Stage(0, TextureStageState::ColorArg1), uint32_t(gfx::TextureArg::Texture));
  EXPECT_EQ(d.state.Stage(0, TextureStageState::ColorArg2), uint32_t(gfx::TextureArg::Diffuse));
  EXPECT_EQ(d.state.Render(gfx::RenderState::DestBlend), uint32_t(gfx::Blend::InvSrcAlpha));
}

TEST_F(TextObjects, TheQuadFadesWithItsTimeLine) {
  ZQ_StaticTextConstructor text = Text<ZQ_StaticTextConstructor>();
  text.Opacity().SetValue(20);  // alpha byte 204
  InstallTestTimeLine(text.Timing(), 0.5f);
  auto obj = MakeObj<ZQ_FXObj>(text);
  obj->Update(0.1);
  const std::vector<gfx::RecordedDraw> draws = Draw(*obj);
  ASSERT_EQ(draws.size(), 1u);
  // The line's 0.5 scales the alpha byte: 204 * 0.5 = 102, read from the top eight bits of the
  // vertex colour.
  EXPECT_EQ(draws[0].Vertex<DX_V::PCT>(0).diffuse >> 24, 102u);
}

TEST_F(TextObjects, WithoutAPictureNothingIsDrawn) {
  ZQ_StaticTextConstructor text;
  text.Width().SetValue(300);
  text.Height().SetValue(40);
  auto obj = MakeObj<ZQ_FXObj>(text);
  EXPECT_FALSE(static_cast<const ZQ_StaticTextConstructor&>(obj->Control()).TextTexture());
  obj->Update(0.1);
  EXPECT_TRUE(Draw(*obj).empty());
}

TEST_F(TextObjects, AVerticalScrollMovesByStepOverPeriodAndIsInPlaceAtAWholeOffset) {
  ZQ_ScrollingTextConstructor text = Text<ZQ_ScrollingTextConstructor>();
  text.Period().SetValue(10);
  auto obj = MakeObj<ZQ_FXObj>(text);
  // 25 steps of 0.1 s are 2.5 s of a 10 s period, an offset of 0.25.
  for (int i = 1; i <= 25; ++i) obj->Update(0.1 * i);
  const std::vector<gfx::RecordedDraw> draws = Draw(*obj);
  ASSERT_EQ(draws.size(), 1u);
  EXPECT_EQ(draws[0].technique, "ScrollText");
  EXPECT_EQ(draws[0].effectTextures.at("Texture1"), picture);
  const std::vector<float> shift = draws[0].effectFloats.at("TexShift");
  ASSERT_EQ(shift.size(), 2u);
  EXPECT_EQ(shift[0], 0.0f);
  // The shift runs three units per cycle: 3 * offset - 1 for an offset above 0 and 3 * offset + 1
  // otherwise. Here 3 * 0.25 - 1 = -0.25.
  EXPECT_NEAR(shift[1], -0.25f, 1e-5);

  // Steps of an eighth of the period reach a whole offset exactly.
  text.Period().SetValue(1);
  auto whole = MakeObj<ZQ_FXObj>(text);
  // An eighth has an exact binary form, so the eight steps add up to exactly 1 and the offset is
  // back at 0. That allows the exact comparisons below, where steps of 0.1 would need a tolerance.
  for (int i = 1; i <= 8; ++i) whole->Update(0.125 * i);
  // An offset of 0 takes the + 1 side, hence a vertical shift of 1.
  EXPECT_EQ(DrawnShift(*whole), (std::vector<float>{0.0f, 1.0f}));
  EXPECT_EQ(static_cast<const ZQ_ScrollingTextConstructor&>(whole->Control()).VOffset(), 0.0f);
}

TEST_F(TextObjects, EachModeMovesItsOffset) {
  // The offsets start at u = 1/3 and v = 0, and half a cycle is added or taken away on the axis of
  // the mode. Mode 3 goes from 1/3 to 1/3 - 1/2 = -1/6, whose shift is 3 * -1/6 + 1 = 0.5; mode 2
  // reaches 5/6 and 3 * 5/6 - 1 = 1.5.
  const struct {
    int mode;
    float u, v;  // offsets after 50 frames of 0.01 of a cycle
    float uShift, vShift;
  } cases[] = {
      {0, 1.0f / 3, 0.5f, 0.0f, 0.5f},
      {1, 1.0f / 3, -0.5f, 0.0f, -0.5f},
      {2, 5.0f / 6, 0.0f, 1.5f, 0.0f},
      {3, -1.0f / 6, 0.0f, 0.5f, 0.0f},
      {7, 1.0f / 3, 0.5f, 0.0f, 0.5f},  // as mode 0
      {-1, 1.0f / 3, 0.5f, 0.0f, 0.5f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    ZQ_ScrollingTextConstructor text = Text<ZQ_ScrollingTextConstructor>();
    text.Period().SetValue(10);
    text.Mode().SetValue(c.mode);
    auto obj = MakeObj<ZQ_FXObj>(text);
    // A frame at time 0 readies the sprite for drawing without moving the offsets, so the drawn
    // shift is the starting one.
    obj->Update(0.0);
    const std::vector<float> start = DrawnShift(*obj);
    ASSERT_EQ(start.size(), 2u);
    // The horizontal modes move u, which starts at 1/3 and so at a shift of 3 * 1/3 - 1 = 0. The
    // vertical modes move v, which starts at 0 with a shift of 1, so they do not begin in place.
    if (c.mode == 2 || c.mode == 3) {
      EXPECT_NEAR(start[0], 0.0f, 1e-5) << "a new object starts in place";
    }
    for (int i = 1; i <= 50; ++i) obj->Update(0.1 * i);
    const auto& scrolled = static_cast<const ZQ_ScrollingTextConstructor&>(obj->Control());
    EXPECT_NEAR(scrolled.UOffset(), c.u, 1e-5);
    EXPECT_NEAR(scrolled.VOffset(), c.v, 1e-5);
    const std::vector<float> shift = DrawnShift(*obj);
    ASSERT_EQ(shift.size(), 2u);
    EXPECT_NEAR(shift[0], c.uShift, 1e-4);
    EXPECT_NEAR(shift[1], c.vShift, 1e-4);
  }
}

TEST_F(TextObjects, AnOffLineHoldsBothOffsetsAtZeroAndAPeriodOfZeroStandsStill) {
  {
    ZQ_ScrollingTextConstructor text = Text<ZQ_ScrollingTextConstructor>();
    text.Period().SetValue(10);
    text.Mode().SetValue(2);
    // The reference is kept because the object made from the text plays on this same line: the
    // SetState below has to reach it.
    TestTimeLine& line = InstallTestTimeLine(text.Timing(), 0.0f, TPX_Timing::kOff);
    auto obj = MakeObj<ZQ_FXObj>(text);
    const auto& scrolled = static_cast<const ZQ_ScrollingTextConstructor&>(obj->Control());
    for (int i = 1; i <= 5; ++i) obj->Update(0.1 * i);
    // The off line sets u to 0 as well, not back to its starting 1/3.
    EXPECT_EQ(scrolled.UOffset(), 0.0f);
    EXPECT_EQ(scrolled.VOffset(), 0.0f);
    EXPECT_EQ(scrolled.UShift(), 1.0f) << "out of the box";
    line.SetState(TPX_Timing::kOn);
    obj->Update(0.6);
    // One frame of 0.1 s in a 10 s period adds 0.01 to the 0 the off line left; going on from 1/3
    // would give about 0.343.
    EXPECT_NEAR(scrolled.UOffset(), 0.01f, 1e-6) << "on again from 0";
  }
  {
    // Also on a stopped clock.
    ZQ_ScrollingTextConstructor text = Text<ZQ_ScrollingTextConstructor>();
    // With a speed of 0 no time passes for the text, so the offset cannot get to 0 by scrolling:
    // only the off state can put it there.
    text.Speed().SetValue(0);
    TestTimeLine& line = InstallTestTimeLine(text.Timing());
    auto obj = MakeObj<ZQ_FXObj>(text);
    obj->Update(0.1);
    line.SetState(TPX_Timing::kOff);
    obj->Update(0.2);
    EXPECT_EQ(static_cast<const ZQ_ScrollingTextConstructor&>(obj->Control()).UOffset(), 0.0f);
  }
  {
    ZQ_ScrollingTextConstructor text = Text<ZQ_ScrollingTextConstructor>();
    // The period is left as a new text has it. The line is on here, so the offsets keep their
    // starting 1/3 and 0 and are not cleared.
    text.Mode().SetValue(0);
    auto obj = MakeObj<ZQ_FXObj>(text);
    for (int i = 1; i <= 5; ++i) obj->Update(0.1 * i);
    const auto& still = static_cast<const ZQ_ScrollingTextConstructor&>(obj->Control());
    EXPECT_FLOAT_EQ(still.UOffset(), 1.0f / 3.0f);
    EXPECT_EQ(still.VOffset(), 0.0f);
    EXPECT_EQ(DrawnShift(*obj), (std::vector<float>{0.0f, 1.0f}));
  }
}

TEST_F(TextObjects, TheBoxShowsThePictureAtTheTextsOwnSize) {
  // The end coordinate is the box's size over the text's, for each axis by itself: the box is 300
  // x 40, so a text of 150 x 20 gives 2 and 2, and one of 600 x 40 gives 0.5 and 1.
  const struct {
    float textWidth, textHeight;
    float uEnd, vEnd;
  } cases[] = {
      {150.0f, 20.0f, 2.0f, 2.0f},
      {600.0f, 40.0f, 0.5f, 1.0f},
      {0.0f, -5.0f, 1.0f, 1.0f},  // no size: the picture once
      {std::numeric_limits<float>::infinity(), std::nanf(""), 1.0f, 1.0f},
      {1e-40f, 20.0f, 1.0f, 2.0f},  // the ratio would not be finite
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.textWidth);
    ZQ_ScrollingTextConstructor text = Text<ZQ_ScrollingTextConstructor>();
    text.SetTextSize(c.textWidth, c.textHeight);
    auto obj = MakeObj<ZQ_FXObj>(text);
    obj->Update(0.1);
    const std::vector<gfx::RecordedDraw> draws = Draw(*obj);
    ASSERT_EQ(draws.size(), 1u);
    // Vertex 2 is the quad's lower right: (uEnd, vEnd).
    const DX_V::PCT corner = draws[0].Vertex<DX_V::PCT>(2);
    EXPECT_EQ(corner.u, c.uEnd);
    EXPECT_EQ(corner.v, c.vEnd);
    // Vertex 1 is the upper left corner, which stays at (0, 0) whatever the text's size.
    EXPECT_EQ(draws[0].Vertex<DX_V::PCT>(1).u, 0.0f);
    EXPECT_EQ(draws[0].Vertex<DX_V::PCT>(1).v, 0.0f);
  }
}

TEST_F(TextObjects, EverySpriteMovesTheTextSoNSpritesScrollNTimesAsFast) {
  // Each sprite's update adds the step of 0.1 to the one offset they share. One sprite gives 3 *
  // 0.1 - 1 = -0.7, three give 3 * 0.3 - 1 = -0.1.
  const struct {
    unsigned count;
    float vShift;  // after 1 s of a 10 s period
  } cases[] = {
      {1u, -0.7f},  // an offset of 0.1
      {3u, -0.1f},  // 0.3
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.count);
    ZQ_ScrollingTextConstructor text = Text<ZQ_ScrollingTextConstructor>();
    text.Period().SetValue(10);
    text.SpriteCount().SetValue(c.count);
    auto obj = MakeObj<ZQ_FXObj>(text);
    for (int i = 1; i <= 10; ++i) obj->Update(0.1 * i);
    EXPECT_NEAR(static_cast<const ZQ_ScrollingTextConstructor&>(obj->Control()).VShift(), c.vShift, 1e-5);
  }
}

TEST_F(TextObjects, TenDaysOfPlayStillMoveTheShiftByEachStep) {
  ZQ_ScrollingTextConstructor text = Text<ZQ_ScrollingTextConstructor>();
  text.Period().SetValue(10);
  auto obj = MakeObj<ZQ_FXObj>(text);
  const auto& scrolled = static_cast<const ZQ_ScrollingTextConstructor&>(obj->Control());
  // 864000 s. Floats of that size lie 0.0625 s apart, so a clock kept in a float would lose the
  // steps of 0.03 s or make them uneven.
  const double tenDays = 10.0 * 24 * 3600;
  obj->Update(tenDays);
  for (int i = 1; i <= 40; ++i) {
    const float before = scrolled.VShift();
    obj->Update(tenDays + 0.03 * i);
    float moved = scrolled.VShift() - before;
    // Over a cycle the shift climbs from -1 to 2 and then drops by 3, so adding 3 gives back the
    // step that was made.
    if (moved < -1.0f) moved += 3.0f;  // through a whole offset
    // 0.03 s of a 10 s period is 0.003 of a cycle, and the shift moves three times that.
    ASSERT_NEAR(moved, 3 * 0.003f, 1e-4) << i;
  }
}

// --- the link ------------------------------------------------------------------------------

int g_hands = 0;
void CountHands(PointerCursor cursor) { g_hands += cursor == PointerCursor::Hand; }

struct Links : TextObjects {
  Links() {
    // Window pixels are scene pixels.
    scope.context.SetupView(0, 0, 1920, 1080, 1920, 1080, 1920, 1080, kPictureFit, false);
    // With a scale of 1 and a picture quad as large as the window, the pointer positions in these
    // tests can be given in the same numbers as the text's centre.
    SceneSettings& s = scope.manager.Settings();
    s.xScale = s.yScale = 1.0f;
    s.pictureQuad.SetRect(1920.0f, 1080.0f);
    g_hands = 0;
    SetPointerCursorFn(&CountHands);
  }
  // The hook is global too; left set, it would go on counting in whatever test runs next.
  ~Links() override { SetPointerCursorFn(nullptr); }
};

TEST_F(Links, TheHitTestTakesHalfTheSizeInWholePixelsEdgesIncluded) {
  // Odd sizes show the whole-pixel halving: 301 / 2 gives 150 and 41 / 2 gives 20, so the hits run
  // from 50 to 350 and from 80 to 120. Halves of 150.5 and 20.5 would take in 49.5 and 79.5, which
  // have to miss.
  const ZQ_TextLinkConstructor link = Text<ZQ_TextLinkConstructor>(301, 41);
  for (float x : {50.0f, 200.0f, 350.0f}) EXPECT_TRUE(link.HitTest(x, 100.0f)) << x;
  for (float x : {49.5f, 350.5f}) EXPECT_FALSE(link.HitTest(x, 100.0f)) << x;
  for (float y : {80.0f, 120.0f}) EXPECT_TRUE(link.HitTest(200.0f, y)) << y;
  for (float y : {79.5f, 120.5f}) EXPECT_FALSE(link.HitTest(200.0f, y)) << y;
  // The point is the text's own centre, so only the class can be the reason for the miss.
  EXPECT_FALSE(Text<ZQ_StaticTextConstructor>().HitTest(200.0f, 100.0f)) << "only the link is a link";
}

TEST_F(Links, AHoverOverItAsksForTheHandAndAClickOnlyReportsTheHit) {
  ZQ_TextLinkConstructor link = Text<ZQ_TextLinkConstructor>(301, 41);
  link.LinkValue().SetValue(5);
  text_test::ExpectLinkAnswersOverItsBox(link, g_hands);

  SetPointerCursorFn(nullptr);
  EXPECT_EQ(link.OnMouseHover(200, 100), 1) << "no host: the hover still answers";
}

TEST_F(Links, WhileItsLineIsOffTheLinkAnswersNothing) {
  ZQ_TextLinkConstructor link = Text<ZQ_TextLinkConstructor>(301, 41);
  TestTimeLine& line = InstallTestTimeLine(link.Timing(), 0.0f, TPX_Timing::kOff);
  EXPECT_EQ(link.OnMouseHover(200, 100), 0);
  EXPECT_FALSE(link.OnMouseClick(200, 100));
  EXPECT_EQ(g_hands, 0);
  // Off is the only state that silences the link; one that is still fading in or out takes clicks
  // as a fully shown one does.
  for (int32_t state : {TPX_Timing::kFadingIn, TPX_Timing::kFadingOut, TPX_Timing::kOn}) {
    line.SetState(state);
    EXPECT_TRUE(link.OnMouseClick(200, 100)) << state;
  }
}

// --- loading, saving, the effect ---------------------------------------------------------------

TEST_F(TextObjects, ANewObjectGetsANewKeyAndTheScenesMiddleAndAReadOneKeepsBoth) {
  for (bool keep : {true, false}) {
    SCOPED_TRACE(keep);
    ZQ_StaticTextConstructor text = Text<ZQ_StaticTextConstructor>();
    text.TextKey() = GuidLink(*plat::Guid::Parse(text_test::kKeyText), u"title", false);
    // Text() stored the picture under the key the text had then, so it is stored once more under
    // the new one.
    text_test::StorePicture(scope.manager, text, picture);
    // The flag decides what making the object does: set, the key and centre stay as they are;
    // clear, both are replaced.
    text.SetKeepGuid(keep);
    auto obj = MakeObj<ZQ_FXObj>(text);
    const auto& loaded = static_cast<const ZQ_StaticTextConstructor&>(obj->Control());
    // Set in both cases once the object is made, so a text that has just got its new key counts as
    // one to keep from then on.
    EXPECT_TRUE(loaded.KeepGuid());
    if (keep) {
      EXPECT_EQ(loaded.TextKey().guid.ToString(), text_test::kKeyText);
      EXPECT_EQ(loaded.TextKey().name, u"title");
      EXPECT_EQ(loaded.Centre().Value(), math::Vec3(200, 100, 0));
      EXPECT_EQ(loaded.TextTexture(), picture);
    } else {
      EXPECT_NE(loaded.TextKey().guid.ToString(), text_test::kKeyText);
      EXPECT_TRUE(loaded.TextKey().name.empty());
      EXPECT_TRUE(loaded.TextKey().created);
      // The middle of the 1920 x 1080 scene in place of (200, 100).
      EXPECT_EQ(loaded.Centre().Value(), math::Vec3(960, 540, 0));
      EXPECT_FALSE(loaded.TextTexture()) << "nothing stored under the new key";
    }
  }
}

TEST_F(TextObjects, SavingStoresThePictureAtTheObjectsSizeUnderItsKey) {
  auto obj = MakeObj<ZQ_FXObj>(Text<ZQ_StaticTextConstructor>(300, 40));
  const ZQ_ABObj_Constructor& loaded = *obj->Constructor();
  RoundTrip trip;
  // Saving also acts on the document: it replaces the picture stored under the text's key with a
  // copy scaled to the object's width and height.
  loaded.Save(trip.writer);
  const TextureRef& stored =
      scope.manager.GetGuidTexture(static_cast<const ZQ_StaticTextConstructor&>(loaded).TextKey().guid);
  ASSERT_TRUE(stored);
  // A different texture from the one the test handed in, in the same format.
  EXPECT_NE(stored, picture);
  EXPECT_EQ(stored->Width(), 300u);
  EXPECT_EQ(stored->Height(), 40u);
  EXPECT_EQ(stored->GetFormat(), picture->GetFormat());

  // Without a picture, or without a size, what the document stores stays.
  ZQ_StaticTextConstructor bare = Text<ZQ_StaticTextConstructor>(0, 40);
  auto sizeless = MakeObj<ZQ_FXObj>(bare);
  RoundTrip again;
  sizeless->Constructor()->Save(again.writer);
  EXPECT_EQ(scope.manager.GetGuidTexture(bare.TextKey().guid), picture);
}

TEST_F(TextObjects, OurEffectStandsInForALinkedOneThatCannotServe) {
  sprite_test::CarryEffect(scope.manager, 77, sprite_test::EffectSource("waves.fx"));
  sprite_test::CarryEffect(scope.manager, 60000, sprite_test::EffectSource("common.fxh"));
  sprite_test::CarryEffect(scope.manager, 700, sprite_test::EffectSource("text_sprite.fx"));
  // A linked effect is used only if it is found and has the text techniques; in the other cases
  // the text is drawn with our own. The last row shows that a link which can serve is not
  // overruled.
  const struct {
    FileLinkKey link;
    std::string drawnWith;
  } cases[] = {
      {{u"", 0}, "common_res.dll:3013"},
      {{u"common_res.dll", 4321}, "common_res.dll:3013"},  // an id the module lacks
      {{u"common_res.dll", 77}, "common_res.dll:3013"},    // waves: neither technique
      {{u"common_res.dll", 700}, "common_res.dll:700"},    // the document's own text effect
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.drawnWith);
    ZQ_StaticTextConstructor still = Text<ZQ_StaticTextConstructor>();
    ZQ_ScrollingTextConstructor scrolling = Text<ZQ_ScrollingTextConstructor>();
    ZQ_TextLinkConstructor link = Text<ZQ_TextLinkConstructor>();
    // The braced list needs one pointer type, so the two derived texts are cast to their base;
    // MakeObj is still expected to draw each of them.
    for (ZQ_StaticTextConstructor* text : {&still, static_cast<ZQ_StaticTextConstructor*>(&scrolling),
                                           static_cast<ZQ_StaticTextConstructor*>(&link)}) {
      text->EffectLink().SetKey(c.link);
      auto obj = MakeObj<ZQ_FXObj>(*text);
      obj->Update(0.1);
      const std::vector<gfx::RecordedDraw> draws = Draw(*obj);
      ASSERT_EQ(draws.size(), 1u);
      EXPECT_EQ(draws[0].effect, c.drawnWith);
    }
  }
}

TEST_F(TextObjects, WithoutEitherEffectNothingIsDrawn) {
  SpriteScope bare(&device);  // a document without our effect
  // Built by hand because Text() would store the picture in the fixture's document, which has our
  // effect. With size and picture present, the effect is all that is lacking.
  ZQ_StaticTextConstructor text;
  text.Width().SetValue(300);
  text.Height().SetValue(40);
  text_test::StorePicture(bare.manager, text, picture);
  auto obj = MakeObj<ZQ_FXObj>(text);
  EXPECT_FALSE(static_cast<const ZQ_StaticTextConstructor&>(obj->Control()).GetEffect());
  obj->Update(0.1);
  EXPECT_TRUE(Draw(*obj).empty());
}

}  // namespace
