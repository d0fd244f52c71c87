// The wave distortions and the underwater layer on the recording device:
// defaults, the parameters each one sets, its clock and time line, the
// records (with the embedded scene's layer as a byte fixture), and the
// registration.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "document/zq_error.h"
#include "effects/effects_classes.h"
#include "effects/layers/fake_underwater.h"
#include "effects/waves/wave_effects.h"
#include "platform/gfx/effect.h"
#include "platform/gfx/recording_device.h"
#include "scene/scene_classes.h"
#include "scene/slides/slide_container.h"
#include "scene/timing/time_line.h"
#include "tests/common/test_time_line.h"
#include "tests/effects/effects_test_util.h"

namespace {

const std::u16string& kGuidText = kFixtureGuidText;
const std::u16string& kMaskText = kFixtureMaskText;

// Fixture for a 1280 x 720 recording device. The members stand in order of need: the scope takes
// the device's address, and the layer and picture come after both, so they are destroyed while
// device and scope still exist.
class WaveEffects : public ::testing::Test {
 protected:
  WaveEffects() : device(1280, 720), scope(&device) {
    // Tests that read records find their classes through the registries filled here, and the
    // effect links need the files carried by the manager, so this comes before a test makes its
    // first effect.
    RegisterSceneClasses();
    RegisterEffectsClasses();
    CarryShippedEffects(scope.manager);
    layer.GetScreenQuad().CreateQuad();
    // The texture has only 4 x 4 texels. The picture's size is stated apart from it in SetImage,
    // so the layer works with 1280 x 720.
    picture = device.CreateTexture(4, 4, 1, 0, gfx::Format::A8R8G8B8);
    layer.SetImage(Picture(picture, 1280, 720));
  }

  // Gives the draw under test and reports a failure if there was not exactly one. Callers clear
  // the records just before drawing, otherwise earlier draws would count too.
  const gfx::RecordedDraw& OnlyDraw() const {
    EXPECT_EQ(device.Draws().size(), 1u);
    return device.Draws().back();
  }

  gfx::RecordingDevice device;
  EffectScope scope;
  ZQ_2D_Light layer;
  TextureRef picture;
};

// Plays a render object one second in frames of 0.1 s.
void PlayOneSecond(ZQ_ABObj& object) {
  // Eleven calls, at 0.0, 0.1 and so on up to 1.0: the first gives the starting time and the ten
  // after it add up to one second. At speed 25 the effect clock then stands at 25.
  for (int i = 0; i <= 10; ++i) object.AdvanceTime(0.1f * float(i));
}

TEST_F(WaveEffects, UnderwaterDefaultsAndParameters) {
  ZQ_UnderwaterFX fx;
  EXPECT_EQ(fx.EffectLink().Key(), (FileLinkKey{u"common_res.dll", 88}));
  EXPECT_EQ(fx.Speed().Value(), 25u);
  EXPECT_FLOAT_EQ(fx.Speed().Result(), 25.0f);
  // The stored default is 50, and 50 x 0.000125 = 0.00625.
  EXPECT_FLOAT_EQ(fx.Amplitude().Result(), 0.00625f);
  EXPECT_FLOAT_EQ(fx.Frequency().Result(), 0.101f);
  EXPECT_EQ(fx.BackgroundUse().Value(), 0);
  EXPECT_EQ(fx.TexScale().Value(), 50u);

  std::vector<ZQ_SafePtr<ZQ_ABObj>> objects;
  objects.emplace_back(fx.CreateRenderObject());
  PlayOneSecond(*objects[0]);
  device.ClearRecords();
  layer.RenderObjects(objects, 0);
  const gfx::RecordedDraw& d = OnlyDraw();
  EXPECT_EQ(d.technique, "Main");
  // The second component is 1 / 0.101 = 9.90099, from the frequency result above. The first is
  // that times the aspect 1280 / 720 = 1.7778, which gives 17.6018.
  EXPECT_NEAR(d.effectFloats.at("frequency")[0], 17.6018f, 1e-3f);
  EXPECT_NEAR(d.effectFloats.at("frequency")[1], 9.90099f, 1e-4f);
  EXPECT_FLOAT_EQ(d.effectFloats.at("amplitude")[0], 0.00625f);
  // One second x speed 25 x 0.08 = 2.0.
  EXPECT_NEAR(d.effectFloats.at("time")[0], 2.0f, 1e-5f);
  EXPECT_NEAR(d.effectFloats.at("Scale")[0], 1.7778f, 1e-4f);
  EXPECT_EQ(d.effectTextures.at("Background"), picture) << "the picture when the slide is not captured";
}

// Underwater and waves differ here: the same line at 0.5 halves the amplitude of ZQ_WavesFX. An
// amplitude of zero must not skip the draw either, and OnlyDraw fails if nothing was drawn.
TEST_F(WaveEffects, UnderwaterAmplitudeIgnoresTheTimeLineAndZeroStillDraws) {
  ZQ_UnderwaterFX fx;
  fx.Timing().SetTimeLine(std::make_unique<TestTimeLine>(0.5f));
  auto object = fx.CreateRenderObject();
  device.ClearRecords();
  object->Draw(layer);
  EXPECT_FLOAT_EQ(OnlyDraw().effectFloats.at("amplitude")[0], 0.00625f) << "a line at 0.5 leaves it whole";

  ZQ_UnderwaterFX flat;
  flat.Amplitude().SetValue(0);
  auto still = flat.CreateRenderObject();
  device.ClearRecords();
  still->Draw(layer);
  EXPECT_EQ(OnlyDraw().effectFloats.at("amplitude")[0], 0.0f);
}

// Ten days of effect time: "time" still moves by one frame's step (0.03 s x
// speed 25 x 0.08) and stays within the period its shader repeats after.
TEST_F(WaveEffects, TimeStillMovesEveryFrameAfterTenDaysWithinTheShadersPeriod) {
  // The two effects wrap "time" at different lengths, so each case carries its own period: about
  // 62.83 for underwater and 6.283 for waves.
  ZQ_UnderwaterFX under;
  ZQ_WavesFX waves;
  const struct {
    ZQ_FX_Constructor* fx;
    double period;
  } cases[] = {{&under, 20.0 * M_PI}, {&waves, 2.0 * M_PI}};
  for (const auto& c : cases) {
    auto object = c.fx->CreateRenderObject();
    // The clock that draws is the one in the render object's own copy, so it is set there and not
    // on the constructor object.
    auto& copy = static_cast<ZQ_BrushObj&>(*object).Copy();
    // Ten days are 864000 s, which at speed 25 make a clock of 21600000. Numbers this large need
    // double: a float near 864000 moves in steps of 0.0625, more than the 0.03 s frame, and a
    // float near 21600000 moves in steps of 2, more than the 0.75 a frame adds.
    copy.Speed().SetClock(0.0f, 864000.0 * 25.0, 864000.0);
    std::vector<double> times;
    for (int k = 1; k <= 3; ++k) {
      object->Update(864000.0 + 0.03 * k);
      device.ClearRecords();
      object->Draw(layer);
      times.push_back(OnlyDraw().effectFloats.at("time")[0]);
      EXPECT_GE(times.back(), 0.0);
      EXPECT_LT(times.back(), c.period);
    }
    for (size_t i = 1; i < times.size(); ++i) {
      // Adding the period before fmod keeps the step right when the time wraps between two frames.
      // With period 6.2832, going from 6.26 to 0.0368 gives -6.2232 + 6.2832 = 0.06.
      const double step = std::fmod(times[i] - times[i - 1] + c.period, c.period);
      EXPECT_NEAR(step, 0.06, 1e-4) << "period " << c.period << ", frame " << i;
    }
  }
}

// One setting of the waves with the vectors expected in the draw: the angle in degrees, the side
// of the normal, then "direction" (dx, dy) and "direction_n" (nx, ny).
struct DirectionCase {
  unsigned angle;
  int side;
  float dx, dy, nx, ny;
};

TEST_F(WaveEffects, WavesDirectionsByAngleAndNormalSide) {
  // The direction is (-cos a, sin a). Side 0 gives the normal (sin a, cos a), at right angles to
  // it; side 1 gives the direction itself. For 30 degrees and side 0 that is (-0.866, 0.5) and
  // (0.5, 0.866). 360 must come out like 0.
  const DirectionCase cases[] = {
      {0, 0, -1, 0, 0, 1},       {0, 1, -1, 0, -1, 0},     {90, 0, 0, 1, 1, 0},
      {90, 1, 0, 1, 0, 1},       {360, 0, -1, 0, 0, 1},    {180, 0, 1, 0, 0, -1},
      {30, 0, -0.866025f, 0.5f, 0.5f, 0.866025f},
  };
  for (const DirectionCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.angle << " side " << c.side);
    ZQ_WavesFX fx;
    fx.Angle().SetValue(c.angle);
    fx.NormalSide().SetValue(c.side);
    auto object = fx.CreateRenderObject();
    device.ClearRecords();
    object->Draw(layer);
    const gfx::RecordedDraw& d = OnlyDraw();
    // Compared with a tolerance because sines and cosines of angles such as 90 or 360 degrees do
    // not come out as exact zeros.
    EXPECT_NEAR(d.effectFloats.at("direction")[0], c.dx, 1e-5f);
    EXPECT_NEAR(d.effectFloats.at("direction")[1], c.dy, 1e-5f);
    EXPECT_NEAR(d.effectFloats.at("direction_n")[0], c.nx, 1e-5f);
    EXPECT_NEAR(d.effectFloats.at("direction_n")[1], c.ny, 1e-5f);
  }
}

TEST_F(WaveEffects, WavesParametersFollowTheClockAndTheFadingTimeLine) {
  ZQ_WavesFX fx;
  EXPECT_EQ(fx.EffectLink().Key(), (FileLinkKey{u"common_res.dll", 77}));
  EXPECT_FLOAT_EQ(fx.Amplitude().Result(), 0.0125f);
  EXPECT_FLOAT_EQ(fx.WaveLength().Result(), 0.026f);
  auto object = fx.CreateRenderObject();
  PlayOneSecond(*object);
  device.ClearRecords();
  object->Draw(layer);
  const gfx::RecordedDraw& d = OnlyDraw();
  // The shader gets the reciprocal of the wave length: 1 / 0.026 is about 38.46.
  EXPECT_NEAR(d.effectFloats.at("frequency")[0], 1.0f / 0.026f, 1e-3f);
  EXPECT_FLOAT_EQ(d.effectFloats.at("amplitude")[0], 0.0125f);
  EXPECT_NEAR(d.effectFloats.at("time")[0], 2.0f, 1e-5f);

  // A line fading at 0.5 halves the amplitude.
  ZQ_WavesFX fading;
  fading.Timing().SetTimeLine(std::make_unique<TestTimeLine>(0.5f));
  auto faded = fading.CreateRenderObject();
  device.ClearRecords();
  faded->Draw(layer);
  // 0.0125 x 0.5 = 0.00625. This equals the underwater default only by its numbers; here it is the
  // faded value.
  EXPECT_FLOAT_EQ(OnlyDraw().effectFloats.at("amplitude")[0], 0.00625f);
}

// --- the underwater layer ------------------------------------------------------

class UnderwaterLayer : public WaveEffects {
 protected:
  // The base fixture is complete before the layer is built, so device, scope and registries are
  // already there. The capture size is requested before the layer makes its resources. The picture
  // is 1920 x 1080 in a 1280 x 720 view.
  UnderwaterLayer() {
    SetCaptureSizeRequest({1920, 1080, 1});
    under.OnResetDevice();
    under.CreateResources();
    under.SetImage(Picture(picture, 1920, 1080));
    under.SetViewRect(Rect(1280, 720));
  }

  // One drawing pass as the slide makes it.
  void Pass(bool perMonitor = false) {
    // With no objects, the capture holds just the layer's own picture. The order matters: the
    // capture is opened, the picture and objects go into it, and RenderForeground closes it and
    // draws the result on the real target.
    std::vector<ZQ_SafePtr<ZQ_ABObj>> none;
    under.BeginSceneCapture();
    under.RenderBackground(perMonitor);
    under.RenderObjects(none, 1);
    under.RenderForeground(perMonitor);
  }

  FakeUndervater under;
};

TEST_F(UnderwaterLayer, RedrawsTheCaptureThroughItsEffect) {
  EXPECT_TRUE(under.NeedsSceneCapture());
  ASSERT_TRUE(under.Underwater().Effect());
  // Small steps are needed because the layer's clock takes at most 0.2 s from one update. Ten
  // steps of 0.1 s give 1.0 x 25 x 0.08 = 2.0 for "time"; a single jump of one second would give
  // 0.4.
  for (int i = 0; i <= 10; ++i) under.Update(0.1f * float(i));
  device.ClearRecords();
  Pass();
  const std::vector<gfx::RecordedDraw>& draws = device.Draws();
  ASSERT_GE(draws.size(), 2u);
  // The first draw puts the picture into the capture and uses no effect.
  const gfx::RecordedDraw& picture_draw = draws[0];
  EXPECT_TRUE(picture_draw.effect.empty());
  // The loop keeps the last draw that has an effect. The pointer leads into the device's list, so
  // nothing may be drawn or cleared while it is in use.
  const gfx::RecordedDraw* fx = nullptr;
  for (const auto& d : draws)
    if (!d.effect.empty()) fx = &d;
  ASSERT_NE(fx, nullptr);
  EXPECT_EQ(fx->effect, "common_res.dll:88");
  EXPECT_EQ(fx->technique, "Main");
  EXPECT_NEAR(fx->effectFloats.at("frequency")[0], 17.60f, 0.01f);
  EXPECT_NEAR(fx->effectFloats.at("frequency")[1], 9.90f, 0.01f);
  EXPECT_NEAR(fx->effectFloats.at("time")[0], 2.0f, 1e-5f);
  EXPECT_FLOAT_EQ(fx->effectFloats.at("amplitude")[0], 0.00625f);
  EXPECT_EQ(fx->effectTextures.at("Mask"), nullptr);
  const TextureRef& captured = fx->effectTextures.at("Background");
  ASSERT_TRUE(captured);
  // The effect must sample the capture and not the picture itself, or objects drawn into the slide
  // would be missing from the redraw.
  EXPECT_NE(captured, picture);
  EXPECT_EQ(captured, under.GetBackgroundTexture()) << "the capture stays in the background slot";
  EXPECT_EQ(fx->state.renderTarget, device.GetBackBuffer()) << "drawn on the real target";
  EXPECT_FALSE(under.Capturing());
  // The pass must take off each view rectangle it put on the stack, or the next pass would start
  // with a stale one.
  EXPECT_EQ(ViewRectStack::Size(), 0u);
  // The four letterbox bands follow the effect.
  EXPECT_EQ(&draws.back(), fx + 4);
}

// The opposite of the test above: with perMonitor set, nothing may follow the effect draw, so the
// last record must be the one with an effect.
TEST_F(UnderwaterLayer, PerMonitorPassesDrawNoBands) {
  device.ClearRecords();
  Pass(true);
  ASSERT_FALSE(device.Draws().empty());
  EXPECT_FALSE(device.Draws().back().effect.empty()) << "the effect is the last draw";
}

// Per-monitor passes of a slide whose capture holds only the layer's own
// picture: the picture goes into the capture once a frame, and every
// monitor gets the underwater redraw of that one capture.
TEST_F(UnderwaterLayer, SeveralMonitorsShareOneCaptureOfThePicturePerFrame) {
  ZQ_SlideContainer slide;
  slide.SetLight(ZQ_SafePtr<ZQ_2D_Light>(std::make_unique<FakeUndervater>()));
  ZQ_WavesFX waves;
  slide.FirstConstructors().push_back(std::make_unique<ZQ_WavesFX>(waves));
  // Render objects are built from the constructors, so the waves have to be in the list by now;
  // FirstObjects()[0] below is their object.
  slide.BuildRenderObjects();
  slide.Light()->OnResetDevice();
  slide.Light()->SetImage(Picture(picture, 1920, 1080));
  // The first view differs in size from the other two, so sharing the capture cannot depend on
  // equal view rectangles.
  const QuadVertexSet monitors[] = {Rect(640, 720), Rect(1280, 720), Rect(1280, 720)};
  // Counts for one frame: draws that went to a target other than the back buffer, underwater
  // redraws, and the distinct textures those redraws sampled. A set of size one means the monitors
  // shared one capture.
  struct Counts {
    size_t intoCapture = 0, redraws = 0;
    std::set<TextureRef> shown;
  };
  // Plays one frame as a show on several monitors does: a single time update, then a full pass for
  // each view. The time update marks the new frame, so it stays outside the monitor loop.
  auto frame = [&](double t) {
    slide.Update(t);
    device.ClearRecords();
    for (const QuadVertexSet& m : monitors) {
      slide.SetViewRect(m);
      slide.RenderScene(true);
      slide.RenderForeground(true);
    }
    Counts c;
    for (const gfx::RecordedDraw& d : device.Draws()) {
      if (d.state.renderTarget != device.GetBackBuffer()) ++c.intoCapture;
      if (d.effect == "common_res.dll:88") {
        ++c.redraws;
        c.shown.insert(d.effectTextures.at("Background"));
        EXPECT_EQ(d.state.renderTarget, device.GetBackBuffer());
      }
    }
    EXPECT_FALSE(slide.Light()->Capturing());
    EXPECT_EQ(ViewRectStack::Size(), 0u);
    return c;
  };

  // With the waves switched off the capture holds only the picture. Two frames are played to show
  // that it is drawn again in each frame and not kept from the first.
  slide.FirstObjects()[0]->SetEnabled(false);
  for (double t : {0.1, 0.2}) {
    const Counts c = frame(t);
    EXPECT_EQ(c.intoCapture, 1u) << "once a frame, at " << t;
    EXPECT_EQ(c.redraws, 3u);
    EXPECT_EQ(c.shown.size(), 1u);
  }
  // An object drawing into the capture may depend on the monitor: each
  // pass draws its own.
  slide.FirstObjects()[0]->SetEnabled(true);
  // Three monitors x two draws, the picture and the waves, make six draws into the capture. The
  // waves have another effect key, so they do not count as redraws.
  const Counts withObject = frame(0.3);
  EXPECT_EQ(withObject.intoCapture, 6u) << "picture and waves, per monitor";
  EXPECT_EQ(withObject.redraws, 3u);
}

TEST_F(UnderwaterLayer, ClockFollowsTheSlideTimeCappedAndNeverBackwards) {
  under.Update(0.0f);
  under.Update(1.0f);
  // The jump of 1.0 s counts as 0.2 s, and 0.2 x 25 = 5. The step back to 0.5 then leaves the
  // clock at 5.
  EXPECT_FLOAT_EQ(under.Underwater().EffectClock(), 0.2f * 25.0f);
  under.Update(0.5f);  // the slide restarted
  EXPECT_FLOAT_EQ(under.Underwater().EffectClock(), 5.0f);
}

TEST_F(UnderwaterLayer, WithoutItsEffectTheCaptureIsShownUnchanged) {
  FakeUndervater bare;
  // The key leads to no effect and is set before the resources are made, since that is when the
  // layer would pick its effect up.
  bare.Underwater().EffectLink().SetKey({u"common_res.dll", 4321});
  bare.OnResetDevice();
  bare.CreateResources();
  bare.SetImage(Picture(picture, 1920, 1080));
  bare.SetViewRect(Rect(1280, 720));
  EXPECT_FALSE(bare.Underwater().Effect());
  std::vector<ZQ_SafePtr<ZQ_ABObj>> none;
  bare.BeginSceneCapture();
  bare.RenderBackground(false);
  bare.RenderObjects(none, 1);
  // Cleared after the picture went into the capture, so the first record left is the copy that
  // RenderForeground makes.
  device.ClearRecords();
  bare.RenderForeground(false);
  ASSERT_GE(device.Draws().size(), 1u);
  const gfx::RecordedDraw& copy = device.Draws()[0];
  EXPECT_TRUE(copy.effect.empty());
  EXPECT_EQ(copy.state.renderTarget, device.GetBackBuffer());
  EXPECT_NE(copy.state.textures[0], nullptr);
  EXPECT_EQ(copy.state.textures[0], bare.GetBackgroundTexture()) << "the captured slide";
}

TEST_F(UnderwaterLayer, BoundsAreTheWholePicture) {
  // The view is 1280 x 720 and the picture 1920 x 1080. The bounds are expected in picture units,
  // so the view's size must not show in them.
  scope.context.SetupView(0, 0, 1280, 720, 1920, 1080, 1920, 1080, kPictureFit, false);
  std::vector<BoundsRect> bounds;
  EXPECT_TRUE(under.GetBounds(bounds));
  ASSERT_EQ(bounds.size(), 1u);
  EXPECT_EQ(bounds[0], (BoundsRect{0, 0, 1920, 1080}));
}

// --- records -------------------------------------------------------------------

Bytes& EffectBase(Bytes& b, uint32_t speed) { return EffectBaseRecord(b, speed, u"common_res.dll", 88); }

Bytes& LayerBase(Bytes& b) { return LayerBaseRecord(b); }

// The embedded scene's layer: "FakeUndervater" 2 with its effect record
// "ZQ_UnderwaterFX" 1 (18, 50) and the effect base at version 4.
Bytes EmbeddedLayer(uint32_t version = 2) {
  // The order is the file format: the layer's header, the effect's header, its amplitude and
  // frequency, the effect base with the speed, and last the layer's own base.
  Bytes b;
  b.Header(u"FakeUndervater", version).Header(u"ZQ_UnderwaterFX", 1).U32(18).U32(50);
  EffectBase(b, 25);
  LayerBase(b);
  return b;
}

// Reads one layer record and stores the count of unread bytes in left. A layer of another class
// gives null, which callers check before use. They start left at 1, so a zero can only come from
// here.
std::unique_ptr<FakeUndervater> ReadLayer(const Bytes& b, uint64_t* left) {
  FixtureReader r(b);
  std::unique_ptr<ZQ_2D_Light> layer = r.ar.Read2DLight();
  *left = r.in.BytesLeft();
  return std::unique_ptr<FakeUndervater>(dynamic_cast<FakeUndervater*>(layer.release()));
}

TEST_F(WaveEffects, TheEmbeddedScenesLayerReadsAndWritesByteForByte) {
  uint64_t left = 1;
  auto read = ReadLayer(EmbeddedLayer(), &left);
  ASSERT_TRUE(read);
  EXPECT_EQ(left, 0u);
  const ZQ_UnderwaterFX& fx = read->Underwater();
  EXPECT_EQ(fx.Amplitude().Value(), 18u);
  // 18 x 0.000125 = 0.00225.
  EXPECT_FLOAT_EQ(fx.Amplitude().Result(), 18 * 0.000125f);
  EXPECT_EQ(fx.Frequency().Value(), 50u);
  EXPECT_FLOAT_EQ(fx.Frequency().Result(), 0.101f);
  EXPECT_FLOAT_EQ(fx.Speed().Result(), 25.0f);
  EXPECT_EQ(fx.MaskId().guid.ToString(), kMaskText);
  EXPECT_EQ(fx.Guid().ToString(), kGuidText);
  EXPECT_EQ(read->ImageLink().Key(), (FileLinkKey{u"common_res.dll", 5}));

  RoundTrip rt;
  ASSERT_TRUE(read->Save(rt.writer));
  // Holds because a layer is saved as version 2, the default of EmbeddedLayer.
  EXPECT_EQ(rt.out.Bytes(), EmbeddedLayer().Data());
}

TEST_F(WaveEffects, LayerRecordVersions) {
  // Version 1: only a speed, halved.
  const struct {
    // The halving is a whole-number division without sign: 51 gives 25, and 0xFFFFFFFF gives
    // 0x7FFFFFFF, where a signed reading would not.
    uint32_t speed, expected;
  } speeds[] = {{51, 25}, {50, 25}, {0, 0}, {0xFFFFFFFF, 0x7FFFFFFF}};
  for (const auto& s : speeds) {
    Bytes b;
    b.Header(u"FakeUndervater", 1).U32(s.speed);
    LayerBase(b);
    uint64_t left = 1;
    auto read = ReadLayer(b, &left);
    ASSERT_TRUE(read);
    EXPECT_EQ(left, 0u);
    EXPECT_EQ(read->Underwater().Speed().Value(), s.expected) << s.speed;
    EXPECT_FLOAT_EQ(read->Underwater().Speed().Result(), float(s.expected)) << "notified";
    // A version 1 record carries no amplitude, so the default of 50 stays.
    EXPECT_EQ(read->Underwater().Amplitude().Value(), 50u);
    // Speed zero is a valid value and must hold the clock still, not fall back to the default of
    // 25.
    if (s.expected == 0) {
      read->Update(0.0f);
      read->Update(0.1f);
      EXPECT_EQ(read->Underwater().EffectClock(), 0.0f);
    }
  }
  // Every other version has the layout of version 2.
  for (uint32_t version : {0u, 3u, 7u}) {
    uint64_t left = 1;
    auto read = ReadLayer(EmbeddedLayer(version), &left);
    ASSERT_TRUE(read) << version;
    EXPECT_EQ(left, 0u);
    EXPECT_EQ(read->Underwater().Amplitude().Value(), 18u);
  }
  // The class names inside are not compared.
  Bytes renamed;
  // The inner name is read past, not checked. Amplitude 7 and frequency 8 follow it, so finding 8
  // below shows that the reader stayed in step.
  renamed.Header(u"FakeUndervater", 2).Header(u"SomethingElse", 1).U32(7).U32(8);
  EffectBase(renamed, 30);
  LayerBase(renamed);
  uint64_t left = 1;
  auto read = ReadLayer(renamed, &left);
  ASSERT_TRUE(read);
  EXPECT_EQ(read->Underwater().Frequency().Value(), 8u);
  EXPECT_FLOAT_EQ(read->Underwater().Speed().Result(), 30.0f) << "the plainly stored speed takes effect";
}

TEST_F(WaveEffects, DamagedLayerRecordsFail) {
  const std::vector<uint8_t> whole = EmbeddedLayer().Data();
  // Cuts the record after 0, 5, 10 and so on bytes, always short of its full length. Each cut must
  // end in a ZQ_Error and not in a half-filled layer.
  for (size_t n = 0; n < whole.size(); n += 5) {
    Bytes b;
    b.Raw(std::vector<uint8_t>(whole.begin(), whole.begin() + long(n)));
    FixtureReader r(b);
    EXPECT_THROW(r.ar.Read2DLight(), ZQ_Error) << n;
  }
}

TEST_F(WaveEffects, RecordsRoundTrip) {
  // Underwater, read through its own reader.
  ZQ_UnderwaterFX under;
  // The values differ from the defaults and from each other, so a field that is lost or swapped
  // with its neighbour shows up.
  under.Amplitude().SetValue(7);
  under.Frequency().SetValue(9);
  under.Phase().SetValue(3);
  RoundTrip a;
  under.Save(a.writer);
  ZQ_UnderwaterFX underRead;
  underRead.LoadRecord(a.Reader());
  EXPECT_EQ(a.Left(), 0u);
  EXPECT_EQ(underRead.Amplitude().Value(), 7u);
  EXPECT_EQ(underRead.Frequency().Value(), 9u);
  EXPECT_EQ(underRead.Phase().Value(), 3u);

  // Waves, through the main registry.
  ZQ_WavesFX waves;
  waves.Amplitude().SetValue(11);
  waves.WaveLength().SetValue(13);
  waves.Angle().SetValue(30);
  waves.NormalSide().SetValue(1);
  waves.SetName(u"waves");
  RoundTrip b;
  waves.Save(b.writer);
  // Here the reader picks the class by the name in the record, so the cast below also checks that
  // ZQ_WavesFX was chosen.
  auto read = b.Reader().ReadSceneObject();
  EXPECT_EQ(b.Left(), 0u);
  auto* w = dynamic_cast<ZQ_WavesFX*>(read.get());
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->Amplitude().Value(), 11u);
  EXPECT_EQ(w->WaveLength().Value(), 13u);
  EXPECT_EQ(w->Angle().Value(), 30u);
  EXPECT_EQ(w->NormalSide().Value(), 1);
  EXPECT_EQ(w->Name(), u"waves");

  // The layer.
  FakeUndervater layerSaved;
  layerSaved.Underwater().Amplitude().SetValue(18);
  layerSaved.ImageLink().SetKey({u"pictures.dll", 12});
  RoundTrip c;
  layerSaved.Save(c.writer);
  auto layerRead = c.Reader().Read2DLight();
  EXPECT_EQ(c.Left(), 0u);
  auto* l = dynamic_cast<FakeUndervater*>(layerRead.get());
  ASSERT_NE(l, nullptr);
  EXPECT_EQ(l->Underwater().Amplitude().Value(), 18u);
  EXPECT_EQ(l->ImageLink().Key(), (FileLinkKey{u"pictures.dll", 12}));
}

TEST_F(WaveEffects, AWavesRecordsAngleTakesEffectInTheRenderCopy) {
  Bytes b;
  // The third number, 30, is the angle in degrees.
  b.Header(u"ZQ_WavesFX", 1).U32(50).U32(50).U32(30).I32(0);
  EffectBase(b, 25);
  FixtureReader r(b);
  auto read = r.ar.ReadSceneObject();
  EXPECT_EQ(r.in.BytesLeft(), 0u);
  auto& waves = static_cast<ZQ_WavesFX&>(*read);
  // Loading stores the angle without working out the direction, which stays at (1, 0) as for angle
  // 0. Code that needs the direction has to take it from the render copy.
  EXPECT_FLOAT_EQ(waves.Direction().x, 1.0f) << "stored plainly";
  auto object = waves.CreateRenderObject();
  const auto& copy = static_cast<const ZQ_WavesFX&>(static_cast<ZQ_BrushObj&>(*object).Copy());
  // For 30 degrees the copy holds (cos a, -sin a) = (0.866, -0.5). The "direction" given to the
  // shader is the negative of this.
  EXPECT_NEAR(copy.Direction().x, 0.866f, 1e-3f);
  EXPECT_NEAR(copy.Direction().y, -0.5f, 1e-5f);
}

TEST_F(WaveEffects, Registration) {
  // The fixture has registered these classes already, so this second call checks that repeating it
  // does no harm.
  RegisterEffectsClasses();
  EXPECT_NE(ReaderRegistry().Find(u"ZQ_WavesFX"), nullptr);
  // The underwater effect is read only as part of its layer, and layers have a registry of their
  // own, so neither name may appear in the main one.
  EXPECT_EQ(ReaderRegistry().Find(u"ZQ_UnderwaterFX"), nullptr);
  EXPECT_EQ(ReaderRegistry().Find(u"FakeUndervater"), nullptr);
  const auto* entry = LightReaderRegistry().Find(u"FakeUndervater");
  ASSERT_NE(entry, nullptr);
  EXPECT_NE(dynamic_cast<FakeUndervater*>(entry->Create().get()), nullptr);
}

}  // namespace
