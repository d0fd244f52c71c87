// The plant on the recording device: one plant record of the embedded
// scene from bytes, read by its class name and written back; the values it
// hands its effect; its clock (capped steps, restarts, a stored speed of 0,
// days of swaying); the time line's alpha; nothing drawn without its effect
// or picture.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "objects/objects_classes.h"
#include "platform/gfx/effect.h"
#include "platform/gfx/log.h"
#include "tests/common/test_time_line.h"
#include "tex_generator_test_util.h"

namespace {

using math::Vec3;

const FileLinkKey kPlantPicture{u"plant_left.png", 1};

// The left plant of the embedded scene, as the scene builder writes it.
Bytes EmbeddedPlantRecord() {
  // The header of the most derived class comes first and each base section follows with its own
  // header and version. The reader takes fields strictly in this order, so one value more or less
  // shifts everything after it.
  Bytes b;
  b.Header(u"ZQ_Plant", 1).U32(47).U32(50).U32(35).U32(35);
  b.Header(u"ZQ_SingleRectGN", 2);
  // Corners are stored left-top, left-bottom, right-top, right-bottom, which is why Corner(1) is
  // read back below as (172, 1080).
  for (Vec3 c : {Vec3(172, 568, 0), Vec3(172, 1080, 0), Vec3(428, 568, 0), Vec3(428, 1080, 0)})
    b.F32(c.x).F32(c.y).F32(c.z);
  b.Header(u"ZQ_StaticGenerator", 1).F32(300).F32(824).F32(0);
  // The number of image links stands before the links themselves, here one name and id. The
  // effect's own key follows directly, with no count.
  b.Header(u"ZQ_TexParticleGenerator", 3).U32(1).Str(kPlantPicture.name).U64(uint64_t(kPlantPicture.id));
  b.Str(u"common_res.dll").U64(112);
  b.U32(0x00FFFFFFu).U32(0).U32(0x00FFFFFFu).U32(0);
  b.U32(0xCDCDCDCDu).I32(0).I32(0).I32(0);
  // The helper hands back a reference to the local b, so a plain return would copy the bytes; the
  // move takes them out instead.
  return std::move(EmptyGeneratorRecord(b));
}

TEST(PlantRecord, TheEmbeddedScenesPlantReadByNameAndWrittenBack) {
  // The reader makes the object from the class name in its header, so both sets of classes are
  // registered before the first read.
  RegisterSceneClasses();
  RegisterObjectsClasses();
  const Bytes b = EmbeddedPlantRecord();
  FixtureReader f(b);
  std::unique_ptr<ZQ_ABObj_Constructor> read = f.ar.ReadSceneObject();
  EXPECT_EQ(f.in.BytesLeft(), 0u);
  auto* plant = dynamic_cast<ZQ_Plant*>(read.get());
  ASSERT_TRUE(plant);
  EXPECT_EQ(plant->Speed().Value(), 47u);
  EXPECT_EQ(plant->Frequency().Value(), 50u);
  // Results are the stored whole numbers scaled: 50 gives 5.0, a tenth per unit, and 35 gives
  // 0.07, or 0.002 per unit.
  EXPECT_FLOAT_EQ(plant->Frequency().Result(), 5.0f);
  EXPECT_FLOAT_EQ(plant->WMagnitude().Result(), 0.07f);
  EXPECT_FLOAT_EQ(plant->BMagnitude().Result(), 0.07f);
  EXPECT_EQ(plant->Rectangle().Corner(1).Value(), Vec3(172, 1080, 0));
  EXPECT_EQ(plant->Position().Value(), Vec3(300, 824, 0));
  ASSERT_EQ(plant->ImageLinks().size(), 1u);
  EXPECT_EQ(plant->ImageLinks()[0].Key(), kPlantPicture);
  EXPECT_EQ(plant->EffectLink().Key(), (FileLinkKey{u"common_res.dll", 112}));
  // The blend mode is no usable choice, yet it must be kept as it was read. A reader that tidied
  // it to 0 would break the byte comparison after saving.
  EXPECT_EQ(plant->BlendMode().Value(), int32_t(0xCDCDCDCDu));
  EXPECT_FALSE(plant->NeedsBackground());
  EXPECT_EQ(plant->Colour().Alpha(), 255);
  EXPECT_TRUE(plant->Origins().empty());
  EXPECT_EQ(plant->EmissionSwitch().Value(), 0);
  EXPECT_TRUE(plant->KeepGuid());
  // The running copy computes the speed the reader stored quietly.
  EXPECT_FLOAT_EQ(static_cast<ZQ_Plant&>(*plant->Clone()).Speed().Result(), 0.94f);

  RoundTrip rt;
  ASSERT_TRUE(plant->Save(rt.writer));
  EXPECT_EQ(rt.out.Bytes(), b.Data()) << "written back byte for byte";
  auto back = rt.Reader().ReadSceneObject();
  EXPECT_EQ(rt.Left(), 0u);
  // The cast is checked with an ASSERT first, because the static_cast on the next line is only
  // valid when the object really is a plant.
  ASSERT_TRUE(dynamic_cast<ZQ_Plant*>(back.get()));
  EXPECT_EQ(static_cast<ZQ_Plant&>(*back).Speed().Value(), 47u);
}

struct PlantTest : GeneratorDrawTest {
  // Sets up by hand the same plant the record describes, with a picture and an effect that can be
  // had, so each test changes just the one thing it is about. RenderObjectOf works on a running
  // copy, so values set here must be in place before it is called.
  PlantTest() {
    picture = NamedTexture(device, "plant");
    plant.ImageLinks().push_back(StoredPicture(scope.manager, kPlantPicture, {picture}));
    plant.EffectLink().SetKey({u"common_res.dll", ZQ_Plant::kEffectId});
    plant.Rectangle().SetCentered(256, 512, Vec3(300, 824, 0));
    plant.Speed().SetValue(47u);
    plant.Frequency().SetValue(50u);
    plant.WMagnitude().SetValue(35u);
    plant.BMagnitude().SetValue(35u);
    plant.BlendMode().Store(int32_t(0xCDCDCDCDu));
  }

  // Draws once; the draw recorded.
  gfx::RecordedDraw DrawOnce(ZQ_ParticlesObj& object) {
    // Earlier draws are dropped first, so the single draw expected here can only come from this
    // Render.
    device.ClearRecords();
    object.Render(layer, nullptr);
    EXPECT_EQ(device.Draws().size(), 1u);
    // A missing draw has already failed the check above; the empty record keeps the caller from
    // indexing an empty list.
    return device.Draws().empty() ? gfx::RecordedDraw{} : device.Draws()[0];
  }
  float TimeOf(ZQ_ParticlesObj& object) {
    const auto floats = DrawOnce(object).effectFloats;
    auto it = floats.find("Time");
    // A time that was not handed over reads as -1, which no real one can equal, since the plant
    // wraps its time into 0 up to a full turn.
    return it == floats.end() || it->second.empty() ? -1.0f : it->second[0];
  }

  ZQ_Plant plant;
  TextureRef picture;
};

TEST_F(PlantTest, HandsItsEffectThePictureAndItsValues) {
  auto object = RenderObjectOf(plant);
  const gfx::RecordedDraw d = DrawOnce(*object);
  EXPECT_EQ(d.effect, "common_res.dll:112");
  EXPECT_EQ(d.technique, "Main");
  EXPECT_EQ(d.effectTextures.at("Texture"), picture);
  EXPECT_FLOAT_EQ(d.effectFloats.at("Frequency")[0], 5.0f);
  EXPECT_FLOAT_EQ(d.effectFloats.at("WMagnitude")[0], 0.07f);
  EXPECT_FLOAT_EQ(d.effectFloats.at("BMagnitude")[0], 0.07f);
  EXPECT_EQ(d.effectFloats.at("color"), (std::vector<float>{1, 1, 1, 1}));
  EXPECT_TRUE(d.indexed);
  // One quad is two triangles, so two primitives mean exactly one rectangle was drawn.
  EXPECT_EQ(d.primitiveCount, 2u) << "the one quad";
  EXPECT_EQ(d.state.renderTarget, device.GetBackBuffer());
  EXPECT_EQ(CountCalls("SetRenderTarget("), 0u) << "a plant needs no target";
}

TEST_F(PlantTest, ItsClockStepsAtMostAFifthOfASecond) {
  auto object = RenderObjectOf(plant);
  // The first update at 0 gives the clock its starting point, so the next one measures a gap of
  // exactly 1 s.
  object->Update(0.0f);
  EXPECT_FLOAT_EQ(TimeOf(*object), 0.0f);
  object->Update(1.0f);  // a 1 s gap
  // The gap of 1 s counts as 0.2 s, and speed 47 runs at 47 x 0.02 = 0.94, so the time becomes
  // 0.188.
  EXPECT_FLOAT_EQ(TimeOf(*object), 0.2f * 0.94f);
  EXPECT_FLOAT_EQ(TimeOf(*object), 0.2f * 0.94f) << "a second render after one update";
  object->Update(0.5f);  // the object's time restarts
  // Going from 1.0 back to 0.5 is no step forward: the clock takes 0.5 as its new starting point
  // and the sway stays at 0.188.
  EXPECT_FLOAT_EQ(TimeOf(*object), 0.2f * 0.94f);
  object->Update(0.6f);
  // The step from 0.5 to 0.6 adds 0.1, so 0.2 + 0.1 = 0.3 s have counted, times 0.94.
  EXPECT_NEAR(TimeOf(*object), 0.3f * 0.94f, 1e-6f) << "on from the restart, without a jump";
  EXPECT_TRUE(RunningCopy<ZQ_Plant>(*object).Particles().empty()) << "no particles, no emission";
}

TEST_F(PlantTest, StoredSpeedZeroFreezesTheSway) {
  plant.Speed().SetValue(0u);
  auto object = RenderObjectOf(plant);
  for (float t : {0.0f, 0.1f, 0.3f, 5.0f}) object->Update(t);
  // Compared exactly, since a speed of 0 must add nothing at all, even over the long last gap.
  EXPECT_EQ(TimeOf(*object), 0.0f) << "still drawn, with the last time";
}

TEST_F(PlantTest, TheTimeItHandsOnWrapsByAFullTurn) {
  auto object = RenderObjectOf(plant);
  ZQ_Plant& run = RunningCopy<ZQ_Plant>(*object);
  // Days of swaying, then one more step.
  run.SetLocalTime(3.0 * 86400.0);
  object->Update(0.0f);
  object->Update(0.1f);
  const double local = run.LocalTime();
  // The local time has to be a double: near 259200 neighbouring floats lie about 0.016 apart, so a
  // step of 0.094 would be visibly rounded.
  EXPECT_NEAR(local - 3.0 * 86400.0, 0.1 * 0.94, 1e-6) << "nothing of the step is lost";
  const float time = TimeOf(*object);
  EXPECT_GE(time, 0.0f);
  EXPECT_LT(time, 2.0f * std::numbers::pi_v<float>);
  // Taking off whole turns leaves the sine unchanged, so the wrapped float and the unwrapped
  // double must agree in it, up to float rounding.
  EXPECT_NEAR(std::sin(time), std::sin(local), 1e-4);
}

TEST_F(PlantTest, TheTimeLineSetsTheAlphaOnlyInEffectMode1) {
  for (int32_t mode : {0, 1, 2}) {
    plant.Timing().Effect().Store(mode);
    auto object = RenderObjectOf(plant);
    // The time line goes to the running copy, the one that is drawn; its value 0.25 may reach the
    // colour's alpha in mode 1 only.
    RunningCopy<ZQ_Plant>(*object).Timing().SetTimeLine(std::make_unique<TestTimeLine>(0.25f));
    const float alpha = mode == 1 ? 0.25f : 1.0f;
    EXPECT_EQ(DrawOnce(*object).effectFloats.at("color"), (std::vector<float>{1, 1, 1, alpha})) << mode;
  }
}

TEST_F(PlantTest, WithoutItsEffectOrPictureNothingIsDrawn) {
  {
    // The empty manager stands in just for this block. Once it ends, the fixture's manager serves
    // again, which the ASSERT on the effect in the loop below relies on.
    ZQ_DocResManager bare;  // no effect can be had
    ScopedDocResManager scoped(&bare);
    auto object = RenderObjectOf(plant);
    EXPECT_FALSE(RunningCopy<ZQ_Plant>(*object).Effect());
    device.ClearRecords();
    object->Render(layer, nullptr);
    EXPECT_TRUE(device.Draws().empty()) << "no effect";
  }
  // First no image link at all, then a link whose file gives no picture; both must end without a
  // draw.
  for (bool anyLink : {false, true}) {
    plant.ImageLinks().clear();
    if (anyLink) plant.ImageLinks().emplace_back(FileLinkKey{u"nothing.dll", 4});  // nothing to load
    auto object = RenderObjectOf(plant);
    // With the effect known to be there, an empty draw list can only be due to the picture.
    ASSERT_TRUE(RunningCopy<ZQ_Plant>(*object).Effect());
    device.ClearRecords();
    object->Render(layer, nullptr);
    EXPECT_TRUE(device.Draws().empty()) << (anyLink ? "no picture" : "no texture set");
  }
}

TEST_F(PlantTest, OurSwayEffectTakesEverythingThePlantSets) {
  std::vector<std::string> lines;
  // The sink writes into the local vector by reference, so the previous sink must be back before
  // the test returns. Logging is switched on before the object is made, so complaints from its
  // making are caught as well.
  gfx::LogSink previous = gfx::SetLogSink([&](std::string_view line) { lines.emplace_back(line); });
  gfx::SetDebugLogging(true);
  auto object = RenderObjectOf(plant);
  object->Update(0.1f);
  object->Render(layer, nullptr);
  gfx::SetDebugLogging(false);
  gfx::SetLogSink(previous);
  // The searched phrases stand for a value set under a name the effect lacks, one set with another
  // type, and a technique it lacks.
  for (const std::string& line : lines) {
    EXPECT_EQ(line.find("no parameter"), std::string::npos) << line;
    EXPECT_EQ(line.find("wrong type"), std::string::npos) << line;
    EXPECT_EQ(line.find("no technique"), std::string::npos) << line;
  }
}

}  // namespace
