// The direction, centre and line bases: the direction by angle and after a
// plainly stored record, the centre taken from the scene, the line
// equations and their shader parameters, and the three records (the line
// record continuing directly with the effect base's).
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "document/zq_error.h"
#include "effects/base/fx_bases.h"
#include "platform/gfx/effect.h"
#include "platform/gfx/recording_device.h"
#include "scene/scene_classes.h"
#include "tests/effects/effects_test_util.h"

namespace {

// Concrete classes of the three bases, with no record or drawing of their own.
class TestDirection : public ZQ_DirectionBased {
 public:
  // Declaring the copy constructor below suppresses the implicit default constructor, so it has to
  // be requested here. Clone relies on the copy constructor to build the new object from this one.
  TestDirection() = default;
  TestDirection(const TestDirection&) = default;
  void Draw(ZQ_ABRender&) override {}
  std::unique_ptr<ZQ_FX_Constructor> Clone() const override { return std::make_unique<TestDirection>(*this); }
};

class TestCentral : public ZQ_CentralBased {
 public:
  TestCentral() = default;
  TestCentral(const TestCentral&) = default;
  void Draw(ZQ_ABRender&) override {}
  std::unique_ptr<ZQ_FX_Constructor> Clone() const override { return std::make_unique<TestCentral>(*this); }
};

class TestLine : public ZQ_LineBased {
 public:
  TestLine() = default;
  TestLine(const TestLine&) = default;
  // The parameters have to be set before the draw, because the recording device keeps with each
  // draw the values in force at that moment.
  void Draw(ZQ_ABRender& layer) override {
    SetLineParams(layer);
    layer.DrawWithEffect(layer.GetScreenQuad(), Effect().get());
  }
  std::unique_ptr<ZQ_FX_Constructor> Clone() const override { return std::make_unique<TestLine>(*this); }
};

constexpr const char* kLineEffect = R"(
float4 Scale;
float2 Center;
float3 Ln;
float3 Lt;
float2 t;
float2 n;
texture Mask;
texture Background;
technique Main { pass { fragment { void main() { dp_Color = texture(Background, v_TexCoord0); } } } }
technique MainFX { pass { fragment { void main() { dp_Color = texture(Background, v_TexCoord0); } } } }
)";

class FxBases : public ::testing::Test {
 protected:
  // Scene classes are registered and the effect is stored under id 500 before a test body runs;
  // the tests' links to common_res.dll, 500 resolve to it. The layer's texture is 4 by 4 but is
  // declared as a 1920 by 1080 picture, so an aspect of 1.7778 can only come from the declared
  // size, not from the texture.
  FxBases() : device(1280, 720), scope(&device) {
    RegisterSceneClasses();
    CarryEffect(scope.manager, 500, kLineEffect);
    scope.context.SetupView(0, 0, 1920, 1080, 1920, 1080, 1920, 1080, kPictureStretch, false);
    layer.GetScreenQuad().CreateQuad();
    layer.SetImage(Picture(device.CreateTexture(4, 4, 1, 0, gfx::Format::A8R8G8B8), 1920, 1080));
  }

  // Both casts are unchecked: the object must be a ZQ_BrushObj, and T must be the class of the
  // copy it holds. The reference is mutable, so a test can change the render side's copy without
  // touching the document object.
  template <class T>
  static T& CopyOf(const ZQ_ABObj& object) {
    return static_cast<T&>(static_cast<const ZQ_BrushObj&>(object).Copy());
  }

  // Declared before the scope, which takes its address. Members are destroyed in reverse order, so
  // the device also outlives the scope and the layer.
  gfx::RecordingDevice device;
  EffectScope scope;
  ZQ_2D_Light layer;
};

void ExpectNear(const math::Vec4& v, float x, float y) {
  EXPECT_NEAR(v.x, x, 1e-5f);
  EXPECT_NEAR(v.y, y, 1e-5f);
}

TEST_F(FxBases, TheDirectionTurnsByThreeSixtyMinusTheAngle) {
  // An angle a gives the cosine and sine of 360 - a, so 90 becomes 270 degrees and (0, -1). For
  // 4294967295 the remainder is 255, since 360 x 11930464 is 4294967040; 360 - 255 = 105 degrees
  // then gives (-0.258819, 0.965926).
  const struct {
    unsigned angle;
    float x, y;
  } cases[] = {{0, 1, 0},
               {90, 0, -1},
               {180, -1, 0},
               {360, 1, 0},
               {45, 0.707107f, -0.707107f},
               // Reduced mod 360 first: 4294967295 is 255 degrees.
               {4294967295u, -0.258819f, 0.965926f},
               {360 * 1000 + 90, 0, -1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.angle);
    TestDirection fx;
    fx.Angle().SetValue(c.angle);
    ExpectNear(fx.Direction(), c.x, c.y);
    // The free function must agree with the class for the same angle.
    ExpectNear(TurnedByAngle({1, 0, 0, 0}, c.angle), c.x, c.y);
  }
}

TEST_F(FxBases, EachCopyFollowsItsOwnAngle) {
  TestDirection fx;
  fx.Angle().SetValue(90);
  // The result is value times scale plus offset, here 4 x 0.5 + 0 = 2. A copy that took over just
  // the value would not give 2.
  fx.DirectionSpeed().SetScaleOffset(0.5f, 0.0f);
  fx.DirectionSpeed().SetValue(4);
  TestDirection copy(fx);
  ExpectNear(copy.Direction(), 0, -1);
  EXPECT_FLOAT_EQ(copy.DirectionSpeed().Result(), 2.0f) << "scale and offset copied";
  // Setting the angle updates the direction through a change notification. The copy's notification
  // must reach the copy: if it still led to the original, this call would turn fx and leave the
  // copy at (0, -1).
  copy.Angle().SetValue(180);
  ExpectNear(copy.Direction(), -1, 0);
  ExpectNear(fx.Direction(), 0, -1);  // the original keeps its direction
  fx.Angle().SetValue(0);
  ExpectNear(fx.Direction(), 1, 0);
  ExpectNear(copy.Direction(), -1, 0);
}

TEST_F(FxBases, ADirectionRecordsPlainAngleTakesEffectInTheRenderCopy) {
  Bytes b;
  // The class's own fields come first, the speed 7 and then the angle 45, and the effect base's
  // record follows at once.
  b.Header(u"ZQ_DirectionBased", 1).U32(7).U32(45);
  EffectBaseRecord(b, 1, u"common_res.dll", 500);
  FixtureReader r(b);
  TestDirection fx;
  fx.LoadRecord(r.ar);
  EXPECT_EQ(r.in.BytesLeft(), 0u);
  EXPECT_EQ(fx.Angle().Value(), 45u);
  EXPECT_EQ(fx.DirectionSpeed().Value(), 7u);
  ExpectNear(fx.Direction(), 1, 0);  // stored without notification
  // Making the render object copies the effect, and the copy works out its direction from the
  // stored 45 degrees: 360 - 45 = 315, so x is 0.7071 and y is -0.7071.
  auto object = fx.CreateRenderObject();
  ExpectNear(CopyOf<TestDirection>(*object).Direction(), 0.707107f, -0.707107f);

  // Written back byte for byte.
  RoundTrip rt;
  fx.Save(rt.writer);
  EXPECT_EQ(rt.out.Bytes(), b.Data());
}

TEST_F(FxBases, AnObjectMadeHereCentresItselfOnTheScene) {
  // Half of 1600 by 900 gives the expected centre (800, 450, 0).
  scope.manager.Settings().sceneWidth = 1600;
  scope.manager.Settings().sceneHeight = 900;
  // A watcher of the centre, as an editor's control would be.
  struct Watcher {
    void Changed() { ++changes; }
    int changes = 0;
  } watcher;

  TestCentral made;
  made.EffectLink().SetKey({u"common_res.dll", 500});
  made.Centre().Store({10, 20, 30});
  // A cleared flag marks the object as not yet centred. LoadResources centres it and sets the
  // flag, so a second call leaves the centre alone.
  made.SetKeepGuid(false);
  // The control links the watcher to the centre. It is declared after both, so it is destroyed
  // first and is never left pointing at a dead object.
  SmartCalbackCtrl<Watcher> control(&Watcher::Changed, &watcher, &made.Centre());
  made.LoadResources(nullptr);
  EXPECT_EQ(made.Centre().Value(), (math::Vec3{800, 450, 0}));
  EXPECT_TRUE(made.KeepGuid());
  EXPECT_EQ(watcher.changes, 1);
  EXPECT_TRUE(made.Effect()) << "then the effect base's resources";

  // Once kept (and always for objects read from a document), the centre stays.
  made.Centre().Store({10, 20, 30});
  made.LoadResources(nullptr);
  EXPECT_EQ(made.Centre().Value(), (math::Vec3{10, 20, 30}));
  EXPECT_EQ(watcher.changes, 1);
}

TEST_F(FxBases, TheCentralRecordRoundTripsAndNonFiniteCentresReadAsZero) {
  TestCentral fx;
  fx.Centre().SetValue({12.5f, -3, 7});
  fx.Phase().SetValue(9);
  RoundTrip rt;
  fx.Save(rt.writer);
  TestCentral read;
  read.LoadRecord(rt.Reader());
  EXPECT_EQ(rt.Left(), 0u);
  EXPECT_EQ(read.Centre().Value(), (math::Vec3{12.5f, -3, 7}));
  EXPECT_EQ(read.Phase().Value(), 9u);

  Bytes b;
  // Each component is judged by itself: NaN and infinity become 0 while the finite 5 is kept. All
  // three floats are still consumed, so the effect base's record starts at the right byte.
  b.Header(u"ZQ_CentralBased", 1).F32(std::nanf("")).F32(INFINITY).F32(5);
  EffectBaseRecord(b, 1, u"common_res.dll", 500);
  FixtureReader r(b);
  TestCentral odd;
  odd.LoadRecord(r.ar);
  EXPECT_EQ(r.in.BytesLeft(), 0u);
  EXPECT_EQ(odd.Centre().Value(), (math::Vec3{0, 0, 5}));
}

TEST_F(FxBases, LinesThroughTheCentreAndTheirParameters) {
  TestLine fx;
  fx.EffectLink().SetKey({u"common_res.dll", 500});
  // The scene point (960, 540) is (0.5, 0.5) as a fraction of 1920 by 1080. Both expected triples
  // give zero there when read as a u + b v + c: 0 x 0.5 + 1 x 0.5 - 0.5 and 1 x 0.5 + 0 x 0.5 -
  // 0.5.
  fx.Centre().SetValue({960, 540, 0});
  auto object = fx.CreateRenderObject();
  const TestLine& copy = CopyOf<TestLine>(*object);
  EXPECT_NEAR(copy.Ln().x, 0.0f, 1e-5f);
  EXPECT_NEAR(copy.Ln().y, 1.0f, 1e-5f);
  EXPECT_NEAR(copy.Ln().z, -0.5f, 1e-4f);
  EXPECT_NEAR(copy.Lt().x, 1.0f, 1e-5f);
  EXPECT_NEAR(copy.Lt().y, 0.0f, 1e-5f);
  EXPECT_NEAR(copy.Lt().z, -0.5f, 1e-4f);

  // Drops what was recorded while the effect was loaded, so the draw below is the first and only
  // one.
  device.ClearRecords();
  object->Draw(layer);
  ASSERT_EQ(device.Draws().size(), 1u);
  const gfx::RecordedDraw& d = device.Draws()[0];
  const auto& f = d.effectFloats;
  EXPECT_EQ(d.technique, "Main");
  EXPECT_NEAR(f.at("Scale")[0], 1920.0f / 1080.0f, 1e-4f) << "the common parameters first";
  EXPECT_FLOAT_EQ(f.at("Center")[0], 0.5f);
  EXPECT_FLOAT_EQ(f.at("Center")[1], 0.5f);
  EXPECT_NEAR(f.at("Ln")[1], 1.0f, 1e-5f);
  EXPECT_NEAR(f.at("Ln")[2], -0.5f, 1e-4f);
  EXPECT_NEAR(f.at("Lt")[0], 1.0f, 1e-5f);
  EXPECT_NEAR(f.at("Lt")[2], -0.5f, 1e-4f);
  EXPECT_NEAR(f.at("t")[0], 0.0f, 1e-6f);
  EXPECT_NEAR(f.at("t")[1], -1.0f, 1e-6f);
  EXPECT_NEAR(f.at("n")[0], 1.0f, 1e-6f);
  EXPECT_NEAR(f.at("n")[1], 0.0f, 1e-6f);

  // The variant keeps Ln and leaves Lt at the length of its own (A, B).
  TestLine variant(copy);
  // Works on a second copy because it overwrites the results and the render object's copy is const
  // here.
  variant.ComputeLinesVariant();
  EXPECT_NEAR(variant.Ln().y, 1.0f, 1e-5f);
  EXPECT_NEAR(variant.Ln().z, -0.5f, 1e-4f);
  // These are the earlier values divided by 1080: 1 / 1080 = 0.000926 and 0.5 / 1080 = 0.000463.
  // The equation still holds at the same points; only its length differs. The tolerances are
  // tighter because the numbers are so small.
  EXPECT_NEAR(variant.Lt().x, 0.000926f, 1e-6f);
  EXPECT_NEAR(variant.Lt().y, 0.0f, 1e-7f);
  EXPECT_NEAR(variant.Lt().z, -0.000463f, 1e-6f);
}

TEST_F(FxBases, TurnedLinesAreComputedOnlyWhenTheSlideStarts) {
  TestLine fx;
  fx.EffectLink().SetKey({u"common_res.dll", 500});
  fx.Centre().SetValue({960, 540, 0});
  fx.LineDirection().SetValue(90);
  auto object = fx.CreateRenderObject();
  TestLine& copy = CopyOf<TestLine>(*object);
  // Direction (0, 1): the vertical line u = 0.5.
  EXPECT_NEAR(copy.Ln().x, 1.0f, 1e-4f);
  EXPECT_NEAR(copy.Ln().y, 0.0f, 1e-4f);
  EXPECT_NEAR(copy.Ln().z, -0.5f, 1e-4f);
  copy.LineDirection().SetValue(0);
  copy.Centre().SetValue({0, 0, 0});
  EXPECT_NEAR(copy.Ln().x, 1.0f, 1e-4f) << "not until the next LoadResources";
  // Recomputes from the angle 0 and the centre (0, 0, 0) set above. With the centre at the origin
  // the constant term is 0, where the earlier centre gave -0.5.
  copy.LoadResources(nullptr);
  EXPECT_NEAR(copy.Ln().x, 0.0f, 1e-4f);
  EXPECT_NEAR(copy.Ln().z, 0.0f, 1e-4f) << "the horizontal line through the origin";
}

TEST_F(FxBases, AZeroPictureSizeKeepsEveryLineParameterFinite) {
  // The zero sizes must be in place before the render object is made, because the lines are
  // computed while its resources load.
  scope.context.SetupView(0, 0, 1920, 1080, 0, 0, 0, 0, kPictureStretch, false);
  layer.SetImage(Picture(device.CreateTexture(4, 4, 1, 0, gfx::Format::A8R8G8B8), 0, 0));
  TestLine fx;
  fx.EffectLink().SetKey({u"common_res.dll", 500});
  fx.Centre().SetValue({960, 540, 0});
  auto object = fx.CreateRenderObject();
  device.ClearRecords();
  object->Draw(layer);
  ASSERT_EQ(device.Draws().size(), 1u);
  // Goes through every recorded parameter instead of a list of names, so one added later is
  // covered too. A division by a zero width or height would show here as infinity or NaN.
  for (const auto& [name, values] : device.Draws()[0].effectFloats)
    for (float v : values) EXPECT_TRUE(std::isfinite(v)) << name;
}

TEST_F(FxBases, TheLineAngleIsReducedBeforeItsSine) {
  // The reduction has to be done on the integer. As a float, 4294967295 rounds to 4294967296,
  // whose remainder is 256 degrees and not 255.
  MediaDirection large(4294967295u), reduced(255u);
  EXPECT_FLOAT_EQ(large.Direction().x, reduced.Direction().x);
  EXPECT_FLOAT_EQ(large.Direction().y, reduced.Direction().y);
  EXPECT_FLOAT_EQ(large.Perpendicular().x, reduced.Perpendicular().x);
}

// --- the line record -----------------------------------------------------------

Bytes LineRecord(bool centralBlock) {
  // The line record holds its own angle, 30, and its own centre, (100, 200, 0). With centralBlock
  // set, a headed copy of the centre is put between these and the effect base, a layout the reader
  // does not accept.
  Bytes b;
  b.Header(u"ZQ_LineBased", 1).U32(30).F32(100).F32(200).F32(0);
  if (centralBlock) b.Header(u"ZQ_CentralBased", 1).F32(100).F32(200).F32(0);
  EffectBaseRecord(b, 3, u"common_res.dll", 500);
  return b;
}

TEST_F(FxBases, TheLineRecordContinuesDirectlyWithTheEffectBase) {
  const Bytes b = LineRecord(false);
  FixtureReader r(b);
  TestLine fx;
  fx.LoadRecord(r.ar);
  EXPECT_EQ(r.in.BytesLeft(), 0u);
  EXPECT_EQ(fx.LineDirection().Value(), 30u);
  EXPECT_EQ(fx.Centre().Value(), (math::Vec3{100, 200, 0}));
  EXPECT_EQ(fx.Speed().Value(), 3u);
  EXPECT_EQ(fx.EffectLink().Key(), (FileLinkKey{u"common_res.dll", 500}));
  // The copy's vectors follow the plainly stored angle.
  TestLine copy(fx);
  // The cosine of 30 degrees. The copy is needed because loading stores the angle without updating
  // the vectors.
  EXPECT_NEAR(copy.LineDirection().Direction().x, 0.866025f, 1e-5f);

  RoundTrip rt;
  fx.Save(rt.writer);
  EXPECT_EQ(rt.out.Bytes(), b.Data());
}

TEST_F(FxBases, ACentralBlockInsideTheLineRecordMisreads) {
  const Bytes b = LineRecord(true);
  FixtureReader r(b);
  TestLine fx;
  // How the extra block shows itself is left open: an exception, unread bytes, a wrong speed or a
  // wrong link each count. The test fails only if the record reads as though the block were not
  // there.
  bool failed = false;
  try {
    fx.LoadRecord(r.ar);
  } catch (const ZQ_Error&) {
    failed = true;
  }
  const FileLinkKey link{u"common_res.dll", 500};
  EXPECT_TRUE(failed || r.in.BytesLeft() != 0 || fx.Speed().Value() != 3u || fx.EffectLink().Key() != link);
}

}  // namespace
