// The glass-ball layer on the recording device: its generated textures, its
// layout over a letterboxed background (bars, fractions, camera values),
// the passes it draws, its shared motion, its records, and finite numbers
// for empty sizes.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "effects/effects_classes.h"
#include "effects/layers/glass_ball.h"
#include "platform/gfx/recording_device.h"
#include "scene/scene_classes.h"
#include "tests/effects/effects_test_util.h"

namespace {

// Size of the device, of the capture and, unless a test says otherwise, of the picture. The
// expected camera and bar values below are worked out for this 16:9 output.
constexpr uint32_t kW = 1280, kH = 720;

// Sets up a recording device for one test at a time. The ball's motion is static, shared by all
// its layers, so it would leak from one test into the next; it is reset both before and after
// each. The device comes before the scope, which takes its address.
class GlassBall : public ::testing::Test {
 protected:
  GlassBall() : device(kW, kH), scope(&device) {
    RegisterSceneClasses();
    RegisterEffectsClasses();
    CarryShippedEffects(scope.manager);
    SetCaptureSizeRequest({kW, kH, 1});
    ZQ_GlassBallLight::ResetSharedMotion();
  }
  ~GlassBall() override { ZQ_GlassBallLight::ResetSharedMotion(); }

  // As a slide starts it, over a picture of the output's size.
  void Start(ZQ_GlassBallLight& layer, uint32_t pictureWidth = kW, uint32_t pictureHeight = kH) {
    layer.OnResetDevice();
    layer.CreateResources();
    // As only the stated size enters the layout, a 4 x 4 texture serves for any picture, even an
    // empty one.
    layer.SetImage(Picture(device.CreateTexture(4, 4, 1, 0, gfx::Format::A8R8G8B8), pictureWidth, pictureHeight));
    layer.SetViewRect(Rect(float(kW), float(kH)));
  }
  // The test's letterboxed background: 960 x 720 in picture-background mode.
  void PictureBackground(ZQ_GlassBallLight& layer) {
    // The mode is set ahead of Start, the background picture after it. A 960 x 720 picture on the
    // 1280 x 720 output leaves (1280 - 960) / 2 = 160 pixels on either side.
    layer.BackgroundMode().SetValue(ZQ_GlassBallLight::kPictureBackground);
    Start(layer);
    layer.SetBackgroundPicture(Picture(device.CreateTexture(4, 4, 1, 0, gfx::Format::A8R8G8B8), 960, 720));
  }

  // The capture is begun without asking, since this layer refracts the slide and needs it. The
  // records are cleared first, so a test sees the draws of one pass only.
  void Pass(ZQ_GlassBallLight& layer) {
    device.ClearRecords();
    layer.BeginSceneCapture();
    layer.RenderBackground(false);
    layer.RenderObjects({}, 1);
    layer.RenderForeground(false);
  }

  // Tells the passes apart by vertex format: RhwC for the black bars, RhwCT for pictures laid on
  // the screen, PTT for the ball's quads from refraction to mask and stand. Drawing order is kept,
  // so an index names a pass.
  std::vector<gfx::RecordedDraw> DrawsOf(gfx::VertexFormat fvf) const {
    std::vector<gfx::RecordedDraw> out;
    for (const auto& d : device.Draws())
      if (d.state.fvf == fvf) out.push_back(d);
    return out;
  }

  gfx::RecordingDevice device;
  EffectScope scope;
};

// Steps by the pitch, which may exceed width times texel size. T must be exactly as wide as one
// texel of the texture's format; memcpy avoids any alignment demand on the raw bytes.
template <class T>
T TexelAt(const gfx::Texture& t, uint32_t x, uint32_t y) {
  T v{};
  std::memcpy(&v, t.Data().data() + size_t(y) * t.Pitch() + size_t(x) * sizeof(T), sizeof(T));
  return v;
}

// Stage states are 32-bit integers, and the bump matrix entries are floats stored by their bits.
// Converting the number instead would turn 0.2 into 1045220557.
float StageFloat(const gfx::DeviceState& s, uint32_t stage, gfx::TextureStageState which) {
  return std::bit_cast<float>(s.Stage(stage, which));
}

bool Finite(const math::Matrix& m) {
  for (const auto& row : m.m)
    for (float v : row)
      if (!std::isfinite(v)) return false;
  return true;
}

TEST_F(GlassBall, TheGeneratedTexturesHoldTheHemisphereTheMaskAndTheGradient) {
  ZQ_GlassBallLight layer;
  // Set before Start, which generates the gradient texture from these two colours.
  layer.GradientTop().SetValue(0x00202020u);
  layer.GradientBottom().SetValue(0x00E0E0E0u);
  Start(layer);
  ASSERT_TRUE(layer.BumpMap() && layer.Mask() && layer.Gradient());
  const gfx::Texture& bump = *layer.BumpMap();
  EXPECT_EQ(bump.GetFormat(), gfx::Format::V16U16);
  EXPECT_EQ(bump.Width(), 256u);
  EXPECT_EQ(bump.Levels(), 1u);
  // Signed U (low) and V (high); float and double differ by one on some texels.
  const struct {
    // The slope is positive right of the centre and negative left of it; texels outside the
    // hemisphere, such as the corners, hold 0 and so bend nothing.
    uint32_t x, y;
    int u, v;
  } bumps[] = {{128, 128, 63, 63}, {200, 128, 9813, 77}, {60, 128, -9052, 75}, {0, 128, -24580, 0},
               {255, 128, 0, 0},   {255, 0, 0, 0},       {255, 255, 0, 0}};
  for (const auto& c : bumps) {
    const uint32_t texel = TexelAt<uint32_t>(bump, c.x, c.y);
    // The cast to 16 bits restores the sign: -9052 is stored as 56484 in the low half.
    EXPECT_NEAR(int(int16_t(texel & 0xFFFF)), c.u, 1) << c.x << "," << c.y;
    EXPECT_NEAR(int(int16_t(texel >> 16)), c.v, 1) << c.x << "," << c.y;
  }

  const gfx::Texture& mask = *layer.Mask();
  EXPECT_EQ(mask.GetFormat(), gfx::Format::A8);
  EXPECT_EQ(mask.Width(), 1024u);
  EXPECT_EQ(mask.Levels(), 1u);
  EXPECT_EQ(TexelAt<uint8_t>(mask, 512, 512), 0);
  // The circle is centred on 512 with the edge included: row 4 lies 508 away and is clear, row 3
  // lies 509 away and is opaque. Clear alpha lets the ball show, opaque alpha covers it with the
  // background.
  EXPECT_EQ(TexelAt<uint8_t>(mask, 512, 4), 0) << "radius 508 is inside";
  EXPECT_EQ(TexelAt<uint8_t>(mask, 512, 3), 255);
  EXPECT_EQ(TexelAt<uint8_t>(mask, 0, 0), 255);

  const gfx::Texture& gradient = *layer.Gradient();
  EXPECT_EQ(gradient.GetFormat(), gfx::Format::A8R8G8B8);
  EXPECT_EQ(gradient.Levels(), 1u) << "only the top level would be written";
  // Linear from 0x20 = 32 to 0xE0 = 224 over 255 steps: row 64 gives 32 + 192 x 64 / 255, about
  // 80, and the last row reaches the bottom colour exactly.
  const struct {
    uint32_t row, value;
  } rows[] = {{0, 32}, {64, 80}, {255, 224}};
  for (const auto& r : rows) {
    const uint32_t v = r.value;
    EXPECT_EQ(TexelAt<uint32_t>(gradient, 17, r.row), v << 16 | v << 8 | v) << r.row;
  }
  EXPECT_EQ(layer.BackgroundQuad().texture, layer.Gradient());
}

TEST_F(GlassBall, APictureLetterboxedLeftAndRightGetsItsBarsAndFractions) {
  ZQ_GlassBallLight layer;
  PictureBackground(layer);
  EXPECT_EQ(layer.PositionMode(), 1);
  EXPECT_NEAR(layer.FracX(), 0.748830f, 1e-6f);
  EXPECT_NEAR(layer.FracY(), 0.997230f, 1e-6f);
  // The eye's distance is 600 divided by the vertical fraction: 600 / 0.99723 = 601.667.
  EXPECT_NEAR(layer.EyeZ(), -601.667f, 1e-3f);
  EXPECT_NEAR(layer.Magnifier(), 1.561286f, 1e-5f);
  EXPECT_FLOAT_EQ(layer.RockAmplitude(), 0.125f);

  Pass(layer);
  const auto bars = DrawsOf(DX_V::RhwC::kFVF);
  ASSERT_EQ(bars.size(), 4u);
  // Left, top, right, bottom. Each bar is one pixel larger than the gap it covers: the left one
  // ends at 160 + 1 and the right one at 1280 + 1. Above and below there is no gap, so only that
  // one pixel remains of those bars.
  const float want[4][4] = {{0, 0, 161, 720}, {1120, 0, 1281, 720}, {0, 0, 960, 1}, {0, 720, 960, 721}};
  for (int i = 0; i < 4; ++i) {
    const auto v = bars[size_t(i)].Vertices<DX_V::RhwC>();
    ASSERT_EQ(v.size(), 4u);
    // Strip order: left-bottom, left-top, right-bottom, right-top.
    EXPECT_FLOAT_EQ(v[1].x, want[i][0]) << i;
    EXPECT_FLOAT_EQ(v[1].y, want[i][1]) << i;
    EXPECT_FLOAT_EQ(v[2].x, want[i][2]) << i;
    EXPECT_FLOAT_EQ(v[2].y, want[i][3]) << i;
    EXPECT_FLOAT_EQ(v[0].rhw, 1.0f);
    EXPECT_EQ(v[0].diffuse, 0xFF000000u);
  }
  // The background picture lies in its letterbox.
  const auto screen = DrawsOf(DX_V::RhwCT::kFVF);
  ASSERT_FALSE(screen.empty());
  const auto back = screen[0].Vertices<DX_V::RhwCT>();
  EXPECT_FLOAT_EQ(back[1].x, 160.0f);
  EXPECT_FLOAT_EQ(back[2].x, 1120.0f);
  EXPECT_FLOAT_EQ(back[2].y, 720.0f);

  // Any other position mode draws no bars.
  layer.SetPicturePosition(2);
  Pass(layer);
  EXPECT_TRUE(DrawsOf(DX_V::RhwC::kFVF).empty());
}

TEST_F(GlassBall, SizeAndMagnificationSetTheCamera) {
  // Half the size moves the eye back by 1.6, 601.667 x 1.6 = 962.667, and leaves the amplitude and
  // shift scale alone. Full magnification multiplies the magnifier and the rock amplitude by 1.5
  // (0.125 becomes 0.1875) and divides the shift scale by it (1.5 becomes 1.0), while the eye
  // stays.
  const struct {
    unsigned size, magnification;
    float e, m, k, s;
  } cases[] = {{100, 0, -601.667f, 1.561286f, 0.125f, 1.5f},
               {50, 0, -962.667f, 0.982768f, 0.125f, 1.5f},
               {100, 100, -601.667f, 2.341929f, 0.1875f, 1.0f}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.size * 1000 + c.magnification);
    ZQ_GlassBallLight layer;
    layer.BallSize().SetValue(c.size);
    layer.Magnification().SetValue(c.magnification);
    PictureBackground(layer);
    EXPECT_NEAR(layer.EyeZ(), c.e, 1e-3f);
    EXPECT_NEAR(layer.Magnifier(), c.m, 1e-5f);
    EXPECT_FLOAT_EQ(layer.RockAmplitude(), c.k);
    EXPECT_FLOAT_EQ(layer.ShiftScale(), c.s);
    // The refraction pass looks from E at the ball.
    Pass(layer);
    const auto ball = DrawsOf(DX_V::PTT::kFVF);
    ASSERT_FALSE(ball.empty());
    // With row vectors the translation sits in the fourth row. An eye at z = E puts -E there, so
    // the ball at the origin lies |E| in front of it.
    EXPECT_NEAR(ball[0].state.Transform(gfx::TransformState::View).m[3][2], -c.e, 1e-3f);
  }
}

TEST_F(GlassBall, ItRefractsTheCaptureThroughTheBumpMapThenMasksTheBackgroundAround) {
  ZQ_GlassBallLight layer;
  // Without rocking the ball stands square to the eye, and the matrices can be compared with
  // closed formulas.
  layer.GetMotion().SetValue(ZQ_GlassBallLight::kStill);
  Start(layer);
  // A copy taken before any pass, so these checks see what the reset left behind and not what
  // drawing changed.
  const gfx::DeviceState reset = device.State();
  EXPECT_FLOAT_EQ(StageFloat(reset, 0, gfx::TextureStageState::BumpEnvMat00), 0.2f);
  EXPECT_FLOAT_EQ(StageFloat(reset, 0, gfx::TextureStageState::BumpEnvMat11), 0.25f);
  EXPECT_EQ(reset.Stage(1, gfx::TextureStageState::ColorOp), uint32_t(gfx::TextureOp::SelectArg1));
  EXPECT_EQ(reset.Sampler(1, gfx::SamplerState::AddressU), uint32_t(gfx::TextureAddress::Wrap));

  Pass(layer);
  const auto ball = DrawsOf(DX_V::PTT::kFVF);
  // Refraction, highlight A, highlight B (our pictures), mask.
  ASSERT_EQ(ball.size(), 4u);
  const gfx::DeviceState& refract = ball[0].state;
  EXPECT_EQ(refract.Stage(0, gfx::TextureStageState::ColorOp), uint32_t(gfx::TextureOp::BumpEnvMap));
  EXPECT_EQ(refract.textures[0], layer.BumpMap());
  EXPECT_EQ(refract.textures[1], layer.CaptureTargets().Current());
  // Texture coordinates are generated from the camera-space position, and the Texture1 matrix
  // turns that position into a place in the captured slide. The low bits keep the coordinate set's
  // index.
  EXPECT_EQ(refract.Stage(1, gfx::TextureStageState::TexCoordIndex), gfx::TexCoordCameraSpacePosition | 1u);
  EXPECT_EQ(refract.Stage(1, gfx::TextureStageState::TextureTransformFlags), uint32_t(gfx::TextureTransformCount2));
  EXPECT_FALSE(refract.Render(gfx::RenderState::AlphaBlendEnable));
  const math::Matrix& t = refract.Transform(gfx::TransformState::Texture1);
  // n = P2.33 x |E| x M + P2.34 with the picture's aspect.
  const math::Matrix p2 = math::PerspectiveFovLH(math::kPi / 4, 1280.0f / 720.0f, 1.0f, 3000.0f);
  // Two coordinates are passed without a projective divide, so the division by depth has to be
  // part of the matrix. That works because the flat quad lies at one distance; the magnifier M
  // enlarges the divisor and thereby narrows the part of the capture seen through the ball.
  const float n = p2.m[2][2] * std::fabs(layer.EyeZ()) * layer.Magnifier() + p2.m[2][3];
  // The halves here and the 0.5 in the fourth row map -1..1 to 0..1; the vertical one is negative
  // because texture v runs downwards.
  EXPECT_NEAR(t.m[0][0], p2.m[0][0] / n * 0.5f, 1e-7f);
  EXPECT_NEAR(t.m[1][1], p2.m[1][1] / n * -0.5f, 1e-7f);
  EXPECT_FLOAT_EQ(t.m[3][0], 0.5f);
  EXPECT_FLOAT_EQ(t.m[3][1], 0.5f);
  const auto quad = ball[0].Vertices<DX_V::PTT>();
  EXPECT_FLOAT_EQ(quad[0].x, -256.0f);
  EXPECT_FLOAT_EQ(quad[3].y, 256.0f);
  EXPECT_FLOAT_EQ(quad[0].v, 1.0f);

  for (int i : {1, 2}) {
    EXPECT_TRUE(ball[size_t(i)].state.Render(gfx::RenderState::AlphaBlendEnable));
    EXPECT_FALSE(ball[size_t(i)].state.textures[1]) << "stage 1 ends the chain";
    EXPECT_TRUE(ball[size_t(i)].state.textures[0]);
  }
  // Comes after the highlights, so that the background covers everything around the ball and
  // leaves the inside visible through the mask's clear circle.
  const gfx::DeviceState& mask = ball[3].state;
  EXPECT_EQ(mask.textures[0], layer.Mask());
  EXPECT_EQ(mask.textures[1], layer.Gradient());
  EXPECT_EQ(mask.Stage(0, gfx::TextureStageState::AlphaOp), uint32_t(gfx::TextureOp::SelectArg1));
  EXPECT_EQ(mask.Sampler(1, gfx::SamplerState::AddressV), uint32_t(gfx::TextureAddress::Clamp));
  // Clamp holds for the mask pass alone. Stage 1 has to be back at Wrap, as the reset set it,
  // because the next refraction relies on wrapping for its shifted capture.
  EXPECT_EQ(device.State().Sampler(1, gfx::SamplerState::AddressV), uint32_t(gfx::TextureAddress::Wrap));
  // The gradient fills the screen (zoom 1): the mask pass maps the ball's
  // points to where the screen shows them, at the ball's distance without
  // the magnifier.
  EXPECT_FLOAT_EQ(layer.ZoomX(), 1.0f);
  // The divisor of the refraction with M taken as 1, so the background around the ball lines up
  // with the screen and is not magnified.
  const float plain = p2.m[2][2] * std::fabs(layer.EyeZ()) + p2.m[2][3];
  const math::Matrix& tm = mask.Transform(gfx::TransformState::Texture1);
  EXPECT_NEAR(tm.m[0][0], p2.m[0][0] / plain * 0.5f, 1e-7f);
  EXPECT_NEAR(tm.m[1][1], p2.m[1][1] / plain * -0.5f, 1e-7f);
  EXPECT_FLOAT_EQ(tm.m[3][0], 0.5f);
  EXPECT_FALSE(device.State().textures[0]) << "texture 0 is let go";

  // Switched off, the highlights are not drawn; the stand is when asked for.
  layer.ShowHighlightA().SetValue(0);
  layer.ShowHighlightB().SetValue(0);
  layer.ShowStand().SetValue(1);
  Pass(layer);
  const auto again = DrawsOf(DX_V::PTT::kFVF);
  // Four passes less two highlights plus the stand. The stand comes last, so the mask cannot cover
  // it.
  ASSERT_EQ(again.size(), 3u);
  const auto stand = again[2].Vertices<DX_V::PTT>();
  EXPECT_FLOAT_EQ(stand[0].x, -230.4f);
  EXPECT_FLOAT_EQ(stand[3].y, -185.61412f);
}

TEST_F(GlassBall, TheBallsOffsetShiftsTheCaptureAndEachPassFollowsItsOwnPicture) {
  // A picture more than twice as wide as tall (q = 3), the ball off centre,
  // over a 4:3 background picture on a 16:9 view.
  ZQ_GlassBallLight layer;
  layer.GetMotion().SetValue(ZQ_GlassBallLight::kStill);
  layer.BallOffset().SetValue({40, -30});
  layer.BackgroundMode().SetValue(ZQ_GlassBallLight::kPictureBackground);
  // The true aspect is 2200 / 720 = 3.06 while q is 3, so the checks below can tell a shift
  // divided by q from a scale divided by the aspect.
  Start(layer, 2200, 720);
  layer.SetBackgroundPicture(Picture(device.CreateTexture(4, 4, 1, 0, gfx::Format::A8R8G8B8), 960, 720));
  Pass(layer);
  const auto ball = DrawsOf(DX_V::PTT::kFVF);
  ASSERT_EQ(ball.size(), 4u);

  const double E = layer.EyeZ(), M = layer.Magnifier(), fx = layer.FracX(), fy = layer.FracY();
  const double zx = layer.ZoomX(), zy = layer.ZoomY(), bw = kW, bh = kH;
  // The offset is measured from the left edge of a field 500 wide, zoomed, and taken back to the
  // centre. With zoom 1 and no OffX, 40 gives 290 - 250 = 40, which is then scaled by the eye's
  // distance relative to 600, the output's aspect and the horizontal fraction.
  const double xo = ((40 + 250) * zx - 250 + layer.OffX() * 500 / bw / fx) * (E / -600) * (1280.0 / 720.0) * fx;
  // E is negative, so E / 600 turns the sign: screen offsets grow downwards and world y upwards,
  // and -30 ends up above the centre.
  const double yo = ((-30 + 250) * zy - 250 + layer.OffY() * 500 / bh / fy) * (E / 600) * fy;
  // With an offset near zero the shift checks below would pass even if no shift were applied.
  ASSERT_GT(std::fabs(xo), 10.0);
  const math::Matrix& world = ball[0].state.Transform(gfx::TransformState::World);
  EXPECT_NEAR(world.m[3][0], xo, 1e-3);
  EXPECT_NEAR(world.m[3][1], yo, 1e-3);

  // The refraction shifts the capture by the ball's offset over q, and
  // magnifies it with the picture's aspect.
  const double S = 1.5, tu = -(xo / bw) * S / 3.0, tv = (yo / bh) * S;
  const math::Matrix& refract = ball[0].state.Transform(gfx::TransformState::Texture1);
  // Only the fraction of the horizontal shift is kept: -0.25 would become 0.75 and, with the
  // centre added, 1.25. Stage 1 wraps, so leaving out whole widths changes nothing on the screen.
  // The vertical shift is not reduced.
  EXPECT_NEAR(refract.m[3][0], tu - std::floor(tu) + 0.5, 1e-5);
  EXPECT_NEAR(refract.m[3][1], tv + 0.5, 1e-5);
  // P2 of a 45 degree view from 1 to 3000: P2.11 = cot(pi / 8) / a2,
  // P2.33 = 3000 / 2999, P2.34 = 1.
  const double cot = 1.0 / std::tan(std::acos(-1.0) / 8.0), p33 = 3000.0 / 2999.0;
  const double n = p33 * std::fabs(E) * M + 1.0;
  EXPECT_NEAR(refract.m[0][0], cot / (2200.0 / 720.0) / n * 0.5, 1e-6);

  // The mask pass maps the ball onto the background picture with its own
  // aspect, at the ball's distance.
  const math::Matrix& mask = ball[3].state.Transform(gfx::TransformState::Texture1);
  const double plain = p33 * std::fabs(E) + 1.0;
  // Differs from the refraction in three ways: the aspect is the background picture's 960 / 720,
  // the magnifier is absent, and the result is divided by the horizontal zoom.
  EXPECT_NEAR(mask.m[0][0], cot / (960.0 / 720.0) / plain * 0.5 / zx, 1e-6);
}

TEST_F(GlassBall, RockingFollowsTheSharedMotionWhichEveryLayerContinues) {
  ZQ_GlassBallLight a;
  a.Speed().SetValue(100);  // 3.0: T grows by 0.1875 a second
  Start(a);
  // Speed 100 gives 3.0, and 3.0 x 0.0625 = 0.1875, so a step of 1 / perSecond moves T by exactly
  // 1. The rock values follow cos(pi T): 1 at 0, -1 at 1, and 1 again when T returns to 0 after 2.
  const double perSecond = double(a.Speed().Result()) * 0.0625;
  a.Update(10.0);
  EXPECT_DOUBLE_EQ(ZQ_GlassBallLight::SharedMotion(), 0.0) << "the first time seen starts the motion";
  EXPECT_NEAR(a.RockValue(), 1.0f, 1e-5f);
  a.Update(10.0 + 1.0 / perSecond);
  EXPECT_NEAR(ZQ_GlassBallLight::SharedMotion(), 1.0, 1e-9);
  EXPECT_NEAR(a.RockValue(), -1.0f, 1e-5f);
  a.Update(10.0 + 2.0 / perSecond);
  EXPECT_NEAR(a.RockValue(), 1.0f, 1e-5f);
  EXPECT_LT(ZQ_GlassBallLight::SharedMotion(), 2.0) << "kept in [0, 2)";

  // A second layer takes the motion over where the first left it.
  ZQ_GlassBallLight b;
  b.Speed().SetValue(100);
  Start(b);
  const double before = ZQ_GlassBallLight::SharedMotion();
  // Half a unit after the first layer's last update, though this layer has never been updated: the
  // last time seen is shared along with T. The fmod below is needed because rounding may have left
  // T just under 2 instead of at 0.
  b.Update(10.0 + 2.5 / perSecond);
  EXPECT_NEAR(ZQ_GlassBallLight::SharedMotion(), std::fmod(before + 0.5, 2.0), 1e-6);
  EXPECT_NEAR(b.RockValue(), 0.0f, 1e-5f);

  // Days of play, and time running backwards, stay in range.
  b.Update(3.0e5);
  // A jump of days forward and then back again; neither may push T out of its range.
  b.Update(2.0e5);
  EXPECT_GE(ZQ_GlassBallLight::SharedMotion(), 0.0);
  EXPECT_LT(ZQ_GlassBallLight::SharedMotion(), 2.0);

  // Still: no rock, and the motion waits.
  b.GetMotion().SetValue(ZQ_GlassBallLight::kStill);
  // Compared exactly, since a still layer must not touch the shared value at all.
  const double still = ZQ_GlassBallLight::SharedMotion();
  b.Update(2.5e5);
  EXPECT_EQ(b.RockValue(), 0.0f);
  EXPECT_EQ(ZQ_GlassBallLight::SharedMotion(), still);
}

TEST_F(GlassBall, ScrollingMovesTheCaptureByHalfTheMotionInWidths) {
  for (int motion : {ZQ_GlassBallLight::kScrollLeft, ZQ_GlassBallLight::kScrollRight}) {
    SCOPED_TRACE(motion);
    // The motion outlives the layer, so without this the second direction would start at T = 0.5
    // instead of 0.
    ZQ_GlassBallLight::ResetSharedMotion();
    ZQ_GlassBallLight layer;
    layer.GetMotion().SetValue(motion);
    layer.Speed().SetValue(100);
    Start(layer);
    const double perSecond = double(layer.Speed().Result()) * 0.0625;
    layer.Update(0.0);
    layer.Update(0.5 / perSecond);  // T = 0.5: a quarter of a width
    // Half of T is the share of a width moved: 0.25 to the right, or 1 - 0.25 = 0.75 for the left.
    // The second copy lies one width before the first, so for 0.25 they span -0.75 to 0.25 and
    // 0.25 to 1.25 and leave no gap.
    const float f = motion == ZQ_GlassBallLight::kScrollLeft ? 0.75f : 0.25f;
    const float w = float(layer.CaptureTargets().Width());
    const float lefts[2] = {w * f, w * (f - 1.0f)};
    for (int i = 0; i < 2; ++i) {
      // In the strip order used for screen quads, vertex 1 is the top left corner and vertex 2 the
      // bottom right, so these two give the whole rectangle.
      const auto* v = reinterpret_cast<const DX_V::RhwCT*>(layer.ScrollQuads()[size_t(i)].vertices.buffer->Data());
      EXPECT_NEAR(v[1].x, lefts[i], 1e-2f) << i;
      EXPECT_NEAR(v[2].x, lefts[i] + w, 1e-2f) << i;
      EXPECT_FLOAT_EQ(v[2].y, float(layer.CaptureTargets().Height()));
      EXPECT_FLOAT_EQ(v[2].u, 1.0f);
    }
    EXPECT_EQ(layer.RockValue(), 0.0f);
    // Both draw the slide drawn so far into the other target.
    Pass(layer);
    const auto screen = DrawsOf(DX_V::RhwCT::kFVF);
    ASSERT_GE(screen.size(), 3u);
    EXPECT_EQ(screen[0].state.textures[0], screen[1].state.textures[0]);
    // A target cannot be read while it is drawn into, so the scrolled copy goes to the other one,
    // which is then the current capture for the refraction.
    EXPECT_NE(screen[0].state.textures[0], layer.CaptureTargets().Current());
  }
}

TEST_F(GlassBall, EmptySizesGiveFiniteCamerasAndVertices) {
  // Empty picture, empty background, empty view, then all three at once. The aspects, fractions
  // and zooms divide by these sizes, so each one needs its own fallback; both background modes are
  // tried because they lay out differently.
  const struct {
    uint32_t picW, picH, backW, backH;
    float viewW, viewH;
  } cases[] = {{0, 0, 960, 720, 1280, 720}, {1280, 0, 0, 0, 1280, 720}, {720, 1280, 960, 720, 0, 0},
               {0, 0, 0, 0, 0, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.picW << "x" << c.picH << " " << c.backW << "x" << c.backH << " " << c.viewW);
    for (int mode : {0, 1}) {
      ZQ_GlassBallLight layer;
      layer.BackgroundMode().SetValue(mode);
      Start(layer, c.picW, c.picH);
      layer.SetBackgroundPicture(Picture(device.CreateTexture(4, 4, 1, 0, gfx::Format::A8R8G8B8), c.backW, c.backH));
      layer.SetViewRect(Rect(c.viewW, c.viewH));
      layer.Update(1.0);
      EXPECT_TRUE(std::isfinite(layer.EyeZ()) && std::isfinite(layer.Magnifier()));
      EXPECT_TRUE(std::isfinite(layer.FracX()) && std::isfinite(layer.FracY()));
      Pass(layer);
      ASSERT_FALSE(device.Draws().empty());
      for (const auto& d : device.Draws()) {
        for (auto s : {gfx::TransformState::World, gfx::TransformState::View, gfx::TransformState::Projection,
                       gfx::TransformState::Texture1})
          EXPECT_TRUE(Finite(d.state.Transform(s))) << gfx::ToString(s);
        // Every position (the first floats of each vertex; colours follow).
        const uint32_t floats = d.state.fvf == DX_V::RhwC::kFVF || d.state.fvf == DX_V::RhwCT::kFVF ? 4 : 3;
        // Pre-transformed vertices have four position floats, the others three. Reading further
        // would take a colour for a float, and opaque white, 0xFFFFFFFF, is a NaN by its bits.
        for (uint32_t v = 0; v < d.vertexCount; ++v)
          for (uint32_t k = 0; k < floats; ++k) {
            float f;
            std::memcpy(&f, d.vertices.data() + size_t(v) * d.stride + 4 * k, 4);
            EXPECT_TRUE(std::isfinite(f)) << "fvf " << d.state.fvf << " vertex " << v;
          }
      }
    }
  }
}

TEST_F(GlassBall, ACaptureStylePushKeepsTheLayoutAndAPopReturnsToIt) {
  ZQ_GlassBallLight layer;
  PictureBackground(layer);
  const float e = layer.EyeZ(), fx = layer.FracX();
  const QuadVertexSet view = layer.ViewRect();
  // A push for a capture changes the target but not the layout, so the values are compared exactly
  // after the pop; nothing may have been recomputed.
  layer.PushRenderTarget(256, 256, kPictureCapture);
  EXPECT_TRUE(layer.InTarget());
  layer.PopRenderTarget();
  EXPECT_FALSE(layer.InTarget());
  EXPECT_EQ(layer.EyeZ(), e);
  EXPECT_EQ(layer.FracX(), fx);

  // A push in a picture position lays the ball out for the target; the pop
  // lays it out again for the layer's own view.
  layer.PushRenderTarget(400, 400, 2);
  // The square target gives different fractions from the 16:9 view. After the pop the layout is
  // computed afresh from the saved view and position mode, hence the float comparisons for the
  // results.
  EXPECT_EQ(layer.PositionMode(), 2);
  EXPECT_NE(layer.FracX(), fx);
  layer.PopRenderTarget();
  EXPECT_EQ(layer.ViewRect(), view);
  EXPECT_EQ(layer.PositionMode(), 1);
  EXPECT_FLOAT_EQ(layer.FracX(), fx);
  EXPECT_FLOAT_EQ(layer.EyeZ(), e);
}

// --- records ------------------------------------------------------------------------

Bytes& Link(Bytes& b, const std::u16string& name, int64_t id) { return b.Str(name).U64(uint64_t(id)); }

// Links to highlight A, highlight B, the stand and the background, then speed, offset, size 80,
// magnification 60, the flags for A, B and stand, background mode, motion, and the two gradient
// colours. Flag A is 0 and the stand flag 1, the reverse of the defaults, so a skipped field does
// not go unnoticed.
Bytes Record(uint32_t version, uint32_t speed) {
  Bytes b;
  b.Header(u"ZQ_GlassBallLight", version);
  Link(b, u"pictures.dll", 11);
  Link(b, u"pictures.dll", 12);
  Link(b, u"common_res.dll", 184);
  Link(b, u"pictures.dll", 14);
  b.U32(speed).I32(-40).I32(25).U32(80).U32(60).I32(0).I32(1).I32(1).I32(1).I32(2);
  b.U32(0x00102030).U32(0x00A0B0C0);
  return LayerBaseRecord(b);
}

// EXPECT is used because an ASSERT cannot stand in a function that returns a value. Null means
// that the record gave another class.
std::unique_ptr<ZQ_GlassBallLight> ReadLayer(const Bytes& b) {
  FixtureReader r(b);
  std::unique_ptr<ZQ_2D_Light> layer = r.ar.Read2DLight();
  EXPECT_EQ(r.in.BytesLeft(), 0u);
  return std::unique_ptr<ZQ_GlassBallLight>(dynamic_cast<ZQ_GlassBallLight*>(layer.release()));
}

TEST_F(GlassBall, DefaultsNameTheModulesPicturesAndRock) {
  ZQ_GlassBallLight layer;
  EXPECT_EQ(layer.HighlightA().Key(), (FileLinkKey{u"common_res.dll", 58}));
  EXPECT_EQ(layer.HighlightB().Key(), (FileLinkKey{u"common_res.dll", 59}));
  EXPECT_EQ(layer.StandImage().Key(), (FileLinkKey{u"common_res.dll", 184}));
  EXPECT_EQ(layer.BackgroundImage().Key(), (FileLinkKey{u"common_res.dll", 5}));
  EXPECT_EQ(layer.Speed().Value(), 33u);
  // 33 x 0.03 = 0.99; the record tests use the same factor, 70 x 0.03 = 2.1.
  EXPECT_FLOAT_EQ(layer.Speed().Result(), 0.99f);
  EXPECT_EQ(layer.BallOffset().Value(), (IntPoint{0, 0}));
  EXPECT_EQ(layer.BallSize().Value(), 100u);
  EXPECT_EQ(layer.Magnification().Value(), 0u);
  EXPECT_EQ(layer.ShowHighlightA().Value(), 1);
  EXPECT_EQ(layer.ShowHighlightB().Value(), 1);
  EXPECT_EQ(layer.ShowStand().Value(), 0);
  EXPECT_EQ(layer.BackgroundMode().Value(), 0);
  EXPECT_EQ(layer.GetMotion().Value(), ZQ_GlassBallLight::kRock);
  EXPECT_TRUE(layer.NeedsSceneCapture());
}

TEST_F(GlassBall, VersionTwoReadsEveryFieldAndWritesAsRead) {
  const Bytes b = Record(2, 70);
  auto layer = ReadLayer(b);
  ASSERT_TRUE(layer);
  EXPECT_EQ(layer->HighlightA().Key(), (FileLinkKey{u"pictures.dll", 11}));
  EXPECT_EQ(layer->BackgroundImage().Key(), (FileLinkKey{u"pictures.dll", 14}));
  EXPECT_EQ(layer->Speed().Value(), 70u);
  EXPECT_FLOAT_EQ(layer->Speed().Result(), 2.1f) << "the speed takes effect at once";
  EXPECT_EQ(layer->BallOffset().Value(), (IntPoint{-40, 25}));
  EXPECT_EQ(layer->BallSize().Value(), 80u);
  EXPECT_EQ(layer->Magnification().Value(), 60u);
  EXPECT_EQ(layer->ShowHighlightA().Value(), 0);
  EXPECT_EQ(layer->ShowStand().Value(), 1);
  EXPECT_EQ(layer->BackgroundMode().Value(), 1);
  EXPECT_EQ(layer->GetMotion().Value(), 2);
  EXPECT_EQ(layer->GradientTop().Value(), 0x00102030u);
  EXPECT_EQ(layer->GradientBottom().Value(), 0x00A0B0C0u);
  EXPECT_EQ(layer->ImageLink().Key(), (FileLinkKey{u"common_res.dll", 5}));
  // Uses a version 2 record because the bytes, version number included, must match what Save
  // writes.
  RoundTrip rt;
  ASSERT_TRUE(layer->Save(rt.writer));
  EXPECT_EQ(rt.out.Bytes(), b.Data());
}

TEST_F(GlassBall, OlderVersionsKeepTheirSpeedOnTodaysScale) {
  // A version-0 layer as a document stores it, written out by hand.
  Bytes v0;
  // Spelled out without Header and Str, so a mistake shared by those helpers and the reader cannot
  // hide. The byte before each text is its length in 16-bit units: 17 for the class name, 14 for
  // the module.
  v0.U8(0xFF).U8(0xFE).U8(0xFF).U8(17).Units(u"ZQ_GlassBallLight").U32(0);
  for (int64_t id : {58, 59, 184, 5}) v0.U8(0xFF).U8(0xFE).U8(0xFF).U8(14).Units(u"common_res.dll").U64(uint64_t(id));
  // Same field order as in Record: speed 60, no offset, size 100, magnification 0, both highlights
  // on, no stand, gradient mode, motion 3, black gradient.
  v0.U32(60).U32(0).U32(0).U32(100).U32(0).U32(1).U32(1).U32(0).U32(0).U32(3).U32(0).U32(0);
  LayerBaseRecord(v0);
  auto layer = ReadLayer(v0);
  ASSERT_TRUE(layer);
  EXPECT_EQ(layer->Speed().Value(), 73u) << "floor(120 / 3) + 33";
  EXPECT_FLOAT_EQ(layer->Speed().Result(), 73 * 0.03f);
  EXPECT_EQ(layer->GetMotion().Value(), 3);

  // Versions below 2 convert by floor(2 x stored / 3) + 33, so 0 becomes 33. The largest stored
  // value shows that the doubling must not wrap at 32 bits: 8589934590 / 3 + 33 = 2863311563. From
  // version 2 on the number is taken as it stands.
  const struct {
    uint32_t version, stored, read;
  } cases[] = {{1, 60, 73}, {1, 0, 33}, {1, 0xFFFFFFFFu, 2863311563u}, {2, 0, 0}, {5, 60, 60}};
  for (const auto& c : cases) {
    auto read = ReadLayer(Record(c.version, c.stored));
    ASSERT_TRUE(read);
    EXPECT_EQ(read->Speed().Value(), c.read) << c.version << " " << c.stored;
  }
}

TEST_F(GlassBall, DamagedRecordsFailToRead) {
  // Both ways of reading the speed are covered, the plain one of version 2 and the converted one
  // of version 0.
  ExpectEveryTruncationFails(Record(2, 33), RecordKind::Light);
  ExpectEveryTruncationFails(Record(0, 60), RecordKind::Light);
}

}  // namespace
