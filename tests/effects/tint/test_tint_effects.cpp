// Day to night and the heat haze on the recording device: the fade by time
// line, the colours and desaturation, the shimmer's scale and strength, its
// clock beside the effect clock, the missing bump picture, the grid or the
// picture quad by technique, and both records (byte fixtures and round
// trips).
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "effects/effects_classes.h"
#include "effects/tint/tint_effects.h"
#include "platform/gfx/effect.h"
#include "platform/gfx/recording_device.h"
#include "scene/scene_classes.h"
#include "scene/timing/time_line.h"
#include "tests/common/test_time_line.h"
#include "tests/effects/effects_test_util.h"

namespace {

// Checks two tint effects by the values they hand to the recording device, not by pixels. A test
// sets up an effect, calls CreateRenderObject, which gives the object its own copy of the effect,
// then draws on the fixture's layer and reads technique, floats and textures off the recorded
// draw. Settings therefore have to be in place before the render object is made. The clock test
// moves that copy with Update before drawing. Record tests load hand-built bytes, save them again
// and compare, then repeat the trip with values given through the setters.
class Tint : public ::testing::Test {
 protected:
  Tint() : device(1600, 900), scope(&device) {
    RegisterSceneClasses();
    RegisterEffectsClasses();
    CarryShippedEffects(scope.manager);
    layer.GetScreenQuad().CreateQuad();
    // The texture is 4 x 4 but the picture is declared 1600 x 900, so the ratios expected below
    // are 16 to 9 and not the texture's 1 to 1.
    layer.SetImage(Picture(device.CreateTexture(4, 4, 1, 0, gfx::Format::A8R8G8B8), 1600, 900));
    layer.SetViewRect(Rect(1600, 900));
  }

  // Draws the render object once; the one recorded draw.
  gfx::RecordedDraw DrawOnce(ZQ_ABObj& object) {
    device.ClearRecords();
    object.Draw(layer);
    // EXPECT, because ASSERT cannot be used in a function that returns a value. With no draw
    // recorded an empty one is returned, as back() on an empty list would be undefined.
    EXPECT_EQ(device.Draws().size(), 1u);
    return device.Draws().empty() ? gfx::RecordedDraw{} : device.Draws().back();
  }

  template <class T>
  static T& CopyOf(const ZQ_ABObj& object) {
    // Both casts are unchecked: the object has to be a ZQ_BrushObj and its copy a T. The result
    // refers to the copy inside the object, so changes made through it show in the next draw.
    return static_cast<T&>(static_cast<const ZQ_BrushObj&>(object).Copy());
  }

  // Order matters: scope is built from a pointer to device, so device has to be constructed first
  // and destroyed last.
  gfx::RecordingDevice device;
  EffectScope scope;
  ZQ_2D_Light layer;
};

void ExpectFloats(const std::vector<float>& got, std::vector<float> want, float tolerance) {
  // The list may be longer than what is wanted, and the extra values go unchecked. A shorter one
  // ends this helper before the loop could read past its end, but the calling test runs on.
  ASSERT_GE(got.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) EXPECT_NEAR(got[i], want[i], tolerance) << i;
}

template <class T>
std::unique_ptr<T> ReadAs(const Bytes& b) {
  FixtureReader r(b);
  // The reader's result still owns the object here. If it is no T, the cast gives null, the object
  // is destroyed with read, and the caller gets null, so callers assert on the result before using
  // it.
  auto read = r.ar.ReadSceneObject();
  EXPECT_EQ(r.in.BytesLeft(), 0u);
  auto* object = dynamic_cast<T*>(read.get());
  EXPECT_NE(object, nullptr);
  if (!object) return nullptr;
  // Ownership is given up only after the cast has succeeded, so the object has one owner at every
  // point and is not deleted twice.
  read.release();
  return std::unique_ptr<T>(object);
}

TEST_F(Tint, NightFadesInWithTheTimeLine) {
  const struct {
    // The middle case shows that the fade is not linear: at 0.5 it is already 0.7071, the square
    // root of 0.5 and also the sine of an eighth turn. The end points alone would accept a
    // straight line.
    float f, fade;
  } cases[] = {{0.0f, 0.0f}, {0.5f, 0.70710678f}, {1.0f, 1.0f}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.f);
    ZQ_DayToNight fx;
    fx.Timing().SetTimeLine(std::make_unique<TestTimeLine>(c.f));
    auto object = fx.CreateRenderObject();
    EXPECT_NEAR(DrawOnce(*object).effectFloats.at("Fade")[0], c.fade, 1e-6f);
  }
}

TEST_F(Tint, NightColoursAndTheTechniqueByBackgroundUse) {
  ZQ_DayToNight fx;
  EXPECT_TRUE(fx.EffectLink().Name().empty()) << "no link of its own";
  fx.MultiplyColour().SetValue(0x00804020u);  // red 0x20, green 0x40, blue 0x80
  fx.SoftLightColour().SetHsb(240, 100, 50);   // blue at half brightness
  fx.Desaturation().SetValue(30);
  for (int background : {0, 1}) {
    SCOPED_TRACE(background);
    // The render object has its own copy, so it is made anew for each value of BackgroundUse. The
    // parameters expected below are the same for both techniques.
    fx.BackgroundUse().SetValue(background);
    auto object = fx.CreateRenderObject();
    const gfx::RecordedDraw d = DrawOnce(*object);
    EXPECT_EQ(d.effect, "common_res.dll:3010") << "our own stands in";
    EXPECT_EQ(d.technique, background ? "MainFX" : "Main");
    EXPECT_EQ(d.indexed, background == 0) << "the grid, or the picture quad over the captured slide";
    if (background == 0) {
      // 2 x 2 cells share their edges, so the grid has 3 x 3 = 9 points.
      EXPECT_EQ(d.vertexCount, 9u) << "2 x 2 cells";
    }
    const auto& f = d.effectFloats;
    // Red sits in the lowest byte: 0x00804020 gives 0x20, 0x40, 0x80, about 0.125, 0.251, 0.502.
    // Alpha is 1 although the top byte is 0.
    ExpectFloats(f.at("mul_color"), {0x20 / 255.0f, 0x40 / 255.0f, 0x80 / 255.0f, 1.0f}, 1e-7f);
    ExpectFloats(f.at("soft_light_color"), {0.0f, 0.0f, 0.5f, 1.0f}, 1e-6f);
    EXPECT_FLOAT_EQ(f.at("Disaturate")[0], 0.3f);
    // Width over height and its inverse: 1600 / 900 = 1.778 and 900 / 1600 = 0.5625, with 1 in the
    // second and fourth places.
    ExpectFloats(f.at("Scale"), {1600.0f / 900.0f, 1.0f, 900.0f / 1600.0f, 1.0f}, 1e-5f);
  }
}

TEST_F(Tint, NightRecord) {
  Bytes b;
  b.Header(u"ZQ_DayToNight", 1).U32(0x00112233).U32(120).U32(50).U32(80);
  // The stored colour deliberately disagrees with the hue, saturation and brightness before it:
  // 120, 50, 80 would give a blue of 0.4, not 0.1. Loading has to keep these floats instead of
  // working them out again, and the byte comparison after saving would show a recalculated colour.
  b.F32(0.4f).F32(0.8f).F32(0.1f).F32(0.6f).U32(45);
  EffectBaseRecord(b, 50, u"common_res.dll", 3010);
  auto fx = ReadAs<ZQ_DayToNight>(b);
  ASSERT_TRUE(fx);
  EXPECT_EQ(fx->MultiplyColour().Value(), 0x00112233u);
  EXPECT_EQ(fx->SoftLightColour().Hue().Value(), 120u);
  EXPECT_EQ(fx->SoftLightColour().Brightness().Value(), 80u);
  EXPECT_FLOAT_EQ(fx->SoftLightColour().Color().a, 0.6f) << "as stored";
  EXPECT_FLOAT_EQ(fx->Desaturation().Result(), 0.45f);
  RoundTrip rt;
  fx->Save(rt.writer);
  EXPECT_EQ(rt.out.Bytes(), b.Data());
  ExpectEveryTruncationFails(b);

  ZQ_DayToNight made;
  made.MultiplyColour().SetValue(0x00ABCDEFu);
  made.SoftLightColour().SetHsb(10, 20, 30);
  made.Desaturation().SetValue(7);
  RoundTrip again;
  made.Save(again.writer);
  auto read = again.Reader().ReadSceneObject();
  auto* n = dynamic_cast<ZQ_DayToNight*>(read.get());
  ASSERT_NE(n, nullptr);
  EXPECT_EQ(n->MultiplyColour().Value(), 0x00ABCDEFu);
  EXPECT_EQ(n->SoftLightColour().Saturation().Value(), 20u);
  // Here the colour does come from SetHsb, so the loaded one has to equal what the setter worked
  // out.
  EXPECT_EQ(n->SoftLightColour().Color(), made.SoftLightColour().Color());
  EXPECT_FLOAT_EQ(n->Desaturation().Result(), 0.07f);
}

TEST_F(Tint, HeatDefaultsAndItsScaleOverThePicture) {
  ZQ_HeatDistortion fx;
  EXPECT_TRUE(fx.EffectLink().Name().empty()) << "no link of its own";
  EXPECT_FLOAT_EQ(fx.Shimmer().Result(), 0.001f);
  auto object = fx.CreateRenderObject();
  ASSERT_TRUE(CopyOf<ZQ_HeatDistortion>(*object).BumpTexture()) << "picture 62, always";
  gfx::RecordedDraw d = DrawOnce(*object);
  EXPECT_EQ(d.effect, "common_res.dll:3011");
  EXPECT_EQ(d.technique, "Main");
  EXPECT_EQ(d.effectFloats.at("stenght")[0], 0.0f);
  // The second value is the first times 900 / 1600 = 0.5625, which makes up for the picture being
  // wider than high.
  ExpectFloats(d.effectFloats.at("bump_scale"), {1.0f, 900.0f / 1600.0f}, 1e-6f);
  EXPECT_EQ(d.effectTextures.at("Bumpmap"), CopyOf<ZQ_HeatDistortion>(*object).BumpTexture());

  fx.BumpScale().SetValue(88);
  fx.Strength().SetValue(40);
  fx.BackgroundUse().SetValue(1);
  auto scaled = fx.CreateRenderObject();
  d = DrawOnce(*scaled);
  EXPECT_EQ(d.technique, "MainFX");
  // A stored 88 brings the scale down from 1 to 0.208, and 0.208 x 0.5625 = 0.117.
  ExpectFloats(d.effectFloats.at("bump_scale"), {0.208f, 0.117f}, 1e-5f);
  // A stored 40 is a strength of 0.08, and the effect receives a twentieth of it: 0.004.
  EXPECT_FLOAT_EQ(d.effectFloats.at("stenght")[0], 0.08f * 0.05f);
}

TEST_F(Tint, TheShimmerRunsOnItsOwnClock) {
  ZQ_HeatDistortion fx;
  fx.Shimmer().SetValue(300);  // 0.3 per second
  fx.Speed().SetValue(2);      // the effect clock at 2 per second
  auto object = fx.CreateRenderObject();
  ZQ_HeatDistortion& copy = CopyOf<ZQ_HeatDistortion>(*object);
  // Steps of 0.2, 0.2 and 0.1 stay within the longest step that counts, so the full 0.5 s arrives:
  // 0.5 x 0.3 = 0.15 for the shimmer and 0.5 x 2 = 1 for the effect clock.
  for (double t : {0.0, 0.2, 0.4, 0.5}) copy.Update(t);
  EXPECT_NEAR(copy.Shimmer().Elapsed(), 0.15, 1e-7);
  EXPECT_NEAR(copy.EffectClock(), 1.0, 1e-7);
  ExpectFloats(DrawOnce(*object).effectFloats.at("Offset"), {0.15f, -0.15f}, 1e-7f);

  // Backwards: both steps restart without a jump.
  copy.Update(0.1);
  EXPECT_NEAR(copy.Shimmer().Elapsed(), 0.15, 1e-7);
  EXPECT_NEAR(copy.EffectClock(), 1.0, 1e-7);
  copy.Update(0.2);
  // The step is measured from 0.1, the time jumped back to: 0.1 s adds 0.03 here and 0.2 to the
  // effect clock.
  EXPECT_NEAR(copy.Shimmer().Elapsed(), 0.18, 1e-7);
  EXPECT_NEAR(copy.EffectClock(), 1.2, 1e-7);
  // A step of a second counts as 0.2.
  copy.Update(1.2);
  // 0.18 + 0.2 x 0.3 = 0.24; the whole second would have given 0.48.
  EXPECT_NEAR(copy.Shimmer().Elapsed(), 0.24, 1e-7);
}

TEST_F(Tint, HeatWithoutItsBumpPictureShiftsNothing) {
  // This has to come before CreateRenderObject, since the copy already holds its bump texture when
  // that returns.
  scope.manager.GetRawRecords(FileLinkKey{u"common_res.dll", 62}).clear();
  ZQ_HeatDistortion fx;
  // With the picture present this strength would hand over 0.2 x 0.05 = 0.01, so the 0 below comes
  // from the missing picture and not from the default strength.
  fx.Strength().SetValue(100);
  auto object = fx.CreateRenderObject();
  EXPECT_FALSE(CopyOf<ZQ_HeatDistortion>(*object).BumpTexture());
  EXPECT_EQ(DrawOnce(*object).effectFloats.at("stenght")[0], 0.0f);
}

TEST_F(Tint, HeatRecord) {
  Bytes b;
  // The order in the record is shimmer, strength, bump scale; three different numbers make a
  // swapped pair show.
  b.Header(u"ZQ_HeatDistortion", 1).U32(5).U32(30).U32(88);
  EffectBaseRecord(b, 50, u"common_res.dll", 3011);
  auto fx = ReadAs<ZQ_HeatDistortion>(b);
  ASSERT_TRUE(fx);
  EXPECT_EQ(fx->Shimmer().Value(), 5u);
  EXPECT_FLOAT_EQ(fx->Strength().Result(), 0.06f);
  EXPECT_FLOAT_EQ(fx->BumpScale().Result(), 0.208f);
  // The shimmer's speed is stored plainly: it takes effect in the render copy.
  auto object = fx->CreateRenderObject();
  EXPECT_FLOAT_EQ(CopyOf<ZQ_HeatDistortion>(*object).Shimmer().Result(), 0.005f);
  RoundTrip rt;
  fx->Save(rt.writer);
  EXPECT_EQ(rt.out.Bytes(), b.Data());
  ExpectEveryTruncationFails(b);

  ZQ_HeatDistortion made;
  made.Shimmer().SetValue(9);
  made.Strength().SetValue(10);
  made.BumpScale().SetValue(20);
  RoundTrip again;
  made.Save(again.writer);
  auto read = again.Reader().ReadSceneObject();
  auto* h = dynamic_cast<ZQ_HeatDistortion*>(read.get());
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(h->Shimmer().Value(), 9u);
  EXPECT_EQ(h->Strength().Value(), 10u);
  EXPECT_EQ(h->BumpScale().Value(), 20u);
}

}  // namespace
