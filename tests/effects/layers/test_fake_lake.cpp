// The lake layer on the recording device: the mirrored band and its bump
// coordinates, the tint and the horizon strip, the ripple matrix and its
// clock, the settings a record could make unsound, and its records (a byte
// fixture of each version that reads differently, damaged records).
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "effects/effects_classes.h"
#include "effects/layers/fake_lake.h"
#include "platform/gfx/recording_device.h"
#include "scene/scene_classes.h"
#include "tests/effects/effects_test_util.h"

namespace {

// The fixture stocks a picture under this id alone, so kPictureId + 1 serves as a link whose
// picture cannot be had.
constexpr int32_t kPictureId = 900;

// Stage states are recorded as 32-bit words. The bump matrix entries are floats stored by their
// bits, so they are reinterpreted here, not converted.
float FloatOf(uint32_t bits) { return std::bit_cast<float>(bits); }

// Gives each test a recording device and a manager that already holds the layer's picture. A test
// calls Start, then Pass, and checks the vertices and device state recorded with each draw.
class LakeLayer : public ::testing::Test {
 protected:
  LakeLayer() : device(1920, 1080), scope(&device) {
    RegisterSceneClasses();
    RegisterEffectsClasses();
    // The picture of the layer's link: 1920 x 1080, held in a small texture.
    TextureSet& set = scope.manager.GetTextureSet(ZQ_ImageFileLink(kPictureId, u"common_res.dll"));
    // The texture is 4 x 4 but the info says 1920 x 1080. Geometry is worked out from the stated
    // size, so no large texture is needed.
    const TextureInfo picture = Picture(device.CreateTexture(4, 4, 1, 0, gfx::Format::A8R8G8B8), 1920, 1080);
    set.textures = {picture.texture};
    set.TakeSize(picture);
    SetCaptureSizeRequest({1920, 1080, 1});
  }

  // The layer showing a 1920 x 1080 picture, as a slide starts it.
  void Start(FakeLake2D& layer) {
    layer.ImageLink().SetKey({u"common_res.dll", kPictureId});
    layer.OnResetDevice();
    layer.CreateResources();
    layer.SetViewRect(Rect(1920, 1080));
    // The height shows that the layer took the stocked picture and not the texture's own 4 rows. A
    // failed ASSERT leaves this helper only, and the calling test runs on.
    ASSERT_EQ(layer.GetTargetHeight(), 1080u);
  }

  // One drawing pass as a slide makes it, with no objects; the draws of
  // the lake, the tint and the strip.
  struct LakeDraws {
    gfx::RecordedDraw lake, tint, strip;
  };
  // Draws background, objects and foreground in that order, then picks the draws out by position:
  // the lake is the first draw with PTT vertices, and the tint and the strip must be the two right
  // after it. A draw inserted between them breaks every test that reads tint or strip.
  LakeDraws Pass(FakeLake2D& layer) {
    device.ClearRecords();
    layer.RenderBackground(false);
    layer.RenderObjects({}, 0);
    layer.RenderForeground(false);
    const auto& draws = device.Draws();
    LakeDraws out;
    for (size_t i = 0; i < draws.size(); ++i) {
      if (draws[i].state.fvf != DX_V::PTT::kFVF) continue;
      out.lake = draws[i];
      // The check reports a list that ends too early, and the condition below it keeps the two
      // reads inside the list.
      EXPECT_LT(i + 2, draws.size());
      if (i + 2 < draws.size()) {
        out.tint = draws[i + 1];
        out.strip = draws[i + 2];
      }
      break;
    }
    // Two triangles of three vertices. If the loop met no PTT draw, out.lake is still a default
    // record, and this is the check meant to report it.
    EXPECT_EQ(out.lake.vertexCount, 6u) << "the lake is drawn";
    return out;
  }

  // Declared before scope, which is given its address: members are built in this order and
  // destroyed in reverse, so the device outlives the scope.
  gfx::RecordingDevice device;
  EffectScope scope;
};

uint32_t Alpha(const DX_V::PC& v) { return v.diffuse >> 24; }

// All numbers follow from the default settings. The horizon setting 25 gives a lake height H of
// 0.375, so the lake starts at 1080 x (1 - 0.375) = 675.
TEST_F(LakeLayer, TheLakeMirrorsTheBandAboveTheHorizonUnderATintAndAStrip) {
  FakeLake2D layer;
  Start(layer);
  const LakeDraws d = Pass(layer);

  const auto v = d.lake.Vertices<DX_V::PTT>();
  ASSERT_EQ(v.size(), 6u);
  EXPECT_EQ(d.lake.type, gfx::PrimitiveType::TriangleList);
  EXPECT_EQ(d.lake.primitiveCount, 2u);
  // The mirror lies in pv: 1 - H = 0.625 at the horizon and 1 - 2H = 0.25 at the bottom, so going
  // down the lake reads up the picture. The bump coordinates start at 0.01, not 0.
  const float want[6][6] = {// x, y, bu, bv, pu, pv
                            {0, 675, 0.01f, 0.01f, 0, 0.625f},  {0, 1080, 0.01f, 1, 0, 0.25f},
                            {1920, 1080, 1, 1, 1, 0.25f},       {0, 675, 0.01f, 0.01f, 0, 0.625f},
                            {1920, 1080, 1, 1, 1, 0.25f},       {1920, 675, 1, 0.01f, 1, 0.625f}};
  for (size_t i = 0; i < 6; ++i) {
    SCOPED_TRACE(i);
    EXPECT_FLOAT_EQ(v[i].x, want[i][0]);
    EXPECT_FLOAT_EQ(v[i].y, want[i][1]);
    EXPECT_EQ(v[i].z, 0.0f);
    EXPECT_FLOAT_EQ(v[i].u, want[i][2]);
    EXPECT_FLOAT_EQ(v[i].v, want[i][3]);
    EXPECT_FLOAT_EQ(v[i].u2, want[i][4]);
    EXPECT_FLOAT_EQ(v[i].v2, want[i][5]);
  }

  // Stage 0 refracts stage 1's picture copy (256 x 256 for n = 1) through
  // the bump map; without one in the document, a still mirror.
  const gfx::DeviceState& s = d.lake.state;
  using gfx::TextureStageState;
  EXPECT_EQ(s.Stage(0, TextureStageState::ColorOp), uint32_t(gfx::TextureOp::BumpEnvMap));
  EXPECT_EQ(s.Stage(0, TextureStageState::ColorArg1), uint32_t(gfx::TextureArg::Texture));
  EXPECT_EQ(s.Stage(0, TextureStageState::ColorArg2), uint32_t(gfx::TextureArg::Current));
  EXPECT_EQ(s.Stage(1, TextureStageState::ColorOp), uint32_t(gfx::TextureOp::SelectArg1));
  // Stage 1 reads the second coordinate pair (pu, pv), which leaves the first pair to the bump map
  // in stage 0.
  EXPECT_EQ(s.Stage(1, TextureStageState::TexCoordIndex), 1u);
  EXPECT_EQ(s.textures[0], nullptr);
  ASSERT_NE(s.textures[1], nullptr);
  EXPECT_EQ(s.textures[1], layer.PictureCopy().secondTexture);
  EXPECT_EQ(s.textures[1]->Width(), 256u);
  EXPECT_EQ(s.textures[1]->Height(), 256u);
  EXPECT_EQ(s.Sampler(0, gfx::SamplerState::AddressU), uint32_t(gfx::TextureAddress::Clamp));
  EXPECT_EQ(s.Sampler(0, gfx::SamplerState::AddressV), uint32_t(gfx::TextureAddress::Clamp));
  EXPECT_EQ(s.Sampler(1, gfx::SamplerState::AddressU), uint32_t(gfx::TextureAddress::Mirror));
  // 0.04 times the identity, the ripple matrix at clock 0. Pass never calls Update, so the clock
  // has not moved.
  const float still[4] = {0.04f, 0.0f, 0.0f, 0.04f};
  const TextureStageState mat[4] = {TextureStageState::BumpEnvMat00, TextureStageState::BumpEnvMat01,
                                    TextureStageState::BumpEnvMat10, TextureStageState::BumpEnvMat11};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(FloatOf(s.Stage(0, mat[i])), still[i]) << "before the first update";

  // The tint: 63 at the bottom, 26 at the horizon, in 0x008040.
  ASSERT_EQ(d.tint.state.fvf, DX_V::PC::kFVF);
  const auto tint = d.tint.Vertices<DX_V::PC>();
  ASSERT_EQ(tint.size(), 4u);
  const float tintY[4] = {1080, 675, 1080, 675};
  // The default opacity is 0.248, and 0.248 x 255 = 63.2 gives 63. The fade of 0.58 leaves 0.42 of
  // that at the horizon, 26.6, cut to 26.
  const uint32_t tintAlpha[4] = {63, 26, 63, 26};
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_FLOAT_EQ(tint[i].y, tintY[i]) << i;
    EXPECT_EQ(Alpha(tint[i]), tintAlpha[i]) << i;
    // The setting holds 0x00408000 by default, while the vertices carry 0x008040: the lowest and
    // the third byte change places on the way.
    EXPECT_EQ(tint[i].diffuse & 0xFFFFFFu, 0x008040u) << i;
  }
  EXPECT_EQ(tint[2].x, 1920.0f);
  EXPECT_EQ(d.tint.state.Render(gfx::RenderState::AlphaBlendEnable), 1u);
  EXPECT_EQ(d.tint.state.Stage(0, TextureStageState::ColorArg1), uint32_t(gfx::TextureArg::Diffuse));
  EXPECT_EQ(d.tint.state.Stage(0, TextureStageState::ColorOp), uint32_t(gfx::TextureOp::SelectArg1));
  // The lake draw before this one ran stage 1 with the picture copy bound. The tint has to switch
  // the stage off and unbind the copy to be drawn in its plain vertex colour.
  EXPECT_EQ(d.tint.state.Stage(1, TextureStageState::ColorOp), uint32_t(gfx::TextureOp::Disable));
  EXPECT_EQ(d.tint.state.textures[1], nullptr);

  // The strip: from the horizon at 26 up to y 668 at 0.
  const auto strip = d.strip.Vertices<DX_V::PC>();
  ASSERT_EQ(strip.size(), 4u);
  // The default strip height is 7, so the top is 675 - 7 = 668. The strip meets the tint at the
  // horizon with the same alpha of 26, which leaves no step between them.
  const float stripY[4] = {668, 675, 668, 675};
  const uint32_t stripAlpha[4] = {0, 26, 0, 26};
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_FLOAT_EQ(strip[i].y, stripY[i]) << i;
    EXPECT_EQ(Alpha(strip[i]), stripAlpha[i]) << i;
    EXPECT_EQ(strip[i].diffuse & 0xFFFFFFu, 0x008040u) << i;
  }
  EXPECT_EQ(strip[3].x, 1920.0f);
}

TEST_F(LakeLayer, TheBumpMapIsTheDocumentsTextureUnderTheLink) {
  FakeLake2D layer;
  TextureRef bump = device.CreateTexture(8, 8, 1, 0, gfx::Format::V16U16);
  // Entered under the layer's own GUID before Start, so that it is in the table when
  // CreateResources runs.
  scope.manager.GetGuidTexture(layer.BumpLink().guid) = bump;
  Start(layer);
  EXPECT_EQ(Pass(layer).lake.state.textures[0], bump);

  // A picture that cannot be had leaves no copy to show: no lake, never a
  // white one.
  FakeLake2D missing;
  // Start is not used here, because it asserts a height of 1080 that this layer cannot have.
  missing.ImageLink().SetKey({u"common_res.dll", kPictureId + 1});
  missing.OnResetDevice();
  missing.CreateResources();
  device.ClearRecords();
  missing.RenderBackground(false);
  EXPECT_FALSE(missing.PictureCopy().secondTexture);
  for (const auto& d : device.Draws()) EXPECT_NE(d.state.fvf, DX_V::PTT::kFVF);
}

TEST_F(LakeLayer, TheRippleTurnsWithACappedClockThatNeverRunsBackwards) {
  FakeLake2D layer;
  layer.Speed().SetValue(100);  // 2.0
  Start(layer);
  // Ten steps of 0.1 s at speed 2.0 bring the clock to 2.0. Each step is below the 0.2 s cap, so
  // nothing is cut off.
  for (int i = 1; i <= 10; ++i) layer.Update(0.1 * i);
  EXPECT_NEAR(layer.RippleClock(), 2.0, 1e-9);
  const gfx::DeviceState s = Pass(layer).lake.state;
  using gfx::TextureStageState;
  // These are 0.04 x cos 9 and 0.04 x sin 9: a clock of 2.0 stands for an angle of 9 radians.
  EXPECT_NEAR(FloatOf(s.Stage(0, TextureStageState::BumpEnvMat00)), -0.0364452f, 1e-7f);
  EXPECT_NEAR(FloatOf(s.Stage(0, TextureStageState::BumpEnvMat01)), -0.0164847f, 1e-7f);
  EXPECT_NEAR(FloatOf(s.Stage(0, TextureStageState::BumpEnvMat10)), 0.0164847f, 1e-7f);
  EXPECT_NEAR(FloatOf(s.Stage(0, TextureStageState::BumpEnvMat11)), -0.0364452f, 1e-7f);

  const struct {
    double to;
    double clock;
  } steps[] = {
      {2.0, 2.0 + 0.2 * 2.0},  // a 1 s frame: 0.2 s of it
      {0.5, 2.4},              // backwards: no step
      {0.6, 2.4 + 0.1 * 2.0},  // on from where time went back to
  };
  // The steps build on each other and on the ten updates above, so their order matters. After
  // going back to 0.5 the clock stays at 2.4, yet 0.5 is the new reference, and 0.6 adds 0.1 x
  // 2.0.
  for (const auto& step : steps) {
    layer.Update(step.to);
    EXPECT_NEAR(layer.RippleClock(), step.clock, 1e-6) << step.to;
  }
  // Days of slide time keep the matrix a rotation of size 0.04.
  for (int i = 0; i < 3; ++i) layer.Update(86400.0 * 5 + 0.1 * i);
  const auto& m = layer.BumpMatrix();
  // m[0] and m[2] are the cosine and sine parts, so their hypotenuse is the size of the matrix
  // whatever the angle.
  EXPECT_NEAR(std::hypot(m[0], m[2]), 0.04f, 1e-6f);
  EXPECT_FLOAT_EQ(m[0], m[3]);
  EXPECT_FLOAT_EQ(m[1], -m[2]);
}

TEST_F(LakeLayer, SettingsARecordCouldMakeUnsoundAreClamped) {
  // H is 0.5 x (1 - horizon / 100), held at 0.005 or more: 99 just reaches that, 100 and 5000
  // would fall below it. The side is 128 shifted left by the exponent, which is held to 0 to 4.
  const struct {
    unsigned horizon;
    int32_t exponent;
    float H;
    uint32_t side;
  } cases[] = {
      {0, 0, 0.5f, 128},     // the lower half mirrors the upper half
      {99, 4, 0.005f, 2048},
      {100, 9, 0.005f, 2048},  // H would be 0 and the copy 65536 a side
      {5000, -3, 0.005f, 128},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.horizon);
    FakeLake2D layer;
    layer.Horizon().SetValue(c.horizon);
    layer.CopySizeExponent().SetValue(c.exponent);
    Start(layer);
    EXPECT_NEAR(layer.LakeHeight(), c.H, 1e-7f);
    const LakeDraws d = Pass(layer);
    ASSERT_NE(d.lake.state.textures[1], nullptr);
    EXPECT_EQ(d.lake.state.textures[1]->Width(), c.side);
    const auto v = d.lake.Vertices<DX_V::PTT>();
    ASSERT_EQ(v.size(), 6u);
    EXPECT_NEAR(v[0].y, 1080.0f * (1.0f - c.H), 1e-3f);
    EXPECT_NEAR(v[0].v2, 1.0f - c.H, 1e-6f);
    // With H = 0.5 the bottom row reads coordinate 0, the top of the picture. A larger H would
    // read past it.
    EXPECT_NEAR(v[1].v2, 1.0f - 2.0f * c.H, 1e-6f);
    for (const auto& q : d.strip.Vertices<DX_V::PC>()) EXPECT_TRUE(std::isfinite(q.y));
    EXPECT_NEAR(d.strip.Vertex<DX_V::PC>(0).y, v[0].y - 7.0f, 1.0f) << "the strip stays g high";
  }
}

// The least a layer can draw: the mesh is filled by the test, so PrepareDraw has nothing to do.
struct MeshObject final : TexturedMeshDrawable {
  ZQ_TexturedMesh<DX_V::PT> mesh;
  void PrepareDraw(int32_t) override {}
  const ZQ_TexturedMesh<DX_V::PT>& DrawnMesh() const override { return mesh; }
};

TEST_F(LakeLayer, ATexturedMeshIsDrawnMirroredAndLeavesTheBumpStagesClamp) {
  FakeLake2D layer;
  Start(layer);
  MeshObject object;
  ASSERT_EQ(object.mesh.CreateQuadBuffers(device, 1), 1);
  device.ClearRecords();
  layer.DrawTexturedMesh(object, 0);
  ASSERT_EQ(device.Draws().size(), 1u);
  // The recorded state is the one in force during the draw, while the two checks below ask the
  // device what is set afterwards. A Mirror left on stage 0 would change how the lake's bump map
  // is sampled.
  EXPECT_EQ(device.Draws()[0].state.Sampler(0, gfx::SamplerState::AddressU), uint32_t(gfx::TextureAddress::Mirror));
  EXPECT_EQ(device.GetSamplerState(0, gfx::SamplerState::AddressU), uint32_t(gfx::TextureAddress::Clamp));
  EXPECT_EQ(device.GetSamplerState(0, gfx::SamplerState::AddressV), uint32_t(gfx::TextureAddress::Clamp));
}

// --- records ---------------------------------------------------------------

const std::u16string kBumpGuid = u"{0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9}";

// The tail that both record versions share: GUID, name, the byte read back as the link's created
// flag, then the base layer.
Bytes& LinkAndBase(Bytes& b) {
  b.Str(kBumpGuid).Str(u"ripples").U8(0);
  return LayerBaseRecord(b);
}

// Reads one whole record. Leftover bytes mean that the reader and the record disagree on the
// layout, and a layer of another class comes back as null, so callers assert the result.
std::unique_ptr<FakeLake2D> ReadLake(const Bytes& b) {
  FixtureReader r(b);
  std::unique_ptr<ZQ_2D_Light> layer = r.ar.Read2DLight();
  EXPECT_EQ(r.in.BytesLeft(), 0u);
  return std::unique_ptr<FakeLake2D>(dynamic_cast<FakeLake2D*>(layer.release()));
}

TEST_F(LakeLayer, VersionTwoReadsEverySettingAndWritesAsRead) {
  Bytes b;
  // In order: tiling, speed, horizon, level, opacity, fade, amplitude, strip height and the signed
  // copy exponent. Each differs from its default, so a setting that was not read shows up.
  b.Header(u"FakeLake2D", 2).U32(250).U32(100).U32(50).U32(70).U32(100).U32(20).U32(9).U32(12).I32(2);
  b.U32(0x00112233);
  LinkAndBase(b);
  auto layer = ReadLake(b);
  ASSERT_TRUE(layer);
  EXPECT_FLOAT_EQ(layer->BumpTiling().Result(), 2.5f);
  EXPECT_FLOAT_EQ(layer->Speed().Result(), 2.0f) << "each scaled value takes effect at once";
  EXPECT_FLOAT_EQ(layer->Horizon().Result(), 0.25f);
  EXPECT_EQ(layer->GenerationLevel().Value(), 70u);
  EXPECT_FLOAT_EQ(layer->TintOpacity().Result(), 0.8f);
  EXPECT_FLOAT_EQ(layer->HorizonFade().Result(), 0.2f);
  EXPECT_EQ(layer->GenerationAmplitude().Value(), 9u);
  EXPECT_EQ(layer->StripHeight().Value(), 12u);
  EXPECT_EQ(layer->CopySizeExponent().Value(), 2);
  EXPECT_EQ(layer->TintColor().Value(), 0x00112233u);
  EXPECT_EQ(layer->BumpLink().guid.ToString(), kBumpGuid);
  EXPECT_EQ(layer->BumpLink().name, u"ripples");
  EXPECT_FALSE(layer->BumpLink().created);
  EXPECT_EQ(layer->ImageLink().Key(), (FileLinkKey{u"common_res.dll", 5}));
  RoundTrip rt;
  ASSERT_TRUE(layer->Save(rt.writer));
  // Byte for byte, so the raw settings must be kept as read and not rebuilt from their scaled
  // results.
  EXPECT_EQ(rt.out.Bytes(), b.Data());
  ExpectEveryTruncationFails(b, RecordKind::Light);
}

TEST_F(LakeLayer, VersionOneKeepsEveryDefaultButTheLinkAndTheBase) {
  Bytes b;
  b.Header(u"FakeLake2D", 1);
  LinkAndBase(b);
  auto layer = ReadLake(b);
  ASSERT_TRUE(layer);
  const FakeLake2D defaults;
  EXPECT_FLOAT_EQ(layer->Speed().Result(), 1.0f);
  EXPECT_FLOAT_EQ(layer->BumpTiling().Result(), 1.0f);
  EXPECT_FLOAT_EQ(layer->Horizon().Result(), 0.375f);
  EXPECT_EQ(layer->GenerationLevel().Value(), 100u);
  EXPECT_FLOAT_EQ(layer->TintOpacity().Result(), 0.248f);
  EXPECT_FLOAT_EQ(layer->HorizonFade().Result(), 0.58f);
  EXPECT_EQ(layer->GenerationAmplitude().Value(), 25u);
  EXPECT_EQ(layer->StripHeight().Value(), 7u);
  EXPECT_EQ(layer->CopySizeExponent().Value(), 1);
  EXPECT_EQ(layer->TintColor().Value(), 0x00408000u);
  EXPECT_EQ(layer->BumpLink().guid.ToString(), kBumpGuid);
  // A fresh layer has a GUID of its own, so the difference shows that the record's GUID replaced
  // it.
  EXPECT_NE(defaults.BumpLink().guid, layer->BumpLink().guid);
  EXPECT_TRUE(defaults.BumpLink().created) << "a fresh layer's link is new";
  ExpectEveryTruncationFails(b, RecordKind::Light);

  // Written back, it is a version-2 record of the defaults.
  RoundTrip rt;
  ASSERT_TRUE(layer->Save(rt.writer));
  Bytes two;
  // The raw settings behind the scaled defaults above: speed 50 is 1.0, horizon 25 is 0.375 and
  // opacity 31 is 0.248.
  two.Header(u"FakeLake2D", 2).U32(100).U32(50).U32(25).U32(100).U32(31).U32(58).U32(25).U32(7).I32(1);
  two.U32(0x00408000);
  LinkAndBase(two);
  EXPECT_EQ(rt.out.Bytes(), two.Data());
}

}  // namespace
