// The fire on the recording device: its defaults and records (byte
// fixtures of every version that reads differently), the grid's pattern
// coordinates by zoom, the time line's fade, the colours, the clip planes
// around the draw, the rise of the noise, the vertex transform, and the
// flame layer's draw setting everything itself on the shared effect.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "effects/effects_classes.h"
#include "effects/fire/fire_effect.h"
#include "platform/gfx/effect.h"
#include "platform/gfx/recording_device.h"
#include "scene/scene_classes.h"
#include "scene/timing/time_line.h"
#include "tests/common/test_time_line.h"
#include "tests/effects/effects_test_util.h"

namespace {

// Each test gets a fresh recording device, so draws can be inspected as data: parameters,
// textures, render states and vertices. Tests configure a ZQ_FireFX first and then call
// CreateRenderObject, because the render object draws with its own copy of the effect.
class Fire : public ::testing::Test {
 protected:
  Fire() : device(1280, 720), scope(&device) {
    // The scene and effect classes are registered before any test reads a record, since reading a
    // scene object starts from the class name in its header.
    RegisterSceneClasses();
    RegisterEffectsClasses();
    CarryShippedEffects(scope.manager);
    layer.GetScreenQuad().CreateQuad();
    layer.SetImage(Picture(device.CreateTexture(4, 4, 1, 0, gfx::Format::A8R8G8B8), 1280, 720));
    // The view rectangle matches the 1280 x 720 output, so the view adds no offset or scaling
    // unless a test replaces it.
    layer.SetViewRect(Rect(1280, 720));
  }

  // Draws the render object once; the recorded draws.
  std::vector<gfx::RecordedDraw> DrawOnce(ZQ_ABObj& object) {
    // Records of earlier draws are dropped first, so the count returned belongs to this draw
    // alone. The result is a copy, which lets a test draw again and still compare with the earlier
    // values.
    device.ClearRecords();
    object.Draw(layer);
    return device.Draws();
  }

  // Reaches the effect inside the render object, which holds the loaded textures and the running
  // clock; the ZQ_FireFX the test configured is a separate object. The casts are unchecked, so the
  // object must have been made from a ZQ_FireFX.
  static ZQ_FireFX& CopyOf(const ZQ_ABObj& object) {
    return static_cast<ZQ_FireFX&>(static_cast<const ZQ_BrushObj&>(object).Copy());
  }

  // The declaration order matters: scope takes the device's address, so the device has to be built
  // before it and destroyed after it.
  gfx::RecordingDevice device;
  EffectScope scope;
  ZQ_2D_Light layer;
};

// Compares as many values as want holds and ignores further ones in got, so a parameter recorded
// with padding still matches. The size check comes first because a failed ASSERT leaves this
// helper before anything is indexed out of range; the calling test carries on.
void ExpectFloats(const std::vector<float>& got, std::vector<float> want, float tolerance) {
  ASSERT_GE(got.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) EXPECT_NEAR(got[i], want[i], tolerance) << i;
}

// Shared by freshly constructed effects and those read from old records, so the two cannot drift
// apart. Colours keep red in the lowest byte: 0x0000FFFF is red plus green, hence yellow.
void ExpectDefaults(const ZQ_FireFX& fx) {
  EXPECT_EQ(fx.FirstColour().Value(), 0x0000FFFFu) << "yellow";
  EXPECT_EQ(fx.SecondColour().Value(), 0x000000FFu) << "red";
  EXPECT_EQ(fx.Spare().Value(), 0);
  EXPECT_EQ(fx.PatternImage().Key(), (FileLinkKey{u"common_res.dll", 93}));
  EXPECT_EQ(fx.NoiseImage().Key(), (FileLinkKey{u"common_res.dll", 8}));
  // The results are derived from stored percentages. The cases in this file fit density = stored /
  // 100 - 1 (150 gives 0.5), brightness = stored / 50 (40 gives 0.8) and zoom = stored / 100 (250
  // gives 2.5).
  EXPECT_FLOAT_EQ(fx.Density().Result(), 0.0f);
  EXPECT_FLOAT_EQ(fx.Brightness().Result(), 0.3f);
  EXPECT_FLOAT_EQ(fx.PatternZoom().Result(), 1.0f);
  EXPECT_EQ(fx.EffectLink().Key(), (FileLinkKey{u"common_res.dll", 92}));
}

// The effect base's record of version 2: no corners, no quad option, no
// phase (the fire's own leading fields then stand).
Bytes& EffectBaseRecordV2(Bytes& b, uint32_t speed) {
  // The field order is the format itself. Compared with the version 4 helper, the twelve corner
  // floats and the two 32-bit values after them are absent, and the records below follow directly.
  b.Header(u"ZQ_FX_Constructor", 2).U32(speed).I32(0).Str(kFixtureMaskText).Str(u"").U8(1);
  b.Str(u"common_res.dll").U64(92).U32(50);
  b.Header(u"ZQ_ABObj_Constructor", 4).Str(u"").U32(100);
  b.Header(u"TPX_RenderObjData", 1).Str(kFixtureGuidText);
  return b.Header(u"TPX_SmartTiming", 1).I32(0).I32(0).U32(0).Header(u"TPX_ContinuesTimeLine", 1).Header(u"TPX_Timing", 1);
}

// Reads one object and checks that the record was used up exactly, so a field read too short or
// too long shows here. Returns null after recording a failure, which is why callers assert the
// result before using it.
std::unique_ptr<ZQ_FireFX> ReadFire(const Bytes& b) {
  FixtureReader r(b);
  auto read = r.ar.ReadSceneObject();
  EXPECT_EQ(r.in.BytesLeft(), 0u);
  auto* fire = dynamic_cast<ZQ_FireFX*>(read.get());
  EXPECT_NE(fire, nullptr);
  if (!fire) return nullptr;
  // Ownership passes to the typed pointer only once the cast has succeeded; on the failing path
  // above, read still owns the object and frees it.
  read.release();
  return std::unique_ptr<ZQ_FireFX>(fire);
}

TEST_F(Fire, OldRecordsKeepTheDefaultsAndTheBaseSpeed) {
  for (uint32_t version : {0u, 1u}) {
    SCOPED_TRACE(version);
    Bytes b;
    b.Header(u"ZQ_FireFX", version);
    // The base record follows the fire's header at once, as these versions store no fields of
    // their own. Speed 77 differs from the default 50, so finding it proves that the base part was
    // really read.
    EffectBaseRecord(b, 77, u"common_res.dll", 92);
    auto fire = ReadFire(b);
    ASSERT_TRUE(fire);
    ExpectDefaults(*fire);
    EXPECT_EQ(fire->Speed().Value(), 77u) << "only the base's values";
    ExpectEveryTruncationFails(b);
  }
  ExpectDefaults(ZQ_FireFX());
  ZQ_FireFX fx;
  EXPECT_EQ(fx.Speed().Value(), 50u);
  EXPECT_FLOAT_EQ(fx.Speed().Result(), 1.0f);
}

TEST_F(Fire, VersionTwoFillsCornersAndQuadOptionFromItsLeadingFields) {
  Bytes b;
  b.Header(u"ZQ_FireFX", 2);
  // Corners run top left, bottom left, top right, bottom right, three floats each with y growing
  // downwards. All x and y pairs differ, so a swapped corner is noticed.
  const float corners[12] = {10, 20, 0, 10, 700, 0, 1200, 20, 0, 1200, 700, 0};
  for (float c : corners) b.F32(c);
  b.U32(0x00102030).U32(0x00405060).I32(-4);
  b.Str(u"pictures.dll").U64(11).Str(u"pictures.dll").U64(12);
  b.I32(3);  // the quad option
  b.U32(150).U32(25).U32(200);
  // This base version holds neither corners nor a quad option, so the values checked below can
  // have come only from the fire's own leading fields.
  EffectBaseRecordV2(b, 50);
  auto fire = ReadFire(b);
  ASSERT_TRUE(fire);
  for (int i = 0; i < 4; ++i) {
    const math::Vec3 c = fire->Corners().Corner(i).Value();
    EXPECT_EQ(c.x, corners[3 * i]) << i;
    EXPECT_EQ(c.y, corners[3 * i + 1]) << i;
  }
  EXPECT_EQ(fire->QuadOption().Value(), 3);
  EXPECT_EQ(fire->FirstColour().Value(), 0x00102030u);
  EXPECT_EQ(fire->SecondColour().Value(), 0x00405060u);
  EXPECT_EQ(fire->Spare().Value(), -4);
  EXPECT_EQ(fire->PatternImage().Key(), (FileLinkKey{u"pictures.dll", 11}));
  EXPECT_EQ(fire->NoiseImage().Key(), (FileLinkKey{u"pictures.dll", 12}));
  // The stored 150, 25 and 200 become 1.5 - 1 = 0.5, 25 / 50 = 0.5 and 200 / 100 = 2.
  EXPECT_FLOAT_EQ(fire->Density().Result(), 0.5f);
  EXPECT_FLOAT_EQ(fire->Brightness().Result(), 0.5f);
  EXPECT_FLOAT_EQ(fire->PatternZoom().Result(), 2.0f);
  ExpectEveryTruncationFails(b);
}

TEST_F(Fire, TheNewestRecordIsWrittenAsReadAndLaterVersionsReadTheSame) {
  // Version 3 begins with the colours: corners and quad option now belong to the base record. The
  // lambda returns Bytes by value, so the local buffer is copied out although the helper hands
  // back a reference.
  auto fixture = [](uint32_t version) {
    Bytes b;
    b.Header(u"ZQ_FireFX", version).U32(0x00ABCDEF).U32(0x00123456).I32(9);
    b.Str(u"common_res.dll").U64(7).Str(u"common_res.dll").U64(8).U32(120).U32(40).U32(80);
    return EffectBaseRecord(b, 60, u"common_res.dll", 92);
  };
  const Bytes b = fixture(3);
  auto fire = ReadFire(b);
  ASSERT_TRUE(fire);
  EXPECT_EQ(fire->FirstColour().Value(), 0x00ABCDEFu);
  EXPECT_EQ(fire->Spare().Value(), 9);
  // A tolerance is used because 0.2 is reached by subtracting 1 from 1.2, which loses a little
  // float precision.
  EXPECT_NEAR(fire->Density().Result(), 0.2f, 1e-6f);
  EXPECT_FLOAT_EQ(fire->Brightness().Result(), 0.8f);
  EXPECT_FLOAT_EQ(fire->PatternZoom().Result(), 0.8f);
  RoundTrip rt;
  fire->Save(rt.writer);
  // Saving must reproduce the input byte for byte, which pins the written version number and field
  // order as well as the values.
  EXPECT_EQ(rt.out.Bytes(), b.Data());
  ExpectEveryTruncationFails(b);

  // A version number above the newest known one is not rejected; the fields are read with the
  // version 3 layout.
  auto later = ReadFire(fixture(9));
  ASSERT_TRUE(later);
  EXPECT_EQ(later->PatternImage().Key(), fire->PatternImage().Key());
  EXPECT_EQ(later->PatternZoom().Value(), 80u);
}

TEST_F(Fire, TheRecordRoundTrips) {
  // Neighbouring fields of the same type get different values, so a save and load that disagree on
  // their order cannot pass.
  ZQ_FireFX fx;
  fx.FirstColour().SetValue(0x00010203u);
  fx.SecondColour().SetValue(0x00040506u);
  fx.Spare().SetValue(12);
  fx.PatternImage().SetKey({u"pictures.dll", 3});
  fx.NoiseImage().SetKey({u"pictures.dll", 4});
  fx.Density().SetValue(170);
  fx.Brightness().SetValue(33);
  fx.PatternZoom().SetValue(250);
  fx.Speed().SetValue(80);
  fx.Corners().Corner(3).SetValue({5, 6, 0});
  fx.SetName(u"hearth");
  RoundTrip rt;
  fx.Save(rt.writer);
  auto read = rt.Reader().ReadSceneObject();
  EXPECT_EQ(rt.Left(), 0u);
  // The typed pointer only borrows the object; read keeps ownership until the test ends.
  auto* f = dynamic_cast<ZQ_FireFX*>(read.get());
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->FirstColour().Value(), 0x00010203u);
  EXPECT_EQ(f->SecondColour().Value(), 0x00040506u);
  EXPECT_EQ(f->Spare().Value(), 12);
  EXPECT_EQ(f->PatternImage().Key(), (FileLinkKey{u"pictures.dll", 3}));
  EXPECT_EQ(f->NoiseImage().Key(), (FileLinkKey{u"pictures.dll", 4}));
  EXPECT_FLOAT_EQ(f->Density().Result(), 0.7f);
  EXPECT_FLOAT_EQ(f->Brightness().Result(), 0.66f);
  EXPECT_FLOAT_EQ(f->PatternZoom().Result(), 2.5f);
  EXPECT_EQ(f->Speed().Value(), 80u);
  EXPECT_EQ(f->Corners().Corner(3).Value().x, 5.0f);
  EXPECT_EQ(f->Name(), u"hearth");
}

TEST_F(Fire, ThePatternSpansOneOverTheZoomOfTheRegion) {
  const struct {
    unsigned stored;
    float u;
  } cases[] = {{100, 1.0f}, {200, 0.5f}, {50, 2.0f}, {0, 100.0f}, {1, 100.0f}};
  // The expected width is 100 / stored: 200 gives 0.5 and 50 gives 2. A stored 0 behaves like 1
  // and gives 100, so there is no division by zero.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stored);
    ZQ_FireFX fx;
    fx.PatternZoom().SetValue(c.stored);
    const math::Vec3 corners[4] = {{100, 50, 0}, {100, 650, 0}, {900, 50, 0}, {900, 650, 0}};
    for (int i = 0; i < 4; ++i) fx.Corners().Corner(i).SetValue(corners[i]);
    auto object = fx.CreateRenderObject();
    const auto draws = DrawOnce(*object);
    ASSERT_EQ(draws.size(), 1u);
    const gfx::RecordedDraw& d = draws[0];
    EXPECT_TRUE(d.indexed);
    EXPECT_EQ(d.technique, "Main");
    // Eight cells a side need 9 x 9 = 81 vertices, and two triangles a cell make 8 x 8 x 2 = 128
    // primitives.
    ASSERT_EQ(d.vertexCount, 81u) << "8 x 8 cells";
    EXPECT_EQ(d.primitiveCount, 128u);
    // The corners in the grid's order, positions as stored.
    const uint32_t at[4] = {0, 8, 72, 80};
    // Vertices run down each column of nine, so 8 ends the first column and 72 = 8 x 9 starts the
    // last. Zoom stretches u alone; v stays between 0 and 1.
    const float uv[4][2] = {{0, 0}, {0, 1}, {c.u, 0}, {c.u, 1}};
    for (int i = 0; i < 4; ++i) {
      const auto v = d.Vertex<DX_V::PT>(at[i]);
      EXPECT_EQ(v.x, corners[i].x) << i;
      EXPECT_EQ(v.y, corners[i].y) << i;
      EXPECT_FLOAT_EQ(v.u, uv[i][0]) << i;
      EXPECT_FLOAT_EQ(v.v, uv[i][1]) << i;
    }
  }
}

TEST_F(Fire, TheTimeLineFadesBrightnessAndDensity) {
  ZQ_FireFX fx;
  fx.Timing().SetTimeLine(std::make_unique<TestTimeLine>(0.5f));
  auto object = fx.CreateRenderObject();
  const auto draws = DrawOnce(*object);
  ASSERT_EQ(draws.size(), 1u);
  // Halfway through the fade, density drops from 0 to -0.5, while brightness falls to a quarter,
  // 0.3 x 0.5 x 0.5 = 0.075, and so fades faster than linearly.
  EXPECT_FLOAT_EQ(draws[0].effectFloats.at("Density")[0], -0.5f);
  EXPECT_FLOAT_EQ(draws[0].effectFloats.at("Brightness")[0], 0.075f);

  // Without a time line the configured values arrive unfaded: 150 gives density 0.5 and 40 gives
  // brightness 0.8.
  ZQ_FireFX full;
  full.Density().SetValue(150);
  full.Brightness().SetValue(40);
  auto on = full.CreateRenderObject();
  const auto f = DrawOnce(*on)[0].effectFloats;
  EXPECT_FLOAT_EQ(f.at("Density")[0], 0.5f);
  EXPECT_FLOAT_EQ(f.at("Brightness")[0], 0.8f);
}

TEST_F(Fire, ColoursScenePicturesAndTheClipPlanes) {
  ZQ_FireFX fx;
  auto object = fx.CreateRenderObject();
  const ZQ_FireFX& copy = CopyOf(*object);
  // Both textures must exist before the comparisons below, which would otherwise pass with null on
  // both sides.
  ASSERT_TRUE(copy.PatternTexture());
  ASSERT_TRUE(copy.NoiseTexture());
  // The value is a bit mask, so 3 enables planes 0 and 1. A nonzero start is needed to tell
  // restoring the state from merely clearing it.
  device.SetRenderState(gfx::RenderState::ClipPlaneEnable, 3);
  const auto draws = DrawOnce(*object);
  ASSERT_EQ(draws.size(), 1u);
  const gfx::RecordedDraw& d = draws[0];
  EXPECT_EQ(d.effect, "common_res.dll:92");
  EXPECT_EQ(d.state.Render(gfx::RenderState::ClipPlaneEnable), 0u) << "no clip planes while drawing";
  EXPECT_EQ(device.GetRenderState(gfx::RenderState::ClipPlaneEnable), 3u) << "restored after";
  // ColorK1 is the second colour and ColorK2 is the first minus the second: yellow (1, 1, 0) minus
  // red (1, 0, 0) leaves (0, 1, 0).
  ExpectFloats(d.effectFloats.at("ColorK1"), {1, 0, 0}, 0.0f);
  ExpectFloats(d.effectFloats.at("ColorK2"), {0, 1, 0}, 0.0f);
  ExpectFloats(d.effectFloats.at("bg_scale_factor"), {1.0f / 1280, 1.0f / 720}, 1e-9f);
  EXPECT_EQ(d.effectTextures.at("Pattern"), copy.PatternTexture());
  EXPECT_EQ(d.effectTextures.at("Noise"), copy.NoiseTexture());
  EXPECT_EQ(d.effectTextures.at("Background"), layer.GetBackgroundTexture());
  EXPECT_EQ(d.effectTextures.at("Mask"), nullptr);

  ZQ_FireFX same;
  same.FirstColour().SetValue(0x00336699u);
  same.SecondColour().SetValue(0x00336699u);
  auto plain = same.CreateRenderObject();
  const auto f = DrawOnce(*plain)[0].effectFloats;
  ExpectFloats(f.at("ColorK1"), {0x99 / 255.0f, 0x66 / 255.0f, 0x33 / 255.0f}, 1e-7f);
  // Equal colours have no difference, so the second term vanishes and the flame keeps a single
  // colour.
  ExpectFloats(f.at("ColorK2"), {0, 0, 0}, 0.0f);
}

TEST_F(Fire, TheNoiseRisesAtThreeSpeedsAndStaysPreciseForDays) {
  ZQ_FireFX fx;
  auto object = fx.CreateRenderObject();
  for (float t : {0.0f, 0.2f, 0.4f, 0.5f}) object->AdvanceTime(t);
  auto f = DrawOnce(*object)[0].effectFloats;
  // After 0.5 s at speed factor 1 the offsets are 1.3, 2.1 and 2.3 times 0.5.
  ExpectFloats(f.at("c11"), {0.0f, 0.65f}, 1e-6f);
  ExpectFloats(f.at("c12"), {0.0f, 1.05f}, 1e-6f);
  ExpectFloats(f.at("c13"), {0.0f, 1.15f}, 1e-6f);

  // After ten days the rise still moves by a frame's step.
  ZQ_FireFX& copy = CopyOf(*object);
  // At 864000 s the unwrapped rise would be 1123200, where neighbouring floats lie 0.125 apart,
  // more than the 0.039 of one 0.03 s step. The clock therefore has to stay in double and be
  // wrapped before conversion to float.
  const double days = 10.0 * 86400.0;
  copy.Speed().SetClock(0.0f, days, 0.0);
  const float before = DrawOnce(*object)[0].effectFloats.at("c11")[1];
  copy.Speed().SetClock(0.0f, days + 0.03, 0.0);
  const float after = DrawOnce(*object)[0].effectFloats.at("c11")[1];
  EXPECT_LT(before, float(ZQ_FireFX::kRisePeriod));
  // The rise may wrap between the two samples and make the difference negative; adding one period
  // before fmod brings it back to the forward step.
  EXPECT_NEAR(std::fmod(double(after) - double(before) + ZQ_FireFX::kRisePeriod, ZQ_FireFX::kRisePeriod), 1.3 * 0.03,
              1e-4);
}

TEST_F(Fire, ItsVerticesArePlacedByWorldViewProj) {
  // The whole output, and a view of half its size at (320, 180): "ViewProj"
  // leaves out the view's own offset, "WorldViewProj" keeps it.
  const struct {
    float x0, y0, x1, y1;
    math::Vec2 topLeft, bottomRight;          // the picture's corners by "WorldViewProj"
    math::Vec2 viewTopLeft, viewBottomRight;  // and by "ViewProj"
  } cases[] = {
      {0, 0, 1280, 720, {-1, 1}, {1, -1}, {-1, 1}, {1, -1}},
      {320, 180, 960, 540, {-0.5f, 0.5f}, {0.5f, -0.5f}, {-1, 1}, {0, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.x0);
    QuadVertexSet view;
    // A view quad is ordered bottom left, top left, bottom right, top right, unlike the effect's
    // corners, which start at the top left.
    view[0].x = c.x0, view[0].y = c.y1;
    view[1].x = c.x0, view[1].y = c.y0;
    view[2].x = c.x1, view[2].y = c.y1;
    view[3].x = c.x1, view[3].y = c.y0;
    layer.SetViewRect(view);
    ZQ_FireFX fx;
    auto object = fx.CreateRenderObject();
    const auto f = DrawOnce(*object)[0].effectFloats;
    // Row vectors: where a point of the picture lands in clip space (y up).
    auto clip = [&](const char* name, float x, float y) {
      // The point is (x, y, 0, 1), so the third matrix row drops out and the fourth adds the
      // translation. Dividing by the fourth component gives clip coordinates; for the smaller
      // view, x = 320 lands at 2 x 320 / 1280 - 1 = -0.5.
      const std::vector<float>& m = f.at(name);
      EXPECT_EQ(m.size(), 16u) << name;
      // A lambda that returns a value cannot use ASSERT, so this early return guards the indexing
      // after a wrong size.
      if (m.size() != 16) return math::Vec2{};
      float out[4];
      for (int k = 0; k < 4; ++k) out[k] = x * m[size_t(k)] + y * m[size_t(4 + k)] + m[size_t(12 + k)];
      return math::Vec2{out[0] / out[3], out[1] / out[3]};
    };
    auto expectAt = [](math::Vec2 got, math::Vec2 want, const char* what) {
      EXPECT_NEAR(got.x, want.x, 1e-5f) << what;
      EXPECT_NEAR(got.y, want.y, 1e-5f) << what;
    };
    expectAt(clip("WorldViewProj", 0, 0), c.topLeft, "WorldViewProj, top left");
    expectAt(clip("WorldViewProj", 1280, 720), c.bottomRight, "WorldViewProj, bottom right");
    expectAt(clip("ViewProj", 0, 0), c.viewTopLeft, "ViewProj, top left");
    expectAt(clip("ViewProj", 1280, 720), c.viewBottomRight, "ViewProj, bottom right");
  }
}

TEST_F(Fire, WithoutAPictureNothingIsDrawnAndOurEffectStandsInForALinkedOne) {
  for (bool pattern : {true, false}) {
    SCOPED_TRACE(pattern);
    ZQ_FireFX fx;
    (pattern ? fx.PatternImage() : fx.NoiseImage()).SetKey({u"common_res.dll", 4321});
    auto object = fx.CreateRenderObject();
    EXPECT_TRUE(DrawOnce(*object).empty()) << "never a sheet of opaque white";
  }
  // A link that cannot be supplied, or to an effect that lacks AsEffect,
  // gives way to ours.
  CarryEffect(scope.manager, 700, EffectSource("waves.fx"));
  // The first link shares id 92 with our effect but names another module, so the id alone must not
  // be enough to match.
  for (FileLinkKey link : {FileLinkKey{u"nowhere.dll", 92}, FileLinkKey{u"common_res.dll", 700}}) {
    ZQ_FireFX other;
    other.EffectLink().SetKey(link);
    auto object = other.CreateRenderObject();
    const auto draws = DrawOnce(*object);
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(draws[0].effect, "common_res.dll:92");
  }
}

TEST_F(Fire, DrawnAsTheLayersEffectItSetsEverythingItself) {
  // A fire of other colours and settings draws first on the shared effect.
  ZQ_FireFX other;
  // These settings leave blue, green and faded values behind on the effect, so a parameter that
  // the later draw forgets to set would show up as one of them.
  other.FirstColour().SetValue(0x00FF0000u);
  other.SecondColour().SetValue(0x0000FF00u);
  other.Brightness().SetValue(40);
  other.Timing().SetTimeLine(std::make_unique<TestTimeLine>(0.5f));
  auto first = other.CreateRenderObject();
  ASSERT_EQ(DrawOnce(*first).size(), 1u);

  ZQ_FireFX own;
  own.FirstColour().SetValue(0x000080FFu);
  own.SecondColour().SetValue(0x00000080u);
  own.Timing().SetTimeLine(std::make_unique<TestTimeLine>(0.5f));
  // This effect never becomes a render object, so its resources are loaded explicitly before
  // DrawAsEffect.
  own.LoadResources(TextureRef());
  // Were these two different effects, nothing could leak from the first draw and the checks below
  // would prove nothing.
  ASSERT_EQ(own.Effect(), CopyOf(*first).Effect()) << "one cached effect";
  TexturedWorldQuad quad;
  ASSERT_TRUE(quad.CreateTexQuadBuffer());
  device.SetRenderState(gfx::RenderState::ClipPlaneEnable, 1);
  device.ClearRecords();
  own.DrawAsEffect(layer, quad);
  ASSERT_EQ(device.Draws().size(), 1u);
  const gfx::RecordedDraw& d = device.Draws()[0];
  EXPECT_FALSE(d.indexed);
  EXPECT_EQ(d.technique, "AsEffect");
  EXPECT_EQ(d.state.Render(gfx::RenderState::ClipPlaneEnable), 0u);
  EXPECT_EQ(device.GetRenderState(gfx::RenderState::ClipPlaneEnable), 1u);
  const auto& f = d.effectFloats;
  ExpectFloats(f.at("ColorK1"), {0x80 / 255.0f, 0, 0}, 1e-7f);
  // The first colour is (0xFF, 0x80, 0) and the second (0x80, 0, 0), so their difference is 1 -
  // 0x80 / 255 in red and 0x80 / 255 in green.
  ExpectFloats(f.at("ColorK2"), {1.0f - 0x80 / 255.0f, 0x80 / 255.0f, 0}, 1e-7f);
  // The layer's flames burn fully: no time line runs them.
  EXPECT_FLOAT_EQ(f.at("Brightness")[0], 0.3f);
  EXPECT_FLOAT_EQ(f.at("Density")[0], 0.0f);
  ExpectFloats(f.at("bg_scale_factor"), {1.0f / 1280, 1.0f / 720}, 1e-9f);
  EXPECT_EQ(d.effectTextures.at("Mask"), nullptr);
  EXPECT_EQ(d.effectTextures.at("Pattern"), own.PatternTexture());
}

TEST_F(Fire, APictureWithoutASizeGivesAFiniteSceneScale) {
  // The layer's picture keeps its 1280 x 720 size; just the scene settings are zeroed. The scale
  // is one over the scene size, so a zero must count as 1 to avoid an infinite factor.
  ZQ_DocResManager::GetSceneSettings().sceneWidth = 0;
  ZQ_DocResManager::GetSceneSettings().sceneHeight = 0;
  ZQ_FireFX fx;
  auto object = fx.CreateRenderObject();
  const auto draws = DrawOnce(*object);
  ASSERT_EQ(draws.size(), 1u);
  ExpectFloats(draws[0].effectFloats.at("bg_scale_factor"), {1, 1}, 0.0f);
}

}  // namespace
