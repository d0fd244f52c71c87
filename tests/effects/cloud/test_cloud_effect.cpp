// The cloud on the recording device: every parameter from a cloud whose
// stored values are all 0, the mirror, the drift by direction (wrapped by
// the cloud picture's repeat), the mask shift from the corner points, the
// cloud picture in place of the slide, the grid with the region's own
// coordinates; nothing drawn without a cloud picture, nothing faded by the
// time line; the record written and read back.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "effects/cloud/cloud_effect.h"
#include "tests/common/test_time_line.h"
#include "tests/effects/distortion_test_util.h"

namespace {

class Cloud : public DistortionRecording {
 protected:
  Cloud() {
    cloud = device.CreateTexture(8, 8, 1, 0, gfx::Format::A8R8G8B8);
    TextureSet& set = scope.manager.GetTextureSet(ZQ_ImageFileLink(kCloudLink));
    set.textures = {cloud};
  }

  // A cloud with its picture, over the whole scene.
  static void Prepare(ZQ_CloudFX& fx) {
    fx.CloudImage().SetKey(kCloudLink);
    fx.Corners().Corner(0).Store({0, 0, 0});
    fx.Corners().Corner(1).Store({0, float(kSceneHeight), 0});
    fx.Corners().Corner(2).Store({float(kSceneWidth), 0, 0});
    fx.Corners().Corner(3).Store({float(kSceneWidth), float(kSceneHeight), 0});
  }

  static inline const FileLinkKey kCloudLink{u"common_res.dll", 4800};
  TextureRef cloud;
};

TEST_F(Cloud, EveryParameterOfACloudStoredAllZero) {
  ZQ_CloudFX fx;
  EXPECT_TRUE(fx.EffectLink().Name().empty()) << "no link of its own";
  EXPECT_EQ(fx.OwnEffectId(), 3004);
  EXPECT_FLOAT_EQ(fx.TexScale().Result(), 0.4f);
  EXPECT_FLOAT_EQ(fx.Speed().Result(), 0.001f);
  Prepare(fx);
  fx.Speed().SetValue(0);
  fx.FirstColour().SetValue(0x000080FFu);   // red 255, green 128
  fx.SecondColour().SetValue(0x00FF0000u);  // blue
  auto object = fx.CreateRenderObject();
  PlayTo(*object, 0.5f);
  const gfx::RecordedDraw d = DrawOnce(*object);
  EXPECT_EQ(d.effect, "common_res.dll:3004");
  EXPECT_EQ(d.technique, "Main");
  EXPECT_EQ(d.effectTextures.at("Background"), cloud) << "the cloud picture, not the slide";
  EXPECT_EQ(d.effectTextures.count("Mask"), 1u);
  const auto scale = Floats(d, "Scale", 2);
  EXPECT_NEAR(scale[0], 1280.0f / 720.0f / 0.4f, 1e-4f);
  EXPECT_FLOAT_EQ(scale[1], 2.5f);
  EXPECT_FLOAT_EQ(Float(d, "Threshold"), 1.0f);
  EXPECT_FLOAT_EQ(Float(d, "Density"), 0.0f);
  const auto k1 = Floats(d, "ColorK1", 3), k2 = Floats(d, "ColorK2", 3);
  EXPECT_FLOAT_EQ(k1[0], 1.0f);
  EXPECT_NEAR(k1[1], 128.0f / 255.0f, 1e-6f);
  EXPECT_FLOAT_EQ(k1[2], 0.0f);
  EXPECT_EQ(k2, (std::vector<float>{0, 0, 1}));
  EXPECT_FLOAT_EQ(Float(d, "PX_Transform"), 0.0f);
  EXPECT_FLOAT_EQ(Float(d, "PY_TransformH"), 1.0f);
  EXPECT_FLOAT_EQ(Float(d, "PY_TransformZ"), 0.0f);
  EXPECT_EQ(Floats(d, "tex_shift", 4), (std::vector<float>{1, 1, 0, 0}));
  EXPECT_EQ(Floats(d, "mask_tex_shift", 4), (std::vector<float>{1, 0, 1, 0})) << "the full scene";
  EXPECT_EQ(Floats(d, "Velocity", 2), (std::vector<float>{0, 0}));

  // The grid carries the region's own coordinates at the corners.
  ASSERT_TRUE(d.indexed);
  const auto vertices = d.Vertices<DX_V::PT>();
  ASSERT_EQ(vertices.size(), 9u) << "2 x 2 cells";
  EXPECT_EQ(vertices[4].u, 0.5f);
  EXPECT_EQ(vertices[4].v, 0.5f);
  EXPECT_EQ(vertices.front().u, 0.0f);
  EXPECT_EQ(vertices.front().v, 0.0f);
  EXPECT_EQ(vertices.back().x, float(kSceneWidth));
  EXPECT_EQ(vertices.back().u, 1.0f);
  EXPECT_EQ(vertices.back().v, 1.0f);
}

TEST_F(Cloud, TheProjectionAndTheMirror) {
  for (int mirror : {0, 1}) {
    SCOPED_TRACE(mirror);
    ZQ_CloudFX fx;
    Prepare(fx);
    fx.Projection().Depth().SetValue(50);  // 2
    fx.Projection().Height().SetValue(6);  // 1.5
    fx.Projection().DriftShift().SetValue(30);
    fx.Projection().Mirror().SetValue(mirror);
    const gfx::RecordedDraw d = FrameAt(fx, 0.0f);
    EXPECT_FLOAT_EQ(Float(d, "PX_Transform"), 0.5f);
    EXPECT_FLOAT_EQ(Float(d, "PY_TransformH"), 1.75f);
    EXPECT_FLOAT_EQ(Float(d, "PY_TransformZ"), 1.5f);
    const auto shift = Floats(d, "tex_shift", 4);
    EXPECT_EQ(shift[0], 1.0f);
    EXPECT_EQ(shift[1], mirror ? -1.0f : 1.0f);
    EXPECT_FLOAT_EQ(shift[2], -0.3f);
    EXPECT_EQ(shift[3], mirror ? 1.0f : 0.0f);
  }
}

TEST_F(Cloud, TheDriftFollowsTheDirectionWrappedByThePicturesRepeat) {
  const struct {
    unsigned angle;
    float x, y;  // Velocity per unit of clock
  } cases[] = {{0, -1, 0}, {90, 0, 1}, {180, 1, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.angle);
    ZQ_CloudFX fx;
    Prepare(fx);
    fx.Angle().SetValue(c.angle);
    // 1 s at the default speed: clock 0.001.
    const auto v = Floats(FrameAt(fx, 1.0f), "Velocity", 2);
    EXPECT_NEAR(v[0], c.x * 0.001f, 1e-6f);
    EXPECT_NEAR(v[1], c.y * 0.001f, 1e-6f);
  }
  // A long drift is handed over within one repeat of the picture: the same
  // place of the picture, as precise as at the start.
  ZQ_CloudFX fx;
  Prepare(fx);
  fx.Speed().SetValue(1000);  // 1 per second
  auto object = fx.CreateRenderObject();
  PlayTo(*object, 10.0f);
  const double clock = CopyOf<ZQ_CloudFX>(*object).EffectClock();
  const gfx::RecordedDraw d = DrawOnce(*object);
  const auto v = Floats(d, "Velocity", 2);
  const float repeat = 1.0f / Floats(d, "Scale", 2)[0];
  EXPECT_LT(std::fabs(v[0]), repeat);
  const double turns = (double(v[0]) + clock) / repeat;
  EXPECT_NEAR(turns, std::round(turns), 1e-4);
}

TEST_F(Cloud, TheMaskShiftMapsTheRegionOntoThePicture) {
  ZQ_CloudFX fx;
  Prepare(fx);
  // A region that is no rectangle: each term takes its own corners,
  // ((x3 - x1) / W, x1 / W, (y4 - y3) / H, y1 / H) of a 1600 x 900 scene.
  fx.Corners().Corner(0).Store({400, 90, 0});
  fx.Corners().Corner(1).Store({320, 810, 0});
  fx.Corners().Corner(2).Store({1200, 180, 0});
  fx.Corners().Corner(3).Store({1360, 720, 0});
  auto object = fx.CreateRenderObject();
  const auto& copy = CopyOf<ZQ_CloudFX>(*object);
  EXPECT_FLOAT_EQ(copy.MaskShift()[0], 0.5f);
  EXPECT_FLOAT_EQ(copy.MaskShift()[1], 0.25f);
  EXPECT_FLOAT_EQ(copy.MaskShift()[2], 0.6f);
  EXPECT_FLOAT_EQ(copy.MaskShift()[3], 0.1f);
  // Over the slide: the picture quad, the same parameters.
  CopyOf<ZQ_CloudFX>(*object).BackgroundUse().SetValue(1);
  const gfx::RecordedDraw d = DrawOnce(*object);
  EXPECT_EQ(d.technique, "MainFX");
  EXPECT_FALSE(d.indexed);
  EXPECT_FLOAT_EQ(Floats(d, "mask_tex_shift", 4)[2], 0.6f);
  EXPECT_EQ(d.effectTextures.at("Background"), cloud);

  // A scene without a size counts as 1 x 1.
  scope.manager.Settings().sceneWidth = 0;
  scope.manager.Settings().sceneHeight = 0;
  auto unsized = fx.CreateRenderObject();
  for (float s : CopyOf<ZQ_CloudFX>(*unsized).MaskShift()) EXPECT_TRUE(std::isfinite(s));
  EXPECT_FLOAT_EQ(CopyOf<ZQ_CloudFX>(*unsized).MaskShift()[0], 800.0f);
}

TEST_F(Cloud, WithoutACloudPictureNothingIsDrawn) {
  ZQ_CloudFX fx;
  Prepare(fx);
  fx.CloudImage().SetKey({u"common_res.dll", 4321});
  auto object = fx.CreateRenderObject();
  EXPECT_TRUE(CopyOf<ZQ_CloudFX>(*object).Effect());
  device.ClearRecords();
  object->Draw(layer);
  EXPECT_TRUE(device.Draws().empty());
}

TEST_F(Cloud, TheTimeLineDoesNotFadeIt) {
  ZQ_CloudFX fx;
  Prepare(fx);
  fx.Density().SetValue(20);
  fx.FirstColour().SetValue(0x00336699u);
  const gfx::RecordedDraw full = FrameAt(fx, 0.5f);
  fx.Timing().SetTimeLine(std::make_unique<TestTimeLine>(0.25f));
  EXPECT_EQ(FrameAt(fx, 0.5f).effectFloats, full.effectFloats);
}

TEST_F(Cloud, TheRecordRoundTrips) {
  ZQ_CloudFX fx;
  fx.FirstColour().SetValue(0x00010203u);
  fx.SecondColour().SetValue(0x00040506u);
  fx.CloudImage().SetKey({u"clouds.dll", 7});
  fx.SecondImage().SetKey({u"clouds.dll", 8});
  fx.Threshold().SetValue(11);
  fx.Density().SetValue(12);
  fx.Projection().Depth().SetValue(13);
  fx.Projection().Height().SetValue(14);
  fx.Projection().DriftShift().SetValue(15);
  fx.Projection().Mirror().SetValue(1);
  fx.Projection().Spare1().SetValue(16);
  fx.Projection().Spare2().SetValue(17);
  fx.Angle().SetValue(45);
  fx.DirectionSpeed().SetValue(18);
  auto read = RoundTripped(fx);
  ASSERT_TRUE(read);
  EXPECT_EQ(read->FirstColour().Value(), 0x00010203u);
  EXPECT_EQ(read->SecondColour().Value(), 0x00040506u);
  EXPECT_EQ(read->CloudImage().Key(), (FileLinkKey{u"clouds.dll", 7}));
  EXPECT_EQ(read->SecondImage().Key(), (FileLinkKey{u"clouds.dll", 8}));
  EXPECT_EQ(read->Threshold().Value(), 11u);
  EXPECT_FLOAT_EQ(read->Threshold().Result(), 1.22f);
  EXPECT_EQ(read->Density().Value(), 12u);
  EXPECT_EQ(read->Projection().Depth().Value(), 13u);
  EXPECT_EQ(read->Projection().Height().Value(), 14u);
  EXPECT_EQ(read->Projection().DriftShift().Value(), 15u);
  EXPECT_EQ(read->Projection().Mirror().Value(), 1);
  EXPECT_EQ(read->Projection().Spare1().Value(), 16u);
  EXPECT_FLOAT_EQ(read->Projection().Spare1().Result(), 2.6f);
  EXPECT_EQ(read->Projection().Spare2().Value(), 17u);
  EXPECT_EQ(read->Angle().Value(), 45u);
  EXPECT_EQ(read->DirectionSpeed().Value(), 18u);

  // The record's layout: the thirteen fields, then the direction's record.
  Bytes b;
  b.Header(u"ZQ_CloudFX", 1).U32(0x00010203u).U32(0x00040506u).Str(u"clouds.dll").U64(7).Str(u"clouds.dll").U64(8);
  b.U32(11).U32(12).U32(13).U32(14).U32(15).I32(1).U32(16).U32(17);
  DirectionRecord(b, 18, 45, u"", 0);
  ZQ_CloudFX same;
  FixtureReader r(b);
  same.LoadRecord(r.ar);
  EXPECT_EQ(r.in.BytesLeft(), 0u);
  EXPECT_EQ(same.SecondImage().Key(), (FileLinkKey{u"clouds.dll", 8}));
  EXPECT_EQ(same.Projection().Spare2().Value(), 17u);
  EXPECT_EQ(same.DirectionSpeed().Value(), 18u);
  RoundTrip rt;
  same.Save(rt.writer);
  EXPECT_EQ(rt.out.Bytes(), b.Data());
}

}  // namespace
