// Pixel tests of the fixed-function pipeline beyond plain blending: the bump
// stage, camera-space coordinates with a texture matrix, unbound textures in
// the chain, and per-vertex lighting.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstring>

#include "tests/platform/gfx/gl_test_util.h"

using namespace gfx;
using namespace gfx_test;

namespace {

void SetFloat(Device& d, uint32_t stage, TextureStageState s, float v) {
  d.SetTextureStageState(stage, s, std::bit_cast<uint32_t>(v));
}

// A 1x1 V16U16 bump map of constant (du, dv).
std::shared_ptr<Texture> ConstantBump(Device& d, int16_t du, int16_t dv) {
  auto t = d.CreateTexture(1, 1, 1, 0, Format::V16U16);
  auto* p = static_cast<int16_t*>(t->LockRect(0).bits);
  p[0] = du;
  p[1] = dv;
  t->UnlockRect(0);
  return t;
}

class GlBumpTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dev = MakeDevice(256, 256);
    ASSERT_TRUE(dev);
    dev->SetRenderState(RenderState::ZEnable, false);
    dev->SetRenderState(RenderState::Lighting, false);
  }
  // Black, with a white 8-pixel column (or row) at 120..127.
  std::shared_ptr<Texture> Stripe(bool row) {
    auto t = dev->CreateTexture(256, 256, 1, 0, Format::A8R8G8B8);
    LockedRect r = t->LockRect(0);
    for (int y = 0; y < 256; ++y)
      for (int x = 0; x < 256; ++x) {
        int at = row ? y : x;
        static_cast<uint32_t*>(r.bits)[y * (r.pitch / 4) + x] = at >= 120 && at < 128 ? 0xFFFFFFFF : 0xFF000000;
      }
    t->UnlockRect(0);
    return t;
  }
  // Stage 0 bumps stage 1's picture; both read coordinate set 0.
  Pixels Draw(const std::shared_ptr<Texture>& bump, const std::shared_ptr<Texture>& picture) {
    dev->SetTexture(0, bump);
    dev->SetTexture(1, picture);
    dev->SetTextureStageState(0, TextureStageState::ColorOp, TextureOp::BumpEnvMap);
    dev->SetTextureStageState(0, TextureStageState::ColorArg1, TextureArg::Texture);
    dev->SetTextureStageState(0, TextureStageState::ColorArg2, TextureArg::Current);
    dev->SetTextureStageState(1, TextureStageState::ColorOp, TextureOp::SelectArg1);
    dev->SetTextureStageState(1, TextureStageState::ColorArg1, TextureArg::Texture);
    dev->SetTextureStageState(1, TextureStageState::TexCoordIndex, 0);
    dev->Clear(ClearTarget, 0xFF0000FF, 1.0f);
    DrawStrip(*dev, MakeBuffer(*dev, RhwQuad(0, 0, 256, 256, 0xFFFFFFFF), kRhwColorTex), kRhwColorTex,
              sizeof(RhwColorTex));
    return dev->ReadPixels(*dev->GetBackBuffer());
  }
  std::unique_ptr<GlDevice> dev;
};

// du = 0.5 through M00 (or M01) = 0.125 moves the picture by 16 pixels: the
// stripe at 120..127 shows at 104..111. Without a bump map nothing moves.
TEST_F(GlBumpTest, ConstantBumpMovesTheNextStagesPicture) {
  struct Case {
    const char* name;
    bool row;
    float m00, m01;
    bool bumpBound;
    int first;  // first white pixel along the stripe's axis
  };
  const Case cases[] = {
      {"u through M00", false, 0.125f, 0, true, 104},
      {"v through M01", true, 0, 0.125f, true, 104},
      {"no bump map", false, 0.125f, 0, false, 120},
  };
  auto bump = ConstantBump(*dev, 16384, 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetFloat(*dev, 0, TextureStageState::BumpEnvMat00, c.m00);
    SetFloat(*dev, 0, TextureStageState::BumpEnvMat01, c.m01);
    SetFloat(*dev, 0, TextureStageState::BumpEnvMat10, 0);
    SetFloat(*dev, 0, TextureStageState::BumpEnvMat11, 0);
    Pixels p = Draw(c.bumpBound ? bump : nullptr, Stripe(c.row));
    for (int i = c.first - 2; i < c.first + 10; ++i) {
      const bool white = i >= c.first && i < c.first + 8;
      const Color got = c.row ? p.At(128, uint32_t(i)) : p.At(uint32_t(i), 128);
      EXPECT_EQ(got, white ? 0xFFFFFFFFu : 0xFF000000u) << i;
    }
    // Across the stripe it is the same everywhere.
    EXPECT_EQ(c.row ? p.At(3, uint32_t(c.first)) : p.At(uint32_t(c.first), 250), 0xFFFFFFFFu);
  }
}

// dv goes through M10 and M11; a signed V8U8 map moves the other way.
TEST_F(GlBumpTest, MatrixRowsAndSignedMaps) {
  auto v8 = dev->CreateTexture(1, 1, 1, 0, Format::V8U8);
  auto* texel = static_cast<int8_t*>(v8->LockRect(0).bits);
  texel[0] = 0;     // du
  texel[1] = -127;  // dv = -1
  v8->UnlockRect(0);
  SetFloat(*dev, 0, TextureStageState::BumpEnvMat00, 0);
  SetFloat(*dev, 0, TextureStageState::BumpEnvMat01, 0);
  SetFloat(*dev, 0, TextureStageState::BumpEnvMat10, -0.03125f);  // u moves by +8 pixels
  SetFloat(*dev, 0, TextureStageState::BumpEnvMat11, 0);
  Pixels p = Draw(v8, Stripe(false));
  EXPECT_EQ(p.At(111, 128), 0xFF000000u);
  EXPECT_EQ(p.At(112, 128), 0xFFFFFFFFu);
  EXPECT_EQ(p.At(119, 128), 0xFFFFFFFFu);
  EXPECT_EQ(p.At(120, 128), 0xFF000000u);
}

// A 4x4 picture with a colour of its own in every texel.
std::shared_ptr<Texture> TexelGrid(Device& d) {
  auto t = d.CreateTexture(4, 4, 1, 0, Format::A8R8G8B8);
  LockedRect r = t->LockRect(0);
  for (uint32_t y = 0; y < 4; ++y)
    for (uint32_t x = 0; x < 4; ++x)
      static_cast<uint32_t*>(r.bits)[y * (r.pitch / 4) + x] = 0xFF000000 | (x * 60) << 16 | (y * 60) << 8;
  t->UnlockRect(0);
  return t;
}
Color GridTexel(uint32_t x, uint32_t y) { return 0xFF000000 | (x * 60) << 16 | (y * 60) << 8; }

// Stage 1 takes the camera-space position through a TEXTURE1 that swaps the
// axes and reads z: u = (y - 200) / 16, v = (x - 100) / 16 over a 16x16
// target showing camera x 100..116 and y 200..216. A bump on stage 0 adds
// its shift after the transform.
TEST(GlCameraSpace, TextureMatrixOnCameraSpacePosition) {
  auto dev = MakeDevice(16, 16);
  ASSERT_TRUE(dev);
  dev->SetRenderState(RenderState::ZEnable, false);
  dev->SetRenderState(RenderState::Lighting, false);
  dev->SetTransform(TransformState::World, math::Translation(40, 50, 2));
  dev->SetTransform(TransformState::View, math::Translation(60, 150, 3));
  dev->SetTransform(TransformState::Projection, math::OrthoOffCenterLH(100, 116, 216, 200, -5000, 5000));
  math::Matrix t;
  t.m[0][0] = 0;
  t.m[1][0] = 1.0f / 16;
  t.m[2][0] = 0.05f;
  t.m[3][0] = -12.75f;  // with z = 5: u = (y - 200) / 16
  t.m[0][1] = 1.0f / 16;
  t.m[1][1] = 0;
  t.m[3][1] = -6.25f;
  dev->SetTransform(TransformState::Texture1, t);
  // Texture 0 of this transform is not read by stage 1.
  dev->SetTransform(TransformState::Texture0, math::Scaling(0, 0, 0));

  dev->SetTexture(1, TexelGrid(*dev));
  dev->SetTextureStageState(0, TextureStageState::ColorOp, TextureOp::BumpEnvMap);
  SetFloat(*dev, 0, TextureStageState::BumpEnvMat00, 0.5f);
  dev->SetTextureStageState(1, TextureStageState::ColorOp, TextureOp::SelectArg1);
  dev->SetTextureStageState(1, TextureStageState::ColorArg1, TextureArg::Texture);
  dev->SetTextureStageState(1, TextureStageState::TexCoordIndex, TexCoordCameraSpacePosition | 1);
  dev->SetTextureStageState(1, TextureStageState::TextureTransformFlags, TextureTransformCount2);
  // World positions of camera (100..116, 200..216, 5); the vertices' own
  // coordinates point elsewhere.
  std::vector<XyzTex> q = {
      {0, 16, 0, 0.9f, 0.9f}, {0, 0, 0, 0.9f, 0.9f}, {16, 16, 0, 0.9f, 0.9f}, {16, 0, 0, 0.9f, 0.9f}};
  auto vb = MakeBuffer(*dev, q, kXyzTex);
  struct Pixel {
    uint32_t x, y;
  };
  const Pixel pixels[] = {{2, 9}, {13, 6}, {6, 14}};
  for (bool bumped : {false, true}) {
    SCOPED_TRACE(bumped ? "bumped" : "not bumped");
    // du = 0.5 x M00 0.5: u moves by a quarter, one texel.
    dev->SetTexture(0, bumped ? ConstantBump(*dev, 16384, 0) : nullptr);
    dev->Clear(ClearTarget, 0xFF0000FF, 1.0f);
    DrawStrip(*dev, vb, kXyzTex, sizeof(XyzTex));
    Pixels p = dev->ReadPixels(*dev->GetBackBuffer());
    for (const Pixel& px : pixels) {
      const uint32_t tx = (px.y / 4 + (bumped ? 1 : 0)) % 4, ty = px.x / 4;  // wrapped
      EXPECT_EQ(p.At(px.x, px.y), GridTexel(tx, ty)) << px.x << "," << px.y;
    }
  }
}

// A stage whose first colour argument is an unbound texture ends the chain;
// other reads of an unbound texture give opaque white.
TEST(GlUnboundStage, FirstArgumentEndsTheChainOthersReadWhite) {
  auto dev = MakeDevice(4, 4);
  ASSERT_TRUE(dev);
  dev->SetRenderState(RenderState::ZEnable, false);
  auto grey = dev->CreateTexture(1, 1, 1, 0, Format::A8R8G8B8);
  *static_cast<uint32_t*>(grey->LockRect(0).bits) = 0x80808080;
  grey->UnlockRect(0);
  struct Case {
    const char* name;
    TextureOp op1;
    TextureArg a1, a2;
    Color expected;
  };
  const Case cases[] = {
      {"select unbound texture", TextureOp::SelectArg1, TextureArg::Texture, TextureArg::Current, 0x80808080},
      {"modulate unbound texture", TextureOp::Modulate, TextureArg::Texture, TextureArg::Diffuse, 0x80808080},
      {"second argument reads white", TextureOp::SelectArg2, TextureArg::Current, TextureArg::Texture, 0xFFFFFFFF},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    dev->SetTexture(0, grey);
    dev->SetTextureStageState(0, TextureStageState::ColorOp, TextureOp::SelectArg1);
    dev->SetTextureStageState(1, TextureStageState::ColorOp, c.op1);
    dev->SetTextureStageState(1, TextureStageState::ColorArg1, c.a1);
    dev->SetTextureStageState(1, TextureStageState::ColorArg2, c.a2);
    dev->SetTextureStageState(1, TextureStageState::AlphaOp, TextureOp::SelectArg1);
    dev->SetTextureStageState(1, TextureStageState::AlphaArg1, c.a2);
    dev->SetTextureStageState(1, TextureStageState::TexCoordIndex, 0);
    auto rt = dev->CreateTexture(4, 4, 1, UsageRenderTarget, Format::A8R8G8B8);
    ASSERT_TRUE(dev->SetRenderTarget(0, rt->GetSurfaceLevel(0)));
    dev->Clear(ClearTarget, 0, 1.0f);
    DrawStrip(*dev, MakeBuffer(*dev, RhwQuad(0, 0, 4, 4, 0xFF00FF00), kRhwColorTex), kRhwColorTex,
              sizeof(RhwColorTex));
    EXPECT_TRUE(Near(dev->ReadPixels(*rt->GetSurfaceLevel(0)).At(2, 2), c.expected, 1))
        << std::hex << dev->ReadPixels(*rt->GetSurfaceLevel(0)).At(2, 2);
    dev->SetRenderTarget(0, dev->GetBackBuffer());
  }
}

// --- lighting ------------------------------------------------------------

// A quad over the whole target, 2 x 2 at camera z = 10 (WORLD identity, VIEW
// a translation, an orthographic PROJECTION), facing the camera: normal
// (0, 0, -1), light 0 shining along +z onto it.
class GlLightingTest : public ::testing::Test {
 protected:
  struct Vertex {
    float x, y, z, nx, ny, nz;
    uint32_t color;
    float u, v;
  };
  void SetUp() override {
    dev = MakeDevice(16, 16);
    ASSERT_TRUE(dev);
    rt = dev->CreateTexture(16, 16, 1, UsageRenderTarget, Format::A8R8G8B8);  // keeps alpha
    ASSERT_TRUE(dev->SetRenderTarget(0, rt->GetSurfaceLevel(0)));
    dev->SetDepthStencilSurface(nullptr);
    dev->SetRenderState(RenderState::ZEnable, false);
    dev->SetRenderState(RenderState::CullMode, Cull::None);
    dev->SetTransform(TransformState::View, math::Translation(0, 0, 10));
    dev->SetTransform(TransformState::Projection, math::OrthoOffCenterLH(-1, 1, -1, 1, 0, 100));
    light.type = LightType::Directional;
    light.direction[0] = 0;
    light.direction[1] = 0;
    light.direction[2] = 1;
    dev->SetLight(0, light);
    dev->LightEnable(0, true);
  }
  // Draws the quad with the fields of `format` (normal n, colour c).
  Pixels Draw(VertexFormat format, math::Vec3 n = {0, 0, -1}, Color c = 0xFFFFFFFF) {
    const float corners[4][2] = {{-1, -1}, {-1, 1}, {1, -1}, {1, 1}};
    std::vector<uint8_t> bytes;
    for (auto& xy : corners) {
      auto put = [&](const void* p, size_t size) {
        const auto* b = static_cast<const uint8_t*>(p);
        bytes.insert(bytes.end(), b, b + size);
      };
      const float pos[3] = {xy[0], xy[1], 0};
      put(pos, 12);
      if (format & fvf::Normal) put(&n, 12);
      if (format & fvf::Diffuse) put(&c, 4);
      const float uv[2] = {(xy[0] + 1) / 2, (1 - xy[1]) / 2};
      put(uv, 8);
    }
    auto vb = dev->CreateVertexBuffer(uint32_t(bytes.size()), UsageWriteOnly, format);
    std::memcpy(vb->Lock(0, 0), bytes.data(), bytes.size());
    vb->Unlock();
    dev->Clear(ClearTarget, 0, 1.0f);
    DrawStrip(*dev, vb, format, VertexSize(format));
    return dev->ReadPixels(*rt->GetSurfaceLevel(0));
  }
  void ShowDiffuse() {
    dev->SetTextureStageState(0, TextureStageState::ColorOp, TextureOp::SelectArg1);
    dev->SetTextureStageState(0, TextureStageState::ColorArg1, TextureArg::Diffuse);
    dev->SetTextureStageState(0, TextureStageState::AlphaOp, TextureOp::SelectArg1);
    dev->SetTextureStageState(0, TextureStageState::AlphaArg1, TextureArg::Diffuse);
  }
  std::unique_ptr<GlDevice> dev;
  std::shared_ptr<Texture> rt;
  Light light;
};

constexpr VertexFormat kLitTex = fvf::Xyz | fvf::Normal | fvf::Tex1;

// Power 0 with the light along the normal: every pixel is the texture plus
// Cs Ls, added after the stages. Without a normal in the format only the
// emissive and ambient terms remain, and no specular.
TEST_F(GlLightingTest, SpecularAtPowerZeroAndNoNormal) {
  light.diffuse = {1, 1, 1, 1};
  light.specular = {1, 1, 0.5f, 1};
  light.ambient = {0.2f, 0.2f, 0.2f, 1};
  dev->SetLight(0, light);
  Material m;
  m.diffuse = {0.3f, 0.3f, 0.3f, 0.5f};
  m.ambient = {0.5f, 0.5f, 0.5f, 1};
  m.specular = {0.25f, 0.5f, 0.25f, 1};  // x Ls: 64, 128, 32 of 255
  m.emissive = {0.1f, 0.2f, 0.3f, 1};
  m.power = 0;
  dev->SetMaterial(m);
  dev->SetRenderState(RenderState::Ambient, 0xFF404040);
  dev->SetRenderState(RenderState::SpecularEnable, true);
  auto tex = CornerTexture(*dev);
  dev->SetTexture(0, tex);
  dev->SetTextureStageState(0, TextureStageState::ColorOp, TextureOp::SelectArg1);
  Pixels p = Draw(kLitTex);
  const Color texels[4] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF};
  auto plus = [](Color t) {
    auto ch = [&](int s, int add) { return uint32_t(std::min(255, int((t >> s) & 0xFF) + add)) << s; };
    return (t & 0xFF000000) | ch(16, 64) | ch(8, 128) | ch(0, 32);
  };
  for (uint32_t y = 0; y < 16; ++y)
    for (uint32_t x = 0; x < 16; ++x) {
      const Color want = plus(texels[(y < 8 ? 0 : 2) + (x < 8 ? 0 : 1)]);
      ASSERT_TRUE(Near(p.At(x, y), want, 1)) << x << "," << y << " " << std::hex << p.At(x, y);
    }

  // Ce + Ca (AMBIENT + La) = 0.1 + 0.5 x 0.451, ...; alpha from the
  // material's diffuse (the format has no colour).
  ShowDiffuse();
  p = Draw(fvf::Xyz | fvf::Tex1);
  EXPECT_TRUE(Near(p.At(5, 5), 0x80536C86, 1)) << std::hex << p.At(5, 5);
  // Pre-transformed vertices are never lit.
  dev->Clear(ClearTarget, 0, 1.0f);
  DrawStrip(*dev, MakeBuffer(*dev, RhwQuad(0, 0, 16, 16, 0xFF336699), kRhwColorTex), kRhwColorTex,
            sizeof(RhwColorTex));
  EXPECT_EQ(dev->ReadPixels(*rt->GetSurfaceLevel(0)).At(5, 5), 0xFF336699u);
  // Lighting off: the vertex colour as it is.
  dev->SetRenderState(RenderState::Lighting, false);
  EXPECT_EQ(Draw(fvf::Xyz | fvf::Diffuse | fvf::Tex1, {}, 0xFF123456).At(5, 5), 0xFF123456u);
}

// N x Ldir through the inverse transpose of WORLD x VIEW, not renormalised:
// WORLD scales z by 2, so the normal (0, 0, -1) becomes (0, 0, -0.5); the
// light (0, 0.6, 0.8) gives N.Ldir = 0.4 in any view rotation. Cd is the
// vertex colour when the format has one, else the material's diffuse.
TEST_F(GlLightingTest, DiffuseTermWithScaledNormalsAndTheirColour) {
  dev->SetTransform(TransformState::World, math::Scaling(1, 1, 2));
  dev->SetTransform(TransformState::View, math::RotationY(0.5f) * math::Translation(0, 0, 10));
  light.direction[1] = 0.6f;
  light.direction[2] = 0.8f;
  light.diffuse = {1, 1, 1, 1};
  dev->SetLight(0, light);
  Material m;
  m.diffuse = {1, 0.5f, 0.625f, 1};
  dev->SetMaterial(m);
  ShowDiffuse();
  struct Case {
    const char* name;
    VertexFormat format;
    Color vertex, expected;
  };
  const Case cases[] = {
      {"material diffuse", kLitTex, 0, 0xFF663340},                         // 0.4, 0.2, 0.25
      {"vertex colour", kLitTex | fvf::Diffuse, 0x80FF8000, 0x80663300},  // alpha from the vertex
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Pixels p = Draw(c.format, {0, 0, -1}, c.vertex);
    EXPECT_TRUE(Near(p.At(8, 8), c.expected, 1)) << std::hex << p.At(8, 8);
    EXPECT_TRUE(Near(p.At(1, 14), c.expected, 1)) << std::hex << p.At(1, 14);
  }
  // Light 0 off, or not directional: nothing lights.
  dev->LightEnable(0, false);
  EXPECT_EQ(Draw(kLitTex).At(8, 8), 0xFF000000u);
  dev->LightEnable(0, true);
  light.type = LightType::Point;
  dev->SetLight(0, light);
  EXPECT_EQ(Draw(kLitTex).At(8, 8), 0xFF000000u);
}

// Specular with the local viewer: H = normalize(normalize(-p) + Ldir). The
// corners (+-1, +-1, 10) all give N.H = 1.99010 / 1.99502 = 0.997534, and
// 0.5 x 0.997534^100 = 0.3906 (99.6 of 255) at every pixel.
TEST_F(GlLightingTest, SpecularTermFromTheEyeDirection) {
  light.specular = {0.5f, 0.5f, 0.5f, 1};
  dev->SetLight(0, light);
  Material m;
  m.diffuse = {0, 0, 0, 1};  // alpha 1
  m.specular = {1, 1, 1, 1};
  m.power = 100;
  dev->SetMaterial(m);
  dev->SetRenderState(RenderState::SpecularEnable, true);
  ShowDiffuse();
  Pixels p = Draw(kLitTex);
  for (auto [x, y] : {std::pair{8u, 8u}, {0u, 0u}, {15u, 3u}})
    EXPECT_TRUE(Near(p.At(x, y), 0xFF646464, 1)) << x << "," << y << " " << std::hex << p.At(x, y);
  // Facing away from the light: no specular.
  p = Draw(kLitTex, {0, 0, 1});
  EXPECT_EQ(p.At(8, 8), 0xFF000000u);
  // Without SPECULARENABLE the term is not added.
  dev->SetRenderState(RenderState::SpecularEnable, false);
  EXPECT_EQ(Draw(kLitTex).At(8, 8), 0xFF000000u);
}

// An effect pass without a vertex program is lit like the fixed stages.
TEST_F(GlLightingTest, EffectPassesWithoutVertexProgramAreLit) {
  const char* text = "technique T { pass { fragment { void main() { dp_Color = v_Diffuse; } } } }\n";
  auto fx = dev->CreateEffect(text, "Diffuse");
  ASSERT_TRUE(fx);
  Material m;
  m.emissive = {0, 0.5f, 0, 1};
  dev->SetMaterial(m);
  auto draw = [&] {
    uint32_t passes = 0;
    fx->Begin(&passes);
    fx->BeginPass(0);
    Pixels p = Draw(fvf::Xyz | fvf::Diffuse | fvf::Tex1, {}, 0xFFFF0000);
    fx->EndPass();
    fx->End();
    return p.At(8, 8);
  };
  EXPECT_TRUE(Near(draw(), 0xFF008000, 1)) << std::hex << draw();
  dev->SetRenderState(RenderState::Lighting, false);
  EXPECT_EQ(draw(), 0xFFFF0000u);
  dev->SetRenderState(RenderState::Lighting, true);
  EXPECT_TRUE(Near(draw(), 0xFF008000, 1));
}

}  // namespace
