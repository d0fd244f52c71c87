// The sprite animation text export of the sprite render objects: key
// frames on the first and last call, when a group is full and when the
// time line's state changes; each sprite's entry through the view, its
// transform the inverse of its signed axes, its opacity from the vertex
// colour; numbers the same in every locale and never "nan" or "inf".
#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <limits>
#include <memory>
#include <string>

#include "objects/sprites/sprite_export.h"
#include "platform/gfx/recording_device.h"
#include "tests/objects/sprites/sprite_test_util.h"

namespace {

using sprite_test::TestSprites;

// Compares whole strings, so spacing, separators and rounding are part of what is tested. Made
// puts the first sprite into one known pose, kEntry is the text of that pose, and the tests change
// an input and compare again. Sprites() asks for the sprite list directly and keeps nothing
// between calls, while ExportText gathers segments and key frames in a TextExportState that has to
// be handed on from call to call. The line pointer sets the state and value of the object made
// last.
struct SpriteExport : ::testing::Test {
  // The render object of c with its first sprite at (100, 50, 0), half
  // sizes 20 and 10, default axes, alpha byte 128, on a test time line.
  template <class Obj = ZQ_SpriteArrayObj>
  std::unique_ptr<Obj> Made(const ZQ_ParticleSystemCtrl& c) {
    std::unique_ptr<Obj> obj = sprite_test::MakeObj<Obj>(c);
    // The time line goes into this object's own timing, so a later Made moves line to the new
    // object and the earlier one can no longer be driven through it.
    line = &InstallTestTimeLine(obj->Control().Timing());
    SpriteParticle& s = obj->Sprites().front();
    s.position = {100, 50, 0};
    s.halfWidth = 20;
    s.halfHeight = 10;
    s.xAxis = {1, 0, 0};
    s.yAxis = {0, 1, 0};
    s.color = 0x80FFFFFFu;
    return obj;
  }
  static std::string Sprites(const ParticleGeomArray& g) {
    std::string text;
    g.ExportSprites(text);
    return text;
  }

  gfx::RecordingDevice device;
  // Declared after device, whose address it takes: members are destroyed in reverse order, so the
  // device outlives the scope.
  sprite_test::SpriteScope scope{&device};
  TestTimeLine* line = nullptr;
};

// The corner is the centre less the half sizes, 100 - 20 = 80 and 50 - 10 = 40; the size is twice
// the halves; the opacity is 0x80 / 255 = 128 / 255 = 0.501961.
constexpr const char* kEntry = "{x:80,y:40,cx:40,cy:20,tr:[1,0,0,0,1,0],a:0.501961},";

TEST_F(SpriteExport, KeyFramesComeEveryElevenFramesOnAStateChangeAndAtTheEnd) {
  const std::string frame = std::string("[ ") + kEntry + " ],";
  // A segment holds its two key frame numbers and its count of calls. In a constant state 25 calls
  // split into 11 + 11 + 3. With the change at call 5 that call still counts in the group it
  // closes, giving 5 + 11 + 9. Three segments need four key frames: the opening one and one at
  // each close.
  const struct {
    const char* name;
    int changeAt;  // the call from which the line is on; 0: always on
    const char* segments;
    int keyFrames;
  } cases[] = {
      {"a constant state", 0, "[ [0,1,11],[1,2,11],[2,3,3] ]", 4},
      {"fading in, then on at call 5", 5, "[ [0,1,5],[1,2,11],[2,3,9] ]", 4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TestSprites sprites;
    std::unique_ptr<ZQ_SpriteArrayObj> obj = Made(sprites);
    ZQ_ABObj& object = *obj;
    TextExportState state;
    for (int call = 1; call <= 25; ++call) {
      line->SetState(c.changeAt == 0 || call >= c.changeAt ? TPX_Timing::kOn : TPX_Timing::kFadingIn);
      object.ExportText(state, call == 25);
    }
    EXPECT_EQ(state.segments, c.segments);
    std::string keys = "[ ";
    for (int k = 0; k < c.keyFrames; ++k) keys += frame;
    EXPECT_EQ(state.keyFrames, keys + " ]");
    // The last segment's number counted from 0, so three segments leave 2.
    EXPECT_EQ(state.segmentNumber, 2);
  }

  // One call, first and last: both lists are closed.
  TestSprites sprites;
  std::unique_ptr<ZQ_SpriteArrayObj> obj = Made(sprites);
  TextExportState once;
  obj->ExportText(once, true);
  EXPECT_EQ(once.segments, "[ [0,1,1] ]");
  EXPECT_EQ(once.keyFrames, "[ " + frame + frame + " ]");
}

TEST_F(SpriteExport, EachSpriteIsWrittenThroughTheViewWithTheInverseOfItsSignedAxes) {
  TestSprites sprites;
  std::unique_ptr<ZQ_SpriteArrayObj> obj = Made(sprites);
  SpriteParticle& s = obj->Sprites().front();
  EXPECT_EQ(Sprites(*obj), std::string("[ ") + kEntry + " ],");

  const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
  // The corner is position - xAxis * halfWidth - yAxis * halfHeight. Turned by 90 degrees that is
  // 100 + 10 = 110 and 50 - 20 = 30. In the last case x is -0.75 - 0.5 = -1.25, written as -1, and
  // y near 3e9 is held at the largest 32-bit integer.
  const struct {
    const char* name;
    void (*change)(SpriteParticle&);
    const char* entry;
  } cases[] = {
      {"a negative half width mirrors the x axis",
       [](SpriteParticle& p) { p.halfWidth = -20; }, "{x:120,y:40,cx:40,cy:20,tr:[-1,0,0,0,1,0],a:0.501961},"},
      {"a half width of 0 keeps the axis",
       [](SpriteParticle& p) { p.halfWidth = 0; }, "{x:100,y:40,cx:0,cy:20,tr:[1,0,0,0,1,0],a:0.501961},"},
      {"turned by 90 degrees",
       [](SpriteParticle& p) { p.xAxis = {0, 1, 0}, p.yAxis = {-1, 0, 0}; },
       "{x:110,y:30,cx:40,cy:20,tr:[0,-1,0,1,0,0],a:0.501961},"},
      {"a singular matrix gives the identity",
       [](SpriteParticle& p) { p.xAxis = {0, 0, 0}; }, "{x:100,y:40,cx:40,cy:20,tr:[1,0,0,0,1,0],a:0.501961},"},
      {"a fraction truncates toward zero, large values stay in range",
       [](SpriteParticle& p) { p.position = {-0.75f, 3e9f, 0}, p.halfWidth = 0.5f, p.halfHeight = -0.25f; },
       "{x:-1,y:2147483647,cx:1,cy:0,tr:[1,0,0,0,-1,0],a:0.501961},"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const SpriteParticle kept = s;
    c.change(s);
    EXPECT_EQ(Sprites(*obj), std::string("[ ") + c.entry + " ],");
    s = kept;
  }

  // Not finite: written as 0, and the matrix as the identity.
  for (float bad : {nan, inf, -inf}) {
    SCOPED_TRACE(bad);
    const SpriteParticle kept = s;
    // One bad component spoils its pair: y and cy are expected as 0 too, although the 50 and the
    // half height of 10 are finite.
    s.position = {bad, 50, 0};
    s.halfWidth = bad;
    s.xAxis = {bad, 0, 0};
    const std::string text = Sprites(*obj);
    EXPECT_EQ(text.find("nan"), std::string::npos) << text;
    EXPECT_EQ(text.find("inf"), std::string::npos) << text;
    EXPECT_EQ(text, "[ {x:0,y:0,cx:0,cy:0,tr:[1,0,0,0,1,0],a:0.501961}, ],");
    s = kept;
  }

  // The opacity follows the time line's value; the sprite count bounds
  // what is written.
  line->SetValue(0.5f);
  // Half of 128 / 255, so the line's value multiplies the vertex alpha.
  EXPECT_NE(Sprites(*obj).find("a:0.25098}"), std::string::npos) << Sprites(*obj);
  obj->Control().SpriteCount().SetValue(3u);
  EXPECT_EQ(obj->Sprites().size(), 3u);
  const std::string three = Sprites(*obj);
  EXPECT_EQ(std::count(three.begin(), three.end(), '{'), 3);
  obj->Control().SpriteCount().SetValue(0u);
  EXPECT_EQ(Sprites(*obj), "[  ],");
}

TEST_F(SpriteExport, AViewThatTranslatesMovesThePlaceAndTheSizeAlike) {
  scope.context.SetupView(10, 20, 1930, 1100, 1920, 1080, 1920, 1080, kPictureFit, false);
  TestSprites sprites;
  std::unique_ptr<ZQ_SpriteArrayObj> obj = Made(sprites);
  // The offset of (10, 20) is added to the corner (80, 40) and to the size (40, 20) as well,
  // giving (90, 60) and (50, 40).
  EXPECT_EQ(Sprites(*obj), "[ {x:90,y:60,cx:50,cy:40,tr:[1,0,0,0,1,0],a:0.501961}, ],");
}

TEST_F(SpriteExport, TheEffectObjectExportsAndTheGlowingObjectWritesNothing) {
  TestSprites sprites;
  std::unique_ptr<ZQ_SpriteArrayObj> plain = Made(sprites);
  sprite_test::TestFX fx;
  std::unique_ptr<ZQ_FXObj> effect = Made<ZQ_FXObj>(fx);
  TextExportState a, b;
  for (int call = 1; call <= 12; ++call) {
    static_cast<ZQ_ABObj&>(*plain).ExportText(a, call == 12);
    static_cast<ZQ_ABObj&>(*effect).ExportText(b, call == 12);
  }
  EXPECT_EQ(b.segments, "[ [0,1,11],[1,2,1] ]");
  EXPECT_EQ(b.segments, a.segments);
  EXPECT_EQ(b.keyFrames, a.keyFrames);

  sprite_test::TestGlow glow;
  std::unique_ptr<ZQ_GlowingObj> glowing = sprite_test::MakeObj<ZQ_GlowingObj>(glow);
  TextExportState none;
  static_cast<ZQ_ABObj&>(*glowing).ExportText(none, true);
  EXPECT_TRUE(none.segments.empty());
  EXPECT_TRUE(none.keyFrames.empty());
}

TEST_F(SpriteExport, TheTextIsTheSameInALocaleWithADecimalComma) {
  TestSprites sprites;
  std::unique_ptr<ZQ_SpriteArrayObj> obj = Made(sprites);
  const std::string inC = Sprites(*obj);
  // Copied into a string because the next setlocale call may overwrite the text the pointer refers
  // to.
  const std::string before = std::setlocale(LC_NUMERIC, nullptr);
  if (!std::setlocale(LC_NUMERIC, "de_DE.UTF-8") && !std::setlocale(LC_NUMERIC, "de_DE")) {
    GTEST_SKIP() << "no German locale installed";
  }
  char comma[16];
  std::snprintf(comma, sizeof comma, "%g", 0.5);
  const std::string inGerman = Sprites(*obj);
  // Restored before the checks, so that a failure cannot leave the comma locale to later tests.
  std::setlocale(LC_NUMERIC, before.c_str());
  EXPECT_STREQ(comma, "0,5") << "the locale writes a comma";
  EXPECT_EQ(inGerman, inC);
}

}  // namespace
