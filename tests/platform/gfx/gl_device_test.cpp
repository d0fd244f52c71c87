// Pixel tests of GlDevice, headless through EGL on tiny targets.
#include <gtest/gtest.h>

#include <epoxy/gl.h>

#include <cstring>
#include <thread>

#include "platform/gfx/image.h"
#include "platform/gfx/image_write.h"
#include "tests/platform/gfx/gl_test_util.h"

using namespace gfx;
using namespace gfx_test;

namespace {

// Each test gets its own fixture object, and so its own 16x16 device: states, bindings and a
// simulated loss in one test do not reach the next.
class GlDeviceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dev = MakeDevice(16, 16);
    // A fatal failure in SetUp makes googletest skip the test body, which is why the tests use dev
    // without checking it again.
    ASSERT_TRUE(dev);
    // The layer's fixed states: no depth, no lighting.
    dev->SetRenderState(RenderState::ZEnable, false);
    dev->SetRenderState(RenderState::Lighting, false);
  }
  // Reads the back buffer whatever target is bound at the moment. A test that draws into another
  // target reads that surface through ReadPixels instead.
  Pixels Back() { return dev->ReadPixels(*dev->GetBackBuffer()); }

  // The fixture outlives the locals of a test body, so textures and buffers made there are
  // released while the device still exists.
  std::unique_ptr<GlDevice> dev;
};

TEST_F(GlDeviceTest, ClearFillsTheTargetAndReadsBackRgba) {
  dev->Clear(ClearTarget, 0xFF102030, 1.0f);
  Pixels p = Back();
  ASSERT_EQ(p.width, 16u);
  ASSERT_EQ(p.height, 16u);
  // The clear colour is packed as 0xAARRGGBB, while the read-back bytes start with red: 0xFF102030
  // gives 0x10, 0x20, 0x30. At() packs a pixel back into the first form.
  EXPECT_EQ(p.rgba[0], 0x10);
  EXPECT_EQ(p.rgba[1], 0x20);
  EXPECT_EQ(p.rgba[2], 0x30);
  EXPECT_EQ(p.At(15, 15), 0xFF102030u);
  // A read-back target written as PNG decodes to the same pixels.
  DecodedImage img;
  std::string err;
  // PNG is lossless, so the round trip is compared byte for byte, alpha included, with no
  // tolerance.
  ASSERT_TRUE(DecodeImage(EncodePng(p), &img, &err)) << err;
  EXPECT_EQ(img.pixels.rgba, p.rgba);
}

// The device's own calls leave no GL error; one made outside it is reported
// once.
TEST_F(GlDeviceTest, TakeGlErrorReportsTheFirstErrorOnce) {
  dev->Clear(ClearTarget, 0xFF000000, 1.0f);
  Back();
  // Reading takes the error away as well, so this check also gives the failing calls below a clean
  // start.
  EXPECT_EQ(dev->TakeGlError(), 0u) << "the device's own calls make none";
  // A texture name never made cannot be bound in a core context (and a
  // failed call changes no binding).
  glBindTexture(GL_TEXTURE_2D, 0x7FFFFFF0u);
  // A second failing call before the error is read. Both raise the same code, and one take must
  // leave nothing behind for the check after it.
  glBindTexture(GL_TEXTURE_2D, 0x7FFFFFF1u);
  EXPECT_EQ(dev->TakeGlError(), uint32_t(GL_INVALID_OPERATION));
  EXPECT_EQ(dev->TakeGlError(), 0u);
}

// The picture's top-left corner shows at the top-left of the target, whether
// drawn pre-transformed or through WORLD x VIEW x PROJECTION.
TEST_F(GlDeviceTest, PictureCornersKeepTheirPlaces) {
  // As the checks below show, the picture is red at the top left, green at the top right, blue at
  // the bottom left and white at the bottom right. Four different colours tell a vertical flip, a
  // mirror image and a half turn apart.
  auto tex = CornerTexture(*dev);
  for (bool transformed : {false, true}) {
    SCOPED_TRACE(transformed ? "transformed" : "pre-transformed");
    dev->Clear(ClearTarget, 0xFF000000, 1.0f);
    dev->SetTexture(0, tex);
    if (transformed) {
      // Picture coordinates to pixels, as the render context sets them up.
      dev->SetTransform(TransformState::World, math::Matrix::Identity());
      dev->SetTransform(TransformState::View, math::Matrix::Identity());
      // Passing 16 as bottom and 0 as top makes y run downwards: picture point (0, 0) lands at the
      // top-left of clip space (-1, 1), and (16, 16) at the bottom-right (1, -1).
      dev->SetTransform(TransformState::Projection, math::OrthoOffCenterLH(0, 16, 16, 0, -5000, 5000));
      // Strip order is bottom-left, top-left, bottom-right, top-right, so the two triangles share
      // the diagonal. v is 1 at y = 16 and 0 at y = 0, which puts the first row of the picture at
      // the top.
      std::vector<XyzTex> q = {{0, 16, 0, 0, 1}, {0, 0, 0, 0, 0}, {16, 16, 0, 1, 1}, {16, 0, 0, 1, 0}};
      DrawStrip(*dev, MakeBuffer(*dev, q, kXyzTex), kXyzTex, sizeof(XyzTex));
    } else {
      // The white diffuse colour leaves the texture's colours unchanged when stage 0 multiplies
      // the two.
      DrawStrip(*dev, MakeBuffer(*dev, RhwQuad(0, 0, 16, 16, 0xFFFFFFFF), kRhwColorTex), kRhwColorTex,
                sizeof(RhwColorTex));
    }
    Pixels p = Back();
    EXPECT_EQ(p.At(1, 1), 0xFFFF0000u);
    EXPECT_EQ(p.At(14, 1), 0xFF00FF00u);
    EXPECT_EQ(p.At(1, 14), 0xFF0000FFu);
    EXPECT_EQ(p.At(14, 14), 0xFFFFFFFFu);
  }
}

// A target sampled as a texture shows the same way up as a picture.
TEST_F(GlDeviceTest, RenderTargetRoundTripKeepsCorners) {
  auto tex = CornerTexture(*dev);
  auto rt = dev->CreateTexture(16, 16, 1, UsageRenderTarget, Format::A8R8G8B8);
  ASSERT_TRUE(rt);
  // Kept so that the back buffer can be bound again for the second pass.
  auto saved = dev->GetRenderTarget(0);
  ASSERT_TRUE(dev->SetRenderTarget(0, rt->GetSurfaceLevel(0)));
  dev->SetDepthStencilSurface(nullptr);
  dev->Clear(ClearTarget, 0xFF000000, 1.0f);
  dev->SetTexture(0, tex);
  DrawStrip(*dev, MakeBuffer(*dev, RhwQuad(0, 0, 16, 16, 0xFFFFFFFF), kRhwColorTex), kRhwColorTex,
            sizeof(RhwColorTex));
  // The first pass is checked in the target itself. GL counts rows from the bottom, and two wrong
  // flips, one in drawing and one in sampling, would cancel out in the final picture.
  Pixels inTarget = dev->ReadPixels(*rt->GetSurfaceLevel(0));
  EXPECT_EQ(inTarget.At(1, 1), 0xFFFF0000u);
  EXPECT_EQ(inTarget.At(14, 14), 0xFFFFFFFFu);

  // The target has to be unbound before it is sampled: in GL, reading a texture while drawing into
  // it gives undefined results.
  dev->SetRenderTarget(0, saved);
  dev->Clear(ClearTarget, 0xFF000000, 1.0f);
  dev->SetTexture(0, rt);
  DrawStrip(*dev, MakeBuffer(*dev, RhwQuad(0, 0, 16, 16, 0xFFFFFFFF), kRhwColorTex), kRhwColorTex,
            sizeof(RhwColorTex));
  Pixels p = Back();
  EXPECT_EQ(p.At(1, 1), 0xFFFF0000u);
  EXPECT_EQ(p.At(14, 1), 0xFF00FF00u);
  EXPECT_EQ(p.At(1, 14), 0xFF0000FFu);
  EXPECT_EQ(p.At(14, 14), 0xFFFFFFFFu);
}

TEST_F(GlDeviceTest, ClearKeepsToTheViewport) {
  dev->Clear(ClearTarget, 0xFF000000, 1.0f);
  // The rectangle starts at (2, 3) and is 4 wide and 5 high, so it covers x 2 to 5 and y 3 to 7.
  // The checks take its first and last pixel and the neighbours just outside. If rows were counted
  // from the bottom it would cover rows 8 to 12, and (2, 3) would stay black.
  dev->SetViewport(Viewport{2, 3, 4, 5, 0, 1});
  dev->SetRenderState(RenderState::ColorWriteEnable, 0);  // clears ignore the write mask
  dev->Clear(ClearTarget, 0xFF00FF00, 1.0f);
  Pixels p = Back();
  EXPECT_EQ(p.At(1, 3), 0xFF000000u);
  EXPECT_EQ(p.At(2, 3), 0xFF00FF00u);
  EXPECT_EQ(p.At(5, 7), 0xFF00FF00u);
  EXPECT_EQ(p.At(6, 7), 0xFF000000u);
  EXPECT_EQ(p.At(5, 8), 0xFF000000u);
}

TEST_F(GlDeviceTest, SettingARenderTargetResetsTheViewport) {
  // A small viewport that would miss both corners checked below if it stayed in force after the
  // target changes.
  dev->SetViewport(Viewport{2, 2, 4, 4, 0, 1});
  auto rt = dev->CreateTexture(8, 4, 1, UsageRenderTarget, Format::A8R8G8B8);
  dev->SetRenderTarget(0, rt->GetSurfaceLevel(0));
  // The new viewport is the size of the 8x4 target, not that of the 16x16 back buffer. The clear,
  // which keeps to the viewport, then reaches (0, 0) and (7, 3).
  EXPECT_EQ(dev->GetViewport(), (Viewport{0, 0, 8, 4, 0, 1}));
  dev->Clear(ClearTarget, 0xFF00FF00, 1.0f);
  Pixels p = dev->ReadPixels(*rt->GetSurfaceLevel(0));
  EXPECT_EQ(p.At(0, 0), 0xFF00FF00u);
  EXPECT_EQ(p.At(7, 3), 0xFF00FF00u);
}

// One blend set-up: a quad of colour quad is drawn over background with these factors and this
// operation. The name becomes the suffix of the test's name, so it must be unique and made of
// letters, digits or underscores.
struct BlendCase {
  const char* name;
  Blend src, dest;
  BlendOp op;
  Color background, quad, expected;
};

// Adds the case parameter to the device fixture. SetUp runs again for each case, so the blend
// states of one case are gone in the next.
class GlBlendTest : public GlDeviceTest, public ::testing::WithParamInterface<BlendCase> {};

TEST_P(GlBlendTest, BlendsAsConfigured) {
  const BlendCase& c = GetParam();
  dev->Clear(ClearTarget, c.background, 1.0f);
  dev->SetRenderState(RenderState::AlphaBlendEnable, true);
  dev->SetRenderState(RenderState::SrcBlend, c.src);
  dev->SetRenderState(RenderState::DestBlend, c.dest);
  dev->SetRenderState(RenderState::BlendOp, c.op);
  // Modulate would square the colour (diffuse x current); take it as it is.
  dev->SetTextureStageState(0, TextureStageState::ColorOp, TextureOp::SelectArg1);
  // Alpha has to come from the vertices as well as the colour, because the SrcAlpha and
  // InvSrcAlpha factors are computed from it.
  dev->SetTextureStageState(0, TextureStageState::ColorArg1, TextureArg::Diffuse);
  dev->SetTextureStageState(0, TextureStageState::AlphaArg1, TextureArg::Diffuse);
  std::vector<RhwColor> q = {{0, 16, 0, 1, c.quad}, {0, 0, 0, 1, c.quad}, {16, 16, 0, 1, c.quad}, {16, 0, 0, 1, c.quad}};
  DrawStrip(*dev, MakeBuffer(*dev, q, kRhwColor), kRhwColor, sizeof(RhwColor));
  // Blending can change the stored alpha too. It is forced to opaque here so that the comparison
  // is about the colour channels.
  Color got = Back().At(8, 8) | 0xFF000000u;
  EXPECT_TRUE(Near(got, c.expected)) << std::hex << got << " expected " << c.expected;
}

// Worked through: alpha 0x80 is 128/255, about 0.502. InvSrcAlpha gives red 255 x 0.502 = 0x80 and
// blue 255 x 0.498 = 0x7F. One gives the same red, and the blue background stays whole at 0xFF.
// Max ignores the factors and takes the larger value per channel: 0x80 over 0x40, then 0x40 over
// 0x20 and over 0x10.
INSTANTIATE_TEST_SUITE_P(
    Blending, GlBlendTest,
    ::testing::Values(BlendCase{"InvSrcAlpha", Blend::SrcAlpha, Blend::InvSrcAlpha, BlendOp::Add, 0xFF0000FF,
                                0x80FF0000, 0xFF80007F},
                      BlendCase{"One", Blend::SrcAlpha, Blend::One, BlendOp::Add, 0xFF0000FF, 0x80FF0000,
                                0xFF8000FF},
                      BlendCase{"Max", Blend::One, Blend::One, BlendOp::Max, 0xFF404040, 0xFF802010, 0xFF804040}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(GlDeviceTest, PretransformedQuadCoversExactPixels) {
  dev->Clear(ClearTarget, 0xFF000000, 1.0f);
  // The colour operation is left alone here. Even if stage 0 multiplies the diffuse colour by
  // itself, white stays white, since a channel of 0 or 0xFF does not change when squared.
  dev->SetTextureStageState(0, TextureStageState::ColorArg1, TextureArg::Diffuse);
  dev->SetTextureStageState(0, TextureStageState::AlphaArg1, TextureArg::Diffuse);
  std::vector<RhwColor> q = {
      {2, 5, 0, 1, 0xFFFFFFFF}, {2, 1, 0, 1, 0xFFFFFFFF}, {6, 5, 0, 1, 0xFFFFFFFF}, {6, 1, 0, 1, 0xFFFFFFFF}};
  DrawStrip(*dev, MakeBuffer(*dev, q, kRhwColor), kRhwColor, sizeof(RhwColor));
  Pixels p = Back();
  for (uint32_t y = 0; y < 16; ++y)
    for (uint32_t x = 0; x < 16; ++x) {
      // The bounds are half open. Pixel centres lie on integer coordinates, so centres at x = 2
      // and y = 1 fall on the left and top edges and are filled, while those at x = 6 and y = 5
      // fall on the right and bottom edges and are not. That makes 4x4 pixels; a shift of one
      // pixel would fail along two sides.
      bool inside = x >= 2 && x < 6 && y >= 1 && y < 5;
      EXPECT_EQ(p.At(x, y), inside ? 0xFFFFFFFFu : 0xFF000000u) << x << "," << y;
    }
}

// Clip planes work in picture (world) coordinates: plane 0 keeps x >= 10,
// plane 1 keeps x <= 10.
TEST_F(GlDeviceTest, ClipPlanesCutAtX10) {
  // enable is a bit mask in which bit n switches on plane n: 1 is plane 0 and 2 is plane 1. The
  // last case sets plane 0 but enables none, so both sides must be drawn.
  struct Case {
    uint32_t enable;
    math::Vec4 plane;
    bool leftDrawn, rightDrawn;
  };
  // A point is kept where a*x + b*y + c*z + d >= 0. With (1, 0, 0, -10), x = 9 gives -1 and is
  // cut, while x = 15 gives 5 and stays. With (-1, 0, 0, 10) the signs are reversed.
  for (const Case& c : {Case{1, {1, 0, 0, -10}, false, true}, Case{2, {-1, 0, 0, 10}, true, false},
                        Case{0, {1, 0, 0, -10}, true, true}}) {
    SCOPED_TRACE(c.enable);
    dev->Clear(ClearTarget, 0xFF000000, 1.0f);
    dev->SetTransform(TransformState::Projection, math::OrthoOffCenterLH(0, 16, 16, 0, -5000, 5000));
    dev->SetTextureStageState(0, TextureStageState::ColorArg1, TextureArg::Diffuse);
    dev->SetTextureStageState(0, TextureStageState::AlphaArg1, TextureArg::Diffuse);
    // Picks the plane number that matches the mask: mask 2 is plane 1, and masks 1 and 0 use plane
    // 0.
    dev->SetClipPlane(c.enable == 2 ? 1 : 0, c.plane);
    dev->SetRenderState(RenderState::ClipPlaneEnable, c.enable);
    std::vector<XyzColor> q = {{0, 16, 0, 0xFFFFFFFF}, {0, 0, 0, 0xFFFFFFFF}, {16, 16, 0, 0xFFFFFFFF},
                               {16, 0, 0, 0xFFFFFFFF}};
    DrawStrip(*dev, MakeBuffer(*dev, q, kXyzColor), kXyzColor, sizeof(XyzColor));
    dev->SetRenderState(RenderState::ClipPlaneEnable, 0);
    Pixels p = Back();
    // Both planes must part the quad between pixels 9 and 10. Pixel 10 has its centre right on the
    // cut: it is the left edge of the piece 10 to 16, which is filled, and the right edge of the
    // piece 0 to 10, which is not.
    EXPECT_EQ(p.At(9, 8) == 0xFFFFFFFFu, c.leftDrawn);
    EXPECT_EQ(p.At(10, 8) == 0xFFFFFFFFu, c.rightDrawn);
    EXPECT_EQ(p.At(0, 8) == 0xFFFFFFFFu, c.leftDrawn);
    EXPECT_EQ(p.At(15, 8) == 0xFFFFFFFFu, c.rightDrawn);
  }
}

TEST_F(GlDeviceTest, CullModesOnBothWindings) {
  // The cull mode names the winding that is dropped, as seen on screen: CCW removes
  // counter-clockwise triangles and CW removes clockwise ones.
  struct Case {
    Cull cull;
    bool clockwise;
    bool drawn;
  };
  const Case cases[] = {{Cull::None, true, true}, {Cull::None, false, true}, {Cull::CCW, true, true},
                        {Cull::CCW, false, false}, {Cull::CW, true, false}, {Cull::CW, false, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(int(c.cull)) + (c.clockwise ? " cw" : " ccw"));
    dev->Clear(ClearTarget, 0xFF000000, 1.0f);
    dev->SetRenderState(RenderState::CullMode, c.cull);
    dev->SetTextureStageState(0, TextureStageState::ColorArg1, TextureArg::Diffuse);
    // One triangle: top-left, top-right, bottom-left is clockwise on screen.
    std::vector<RhwColor> t = {{0, 0, 0, 1, 0xFFFFFFFF}, {16, 0, 0, 1, 0xFFFFFFFF}, {0, 16, 0, 1, 0xFFFFFFFF}};
    // Swapping two corners reverses the winding but covers the same pixels, so the cull mode alone
    // decides whether the triangle shows.
    if (!c.clockwise) std::swap(t[1], t[2]);
    dev->SetFVF(kRhwColor);
    dev->SetStreamSource(0, MakeBuffer(*dev, t, kRhwColor), 0, sizeof(RhwColor));
    dev->DrawPrimitive(PrimitiveType::TriangleList, 0, 1);
    // Pixel (2, 2) lies well inside the triangle, whose long edge runs along x + y = 16.
    EXPECT_EQ(Back().At(2, 2) == 0xFFFFFFFFu, c.drawn);
  }
  // The same rules hold for transformed geometry (picture coordinates, y down).
  dev->SetTransform(TransformState::Projection, math::OrthoOffCenterLH(0, 16, 16, 0, -5000, 5000));
  dev->Clear(ClearTarget, 0xFF000000, 1.0f);
  // Has to be set again, as the last case of the loop left the mode at CW. This triangle is
  // clockwise on screen like the one above; if the downward y axis of the projection reversed the
  // winding test, it would vanish.
  dev->SetRenderState(RenderState::CullMode, Cull::CCW);
  std::vector<XyzColor> t = {{0, 0, 0, 0xFFFFFFFF}, {16, 0, 0, 0xFFFFFFFF}, {0, 16, 0, 0xFFFFFFFF}};
  dev->SetFVF(kXyzColor);
  dev->SetStreamSource(0, MakeBuffer(*dev, t, kXyzColor), 0, sizeof(XyzColor));
  dev->DrawPrimitive(PrimitiveType::TriangleList, 0, 1);
  EXPECT_EQ(Back().At(2, 2), 0xFFFFFFFFu);
}

TEST_F(GlDeviceTest, IndexedDrawAndUnboundTextureReadsWhite) {
  dev->Clear(ClearTarget, 0xFF000000, 1.0f);
  // Stage 0 modulates an unbound texture with the diffuse colour.
  std::vector<RhwColor> v = {
      {0, 16, 0, 1, 0xFF00FF00}, {0, 0, 0, 1, 0xFF00FF00}, {16, 16, 0, 1, 0xFF00FF00}, {16, 0, 0, 1, 0xFF00FF00}};
  // Six indices of two bytes each.
  auto ib = dev->CreateIndexBuffer(12, UsageWriteOnly, IndexFormat::Index16);
  auto* idx = static_cast<uint16_t*>(ib->Lock(0, 0));
  // The two triangles of a strip written out as a list. The second starts 2, 1 rather than 1, 2 so
  // that both keep the same winding and a cull mode treats them alike.
  const uint16_t pattern[6] = {0, 1, 2, 2, 1, 3};
  std::memcpy(idx, pattern, sizeof pattern);
  ib->Unlock();
  dev->SetFVF(kRhwColor);
  dev->SetStreamSource(0, MakeBuffer(*dev, v, kRhwColor), 0, sizeof(RhwColor));
  dev->SetIndices(ib);
  dev->DrawIndexedPrimitive(PrimitiveType::TriangleList, 0, 0, 4, 0, 2);
  // Green times white stays green. An unbound texture read as black, as plain GL commonly gives,
  // would leave black here.
  EXPECT_EQ(Back().At(8, 8), 0xFF00FF00u);
  // One clear and one draw with a single set of states must have built exactly one program.
  EXPECT_EQ(dev->FixedProgramCount(), 1u);
}

TEST_F(GlDeviceTest, DepthTestUsesTheDepthSurface) {
  // The fixture turned depth testing off, so it is turned on again here.
  dev->SetRenderState(RenderState::ZEnable, true);
  dev->SetTextureStageState(0, TextureStageState::ColorArg1, TextureArg::Diffuse);
  // Depth is cleared to 1, the farthest value, so the first quad passes the test wherever it lies.
  dev->Clear(ClearTarget | ClearZBuffer, 0xFF000000, 1.0f);
  auto near = RhwQuad(0, 0, 16, 16, 0xFFFF0000);
  for (auto& v : near) v.z = 0.2f;
  auto far = RhwQuad(0, 0, 16, 16, 0xFF00FF00);
  for (auto& v : far) v.z = 0.8f;
  DrawStrip(*dev, MakeBuffer(*dev, near, kRhwColorTex), kRhwColorTex, sizeof(RhwColorTex));
  // The farther quad is drawn last on purpose. Without a working depth test it would cover the
  // nearer one and the result would be green.
  DrawStrip(*dev, MakeBuffer(*dev, far, kRhwColorTex), kRhwColorTex, sizeof(RhwColorTex));
  EXPECT_EQ(Back().At(8, 8), 0xFFFF0000u);
}

TEST_F(GlDeviceTest, LossAndResetPath) {
  // Two kinds of resource go through the loss: this render target, which must be released before a
  // reset, and the ordinary texture, which may be kept.
  auto rt = dev->CreateTexture(8, 8, 1, UsageRenderTarget, Format::A8R8G8B8);
  auto picture = CornerTexture(*dev);
  dev->SimulateLoss();
  EXPECT_EQ(dev->TestCooperativeLevel(), DeviceStatus::NotReset);
  // While the device is lost, creation returns null and a read-back returns no pixels, so callers
  // have to expect both.
  EXPECT_FALSE(dev->CreateTexture(8, 8, 1, UsageRenderTarget, Format::A8R8G8B8));
  EXPECT_TRUE(dev->ReadPixels(*dev->GetBackBuffer()).rgba.empty());
  EXPECT_FALSE(dev->Reset()) << "a render target still exists";
  // Drops the test's reference to the target; the same Reset that was refused just above can now
  // go through.
  rt.reset();
  // The new size differs from the old 16x16, so the checks below can tell a rebuilt back buffer
  // and viewport from ones left over.
  ASSERT_TRUE(dev->Reset(20, 10));
  EXPECT_EQ(dev->TestCooperativeLevel(), DeviceStatus::Ok);
  EXPECT_EQ(dev->GetBackBufferDesc().width, 20u);
  EXPECT_EQ(dev->GetViewport(), (Viewport{0, 0, 20, 10, 0, 1}));
  // The fixture had set this state to false, so 1 shows that Reset put it back. Whoever resets the
  // device must set their own states again, as the next lines do.
  EXPECT_EQ(dev->GetRenderState(RenderState::ZEnable), 1u) << "states return to their defaults";
  // Ordinary textures survive and still draw.
  dev->SetRenderState(RenderState::ZEnable, false);
  dev->SetTexture(0, picture);
  DrawStrip(*dev, MakeBuffer(*dev, RhwQuad(0, 0, 20, 10, 0xFFFFFFFF), kRhwColorTex), kRhwColorTex,
            sizeof(RhwColorTex));
  EXPECT_EQ(Back().At(1, 1), 0xFFFF0000u);
}

TEST_F(GlDeviceTest, CopySurfaceStretchesIntoATarget) {
  auto tex = CornerTexture(*dev);
  auto rt = dev->CreateTexture(8, 8, 1, UsageRenderTarget, Format::A8R8G8B8);
  // Point filtering takes single texels without mixing them, so the corners can be compared
  // exactly after the change of size.
  ASSERT_TRUE(dev->CopySurface(*tex, *rt, TextureFilter::Point));
  Pixels p = dev->ReadPixels(*rt->GetSurfaceLevel(0));
  EXPECT_EQ(p.At(0, 0), 0xFFFF0000u);
  EXPECT_EQ(p.At(7, 7), 0xFFFFFFFFu);
  // The second copy goes the other way, from a target into an ordinary texture, and shrinks 8x8 to
  // 4x4. The top-right corner is checked because a flip, a mirror image or a half turn would each
  // bring another colour there.
  auto back = dev->CreateTexture(4, 4, 1, 0, Format::A8R8G8B8);
  ASSERT_TRUE(dev->CopySurface(*rt, *back, TextureFilter::Point));
  EXPECT_EQ(dev->ReadPixels(*back->GetSurfaceLevel(0)).At(3, 0), 0xFF00FF00u);
}

}  // namespace

namespace {

// Each texture format reads as the old device read it: X8 has opaque alpha,
// A8 is black with alpha, the signed formats give (u, v, 1, 1).
TEST(GlTextureFormats, SampleAsTheirFormat) {
  auto dev = MakeDevice(4, 4);
  ASSERT_TRUE(dev);
  auto rt = dev->CreateTexture(4, 4, 1, UsageRenderTarget, Format::A8R8G8B8);
  dev->SetRenderTarget(0, rt->GetSurfaceLevel(0));
  // With no depth surface bound there is nothing to test depth against, so ZEnable can be left as
  // it is.
  dev->SetDepthStencilSurface(nullptr);
  dev->SetRenderState(RenderState::Lighting, false);
  dev->SetTextureStageState(0, TextureStageState::ColorOp, TextureOp::SelectArg1);
  struct Case {
    Format format;
    std::vector<uint8_t> texel;
    Color expected;
  };
  // Texel bytes are in memory order, lowest byte first, so 33 22 11 80 is the colour 0x80112233.
  // The X8 case stores alpha 0 and must still read as 0xFF. In V8U8 the first byte is u: 0x7F is
  // +1, which gives full red, and v = 0 gives no green. In V16U16 u is 0 and v is 0x7FFF, or +1,
  // so red is empty and green is full.
  const Case cases[] = {
      {Format::A8R8G8B8, {0x33, 0x22, 0x11, 0x80}, 0x80112233},
      {Format::X8R8G8B8, {0x33, 0x22, 0x11, 0x00}, 0xFF112233},
      {Format::A8, {0x80}, 0x80000000},
      {Format::V8U8, {0x7F, 0x00}, 0xFFFF00FF},
      {Format::V16U16, {0x00, 0x00, 0xFF, 0x7F}, 0xFF00FFFF},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.format));
    auto t = dev->CreateTexture(1, 1, 1, 0, c.format);
    ASSERT_TRUE(t);
    LockedRect r = t->LockRect(0);
    // The texture is a single texel, so one copy of one to four bytes fills it and the row pitch
    // does not matter.
    std::memcpy(r.bits, c.texel.data(), c.texel.size());
    t->UnlockRect(0);
    dev->SetTexture(0, t);
    // Transparent black is none of the expected colours, so a draw that leaves no pixels fails in
    // all the cases.
    dev->Clear(ClearTarget, 0, 1.0f);
    DrawStrip(*dev, MakeBuffer(*dev, RhwQuad(0, 0, 4, 4, 0xFFFFFFFF), kRhwColorTex), kRhwColorTex,
              sizeof(RhwColorTex));
    EXPECT_TRUE(Near(dev->ReadPixels(*rt->GetSurfaceLevel(0)).At(2, 2), c.expected, 1))
        << std::hex << dev->ReadPixels(*rt->GetSurfaceLevel(0)).At(2, 2);
  }
}

TEST(GlIndices, ThirtyTwoBitIndicesAndBaseVertex) {
  auto dev = MakeDevice(8, 8);
  ASSERT_TRUE(dev);
  dev->SetRenderState(RenderState::ZEnable, false);
  dev->SetTextureStageState(0, TextureStageState::ColorArg1, TextureArg::Diffuse);
  // Two quads; the draw takes the second one through the base vertex.
  auto first = RhwQuad(0, 0, 4, 8, 0xFFFF0000);
  // The red quad covers the left half of the target and the green one the right half, so the place
  // and the colour both show which vertices were used.
  auto second = RhwQuad(4, 0, 8, 8, 0xFF00FF00);
  first.insert(first.end(), second.begin(), second.end());
  auto ib = dev->CreateIndexBuffer(24, UsageWriteOnly, IndexFormat::Index32);
  const uint32_t pattern[6] = {0, 1, 2, 2, 1, 3};
  std::memcpy(ib->Lock(0, 0), pattern, sizeof pattern);
  ib->Unlock();
  dev->Clear(ClearTarget, 0xFF000000, 1.0f);
  dev->SetFVF(kRhwColorTex);
  dev->SetStreamSource(0, MakeBuffer(*dev, first, kRhwColorTex), 0, sizeof(RhwColorTex));
  dev->SetIndices(ib);
  // The base vertex 4 is added to each index, so 0, 1, 2, 2, 1, 3 reads vertices 4, 5, 6, 6, 5, 7,
  // the green quad. With the base ignored, the left half would turn red and the right half stay
  // black.
  dev->DrawIndexedPrimitive(PrimitiveType::TriangleList, 4, 0, 4, 0, 2);
  Pixels p = dev->ReadPixels(*dev->GetBackBuffer());
  EXPECT_EQ(p.At(1, 4), 0xFF000000u);
  EXPECT_EQ(p.At(6, 4), 0xFF00FF00u);
}

}  // namespace

namespace {

// Draws a two-texel picture across a target one pixel high, so that a row of eight pixels shows
// how the sampler treats a run of u values.
class GlSamplingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dev = MakeDevice(8, 1);
    ASSERT_TRUE(dev);
    dev->SetRenderState(RenderState::ZEnable, false);
    // Two texels: red, blue.
    tex = dev->CreateTexture(2, 1, 1, 0, Format::A8R8G8B8);
    auto* px = static_cast<uint32_t*>(tex->LockRect(0).bits);
    px[0] = 0xFFFF0000;
    px[1] = 0xFF0000FF;
    tex->UnlockRect(0);
    dev->SetTexture(0, tex);
  }
  // A quad over the 8x1 target with u running from 0 to uMax.
  Pixels Draw(float uMax) {
    // u grows evenly from the left edge, and pixel centres lie on integers, so pixel x samples u =
    // x * uMax / 8.
    std::vector<RhwColorTex> q = {{0, 1, 0, 1, 0xFFFFFFFF, 0, 1},
                                  {0, 0, 0, 1, 0xFFFFFFFF, 0, 0},
                                  {8, 1, 0, 1, 0xFFFFFFFF, uMax, 1},
                                  {8, 0, 0, 1, 0xFFFFFFFF, uMax, 0}};
    dev->Clear(ClearTarget, 0xFF000000, 1.0f);
    DrawStrip(*dev, MakeBuffer(*dev, q, kRhwColorTex), kRhwColorTex, sizeof(RhwColorTex));
    return dev->ReadPixels(*dev->GetBackBuffer());
  }
  std::unique_ptr<GlDevice> dev;
  // Declared after dev, so it is destroyed first, while the device still exists.
  std::shared_ptr<Texture> tex;
};

TEST_F(GlSamplingTest, AddressModes) {
  const Color R = 0xFFFF0000, B = 0xFF0000FF;
  struct Case {
    TextureAddress mode;
    Color at1, at3, at5, at7;  // u = 0.25, 0.75, 1.25, 1.75 in texels of a 2-texel picture x 2
  };
  // Past u = 1, Wrap starts over (1.25 reads as 0.25, red), Clamp holds the last texel (blue), and
  // Mirror runs backwards (1.25 reads as 0.75, blue, and 1.75 as 0.25, red). These points are
  // texel centres, so the colours are exact whichever filter is set.
  for (Case c : {Case{TextureAddress::Wrap, R, B, R, B}, Case{TextureAddress::Clamp, R, B, B, B},
                 Case{TextureAddress::Mirror, R, B, B, R}}) {
    SCOPED_TRACE(int(c.mode));
    dev->SetSamplerState(0, SamplerState::AddressU, c.mode);
    Pixels p = Draw(2.0f);
    EXPECT_EQ(p.At(1, 0), c.at1);
    EXPECT_EQ(p.At(3, 0), c.at3);
    EXPECT_EQ(p.At(5, 0), c.at5);
    EXPECT_EQ(p.At(7, 0), c.at7);
  }
}

// Pixel centres sit on integer coordinates, as on the device being replaced:
// pixel 4 of 8 samples u = 0.5 exactly, between the two texels.
TEST_F(GlSamplingTest, LinearFilterAndPixelCentres) {
  // Without clamping, linear filtering at u = 0 would mix in the blue texel from the other end of
  // the picture, and pixel 0 would not be pure red.
  dev->SetSamplerState(0, SamplerState::AddressU, TextureAddress::Clamp);
  dev->SetSamplerState(0, SamplerState::MagFilter, TextureFilter::Linear);
  dev->SetSamplerState(0, SamplerState::MinFilter, TextureFilter::Linear);
  Pixels p = Draw(1.0f);
  // The texel centres are at u = 0.25 and 0.75, so u = 0.5 takes half of each. With centres half a
  // pixel further on, pixel 4 would sample 0.5625 and come out clearly bluer, about 0x60 red and
  // 0x9F blue.
  EXPECT_TRUE(Near(p.At(4, 0), 0xFF800080, 3)) << std::hex << p.At(4, 0);
  EXPECT_EQ(p.At(0, 0), 0xFFFF0000u) << "pixel 0 samples u = 0, texel 0's edge, clamped";
  dev->SetSamplerState(0, SamplerState::MagFilter, TextureFilter::Point);
  dev->SetSamplerState(0, SamplerState::MinFilter, TextureFilter::Point);
  p = Draw(1.0f);
  EXPECT_EQ(p.At(3, 0), 0xFFFF0000u);
  // With point filtering, u = 0.5 lies exactly on the border between the texels and belongs to the
  // second: 0.5 x 2 = 1. Pixel 3 samples 0.375 and is still in the first.
  EXPECT_EQ(p.At(4, 0), 0xFF0000FFu);
}

// Texture stages: MODULATE, SELECTARG1 and DISABLE over TEXTURE, DIFFUSE, CURRENT.
TEST(GlTextureStages, OpsAndArguments) {
  auto dev = MakeDevice(4, 4);
  ASSERT_TRUE(dev);
  dev->SetRenderState(RenderState::ZEnable, false);
  auto grey = dev->CreateTexture(1, 1, 1, 0, Format::A8R8G8B8);
  *static_cast<uint32_t*>(grey->LockRect(0).bits) = 0xFF808080;
  grey->UnlockRect(0);
  struct Stage {
    TextureOp op;
    TextureArg a1, a2;
  };
  struct Case {
    const char* name;
    Stage s0, s1;
    bool texture1;
    Color expected;  // diffuse red, texture grey
  };
  // Modulate multiplies the channels: 0xFF x 0x80 gives 0x80, and grey over grey gives 128 x 128 /
  // 255 = 64, or 0x40. A disabled stage 0 also ends the chain, so stage 1 has no effect even with
  // a texture bound and the diffuse red comes through. An unbound texture at stage 1 counts as
  // white and leaves the grey of stage 0.
  const Case cases[] = {
      {"modulate", {TextureOp::Modulate, TextureArg::Texture, TextureArg::Diffuse}, {TextureOp::Disable, {}, {}}, false, 0xFF800000},
      {"texture", {TextureOp::SelectArg1, TextureArg::Texture, TextureArg::Diffuse}, {TextureOp::Disable, {}, {}}, false, 0xFF808080},
      {"diffuse", {TextureOp::SelectArg1, TextureArg::Diffuse, TextureArg::Texture}, {TextureOp::Disable, {}, {}}, false, 0xFFFF0000},
      {"disabled", {TextureOp::Disable, TextureArg::Texture, TextureArg::Texture}, {TextureOp::Modulate, TextureArg::Texture, TextureArg::Current}, true, 0xFFFF0000},
      {"stage 1 over current", {TextureOp::SelectArg1, TextureArg::Texture, TextureArg::Diffuse}, {TextureOp::Modulate, TextureArg::Texture, TextureArg::Current}, true, 0xFF404040},
      {"stage 1 unbound", {TextureOp::SelectArg1, TextureArg::Texture, TextureArg::Diffuse}, {TextureOp::Modulate, TextureArg::Texture, TextureArg::Current}, false, 0xFF808080},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases share one device and its states persist, so both textures and the states of both
    // stages are set afresh each time round.
    dev->SetTexture(0, grey);
    dev->SetTexture(1, c.texture1 ? grey : nullptr);
    dev->SetTextureStageState(0, TextureStageState::ColorOp, c.s0.op);
    dev->SetTextureStageState(0, TextureStageState::ColorArg1, c.s0.a1);
    dev->SetTextureStageState(0, TextureStageState::ColorArg2, c.s0.a2);
    dev->SetTextureStageState(1, TextureStageState::ColorOp, c.s1.op);
    dev->SetTextureStageState(1, TextureStageState::ColorArg1, c.s1.a1);
    dev->SetTextureStageState(1, TextureStageState::ColorArg2, c.s1.a2);
    dev->SetTextureStageState(1, TextureStageState::AlphaOp, TextureOp::SelectArg2);
    // The vertices carry one set of texture coordinates, so stage 1 has to read set 0 like stage
    // 0.
    dev->SetTextureStageState(1, TextureStageState::TexCoordIndex, 0);
    dev->Clear(ClearTarget, 0xFF000000, 1.0f);
    DrawStrip(*dev, MakeBuffer(*dev, RhwQuad(0, 0, 4, 4, 0xFFFF0000), kRhwColorTex), kRhwColorTex,
              sizeof(RhwColorTex));
    Color got = dev->ReadPixels(*dev->GetBackBuffer()).At(2, 2);
    EXPECT_TRUE(Near(got, c.expected)) << std::hex << got;
  }
}

TEST(GlReset, SameSizeKeepsTheBackBufferObject) {
  auto dev = MakeDevice(8, 8);
  ASSERT_TRUE(dev);
  // A reference to the back buffer may be held across a reset, unlike one to a render target made
  // with CreateTexture, which makes Reset fail.
  auto saved = dev->GetRenderTarget(0);
  dev->SimulateLoss();
  ASSERT_TRUE(dev->Reset());
  // Compares the objects themselves, not their contents: a reference taken before the loss must
  // still be the device's back buffer and work as a target afterwards.
  EXPECT_EQ(dev->GetBackBuffer(), saved);
  EXPECT_TRUE(dev->SetRenderTarget(0, saved));
  dev->Clear(ClearTarget, 0xFF00FF00, 1.0f);
  EXPECT_EQ(dev->ReadPixels(*saved).At(3, 3), 0xFF00FF00u);
}

}  // namespace

namespace {

// Buffers, textures and effects made again (often at the addresses and GL
// names of the ones just freed) draw their own content.
TEST(GlObjectReuse, RemadeObjectsDrawTheirOwnContent) {
  // One device serves all the rounds, so anything it remembers about an object freed in one round
  // could show up in the next.
  auto dev = MakeDevice(4, 4);
  ASSERT_TRUE(dev);
  dev->SetRenderState(RenderState::ZEnable, false);
  const char* text = "float4 Tint;\ntechnique T { pass { fragment { void main() { dp_Color = Tint; } } } }\n";
  const Color colors[] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFF00};
  for (Color c : colors) {
    SCOPED_TRACE(c);
    {
      auto tex = dev->CreateTexture(1, 1, 1, 0, Format::A8R8G8B8);
      *static_cast<uint32_t*>(tex->LockRect(0).bits) = c;
      tex->UnlockRect(0);
      dev->SetTexture(0, tex);
      dev->Clear(ClearTarget, 0xFF000000, 1.0f);
      // The texture and the vertices both carry c. Its channels are 0 or 0xFF, so c times c is c,
      // while a texture or buffer left from another round would drop or change a channel.
      DrawStrip(*dev, MakeBuffer(*dev, RhwQuad(0, 0, 4, 4, c), kRhwColorTex), kRhwColorTex, sizeof(RhwColorTex));
      // Both bindings are cleared before the block ends, so the device does not hold on to the old
      // objects and they can be freed before the next ones are made.
      dev->SetTexture(0, nullptr);
      dev->SetStreamSource(0, nullptr, 0, 0);
    }
    EXPECT_EQ(dev->ReadPixels(*dev->GetBackBuffer()).At(2, 2), c);
    {
      auto fx = dev->CreateEffect(text, "Tint");
      ASSERT_TRUE(fx);
      fx->SetVector("Tint", ColorToVec4(c));
      dev->Clear(ClearTarget, 0xFF000000, 1.0f);
      uint32_t passes = 0;
      fx->Begin(&passes);
      fx->BeginPass(0);
      // The vertices are white and no texture is bound, so the colour can come only from the Tint
      // value set on this new effect.
      DrawStrip(*dev, MakeBuffer(*dev, RhwQuad(0, 0, 4, 4, 0xFFFFFFFF), kRhwColorTex), kRhwColorTex,
                sizeof(RhwColorTex));
      fx->EndPass();
      fx->End();
      dev->SetStreamSource(0, nullptr, 0, 0);
    }
    EXPECT_EQ(dev->ReadPixels(*dev->GetBackBuffer()).At(2, 2), c);
  }
}

// A texture prepared before its first draw draws its bytes, and bytes
// changed after it was prepared reach the next draw.
TEST(GlPreparedTexture, DrawsItsBytesAndLaterChanges) {
  auto dev = MakeDevice(4, 4);
  ASSERT_TRUE(dev);
  dev->SetRenderState(RenderState::ZEnable, false);
  auto tex = dev->CreateTexture(1, 1, 1, 0, Format::A8R8G8B8);
  *static_cast<uint32_t*>(tex->LockRect(0).bits) = 0xFF00FF00;
  tex->UnlockRect(0);
  dev->PrepareTexture(*tex);
  // Binds the texture, draws it over black and returns one pixel. It does not prepare the texture
  // itself, so each check below depends on what was done before the call.
  auto draw = [&] {
    dev->SetTexture(0, tex);
    dev->Clear(ClearTarget, 0xFF000000, 1.0f);
    DrawStrip(*dev, MakeBuffer(*dev, RhwQuad(0, 0, 4, 4, 0xFFFFFFFF), kRhwColorTex), kRhwColorTex,
              sizeof(RhwColorTex));
    dev->SetStreamSource(0, nullptr, 0, 0);
    return dev->ReadPixels(*dev->GetBackBuffer()).At(2, 2);
  };
  EXPECT_EQ(draw(), 0xFF00FF00u);
  *static_cast<uint32_t*>(tex->LockRect(0).bits) = 0xFFFF0000;
  tex->UnlockRect(0);
  dev->PrepareTexture(*tex);
  EXPECT_EQ(draw(), 0xFFFF0000u);
  *static_cast<uint32_t*>(tex->LockRect(0).bits) = 0xFF0000FF;
  tex->UnlockRect(0);
  // The draw has to notice the change by itself: preparing early is optional and must not freeze
  // the contents.
  EXPECT_EQ(draw(), 0xFF0000FFu) << "changed without preparing";
  // Asked on another thread (a scene loading there), the context stays
  // where it is and the texture goes up at its draw.
  *static_cast<uint32_t*>(tex->LockRect(0).bits) = 0xFFFFFF00;
  tex->UnlockRect(0);
  // The thread is joined at once, so the texture is not touched from two threads together. A GL
  // context is current on one thread at a time, so the call made there must leave this thread's
  // context usable for the draw that follows.
  std::thread([&] { dev->PrepareTexture(*tex); }).join();
  EXPECT_EQ(draw(), 0xFFFFFF00u);
}

}  // namespace

namespace {

// Every vertex format in use draws with its fields read at the right offsets:
// colour when the format has one (else opaque white), texture coordinates
// after position, normal and colour.
TEST(GlVertexFormats, EachFormatDrawsItsFields) {
  auto dev = MakeDevice(8, 8);
  ASSERT_TRUE(dev);
  dev->SetRenderState(RenderState::ZEnable, false);
  dev->SetRenderState(RenderState::Lighting, false);  // lit, they would be black
  dev->SetTransform(TransformState::Projection, math::OrthoOffCenterLH(0, 8, 8, 0, -5000, 5000));
  // Left texel grey, right texel blue: u = 0.75 picks blue.
  auto tex = dev->CreateTexture(2, 1, 1, 0, Format::A8R8G8B8);
  auto* px = static_cast<uint32_t*>(tex->LockRect(0).bits);
  px[0] = 0xFF808080;
  px[1] = 0xFF0000FF;
  tex->UnlockRect(0);
  dev->SetTexture(0, tex);
  struct Case {
    VertexFormat format;
    Color expected;
  };
  // The colours are products: grey x red is 0x800000, blue x red is black, and white x blue is
  // blue. Taking u from a wrong offset would tend to pick the grey texel, and taking the colour
  // from one would lose the red. A normal must change nothing but the offsets, as lighting is off.
  const Case cases[] = {
      {fvf::Xyz | fvf::Diffuse, 0xFF000000 | 0x800000},            // no coordinates: u = 0, grey x red
      {fvf::XyzRhw | fvf::Diffuse, 0xFF800000},
      {fvf::Xyz | fvf::Tex1, 0xFF0000FF},                           // white x blue
      {fvf::Xyz | fvf::Diffuse | fvf::Tex1, 0xFF000000},            // red x blue
      {fvf::XyzRhw | fvf::Diffuse | fvf::Tex1, 0xFF000000},
      {fvf::Xyz | fvf::Normal | fvf::Tex1, 0xFF0000FF},
      {fvf::Xyz | fvf::Tex2, 0xFF0000FF},
      {fvf::Xyz | fvf::Normal | fvf::Diffuse | fvf::Tex1, 0xFF000000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format);
    uint32_t stride = VertexSize(c.format);
    std::vector<uint8_t> bytes;
    const float corners[4][2] = {{0, 8}, {0, 0}, {8, 8}, {8, 0}};
    for (auto& xy : corners) {
      // Appends raw bytes, so the vertex is packed field after field with no padding that a struct
      // might add.
      auto put = [&](const void* p, size_t n) {
        const auto* b = static_cast<const uint8_t*>(p);
        bytes.insert(bytes.end(), b, b + n);
      };
      float pos[4] = {xy[0], xy[1], 0.5f, 1.0f};
      // A pre-transformed position has a fourth float and takes 16 bytes; a plain one takes 12.
      // The fields after it shift accordingly.
      put(pos, (c.format & fvf::XyzRhw) ? 16 : 12);
      if (c.format & fvf::Normal) {
        float n[3] = {0, 0, -1};
        put(n, 12);
      }
      if (c.format & fvf::Diffuse) {
        uint32_t red = 0xFFFF0000;
        put(&red, 4);
      }
      for (int t = 0; t < TexCoordCount(c.format); ++t) {
        // The same pair at all four corners makes the quad one flat colour. With two coordinate
        // sets the pair is written twice.
        float uv[2] = {0.75f, 0.5f};
        put(uv, 8);
      }
    }
    // Checks the layout built by hand against VertexSize before anything is drawn. Position,
    // normal, colour and one coordinate pair make 12 + 12 + 4 + 8 = 36 bytes, or 144 for the four
    // corners.
    ASSERT_EQ(bytes.size(), size_t(stride) * 4);
    auto vb = dev->CreateVertexBuffer(uint32_t(bytes.size()), UsageWriteOnly, c.format);
    std::memcpy(vb->Lock(0, 0), bytes.data(), bytes.size());
    vb->Unlock();
    // Green is not among the expected colours, so a quad that fails to draw cannot pass, even
    // where black is expected.
    dev->Clear(ClearTarget, 0xFF00FF00, 1.0f);
    DrawStrip(*dev, vb, c.format, stride);
    Color got = dev->ReadPixels(*dev->GetBackBuffer()).At(4, 4);
    EXPECT_TRUE(Near(got, c.expected)) << std::hex << got;
  }
}

}  // namespace
