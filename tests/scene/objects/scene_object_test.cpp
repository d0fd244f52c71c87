/*
 * Checks scene objects from stored bytes to drawn frames. Records of versions 1 to 4 are decoded
 * through ReadObject, and some are saved again to prove the writer. Other tests hand a document
 * object to MakeRenderObj, which works on a clone, and drive the render object frame by frame. The
 * clone shares its source's time line but holds its own GUID, under which the render object enters
 * RenderObjectRegistry. Depended time lines find the timing they follow through that GUID, so the
 * object gets it before its render object is made. The image size and background hooks outlast a
 * test, so tests that set them put back null.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "document/zq_error.h"
#include "scene/objects/render_object_registry.h"
#include "scene/objects/scene_object.h"
#include "scene/render/render_context.h"
#include "tests/scene/test_scene_object.h"
#include "tests/scene/test_util.h"

namespace {

// Must spell the same GUID as kGuidText: fixtures store the text, while the checks compare the
// parsed value.
const plat::Guid kGuid = plat::Guid::Parse(u"{01234567-89AB-CDEF-0123-456789ABCDEF}").value();
const std::u16string kGuidText = u"{01234567-89AB-CDEF-0123-456789ABCDEF}";

class SceneObjects : public ::testing::Test {
 protected:
  // Runs before each test in the same process, so the registration has to stand being repeated.
  void SetUp() override { RegisterTestClasses(); }
};

// Decodes one object and passes its ownership to the caller. The downcast is unchecked, so the
// bytes must begin with a ZQ_TestSceneObject record. The remaining byte count goes to left after a
// successful read; if the read throws, left keeps its old value.
std::unique_ptr<TestSceneObj> ReadObject(const Bytes& b, uint64_t* left = nullptr) {
  FixtureReader r(b);
  auto obj = r.ar.ReadSceneObject();
  if (left) *left = r.in.BytesLeft();
  return std::unique_ptr<TestSceneObj>(static_cast<TestSceneObj*>(obj.release()));
}

TEST_F(SceneObjects, CurrentRecordFixtureAndRoundTrip) {
  const Bytes fixture = Bytes()
                            .Header(u"ZQ_TestSceneObject", 1).I32(42)
                            .Header(u"ZQ_ABObj_Constructor", 4).Str(u"Fish").U32(200)
                            .Header(u"TPX_RenderObjData", 1).Str(kGuidText)
                            .Header(u"TPX_SmartTiming", 1).I32(1).I32(2).U32(0x20)
                            .Header(u"TPX_RandomTimeLine", 1).U32(10).U32(20).U32(30).U32(40).U32(5).U32(6)
                            .Header(u"TPX_Timing", 1);
  // Starts at 1 so that the check for 0 proves the count was written and the whole record
  // consumed.
  uint64_t left = 1;
  auto obj = ReadObject(fixture, &left);
  ASSERT_NE(obj, nullptr);
  EXPECT_EQ(left, 0u);
  EXPECT_EQ(obj->extra, 42);
  EXPECT_EQ(obj->Name(), u"Fish");
  EXPECT_EQ(obj->Depth().Value(), 200u);
  EXPECT_EQ(obj->Guid(), kGuid);
  EXPECT_TRUE(obj->KeepGuid());
  EXPECT_EQ(obj->Timing().Kind().Value(), 1);
  EXPECT_EQ(obj->Timing().Effect().Value(), 2);
  EXPECT_EQ(obj->Timing().Flags(), 0x20u);
  // Kind 1 in the record selects the random line; the dynamic_cast confirms the concrete class,
  // not just the stored number.
  auto* random = dynamic_cast<TPX_RandomTimeLine*>(obj->Timing().Current());
  ASSERT_NE(random, nullptr);
  EXPECT_EQ(random->OnRange().High().Value(), 40u);

  RoundTrip rt;
  obj->Save(rt.writer);
  // Comparing bytes rather than fields also pins the header names, versions and field order that
  // the writer puts out.
  EXPECT_EQ(rt.out.Bytes(), fixture.Data());
}

// Version 1 ends after the name, so the rest must come from defaults: depth 100, a null GUID and
// kind 0 with its continuous line.
TEST_F(SceneObjects, OldestRecordHasOnlyAName) {
  uint64_t left = 1;
  auto obj = ReadObject(Bytes().Header(u"ZQ_TestSceneObject", 1).I32(0).Header(u"ZQ_ABObj_Constructor", 1).Str(u"old"), &left);
  EXPECT_EQ(left, 0u);
  EXPECT_EQ(obj->Name(), u"old");
  EXPECT_EQ(obj->Depth().Value(), 100u);
  EXPECT_TRUE(obj->Guid().IsNull());
  EXPECT_EQ(obj->Timing().Kind().Value(), 0);
  EXPECT_NE(dynamic_cast<TPX_ContinuesTimeLine*>(obj->Timing().Current()), nullptr);
}

TEST_F(SceneObjects, LegacyRecordsConvertTheirTimeLineBlock) {
  // Version 2: no depth, a version-1 block (no period), random mode.
  const Bytes v2 = Bytes()
                       .Header(u"ZQ_TestSceneObject", 1).I32(0)
                       .Header(u"ZQ_ABObj_Constructor", 2).Str(u"two")
                       .Header(u"ZQ_TimeLineControl", 1)
                       .I32(1).I32(1).U32(10).U32(20).U32(30).U32(40).U32(5).U32(6).U32(0);
  // Version 3: depth, a version-2 block with intervals and period, manual mode.
  const Bytes v3 = Bytes()
                       .Header(u"ZQ_TestSceneObject", 1).I32(0)
                       .Header(u"ZQ_ABObj_Constructor", 3).Str(u"three").U32(50)
                       .Header(u"ZQ_TimeLineControl", 2)
                       .I32(2).I32(0).U32(100).U32(100).U32(100).U32(100).U32(50).U32(50)
                       .U32(2).F32(1).F32(4).F32(2).F32(3).F32(3).F32(6).F32(4).F32(5)
                       .U32(700);
  uint64_t left = 1;
  auto two = ReadObject(v2, &left);
  EXPECT_EQ(left, 0u);
  EXPECT_EQ(two->Depth().Value(), 100u);
  EXPECT_TRUE(two->Guid().IsNull());
  // The first two numbers of the legacy block are kind and effect, here both 1. Version 2 has no
  // depth or GUID, hence the default 100 and the null GUID above.
  EXPECT_EQ(two->Timing().Kind().Value(), 1);
  EXPECT_EQ(two->Timing().Effect().Value(), 1);
  auto* r = dynamic_cast<TPX_RandomTimeLine*>(two->Timing().Current());
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->OffRange().High().Value(), 20u);
  // Durations are stored in hundredths: the sixth time in the block, 6, reads back as 0.06.
  EXPECT_FLOAT_EQ(r->FadeOut().Result(), 0.06f);

  auto three = ReadObject(v3, &left);
  EXPECT_EQ(left, 0u);
  EXPECT_EQ(three->Depth().Value(), 50u);
  EXPECT_TRUE(three->Guid().IsNull());
  auto* m = dynamic_cast<TPX_ManualTimeLine*>(three->Timing().Current());
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->Intervals().Size(), 1u);  // (3, 6) overlaps (1, 4)
  // The stored 700 is in hundredths too, giving 7.0.
  EXPECT_FLOAT_EQ(m->Period().Result(), 7.0f);

  // Saved again, both come out as current records that read back the same.
  RoundTrip rt;
  three->Save(rt.writer);
  // Reads the bytes just written, which needs no test type: the checks go through the base class.
  // The object three has to stay alive until the end because m still points into its timing.
  auto again = std::unique_ptr<ZQ_ABObj_Constructor>(rt.Reader().ReadSceneObject());
  auto* m2 = dynamic_cast<TPX_ManualTimeLine*>(again->Timing().Current());
  ASSERT_NE(m2, nullptr);
  EXPECT_EQ(m2->Intervals(), m->Intervals());
  EXPECT_EQ(rt.Left(), 0u);
}

// Three kinds of damage, each of which must throw: an unknown object class, a version 4 record
// that stops before its depth, and a timing record whose time line class is unknown.
TEST_F(SceneObjects, DamagedRecordsFail) {
  FixtureReader unknown(Bytes().Header(u"ZQ_NoSuchObject", 1));
  EXPECT_THROW(unknown.ar.ReadSceneObject(), ZQ_Error);
  EXPECT_THROW(ReadObject(Bytes().Header(u"ZQ_TestSceneObject", 1).I32(0).Header(u"ZQ_ABObj_Constructor", 4).Str(u"x")),
               ZQ_Error);
  EXPECT_THROW(ReadObject(Bytes()
                              .Header(u"ZQ_TestSceneObject", 1).I32(0)
                              .Header(u"ZQ_ABObj_Constructor", 4).Str(u"x").U32(100)
                              .Header(u"TPX_RenderObjData", 1).Str(kGuidText)
                              .Header(u"TPX_SmartTiming", 1).I32(0).I32(0).U32(0)
                              .Header(u"TPX_Unknown", 1)),
               ZQ_Error);
}

TEST_F(SceneObjects, BaseOperations) {
  TestSceneObj obj;
  EXPECT_EQ(obj.GetKind(), 3);
  EXPECT_TRUE(obj.IsPlaceable());
  EXPECT_EQ(obj.OnMouseHover(1, 2), 0);
  EXPECT_FALSE(obj.OnMouseClick(1, 2));
  EXPECT_EQ(obj.GetPreviewImage(false).link, nullptr);
  EXPECT_EQ(obj.GetPreviewImage(false).scale, 1.0f);
  EXPECT_FALSE(obj.ConfigureTimeLine(obj.Timing().Current(), 0));
  EXPECT_EQ(obj.CreateAuxRenderObject(), nullptr);

  // With a fixed image size the bounds can be predicted. The hook is cleared again below, before
  // the first ASSERT that could leave the test early.
  SetImageSizeFn([] { return math::Vec2{1920, 1080}; });
  std::vector<BoundsRect> bounds;
  EXPECT_TRUE(obj.GetBounds(bounds));
  auto render = MakeRenderObj(obj);
  // Both calls append to the same vector, so entry 0 comes from the document object and entry 1
  // from the render object.
  EXPECT_TRUE(render->GetBounds(bounds));
  SetImageSizeFn(nullptr);
  ASSERT_EQ(bounds.size(), 2u);
  EXPECT_EQ(bounds[1], (BoundsRect{0, 0, 1920, 1080}));
  EXPECT_EQ(render->GetKind(), 3);
  EXPECT_FALSE(render->HitTest(1, 1));
  EXPECT_EQ(render->SpareQueryB(), 0);

  const struct {
    unsigned depth;
    float factor;
  } parallax[] = {{100, 0.0f}, {50, 1.0f}, {200, -0.5f}, {0, 0.0f}};
  for (const auto& p : parallax) {
    obj.Depth().SetValue(p.depth);
    EXPECT_FLOAT_EQ(obj.ParallaxFactor(), p.factor) << p.depth;
  }
}

TEST_F(SceneObjects, CloneSharesTheTimeLineAndCopiesIdentity) {
  TestSceneObj obj;
  obj.SetName(u"n");
  obj.SetGuid(kGuid);
  obj.Depth().SetValue(70u);
  obj.Timing().Kind().SetValue(1);
  TestSceneObj clone(obj);
  EXPECT_EQ(clone.Name(), u"n");
  EXPECT_EQ(clone.Guid(), kGuid);
  EXPECT_EQ(clone.Depth().Value(), 70u);
  // The one control is the copied depth's own; handlers attached to the source must not fire for
  // the clone.
  EXPECT_EQ(clone.Depth().Controls().size(), 1u);
  // The same pointer, not an equal line: whatever advances or resets the clone's line is seen
  // through the source as well.
  EXPECT_EQ(clone.Timing().Current(), obj.Timing().Current());
}

TEST_F(SceneObjects, RenderObjectsRegisterTheirGuid) {
  TestSceneObj zero;
  auto fresh = MakeRenderObj(zero);
  EXPECT_FALSE(fresh->Data()->Guid().IsNull());
  EXPECT_TRUE(zero.Guid().IsNull());  // the clone got it, not the document object
  EXPECT_EQ(RenderObjectRegistry::Find(fresh->Data()->Guid()), fresh.get());

  TestSceneObj renewed;
  renewed.SetGuid(kGuid);
  // With KeepGuid off, a GUID that is already set is replaced when the render object is made.
  renewed.SetKeepGuid(false);
  auto other = MakeRenderObj(renewed);
  EXPECT_NE(other->Data()->Guid(), kGuid);

  // Copied out first, because the data that holds the GUID goes away with the render object.
  const plat::Guid gone = fresh->Data()->Guid();
  fresh.reset();
  EXPECT_EQ(RenderObjectRegistry::Find(gone), nullptr);
}

// A later registration under the same GUID takes over the entry. Destroying the earlier object
// must leave it in place, so removal has to depend on which object is registered and not on the
// GUID alone.
TEST_F(SceneObjects, SameGuidTwiceNamesTheLaterAndOnlyItRemovesTheEntry) {
  TestSceneObj obj;
  obj.SetGuid(kGuid);
  auto first = MakeRenderObj(obj);
  auto second = MakeRenderObj(obj);
  EXPECT_EQ(first->Data()->Guid(), kGuid);
  EXPECT_EQ(RenderObjectRegistry::Find(kGuid), second.get());
  first.reset();
  EXPECT_EQ(RenderObjectRegistry::Find(kGuid), second.get());
  second.reset();
  EXPECT_EQ(RenderObjectRegistry::Find(kGuid), nullptr);
}

// Object time grows by each frame's elapsed time, multiplied by the line's value when the effect
// is 2 and flag 0x20 is clear. The repeated frame at 0.1 adds nothing, so the unscaled cases end
// at 0.1 + 0 + 0.1 = 0.2.
TEST_F(SceneObjects, AdvanceTimeScalesByTheLineOnlyWithEffectTwo) {
  struct Case {
    int32_t effect;
    uint32_t flags;
    float object_time;  // after frames at 0.1 and 0.2 with the line off
  };
  const Case cases[] = {{2, 0, 0.0f}, {0, 0, 0.2f}, {1, 0, 0.2f}, {2, 0x20, 0.2f}};
  for (const Case& c : cases) {
    TestSceneObj obj;
    obj.Timing().Kind().SetValue(1);  // random: off at first, value 0
    obj.Timing().Effect().SetValue(c.effect);
    obj.Timing().SetFlags(c.flags);
    // Fetched from the document object, yet it is the line the render object advances, since the
    // clone shares it.
    auto* random = static_cast<TPX_RandomTimeLine*>(obj.Timing().Current());
    random->OffRange().Low().SetValue(1000u);
    random->OffRange().High().SetValue(1000u);
    random->Reset();
    auto render = MakeRenderObj(obj);
    render->AdvanceTime(0.1f);
    // The first frame switches the line to fading in at value 0.
    EXPECT_EQ(random->GetState(), TPX_Timing::kFadingIn);
    render->AdvanceTime(0.1f);
    render->AdvanceTime(0.2f);
    EXPECT_EQ(render->updates.size(), 3u);
    // In the scaled case the first frame adds 0.1 times value 0 and the second has no elapsed
    // time, which leaves the last step of 0.1 times the value the line has now. The table's
    // object_time is not used for that case.
    const float expected = c.effect == 2 && !c.flags ? random->GetValue() * 0.1f : c.object_time;
    EXPECT_NEAR(render->updates.back(), expected, 1e-6) << c.effect << " " << c.flags;
    EXPECT_EQ(render->Data()->Timing().LastFrameTime(), 0.2f);
  }
}

// Ten days are 864000 s, where neighbouring float values lie 0.0625 apart. Frame times of +0.03,
// +0.06 and +0.09 would round to +0, +0.0625 and +0.0625, so the clock would stall and jump. Frame
// time and accumulated time both need double precision.
TEST_F(SceneObjects, ObjectClockStillMovesEveryFrameAfterTenDays) {
  TestSceneObj obj;
  auto render = MakeRenderObj(obj);
  render->AdvanceTime(864000.0);
  for (int k = 1; k <= 3; ++k) render->AdvanceTime(864000.0 + 0.03 * k);
  ASSERT_EQ(render->updates.size(), 4u);
  for (size_t i = 1; i < 4; ++i) EXPECT_NEAR(render->updates[i] - render->updates[i - 1], 0.03, 1e-6) << i;
}

// A first frame at 5 s counts in full from time 0, so a long gap between frames is not shortened.
TEST_F(SceneObjects, AdvanceTimeIsNotCapped) {
  TestSceneObj obj;
  auto render = MakeRenderObj(obj);
  render->AdvanceTime(5.0f);
  EXPECT_EQ(render->updates.back(), 5.0f);
}

TEST_F(SceneObjects, RenderTakesTheBackgroundOnlyWhenNeeded) {
  // Static so that the lambda can count without a capture; set to 0 separately because a static
  // keeps its value if the test is repeated in one process.
  static int taken;
  taken = 0;
  SetTakeBackgroundFn([](ZQ_ABRender&, int32_t* users) {
    ++taken;
    --*users;
  });
  // An object counted more than once takes its further copies itself.
  for (int32_t needs : {0, 1, 3, -1}) {
    TestSceneObj obj;
    obj.needs_background = needs;
    auto render = MakeRenderObj(obj);
    int32_t users = 4;
    render->Render(NoLayer(), &users);
    EXPECT_EQ(render->draws, 1);
    // The hook does the decrement, so 3 shows that it ran once and received the caller's own
    // counter. Even needs of 3 takes one background here, and -1 counts as no need.
    EXPECT_EQ(users, needs > 0 ? 3 : 4) << needs;
  }
  SetTakeBackgroundFn(nullptr);
  // Only the needs of 1 and 3 reach the hook.
  EXPECT_EQ(taken, 2);
}

TEST_F(SceneObjects, RestartResetsTheLineThenTheData) {
  TestSceneObj obj;
  obj.Timing().Kind().SetValue(2);
  auto render = MakeRenderObj(obj);
  // Kind 2 makes the current line a manual one, which is what this unchecked cast relies on.
  auto* manual = static_cast<TPX_ManualTimeLine*>(render->Data()->Timing().Current());
  manual->SetPosition(4);
  render->Restart();
  EXPECT_EQ(manual->Position(), 0.0f);
  EXPECT_EQ(render->Obj().resets, 1);
  render->SetEnabled(false);
  EXPECT_FALSE(render->Enabled());
}

// --- depended time lines -------------------------------------------------------

// A followed object on a manual line that is off until 10 s and on after.
struct Followed {
  TestSceneObj obj;
  std::unique_ptr<TestRenderObj> render;
  TPX_ManualTimeLine* line;
  // GUID and kind come before MakeRenderObj because it clones the object and registers the clone
  // under its GUID. The interval starts at 10, is fully on from 10.5, begins to fade at 990 and
  // ends at 1000.
  Followed() {
    obj.SetGuid(kGuid);
    obj.Timing().Kind().SetValue(2);
    render = MakeRenderObj(obj);
    line = static_cast<TPX_ManualTimeLine*>(render->Data()->Timing().Current());
    line->Period().SetValue(0u);
    line->Intervals().Insert({10, 1000, 10.5f, 990});
  }
  // Places the line at t and refreshes its state. Passing back the line's own last time makes the
  // elapsed time zero, so the position stays at t.
  void At(float t) {
    line->SetPosition(t);
    line->Advance(line->Speed().LastTime());
  }
};

TEST_F(SceneObjects, DependedLineRunsItsOwnScheduleWhenTheFollowedTurnsOn) {
  Followed f;
  TPX_DependedTimeLine d;
  d.Mode().SetValue(1);
  d.Followed().SetValue(kGuid);
  // The look-up leads to the render object's clone, not to the document object f.obj.
  ASSERT_EQ(d.FollowedTiming(), &f.render->Data()->Timing());

  const struct {
    float t;
    float value;
    int32_t state;
  } frames[] = {
      {9.0f, 0.0f, TPX_Timing::kOff},      {10.0f, 0.0f, TPX_Timing::kOff},
      {10.25f, 0.5f, TPX_Timing::kFadingIn}, {10.5f, 1.0f, TPX_Timing::kFadingIn},
      {11.0f, 1.0f, TPX_Timing::kOn},       {11.5f, 1.0f, TPX_Timing::kOn},
      {11.75f, 0.5f, TPX_Timing::kFadingOut}, {12.5f, 0.0f, TPX_Timing::kOff},
      {20.0f, 0.0f, TPX_Timing::kOff},
  };
  for (const auto& fr : frames) {
    f.At(fr.t);
    d.Advance(fr.t);
    EXPECT_NEAR(d.GetValue(), fr.value, 1e-5) << fr.t;
    EXPECT_EQ(d.GetState(), fr.state) << fr.t;
  }
  EXPECT_FALSE(d.Scheduled());  // the followed line never went off again
  // Off and on again: a second schedule.
  f.At(2000);
  d.Advance(21);
  f.At(10.2f);
  d.Advance(22);
  EXPECT_TRUE(d.Scheduled());
  d.Advance(22.25f);
  EXPECT_NEAR(d.GetValue(), 0.5f, 1e-5);
}

// The mode is left at its default and d is not advanced: state and value come straight from the
// followed line, (10.25 - 10) / (10.5 - 10) = 0.5.
TEST_F(SceneObjects, DependedLineMirrorsInModeZero) {
  Followed f;
  TPX_DependedTimeLine d;
  d.Followed().SetValue(kGuid);
  f.At(10.25f);
  EXPECT_EQ(d.GetState(), TPX_Timing::kFadingIn);
  EXPECT_NEAR(d.GetValue(), 0.5f, 1e-5);
}

TEST_F(SceneObjects, DependedLineWithoutItsObjectStaysOff) {
  TPX_DependedTimeLine d;
  d.Mode().SetValue(1);
  d.Followed().SetValue(kGuid);  // nothing registered
  d.Advance(5);
  EXPECT_EQ(d.GetState(), TPX_Timing::kOff);
  EXPECT_EQ(d.GetValue(), 0.0f);

  auto f = std::make_unique<Followed>();
  // The GUID was set before its object existed, so the reference is resolved again now that the
  // object is registered.
  d.ResolveReferences();
  EXPECT_NE(d.FollowedTiming(), nullptr);
  f.reset();  // the followed object goes: no dangling look-up
  EXPECT_EQ(d.FollowedTiming(), nullptr);
  d.Advance(6);
  EXPECT_EQ(d.GetState(), TPX_Timing::kOff);
}

// In mode 0 a line asks the one it follows for its value and state. Here that is the line itself,
// so without a guard the calls would not end; the expected answer is value 0 and off.
TEST_F(SceneObjects, DependedLinesFollowingEachOtherDoNotRecurse) {
  // An object whose depended line follows its own GUID.
  TestSceneObj obj;
  obj.SetGuid(kGuid);
  obj.Timing().Kind().SetValue(3);
  auto render = MakeRenderObj(obj);
  auto* d = static_cast<TPX_DependedTimeLine*>(render->Data()->Timing().Current());
  d->Followed().SetValue(kGuid);
  ASSERT_NE(d->FollowedTiming(), nullptr);
  EXPECT_EQ(d->GetValue(), 0.0f);
  EXPECT_EQ(d->GetState(), TPX_Timing::kOff);
  d->Mode().SetValue(1);
  // Mode 1 reaches the same loop through advancing, so the cycle must be broken on that path as
  // well.
  render->AdvanceTime(1.0f);
  EXPECT_EQ(d->GetState(), TPX_Timing::kOff);
}

}  // namespace
