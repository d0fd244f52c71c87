// The background-effect base: effect clock, modulation, the common
// parameters and the draws over the layer recorded on the recording device,
// the grid, the mask, the render object, and the base record at every
// version.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "document/zq_error.h"
#include "effects/base/fx_constructor.h"
#include "platform/gfx/effect.h"
#include "platform/gfx/recording_device.h"
#include "scene/objects/render_object_registry.h"
#include "scene/scene_classes.h"
#include "tests/effects/effects_test_util.h"

namespace {

const std::u16string kGuidText = u"{01234567-89AB-CDEF-0123-456789ABCDEF}";
// Parsed from the text above, which must be initialised first; within one source file that follows
// from the order of declaration. Records carry the text, while comparisons use the parsed value.
const plat::Guid kGuid = plat::Guid::Parse(kGuidText).value();

// The smallest concrete effect: the grid or the picture quad, with the
// common parameters.
class TestFX : public ZQ_FX_Constructor {
 public:
  TestFX() = default;
  TestFX(const TestFX&) = default;
  // Sets the parameters first, because the mesh draw uses the effect as it then stands.
  void Draw(ZQ_ABRender& layer) override {
    ++draws;
    SetCommonParams(layer);
    DrawMeshOnLight(layer);
  }
  std::unique_ptr<ZQ_FX_Constructor> Clone() const override { return std::make_unique<TestFX>(*this); }
  // Counts the calls of Draw on this object. A clone takes over the count and then goes on by
  // itself, so draws made by the render side do not show on the original.
  int draws = 0;
};

// An effect that accepts every base parameter, for the recording device.
constexpr const char* kBaseEffect = R"(
float4 Scale;
texture Mask;
texture Background;
technique Main { pass { fragment { void main() { dp_Color = texture(Background, v_TexCoord0); } } } }
technique MainFX { pass { fragment { void main() { dp_Color = texture(Background, v_TexCoord0); } } } }
)";

class FxBase : public ::testing::Test {
 protected:
  // The effect is stored in the manager and fx is linked to it, but nothing is loaded yet:
  // fx.Effect() stays empty until a test calls LoadResources. The 4 by 4 texture is declared as
  // 1280 by 720, so sizes taken from the texture would stand out.
  FxBase() : device(1280, 720), scope(&device) {
    RegisterSceneClasses();
    layer.GetScreenQuad().CreateQuad();
    picture = device.CreateTexture(4, 4, 1, 0, gfx::Format::A8R8G8B8);
    layer.SetImage(Picture(picture, 1280, 720));
    CarryEffect(scope.manager, 500, kBaseEffect);
    fx.EffectLink().SetKey({u"common_res.dll", 500});
  }

  // The calls the device traced that mention the parameter.
  std::vector<std::string> CallsFor(const std::string& what) const {
    // Matches are kept in the order of the calls, so back() is the latest one. The search is for
    // plain text anywhere in the call, so a short word can match more than one parameter.
    std::vector<std::string> out;
    for (const std::string& c : device.Calls())
      if (c.find(what) != std::string::npos) out.push_back(c);
    return out;
  }

  // Must be declared before the scope, which is given its address, and so is destroyed after it.
  gfx::RecordingDevice device;
  EffectScope scope;
  ZQ_2D_Light layer;
  TextureRef picture;
  TestFX fx;
};

TEST_F(FxBase, Defaults) {
  EXPECT_EQ(fx.Speed().Value(), 1u);
  EXPECT_FLOAT_EQ(fx.Speed().Result(), 1.0f);
  EXPECT_EQ(fx.BackgroundUse().Value(), 0);
  EXPECT_EQ(fx.TexScale().Value(), 50u);
  EXPECT_FLOAT_EQ(fx.TexScale().Result(), 1.0f);
  // This scale is two pi divided by 100, so a phase value of 100 makes one full turn in radians.
  EXPECT_FLOAT_EQ(fx.Phase().Scale(), 0.0628319f);
  EXPECT_FLOAT_EQ(fx.Phase().Result(), 0.0f);
  EXPECT_FALSE(fx.MaskId().guid.IsNull());
  EXPECT_TRUE(fx.MaskId().name.empty());
  // A new effect has a mask key but no stored mask; reading a record replaces both the key and
  // this flag.
  EXPECT_TRUE(fx.MaskId().created);
  EXPECT_FALSE(fx.IsPlaceable());
  EXPECT_EQ(fx.NeedsBackground(), 0);
  EXPECT_EQ(fx.EffectClock(), 0.0f);
  TestFX other;
  EXPECT_NE(other.MaskId().guid, fx.MaskId().guid) << "each effect keys its own mask";
}

TEST_F(FxBase, EffectClockCapsTheStepBeforeTheSpeed) {
  // The first time seen is itself a long step from 0, so the test measures from the clock after
  // this call instead of assuming it is zero.
  fx.Update(3.0f);
  const double before = fx.EffectClock();
  fx.Update(5.0f);
  EXPECT_FLOAT_EQ(fx.EffectClock() - before, 0.2f) << "capped at 0.2 s, not 2 s";
  const double at5 = fx.EffectClock();
  // The last time still moves back to 2 although the clock stands still, so later steps are
  // measured from 2 and not from 5.
  fx.Update(2.0f);
  EXPECT_FLOAT_EQ(fx.EffectClock(), at5) << "a time going back does not move the clock";
  EXPECT_FLOAT_EQ(fx.Speed().LastTime(), 2.0f);

  fx.Reset();
  EXPECT_EQ(fx.EffectClock(), 0.0f);
  EXPECT_EQ(fx.Speed().LastTime(), 0.0f);
  fx.Update(0.15f);
  EXPECT_FLOAT_EQ(fx.EffectClock(), 0.15f);
  fx.Reset();
  fx.Update(7.0f);
  EXPECT_FLOAT_EQ(fx.EffectClock(), 0.2f) << "min(t, 0.2) x speed after a reset";

  // The cap applies to the time step and not to the product. In the last row the speed is 25 x 1 =
  // 25 and the step 0.1 is below 0.2, so the clock reaches 2.5. In the first row 50 x 0.02 = 1 and
  // the clock follows the time.
  const struct {
    unsigned value;
    float scale;
    float step;
    float expected;
  } speeds[] = {{50, 0.02f, 0.1f, 0.1f}, {0, 0.02f, 0.1f, 0.0f}, {25, 1.0f, 0.1f, 2.5f}};
  for (const auto& c : speeds) {
    TestFX e;
    e.Speed().SetScaleOffset(c.scale, 0.0f);
    e.Speed().SetValue(c.value);
    e.Update(0.0f);
    e.Update(c.step);
    EXPECT_NEAR(e.EffectClock(), c.expected, 1e-6f) << c.value;
  }
}

TEST_F(FxBase, Modulation) {
  EXPECT_FLOAT_EQ(fx.GetModulation(2), -1.0f);
  // Modes without a waveform give exactly 0.
  for (int mode : {0, 1, 5, -3}) EXPECT_EQ(fx.GetModulation(mode), 0.0f) << mode;
  EXPECT_FLOAT_EQ(fx.GetModulation(3), 0.0f);
  // Half of a two pi cycle: the triangle has climbed from -1 to its peak of 1, while the sine is
  // back at 0. A quarter cycle, below, puts the triangle at 0 and the sine at 1.
  fx.Speed().SetClock(0.0f, 3.1415927f, 0.0f);
  EXPECT_NEAR(fx.GetModulation(2), 1.0f, 1e-5f);
  EXPECT_NEAR(fx.GetModulation(3), 0.0f, 1e-5f);
  fx.Speed().SetClock(0.0f, 3.1415927f / 2.0f, 0.0f);
  EXPECT_NEAR(fx.GetModulation(2), 0.0f, 1e-5f);
  EXPECT_NEAR(fx.GetModulation(3), 1.0f, 1e-5f);
  // The phase shifts the triangle by hundredths of a cycle, the sine by radians.
  fx.Speed().SetClock(0.0f, 0.0f, 0.0f);
  fx.Phase().SetValue(25);
  // A phase of 25 has the result 25 x 0.0628319 = 1.5708. The fraction 0.5708 is past the middle,
  // so the triangle is on its falling side: (0.4292 - 0.25) x 4 = 0.7168.
  EXPECT_NEAR(fx.GetModulation(2), ((1.0f - 0.570796f) - 0.25f) * 4.0f, 1e-4f) << "1.5708 cycles wrap to 0.5708";
  EXPECT_NEAR(fx.GetModulation(3), std::sin(1.5708f), 1e-4f);
  // Three octaves at x = 1.5708 x 50, scale 75, persistence 0.5, worked out
  // apart from this code.
  EXPECT_NEAR(fx.GetModulation(4), 0.0359991f, 1e-5f);
  // Ten days on, the sine still follows the clock frame by frame.
  fx.Phase().SetValue(0);
  // Near 864000 neighbouring floats lie 0.0625 apart, so steps of 0.03 would be lost or doubled.
  // The clock has to stay in double precision up to the sine.
  for (double t : {864000.0, 864000.03, 864000.06}) {
    fx.Speed().SetClock(0.0f, t, 0.0);
    EXPECT_NEAR(fx.GetModulation(3), std::sin(t), 1e-6) << t;
  }
}

TEST_F(FxBase, CommonParamsAndTheDrawOverThePicture) {
  fx.LoadResources(TextureRef());
  ASSERT_TRUE(fx.Effect());
  fx.SetCommonParams(layer);
  // The four values are the aspect 1280 / 720 = 1.77778, then 1, the inverse aspect 0.5625, and
  // the texture scale 1.
  EXPECT_EQ(CallsFor("SetFloatArray(Scale").back(), "Effect(common_res.dll:500).SetFloatArray(Scale, 1.77778, 1, 0.5625, 1)");
  EXPECT_EQ(fx.Effect()->GetCurrentTechnique(), "Main");

  device.ClearRecords();
  fx.DrawOnLight(layer);
  // The draw sets the same parameter again with two values, replacing what the common parameters
  // left there.
  EXPECT_EQ(CallsFor("SetFloatArray(Scale").back(), "Effect(common_res.dll:500).SetFloatArray(Scale, 1.77778, 1)");
  ASSERT_EQ(device.Draws().size(), 1u);
  const gfx::RecordedDraw& d = device.Draws()[0];
  EXPECT_EQ(d.technique, "Main");
  EXPECT_FALSE(d.indexed);
  EXPECT_EQ(d.type, gfx::PrimitiveType::TriangleStrip);
  // A strip of four vertices makes two triangles, enough for the whole picture.
  EXPECT_EQ(d.primitiveCount, 2u);
  EXPECT_NEAR(d.effectFloats.at("Scale")[0], 1.7778f, 1e-4f);
  EXPECT_FLOAT_EQ(d.effectFloats.at("Scale")[1], 1.0f);
  EXPECT_EQ(d.effectTextures.at("Background"), layer.GetBackgroundTexture());
  EXPECT_EQ(d.effectTextures.at("Mask"), nullptr) << "no mask stored: no texture";
  EXPECT_EQ(d.Vertex<DX_V::PT>(2).x, 1280.0f) << "the picture quad";

  // Texture scale 2 (value 100), background use on.
  fx.TexScale().SetValue(100);
  fx.BackgroundUse().SetValue(1);
  device.ClearRecords();
  fx.SetCommonParams(layer);
  // With scale 2 the first pair is divided, 1.77778 / 2 = 0.888889 and 1 / 2 = 0.5, while the
  // third value is multiplied, 0.5625 x 2 = 1.125.
  EXPECT_EQ(CallsFor("SetFloatArray(Scale").back(),
            "Effect(common_res.dll:500).SetFloatArray(Scale, 0.888889, 0.5, 1.125, 2)");
  EXPECT_EQ(fx.Effect()->GetCurrentTechnique(), "MainFX");
  fx.DrawOnLight(layer);
  EXPECT_EQ(device.Draws().back().technique, "MainFX");
}

TEST_F(FxBase, ZeroSizesAndScalesKeepEveryParameterFinite) {
  fx.LoadResources(TextureRef());
  // A picture of 0 by 0 would make the aspect 0 / 0, and the texture scale of 0 set next would
  // divide by zero as well.
  layer.SetImage(Picture(picture, 0, 0));
  fx.TexScale().SetValue(0);
  fx.DrawOnLight(layer);
  fx.SetCommonParams(layer);
  // The values are checked in the text of the trace, where a bad float is printed with "inf" or
  // "nan" in it.
  for (const std::string& c : CallsFor("SetFloatArray(Scale")) {
    EXPECT_EQ(c.find("inf"), std::string::npos) << c;
    EXPECT_EQ(c.find("nan"), std::string::npos) << c;
  }
}

TEST_F(FxBase, MeshDrawChoosesGridOrPicture) {
  fx.LoadResources(TextureRef());
  // Four by four cells need 5 x 5 = 25 vertices and, at two triangles a cell, 32 triangles.
  ASSERT_TRUE(fx.Grid().Create(4, 4));
  // The settings are shared by the whole process, so they are put back to their defaults at the
  // end of the test.
  ZQ_DocResManager::GetSceneSettings().sceneWidth = 1920;
  ZQ_DocResManager::GetSceneSettings().sceneHeight = 1080;
  fx.Corners().Corner(0).Store({0, 0, 0});
  fx.Corners().Corner(1).Store({0, 1080, 0});
  fx.Corners().Corner(2).Store({1920, 0, 0});
  fx.Corners().Corner(3).Store({1920, 1080, 0});
  // Fills the vertices from the corners and the scene size, so it has to come after both are set.
  // Without it the draw would not show the new corners.
  fx.UpdateGrid();
  device.ClearRecords();
  fx.Draw(layer);
  ASSERT_EQ(device.Draws().size(), 1u);
  const gfx::RecordedDraw& grid = device.Draws()[0];
  EXPECT_TRUE(grid.indexed);
  EXPECT_EQ(grid.technique, "Main");
  EXPECT_EQ(grid.primitiveCount, 32u);
  ASSERT_EQ(grid.vertexCount, 25u);
  // Row by row from the first corner; rows run towards the second.
  const DX_V::PT first = grid.Vertex<DX_V::PT>(0), last = grid.Vertex<DX_V::PT>(24);
  // With five vertices to a row, index 4 ends the first row at corner 1, and index 20 starts the
  // last row at corner 2. The texture coordinates are the position over the scene size, so (0,
  // 1080) becomes (0, 1).
  const DX_V::PT rowEnd = grid.Vertex<DX_V::PT>(4), lastRow = grid.Vertex<DX_V::PT>(20);
  EXPECT_EQ((std::vector<float>{first.u, first.v, last.u, last.v}), (std::vector<float>{0, 0, 1, 1}));
  EXPECT_EQ((std::vector<float>{rowEnd.x, rowEnd.y, rowEnd.u, rowEnd.v}), (std::vector<float>{0, 1080, 0, 1}));
  EXPECT_EQ((std::vector<float>{lastRow.x, lastRow.y, lastRow.u, lastRow.v}), (std::vector<float>{1920, 0, 1, 0}));

  // Background use takes precedence over the grid: its buffers still exist, but the picture quad
  // is drawn.
  fx.BackgroundUse().SetValue(1);
  device.ClearRecords();
  fx.Draw(layer);
  ASSERT_EQ(device.Draws().size(), 1u);
  EXPECT_FALSE(device.Draws()[0].indexed);
  EXPECT_EQ(device.Draws()[0].technique, "MainFX");

  // A grid without buffers is left alone; one without an effect draws nothing.
  TestFX bare;
  bare.UpdateGrid();
  EXPECT_FALSE(bare.Grid().vertices.buffer);
  device.ClearRecords();
  bare.Draw(layer);
  EXPECT_TRUE(device.Draws().empty());
  ZQ_DocResManager::GetSceneSettings() = SceneSettings{};
}

TEST_F(FxBase, BoundsCoverTheCornerPoints) {
  // Corners 1 and 2 are left as constructed. The expected rectangle is exactly the span from
  // corner 0 to corner 3.
  fx.Corners().Corner(0).Store({10, 20, 0});
  fx.Corners().Corner(3).Store({110, 70, 0});
  std::vector<BoundsRect> bounds;
  EXPECT_TRUE(fx.GetBounds(bounds));
  ASSERT_EQ(bounds.size(), 1u);
  EXPECT_EQ(bounds[0], (BoundsRect{10, 20, 110, 70}));
}

TEST_F(FxBase, CopiesShareEffectMaskAndGridAndRecomputeResults) {
  fx.LoadResources(TextureRef());
  ASSERT_TRUE(fx.Grid().Create(4, 4));
  fx.SetMask(picture);
  fx.Speed().Store(40);  // as a document reader leaves it
  fx.Update(0.0f);
  fx.Update(0.1f);
  // The clone shares the effect, mask and grid buffers by reference, but works out its results
  // anew. The original still runs at speed 1, since Store did not notify it, and so its clock
  // stands at 0.1 when it is copied.
  auto copy = fx.Clone();
  EXPECT_EQ(copy->Effect(), fx.Effect());
  EXPECT_EQ(copy->MaskTexture(), picture);
  EXPECT_EQ(copy->Grid().vertices.buffer, fx.Grid().vertices.buffer);
  EXPECT_EQ(copy->MaskId().guid, fx.MaskId().guid);
  EXPECT_FLOAT_EQ(copy->Speed().Result(), 40.0f) << "the copy's result follows the stored value";
  EXPECT_FLOAT_EQ(copy->EffectClock(), fx.EffectClock());
  EXPECT_FLOAT_EQ(copy->Speed().LastTime(), 0.1f);

  // Only the original gets a new key and loses its mask; the clone made before keeps the old key.
  fx.RenewIdentity();
  EXPECT_NE(fx.MaskId().guid, copy->MaskId().guid);
  EXPECT_FALSE(fx.MaskTexture());
  EXPECT_TRUE(fx.MaskId().created);
}

TEST_F(FxBase, RenderObjectLoadsEffectAndStoredMask) {
  // The manager returns a reference to its slot, so assigning through it files the picture under
  // the mask's guid. This must happen before the render object is made, because the mask is looked
  // up at that point.
  TextureRef& slot = scope.manager.GetGuidTexture(fx.MaskId().guid);
  slot = picture;
  fx.BackgroundUse().SetValue(1);
  std::unique_ptr<ZQ_ABObj> object = fx.CreateRenderObject();
  auto* brush = dynamic_cast<ZQ_BrushObj*>(object.get());
  ASSERT_NE(brush, nullptr);
  EXPECT_EQ(brush->GetKind(), 4);
  EXPECT_TRUE(brush->Copy().Effect());
  EXPECT_EQ(brush->Copy().MaskTexture(), picture);
  EXPECT_FALSE(fx.Effect()) << "the document object keeps no effect";
  // The registry finds the live object by the guid of its copy. The entry goes when the object is
  // destroyed, as the end of the test checks.
  EXPECT_EQ(RenderObjectRegistry::Find(brush->Copy().Guid()), brush);
  EXPECT_EQ(brush->NeedsBackground(), 1);
  brush->SetEnabled(false);
  EXPECT_EQ(brush->NeedsBackground(), 0) << "a disabled object asks for no background";
  brush->SetEnabled(true);

  // The first update only sets the starting time; the second then advances the clock by 0.1, which
  // is below the cap of 0.2.
  brush->Update(0.0f);
  brush->Update(0.1f);
  EXPECT_FLOAT_EQ(brush->Copy().EffectClock(), 0.1f);
  brush->Restart();
  EXPECT_EQ(brush->Copy().EffectClock(), 0.0f);

  device.ClearRecords();
  brush->Draw(layer);
  EXPECT_EQ(static_cast<TestFX&>(brush->Copy()).draws, 1);
  ASSERT_EQ(device.Draws().size(), 1u);
  EXPECT_EQ(device.Draws()[0].effectTextures.at("Mask"), picture);

  // Taken by value before the reset, because the copy that holds it goes away with the object.
  const plat::Guid guid = brush->Copy().Guid();
  object.reset();
  EXPECT_EQ(RenderObjectRegistry::Find(guid), nullptr);
}

TEST_F(FxBase, AMissingEffectDrawsNothing) {
  // No effect is stored under this id. The failed load must leave an empty effect, and both ways
  // of drawing below have to cope with it.
  fx.EffectLink().SetKey({u"common_res.dll", 4321});
  auto object = fx.CreateRenderObject();
  auto& brush = static_cast<ZQ_BrushObj&>(*object);
  EXPECT_FALSE(brush.Copy().Effect());
  device.ClearRecords();
  brush.Draw(layer);
  brush.Copy().DrawOnLight(layer);
  EXPECT_TRUE(device.Draws().empty());
  // The failure is noted in the manager's table under the link's key, and the entry itself stays.
  EXPECT_TRUE(scope.manager.Tables().effects.at(fx.EffectLink().Key()).missing);
}

// --- records -------------------------------------------------------------------

Bytes& Link(Bytes& b, const std::u16string& name, int64_t id) { return b.Str(name).U64(uint64_t(id)); }

// The scene-object base record after the effect base.
Bytes& ObjectBase(Bytes& b) {
  // Written as nested headed blocks in the order the reader takes them. The object's guid is the
  // same text as the mask's, so a test can compare both with kGuid.
  b.Header(u"ZQ_ABObj_Constructor", 4).Str(u"fx").U32(100);
  b.Header(u"TPX_RenderObjData", 1).Str(kGuidText);
  return b.Header(u"TPX_SmartTiming", 1).I32(0).I32(0).U32(0).Header(u"TPX_ContinuesTimeLine", 1).Header(u"TPX_Timing", 1);
}

// An effect-base record of the version with the given fields.
Bytes EffectBase(uint32_t version) {
  Bytes b;
  // These fields are present at every version: speed 40, background use 1, the mask's guid, name
  // and created flag, and then the effect link.
  b.Header(u"ZQ_FX_Constructor", version).U32(40).I32(1).Str(kGuidText).Str(u"mask").U8(0);
  Link(b, u"fx.dll", 9);
  if (version >= 2) b.U32(75);
  if (version >= 3) {
    // Four corners of three floats, numbered 1 to 12, so each value tells its place: corner 3 must
    // read as (10, 11, 12).
    for (int i = 0; i < 12; ++i) b.F32(float(i + 1));
    b.I32(3);
  }
  if (version >= 4) b.U32(30);
  ObjectBase(b);
  return b;
}

TEST_F(FxBase, RecordOfEveryVersion) {
  // Version 9 is written with the same fields as version 4, so a higher number must be read like
  // the newest known layout.
  for (uint32_t version : {1u, 2u, 3u, 4u, 9u}) {
    SCOPED_TRACE(version);
    FixtureReader r(EffectBase(version));
    TestFX read;
    // A value other than the default, so that a reader which merely skipped the absent field would
    // leave 12 and fail.
    read.Phase().SetValue(12);  // a version below 4 sets it to 0
    read.LoadRecord(r.ar);
    EXPECT_EQ(r.in.BytesLeft(), 0u);
    EXPECT_EQ(read.Speed().Value(), 40u);
    EXPECT_EQ(read.BackgroundUse().Value(), 1);
    EXPECT_EQ(read.MaskId().guid, kGuid);
    EXPECT_EQ(read.MaskId().name, u"mask");
    EXPECT_FALSE(read.MaskId().created);
    EXPECT_EQ(read.EffectLink().Key(), (FileLinkKey{u"fx.dll", 9}));
    EXPECT_EQ(read.TexScale().Value(), version >= 2 ? 75u : 50u);
    // The result follows the value at 0.02 a step: 75 gives 1.5 and the default 50 gives 1. Unlike
    // the speed, it is in force on the loaded object itself, without a clone.
    EXPECT_FLOAT_EQ(read.TexScale().Result(), version >= 2 ? 1.5f : 1.0f);
    EXPECT_EQ(read.Corners().Corner(3).Value(), version >= 3 ? math::Vec3(10, 11, 12) : math::Vec3());
    EXPECT_EQ(read.QuadOption().Value(), version >= 3 ? 3 : 0);
    EXPECT_EQ(read.Phase().Value(), version >= 4 ? 30u : 0u);
    EXPECT_EQ(read.Name(), u"fx");
    EXPECT_EQ(read.Guid(), kGuid);
    // The speed was stored plainly; the render side's copy puts it in force.
    EXPECT_FLOAT_EQ(read.Clone()->Speed().Result(), 40.0f);
  }
}

TEST_F(FxBase, WrittenRecordMatchesTheFixtureAndReadsBack) {
  FixtureReader r(EffectBase(4));
  TestFX read;
  read.LoadRecord(r.ar);
  RoundTrip rt;
  read.SaveRecord(rt.writer);
  // Compared with the hand-built bytes first. Reading back alone would also pass if writer and
  // reader shared the same mistake in order or size.
  EXPECT_EQ(rt.out.Bytes(), EffectBase(4).Data());
  TestFX again;
  again.LoadRecord(rt.Reader());
  EXPECT_EQ(rt.Left(), 0u);
  EXPECT_EQ(again.Phase().Value(), 30u);
}

TEST_F(FxBase, SavingStoresTheMaskUnderItsGuidAndTheEffectLink) {
  fx.SetMask(picture);
  RoundTrip rt;
  fx.Save(rt.writer);
  TextureRef stored = scope.manager.GetGuidTexture(fx.MaskId().guid);
  ASSERT_TRUE(stored);
  // The mask set was 4 by 4, so the stored one is a new 512 by 512 texture and not the same
  // object.
  EXPECT_EQ(stored->Width(), 512u);
  EXPECT_EQ(stored->Height(), 512u);
  // Saving also lists the effect's raw record under its link, so that it is written with the
  // document.
  EXPECT_EQ(scope.manager.Tables().rawRecordsToSave.count(fx.EffectLink().Key()), 1u);
}

TEST_F(FxBase, EveryTruncationOfTheRecordFails) {
  // Version 4 carries all the fields, so the cuts fall inside and between each of them. The
  // callback returns true only when a whole read succeeds, which must not happen for a shortened
  // record.
  ExpectEveryTruncationFails(EffectBase(4), [](ArchiveHolder& ar) {
    TestFX read;
    read.LoadRecord(ar);
    return true;
  });
}

}  // namespace
