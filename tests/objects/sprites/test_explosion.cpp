// The explosion on the recording device: the seed's pairs burst by burst
// at a constant cost and without touching the thread's generator, random
// bursts, the burst's second, the drift, the time line's shape, what is
// drawn with which effect, that drawing changes nothing, and its records
// (the newest and the oldest with its time line) as byte fixtures.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

#include "objects/objects_classes.h"
#include "platform/gfx/recording_device.h"
#include "platform/random.h"
#include "scene/scene_classes.h"
#include "scene/timing/time_line.h"
#include "tests/common/truncation_check.h"
#include "tests/objects/sprites/explosion_test_util.h"
#include "tests/objects/sprites/fx_sprite_test_util.h"
#include "tests/particles/particles_test_util.h"

namespace {

using explosion_test::Ctrl;
using explosion_test::Frames;
using sprite_test::MakeObj;
using sprite_test::SolidTexture;
using sprite_test::SpriteScope;

// The first two pairs after srand(7).
const math::Vec2 kPair1(61.0f / 32767.0f, 17422.0f / 32767.0f);
// Both pairs are four draws in a row from one generator, x before y, each divided by 32767 so that
// it lies between 0 and 1: 61 gives about 0.0019 and 17422 about 0.532.
const math::Vec2 kPair2(15215.0f / 32767.0f, 7040.0f / 32767.0f);

// The sizes are compared first, so the loop cannot index past the end of `got`. A failed ASSERT
// here leaves only this helper; the calling test goes on.
void ExpectFloats(const std::vector<float>& got, const std::vector<float>& want, float eps = 1e-6f) {
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) EXPECT_NEAR(got[i], want[i], eps) << "value " << i;
}

// Each test changes `explosion`, or a copy of it, makes an object from it, moves that object on by
// frames and then looks at its controller through Ctrl or at the recorded draw. `device` is
// declared before `scope`, which holds its address, so the scope is destroyed first.
struct Explosion : ::testing::Test {
  gfx::RecordingDevice device{1920, 1080};
  SpriteScope scope{&device};
  ZQ_2D_Light layer;
  ZQ_ExplosionConstructor explosion;
  TextureRef gradient, noise;

  // The effect and both textures are in place before a test makes its object, so the default
  // object has all it needs to draw. Seed 7 is the one that kPair1, kPair2 and the reference
  // generator further down are worked out for.
  Explosion() {
    RegisterSceneClasses();
    RegisterObjectsClasses();
    explosion_test::CarryExplosionEffect(scope.manager);
    layer.GetScreenQuad().CreateQuad();
    gradient = SolidTexture(device, 0xFFFFFFFF);
    noise = SolidTexture(device, 0xFF808080);
    explosion.Image().SetKey({u"common_res.dll", 61});
    explosion.SecondImage().SetKey({u"common_res.dll", 62});
    scope.Set(explosion.Image()).textures = {gradient};
    scope.Set(explosion.SecondImage()).textures = {noise};
    explosion.Seed().SetValue(7u);
  }
  std::unique_ptr<ZQ_FXObj> Make(const ZQ_ExplosionConstructor& e) { return MakeObj<ZQ_FXObj>(e); }
  std::unique_ptr<ZQ_FXObj> Make() { return Make(explosion); }
  // The one draw of a frame.
  gfx::RecordedDraw Drawn(ZQ_FXObj& obj) {
    // Records of earlier draws are dropped first, so the count below covers this call alone. The
    // draw is returned by value and stays usable after the next clear; with no draw the caller
    // gets an empty record instead of back() on an empty list.
    device.ClearRecords();
    obj.Draw(layer);
    EXPECT_EQ(device.Draws().size(), 1u);
    return device.Draws().empty() ? gfx::RecordedDraw{} : device.Draws().back();
  }
};

// --- bursts ------------------------------------------------------------------------

TEST_F(Explosion, SeededBurstsTakeTheSeedsPairsInTurn) {
  // The counter starts at 1 and goes up by one with each seeded pair: attaching takes the first
  // pair and leaves 2, the burst at second 1 takes the second and leaves 3.
  auto obj = Make();
  const ZQ_ExplosionConstructor& c = Ctrl(*obj);
  EXPECT_EQ(c.CurrentOffsets(), kPair1) << "the first burst's, at attach";
  EXPECT_EQ(c.BurstCounter(), 2u);
  Frames frames(*obj);
  frames.ToNextBurst();
  EXPECT_EQ(c.BurstSecond(), 1.0);
  EXPECT_EQ(c.PreviousOffsets(), kPair1);
  EXPECT_EQ(c.CurrentOffsets(), kPair2);
  EXPECT_EQ(c.BurstCounter(), 3u);
  // The burst falls at 1.0 s of object clock, and the default drift factor of 0.25 turns that into
  // a shift of 0.25. It is negative because the noise moves against its direction.
  const math::Vec2 drift = c.DriftShift();
  EXPECT_NEAR(drift.x, -0.25f, 1e-5f) << "a quarter of the object clock, against angle 0";
  EXPECT_EQ(drift.y, -0.0f);
  // The effect gets four numbers, the previous pair and then the current one, both moved by the
  // same drift.
  ExpectFloats(Drawn(*obj).effectFloats["noise_shift"],
               {kPair1.x + drift.x, kPair1.y + drift.y, kPair2.x + drift.x, kPair2.y + drift.y});
}

// Both ways must clear the offsets, the counter and the drift but keep the burst's second. Two
// bursts after attaching bring the counter to 4, so a return to 1 is plain to see.
TEST_F(Explosion, AfterAResetOrAFrameOffTheNextBurstTakesTheFirstPairAgain) {
  for (bool reset : {true, false}) {
    SCOPED_TRACE(reset ? "reset" : "off");
    auto obj = Make();
    const ZQ_ExplosionConstructor& c = Ctrl(*obj);
    Frames frames(*obj);
    frames.ToNextBurst();
    frames.ToNextBurst();
    ASSERT_EQ(c.BurstCounter(), 4u);
    if (reset) {
      obj->Restart();
    } else {
      // One frame in the off state does the clearing. The line is then switched back on without a
      // further update, so the checks below see just what the off frame left, and the later frames
      // run on to a burst again.
      TestTimeLine& line = InstallTestTimeLine(Ctrl(*obj).Timing(), 0.0f, TPX_Timing::kOff);
      frames.Next();
      line.SetState(TPX_Timing::kOn);
      line.SetValue(1.0f);
    }
    EXPECT_EQ(c.CurrentOffsets(), math::Vec2());
    EXPECT_EQ(c.BurstCounter(), 1u);
    EXPECT_EQ(c.DriftSpeed().Total(), 0.0);
    EXPECT_EQ(c.BurstSecond(), 2.0) << "kept: the next burst comes at the next whole second";
    frames.ToNextBurst();
    EXPECT_EQ(c.BurstSecond(), 3.0);
    // A burst moves the current pair into the previous one, so the zero pair left by the clearing
    // turns up here.
    EXPECT_EQ(c.PreviousOffsets(), math::Vec2());
    EXPECT_EQ(c.CurrentOffsets(), kPair1);
  }
}

// Each object must follow its seed by itself. A draw from the thread's generator between the two
// updates would shift one sequence against the other if either object used that generator.
TEST_F(Explosion, TwoObjectsWithOneSeedShowOneSequenceWhateverElseDraws) {
  auto a = Make(), b = Make();
  Frames fa(*a), fb(*b);
  int bursts = 0;
  for (int frame = 0; frame < 55; ++frame) {
    fa.Next();
    plat::Rand();  // another object's draw between the two
    fb.Next();
    ASSERT_EQ(Ctrl(*a).CurrentOffsets(), Ctrl(*b).CurrentOffsets()) << frame;
    ASSERT_EQ(Ctrl(*a).PreviousOffsets(), Ctrl(*b).PreviousOffsets()) << frame;
    bursts = int(Ctrl(*a).BurstCounter());
  }
  // 55 frames of 0.1 s object clock pass the whole seconds 1 to 5. With the start value 1 and the
  // pair taken at attach, that makes 1 + 1 + 5 = 7.
  EXPECT_EQ(bursts, 7) << "five and a half seconds of object clock";
}

TEST_F(Explosion, ADayOfBurstsTakesOnePairEachAndLeavesTheThreadsGeneratorAlone) {
  explosion.Speed().SetValue(250u);  // a whole second of object clock per frame
  plat::SRand(5);
  auto obj = Make();
  const ZQ_ExplosionConstructor& c = Ctrl(*obj);
  // A copy of the thread's generator as it stands now, which itself takes no number from it. It is
  // made after the object, so the comparison at the end covers the frames that follow.
  const plat::SeededRand untouched = plat::ReserveRand(0);
  Frames frames(*obj, 0.25);
  // The counter starts at 1, so 100001 means 100000 pairs taken. The limit on `i` ends the loop if
  // bursts stop coming, and the ASSERT below then reports it.
  for (int i = 0; i < 200000 && c.BurstCounter() < 100001; ++i) frames.Next();
  ASSERT_EQ(c.BurstCounter(), 100001u);
  // The reference steps through all 200000 numbers and keeps the last two, which are the 100000th
  // pair. A burst that skipped or repeated a pair anywhere would end on other numbers.
  Lcg reference(7);
  int x = 0, y = 0;
  for (int n = 0; n < 100000; ++n) {
    x = reference.Next();
    y = reference.Next();
  }
  EXPECT_EQ(c.CurrentOffsets(), math::Vec2(float(x) / 32767.0f, float(y) / 32767.0f));
  // Next() changes the generator, so the const snapshot is copied first. The thread's next number
  // equals the snapshot's only if the frames drew nothing from the thread.
  plat::SeededRand expected = untouched;
  EXPECT_EQ(plat::Rand(), expected.Next());
}

// In random mode the pairs come from the thread's generator and the seed's sequence is not
// advanced, so the counter keeps its start value 1 through all bursts.
TEST_F(Explosion, RandomBurstsDrawAFreshPairFromTheThreadAndLeaveTheCounter) {
  explosion.Random().SetValue(1);
  auto obj = Make();
  const ZQ_ExplosionConstructor& c = Ctrl(*obj);
  Frames frames(*obj);
  for (int burst = 0; burst < 3; ++burst) {
    // The snapshot is taken anew before every burst and foretells the two numbers the burst will
    // draw. This holds only while nothing else in these frames draws from the thread.
    plat::SeededRand next = plat::ReserveRand(0);
    const math::Vec2 before = c.CurrentOffsets();
    frames.ToNextBurst();
    // x is drawn in a statement of its own, so it is sure to be the first number of the pair.
    const float x = float(next.Next()) / 32767.0f;
    EXPECT_EQ(c.CurrentOffsets(), math::Vec2(x, float(next.Next()) / 32767.0f)) << burst;
    EXPECT_EQ(c.PreviousOffsets(), before);
    EXPECT_EQ(c.BurstCounter(), 1u);
  }
}

// --- the clocks --------------------------------------------------------------------

TEST_F(Explosion, ABurstLastsHalfASecondAndEachSplitsIntoTime) {
  auto obj = Make();
  ZQ_ExplosionConstructor& c = Ctrl(*obj);
  Frames frames(*obj);
  std::vector<double> changes;
  // 58 frames of 0.05 s reach 2.9 s, and with a burst every 0.5 s the second changes five times,
  // the last near 2.5 s. The tolerance of 0.06 allows for a change seen one frame late.
  for (int frame = 0; frame < 58; ++frame) {
    const double second = c.BurstSecond();
    frames.Next();
    if (c.BurstSecond() != second) changes.push_back(frames.t);
  }
  ASSERT_EQ(changes.size(), 5u);
  for (size_t i = 0; i < changes.size(); ++i) EXPECT_NEAR(changes[i], 0.5 * double(i + 1), 0.06) << i;

  // The clock is set by hand and not updated, so no burst comes. At 2.3 the effect gets the
  // fraction 0.3 and what is left of the second, 0.7.
  c.SetClock(0.0f, 2.3, c.LastTime());
  ExpectFloats(Drawn(*obj).effectFloats["time"], {0.3f, 0.7f});
}

TEST_F(Explosion, TheNoiseDriftsAgainstItsDirectionWithinWholePeriods) {
  {
    // A frame gap of 1 s: the step is capped before the drift's factor.
    auto obj = Make();
    // The total is read after a first frame, so only the second gap counts. It adds 0.05, which is
    // a step of 0.2 times the default factor 0.25, however long the gap was.
    Frames frames(*obj, 1.0);
    frames.Next();
    const double before = Ctrl(*obj).DriftSpeed().Total();
    frames.Next();
    EXPECT_NEAR(Ctrl(*obj).DriftSpeed().Total() - before, 0.05, 1e-6);
  }
  // 450 degrees is a full turn plus 90, so both angles must give the same shift: with a drift
  // total of 0.5 only y moves, by -0.5.
  for (unsigned angle : {90u, 450u}) {
    SCOPED_TRACE(angle);
    auto obj = Make();
    ZQ_ExplosionConstructor& c = Ctrl(*obj);
    c.DriftDirection().SetValue(angle);
    c.DriftSpeed().SetClock(0.0f, 0.5, 0.0);
    const math::Vec2 p = c.PreviousOffsets(), n = c.CurrentOffsets();
    ExpectFloats(Drawn(*obj).effectFloats["noise_shift"], {p.x, p.y - 0.5f, n.x, n.y - 0.5f});
  }
  // Beyond 64 the shift loses whole periods of the noise picture only.
  const struct {
    // A total of 63.75 is used whole, while 64.25 leaves 0.25. The fraction has to be taken in
    // double: near 1e12 neighbouring floats lie 65536 apart, and 0.75 would be lost.
    double driftTime;
    float dx;
  } cases[] = {{63.75, -63.75f}, {64.25, -0.25f}, {1e6 + 0.5, -0.5f}, {1e12 + 0.75, -0.75f}};
  for (const auto& k : cases) {
    // The shift depends on the constructor's own values alone, so no object or drawing is needed
    // here.
    ZQ_ExplosionConstructor e;
    e.DriftSpeed().SetClock(0.0f, k.driftTime, 0.0);
    EXPECT_FLOAT_EQ(e.DriftShift().x, k.dx) << k.driftTime;
  }
}

// --- the time line -----------------------------------------------------------------

TEST_F(Explosion, TheTimeLineShapesTheBurst) {
  constexpr float kKept = -1.0f;  // the sprite's alpha and colour as they were
  // While fading in at value v, the alpha is v / 0.2 up to 1, the half size is (0.25 + 0.75 v) of
  // the full one and phase_1st is 2 (1 - v). At 0.1 with size 250 that is 0.5, 125 * 0.325 =
  // 40.625 and 1.8. The alpha byte is cut, not rounded: 127.5 gives 127. Size 251 is halved to a
  // whole 125. Fading out gives phase_3rd as 1 - v, so 0.25 makes 0.75.
  const struct {
    int32_t state;
    float value;
    unsigned size;
    float alpha;
    uint32_t alphaByte;
    float half;
    float phase1st, phase3rd;
  } cases[] = {
      {TPX_Timing::kFadingIn, 0.1f, 250, 0.5f, 127, 40.625f, 1.8f, 0.0f},
      {TPX_Timing::kFadingIn, 0.2f, 250, 1.0f, 255, 50.0f, 1.6f, 0.0f},
      {TPX_Timing::kFadingIn, 0.6f, 250, 1.0f, 255, 87.5f, 0.8f, 0.0f},
      {TPX_Timing::kFadingIn, 0.1f, 251, 0.5f, 127, 125.0f * 0.325f, 1.8f, 0.0f},
      {TPX_Timing::kOn, 1.0f, 251, kKept, 0, 125.0f, 0.0f, 0.0f},
      {TPX_Timing::kFadingOut, 0.25f, 250, kKept, 0, 125.0f, 0.0f, 0.75f},
      {TPX_Timing::kOff, 0.0f, 250, kKept, 0, 0.0f, 0.0f, 0.0f},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::Message() << "state " << k.state << " at " << k.value << ", size " << k.size);
    explosion.Size().SetValue(k.size);
    auto obj = Make();
    // The line is put in before the frame, because the frame's update is what reads its state and
    // value. The sprite is copied beforehand to show what that update left alone.
    InstallTestTimeLine(Ctrl(*obj).Timing(), k.value, k.state);
    const SpriteParticle before = obj->Sprites().front();
    Frames frames(*obj);
    frames.Next();
    const SpriteParticle& s = obj->Sprites().front();
    if (k.alpha == kKept) {
      EXPECT_EQ(s.alpha, before.alpha);
      EXPECT_EQ(s.color, before.color);
    } else {
      EXPECT_FLOAT_EQ(s.alpha, k.alpha);
      EXPECT_EQ(s.color >> 24, k.alphaByte);
      EXPECT_EQ(s.color & 0xFFFFFFu, 0xFFFFFFu) << "the sprite colour";
    }
    EXPECT_FLOAT_EQ(s.halfWidth, k.half);
    EXPECT_FLOAT_EQ(s.halfHeight, k.half);
    // The middle of the 1920 x 1080 device; the burst changes size about this point without
    // moving.
    EXPECT_EQ(s.position, math::Vec3(960, 540, 0));
    const gfx::RecordedDraw d = Drawn(*obj);
    ExpectFloats(d.effectFloats.at("phase_1st"), {k.phase1st});
    ExpectFloats(d.effectFloats.at("phase_3rd"), {k.phase3rd, 1.0f - k.phase3rd});
    // An off frame also clears the seed's sequence. Attaching had already taken the first pair and
    // set the counter to 2, so these values show a real change.
    if (k.state == TPX_Timing::kOff) {
      EXPECT_EQ(Ctrl(*obj).CurrentOffsets(), math::Vec2());
      EXPECT_EQ(Ctrl(*obj).PreviousOffsets(), math::Vec2());
      EXPECT_EQ(Ctrl(*obj).BurstCounter(), 1u);
    }
  }
}

// --- drawing -----------------------------------------------------------------------

TEST_F(Explosion, DefaultsAreOurEffectWithItsNoiseInTheSpriteColours) {
  // This one is never made into an object, so its counter is still 1; attaching would have moved
  // it to 2.
  const ZQ_ExplosionConstructor d;
  EXPECT_EQ(d.OwnEffectId(), 3014);
  EXPECT_EQ(std::vector<std::string_view>(d.SelectedTechniques().begin(), d.SelectedTechniques().end()),
            std::vector<std::string_view>{"Main"});
  EXPECT_TRUE(d.EffectLink().Name().empty());
  EXPECT_EQ(d.Size().Value(), 250u);
  EXPECT_EQ(d.Speed().Value(), 100u);
  EXPECT_FLOAT_EQ(d.DriftSpeed().Result(), 0.25f);
  EXPECT_EQ(d.DriftDirection().Value(), 0u);
  EXPECT_EQ(d.SecondColor().Value(), 0u);
  EXPECT_EQ(d.BurstCounter(), 1u);

  auto obj = Make();
  const gfx::RecordedDraw drawn = Drawn(*obj);
  EXPECT_EQ(drawn.effect, "common_res.dll:3014");
  EXPECT_EQ(drawn.technique, "Main");
  EXPECT_EQ(drawn.state.Render(gfx::RenderState::AlphaBlendEnable), 1u) << "the burst adds light";
  EXPECT_EQ(drawn.state.Render(gfx::RenderState::SrcBlend), uint32_t(gfx::Blend::SrcAlpha));
  EXPECT_EQ(drawn.state.Render(gfx::RenderState::DestBlend), uint32_t(gfx::Blend::One));
  // A copy that is not const, because operator[] is used below. A parameter that was never set
  // reads as an empty list there and fails the size check in ExpectFloats.
  auto floats = drawn.effectFloats;
  ExpectFloats(floats["noise_params"], {0.79f, 0.15f, 0.42f});
  ExpectFloats(floats["color1"], {1, 1, 1});
  ExpectFloats(floats["color2"], {0, 0, 0});
  ExpectFloats(floats["time"], {0, 1});
  EXPECT_EQ(drawn.effectTextures.at("GradientTex"), gradient);
  EXPECT_EQ(drawn.effectTextures.at("NoiseTex"), noise);
  // The seven are the four looked at above and noise_shift, phase_1st and phase_3rd. One more or
  // one fewer means that the parameters the effect is given have changed.
  EXPECT_EQ(floats.size(), 7u) << "and the two textures: the nine parameters";

  // Red in the low byte.
  explosion.Color().SetValue(0x00336699u);
  // 0x00336699 has 0x99 in its low byte, so red is 0x99, green 0x66 and blue 0x33; 0x000000FF is
  // pure red.
  explosion.SecondColor().SetValue(0x000000FFu);
  auto coloured = Make();
  floats = Drawn(*coloured).effectFloats;
  ExpectFloats(floats["color1"], {0x99 / 255.0f, 0x66 / 255.0f, 0x33 / 255.0f});
  ExpectFloats(floats["color2"], {1, 0, 0});
}

TEST_F(Explosion, TwoSpritesSitAtTheCentreAndTheDriftAndBurstAdvanceOncePerFrame) {
  // The shared clocks and the seed belong to the whole object. If they were advanced for each
  // sprite, the object with two would drift twice as far per frame and take its pairs sooner than
  // the one with a single sprite.
  ZQ_ExplosionConstructor pair = explosion;
  pair.SpriteCount().SetValue(2u);
  auto one = Make(), two = Make(pair);
  Frames f1(*one), f2(*two);
  for (int frame = 0; frame < 30; ++frame) {
    f1.Next();
    f2.Next();
    const ZQ_ExplosionConstructor &a = Ctrl(*one), &b = Ctrl(*two);
    ASSERT_EQ(b.DriftSpeed().Total(), a.DriftSpeed().Total()) << frame;
    ASSERT_EQ(b.BurstCounter(), a.BurstCounter()) << frame;
    ASSERT_EQ(b.CurrentOffsets(), a.CurrentOffsets()) << frame;
  }
  ASSERT_EQ(two->Sprites().size(), 2u);
  for (const SpriteParticle& s : two->Sprites()) EXPECT_EQ(s.position, math::Vec3(960, 540, 0));
}

TEST_F(Explosion, WithoutTheEffectOrTheGradientNothingIsSetOrDrawn) {
  {
    // This scope lasts for the inner block only, so the blocks after it find the fixture's effect
    // again. The gradient is supplied here to make the effect the one thing that stops the draw.
    // The object is declared later and so goes before the scope does.
    SpriteScope bare(&device);  // a document without our effect
    bare.Set(explosion.Image()).textures = {gradient};
    auto obj = Make();
    EXPECT_FALSE(Ctrl(*obj).GetEffect());
    obj->Update(0.1);
    device.ClearRecords();
    obj->Draw(layer);
    EXPECT_TRUE(device.Draws().empty());
  }
  {
    ZQ_ExplosionConstructor flat = explosion;
    flat.Image().SetKey({});
    auto obj = Make(flat);
    const EffectRef effect = Ctrl(*obj).GetEffect();
    ASSERT_TRUE(effect);
    obj->Update(0.1);
    // Read after the update, so that only the draw is judged. The draw must give up before it sets
    // its first parameter, not merely skip the quad.
    const uint64_t serial = effect->Serial();
    device.ClearRecords();
    obj->Draw(layer);
    EXPECT_TRUE(device.Draws().empty());
    EXPECT_EQ(effect->Serial(), serial) << "nothing set";
  }
  {
    // The unbound noise would read white: no noise, the rest as set.
    ZQ_ExplosionConstructor smooth = explosion;
    // A missing noise picture does not stop the draw as a missing gradient does. The first two
    // noise parameters become 0 and the third keeps its default 0.42.
    smooth.SecondImage().SetKey({});
    auto obj = Make(smooth);
    obj->Update(0.1);
    const gfx::RecordedDraw d = Drawn(*obj);
    ExpectFloats(d.effectFloats.at("noise_params"), {0.0f, 0.0f, 0.42f});
    EXPECT_EQ(d.effectTextures.at("NoiseTex"), nullptr);
  }
}

TEST_F(Explosion, OurEffectStandsInForALinkThatCannotBeHadOrLacksMain) {
  // With the glow effect carried as well, one of the links can find an effect that has no Main
  // technique. The empty link and id 4321 find none at all.
  sprite_test::CarryGlowEffect(scope.manager);
  for (const FileLinkKey& link : {FileLinkKey{u"", 0}, FileLinkKey{u"common_res.dll", 4321},
                                  FileLinkKey{u"common_res.dll", 97}}) {
    ZQ_ExplosionConstructor e = explosion;
    e.EffectLink().SetKey(link);
    auto obj = Make(e);
    obj->Update(0.1);
    EXPECT_EQ(Drawn(*obj).effect, "common_res.dll:3014") << link.id;
  }
}

TEST_F(Explosion, DrawingChangesNothing) {
  auto obj = Make();
  ZQ_ExplosionConstructor& c = Ctrl(*obj);
  Frames frames(*obj);
  frames.ToNextBurst();
  // A whole second passed since the last update: the burst waits for it.
  c.SetClock(0.0f, c.ClockTotal() + 1.5, c.LastTime());
  const math::Vec2 previous = c.PreviousOffsets(), current = c.CurrentOffsets();
  const double second = c.BurstSecond(), drift = c.DriftSpeed().Total();
  const uint64_t counter = c.BurstCounter();
  // Two draws in a row must match in parameters and vertices; a draw that took the due burst would
  // show in the second or in the values compared below.
  const gfx::RecordedDraw first = Drawn(*obj), again = Drawn(*obj);
  EXPECT_EQ(first.effectFloats, again.effectFloats);
  EXPECT_EQ(first.vertices, again.vertices);
  EXPECT_EQ(c.PreviousOffsets(), previous);
  EXPECT_EQ(c.CurrentOffsets(), current);
  EXPECT_EQ(c.BurstSecond(), second);
  EXPECT_EQ(c.BurstCounter(), counter);
  EXPECT_EQ(c.DriftSpeed().Total(), drift);
}

// --- records -------------------------------------------------------------------------

// "ZQ_StatBaseFXCtrl" (centre (300, 200, 0), and 480 x 480 from version 2),
// "ZQ_BaseFXCtrl" and the effect block with its sprite record.
Bytes& StatBlocks(Bytes& b, uint32_t version, const std::u16string& module, int64_t id) {
  // Appends to `b` in the order the record is read and returns it for chaining. The width and
  // height exist only from version 2 on, so a version 1 record must leave them out or every later
  // field would be read from the wrong place.
  b.Header(u"ZQ_StatBaseFXCtrl", version).F32(300.0f).F32(200.0f).F32(0.0f);
  if (version >= 2) b.U32(480).U32(480);
  b.Header(u"ZQ_BaseFXCtrl", 1);
  return sprite_test::EffectSpriteRecord(b, module, id);
}

// Version 1: fade-in, on, fade-out and the two off parts in milliseconds.
Bytes LegacyRecord(uint32_t fadeIn, uint32_t on, uint32_t fadeOut, uint32_t offA, uint32_t offB) {
  Bytes b;
  // The first five numbers are the three noise values, the drift's direction and its speed. The
  // timings stand between them and the seed, the random switch and the second colour.
  b.Header(u"ZQ_ExplosionConstructor", 1).U32(21).U32(15).U32(42).U32(0).U32(50);
  b.U32(fadeIn).U32(on).U32(fadeOut).U32(offA).U32(offB);
  b.U32(7).I32(0).U32(0);
  return StatBlocks(b, 1, u"", 0);
}

// Reading must use up every byte, so a field too few shows even when the values look right. An
// object of another class gives null, which the callers' ASSERT_TRUE catches.
std::unique_ptr<ZQ_ExplosionConstructor> Read(const Bytes& b) {
  FixtureReader r(b);
  std::unique_ptr<ZQ_ABObj_Constructor> read = r.ar.ReadSceneObject();
  EXPECT_EQ(r.in.BytesLeft(), 0u);
  return std::unique_ptr<ZQ_ExplosionConstructor>(dynamic_cast<ZQ_ExplosionConstructor*>(read.release()));
}

TEST_F(Explosion, TheNewestRecordReadsAndWritesBackByteForByte) {
  Bytes b;
  b.Header(u"ZQ_ExplosionConstructor", 3).U32(30).U32(20).U32(60).U32(450).U32(80);
  b.U32(7).I32(1).U32(0x00112233u);
  StatBlocks(b, 2, u"common_res.dll", 3014);
  const auto read = Read(b);
  ASSERT_TRUE(read);
  // The stored numbers are hundredths, and the first is taken from 1: 30 gives 1 - 0.30 = 0.7,
  // while 20 and 60 give 0.2 and 0.6.
  EXPECT_FLOAT_EQ(read->NoiseLevel().Result(), 0.7f) << "told of the value read";
  EXPECT_FLOAT_EQ(read->NoiseSecond().Result(), 0.2f);
  EXPECT_FLOAT_EQ(read->NoiseThird().Result(), 0.6f);
  // The angle is kept as stored, not brought under 360, so that it can be written back unchanged.
  // Only the clone's direction treats 450 as 90 degrees and points along y.
  EXPECT_EQ(read->DriftDirection().Value(), 450u);
  EXPECT_EQ(read->DriftSpeed().Value(), 80u);
  EXPECT_EQ(read->Seed().Value(), 7u);
  EXPECT_EQ(read->Random().Value(), 1);
  EXPECT_EQ(read->SecondColor().Value(), 0x00112233u);
  EXPECT_EQ(read->Centre().Value(), math::Vec3(300, 200, 0));
  EXPECT_EQ(read->Width().Value(), 480u);
  EXPECT_EQ(read->Height().Value(), 480u);
  EXPECT_EQ(read->EffectLink().Key(), (FileLinkKey{u"common_res.dll", 3014}));
  EXPECT_EQ(read->Timing().Kind().Value(), 0) << "the record's own line";
  // Stored directly: the clone works out the factor and the direction.
  const auto clone = read->Clone();
  const auto& copy = static_cast<const ZQ_ExplosionConstructor&>(*clone);
  // The factor is the stored speed over 200: 80 gives 0.4, and the default 50 gives 0.25.
  EXPECT_FLOAT_EQ(copy.DriftSpeed().Result(), 0.4f);
  EXPECT_NEAR(copy.DriftDirection().Direction().x, 0.0f, 1e-6f);
  EXPECT_FLOAT_EQ(copy.DriftDirection().Direction().y, 1.0f);

  RoundTrip rt;
  read->Save(rt.writer);
  EXPECT_EQ(rt.out.Bytes(), b.Data());
  ExpectEveryTruncationFails(b);
}

TEST_F(Explosion, AVersionTwoRecordHasNoOldTimingsAndKeepsItsOwnLine) {
  Bytes b;
  // The same fields as in version 3, under another version number. If the five old timings were
  // expected here too, the seed would be taken for the first of them and all that follows would
  // shift.
  b.Header(u"ZQ_ExplosionConstructor", 2).U32(30).U32(20).U32(60).U32(450).U32(80);
  b.U32(7).I32(1).U32(0x00112233u);
  StatBlocks(b, 2, u"common_res.dll", 3014);
  const auto read = Read(b);
  ASSERT_TRUE(read);
  EXPECT_EQ(read->Seed().Value(), 7u) << "straight after the drift";
  EXPECT_EQ(read->Random().Value(), 1);
  EXPECT_EQ(read->SecondColor().Value(), 0x00112233u);
  EXPECT_EQ(read->Width().Value(), 480u);
  EXPECT_EQ(read->Timing().Kind().Value(), 0) << "the record's own line";
  EXPECT_EQ(typeid(*read->Timing().Current()), typeid(TPX_ContinuesTimeLine));
  EXPECT_FALSE(read->Timing().Stored(1)) << "no random line made";
  ExpectEveryTruncationFails(b);
}

TEST_F(Explosion, AnOldRecordsTimingsBecomeARandomTimeLine) {
  // Milliseconds become hundredths by whole division, and the two off parts are added first: (1000
  // + 500) / 10 = 150. In the second case 9 ms gives 0, and the off sum 8589934590 gives
  // 858993459; in 32 bits it would wrap and give 429496729.
  const struct {
    uint32_t fadeIn, on, fadeOut, offA, offB;
    unsigned onHundredths, offHundredths, fadeHundredths;
  } cases[] = {
      {500, 2000, 500, 1000, 500, 200, 150, 50},
      // The off parts summed without wrapping.
      {0, 9, 0, 0xFFFFFFFFu, 0xFFFFFFFFu, 0, 858993459u, 0},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.on);
    const Bytes b = LegacyRecord(k.fadeIn, k.on, k.fadeOut, k.offA, k.offB);
    const auto read = Read(b);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->Timing().Kind().Value(), 1);
    const auto* line = dynamic_cast<const TPX_RandomTimeLine*>(read->Timing().Current());
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(read->Timing().Stored(1).Get(), line);
    // Low and high are equal, so the random line has no room to vary and keeps the fixed lengths
    // of the old record.
    EXPECT_EQ(line->OnRange().Low().Value(), k.onHundredths);
    EXPECT_EQ(line->OnRange().High().Value(), k.onHundredths);
    EXPECT_EQ(line->OffRange().Low().Value(), k.offHundredths);
    EXPECT_EQ(line->OffRange().High().Value(), k.offHundredths);
    EXPECT_EQ(line->FadeIn().Value(), k.fadeHundredths);
    EXPECT_EQ(line->FadeOut().Value(), k.fadeHundredths);
    EXPECT_EQ(read->Height().Value(), 0u) << "the old one-quad block has no size";
    EXPECT_EQ(read->Width().Value(), 0u);
    EXPECT_EQ(read->Seed().Value(), 7u);
    ExpectEveryTruncationFails(b);
  }
  {
    // Without the random line's class nothing is made: the record's line stays.
    auto& registry = TimeLineReaderRegistry();
    // The registry is shared, so the entry is remembered, hidden for this one read and put back
    // before the ASSERT. A failure there would otherwise leave the class missing for the tests
    // that follow.
    const auto* entry = registry.Find(TPX_RandomTimeLine::kClassName);
    registry.Insert(TPX_RandomTimeLine::kClassName, nullptr);
    const auto read = Read(LegacyRecord(500, 2000, 500, 1000, 500));
    registry.Insert(TPX_RandomTimeLine::kClassName, entry);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->Timing().Kind().Value(), 0);
    EXPECT_EQ(typeid(*read->Timing().Current()), typeid(TPX_ContinuesTimeLine));
  }
}

}  // namespace
