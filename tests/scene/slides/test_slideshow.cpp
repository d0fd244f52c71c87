// The scene root and its slides: slide changes with fades through black,
// the render objects a slide builds and updates, what it asks of the
// layer's capture, and the records of root, slide and audio file.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "document/zq_error.h"
#include "platform/gfx/recording_device.h"
#include "scene/layer/zq_2d_light.h"
#include "scene/resman/doc_res_manager.h"
#include "scene/resman/doc_res_slot.h"
#include "scene/render/render_surfaces.h"
#include "scene/render/current_device.h"
#include "scene/render/frame_stop.h"
#include "scene/render/render_context.h"
#include "scene/slides/audio_file.h"
#include "scene/slides/slide_show.h"
#include "scene/timing/time_line.h"
#include "tests/scene/scoped_scene_settings.h"
#include "tests/scene/test_scene_object.h"
#include "tests/scene/test_util.h"

namespace {

// A new slide has no layer, so one is set here. Mode 0 is the ordinary course: fade in, show, fade
// out, then the next slide. The three times are in seconds, and their sum is how long the slide
// lasts.
std::unique_ptr<ZQ_SlideContainer> MakeSlide(float fadeIn, float show, float fadeOut, int mode = 0) {
  auto s = std::make_unique<ZQ_SlideContainer>();
  s->FadeIn().Assign(fadeIn);
  s->ShowTime().Assign(show);
  s->FadeOut().Assign(fadeOut);
  s->SwitchingMode().Assign(mode);
  s->SetLight(MakeSafe<ZQ_2D_Light>());
  return s;
}

// The alpha byte of every fade quad vertex.
std::vector<uint32_t> QuadAlphas(const ScreenColorQuad& quad) {
  std::vector<uint32_t> out;
  auto& buffer = const_cast<ScreenColorQuad&>(quad).vertices;
  // If the lock gives nothing the result stays empty, which never equals the four values the tests
  // expect, so a failed lock shows up as a failed comparison.
  if (const DX_V::RhwC* v = buffer.Lock(gfx::LockReadOnly)) {
    for (int i = 0; i < 4; ++i) out.push_back(v[i].diffuse >> 24);
    buffer.Unlock();
  }
  return out;
}

struct ShowFixture : ::testing::Test {
  // Members are destroyed in reverse order, so show goes first, while the device, the context and
  // their slots are still in place. Keep it last.
  ScopedSceneSettings settings;  // the slides' layers publish their fit there
  gfx::RecordingDevice device{800, 600};
  ScopedCurrentDevice scoped{&device};
  RenderContext context;
  ScopedRenderContext slot{&context};
  ZQ_SlideShow_Light show;

  ShowFixture() {
    RegisterTestClasses();
    // The stack is not a member of the fixture, so whatever an earlier test left on it is dropped
    // here.
    ViewRectStack::Clear();
  }

  // A slide with one first and one second object, its render objects built.
  ZQ_SlideContainer* Add(float fadeIn, float show_, float fadeOut, int mode = 0) {
    auto s = MakeSlide(fadeIn, show_, fadeOut, mode);
    s->FirstConstructors().push_back(std::make_unique<TestSceneObj>());
    s->SecondConstructors().push_back(std::make_unique<TestSceneObj>());
    // Built before the slide moves into the show, so that First and Second can reach its objects
    // at once. The raw pointer stays good because the show takes over the same slide object.
    s->BuildRenderObjects();
    ZQ_SlideContainer* raw = s.get();
    show.Slides().emplace_back(std::move(s));
    return raw;
  }
  // The cast holds for slides made of TestSceneObj objects, which is what Add puts in.
  static TestRenderObj& First(ZQ_SlideContainer* s) { return static_cast<TestRenderObj&>(*s->FirstObjects()[0]); }
  static TestRenderObj& Second(ZQ_SlideContainer* s) {
    return static_cast<TestRenderObj&>(*s->SecondObjects()[0]);
  }
};

TEST_F(ShowFixture, TwoSlidesFadeThroughBlackAndComeBack) {
  ZQ_SlideContainer* a = Add(1, 10, 1);
  ZQ_SlideContainer* b = Add(1, 10, 1);
  EXPECT_EQ(show.CurrentSlideIndex(), -1);
  EXPECT_EQ(show.FadeQuad(), nullptr);

  // First update: slide 0 begins fully faded in (its time is already F_in).
  show.Update(0.0f);
  ASSERT_NE(show.FadeQuad(), nullptr);
  EXPECT_EQ(show.CurrentSlideIndex(), 0);
  // Starting at -1 makes the slide time 0 - (-1) = 1 at the first update, exactly the end of the
  // one-second fade-in, so the show does not open in black.
  EXPECT_EQ(show.SlideStartTime(), -1.0f);
  EXPECT_EQ(First(a).updates.back(), 1.0f);
  EXPECT_EQ(QuadAlphas(*show.FadeQuad()), std::vector<uint32_t>(4, 0));
  EXPECT_EQ(First(a).Obj().resets, 1) << "restarted";
  EXPECT_TRUE(Second(a).Enabled());

  struct Step {
    float t;
    int slide;
    float alpha;
  };
  // A slide lasts 1 + 10 + 1 = 12 s. Slide 0 runs from -1 to 11, and slide 1 starts at the update
  // that notices the end, 11.25, not at 11. It therefore fades out from 22.25 to 23.25, which
  // makes 22.75 half black and 23.5 late enough to be back on slide 0.
  const Step steps[] = {
      {5.0f, 0, 0.0f},     // shown
      {10.0f, 0, 0.0f},    // slide time 11: the fade-out begins
      {10.5f, 0, 0.5f},    // half black
      {11.0f, 0, 1.0f},    // slide time 12, not beyond: still slide 0, black
      {11.25f, 1, 1.0f},   // beyond: slide 1 under full black
      {11.75f, 1, 0.5f},   // fading in
      {12.25f, 1, 0.0f},   // in
      {22.25f, 1, 0.0f},   // shown
      {22.75f, 1, 0.5f},   // fading out
      {23.5f, 0, 1.0f},    // back to slide 0 under black
      {24.0f, 0, 0.5f},
  };
  for (const Step& s : steps) {
    show.Update(s.t);
    EXPECT_EQ(show.CurrentSlideIndex(), s.slide) << s.t;
    EXPECT_FLOAT_EQ(show.FadeAlpha(), s.alpha) << s.t;
    // The conversion cuts off the fraction: an alpha of 0.5 gives 127.5 and so the byte 127.
    const uint32_t byte = static_cast<uint32_t>(s.alpha * 255.0f);
    EXPECT_EQ(QuadAlphas(*show.FadeQuad()), std::vector<uint32_t>(4, byte)) << s.t;
    if (s.t == 11.25f) {
      EXPECT_FALSE(Second(a).Enabled()) << "leaving a slide switches its second objects off";
      EXPECT_TRUE(Second(b).Enabled());
      EXPECT_EQ(First(b).Obj().resets, 1);
      EXPECT_EQ(First(b).updates.back(), 0.0f) << "the new slide's clock starts at 0";
      // Slide 1 is the last, so the next index wraps round to 0.
      EXPECT_EQ(show.NextSlideIndex(), 0);
    }
  }
  EXPECT_EQ(show.NextSlideIndex(), 1);
  // One reset for the first start and one for coming back to the slide.
  EXPECT_EQ(First(a).Obj().resets, 2);
}

TEST_F(ShowFixture, ASlideThatStaysFadesInButNeverOut) {
  Add(1, 2, 1);
  Add(2, 1, 1, ZQ_SlideContainer::kStayOnSlide);
  show.Update(0.0f);
  show.Update(4.5f);  // past 1 + 2 + 1 + 1 (start at -1): slide 1
  ASSERT_EQ(show.CurrentSlideIndex(), 1);
  show.Update(5.5f);
  EXPECT_FLOAT_EQ(show.FadeAlpha(), 0.5f) << "its own two-second fade-in";
  // Slide 1 started at 4.5. In the ordinary mode its 2 + 1 + 1 = 4 s would be over at 8.5, so 50
  // and 1000 lie far beyond the point where it would have faded out and changed.
  for (float t : {7.0f, 50.0f, 1000.0f}) {
    show.Update(t);
    EXPECT_EQ(show.CurrentSlideIndex(), 1) << t;
    EXPECT_EQ(show.FadeAlpha(), 0.0f) << t;
  }
}

TEST_F(ShowFixture, OneSlideNeitherFadesNorChanges) {
  ZQ_SlideContainer* a = Add(1, 1, 1);
  show.Update(0.0f);
  // The slide's 3 s end at 2.0 because it starts at -1, so all of these times lie past its end.
  // With no other slide to go to it is neither faded nor restarted.
  for (float t : {2.9f, 3.5f, 100.0f}) {
    show.Update(t);
    EXPECT_EQ(show.CurrentSlideIndex(), 0);
    EXPECT_EQ(show.FadeAlpha(), 0.0f);
  }
  EXPECT_FLOAT_EQ(First(a).updates.back(), 101.0f) << "the slide time grows without bound";
  EXPECT_EQ(First(a).Obj().resets, 1);
}

TEST_F(ShowFixture, ASlidePlayedForTenDaysStillMovesItsObjectsEveryFrame) {
  ZQ_SlideContainer* a = Add(1, 10, 1);
  show.Update(0.0);
  show.Update(864000.0);
  // Near 864000 neighbouring float values are 0.0625 apart, so a step of 0.03 would be lost or
  // distorted if the time passed through a float on its way to the objects. It has to stay a
  // double throughout.
  show.Update(864000.03);
  const std::vector<double>& updates = First(a).updates;
  ASSERT_EQ(updates.size(), 3u);
  EXPECT_NEAR(updates[2] - updates[1], 0.03, 1e-6);
  EXPECT_NEAR(updates[1], 864001.0, 1e-6) << "the slide started faded in";
}

TEST_F(ShowFixture, DocumentTimesNeverGiveAnAlphaOutsideZeroToOne) {
  const float nan = std::nanf("");
  const float inf = INFINITY;
  // Zero and tiny fades would make a division by the fade time blow up, and a NaN makes every
  // ordinary comparison false. Such values can come straight out of a document.
  const float cases[][3] = {{0, 0, 0}, {nan, 1, 1}, {1, nan, 1}, {1, 1, nan}, {-1, -1, -1},
                            {inf, 1, 1}, {1, inf, 1}, {0, 0, inf}, {1e-30f, 0, 1e-30f}};
  for (const auto& c : cases) {
    ZQ_SlideShow_Light root;
    // Two slides are needed, since a show with a single slide does not fade at all.
    for (int i = 0; i < 2; ++i) root.Slides().emplace_back(MakeSlide(c[0], c[1], c[2]));
    for (float t = 0.0f; t < 5.0f; t += 0.125f) {
      root.Update(t);
      const float a = root.FadeAlpha();
      // Written as two positive comparisons so that a NaN alpha fails as well; the negated form, a
      // < 0 or a > 1, would let it through.
      EXPECT_TRUE(a >= 0.0f && a <= 1.0f) << c[0] << " " << c[1] << " " << c[2] << " at " << t;
    }
  }
}

TEST_F(ShowFixture, NoSlidesIsNothingToPlay) {
  show.Update(1.0f);
  show.Render(false);
  EXPECT_EQ(show.CurrentSlideIndex(), -1);
  EXPECT_EQ(show.FadeQuad(), nullptr);
  EXPECT_TRUE(device.Draws().empty());
}

TEST_F(ShowFixture, RestartSetsTheBackBufferViewAndStartsTheCamera) {
  ZQ_SlideContainer* a = Add(1, 1, 1);
  // Switched off beforehand, so that finding the camera running afterwards can only be the work of
  // the slide's start.
  a->Light()->SetCameraRunning(false);
  show.Update(0.0f);
  QuadVertexSet expected;
  expected.SetRect(800, 600);
  EXPECT_EQ(a->Light()->ViewRect(), expected);
  EXPECT_TRUE(a->Light()->IsCameraRunning());
}

// Its update asks the frame to be given up while its mark is armed.
class StoppingSceneObj : public TestSceneObj {
 public:
  // The mark travels in extra, a field the base class already has, so it survives the copy to a
  // plain TestSceneObj in CreateRenderObject.
  explicit StoppingSceneObj(int mark) { extra = mark; }
  std::unique_ptr<ZQ_ABObj> CreateRenderObject() const override;
  // Shared by all stoppers and not owned. It points at a local of the test, which must set it back
  // to null before that local goes away.
  static inline FrameStop* stop = nullptr;
  static inline int armed = 0;
};

class StoppingRenderObj : public TestRenderObj {
 public:
  using TestRenderObj::TestRenderObj;
  void Update(double t) override {
    // The base records the update before the stop is asked for, so the stopper itself counts as
    // advanced in the frame it gives up.
    TestRenderObj::Update(t);
    if (StoppingSceneObj::armed == Obj().extra && StoppingSceneObj::stop) StoppingSceneObj::stop->RequestStop();
  }
};

std::unique_ptr<ZQ_ABObj> StoppingSceneObj::CreateRenderObject() const {
  // Only the TestSceneObj part is copied. That is enough, because the render object finds its mark
  // in Obj().extra.
  return std::make_unique<StoppingRenderObj>(std::make_unique<TestSceneObj>(*this));
}

// A frame given up as the player gives one up (its stop installed for the
// frame, restarted at the next): the objects after the stop, first or
// second ones, are neither advanced nor drawn, and the next frame advances
// and draws all of them.
TEST_F(ShowFixture, AFrameGivenUpLeavesTheRestAsTheyWereAndTheNextPlaysThemAll) {
  FrameStop stop;
  StoppingSceneObj::stop = &stop;
  auto s = MakeSlide(1, 100, 1);
  // First objects: a stopper (1) and a plain one; second objects: a
  // stopper (2) and a plain one.
  s->FirstConstructors().push_back(std::make_unique<StoppingSceneObj>(1));
  s->FirstConstructors().push_back(std::make_unique<TestSceneObj>());
  s->SecondConstructors().push_back(std::make_unique<StoppingSceneObj>(2));
  s->SecondConstructors().push_back(std::make_unique<TestSceneObj>());
  s->BuildRenderObjects();
  ZQ_SlideContainer* slide = s.get();
  show.Slides().emplace_back(std::move(s));
  auto object = [&](size_t i) -> TestRenderObj& {
    return static_cast<TestRenderObj&>(i < 2 ? *slide->FirstObjects()[i] : *slide->SecondObjects()[i - 2]);
  };
  // The counts are totals since the start, so an unchanged number means the object was skipped in
  // that frame. In the third frame both first objects are advanced, from 2, 1 to 3, 2, yet their
  // draw counts stay at 1 because the stop came before the drawing.
  const struct {
    int stopper;                     // 0: none
    std::vector<size_t> updates;     // first, first, second, second
    std::vector<size_t> draws;       // of the first objects
  } frames[] = {
      {0, {1, 1, 1, 1}, {1, 1}},
      {1, {2, 1, 1, 1}, {1, 1}},  // stopped in the first objects
      {2, {3, 2, 2, 1}, {1, 1}},  // stopped in the second objects
      {0, {4, 3, 3, 2}, {2, 2}},
  };
  double t = 0.0;
  for (const auto& f : frames) {
    SCOPED_TRACE("frame at " + std::to_string(t));
    // The request of the frame before has to be cleared first, or this frame would count as given
    // up from its beginning.
    stop.Restart();
    StoppingSceneObj::armed = f.stopper;
    {
      // The scope spans Update and Render, so a stop asked for during the update also holds back
      // the drawing.
      ScopedFrameStop installed(&stop);
      show.Update(t);
      show.Render(false);
    }
    EXPECT_EQ(stop.StopRequested(), f.stopper != 0);
    for (size_t i = 0; i < 4; ++i) EXPECT_EQ(object(i).updates.size(), f.updates[i]) << "object " << i;
    for (size_t i = 0; i < 2; ++i) EXPECT_EQ(size_t(object(i).draws), f.draws[i]) << "object " << i;
    t += 0.1;
  }
  // Both statics outlive the test, so they are put back here, before stop leaves its scope.
  StoppingSceneObj::armed = 0;
  StoppingSceneObj::stop = nullptr;
}

TEST_F(ShowFixture, RenderDrawsPictureObjectsThenTheFade) {
  ZQ_SlideContainer* a = Add(1, 1, 1);
  Add(1, 1, 1);
  show.Update(0.0);
  show.Update(1.5);  // half way through the fade to black
  // Leaves only the draws of the one Render call in the records, so that the last entry can be
  // taken as the fade.
  device.ClearRecords();
  show.Render(false);
  EXPECT_EQ(First(a).draws, 1);
  EXPECT_EQ(Second(a).draws, 0) << "second objects are not drawn";
  ASSERT_FALSE(device.Draws().empty());
  const gfx::RecordedDraw& fade = device.Draws().back();
  EXPECT_EQ(fade.state.fvf, 0x44u) << "the fade quad comes last";
  // The slide time is 1.5 + 1 = 2.5 and the fade-out runs from 2 to 3, so the alpha is 0.5 and its
  // byte 127.
  EXPECT_EQ(fade.Vertex<DX_V::RhwC>(0).diffuse >> 24, 127u);
}

TEST_F(ShowFixture, AClearFadeIsNotDrawnButLeavesTheSameStates) {
  Add(1, 1, 1);
  show.Update(0.0);
  // These two states are set to something other than what is expected below, so the checks cannot
  // pass on values that were there before Render.
  device.SetRenderState(gfx::RenderState::AlphaBlendEnable, false);
  device.SetTextureStageState(0, gfx::TextureStageState::AlphaArg1, gfx::TextureArg::Diffuse);
  device.ClearRecords();
  show.Render(false);
  ASSERT_FALSE(device.Draws().empty());
  for (const gfx::RecordedDraw& d : device.Draws()) EXPECT_NE(d.state.fvf, 0x44u) << "no fade quad";
  EXPECT_EQ(device.GetRenderState(gfx::RenderState::AlphaBlendEnable), 1u);
  EXPECT_EQ(device.GetTextureStageState(0, gfx::TextureStageState::ColorArg1), uint32_t(gfx::TextureArg::Texture));
  EXPECT_EQ(device.GetTextureStageState(0, gfx::TextureStageState::AlphaArg1), uint32_t(gfx::TextureArg::Texture));
}

// A layer that post-processes the whole slide.
class CapturingLayer : public ZQ_2D_Light {
 public:
  // Stands for a layer that needs the finished slide as a picture, so the capture stays open for
  // all of the slide's objects, background users or not.
  bool NeedsSceneCapture() const override { return true; }
};

TEST_F(ShowFixture, ObjectsDrawnIntoTheCaptureCountItsPixels) {
  ZQ_DocResManager manager;
  ScopedDocResManager current(&manager);
  // A capture at twice the 800 x 600 screen: four screens of pixels.
  SetCaptureSizeRequest({800, 600, 2});
  const struct {
    const char* what;
    bool capturingLayer;
    std::vector<int32_t> needs;
    std::vector<double> scales;
  } cases[] = {
      {"no background user", false, {0, 0, 0}, {1, 1, 1}},
      // Drawn last first: the capture is open until the first user of the
      // list takes it, so every object after it draws into the capture.
      {"users", false, {0, 1, 0, 1, 0}, {1, 1, 4, 4, 4}},
      {"a layer that captures the slide", true, {0, 1, 0}, {4, 4, 4}},
  };
  for (const auto& c : cases) {
    // Each case gets a fresh slide, updated once without rendering: the objects learn the scale of
    // their target during the update.
    auto s = MakeSlide(1, 1, 1);
    if (c.capturingLayer) s->SetLight(ZQ_SafePtr<ZQ_2D_Light>(std::make_unique<CapturingLayer>()));
    for (int32_t needs : c.needs) {
      auto o = std::make_unique<TestSceneObj>();
      o->needs_background = needs;
      s->FirstConstructors().push_back(std::move(o));
    }
    s->BuildRenderObjects();
    s->Update(0.0);
    std::vector<double> scales;
    for (const auto& o : s->FirstObjects()) {
      // 0.0 marks an object that was never updated. No case expects it, so a skipped object fails
      // the comparison.
      const std::vector<double>& seen = static_cast<TestRenderObj&>(*o).target_scales;
      scales.push_back(seen.empty() ? 0.0 : seen.back());
    }
    EXPECT_EQ(scales, c.scales) << c.what;
    EXPECT_EQ(manager.Bounds()->TargetScale(), 1.0) << c.what << ": after the objects, the screen again";
  }
  // The request is held outside this test, so it is cleared here to keep the capture size from
  // reaching other tests.
  SetCaptureSizeRequest({});
}

TEST_F(ShowFixture, BackgroundUsersAreWhatEnabledObjectsAskFor) {
  auto s = MakeSlide(1, 1, 1);
  // A count per object (a line system samples up to three times); a
  // negative count asks for nothing.
  for (int32_t needs : {1, 0, 3, -2, 1}) {
    auto c = std::make_unique<TestSceneObj>();
    c->needs_background = needs;
    s->FirstConstructors().push_back(std::move(c));
  }
  s->BuildRenderObjects();
  // 1 + 0 + 3 + 0 + 1: the -2 counts as nothing and is not subtracted from the rest.
  EXPECT_EQ(s->CountBackgroundUsers(), 5);
  // Index 2 is the object that asks for three, which leaves 5 - 3 = 2.
  s->FirstObjects()[2]->SetEnabled(false);
  EXPECT_EQ(s->CountBackgroundUsers(), 2) << "a disabled object takes nothing";
  s->SetLight(ZQ_SafePtr<ZQ_2D_Light>(std::make_unique<CapturingLayer>()));
  EXPECT_EQ(s->CountBackgroundUsers(), 3) << "the layer itself";
  s->Light()->OnResetDevice();
  SetCaptureSizeRequest({400, 300, 1});
  // The scene and then the foreground make up one full pass of the slide. Whatever the first call
  // opens or pushes must be closed and popped again by the end of the second.
  s->RenderScene(false);
  s->RenderForeground(false);
  SetCaptureSizeRequest({});
  EXPECT_FALSE(s->Light()->Capturing()) << "no capture outlives the slide's pass";
  EXPECT_EQ(ViewRectStack::Size(), 0u);
}

TEST_F(ShowFixture, BuildingTurnsConstructorsIntoRenderObjects) {
  auto s = MakeSlide(1, 1, 1);
  for (int i = 0; i < 3; ++i) {
    auto c = std::make_unique<TestSceneObj>();
    // The number records the position, so the checks can tell that building, and later saving and
    // reading, keep the order of the list.
    c->extra = i;
    s->FirstConstructors().push_back(std::move(c));
  }
  s->SecondConstructors().push_back(std::make_unique<TestSceneObj>());
  s->BuildRenderObjects();
  // The constructors are used up by the building: from here on the slide holds its objects only as
  // render objects.
  EXPECT_TRUE(s->FirstConstructors().empty());
  EXPECT_TRUE(s->SecondConstructors().empty());
  ASSERT_EQ(s->FirstObjects().size(), 3u);
  ASSERT_EQ(s->SecondObjects().size(), 1u);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(static_cast<TestRenderObj&>(*s->FirstObjects()[i]).Obj().extra, i);

  // Update: layer, first objects, second objects, each with the slide time.
  s->Update(2.5f);
  EXPECT_EQ(static_cast<TestRenderObj&>(*s->SecondObjects()[0]).updates, std::vector<double>{2.5});

  // A started slide still writes its objects.
  RoundTrip rt;
  // The constructor lists are empty by now, so the three and one objects read back below can only
  // have been written from the render objects.
  s->Save(rt.writer);
  auto read = rt.Reader().ReadSlide();
  ASSERT_EQ(read->FirstConstructors().size(), 3u);
  EXPECT_EQ(static_cast<TestSceneObj&>(*read->FirstConstructors()[2]).extra, 2);
  EXPECT_EQ(read->SecondConstructors().size(), 1u);
  EXPECT_EQ(rt.Left(), 0u);
}

TEST_F(ShowFixture, TheRootOwnsItsContextAndMakesItCurrent) {
  auto owned = std::make_unique<RenderContext>();
  RenderContext* raw = owned.get();
  show.SetRenderContext(std::move(owned));
  EXPECT_EQ(show.GetRenderContext(), raw);
  EXPECT_EQ(RenderContextSlot::Get(), raw);
  // Puts another context into the slot, so the next call has something to change back.
  RenderContextSlot::Set(&context);
  show.SetRenderContext(nullptr);
  EXPECT_EQ(RenderContextSlot::Get(), raw) << "a null context keeps the root's";
  {
    ZQ_SlideShow_Light other;
    // This replaces the current context with that of the other root. When that root is destroyed
    // the slot becomes null; it does not go back to the context that was there before.
    other.SetRenderContext(std::make_unique<RenderContext>());
  }
  EXPECT_EQ(RenderContextSlot::Get(), nullptr) << "the deleted context left the slot";
  // Gives the fixture its own context back, so the rest of the test's life runs with a valid one.
  RenderContextSlot::Set(&context);
}

// --- what plays at once -------------------------------------------------------

// Slides of one first and one second object each (extra: 10 x slide, and
// 10 x slide + 1), built by the root as a document's are.
struct StoppingShow : ShowFixture {
  // All objects append to this one list, so it shows the order of stops and resumes across slides.
  // An entry is s for a stop or r for a resume, followed by the object's extra: r11 is the second
  // object of slide 1 being resumed.
  std::vector<std::string> events;

  void AddSlides(int n, float fadeIn, float show_, float fadeOut) {
    for (int i = 0; i < n; ++i) {
      auto s = MakeSlide(fadeIn, show_, fadeOut);
      s->Light()->ImageLink().SetKey({});  // no picture to look for
      auto first = std::make_unique<TestSceneObj>();
      first->extra = 10 * i;
      auto second = std::make_unique<TestSceneObj>();
      second->extra = 10 * i + 1;
      s->FirstConstructors().push_back(std::move(first));
      s->SecondConstructors().push_back(std::move(second));
      show.Slides().emplace_back(std::move(s));
    }
    // Built through the root and not slide by slide, since it is the root's building that stops
    // all slides but the first.
    show.BuildRenderObjects();
    for (const auto& s : show.Slides()) {
      // Connected only after the building, so the stops made there are counted in stops but do not
      // appear in events.
      First(s.Get()).events = &events;
      Second(s.Get()).events = &events;
    }
  }
  ZQ_SlideContainer* Slide(size_t i) const { return show.Slides()[i].Get(); }
};

TEST_F(StoppingShow, SlidesAfterTheFirstStopOnceBuiltAndTheSlideLeftStopsBeforeTheNextStarts) {
  AddSlides(3, 0.5f, 1.0f, 0.5f);
  // The first slide starts at the first update as it always did; the others
  // hold nothing until the show reaches them.
  EXPECT_EQ(First(Slide(0)).stops, 0);
  EXPECT_EQ(Second(Slide(0)).stops, 0);
  for (size_t i : {1u, 2u}) {
    // Exactly one stop each, made during the building and before any update.
    EXPECT_EQ(First(Slide(i)).stops, 1) << i;
    EXPECT_EQ(Second(Slide(i)).stops, 1) << i;
    EXPECT_TRUE(First(Slide(i)).Stopped()) << i;
  }
  show.Update(0.0);
  EXPECT_TRUE(events.empty()) << "the first slide was never stopped";
  EXPECT_EQ(First(Slide(0)).starts, 0);

  // Each slide lasts 2 s from its start (the first from -0.5): slide 1 from
  // 1.75, slide 2 from 3.8, slide 0 again from 5.85.
  const struct {
    double t;
    int slide;
    std::vector<std::string> events;  // since the step before
  } steps[] = {
      {1.25, 0, {}},
      {1.75, 1, {"s0", "s1", "r10", "r11"}},
      {3.8, 2, {"s10", "s11", "r20", "r21"}},
      {5.85, 0, {"s20", "s21", "r0", "r1"}},
  };
  for (const auto& step : steps) {
    // Cleared so that the comparison sees only what this one update causes. The slide being left
    // must appear with both of its stops before the first resume of the new slide.
    events.clear();
    show.Update(step.t);
    EXPECT_EQ(show.CurrentSlideIndex(), step.slide) << step.t;
    EXPECT_EQ(events, step.events) << step.t;
    for (size_t i = 0; i < 3; ++i) {
      // Checked for all slides at every step: exactly the current one is running.
      EXPECT_EQ(First(Slide(i)).Stopped(), int(i) != step.slide) << step.t << " slide " << i;
      EXPECT_EQ(Second(Slide(i)).Stopped(), int(i) != step.slide) << step.t << " slide " << i;
    }
  }
  EXPECT_EQ(First(Slide(0)).Obj().resets, 2) << "restarted, as every start";
  EXPECT_EQ(Second(Slide(0)).Obj().resets, 0) << "a second object is not restarted, only resumed";
}

TEST_F(StoppingShow, OnlyThePlayingSlideHoldsItsCapturePair) {
  ZQ_DocResManager manager;
  ScopedDocResManager slot(&manager);
  SetCaptureSizeRequest({64, 32, 1});
  // The size in bytes of one pair at the requested 64 x 32, used below as the unit of what a
  // playing slide may add to the budget.
  const uint64_t pair = RenderTargetPair::PairBytes(64, 32);
  AddSlides(4, 0.25f, 0.5f, 0.25f);
  const gfx::PictureBudget& budget = *manager.Budget();
  // What is in use before a slide plays. Measuring against it keeps the check independent of
  // anything else the manager's budget counts.
  const uint64_t held = budget.Used();
  for (size_t i = 0; i < 4; ++i) EXPECT_FALSE(Slide(i)->Light()->CaptureTargets().Current()) << i;
  // Three rounds: at every frame the playing slide has its pair, made again
  // at its start, and no other slide holds one.
  for (double t = 0.0; t < 12.0; t += 0.125) {
    // A slide lasts 0.25 + 0.5 + 0.25 = 1 s and the change comes at the first update beyond that.
    // Slide 0 starts at -0.25, so slide 1 starts at 0.875 and slide 2 at 2.0.
    show.Update(t);
    const int current = show.CurrentSlideIndex();
    for (size_t i = 0; i < 4; ++i)
      EXPECT_EQ(bool(Slide(i)->Light()->CaptureTargets().Current()), int(i) == current) << t << " slide " << i;
    EXPECT_EQ(budget.Used(), held + pair) << t;
  }
  // If the new slide made its pair before the old one was released, the peak would be held + 2 *
  // pair, even though the use after every update looked right.
  EXPECT_EQ(budget.Peak(), held + pair) << "the pair left goes before the next is made";
  SetCaptureSizeRequest({});
}

// --- records -----------------------------------------------------------------

std::vector<uint8_t> Concat(std::vector<uint8_t> a, const std::vector<uint8_t>& b) {
  // The first argument is a copy, so the caller's bytes stay as they are and calls can be nested.
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

std::vector<uint8_t> U32Bytes(uint32_t v) { return Bytes().U32(v).Data(); }

// A scene object whose time line is the manual one, stored with a period
// that is neither the default (1000) nor one a slide passes.
constexpr unsigned kStoredPeriod = 4321;
std::vector<uint8_t> ManualObjectRecord() {
  TestSceneObj obj;
  // The kind has to be chosen first: the cast in the next line relies on Current() being the
  // manual time line.
  obj.Timing().Kind().SetValue(2);
  static_cast<TPX_ManualTimeLine*>(obj.Timing().Current())->Period().SetValue(kStoredPeriod);
  obj.extra = 77;
  RoundTrip rt;
  obj.Save(rt.writer);
  return rt.out.Bytes();
}

TEST(SlideRecord, VersionSixMatchesTheExampleBytes) {
  RegisterTestClasses();
  Bytes b;
  // The fields in stored order: switching mode, fade-in, fade-out, show time, second int, name.
  // The layer and the two object lists follow.
  b.Header(u"ZQ_SlideContainer", 6).I32(0).F32(1.0f).F32(1.0f).F32(10.0f).I32(1).Str(u"Slide 0");
  ZQ_2D_Light layer;
  RoundTrip layerBytes;
  // The layer's bytes come from saving a default layer and are not spelled out, so this comparison
  // pins down the slide's own fields and where the layer stands among them.
  layer.Save(layerBytes.writer);
  // The two zeros are the counts of the first and the second object list, both empty.
  const std::vector<uint8_t> expected = Concat(Concat(b.Data(), layerBytes.out.Bytes()), Bytes().U32(0).U32(0).Data());

  ZQ_SlideContainer slide;
  slide.SecondInt().Assign(1);
  slide.Name().Store(u"Slide 0");
  slide.SetLight(MakeSafe<ZQ_2D_Light>());
  RoundTrip rt;
  ASSERT_TRUE(slide.Save(rt.writer));
  EXPECT_EQ(rt.out.Bytes(), expected);

  ResourceBuffer in(expected.data(), expected.size());
  ArchiveHolder ar = MakeReadingArchive(in);
  auto read = ar.ReadSlide();
  EXPECT_EQ(read->SwitchingMode().Value(), 0);
  EXPECT_EQ(read->FadeIn().Value(), 1.0f);
  EXPECT_EQ(read->FadeOut().Value(), 1.0f);
  EXPECT_EQ(read->ShowTime().Value(), 10.0f);
  EXPECT_EQ(read->SecondInt().Value(), 1);
  EXPECT_EQ(read->Name().Value(), u"Slide 0");
  ASSERT_NE(read->Light(), nullptr);
  EXPECT_EQ(in.BytesLeft(), 0u);
}

TEST(SlideRecord, DefaultsOfANewSlide) {
  ZQ_SlideContainer s;
  EXPECT_EQ(s.SwitchingMode().Value(), 0);
  EXPECT_EQ(s.FadeIn().Value(), 1.0f);
  EXPECT_EQ(s.FadeOut().Value(), 1.0f);
  EXPECT_EQ(s.ShowTime().Value(), 10.0f);
  EXPECT_EQ(s.SecondInt().Value(), 0);
  EXPECT_TRUE(s.Name().Value().empty());
  // There is no layer until one is set, so code that needs it has to call SetLight first.
  EXPECT_EQ(s.Light(), nullptr);
}

TEST(SlideRecord, EveryVersionFromFixtures) {
  RegisterTestClasses();
  struct Case {
    uint32_t version;
    int mode;
    bool hasPeriod;
    unsigned period;  // the first objects' time line afterwards
    bool secondList;
  };
  // Stored period value 12 in versions 3 to 5; versions 1 and 2 pass 1000,
  // version 6 passes nothing.
  const Case cases[] = {
      {1, 0, false, 1000, false}, {2, 0, false, 1000, true}, {3, 0, true, 1200, true},
      {4, 0, true, 12, true},     {5, 3, true, 12, true},    {6, 3, false, kStoredPeriod, true},
  };
  const std::vector<uint8_t> object = ManualObjectRecord();
  for (const Case& c : cases) {
    Bytes b;
    b.Header(u"ZQ_SlideContainer", c.version);
    if (c.version >= 5) {
      // From version 5 on there is a switching mode and the times are floats.
      b.I32(c.mode).F32(1.5f).F32(2.5f).F32(10.0f);
    } else {
      // Older records hold whole numbers and no mode, so 1, 2 and 10 must come out as 1.0, 2.0 and
      // 10.0 with mode 0.
      b.U32(1).U32(2).U32(10);
    }
    b.I32(7).Str(u"Old");
    if (c.hasPeriod) b.U32(12);
    b.Header(u"ZQ_2D_Light", 1).U32(1);
    std::vector<uint8_t> bytes = Concat(b.Data(), object);
    // Version 1 ends after the first list. A reader that looked for a second list there would take
    // the trailing marker for its count.
    if (c.secondList) bytes = Concat(Concat(bytes, U32Bytes(1)), object);
    bytes = Concat(bytes, U32Bytes(0xABCD));  // what follows the record

    ResourceBuffer in(bytes.data(), bytes.size());
    ArchiveHolder ar = MakeReadingArchive(in);
    auto s = ar.ReadSlide();
    // Exactly the four bytes of the marker must be left: fewer means the reader went past the
    // record, more means it stopped short of its end.
    EXPECT_EQ(in.BytesLeft(), 4u) << "version " << c.version;
    EXPECT_EQ(s->SwitchingMode().Value(), c.mode) << c.version;
    EXPECT_EQ(s->FadeIn().Value(), c.version >= 5 ? 1.5f : 1.0f) << c.version;
    EXPECT_EQ(s->FadeOut().Value(), c.version >= 5 ? 2.5f : 2.0f) << c.version;
    EXPECT_EQ(s->ShowTime().Value(), 10.0f) << c.version;
    EXPECT_EQ(s->SecondInt().Value(), 7);
    EXPECT_EQ(s->Name().Value(), u"Old");
    ASSERT_EQ(s->FirstConstructors().size(), 1u);
    EXPECT_EQ(s->SecondConstructors().size(), c.secondList ? 1u : 0u) << c.version;
    auto* line = dynamic_cast<TPX_ManualTimeLine*>(s->FirstConstructors()[0]->Timing().Current());
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->Period().Value(), c.period) << "version " << c.version;
  }
}

TEST(SlideRecord, AHugeVersionThreePeriodStaysPositive) {
  RegisterTestClasses();
  Bytes b;
  // Times 100, the largest 32-bit value no longer fits in 32 bits. The result must be held at
  // 0x7FFFFFFF, which is still positive when read as a signed number.
  b.Header(u"ZQ_SlideContainer", 3).U32(1).U32(1).U32(1).I32(0).Str(u"").U32(0xFFFFFFFFu);
  b.Header(u"ZQ_2D_Light", 1).U32(1);
  std::vector<uint8_t> bytes = Concat(Concat(b.Data(), ManualObjectRecord()), U32Bytes(0));
  ResourceBuffer in(bytes.data(), bytes.size());
  ArchiveHolder ar = MakeReadingArchive(in);
  auto s = ar.ReadSlide();
  auto* line = dynamic_cast<TPX_ManualTimeLine*>(s->FirstConstructors()[0]->Timing().Current());
  ASSERT_NE(line, nullptr);
  EXPECT_EQ(line->Period().Value(), 0x7FFFFFFFu);
}

TEST(SlideRecord, DamagedSlidesFailTheReading) {
  RegisterTestClasses();
  Bytes good;
  good.Header(u"ZQ_SlideContainer", 6).I32(0).F32(1).F32(1).F32(10).I32(0).Str(u"S");
  good.Header(u"ZQ_2D_Light", 1).U32(0).U32(0);
  const std::vector<uint8_t>& full = good.Data();
  // Every shorter length is tried, so the record breaks off in the middle of each field once. None
  // may yield a half-filled slide or an exception of another type.
  for (size_t n = 0; n < full.size(); ++n) {
    std::vector<uint8_t> cut(full.begin(), full.begin() + n);
    ResourceBuffer in(cut.data(), cut.size());
    ArchiveHolder ar = MakeReadingArchive(in);
    EXPECT_THROW(ar.ReadSlide(), ZQ_Error) << n;
  }
  Bytes hugeCount;
  hugeCount.Header(u"ZQ_SlideContainer", 6).I32(0).F32(1).F32(1).F32(10).I32(0).Str(u"S");
  // The count claims over a thousand million objects and no bytes follow. The reading has to end
  // in the ordinary document error.
  hugeCount.Header(u"ZQ_2D_Light", 1).U32(0x40000000u);
  FixtureReader r(hugeCount);
  EXPECT_THROW(r.ar.ReadSlide(), ZQ_Error);
  Bytes unknownLayer;
  unknownLayer.Header(u"ZQ_SlideContainer", 6).I32(0).F32(1).F32(1).F32(10).I32(0).Str(u"S");
  unknownLayer.Header(u"NoSuchLayer", 1).U32(0).U32(0);
  FixtureReader u(unknownLayer);
  try {
    u.ar.ReadSlide();
    ADD_FAILURE() << "an unknown layer class must fail";
  } catch (const ZQ_Error& e) {
    // The message must contain the name of the class, so that a user can see what the document
    // asked for.
    EXPECT_NE(e.Message().find(u"NoSuchLayer"), std::u16string::npos);
  }
}

TEST(RootRecord, RoundTripWithSlidesAndAudioFiles) {
  RegisterTestClasses();
  ZQ_SlideShow_Light root;
  for (int i = 0; i < 2; ++i) {
    // The two slides differ in fade-in (0.5 and 1.5) and in mode (0 and 1), so slides that were
    // swapped or read twice would be noticed.
    auto s = MakeSlide(0.5f + i, 3.0f, 1.5f, i);
    s->Name().Store(i == 0 ? u"first" : u"second");
    root.Slides().emplace_back(std::move(s));
  }
  // The blob's name differs from the file name given to ZQ_AudioFile, so the checks below can tell
  // whether each string came back in its own place.
  NamedBlob blob(u"music\\song.mp3");
  blob.SetData(std::vector<uint8_t>{1, 2, 3, 4, 5});
  root.AudioFiles().emplace_back(std::make_unique<ZQ_AudioFile>(u"C:\\song.mp3", blob));

  RoundTrip rt;
  ASSERT_TRUE(root.Save(rt.writer));
  ZQ_SlideShow_Light read;
  read.LoadRecord(rt.Reader());
  EXPECT_EQ(rt.Left(), 0u);
  ASSERT_EQ(read.Slides().size(), 2u);
  EXPECT_EQ(read.Slides()[1]->Name().Value(), u"second");
  EXPECT_EQ(read.Slides()[1]->FadeIn().Value(), 1.5f);
  EXPECT_EQ(read.Slides()[1]->SwitchingMode().Value(), 1);
  ASSERT_EQ(read.AudioFiles().size(), 1u);
  EXPECT_EQ(read.AudioFiles()[0]->FileName(), u"C:\\song.mp3");
  EXPECT_EQ(read.AudioFiles()[0]->Data().Name(), u"music\\song.mp3");
  EXPECT_EQ(read.AudioFiles()[0]->Data().Size(), 5u);

  // Written again, byte for byte the same.
  RoundTrip again;
  read.Save(again.writer);
  // Comparing the bytes also covers fields that are not checked one by one above.
  EXPECT_EQ(again.out.Bytes(), rt.out.Bytes());
}

TEST(RootRecord, MatchesTheFixture) {
  ZQ_SlideShow_Light root;
  root.AudioFiles().emplace_back(std::make_unique<ZQ_AudioFile>(u"a.wav", NamedBlob(u"a.wav")));
  Bytes b;
  // The root's own part is just the two counts: no slides, then one audio file.
  b.Header(u"ZQ_SlideShow_Light", 1).U32(0).U32(1);
  // Both names are the same here, so these bytes do not show which comes first;
  // RoundTripWithSlidesAndAudioFiles uses different ones.
  b.Header(u"ZQ_AudioFile", 1).Str(u"a.wav").U32(0).Str(u"a.wav");
  RoundTrip rt;
  root.Save(rt.writer);
  EXPECT_EQ(rt.out.Bytes(), b.Data());
}

}  // namespace
