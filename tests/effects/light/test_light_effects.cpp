// The two light effects on the recording device: the light factor by mode
// and time line, the blend colour and technique by blend mode, the
// background they ask for, the records with the conversion of older light
// blends (a byte fixture), and the effect of our own that stands in for a
// document's.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "document/numeric_helpers.h"
#include "effects/effects_classes.h"
#include "effects/light/light_effects.h"
#include "platform/gfx/effect.h"
#include "platform/gfx/recording_device.h"
#include "scene/scene_classes.h"
#include "scene/timing/time_line.h"
#include "tests/common/test_time_line.h"
#include "tests/effects/effects_test_util.h"

namespace {

// Each test sets up an effect, has it create a render object, draws that once onto a recording
// device and compares the recorded technique and parameters with values worked out in the test.
// The device is declared before the scope and the layer because members are built in declaration
// order and the scope takes its address. The constructor registers the classes that the record
// tests look up by name, supplies the shipped effects and gives the layer a quad and a picture to
// draw.
class Light : public ::testing::Test {
 protected:
  Light() : device(1280, 720), scope(&device) {
    RegisterSceneClasses();
    RegisterEffectsClasses();
    CarryShippedEffects(scope.manager);
    layer.GetScreenQuad().CreateQuad();
    layer.SetImage(Picture(device.CreateTexture(4, 4, 1, 0, gfx::Format::A8R8G8B8), 1280, 720));
  }

  // Draws the render object once; the recorded draws.
  const std::vector<gfx::RecordedDraw>& DrawOnce(ZQ_ABObj& object) {
    // Clearing first means the list holds this draw alone. The returned reference points into the
    // device, so the next call changes what an earlier caller sees.
    device.ClearRecords();
    object.Draw(layer);
    return device.Draws();
  }

  template <class T>
  static T& CopyOf(const ZQ_ABObj& object) {
    // The render object carries its own copy of the effect, and this reference lives no longer
    // than that object. Both casts are unchecked, so T must be the class that created the object.
    return static_cast<T&>(static_cast<const ZQ_BrushObj&>(object).Copy());
  }

  // Advances the render object's clock to t in steps of at most 0.2 s.
  static void PlayTo(ZQ_ABObj& object, float t) {
    // The times passed are absolute, not increments. For t = 1.3 they are 0, 0.2, 0.4 and so on to
    // 1.2, then t itself, so rounding in the running sum does not affect the final clock.
    object.AdvanceTime(0.0f);
    for (float s = 0.2f; s < t; s += 0.2f) object.AdvanceTime(s);
    object.AdvanceTime(t);
  }

  gfx::RecordingDevice device;
  EffectScope scope;
  ZQ_2D_Light layer;
};

TEST_F(Light, LightFactorByModeAtClockZero) {
  ZQ_LightFX fx;
  EXPECT_EQ(fx.EffectLink().Key(), (FileLinkKey{u"common_res.dll", 76}));
  EXPECT_FLOAT_EQ(fx.Speed().Result(), 40.0f);
  EXPECT_FLOAT_EQ(fx.Strength().Result(), 0.4f);
  // The noise is moved from the range -1 to 1 into 0 to 1 and then scaled by the default strength
  // of 0.4.
  const float noise = 0.4f * float((OctaveNoise1D(2, 0.0, 75.0, 0.5) + 1.0) * 0.5);
  // At clock zero the sine gives (0 + 1) / 2 = 0.5, so mode 0 yields 0.4 x 0.5 = 0.2. Mode 1
  // switches on strictly above 0.5 and so yields 0. A negative mode behaves as mode 0, and modes
  // from 2 up use the noise.
  const struct {
    int mode;
    float multiplier;
  } cases[] = {{0, 0.2f}, {1, 0.0f}, {-1, 0.2f}, {2, noise}, {7, noise}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    fx.Mode().SetValue(c.mode);
    // The mode is set before the render object is created, because the object draws from a copy of
    // the effect.
    auto object = fx.CreateRenderObject();
    const auto& draws = DrawOnce(*object);
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(draws[0].effect, "common_res.dll:76");
    EXPECT_EQ(draws[0].technique, "Main");
    EXPECT_NEAR(draws[0].effectFloats.at("multiplier")[0], c.multiplier, 1e-6f);
  }
}

TEST_F(Light, LightFactorFollowsTheClockAndTheTimeLine) {
  // At 1.3 s the sine argument is 40 x 1.3 x 0.2 = 10.4.
  const double t = 40.0 * 1.3;
  // With the clock at 52, sin(10.4) is about -0.828 and the result about 0.086. Mode 1 is
  // therefore off here, and mode 0 expects 0.5 x 0.4 x 0.086 = 0.017.
  const double sine = (std::sin(t * 0.2) + 1.0) * 0.5;
  const double noise = (OctaveNoise1D(2, t * 10.0, 75.0, 0.5) + 1.0) * 0.5;
  const struct {
    int mode;
    double b;
  } cases[] = {{0, sine}, {1, sine > 0.5 ? 1.0 : 0.0}, {3, noise}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    ZQ_LightFX fx;
    fx.Mode().SetValue(c.mode);
    // This setting selects the technique MainFX; the previous test leaves it at its default and
    // gets Main.
    fx.BackgroundUse().SetValue(1);
    fx.Timing().SetTimeLine(std::make_unique<TestTimeLine>(0.5f));
    auto object = fx.CreateRenderObject();
    PlayTo(*object, 1.3f);
    // The effect's clock is speed times elapsed time, 40 x 1.3 = 52. The tolerance leaves room for
    // float rounding over the steps.
    EXPECT_NEAR(CopyOf<ZQ_LightFX>(*object).EffectClock(), float(t), 1e-3f);
    const auto& draws = DrawOnce(*object);
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(draws[0].technique, "MainFX");
    // The factor is a product: 0.5 from the time line, 0.4 from the strength and b from the mode.
    EXPECT_NEAR(draws[0].effectFloats.at("multiplier")[0], 0.5 * 0.4 * c.b, 1e-4);
  }
}

TEST_F(Light, BlendColourAndTechniqueByBlendMode) {
  ZQ_LightFX_II fx;
  EXPECT_TRUE(fx.EffectLink().Name().empty()) << "no link of its own";
  fx.Colour().SetValue(0x000080FFu);  // red 255, green 128, blue 0
  fx.Strength().SetValue(50);
  // The background is requested for any blend above zero, even the unknown 5, although that falls
  // back to the Blend_Normal technique. Blend -1 falls back the same way but requests none.
  const struct {
    int blend;
    const char* technique;
    bool background;
  } cases[] = {{0, "Blend_Normal", false},    {1, "Blend_Screen", true}, {2, "Blend_ColorDodge", true},
               {3, "Linear_Dodge", true},     {4, "Blend_Sum", true},    {5, "Blend_Normal", true},
               {-1, "Blend_Normal", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.blend);
    fx.BlendMode().SetValue(c.blend);
    fx.BackgroundUse().SetValue(1);  // not consulted
    auto object = fx.CreateRenderObject();
    EXPECT_EQ(object->NeedsBackground(), c.background);
    const auto& draws = DrawOnce(*object);
    ASSERT_EQ(draws.size(), 1u);
    const gfx::RecordedDraw& d = draws[0];
    EXPECT_EQ(d.effect, "common_res.dll:190");
    EXPECT_EQ(d.technique, c.technique);
    EXPECT_FALSE(d.indexed) << "the picture quad, not the grid";
    const auto& colour = d.effectFloats.at("BlendColor");
    EXPECT_FLOAT_EQ(colour[0], 1.0f);
    // Green is 128 / 255 = 0.50196. The fourth component comes from the strength, 50 / 100, and
    // not from the colour's top byte, which is zero.
    EXPECT_NEAR(colour[1], 0.50196f, 1e-5f);
    EXPECT_FLOAT_EQ(colour[2], 0.0f);
    EXPECT_FLOAT_EQ(colour[3], 0.5f);
    // Both texture parameters are set for each blend, including those that request no background.
    EXPECT_EQ(d.effectTextures.count("Mask"), 1u);
    EXPECT_EQ(d.effectTextures.count("Background"), 1u);
  }
  EXPECT_TRUE(fx.CreateRenderObject() != nullptr);
}

TEST_F(Light, BlendOpacityByModeAndTimeLine) {
  const double t = 1.7;  // speed 1
  // At speed 1 the clock is 1.7, so sin(0.34) is about 0.333 and the result about 0.667. Mode 1
  // then expects 0.8 x 0.5 x 0.667 = 0.267, and mode 2 is fully on.
  const double sine = (std::sin(t * 0.2) + 1.0) * 0.5;
  // The modes sit one higher than in ZQ_LightFX: 0 is steady, 1 the sine, 2 the switch and 3 the
  // noise. An unknown mode such as 9 is steady here, whereas ZQ_LightFX treats high values as
  // noise.
  const struct {
    int mode;
    double r;
  } cases[] = {{0, 1.0},
               {1, sine},
               {2, sine > 0.5 ? 1.0 : 0.0},
               {3, (OctaveNoise1D(2, t * 10.0, 75.0, 0.5) + 1.0) * 0.5},
               {9, 1.0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    ZQ_LightFX_II fx;
    fx.Strength().SetValue(80);
    fx.Mode().SetValue(c.mode);
    fx.Timing().SetTimeLine(std::make_unique<TestTimeLine>(0.5f));
    auto object = fx.CreateRenderObject();
    PlayTo(*object, float(t));
    const auto& draws = DrawOnce(*object);
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_NEAR(draws[0].effectFloats.at("BlendColor")[3], 0.8 * 0.5 * c.r, 1e-4);
  }
}

TEST_F(Light, TheLightBlendMakesItsGridButDrawsThePicture) {
  ZQ_LightFX_II fx;
  auto object = fx.CreateRenderObject();
  const ZQ_LightFX_II& copy = CopyOf<ZQ_LightFX_II>(*object);
  EXPECT_TRUE(copy.Grid().vertices.buffer);
  EXPECT_GT(copy.Grid().Columns(), 0);
}

// --- records -----------------------------------------------------------------------

Bytes LightBlendRecord(uint32_t version, int32_t blend, const std::u16string& module, int64_t id) {
  Bytes b;
  // The order of these writes is the record's layout: strength, mode, blend and colour, followed
  // by the base record with the link. The same builder makes both the input and the expected
  // output, so the tests compare whole records byte for byte.
  b.Header(u"ZQ_LightFX_II", version).U32(50).I32(2).I32(blend).U32(0x000080FFu);
  EffectBaseRecord(b, 1, module, id, 1);
  return b;
}

TEST_F(Light, AnOlderLightBlendRecordPlaysOurEffectAndTheSum) {
  const Bytes b = LightBlendRecord(1, 3, u"effects.dll", 12);
  FixtureReader r(b);
  auto read = r.ar.ReadSceneObject();
  // No bytes left shows that the reader consumed exactly the whole record; a field read too short
  // or too long would show up here.
  EXPECT_EQ(r.in.BytesLeft(), 0u);
  auto* fx = dynamic_cast<ZQ_LightFX_II*>(read.get());
  ASSERT_NE(fx, nullptr);
  // Reading a version 1 record turns blend 3 into 4 and replaces the link with our own effect,
  // while the other fields keep their values.
  EXPECT_EQ(fx->BlendMode().Value(), 4);
  EXPECT_EQ(fx->EffectLink().Key(), (FileLinkKey{u"common_res.dll", 190}));
  EXPECT_EQ(fx->Strength().Value(), 50u);
  EXPECT_FLOAT_EQ(fx->Strength().Result(), 0.5f);
  EXPECT_EQ(fx->Mode().Value(), 2);
  EXPECT_EQ(fx->Colour().Value(), 0x000080FFu);
  EXPECT_EQ(fx->BackgroundUse().Value(), 1);
  EXPECT_EQ(fx->Guid().ToString(), kFixtureGuidText);
  auto object = fx->CreateRenderObject();
  EXPECT_EQ(DrawOnce(*object).at(0).technique, "Blend_Sum");

  // Written back as today's record.
  RoundTrip rt;
  // The conversion happened on reading, so saving writes version 2 with blend 4 and the new link.
  // Reading that again leaves blend 4 alone.
  fx->Save(rt.writer);
  EXPECT_EQ(rt.out.Bytes(), LightBlendRecord(2, 4, u"common_res.dll", 190).Data());
  ExpectEveryTruncationFails(b);

  // Version 0 converts the same way; other blends stay.
  for (int blend : {0, 2, 4}) {
    // Only blend 3 is remapped. Blend 4 stays 4 here, but the link is replaced whatever the blend.
    const Bytes old = LightBlendRecord(0, blend, u"effects.dll", 12);
    FixtureReader r0(old);
    auto read0 = r0.ar.ReadSceneObject();
    auto& fx0 = static_cast<ZQ_LightFX_II&>(*read0);
    EXPECT_EQ(fx0.BlendMode().Value(), blend);
    EXPECT_EQ(fx0.EffectLink().Key(), (FileLinkKey{u"common_res.dll", 190}));
  }
}

TEST_F(Light, TodaysLightBlendRecordKeepsItsLinkAndLinearDodge) {
  // These are the same fields as in the version 1 test with just the version changed, so the
  // version number alone decides whether blend and link are converted.
  const Bytes b = LightBlendRecord(2, 3, u"effects.dll", 12);
  FixtureReader r(b);
  auto read = r.ar.ReadSceneObject();
  EXPECT_EQ(r.in.BytesLeft(), 0u);
  auto& fx = static_cast<ZQ_LightFX_II&>(*read);
  EXPECT_EQ(fx.BlendMode().Value(), 3);
  EXPECT_EQ(fx.EffectLink().Key(), (FileLinkKey{u"effects.dll", 12}));
  auto object = fx.CreateRenderObject();
  const auto& draws = DrawOnce(*object);
  ASSERT_EQ(draws.size(), 1u);
  EXPECT_EQ(draws[0].technique, "Linear_Dodge");
  EXPECT_EQ(draws[0].effect, "common_res.dll:190") << "its link cannot be supplied";
  RoundTrip rt;
  // The substitute effect is used for drawing only. The saved record must still equal the input,
  // with the document's own link in it.
  fx.Save(rt.writer);
  EXPECT_EQ(rt.out.Bytes(), b.Data());
}

TEST_F(Light, TheLightRecordRoundTrips) {
  ZQ_LightFX fx;
  fx.Strength().SetValue(65);
  fx.Mode().SetValue(2);
  fx.Speed().SetValue(12);
  fx.SetName(u"glow");
  RoundTrip rt;
  fx.Save(rt.writer);
  // The reader works on the bytes just written, and the values set above differ from the defaults,
  // so a field that was dropped would be noticed.
  auto read = rt.Reader().ReadSceneObject();
  EXPECT_EQ(rt.Left(), 0u);
  auto* l = dynamic_cast<ZQ_LightFX*>(read.get());
  ASSERT_NE(l, nullptr);
  EXPECT_EQ(l->Strength().Value(), 65u);
  EXPECT_FLOAT_EQ(l->Strength().Result(), 0.65f);
  EXPECT_EQ(l->Mode().Value(), 2);
  EXPECT_EQ(l->Speed().Value(), 12u);
  EXPECT_EQ(l->EffectLink().Key(), (FileLinkKey{u"common_res.dll", 76}));
  EXPECT_EQ(l->Name(), u"glow");
}

// --- the effect of our own --------------------------------------------------------

constexpr const char* kPartialBlend = R"(
float4 BlendColor;
texture Mask;
texture Background;
technique Blend_Normal { pass { fragment { void main() { dp_Color = BlendColor; } } } }
)";

// This has a technique for each of the blends 0 to 4, while the partial effect has Blend_Normal
// alone.
constexpr const char* kCompleteBlend = R"(
float4 BlendColor;
texture Mask;
texture Background;
technique Blend_Normal { pass { fragment { void main() { dp_Color = BlendColor; } } } }
technique Blend_Screen { pass { fragment { void main() { dp_Color = BlendColor; } } } }
technique Blend_ColorDodge { pass { fragment { void main() { dp_Color = BlendColor; } } } }
technique Linear_Dodge { pass { fragment { void main() { dp_Color = BlendColor; } } } }
technique Blend_Sum { pass { fragment { void main() { dp_Color = BlendColor; } } } }
)";

TEST_F(Light, OurEffectStandsInForADocumentsThatCannotPlay) {
  CarryEffect(scope.manager, 601, "this is compiled bytes of another shader language");
  CarryEffect(scope.manager, 602, kPartialBlend);
  CarryEffect(scope.manager, 603, kCompleteBlend);
  const struct {
    FileLinkKey link;
    const char* drawn;
  } cases[] = {
      {{u"common_res.dll", 4321}, "common_res.dll:190"},  // an id our module lacks
      {{u"", 0}, "common_res.dll:190"},                   // names nothing
      {{u"common_res.dll", 601}, "common_res.dll:190"},   // does not compile
      {{u"common_res.dll", 602}, "common_res.dll:602"},   // lacks only blends it does not select
      {{u"common_res.dll", 603}, "common_res.dll:603"},   // plays
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.drawn << " for id " << c.link.id);
    // The blend mode stays at its default, which selects Blend_Normal, so effect 602 is enough to
    // draw with. The drawn name shows whether the linked effect or the substitute was chosen.
    ZQ_LightFX_II fx;
    fx.EffectLink().SetKey(c.link);
    fx.Strength().SetValue(50);
    auto object = fx.CreateRenderObject();
    const auto& draws = DrawOnce(*object);
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(draws[0].effect, c.drawn);
    EXPECT_EQ(CopyOf<ZQ_LightFX_II>(*object).EffectLink().Key(), c.link) << "the link itself is kept";
  }
}

TEST_F(Light, WithoutEitherEffectNothingIsDrawnAndNothingAskedAgain) {
  // This manager holds no effects and takes the place of the fixture's for the duration of the
  // test, so neither the document's link nor our own effect can be found.
  ZQ_DocResManager bare;
  ScopedDocResManager scoped(&bare);
  ZQ_LightFX_II fx;
  fx.EffectLink().SetKey({u"common_res.dll", 4321});
  // The second pass repeats the failed lookup; the table checked afterwards must still hold just
  // the two entries.
  for (int i = 0; i < 2; ++i) {
    auto object = fx.CreateRenderObject();
    EXPECT_FALSE(CopyOf<ZQ_LightFX_II>(*object).Effect());
    EXPECT_TRUE(DrawOnce(*object).empty());
  }
  const auto& effects = bare.Tables().effects;
  // Both the linked id and the fallback 190 are remembered as missing, which lets later render
  // objects give up without another request.
  ASSERT_EQ(effects.size(), 2u);
  EXPECT_TRUE(effects.at(FileLinkKey{u"common_res.dll", 4321}).missing);
  EXPECT_TRUE(effects.at(FileLinkKey{u"common_res.dll", 190}).missing);
}

TEST_F(Light, Registration) {
  for (std::u16string_view name : {u"ZQ_WaterFX", u"ZQ_LightFX", u"ZQ_LightFX_II"})
    EXPECT_NE(ReaderRegistry().Find(name), nullptr);
  // These three names must have no reader, so a record bearing one of them cannot be created
  // through the registry.
  EXPECT_EQ(ReaderRegistry().Find(u"ZQ_DirectionBased"), nullptr);
  EXPECT_EQ(ReaderRegistry().Find(u"ZQ_CentralBased"), nullptr);
  EXPECT_EQ(ReaderRegistry().Find(u"ZQ_LineBased"), nullptr);
}

}  // namespace
