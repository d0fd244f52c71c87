// The electric discharge on the recording device: the chain's segments on
// a straight line, the morph towards the new line, the texture halves
// drawn again at the flicker interval, sizes and points that would divide
// by zero, the points a new object takes, the glow sequence it draws, and
// its record as a byte fixture read through the class registry.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <utility>
#include <vector>

#include "objects/objects_classes.h"
#include "platform/gfx/recording_device.h"
#include "platform/random.h"
#include "scene/scene_classes.h"
#include "tests/common/truncation_check.h"
#include "tests/objects/sprites/fx_sprite_test_util.h"

namespace {

using Segment = ZQ_DischargeFXConstructor::Segment;
using sprite_test::Finite;
using sprite_test::MakeObj;
using sprite_test::SolidTexture;
using sprite_test::SpriteFields;
using sprite_test::SpriteScope;

// The tolerance is absolute and applied to each coordinate on its own. A coordinate that is not a
// number fails too, since no comparison with it holds.
void ExpectNear(const math::Vec3& a, const math::Vec3& b, float eps = 1e-3f) {
  EXPECT_NEAR(a.x, b.x, eps);
  EXPECT_NEAR(a.y, b.y, eps);
  EXPECT_NEAR(a.z, b.z, eps);
}

// The members are built in this order and destroyed in reverse, so the device outlives the scope
// that points to it, the layer and the control. The test objects are locals of the test bodies and
// go before all of them.
struct Discharge : ::testing::Test {
  gfx::RecordingDevice device{1920, 1080};
  SpriteScope scope{&device};
  ZQ_2D_Light layer;
  ZQ_DischargeFXConstructor discharge;

  Discharge() {
    // Reading a record back finds the class by its name, so the classes must be registered before
    // a test calls ReadSceneObject.
    RegisterSceneClasses();
    RegisterObjectsClasses();
    sprite_test::CarryGlowEffect(scope.manager);
    sprite_test::CarryBoltPictures(scope.manager);
    layer.GetScreenQuad().CreateQuad();
    layer.GetBackgroundTexture() = SolidTexture(device, 0xFF808080);
    discharge.SecondImage().SetKey({u"common_res.dll", 95});
    // The points differ by (400, 300), a 3-4-5 triangle: the line is 500 long with the heading
    // (0.8, 0.6), which keeps the expected numbers below exact.
    discharge.Start().SetValue(math::Vec3(100, 100, 0));
    discharge.End().SetValue(math::Vec3(500, 400, 0));
    // Fixed seed, so the jittered lines and the drawn texture halves are the same in each run.
    plat::SRand(7);
  }
  // The object gets a control of its own: later changes to the fixture's control do not reach it,
  // nor do the points a new object takes come back here. Settings that matter at creation must
  // therefore be made before this call.
  std::unique_ptr<ZQ_GlowingObj> Make() { return MakeObj<ZQ_GlowingObj>(discharge); }
};

// The cast is unchecked. It holds because the objects here are made from a
// ZQ_DischargeFXConstructor.
const ZQ_DischargeFXConstructor& Ctrl(const ZQ_GlowingObj& obj) {
  return static_cast<const ZQ_DischargeFXConstructor&>(obj.Control());
}
ZQ_DischargeFXConstructor& MutableCtrl(const ZQ_GlowingObj& obj) {
  return static_cast<ZQ_DischargeFXConstructor&>(obj.Control());
}

// Value() is the stored number and Result() the scaled one. The record test below shows the
// scales: jitter 30 gives 0.3, morph speed 70 gives 7, and the flicker interval runs backwards,
// (100 - value) / 1000 s, so its default of 0 s belongs to the value 100.
TEST_F(Discharge, DefaultsAreOurGlowOnTheThinBolt) {
  const ZQ_DischargeFXConstructor d;
  EXPECT_EQ(d.EffectLink().Key(), (FileLinkKey{u"common_res.dll", 97}));
  EXPECT_EQ(d.OwnEffectId(), 97);
  EXPECT_EQ(d.Size().Value(), 50u);
  EXPECT_EQ(d.BlendMode().Value(), 1);
  EXPECT_EQ(d.Color().Value(), 0xFFFFCCu);
  EXPECT_EQ(d.GlowColor(), 0xFF9900u);
  EXPECT_FLOAT_EQ(d.GlowStrength(), 1.0f);
  EXPECT_FLOAT_EQ(d.Jitter().Result(), 0.5f);
  EXPECT_EQ(d.TextureChoice().Value(), 1);
  EXPECT_NEAR(d.FlickerInterval().Result(), 0.0f, 1e-7f);
  EXPECT_FLOAT_EQ(d.MorphSpeed().Result(), 5.0f);
}

TEST_F(Discharge, WithoutJitterTheChainCutsTheLineIntoEqualSegments) {
  // With no jitter the previous and the new line are the same, so morphing between them leaves the
  // straight line whatever the frame's time.
  discharge.Jitter().SetValue(0u);
  const struct {
    unsigned count;
    std::vector<math::Vec3> middles;
  } cases[] = {
      {5, {{140, 130, 0}, {220, 190, 0}, {300, 250, 0}, {380, 310, 0}, {460, 370, 0}}},
      {1, {{300, 250, 0}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.count);
    discharge.SpriteCount().SetValue(c.count);
    auto obj = Make();
    obj->Update(0.0);
    ASSERT_EQ(obj->Sprites().size(), c.count);
    for (unsigned i = 0; i < c.count; ++i) {
      const SpriteParticle& s = obj->Sprites()[i];
      // Five segments of 500 / 5 = 100: the first middle lies 50 along the line, at 100 + 0.8 * 50
      // = 140 and 100 + 0.6 * 50 = 130. The half width is 250 / 5 = 50, the half height half of
      // the default size of 50.
      ExpectNear(s.position, c.middles[i]);
      EXPECT_NEAR(s.halfWidth, 250.0f / float(c.count), 1e-3f);
      EXPECT_FLOAT_EQ(s.halfHeight, 25.0f);
      ExpectNear(s.xAxis, {0.8f, 0.6f, 0}, 1e-6f);
      ExpectNear(s.yAxis, {0.6f, -0.8f, 0}, 1e-6f);
      // Only the two ends of the chain show the ends of the picture; inner joints are cut at 0.195
      // and 0.805. A single sprite is both first and last and takes the whole width, 0 to 1.
      EXPECT_EQ(s.uStart, i == 0 ? 0.0f : 0.195f);
      EXPECT_EQ(s.uEnd, i + 1 == c.count ? 1.0f : 0.805f);
      // The stored colour has red in its low byte, the sprite's has it above green and blue:
      // 0xFFFFCC becomes 0xCCFFFF under an alpha of 0xFF.
      EXPECT_EQ(s.color, 0xFFCCFFFFu) << "the sprite colour at full alpha";
    }
  }
}

TEST_F(Discharge, EachNewSpriteDrawsBothLinesAndTheLastDrawingIsKept) {
  // Five sprites: each takes a draw for its size and one for its rate,
  // then both lines take two draws per segment but the last, 16 in all.
  discharge.SpriteCount().SetValue(5u);
  // Reserving no draws gives a copy of the thread's generator where it stands and does not move
  // it, so the draws that Make will take can be replayed here.
  plat::SeededRand expected = plat::ReserveRand(0);
  plat::SeededRand lines;
  for (int sprite = 0; sprite < 5; ++sprite) {
    expected.Discard(2);
    // Overwritten for each sprite, so after the loop it stands where the fifth sprite starts its
    // lines. Each round takes 2 + 2 lines * 4 segments * 2 draws = 18, which makes 90 in all.
    lines = expected;
    expected.Discard(16);
  }
  ZQ_DischargeFXConstructor twin = discharge;
  std::vector<Segment> previous, next;
  // The previous line is drawn first, then the new one. Swapping these calls would exchange the
  // expected lines.
  twin.GenerateLine(previous, lines);
  twin.GenerateLine(next, lines);

  auto obj = Make();
  EXPECT_EQ(Ctrl(*obj).PreviousLine(), previous);
  EXPECT_EQ(Ctrl(*obj).NewLine(), next);
  EXPECT_NE(previous, next);
  EXPECT_EQ(plat::Rand(), expected.Next()) << "the thread's generator is past every drawing";
}

TEST_F(Discharge, SpritesMorphTowardsTheNewLineByTheMorphSpeed) {
  // The share of the way is speed times age: a value of 50 is a speed of 5, and 5 * 0.1 s = 0.5; a
  // value of 100 gives 10 * 0.1 s = 1, exactly on the new line.
  for (auto [morph, f] : {std::pair{50u, 0.5f}, {100u, 1.0f}}) {
    SCOPED_TRACE(morph);
    discharge.MorphSpeed().SetValue(morph);
    discharge.SpriteCount().SetValue(6u);
    auto obj = Make();
    const ZQ_DischargeFXConstructor& c = Ctrl(*obj);
    // Copies, not references: the update at 0.15 replaces both lines in the control.
    const std::vector<Segment> from = c.PreviousLine(), to = c.NewLine();
    ASSERT_EQ(from.size(), 6u);
    EXPECT_NE(from, to) << "two lines of their own";
    obj->Update(0.0);
    obj->Update(0.1);  // 0.1 s since the new line
    for (size_t k = 0; k < 6; ++k) {
      const SpriteParticle& s = obj->Sprites()[k];
      ExpectNear(s.position, from[k].middle + (to[k].middle - from[k].middle) * f);
      // Headings are blended coordinate by coordinate and not brought back to length 1, so halfway
      // between two headings the axis may be shorter than 1.
      ExpectNear(s.xAxis, from[k].heading + (to[k].heading - from[k].heading) * f, 1e-5f);
      EXPECT_NEAR(s.halfWidth, (from[k].length + (to[k].length - from[k].length) * f) * 0.5f, 1e-3f);
    }
    // The next frame finds the line 0.1 s old: it becomes the previous one.
    obj->Update(0.15);
    EXPECT_EQ(c.PreviousLine(), to);
    EXPECT_NE(c.NewLine(), to);
    // The new line's time is 0.1, that of the frame before, not the 0.15 of the frame that drew
    // it. At 0.15 it already counts as 0.05 s old.
    EXPECT_NEAR(c.LineTime(), 0.1, 1e-6);
  }
}

TEST_F(Discharge, TheTextureHalvesAreDrawnAgainAtTheFlickerInterval) {
  discharge.SpriteCount().SetValue(3u);
  {
    // The default interval, 0 s: every sprite draws its half in every frame,
    // an even draw the lower half, an odd second draw swapped.
    auto obj = Make();
    // The last frame is at 0.12 s and the one before it at 0.09 s, so the line is not yet found
    // 0.1 s old. No new line takes draws between those of the texture halves, which the replay
    // below relies on.
    for (int frame = 1; frame <= 4; ++frame) {
      const double t = 0.03 * frame;
      plat::SeededRand next = plat::ReserveRand(0);
      obj->Update(t);
      for (const SpriteParticle& s : obj->Sprites()) {
        EXPECT_EQ(s.decisionTime, t);
        // Two draws for each sprite, in sprite order: the first picks the half, the second whether
        // it is upside down. Both are taken even when nothing is swapped, or the following sprites
        // would be out of step.
        float v0 = (next.Next() & 1) == 0 ? 0.5f : 0.0f, v1 = v0 + 0.5f;
        if ((next.Next() & 1) != 0) std::swap(v0, v1);
        EXPECT_EQ(s.vStart, v0) << frame;
        EXPECT_EQ(s.vEnd, v1) << frame;
      }
    }
  }
  {
    // Value 0: 0.1 s between two choices.
    discharge.FlickerInterval().SetValue(0u);
    auto obj = Make();
    std::vector<double> decided;
    for (int frame = 1; frame <= 8; ++frame) {
      obj->Update(0.03 * frame);
      decided.push_back(obj->Sprites()[0].decisionTime);
    }
    // At 0.09 the interval has not passed; at 0.12 it has. Counting starts again there: 0.21 is
    // only 0.09 later, 0.24 is 0.12 later. The exact comparison holds because 4 and 8 times 0.03
    // only scale the double by a power of two.
    EXPECT_EQ(decided, (std::vector<double>{0, 0, 0, 0.12, 0.12, 0.12, 0.12, 0.24}));
  }
}

TEST_F(Discharge, NoPointsOrCountsGiveANotANumber) {
  const float huge = std::numeric_limits<float>::max();
  const struct {
    math::Vec3 start, end;
  } cases[] = {
      {{300, 300, 0}, {300, 300, 0}},  // start = end: every segment of length 0
      {{-huge, -huge, huge}, {huge, huge, -huge}},
      {{std::nanf(""), 0, 0}, {std::numeric_limits<float>::infinity(), 5, 5}},
  };
  for (const auto& c : cases) {
    discharge.Start().SetValue(c.start);
    discharge.End().SetValue(c.end);
    // Far above the defaults, so that large offsets and a morph far past the new line are covered
    // as well.
    discharge.Jitter().SetValue(5000u);
    discharge.MorphSpeed().SetValue(100000u);
    discharge.SpriteCount().SetValue(10u);
    auto obj = Make();
    for (int frame = 0; frame <= 12; ++frame) {
      // The count shrinks while lines of ten segments are in use; the updates up to 0.6 s then
      // draw new lines with the smaller count.
      if (frame == 5) obj->Control().SpriteCount().SetValue(4u);
      obj->Update(0.05 * frame);
      for (const SpriteParticle& s : obj->Sprites()) ASSERT_TRUE(Finite(s)) << frame;
      for (const DX_V::PCT& v : sprite_test::Quad(*obj, 0)) ASSERT_TRUE(std::isfinite(v.x) && std::isfinite(v.y));
    }
    EXPECT_EQ(Ctrl(*obj).NewLine().size(), 4u) << "the lines follow the count";
    EXPECT_EQ(Ctrl(*obj).PreviousLine().size(), 4u);
  }
}

TEST_F(Discharge, TheLinesFollowTheCountAndASpriteBeyondThemStaysAsItWas) {
  discharge.SpriteCount().SetValue(4u);
  auto obj = Make();
  ZQ_DischargeFXConstructor& c = MutableCtrl(*obj);
  obj->Update(0.0);
  // The sprites are added within SetValue, before the next update, and each added one draws both
  // lines for the new count.
  c.SpriteCount().SetValue(10u);  // new sprites draw both lines again
  EXPECT_EQ(obj->Sprites().size(), 10u);
  obj->Update(0.05);
  EXPECT_EQ(c.NewLine().size(), 10u);
  EXPECT_EQ(obj->Sprites()[9].uEnd, 1.0f) << "the chain's end moved to the last sprite";
  EXPECT_EQ(obj->Sprites()[3].uEnd, 0.805f);

  // Sprites the lines do not reach (a count set without telling anyone).
  obj->Sprites().emplace_back().position = {1, 2, 3};
  obj->Update(0.08);
  EXPECT_EQ(obj->Sprites()[10].position, math::Vec3(1, 2, 3));

  c.SpriteCount().SetValue(0u);
  obj->Update(0.3);
  // Two updates are needed: the one at 0.3 still goes by the frame at 0.08, when the line was
  // under 0.1 s old; this one goes by 0.3 and renews it. The line handed on as the previous one
  // must be empty as well.
  obj->Update(0.5);  // the next line
  EXPECT_TRUE(c.NewLine().empty());
  EXPECT_TRUE(c.PreviousLine().empty());
}

TEST_F(Discharge, ANewObjectRunsFromTheCornerToInsideTheRectangleWithThePictureOfItsChoice) {
  for (int choice : {1, 0, 7, -1}) {
    discharge.TextureChoice().SetValue(choice);
    // Marks the control as that of a new object, whose points are set from its placement instead
    // of kept. The object's own control has the flag set afterwards, so its points are not
    // replaced again.
    discharge.SetKeepGuid(false);
    auto obj = Make();
    const ZQ_DischargeFXConstructor& c = Ctrl(*obj);
    EXPECT_EQ(c.Start().Value(), math::Vec3(100, 100, 0));
    // 100 inside the right and bottom of the whole scene: 1920 - 100 and 1080 - 100.
    EXPECT_EQ(c.End().Value(), math::Vec3(1820, 980, 0));
    EXPECT_EQ(c.Start().Undo().LastValue(), math::Vec3(100, 100, 0)) << "through the undo control";
    EXPECT_TRUE(c.KeepGuid());
    // Only the choice 0 takes picture 98; values outside the known choices, here 7 and -1, fall
    // back to 95 like 1.
    const int32_t picture = choice == 0 ? 98 : 95;
    EXPECT_EQ(c.Image().Key(), (FileLinkKey{u"common_res.dll", picture})) << choice;
    EXPECT_EQ(c.SpriteTexture(), scope.manager.GetTextureSet(c.Image()).CurrentTexture());
    ASSERT_TRUE(c.SpriteTexture()) << "our picture, carried";
    EXPECT_EQ(c.SpriteTexture()->Width(), 256u);
    EXPECT_EQ(c.GlowTexture(), scope.manager.GetTextureSet(c.SecondImage()).CurrentTexture());
  }
  // The end inside the placement's right and bottom, each of its own.
  discharge.SetFractions(0.0f, 0.5f, 0.0f, 0.75f);
  discharge.SetKeepGuid(false);
  {
    auto placed = Make();
    EXPECT_EQ(Ctrl(*placed).End().Value(), math::Vec3(860, 710, 0));
  }
  // A read object keeps its points.
  discharge.SetKeepGuid(true);
  auto obj = Make();
  EXPECT_EQ(Ctrl(*obj).End().Value(), math::Vec3(500, 400, 0));
}

// Three passes whose order matters: the sprites with the glow texture go into a target of their
// own, that target is laid over the picture in the glow colour, and the sprites with their own
// texture come last, on top of the glow. The blend mode changes only the technique of the second
// pass.
TEST_F(Discharge, GlowIntoTheTargetOverThePictureThenTheSprites) {
  for (int32_t blend : {1, 0}) {
    discharge.BlendMode().SetValue(blend);
    discharge.SpriteCount().SetValue(4u);
    auto obj = Make();
    const ZQ_DischargeFXConstructor& c = Ctrl(*obj);
    sprite_test::SetLineValue(obj->Control(), 0.25f);
    obj->Update(0.1);
    // Drops whatever creation and the update recorded, so the three draws counted are those of
    // Draw alone.
    device.ClearRecords();
    obj->Draw(layer);
    ASSERT_EQ(device.Draws().size(), 3u);
    const gfx::RecordedDraw& max = device.Draws()[0];
    const gfx::RecordedDraw& over = device.Draws()[1];
    const gfx::RecordedDraw& sprites = device.Draws()[2];
    EXPECT_EQ(max.technique, "Blend_Max");
    ASSERT_TRUE(c.GlowTexture());
    EXPECT_EQ(max.effectTextures.at("Texture1"), c.GlowTexture());
    ASSERT_TRUE(max.state.renderTarget);
    EXPECT_EQ(max.state.renderTarget->GetTexture(), obj->GlowTarget()->Current());
    EXPECT_EQ(obj->GlowTarget()->Width(), 512);
    // Two triangles for each of the four sprites.
    EXPECT_EQ(max.primitiveCount, 8u);

    EXPECT_EQ(over.technique, blend == 1 ? "Blend_Screen" : "Blend_Normal");
    const std::vector<float>& colour = over.effectFloats.at("BlendColor");
    ASSERT_EQ(colour.size(), 4u);
    // The glow colour 0xFF9900 has red in its low byte: red 0, green 0x99 / 255 = 0.6, blue 1. The
    // alpha is the default strength of 1 times the time line's 0.25.
    EXPECT_FLOAT_EQ(colour[0], 0.0f);
    EXPECT_FLOAT_EQ(colour[1], 0.6f);
    EXPECT_FLOAT_EQ(colour[2], 1.0f);
    EXPECT_FLOAT_EQ(colour[3], 0.25f) << "the strength at the time line's value";
    EXPECT_EQ(over.effectTextures.at("Texture2"), obj->GlowTarget()->Current());

    EXPECT_EQ(sprites.technique, "Common");
    ASSERT_TRUE(c.SpriteTexture());
    EXPECT_EQ(sprites.effectTextures.at("Texture1"), c.SpriteTexture());
    EXPECT_EQ(sprites.primitiveCount, 8u);
  }
}

TEST_F(Discharge, RenderingTwiceAfterOneUpdateDrawsTheSameAndChangesNothing) {
  discharge.SpriteCount().SetValue(5u);
  auto obj = Make();
  obj->Update(0.0);
  obj->Update(0.05);
  const std::vector<Segment> previous = Ctrl(*obj).PreviousLine(), next = Ctrl(*obj).NewLine();
  const std::vector<SpriteParticle> sprites(obj->Sprites().begin(), obj->Sprites().end());
  // Takes the next number from a copy, so the thread's generator stays where it is and must still
  // give this number after both passes.
  const int draw = plat::ReserveRand(0).Next();
  std::vector<gfx::RecordedDraw> passes[2];
  for (auto& p : passes) {
    device.ClearRecords();
    obj->Draw(layer);
    // Copied, because clearing the records for the second pass would empty the first list.
    p = device.Draws();
  }
  ASSERT_EQ(passes[0].size(), 3u);
  ASSERT_EQ(passes[1].size(), 3u);
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(passes[0][i].technique, passes[1][i].technique);
    EXPECT_EQ(passes[0][i].vertices, passes[1][i].vertices);
    // "Blend_Max" reads no colour: only what a pass reads must match.
    if (i > 0) {
      EXPECT_EQ(passes[0][i].effectFloats, passes[1][i].effectFloats) << i;
    }
  }
  EXPECT_EQ(Ctrl(*obj).PreviousLine(), previous);
  EXPECT_EQ(Ctrl(*obj).NewLine(), next);
  for (size_t i = 0; i < sprites.size(); ++i) {
    EXPECT_EQ(obj->Sprites()[i].position, sprites[i].position);
    EXPECT_EQ(obj->Sprites()[i].vStart, sprites[i].vStart);
  }
  EXPECT_EQ(plat::Rand(), draw) << "drawing takes no random draw";
}

TEST_F(Discharge, RestartStartsTheClockAndTheLineAgain) {
  auto obj = Make();
  for (int frame = 0; frame <= 6; ++frame) obj->Update(0.05 * frame);
  // Makes sure the line time has moved on, or the check for 0 after the restart would prove
  // nothing. Both times must go back together: a line time left ahead of the clock would give the
  // line a negative age.
  EXPECT_GT(Ctrl(*obj).LineTime(), 0.0);
  obj->Restart();
  EXPECT_EQ(Ctrl(*obj).ClockTotal(), 0.0);
  EXPECT_EQ(Ctrl(*obj).LineTime(), 0.0);
}

// --- record ----------------------------------------------------------------------

// "ZQ_DischargeFXConstructor" version 1 with its glow block (version 1),
// the effect block (version 1) and one sprite record.
Bytes DischargeRecord(float startX = 12.5f) {
  // The order is the format: the start and end points, then jitter, texture choice (signed),
  // flicker interval and morph speed, then the glow block with its own header, colour and
  // strength, and last the effect and sprite part.
  Bytes b;
  b.Header(u"ZQ_DischargeFXConstructor", 1).F32(startX).F32(20.0f).F32(0.0f).F32(640.0f).F32(360.0f).F32(1.5f);
  b.U32(30).I32(0).U32(40).U32(70);
  b.Header(u"ZQ_GlowEffectCtrl", 1).U32(0x0000FF00u).U32(60);
  SpriteFields f;
  f.count = 8;
  f.size = 30;
  f.blend = 1;
  f.image = u"common_res.dll";
  f.imageId = 95;
  return sprite_test::EffectSpriteRecord(b, u"common_res.dll", 97, f);
}

// Gives null when the record holds another class, so callers assert the pointer before using it.
// The check for no bytes left catches a reader that takes too few fields.
std::unique_ptr<ZQ_DischargeFXConstructor> Read(const Bytes& b) {
  FixtureReader r(b);
  std::unique_ptr<ZQ_ABObj_Constructor> read = r.ar.ReadSceneObject();
  EXPECT_EQ(r.in.BytesLeft(), 0u);
  return std::unique_ptr<ZQ_DischargeFXConstructor>(dynamic_cast<ZQ_DischargeFXConstructor*>(read.release()));
}

TEST_F(Discharge, TheRecordReadsFieldByFieldAndIsWrittenBackByteForByte) {
  const Bytes b = DischargeRecord();
  auto read = Read(b);
  ASSERT_TRUE(read);
  EXPECT_EQ(read->Start().Value(), math::Vec3(12.5f, 20, 0));
  EXPECT_EQ(read->End().Value(), math::Vec3(640, 360, 1.5f));
  EXPECT_FLOAT_EQ(read->Jitter().Result(), 0.3f);
  EXPECT_EQ(read->TextureChoice().Value(), 0);
  // The stored 40 gives (100 - 40) / 1000 = 0.06 s.
  EXPECT_NEAR(read->FlickerInterval().Result(), 0.06f, 1e-6f);
  EXPECT_FLOAT_EQ(read->MorphSpeed().Result(), 7.0f);
  EXPECT_EQ(read->GlowColor(), 0x0000FF00u);
  EXPECT_FLOAT_EQ(read->GlowStrength(), 0.6f);
  EXPECT_EQ(read->EffectLink().Key(), (FileLinkKey{u"common_res.dll", 97}));
  EXPECT_EQ(read->SpriteCount().Value(), 8u);
  EXPECT_EQ(read->Size().Value(), 30u);
  EXPECT_EQ(read->Image().Key(), (FileLinkKey{u"common_res.dll", 95}));
  // A control read from a record counts as existing, so the object made from it keeps the stored
  // points.
  EXPECT_TRUE(read->KeepGuid());

  RoundTrip rt;
  read->Save(rt.writer);
  EXPECT_EQ(rt.out.Bytes(), b.Data());
  ExpectEveryTruncationFails(b);

  // A point coordinate that is not a number counts as 0.
  auto nan = Read(DischargeRecord(std::nanf("")));
  ASSERT_TRUE(nan);
  // Only the bad coordinate is replaced; the 20 next to it stays.
  EXPECT_EQ(nan->Start().Value(), math::Vec3(0, 20, 0));
}

TEST_F(Discharge, EverySettingSurvivesARoundTrip) {
  // The values differ from each other and from the defaults, so two fields exchanged between Save
  // and the reader, or one left out, would show. The blend mode and the sprite colour are left
  // alone to check that defaults are written too.
  ZQ_DischargeFXConstructor d;
  d.Start().SetValue(math::Vec3(1, 2, 3));
  d.End().SetValue(math::Vec3(4, 5, 6));
  d.Jitter().SetValue(11u);
  d.TextureChoice().SetValue(0);
  d.FlickerInterval().SetValue(13u);
  d.MorphSpeed().SetValue(17u);
  d.GlowColorParam().SetValue(0x123456u);
  d.GlowStrengthParam().SetValue(19u);
  d.EffectLink().SetKey({u"common_res.dll", 700});
  d.SpriteCount().SetValue(23u);
  RoundTrip rt;
  d.Save(rt.writer);
  std::unique_ptr<ZQ_ABObj_Constructor> read = rt.Reader().ReadSceneObject();
  EXPECT_EQ(rt.Left(), 0u);
  // Only a view: the unique_ptr above still owns the object.
  auto* back = dynamic_cast<ZQ_DischargeFXConstructor*>(read.get());
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->Start().Value(), math::Vec3(1, 2, 3));
  EXPECT_EQ(back->End().Value(), math::Vec3(4, 5, 6));
  EXPECT_EQ(back->Jitter().Value(), 11u);
  EXPECT_EQ(back->TextureChoice().Value(), 0);
  EXPECT_EQ(back->FlickerInterval().Value(), 13u);
  EXPECT_EQ(back->MorphSpeed().Value(), 17u);
  EXPECT_EQ(back->GlowColor(), 0x123456u);
  EXPECT_FLOAT_EQ(back->GlowStrength(), 0.19f);
  EXPECT_EQ(back->EffectLink().Key(), (FileLinkKey{u"common_res.dll", 700}));
  EXPECT_EQ(back->SpriteCount().Value(), 23u);
  EXPECT_EQ(back->BlendMode().Value(), 1);
  EXPECT_EQ(back->Color().Value(), 0xFFFFCCu);
}

}  // namespace
