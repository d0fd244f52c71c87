// The effect sprite bases on the recording device: the glow strength as
// read, the one-quad base's record of either version and its centre at
// attach, clones sharing the effect and textures, which render object each
// family gets, and our glow effect standing in for a linked one that is
// missing or lacks the glow techniques.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <typeinfo>

#include "objects/objects_classes.h"
#include "platform/gfx/recording_device.h"
#include "scene/scene_classes.h"
#include "tests/common/truncation_check.h"
#include "tests/objects/sprites/fx_sprite_test_util.h"

namespace {

using sprite_test::MakeObj;
using sprite_test::SolidTexture;
using sprite_test::SpriteScope;
using sprite_test::TestGlowFX;
using sprite_test::TestStat;
using sprite_test::Told;

// Tests how effect sprites load their records, find their effect and textures, and draw with them.
// The fixture's document carries our glow effect, so a control whose own link fails has something
// to fall back on; a test that needs the opposite makes its own scope. Controls are loaded into an
// object by MakeObj, and the recording device then tells which effect and technique each draw
// used. The device must outlive the scope, which holds a pointer to it.
struct FXBases : ::testing::Test {
  gfx::RecordingDevice device{1920, 1080};
  SpriteScope scope{&device};

  FXBases() {
    RegisterSceneClasses();
    RegisterObjectsClasses();
    sprite_test::CarryGlowEffect(scope.manager);
  }
};

TEST_F(FXBases, GlowStrengthFollowsItsValueAndAnEqualValueReadIsNotTold) {
  const struct {
    uint32_t value;
    float strength;
    int told;
  } cases[] = {{50, 0.5f, 1}, {100, 1.0f, 0}, {250, 2.5f, 1}};
  // The stored number is a percentage, and 250 is not cut to 100. A new control already stands at
  // 100, so reading 100 changes nothing and the listener is not called.
  for (const auto& c : cases) {
    Bytes b;
    b.Header(u"ZQ_GlowEffectCtrl", 1).U32(0x00336699u).U32(c.value);
    sprite_test::EffectSpriteRecord(b, u"common_res.dll", 97);
    TestGlowFX glow;
    // The listener has to be in place before the record is loaded, or the change would pass
    // unseen.
    Told told(glow.GlowStrengthParam());
    FixtureReader r(b);
    // Naming the class calls its own LoadRecord and not an override in the test class, whose
    // record this is not.
    glow.ZQ_GlowEffectCtrl::LoadRecord(r.ar);
    EXPECT_EQ(r.in.BytesLeft(), 0u);
    EXPECT_FLOAT_EQ(glow.GlowStrength(), c.strength) << c.value;
    EXPECT_EQ(told.times, c.told) << c.value;
    EXPECT_EQ(glow.GlowColor(), 0x00336699u);
    EXPECT_EQ(glow.EffectLink().Key(), (FileLinkKey{u"common_res.dll", 97}));
    EXPECT_EQ(glow.SpriteCount().Value(), 3u) << "the sprite record below";
  }
}

// "ZQ_StatBaseFXCtrl" of a version, centre (30, 40, 5), height 70 and width
// 90 when the version has them.
Bytes StatRecord(uint32_t version, float x = 30.0f) {
  // Three nested parts: the quad's own fields, an empty-bodied ZQ_BaseFXCtrl header, and the
  // effect sprite record with no linked file. Height comes before width.
  Bytes b;
  b.Header(u"ZQ_StatBaseFXCtrl", version).F32(x).F32(40.0f).F32(5.0f);
  if (version >= 2) b.U32(70).U32(90);
  b.Header(u"ZQ_BaseFXCtrl", 1);
  return sprite_test::EffectSpriteRecord(b, u"", 0);
}

// Returns true once LoadRecord has come back, which is the form of reader the truncation checks
// take.
bool ReadStat(ArchiveHolder& ar, TestStat& into) {
  into.ZQ_StatBaseFXCtrl::LoadRecord(ar);
  return true;
}

TEST_F(FXBases, SavingKeepsTheLinkedEffectsBytesForTheDocument) {
  // A document's own effect: its bytes go with the document saved.
  const FileLinkKey own{u"glows.fx", 5};
  const std::string source = "technique Main {}";
  ResourceRecord record(5, u"glows.fx");
  record.SetData(source.data(), uint32_t(source.size()));
  // Filed under the same key as the control's link, which is how Save finds it.
  scope.manager.GetRawRecords(own).push_back(record);
  TestGlowFX glow;
  glow.EffectLink().SetKey(own);
  // Setting the link alone keeps nothing, so the entry found below is the work of Save.
  ASSERT_EQ(scope.manager.Tables().rawRecordsToSave.count(own), 0u);
  RoundTrip rt;
  glow.Save(rt.writer);
  ASSERT_EQ(scope.manager.Tables().rawRecordsToSave.count(own), 1u);
  const std::vector<ResourceRecord>& kept = scope.manager.Tables().rawRecordsToSave.at(own);
  // The count and the size are asserted first, because the lines after them index the list and
  // read that many bytes.
  ASSERT_EQ(kept.size(), 1u);
  ASSERT_EQ(kept[0].Size(), source.size());
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(kept[0].Data()), kept[0].Size()), source);
}

TEST_F(FXBases, TheOneQuadRecordOfEitherVersion) {
  {
    TestStat stat;
    const Bytes b = StatRecord(2);
    FixtureReader r(b);
    ReadStat(r.ar, stat);
    EXPECT_EQ(r.in.BytesLeft(), 0u);
    EXPECT_EQ(stat.Centre().Value(), math::Vec3(30, 40, 5));
    EXPECT_EQ(stat.Height().Value(), 70u);
    EXPECT_EQ(stat.Width().Value(), 90u);
    EXPECT_TRUE(stat.EffectLink().Name().empty());
    RoundTrip rt;
    stat.Save(rt.writer);
    EXPECT_EQ(rt.out.Bytes(), b.Data()) << "written back byte for byte";
    // Each cut is read into a new control, so values from an earlier read cannot hide a missing
    // field.
    ExpectEveryTruncationFails(b, [](ArchiveHolder& ar) {
      TestStat s;
      return ReadStat(ar, s);
    });
  }
  {
    // Version 1 has no size: the quad keeps 0 x 0 until it is set.
    TestStat stat;
    const Bytes b = StatRecord(1);
    FixtureReader r(b);
    ReadStat(r.ar, stat);
    EXPECT_EQ(r.in.BytesLeft(), 0u);
    EXPECT_EQ(stat.Height().Value(), 0u);
    EXPECT_EQ(stat.Width().Value(), 0u);
    ExpectEveryTruncationFails(b, [](ArchiveHolder& ar) {
      TestStat s;
      return ReadStat(ar, s);
    });
  }
  {
    // A centre coordinate that is not a number takes the default's.
    TestStat stat;
    const Bytes b = StatRecord(2, std::nanf(""));
    FixtureReader r(b);
    ReadStat(r.ar, stat);
    // Only the bad coordinate is replaced: x becomes 960, half the width of 1920, while 40 and 5
    // stay as stored.
    EXPECT_EQ(stat.Centre().Value(), math::Vec3(960, 40, 5));
  }
}

TEST_F(FXBases, ANewObjectIsCentredOnTheSceneAtAttachAndAReadOneKeepsItsCentre) {
  for (bool keep : {false, true}) {
    TestStat stat;
    stat.Centre().SetValue(math::Vec3(30, 40, 5));
    stat.SetKeepGuid(keep);
    auto obj = MakeObj<ZQ_FXObj>(stat);
    const auto& copy = static_cast<const TestStat&>(obj->Control());
    // Without the flag x and y become the middle of 1920 x 1080, and the depth of 5 is kept. With
    // the flag the whole centre stays.
    EXPECT_EQ(copy.Centre().Value(), keep ? math::Vec3(30, 40, 5) : math::Vec3(960, 540, 5)) << keep;
    // The object's copy carries the flag in both cases, so a control that was centred once counts
    // from then on as one that has its place.
    EXPECT_TRUE(copy.KeepGuid());
  }
}

TEST_F(FXBases, EachFamilyGetsItsRenderObject) {
  const std::unique_ptr<ZQ_ABObj> glowing = ZQ_DischargeFXConstructor().CreateRenderObject();
  const std::unique_ptr<ZQ_ABObj> fx = TestStat().CreateRenderObject();
  // Checked before typeid, which throws when it is given a dereferenced null pointer. On an object
  // it names the class that was really created, not the base in the declaration.
  ASSERT_TRUE(glowing && fx);
  EXPECT_EQ(typeid(*glowing), typeid(ZQ_GlowingObj));
  EXPECT_EQ(typeid(*fx), typeid(ZQ_FXObj));
}

TEST_F(FXBases, ClonesShareTheEffectAndTexturesAndGiveThemBack) {
  TestGlowFX glow;
  glow.EffectLink().SetKey({u"common_res.dll", 97});
  glow.Image().SetKey({u"common_res.dll", 61});
  glow.SecondImage().SetKey({u"common_res.dll", 62});
  TextureRef sprite = SolidTexture(device, 0xFFFFFFFF), halo = SolidTexture(device, 0xFF808080);
  scope.Set(glow.Image()).textures = {sprite};
  scope.Set(glow.SecondImage()).textures = {halo};
  EffectRef effect = scope.manager.GetEffect(glow.EffectLink());
  ASSERT_TRUE(effect);
  // The starting counts already include the references held by this test and by the document, so
  // the checks below look at differences only.
  const long effectUses = effect.use_count(), spriteUses = sprite.use_count(), haloUses = halo.use_count();

  auto obj = MakeObj<ZQ_GlowingObj>(glow);
  const auto& loaded = static_cast<const TestGlowFX&>(obj->Control());
  EXPECT_EQ(loaded.GetEffect(), effect);
  EXPECT_EQ(loaded.SpriteTexture(), sprite);
  EXPECT_EQ(loaded.GlowTexture(), halo);
  // One more user for the loaded control. It holds the very effect the manager handed out above,
  // not a second one built from the same source.
  EXPECT_EQ(effect.use_count(), effectUses + 1);
  {
    // Cloned from the loaded control, so the copy takes over its effect and textures. It lives
    // until the end of this block, and the count after the block shows that it gave its reference
    // back.
    std::unique_ptr<ZQ_ParticleSystemCtrl> clone = loaded.Clone();
    const auto& copy = static_cast<const TestGlowFX&>(*clone);
    EXPECT_EQ(copy.GetEffect(), effect);
    EXPECT_EQ(copy.SpriteTexture(), sprite);
    EXPECT_EQ(copy.GlowTexture(), halo);
    EXPECT_EQ(effect.use_count(), effectUses + 2);
    EXPECT_EQ(sprite.use_count(), spriteUses + 2);
    EXPECT_EQ(halo.use_count(), haloUses + 2);
  }
  EXPECT_EQ(effect.use_count(), effectUses + 1);
  // The control goes with its object, which brings the three counts back to where they began.
  obj.reset();
  EXPECT_EQ(effect.use_count(), effectUses);
  EXPECT_EQ(sprite.use_count(), spriteUses);
  EXPECT_EQ(halo.use_count(), haloUses);
}

TEST_F(FXBases, OurGlowEffectStandsInForALinkedOneThatIsMissingOrLacksTheGlow) {
  // An effect that exists but has no glow techniques. It tests that being found is not enough for
  // a link to be used.
  sprite_test::CarryEffect(scope.manager, 77, sprite_test::EffectSource("waves.fx"));
  sprite_test::CarryEffect(scope.manager, 700, sprite_test::EffectSource("glow.fx"));
  sprite_test::CarryBoltPictures(scope.manager);
  ZQ_2D_Light layer;
  layer.GetScreenQuad().CreateQuad();
  layer.GetBackgroundTexture() = SolidTexture(device, 0xFF808080);
  const struct {
    FileLinkKey link;
    std::string drawnWith;
  } cases[] = {
      {{u"", 0}, "common_res.dll:97"},                // empty
      {{u"common_res.dll", 4321}, "common_res.dll:97"},  // an id the module lacks
      {{u"common_res.dll", 77}, "common_res.dll:97"},    // waves: no glow techniques
      {{u"common_res.dll", 700}, "common_res.dll:700"},  // the document's own glow
  };
  for (const auto& c : cases) {
    ZQ_DischargeFXConstructor discharge;
    discharge.EffectLink().SetKey(c.link);
    discharge.SecondImage().SetKey({u"common_res.dll", 95});
    auto obj = MakeObj<ZQ_GlowingObj>(discharge);
    obj->Update(0.1);
    // Cleared after the update, so that only the draws of this one Draw call are counted.
    device.ClearRecords();
    obj->Draw(layer);
    ASSERT_EQ(device.Draws().size(), 3u) << c.drawnWith;
    for (const gfx::RecordedDraw& d : device.Draws()) EXPECT_EQ(d.effect, c.drawnWith);
  }
}

TEST_F(FXBases, ABlendModeOtherThanOneNeedsNoScreenTechnique) {
  // The document's glow without "Blend_Screen": enough for any blend mode
  // but 1, which lays the glow on by screening.
  std::string noScreen = sprite_test::EffectSource("glow.fx");
  const size_t from = noScreen.find("technique Blend_Screen");
  const size_t to = noScreen.find("technique Blend_Normal");
  ASSERT_NE(from, std::string::npos);
  ASSERT_NE(to, std::string::npos);
  // Takes out the text from one technique up to the next. This needs Blend_Screen to stand before
  // Blend_Normal in glow.fx, with nothing between them that the rest depends on.
  noScreen.erase(from, to - from);
  sprite_test::CarryEffect(scope.manager, 701, noScreen);
  sprite_test::CarryBoltPictures(scope.manager);
  ZQ_2D_Light layer;
  layer.GetScreenQuad().CreateQuad();
  layer.GetBackgroundTexture() = SolidTexture(device, 0xFF808080);
  const struct {
    int32_t blend;
    std::string drawnWith, laidOn;
  } cases[] = {
      {0, "common_res.dll:701", "Blend_Normal"},
      {2, "common_res.dll:701", "Blend_Normal"},
      {1, "common_res.dll:97", "Blend_Screen"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.blend);
    ZQ_DischargeFXConstructor discharge;
    discharge.EffectLink().SetKey({u"common_res.dll", 701});
    discharge.SecondImage().SetKey({u"common_res.dll", 95});
    // The mode decides which techniques the linked effect must have. With 1 the screen technique
    // is missing, so the draws go to our effect, 97; with 0 or 2 the document's 701 is enough.
    discharge.BlendMode().SetValue(c.blend);
    auto obj = MakeObj<ZQ_GlowingObj>(discharge);
    obj->Update(0.1);
    device.ClearRecords();
    obj->Draw(layer);
    ASSERT_EQ(device.Draws().size(), 3u);
    for (const gfx::RecordedDraw& d : device.Draws()) EXPECT_EQ(d.effect, c.drawnWith);
    // The second of the three draws is the one that lays the glow on.
    EXPECT_EQ(device.Draws()[1].technique, c.laidOn);
  }
}

TEST_F(FXBases, WithoutEitherEffectNothingIsDrawn) {
  SpriteScope bare(&device);  // a document without our effect
  ZQ_2D_Light layer;
  layer.GetScreenQuad().CreateQuad();
  ZQ_DischargeFXConstructor discharge;
  auto obj = MakeObj<ZQ_GlowingObj>(discharge);
  // The control stays without an effect, and Update and Draw below must cope with that: Draw
  // leaves the device untouched.
  EXPECT_FALSE(static_cast<const ZQ_DischargeFXConstructor&>(obj->Control()).GetEffect());
  obj->Update(0.1);
  device.ClearRecords();
  obj->Draw(layer);
  EXPECT_TRUE(device.Draws().empty());
}

}  // namespace
