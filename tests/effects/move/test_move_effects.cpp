// The move and waterfall effects on the recording device: the move's shift
// by mode, clock and time line, and its older records converted (a byte
// fixture); the waterfall's waves spread over one period, its noise and
// wave passes over the grid and when they are left out, the wave count
// taken once and capped, our effect standing in for the document's, and
// its record.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "document/numeric_helpers.h"
#include "effects/move/move_effects.h"
#include "tests/common/test_time_line.h"
#include "tests/effects/effect_recording.h"

namespace {

// Builds move and waterfall effects, takes a render object from each, advances its clock and
// checks both the values held in the render copy and the draws it records. The order matters:
// settings made on the effect reach the copy when the render object is created, and the per-frame
// values are there only after the clock has been advanced. Pictures and effects are looked up by
// key in the fixture's document manager, so tests put them there first. The record tests run from
// bytes to effect and back to bytes.
class Move : public EffectRecording {
 protected:
  // The document holds a noise picture under the link.
  TextureRef HoldNoise(const FileLinkKey& key) {
    // Indexing the table creates the entry if the key is new. The returned reference lets a test
    // check that a draw used this very texture.
    TextureSet& set = scope.manager.Tables().textureSets[key];
    set.textures = {device.CreateTexture(32, 32, 1, 0, gfx::Format::A8R8G8B8)};
    set.width = set.height = 32;
    return set.textures[0];
  }

  const FileLinkKey kNoiseKey{u"noise.dll", 3};
};

TEST_F(Move, Defaults) {
  ZQ_MoveFX move;
  EXPECT_EQ(move.EffectLink().Key(), (FileLinkKey{u"common_res.dll", 91}));
  EXPECT_FLOAT_EQ(move.Speed().Result(), 1.0f);
  // Stored 50 x 0.0002 = 0.01, the shift the tests below expect wherever they leave the direction
  // speed alone.
  EXPECT_EQ(move.DirectionSpeed().Value(), 50u);
  EXPECT_FLOAT_EQ(move.DirectionSpeed().Result(), 0.01f);
  EXPECT_FLOAT_EQ(move.ReturnSpeed().Scale(), 0.0002f);
  EXPECT_EQ(move.Mode().Value(), 0);

  ZQ_WaterfallFX fall;
  EXPECT_TRUE(fall.EffectLink().Name().empty()) << "no link of its own";
  EXPECT_EQ(fall.OwnEffectId(), 3001);
  EXPECT_EQ(fall.Speed().Value(), 1u);
  EXPECT_FLOAT_EQ(fall.Speed().Result(), 0.02f);
  // The waterfall's direction speed has a scale twenty times the move's, so the same stored number
  // means another distance in each effect.
  EXPECT_FLOAT_EQ(fall.DirectionSpeed().Scale(), 0.004f);
  EXPECT_FLOAT_EQ(fall.DirectionSpeed().Result(), 0.0f);
  // Fade and threshold count down from 1: a stored fade of 20 gives 0.8 and a stored threshold of
  // 250 gives 0.75. Their stored 0 therefore means full strength, while the noise amplitude counts
  // up from 0 in steps of 0.0001.
  EXPECT_FLOAT_EQ(fall.WaveFade().Result(), 1.0f);
  EXPECT_FLOAT_EQ(fall.Threshold().Result(), 1.0f);
  EXPECT_FLOAT_EQ(fall.NoiseAmplitude().Result(), 0.0f);
  fall.Threshold().SetValue(500);
  fall.NoiseAmplitude().SetValue(30);
  EXPECT_FLOAT_EQ(fall.Threshold().Result(), 0.5f);
  EXPECT_FLOAT_EQ(fall.NoiseAmplitude().Result(), 0.003f);
}

// The shader gets the negated shift, as it moves the lookup and not the picture. With A the
// direction speed (0.01) and B the return speed, mode 0 holds A, mode 1 and negative modes hold
// -A, and the others swing between -B and A. The triangle row has B = 0.005 and a = 0.9 / 6.283 =
// 0.143, so the shift is -0.0007 and the shader value +0.0007. Mode 9 rests at (0.01 - 0.005) / 2
// = 0.0025.
TEST_F(Move, TheShiftByModeAlongTheDirection) {
  const float t = 0.9f;  // speed 1
  const struct {
    int mode;
    unsigned angle;
    unsigned returnSpeed;  // stored, x 0.0002
    float x, y;
  } cases[] = {
      {0, 0, 0, -0.01f, 0.0f},
      {1, 0, 0, 0.01f, 0.0f},
      {-7, 0, 0, 0.01f, 0.0f},
      {0, 90, 0, 0.0f, 0.01f},  // up the screen: the lookup moves down
      {3, 0, 50, -0.01f * std::sin(t), 0.0f},
      // Triangle: a = t / 2 pi, e from -B at a = 0 to A at a = 0.5.
      {2, 0, 25, -(((t / 6.2831855f) - 0.25f) * 4.0f * 0.0075f + 0.0025f), 0.0f},
      {4, 0, 50, -0.01f * float(OctaveNoise1D(3, double(t * 50.0f), 75.0, 0.5)), 0.0f},
      {9, 0, 25, -0.0025f, 0.0f},  // no modulation: the middle of the swing
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "mode " << c.mode << " angle " << c.angle);
    ZQ_MoveFX fx;
    fx.Mode().SetValue(c.mode);
    fx.Angle().SetValue(c.angle);
    fx.ReturnSpeed().SetValue(c.returnSpeed);
    // The render object works on a copy, so mode, angle and return speed must be set before this
    // call.
    auto object = fx.CreateRenderObject();
    PlayTo(*object, t);
    EXPECT_NEAR(CopyOf<ZQ_MoveFX>(*object).EffectClock(), t, 1e-5f);
    const gfx::RecordedDraw d = DrawSingle(*object);
    EXPECT_EQ(d.effect, "common_res.dll:91");
    EXPECT_EQ(d.technique, "Main");
    ExpectFloats(d.effectFloats.at("Direction"), {c.x, c.y}, 1e-6f);
  }
}

// A shift added up frame by frame would grow between the three clocks; the constant mode must give
// -0.01 at each. The time line then scales the shift itself, so 0.5 gives -0.005.
TEST_F(Move, TheShiftIsHeldNotSummedAndFollowsTheTimeLine) {
  ZQ_MoveFX fx;
  fx.BackgroundUse().SetValue(1);
  auto object = fx.CreateRenderObject();
  for (float t : {0.0f, 0.2f, 3.0f}) {
    PlayTo(*object, t);
    const gfx::RecordedDraw d = DrawSingle(*object);
    // Using the background picks the other technique, MainFX in place of Main, with the same
    // shift.
    EXPECT_EQ(d.technique, "MainFX");
    ExpectFloats(d.effectFloats.at("Direction"), {-0.01f, 0.0f}, 1e-7f);
  }
  ZQ_MoveFX fading;
  fading.Timing().SetTimeLine(std::make_unique<TestTimeLine>(0.5f));
  auto half = fading.CreateRenderObject();
  PlayTo(*half, 0.5f);
  ExpectFloats(DrawSingle(*half).effectFloats.at("Direction"), {-0.005f, 0.0f}, 1e-7f);
}

// --- the move's records ------------------------------------------------------------

// A move record of the version, with the direction base's (angle 90).
Bytes MoveRecord(uint32_t version, int32_t mode, uint32_t returnSpeed = 0) {
  Bytes b;
  b.Header(u"ZQ_MoveFX", version).I32(mode);
  // Version 1 has no return speed field, so the argument is ignored there and the reader has to
  // supply a value.
  if (version >= 2) b.U32(returnSpeed);
  b.Header(u"ZQ_DirectionBased", 1).U32(80).U32(90);
  EffectBaseRecord(b, 50, u"common_res.dll", 91);
  return b;
}

// Versions 1 and 2 number their modes three lower than today: 0 becomes 3 and 1 becomes 4. Version
// 1 also takes the direction speed, 80, as its return speed, while version 2 keeps its own 30 and
// version 3 is read unchanged. In the last row 2147483646 + 3 would overflow a 32-bit int, so the
// mode stops at the largest value, 2147483647.
TEST_F(Move, OlderRecordsAreConverted) {
  const struct {
    uint32_t version;
    int32_t mode;
    uint32_t returnSpeed;
    int32_t mode_read;
    uint32_t returnRead;
  } cases[] = {{1, 0, 0, 3, 80},  {1, 1, 0, 4, 80},  {2, 1, 30, 4, 30},
               {3, 1, 30, 1, 30}, {3, 0, 0, 0, 0},   {1, 2147483646, 0, 2147483647, 80}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "version " << c.version << " mode " << c.mode);
    const Bytes b = MoveRecord(c.version, c.mode, c.returnSpeed);
    FixtureReader r(b);
    auto read = r.ar.ReadSceneObject();
    // Nothing may be left over: a version's extra or absent field misread would shift everything
    // after it.
    EXPECT_EQ(r.in.BytesLeft(), 0u);
    auto* fx = dynamic_cast<ZQ_MoveFX*>(read.get());
    ASSERT_NE(fx, nullptr);
    EXPECT_EQ(fx->Mode().Value(), c.mode_read);
    EXPECT_EQ(fx->ReturnSpeed().Value(), c.returnRead);
    EXPECT_FLOAT_EQ(fx->ReturnSpeed().Result(), float(c.returnRead) * 0.0002f);
    EXPECT_EQ(fx->DirectionSpeed().Value(), 80u);
    EXPECT_EQ(fx->Angle().Value(), 90u);
    EXPECT_EQ(fx->Guid().ToString(), kFixtureGuidText);
    // Written back as today's record.
    RoundTrip rt;
    fx->Save(rt.writer);
    EXPECT_EQ(rt.out.Bytes(), MoveRecord(3, c.mode_read, c.returnRead).Data());
  }
  // The two layouts differ in length, so both the shortest and today's are cut at each place.
  ExpectEveryTruncationFails(MoveRecord(1, 0));
  ExpectEveryTruncationFails(MoveRecord(3, 2, 10));
}

TEST_F(Move, AVersionOneRecordSwingsBackAsFarAsItGoes) {
  // Mode 0 of version 1 is today's sine, its return speed the direction
  // speed's: the swing runs from -A to A, and the angle stored plainly
  // takes effect in the render copy.
  const Bytes b = MoveRecord(1, 0);
  FixtureReader r(b);
  auto read = r.ar.ReadSceneObject();
  auto& fx = static_cast<ZQ_MoveFX&>(*read);
  auto object = fx.CreateRenderObject();
  PlayTo(*object, 1.0f);
  const float a = 80 * 0.0002f;
  // Angle 90 points to negative y, and the negation turns that positive: 0.016 x sin 1 = 0.0135.
  // With equal speeds both ways the middle of the swing is 0, so no offset is added.
  ExpectFloats(DrawSingle(*object).effectFloats.at("Direction"), {0.0f, a * std::sin(1.0f)}, 1e-6f);
}

// --- the waterfall -----------------------------------------------------------------

TEST_F(Move, WavesAreSpreadOverOnePeriod) {
  // Wave i starts i / 4 of a period in. Its translucency rises from 0 to 1 at half the period and
  // falls back, times the fade of 0.8; its shift is the fraction times the direction speed of 0.1.
  // At speed 1 one period lasts one clock unit.
  ZQ_WaterfallFX fx;
  fx.WaveCount().SetValue(4);
  fx.WaveFade().SetValue(20);  // 0.8
  fx.DirectionSpeed().SetValue(25);  // 0.1
  fx.Angle().SetValue(90);
  fx.Speed().SetValue(50);  // 1.0
  auto object = fx.CreateRenderObject();
  const ZQ_WaterfallFX& copy = CopyOf<ZQ_WaterfallFX>(*object);
  // The waves exist as soon as the object is created; the first advance of the clock fills in
  // their values.
  ASSERT_EQ(copy.Waves().size(), 4u);
  object->AdvanceTime(0.0f);
  const float fractions[] = {0.0f, 0.25f, 0.5f, 0.75f};
  const float translucencies[] = {0.0f, 0.5f, 1.0f, 0.5f};
  for (size_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    EXPECT_NEAR(copy.Waves()[i].translucency, translucencies[i] * 0.8f, 1e-6f);
    EXPECT_NEAR(copy.Waves()[i].shiftX, 0.0f, 1e-6f);
    EXPECT_NEAR(copy.Waves()[i].shiftY, fractions[i] * 0.1f, 1e-6f) << "up the screen, the lookup moves down";
  }
  // A second later at clock 1.3 the first wave is 0.3 into its period.
  PlayTo(*object, 1.3f);
  // Only the fraction of the clock counts: wave 0 is at 0.3 and gives 2 x 0.3 x 0.8 = 0.48. Wave 2
  // is at 1.3 + 0.5 = 1.8, so at 0.8, and gives 2 x 0.2 x 0.8 = 0.32. Wave 1 is at 0.55 and has
  // moved 0.055.
  EXPECT_NEAR(copy.Waves()[0].translucency, 0.6f * 0.8f, 1e-5f);
  EXPECT_NEAR(copy.Waves()[2].translucency, 0.4f * 0.8f, 1e-5f);  // 0.8 into its period
  EXPECT_NEAR(copy.Waves()[1].shiftY, 0.055f, 1e-5f);
  const std::array<float, 2> noise = copy.NoiseShift();
  EXPECT_NEAR(noise[0], 0.0f, 1e-6f);
  // The noise runs on with the clock and does not restart with each wave period: 0.1 x 1.3 = 0.13,
  // divided by the texture scale.
  EXPECT_NEAR(noise[1], 0.13f / copy.TexScale().Result(), 1e-5f);
}

TEST_F(Move, TheWaterfallDrawsTheNoiseAndEachWaveOverTheGrid) {
  const TextureRef noise = HoldNoise(kNoiseKey);
  ZQ_WaterfallFX fx;
  fx.NoiseImage().SetKey(kNoiseKey);
  fx.NoiseAmplitude().SetValue(40);
  fx.WaveCount().SetValue(2);
  fx.Threshold().SetValue(250);
  fx.BaseColour().SetValue(0x00FF8000u);  // red 0, green 128, blue 255
  fx.TexScale().SetValue(100);  // 2.0
  fx.Speed().SetValue(50);
  auto object = fx.CreateRenderObject();
  PlayTo(*object, 0.2f);
  const ZQ_WaterfallFX& copy = CopyOf<ZQ_WaterfallFX>(*object);
  EXPECT_EQ(copy.NoiseTexture(), noise);
  EXPECT_TRUE(copy.Grid().vertices.buffer);
  const auto draws = DrawOnce(*object);
  // One noise pass comes first, then one pass for each of the two waves, in the order of the
  // copy's list.
  ASSERT_EQ(draws.size(), 3u);
  const gfx::RecordedDraw& n = draws[0];
  EXPECT_EQ(n.effect, "common_res.dll:3001");
  EXPECT_EQ(n.technique, "Noise");
  EXPECT_TRUE(n.indexed) << "the grid";
  EXPECT_EQ(n.effectTextures.at("NoiseMap"), noise);
  // Both textures are set for the pass even though this test gives neither a picture.
  EXPECT_EQ(n.effectTextures.count("Background"), 1u);
  EXPECT_EQ(n.effectTextures.count("Mask"), 1u);
  // The width to height ratio keeps the noise undistorted, and a texture scale of 2 halves both
  // factors: 1.778 / 2 = 0.889 and 1 / 2 = 0.5.
  ExpectFloats(n.effectFloats.at("bump_scale"), {1280.0f / 720.0f / 2.0f, 0.5f}, 1e-6f);
  // The direction speed is at its default 0 here, yet the noise drifts: its rate is a fixed 0.1,
  // so 0.1 x 0.2 / 2 = 0.01, negated for the lookup. Only the waves follow the direction speed.
  ExpectFloats(n.effectFloats.at("noise_shift"), {-0.01f, 0.0f}, 1e-6f);
  EXPECT_FLOAT_EQ(n.effectFloats.at("noise_amplitude")[0], 0.004f);
  for (size_t i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    const gfx::RecordedDraw& w = draws[1 + i];
    EXPECT_EQ(w.technique, "ColorWaves");
    EXPECT_TRUE(w.indexed);
    ExpectFloats(w.effectFloats.at("base_color"), {0.0f, 128.0f / 255.0f, 1.0f}, 1e-6f);
    EXPECT_FLOAT_EQ(w.effectFloats.at("treshold")[0], 0.75f);
    // No tolerance: the draw must pass on the copy's wave values untouched. The hand-worked
    // figures follow below, 2 x 0.2 = 0.4 on the way up and 2 x (1 - 0.7) = 0.6 on the way down.
    EXPECT_NEAR(w.effectFloats.at("transluency")[0], copy.Waves()[i].translucency, 0.0f);
    ExpectFloats(w.effectFloats.at("shift"), {copy.Waves()[i].shiftX, copy.Waves()[i].shiftY}, 0.0f);
  }
  EXPECT_NEAR(draws[1].effectFloats.at("transluency")[0], 0.4f, 1e-5f);  // f = 0.2
  EXPECT_NEAR(draws[2].effectFloats.at("transluency")[0], 0.6f, 1e-5f);  // f = 0.7
  // The waterfall sets no "Scale": it keeps the effect's own value.
  ExpectFloats(draws[1].effectFloats.at("Scale"), {1, 1, 1, 1}, 0.0f);
}

// The noise pass needs both an amplitude above 0 and a picture; the wave passes need only a count;
// the switch leaves out both kinds.
TEST_F(Move, TheWaterfallLeavesOutWhatItHasNot) {
  HoldNoise(kNoiseKey);
  layer.GetBackgroundTexture() = device.CreateTexture(4, 4, 1, 0, gfx::Format::A8R8G8B8);
  const struct {
    const char* what;
    unsigned noise, waves;
    int off;
    bool noisePicture;
    std::vector<std::string> techniques;
  } cases[] = {
      {"no noise amplitude", 0, 3, 0, true, {"ColorWaves", "ColorWaves", "ColorWaves"}},
      {"nothing", 0, 0, 0, true, {}},
      {"switched off", 40, 3, 1, true, {}},
      {"no waves", 40, 0, 0, true, {"Noise"}},
      {"no noise picture", 40, 1, 0, false, {"ColorWaves"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ZQ_WaterfallFX fx;
    // The picture is held by the manager in every case; what the last case lacks is the link to
    // it.
    if (c.noisePicture) fx.NoiseImage().SetKey(kNoiseKey);
    fx.NoiseAmplitude().SetValue(c.noise);
    fx.WaveCount().SetValue(c.waves);
    fx.OffSwitch().SetValue(c.off);
    auto object = fx.CreateRenderObject();
    object->AdvanceTime(0.0f);
    // The effect object is shared between its users, so a texture set by one stays for the next.
    // The waterfall must therefore clear the mask itself, even in the cases that draw nothing.
    const gfx::Effect& effect = *CopyOf<ZQ_WaterfallFX>(*object).Effect();
    // What another user of the shared effect left there.
    const_cast<gfx::Effect&>(effect).SetTexture("Mask", device.CreateTexture(4, 4, 1, 0, gfx::Format::A8R8G8B8));
    const auto& draws = DrawOnce(*object);
    ASSERT_EQ(draws.size(), c.techniques.size());
    for (size_t i = 0; i < draws.size(); ++i) EXPECT_EQ(draws[i].technique, c.techniques[i]);
    // "Mask" and "Background" are set in every case.
    EXPECT_EQ(effect.TextureValue(effect.Desc().FindParam("Mask")), nullptr) << "no mask of its own";
    EXPECT_EQ(effect.TextureValue(effect.Desc().FindParam("Background")), layer.GetBackgroundTexture());
  }
}

TEST_F(Move, TheWaveCountIsTakenOnceAndCapped) {
  ZQ_WaterfallFX fx;
  fx.WaveCount().SetValue(2);
  auto object = fx.CreateRenderObject();
  ZQ_WaterfallFX& copy = CopyOf<ZQ_WaterfallFX>(*object);
  // The list of waves is sized when the object is created; a later change of the copy's setting
  // must not alter it or the number of passes.
  copy.WaveCount().SetValue(7);
  object->AdvanceTime(0.0f);
  EXPECT_EQ(copy.Waves().size(), 2u);
  EXPECT_EQ(DrawOnce(*object).size(), 2u);

  // The largest count a document can store: the noise pass and the waves
  // within the budget of one object, the waves still spread over a period.
  HoldNoise(kNoiseKey);
  fx.NoiseImage().SetKey(kNoiseKey);
  fx.NoiseAmplitude().SetValue(40);
  // This is the largest unsigned 32-bit value, and without the cap it would ask for that many
  // waves and passes.
  fx.WaveCount().SetValue(4294967295u);
  auto huge = fx.CreateRenderObject();
  huge->AdvanceTime(0.0f);
  const ZQ_WaterfallFX& capped = CopyOf<ZQ_WaterfallFX>(*huge);
  EXPECT_EQ(capped.Waves().size(), ZQ_WaterfallFX::kMaxWaves);
  // The noise pass takes one of the object's passes, so the wave limit has to be one below the
  // pass limit. Raising the one without the other breaks this check.
  EXPECT_EQ(DrawOnce(*huge).size(), size_t(kMaxObjectPasses));
  // The spacing uses the capped count, not the stored one. Wave 1 is 1 / n into its period, and on
  // the rising half that gives 2 / n.
  EXPECT_NEAR(capped.Waves()[1].translucency, 2.0f / float(ZQ_WaterfallFX::kMaxWaves), 1e-6f) << "1 / n into its period";
}

TEST_F(Move, ANoiseShiftRunForDaysStaysSmall) {
  ZQ_WaterfallFX fx;
  fx.Speed().SetValue(50);
  fx.Angle().SetValue(30);
  auto object = fx.CreateRenderObject();
  ZQ_WaterfallFX& copy = CopyOf<ZQ_WaterfallFX>(*object);
  // Sets the copy's clock directly; advancing by 0 then works out the shift for that clock.
  copy.Speed().SetClock(0.0f, 400000.0f, 0.0f);
  object->AdvanceTime(0.0f);
  for (float v : copy.NoiseShift()) {
    EXPECT_LT(std::fabs(v), 1.0f);
  }
  // Whole turns dropped: 0.1 x 400000 x cos 30 is some 34641 turns.
  EXPECT_NEAR(copy.NoiseShift()[0], -std::fmod(0.1 * 400000.0 * double(copy.Direction().x), 1.0), 1e-6);
}

// The least a document's effect needs to be played by the waterfall here: it compiles and has both
// techniques. What it paints is of no matter, since the test looks only at the recorded names.
constexpr const char* kDocumentWaterfall = R"(
float2 shift;
float transluency;
texture Mask;
texture Background;
technique Noise { pass { fragment { void main() { dp_Color = vec4(1.0); } } } }
technique ColorWaves { pass { fragment { void main() { dp_Color = vec4(transluency); } } } }
)";

// The five links are an empty one, one to an effect the manager does not hold, a source that
// cannot compile, one that compiles but lacks the techniques, and a usable one. Only the last is
// drawn under its own id.
TEST_F(Move, OurWaterfallStandsInForADocumentsThatCannotPlay) {
  CarryEffect(scope.manager, 611, "compiled bytes of another shader language");
  CarryEffect(scope.manager, 612, EffectSource("move.fx"));  // lacks both techniques
  CarryEffect(scope.manager, 613, kDocumentWaterfall);
  const struct {
    FileLinkKey link;
    const char* drawn;
  } cases[] = {{{u"", 0}, "common_res.dll:3001"},
               {{u"effects.dll", 4}, "common_res.dll:3001"},
               {{u"common_res.dll", 611}, "common_res.dll:3001"},
               {{u"common_res.dll", 612}, "common_res.dll:3001"},
               {{u"common_res.dll", 613}, "common_res.dll:613"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.drawn);
    ZQ_WaterfallFX fx;
    fx.EffectLink().SetKey(c.link);
    // One wave and the default noise amplitude of 0 make exactly one draw, as DrawSingle needs.
    fx.WaveCount().SetValue(1);
    auto object = fx.CreateRenderObject();
    const gfx::RecordedDraw d = DrawSingle(*object);
    EXPECT_EQ(d.effect, c.drawn);
    EXPECT_EQ(d.technique, "ColorWaves");
  }
  // Neither: nothing is drawn.
  ZQ_DocResManager bare;
  // Puts an empty manager in place of the fixture's until the test ends, so neither the linked
  // effect nor the standing-in one can be found. The manager is declared first and so outlives
  // this scope.
  ScopedDocResManager scoped(&bare);
  ZQ_WaterfallFX fx;
  fx.WaveCount().SetValue(1);
  auto object = fx.CreateRenderObject();
  EXPECT_FALSE(CopyOf<ZQ_WaterfallFX>(*object).Effect());
  EXPECT_TRUE(DrawOnce(*object).empty());
}

// --- the waterfall's record -------------------------------------------------------------

TEST_F(Move, TheWaterfallRecord) {
  Bytes b;
  // Fade, wave count, noise amplitude, spare value and threshold come in this order, then the
  // noise link, base colour and off switch. The direction base and the common effect base follow.
  b.Header(u"ZQ_WaterfallFX", 1).U32(20).U32(5).U32(40).U32(7).U32(500);
  b.Str(u"noise.dll").U64(3).U32(0x000000FFu).I32(0);
  b.Header(u"ZQ_DirectionBased", 1).U32(25).U32(270);
  EffectBaseRecord(b, 1, u"", 0);
  FixtureReader r(b);
  auto read = r.ar.ReadSceneObject();
  EXPECT_EQ(r.in.BytesLeft(), 0u);
  auto* fx = dynamic_cast<ZQ_WaterfallFX*>(read.get());
  ASSERT_NE(fx, nullptr);
  EXPECT_FLOAT_EQ(fx->WaveFade().Result(), 0.8f);
  EXPECT_EQ(fx->WaveCount().Value(), 5u);
  EXPECT_FLOAT_EQ(fx->NoiseAmplitude().Result(), 0.004f);
  EXPECT_EQ(fx->SpareValue().Value(), 7u);
  EXPECT_FLOAT_EQ(fx->Threshold().Result(), 0.5f);
  EXPECT_EQ(fx->NoiseImage().Key(), (FileLinkKey{u"noise.dll", 3}));
  EXPECT_EQ(fx->BaseColour().Value(), 0x000000FFu);
  EXPECT_EQ(fx->OffSwitch().Value(), 0);
  EXPECT_FLOAT_EQ(fx->DirectionSpeed().Result(), 0.1f);
  EXPECT_EQ(fx->Angle().Value(), 270u);
  EXPECT_TRUE(fx->EffectLink().Name().empty());

  auto object = fx->CreateRenderObject();
  EXPECT_EQ(CopyOf<ZQ_WaterfallFX>(*object).Waves().size(), 5u);
  // Angle 270 points to positive y, down the screen, the opposite of the 90 used above.
  EXPECT_NEAR(CopyOf<ZQ_WaterfallFX>(*object).Direction().y, 1.0f, 1e-6f) << "angle stored plainly, taken by the copy";

  RoundTrip rt;
  fx->Save(rt.writer);
  EXPECT_EQ(rt.out.Bytes(), b.Data());
  ExpectEveryTruncationFails(b);
}

TEST_F(Move, TheRecordsRoundTrip) {
  ZQ_MoveFX move;
  move.Mode().SetValue(2);
  move.ReturnSpeed().SetValue(17);
  move.DirectionSpeed().SetValue(33);
  move.Angle().SetValue(200);
  move.Phase().SetValue(25);
  RoundTrip rm;
  move.Save(rm.writer);
  auto readMove = rm.Reader().ReadSceneObject();
  // The reader must have used up all that was written, no more and no less.
  EXPECT_EQ(rm.Left(), 0u);
  auto* m = dynamic_cast<ZQ_MoveFX*>(readMove.get());
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->Mode().Value(), 2);
  EXPECT_FLOAT_EQ(m->ReturnSpeed().Result(), 17 * 0.0002f);
  EXPECT_FLOAT_EQ(m->DirectionSpeed().Result(), 33 * 0.0002f);
  EXPECT_EQ(m->Angle().Value(), 200u);
  EXPECT_EQ(m->Phase().Value(), 25u);

  ZQ_WaterfallFX fall;
  fall.WaveFade().SetValue(10);
  fall.WaveCount().SetValue(3);
  fall.NoiseAmplitude().SetValue(11);
  fall.SpareValue().SetValue(12);
  fall.Threshold().SetValue(13);
  fall.NoiseImage().SetKey({u"pictures.dll", 14});
  fall.BaseColour().SetValue(0x00123456u);
  fall.OffSwitch().SetValue(1);
  fall.DirectionSpeed().SetValue(15);
  fall.EffectLink().SetKey({u"effects.dll", 16});
  RoundTrip rf;
  fall.Save(rf.writer);
  auto readFall = rf.Reader().ReadSceneObject();
  EXPECT_EQ(rf.Left(), 0u);
  auto* f = dynamic_cast<ZQ_WaterfallFX*>(readFall.get());
  ASSERT_NE(f, nullptr);
  // Stored 10 comes back as 1 - 0.1 = 0.9: reading has to renew the scaled result along with the
  // stored number.
  EXPECT_FLOAT_EQ(f->WaveFade().Result(), 0.9f);
  EXPECT_EQ(f->WaveCount().Value(), 3u);
  EXPECT_EQ(f->NoiseAmplitude().Value(), 11u);
  EXPECT_EQ(f->SpareValue().Value(), 12u);
  EXPECT_EQ(f->Threshold().Value(), 13u);
  EXPECT_EQ(f->NoiseImage().Key(), (FileLinkKey{u"pictures.dll", 14}));
  EXPECT_EQ(f->BaseColour().Value(), 0x00123456u);
  EXPECT_EQ(f->OffSwitch().Value(), 1);
  EXPECT_FLOAT_EQ(f->DirectionSpeed().Result(), 15 * 0.004f);
  EXPECT_EQ(f->EffectLink().Key(), (FileLinkKey{u"effects.dll", 16}));
}

TEST_F(Move, Registration) {
  // The reader finds a type by the name in its record, so an unregistered effect could be saved
  // but not read back.
  for (std::u16string_view name : {u"ZQ_MoveFX", u"ZQ_WaterfallFX"}) EXPECT_NE(ReaderRegistry().Find(name), nullptr);
}

}  // namespace
