// The GL device's draw phases: state that one phase caches must follow what
// other calls did in between (clears, program switches, target changes), the
// fixed-function key, and targets whose alpha is never read.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <unordered_set>

#include "platform/gfx/gl_shaders.h"
#include "platform/gfx/recording_device.h"
#include "tests/platform/gfx/gl_test_util.h"

using namespace gfx;
using namespace gfx_test;

namespace {

void DiffuseOnly(Device& d) {
  d.SetRenderState(RenderState::ZEnable, false);
  d.SetRenderState(RenderState::Lighting, false);
  d.SetTextureStageState(0, TextureStageState::ColorOp, TextureOp::SelectArg1);
  d.SetTextureStageState(0, TextureStageState::ColorArg1, TextureArg::Diffuse);
  d.SetTextureStageState(0, TextureStageState::AlphaOp, TextureOp::SelectArg1);
  d.SetTextureStageState(0, TextureStageState::AlphaArg1, TextureArg::Diffuse);
}

void Quad(Device& d, float x0, float y0, float x1, float y1, Color c) {
  std::vector<RhwColor> q = {{x0, y1, 0, 1, c}, {x0, y0, 0, 1, c}, {x1, y1, 0, 1, c}, {x1, y0, 0, 1, c}};
  DrawStrip(d, MakeBuffer(d, q, kRhwColor), kRhwColor, sizeof(RhwColor));
}

// What the old device shows on a target without alpha: its alpha reads as 1
// however it was drawn, and the colour mask holds for the colour channels.
TEST(GlTargetAlpha, TargetsWithoutAlphaReadItAsOne) {
  auto dev = MakeDevice(8, 8);
  ASSERT_TRUE(dev);
  DiffuseOnly(*dev);
  struct Case {
    const char* name;
    uint32_t mask;
    Blend src, dest;  // of a second, blended quad of green; Zero/Zero: none
    Color expected;
  };
  const Case cases[] = {
      {"colour only", 7, Blend::Zero, Blend::Zero, 0xFFFF0000},
      {"destination alpha is one", 7, Blend::Zero, Blend::DestAlpha, 0xFFFF0000},
      {"its inverse is zero", 7, Blend::InvDestAlpha, Blend::One, 0xFFFF0000},
      {"both", 0xF, Blend::DestAlpha, Blend::InvDestAlpha, 0xFF00FF00},
      {"alpha only writes nothing", 8, Blend::Zero, Blend::Zero, 0xFF000080},
      {"red only", 1, Blend::Zero, Blend::Zero, 0xFFFF0080},
      {"nothing", 0, Blend::Zero, Blend::Zero, 0xFF000080},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    dev->SetRenderState(RenderState::AlphaBlendEnable, false);
    dev->SetRenderState(RenderState::ColorWriteEnable, c.mask);
    dev->Clear(ClearTarget, 0xFF000080, 1.0f);
    Quad(*dev, 0, 0, 8, 8, 0x00FF0000);  // red with alpha 0
    if (c.src != Blend::Zero || c.dest != Blend::Zero) {
      dev->SetRenderState(RenderState::ColorWriteEnable, 0xF);
      dev->SetRenderState(RenderState::AlphaBlendEnable, true);
      dev->SetRenderState(RenderState::SrcBlend, c.src);
      dev->SetRenderState(RenderState::DestBlend, c.dest);
      Quad(*dev, 0, 0, 8, 8, 0x0000FF00);
    }
    EXPECT_EQ(dev->ReadPixels(*dev->GetBackBuffer()).At(4, 4), c.expected);
  }
  // Sampled, an X8R8G8B8 target drawn with alpha 0 is opaque.
  auto rt = dev->CreateTexture(8, 8, 1, UsageRenderTarget, Format::X8R8G8B8);
  ASSERT_TRUE(rt);
  dev->SetRenderState(RenderState::AlphaBlendEnable, false);
  dev->SetRenderState(RenderState::ColorWriteEnable, 0xF);
  ASSERT_TRUE(dev->SetRenderTarget(0, rt->GetSurfaceLevel(0)));
  Quad(*dev, 0, 0, 8, 8, 0x00FF0000);
  ASSERT_TRUE(dev->SetRenderTarget(0, dev->GetBackBuffer()));
  dev->Clear(ClearTarget, 0xFF0000FF, 1.0f);
  dev->SetRenderState(RenderState::AlphaBlendEnable, true);
  dev->SetRenderState(RenderState::SrcBlend, Blend::SrcAlpha);
  dev->SetRenderState(RenderState::DestBlend, Blend::InvSrcAlpha);
  dev->SetTexture(0, rt);
  dev->SetTextureStageState(0, TextureStageState::ColorArg1, TextureArg::Texture);
  dev->SetTextureStageState(0, TextureStageState::AlphaArg1, TextureArg::Texture);
  DrawStrip(*dev, MakeBuffer(*dev, RhwQuad(0, 0, 8, 8, 0xFFFFFFFF), kRhwColorTex), kRhwColorTex,
            sizeof(RhwColorTex));
  EXPECT_EQ(dev->ReadPixels(*dev->GetBackBuffer()).At(4, 4), 0xFFFF0000u);
}

TEST(GlTargetAlpha, TargetsWithAlphaKeepTheMaskOnAlpha) {
  auto dev = MakeDevice(8, 8);
  ASSERT_TRUE(dev);
  DiffuseOnly(*dev);
  auto rt = dev->CreateTexture(8, 8, 1, UsageRenderTarget, Format::A8R8G8B8);
  ASSERT_TRUE(rt);
  ASSERT_TRUE(dev->SetRenderTarget(0, rt->GetSurfaceLevel(0)));
  struct Case {
    uint32_t mask;
    Color expected;
  };
  for (const Case& c : {Case{7, 0x80FF0000}, Case{0xF, 0x00FF0000}, Case{8, 0x00000080}}) {
    SCOPED_TRACE(c.mask);
    dev->SetRenderState(RenderState::ColorWriteEnable, c.mask);
    dev->Clear(ClearTarget, 0x80000080, 1.0f);
    Quad(*dev, 0, 0, 8, 8, 0x00FF0000);
    EXPECT_EQ(dev->ReadPixels(*rt->GetSurfaceLevel(0)).At(4, 4), c.expected);
  }
}

// A clear writes every channel whatever the mask; the draws after it keep to theirs.
TEST(GlDrawPhases, DrawsAfterAClearKeepTheirMasks) {
  auto dev = MakeDevice(8, 8);
  ASSERT_TRUE(dev);
  DiffuseOnly(*dev);
  dev->SetRenderState(RenderState::ColorWriteEnable, 1);  // red only
  dev->Clear(ClearTarget, 0xFF000000, 1.0f);
  Quad(*dev, 0, 0, 8, 8, 0xFFFFFFFF);
  EXPECT_EQ(dev->ReadPixels(*dev->GetBackBuffer()).At(4, 4), 0xFFFF0000u);
  dev->Clear(ClearTarget, 0xFF0000FF, 1.0f);
  EXPECT_EQ(dev->ReadPixels(*dev->GetBackBuffer()).At(4, 4), 0xFF0000FFu);
  Quad(*dev, 0, 0, 8, 8, 0xFFFFFFFF);
  EXPECT_EQ(dev->ReadPixels(*dev->GetBackBuffer()).At(4, 4), 0xFFFF00FFu);
}

// Each program keeps its own copy of the device's uniforms: one drawn again
// after another program saw new transforms must see them too.
TEST(GlDrawPhases, AProgramDrawnAgainSeesTransformsSetMeanwhile) {
  auto dev = MakeDevice(8, 8);
  ASSERT_TRUE(dev);
  DiffuseOnly(*dev);
  dev->SetRenderState(RenderState::CullMode, Cull::None);
  dev->SetRenderState(RenderState::TextureFactor, 0xFF00FF00);
  dev->Clear(ClearTarget, 0xFF000000, 1.0f);
  // A quad over x in [0, 4) at the identity; world matrices move it.
  std::vector<XyzColor> q = {{-1, -1, 0.5f, 0xFFFF0000}, {-1, 1, 0.5f, 0xFFFF0000}, {0, -1, 0.5f, 0xFFFF0000},
                             {0, 1, 0.5f, 0xFFFF0000}};
  auto vb = MakeBuffer(*dev, q, kXyzColor);
  math::Matrix right = math::Matrix::Identity();
  right.m[3][0] = 1.0f;  // x + 1 in clip space: the right half
  // Diffuse program at the identity: red on the left.
  DrawStrip(*dev, vb, kXyzColor, sizeof(XyzColor));
  // Texture-factor program, moved right: green on the right.
  dev->SetTextureStageState(0, TextureStageState::ColorArg1, TextureArg::TFactor);
  dev->SetTransform(TransformState::World, right);
  DrawStrip(*dev, vb, kXyzColor, sizeof(XyzColor));
  // The diffuse program again, still moved right: red over the green.
  dev->SetTextureStageState(0, TextureStageState::ColorArg1, TextureArg::Diffuse);
  DrawStrip(*dev, vb, kXyzColor, sizeof(XyzColor));
  Pixels p = dev->ReadPixels(*dev->GetBackBuffer());
  EXPECT_EQ(p.At(1, 4), 0xFFFF0000u);
  EXPECT_EQ(p.At(6, 4), 0xFFFF0000u);
  EXPECT_EQ(dev->FixedProgramCount(), 2u);
}

// The key holds what the generated program reads and nothing else: stages
// after the one that ends the chain, and argument values beyond the four
// drawn, do not make new programs.
TEST(FixedKey, HoldsWhatTheProgramReads) {
  auto tex = std::make_shared<Texture>(1, 1, 1, 0, Format::A8R8G8B8);
  auto key = [&](auto edit) {
    DeviceState s = DeviceState::Defaults();
    s.textures[0] = tex;
    edit(s);
    return MakeFixedKey(s);
  };
  auto set = [](DeviceState& s, uint32_t stage, TextureStageState k, uint32_t v) { s.stage[stage][size_t(k)] = v; };
  const FixedKey base = key([](DeviceState&) {});
  EXPECT_EQ(base.stage[0].colorOp, FixedOp::Modulate);
  EXPECT_EQ(base.stage[0].colorArg1, FixedArg::Texture);
  EXPECT_EQ(base.stage[0].colorArg2, FixedArg::Current);
  EXPECT_EQ(base.stage[0].alphaOp, FixedOp::SelectArg1);
  EXPECT_EQ(base.stage[0].textureBound, 1);
  EXPECT_EQ(base.stage[1], FixedStageKey{}) << "stage 1 is disabled by default";

  const FixedKey same[] = {
      key([&](DeviceState& s) { set(s, 1, TextureStageState::ColorArg1, uint32_t(TextureArg::Diffuse)); }),
      key([&](DeviceState& s) { s.textures[1] = tex; }),
      // A transform of a vertex's own coordinates is not drawn.
      key([&](DeviceState& s) { set(s, 0, TextureStageState::TextureTransformFlags, 2); }),
      // Stage 1's first argument is its unbound texture: the chain ends there.
      key([&](DeviceState& s) { set(s, 1, TextureStageState::ColorOp, uint32_t(TextureOp::SelectArg1)); }),
  };
  for (const FixedKey& k : same) {
    EXPECT_EQ(k, base);
    EXPECT_EQ(FixedKeyHash{}(k), FixedKeyHash{}(base));
  }
  // Past the four arguments drawn, an argument reads the texture factor.
  EXPECT_EQ(key([&](DeviceState& s) { set(s, 0, TextureStageState::ColorArg2, 5); }),
            key([&](DeviceState& s) { set(s, 0, TextureStageState::ColorArg2, uint32_t(TextureArg::TFactor)); }));
  // An unbound first argument ends the chain like Disable.
  EXPECT_EQ(key([&](DeviceState& s) { s.textures[0] = nullptr; }),
            key([&](DeviceState& s) { set(s, 0, TextureStageState::ColorOp, uint32_t(TextureOp::Disable)); }));
  // A bump stage reads no arguments; unbound, it still passes the chain on.
  const FixedKey bump = key([&](DeviceState& s) {
    set(s, 0, TextureStageState::ColorOp, uint32_t(TextureOp::BumpEnvMap));
    set(s, 1, TextureStageState::ColorOp, uint32_t(TextureOp::SelectArg1));
    s.textures[1] = tex;
  });
  EXPECT_EQ(bump, key([&](DeviceState& s) {
              set(s, 0, TextureStageState::ColorOp, uint32_t(TextureOp::BumpEnvMap));
              set(s, 0, TextureStageState::ColorArg2, uint32_t(TextureArg::TFactor));
              set(s, 0, TextureStageState::AlphaOp, uint32_t(TextureOp::Modulate));
              set(s, 1, TextureStageState::ColorOp, uint32_t(TextureOp::SelectArg1));
              s.textures[1] = tex;
            }));
  const FixedKey unboundBump = key([&](DeviceState& s) {
    set(s, 0, TextureStageState::ColorOp, uint32_t(TextureOp::BumpEnvMap));
    s.textures[0] = nullptr;
  });
  EXPECT_EQ(unboundBump.stage[0].colorOp, FixedOp::BumpEnvMap);

  const FixedKey different[] = {
      key([&](DeviceState& s) { s.textures[0] = nullptr; }),
      key([&](DeviceState& s) { set(s, 0, TextureStageState::TexCoordIndex, 1); }),
      key([&](DeviceState& s) { set(s, 0, TextureStageState::AlphaOp, uint32_t(TextureOp::Modulate)); }),
      key([&](DeviceState& s) {
        set(s, 1, TextureStageState::ColorOp, uint32_t(TextureOp::Modulate));
        s.textures[1] = tex;
      }),
      key([&](DeviceState& s) { set(s, 0, TextureStageState::TexCoordIndex, TexCoordCameraSpacePosition); }),
      key([&](DeviceState& s) {
        set(s, 0, TextureStageState::TexCoordIndex, TexCoordCameraSpacePosition);
        set(s, 0, TextureStageState::TextureTransformFlags, TextureTransformCount2);
      }),
      bump,
      unboundBump,
  };
  std::unordered_set<FixedKey, FixedKeyHash> keys(std::begin(different), std::end(different));
  keys.insert(base);
  EXPECT_EQ(keys.size(), std::size(different) + 1);
  // Lighting picks the vertex program only for untransformed vertices, and
  // specular only while lit.
  const VertexFormat xyz = fvf::Xyz | fvf::Normal | fvf::Tex1, rhw = fvf::XyzRhw | fvf::Diffuse | fvf::Tex1;
  const FixedKey lit = key([&](DeviceState& s) { s.fvf = xyz; });
  EXPECT_EQ(lit.vertex.lit, 1);
  EXPECT_EQ(lit.vertex.normal, 1);
  EXPECT_EQ(lit.vertex.vertexDiffuse, 0);
  EXPECT_EQ(key([&](DeviceState& s) { s.fvf = rhw; }).vertex, FixedVertexKey{});
  EXPECT_EQ(key([&](DeviceState& s) {
              s.fvf = xyz;
              s.render[size_t(RenderState::Lighting)] = 0;
              s.render[size_t(RenderState::SpecularEnable)] = 1;
            }).vertex,
            FixedVertexKey{});
  EXPECT_EQ(key([&](DeviceState& s) {
              s.fvf = xyz;
              s.render[size_t(RenderState::SpecularEnable)] = 1;
            }).vertex.specular,
            1);

  // A first stage that ends the chain leaves the rest of the key empty.
  EXPECT_EQ(different[0].stage[0], FixedStageKey{});
  EXPECT_EQ(different[0].vertex, FixedVertexKey{});
}

// A program writes the distances of the clip planes enabled and of no
// others: a distance written costs every vertex even while its plane is off.
TEST(FixedKey, ClipPlanesWriteTheirDistancesOnlyWhileEnabled) {
  const auto vertexKey = [](uint32_t enable, bool lit) {
    DeviceState s = DeviceState::Defaults();
    s.render[size_t(RenderState::ClipPlaneEnable)] = enable;
    s.render[size_t(RenderState::Lighting)] = lit;
    s.fvf = fvf::Xyz | fvf::Normal;
    const FixedVertexKey effect = MakeEffectVertexKey(s);
    EXPECT_EQ(MakeFixedKey(s).vertex, effect) << "the fixed function and an effect pass alike";
    return effect;
  };
  struct Case {
    uint32_t enable;
    uint8_t planes;
  };
  // Planes past the two drawn are not written.
  for (const Case& c : {Case{0, 0}, Case{1, 1}, Case{2, 2}, Case{3, 3}, Case{4 | 1, 1}}) {
    SCOPED_TRACE(c.enable);
    for (bool lit : {false, true}) EXPECT_EQ(vertexKey(c.enable, lit).clipPlanes, c.planes) << lit;
  }

  EffectDesc desc;
  EffectPassDesc own;
  own.hasVertex = true;
  own.vertex = "void main() { gl_Position = dp_FixedPosition(); }";
  for (uint8_t planes = 0; planes < 4; ++planes) {
    SCOPED_TRACE(int(planes));
    FixedVertexKey key;
    key.clipPlanes = planes;
    for (const std::string& source : {FixedVertexSource(key), EffectVertexSource(desc, own, planes)}) {
      EXPECT_EQ(source.find("gl_ClipDistance[0]") != std::string::npos, (planes & 1) != 0);
      EXPECT_EQ(source.find("gl_ClipDistance[1]") != std::string::npos, (planes & 2) != 0);
    }
  }
}

// The program's alpha is 1 when what it is built from is: blending by source
// alpha may then be left out.
TEST(FixedKey, AlphaIsOneWhenItsSourcesAre) {
  auto tex = std::make_shared<Texture>(1, 1, 1, 0, Format::A8R8G8B8);
  auto set = [](DeviceState& s, uint32_t stage, TextureStageState k, auto v) { s.stage[stage][size_t(k)] = uint32_t(v); };
  struct Case {
    const char* name;
    std::function<void(DeviceState&)> edit;
    FixedAlphaInputs in;
    bool one;
  };
  auto inputs = [](bool tex0, bool tex1, bool diffuse, bool factor) {
    FixedAlphaInputs in;
    in.textureOpaque[0] = tex0;
    in.textureOpaque[1] = tex1;
    in.diffuseOpaque = diffuse;
    in.factorOpaque = factor;
    return in;
  };
  auto none = [](DeviceState&) {};
  auto alpha = [&](TextureOp op, TextureArg a1, TextureArg a2) {
    return [=](DeviceState& s) {
      set(s, 0, TextureStageState::AlphaOp, op);
      set(s, 0, TextureStageState::AlphaArg1, a1);
      set(s, 0, TextureStageState::AlphaArg2, a2);
    };
  };
  const Case cases[] = {
      {"the texture's alpha, opaque", none, inputs(true, false, false, false), true},
      {"the texture's alpha, not opaque", none, inputs(false, true, true, true), false},
      {"modulated by an opaque diffuse", alpha(TextureOp::Modulate, TextureArg::Texture, TextureArg::Diffuse),
       inputs(true, false, true, false), true},
      {"modulated by a vertex colour", alpha(TextureOp::Modulate, TextureArg::Texture, TextureArg::Diffuse),
       inputs(true, false, false, false), false},
      {"added to anything", alpha(TextureOp::Add, TextureArg::Diffuse, TextureArg::Texture),
       inputs(true, false, false, false), true},
      {"the texture factor", alpha(TextureOp::SelectArg1, TextureArg::TFactor, TextureArg::Texture),
       inputs(false, false, false, true), true},
      {"an unbound texture reads white",
       [&](DeviceState& s) {
         set(s, 0, TextureStageState::ColorArg1, TextureArg::Diffuse);
         s.textures[0] = nullptr;
       },
       inputs(false, false, false, false), true},
      {"a lit vertex's diffuse is the material's",
       [&](DeviceState& s) {
         alpha(TextureOp::SelectArg1, TextureArg::Diffuse, TextureArg::Texture)(s);
         s.fvf = fvf::Xyz | fvf::Normal | fvf::Tex1;
         s.render[size_t(RenderState::Lighting)] = 1;
       },
       inputs(true, true, true, true), false},
      {"a second stage that keeps the first's",
       [&](DeviceState& s) {
         set(s, 1, TextureStageState::ColorOp, TextureOp::Modulate);
         set(s, 1, TextureStageState::AlphaOp, TextureOp::Disable);
         s.textures[1] = tex;
       },
       inputs(true, false, false, false), true},
      {"a second stage that modulates by its texture",
       [&](DeviceState& s) {
         set(s, 1, TextureStageState::ColorOp, TextureOp::Modulate);
         set(s, 1, TextureStageState::AlphaOp, TextureOp::Modulate);
         set(s, 1, TextureStageState::AlphaArg1, TextureArg::Texture);
         set(s, 1, TextureStageState::AlphaArg2, TextureArg::Current);
         s.textures[1] = tex;
       },
       inputs(true, false, false, false), false},
      {"an op not drawn yet", alpha(TextureOp(10), TextureArg::Texture, TextureArg::Texture),
       inputs(true, true, true, true), false},
  };
  for (const Case& c : cases) {
    DeviceState s = DeviceState::Defaults();
    s.textures[0] = tex;
    s.render[size_t(RenderState::Lighting)] = 0;
    s.fvf = kRhwColorTex;
    c.edit(s);
    EXPECT_EQ(FixedAlphaIsOne(MakeFixedKey(s), c.in), c.one) << c.name;
  }
}

// Blending by source alpha is left out only where the source is opaque:
// every picture is the one blending gives, whatever the texture's alpha is
// now (a texture changed after a draw is looked at again).
TEST(GlDrawPhases, OpaqueSourcesDrawAsBlended) {
  auto dev = MakeDevice(8, 8);
  ASSERT_TRUE(dev);
  auto rt = dev->CreateTexture(8, 8, 1, UsageRenderTarget, Format::A8R8G8B8);
  ASSERT_TRUE(rt);
  ASSERT_TRUE(dev->SetRenderTarget(0, rt->GetSurfaceLevel(0)));
  dev->SetRenderState(RenderState::ZEnable, false);
  dev->SetRenderState(RenderState::Lighting, false);
  dev->SetRenderState(RenderState::AlphaBlendEnable, true);
  dev->SetTextureStageState(0, TextureStageState::ColorOp, TextureOp::SelectArg1);
  auto plain = [&](Format f, uint32_t argb) {
    auto t = dev->CreateTexture(2, 2, 1, 0, f);
    auto* p = static_cast<uint32_t*>(t->LockRect(0).bits);
    std::fill(p, p + 4, argb);
    t->UnlockRect(0);
    return t;
  };
  const auto opaque = plain(Format::A8R8G8B8, 0xFFFF0000), half = plain(Format::A8R8G8B8, 0x80FF0000),
             noAlpha = plain(Format::X8R8G8B8, 0x00FF0000);
  const auto quad = MakeBuffer(*dev, RhwQuad(0, 0, 8, 8, 0xFFFFFFFF), kRhwColorTex);
  struct Case {
    const char* name;
    const std::shared_ptr<Texture>* texture;
    Blend src, dest;
    Color expected;
  };
  const Case cases[] = {
      {"opaque over", &opaque, Blend::SrcAlpha, Blend::InvSrcAlpha, 0xFFFF0000},
      {"without alpha over", &noAlpha, Blend::SrcAlpha, Blend::InvSrcAlpha, 0xFFFF0000},
      {"half over", &half, Blend::SrcAlpha, Blend::InvSrcAlpha, 0x8080007F},
      {"opaque added", &opaque, Blend::SrcAlpha, Blend::One, 0xFFFF00FF},
      {"one by zero", &half, Blend::One, Blend::Zero, 0x80FF0000},
  };
  for (bool cuts : {true, false}) {
    dev->SetWorkCuts(cuts);
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (cuts ? ", cuts on" : ", cuts off"));
      dev->SetRenderState(RenderState::SrcBlend, c.src);
      dev->SetRenderState(RenderState::DestBlend, c.dest);
      dev->Clear(ClearTarget, 0x800000FF, 1.0f);
      dev->SetTexture(0, *c.texture);
      DrawStrip(*dev, quad, kRhwColorTex, sizeof(RhwColorTex));
      EXPECT_TRUE(Near(dev->ReadPixels(*rt->GetSurfaceLevel(0)).At(4, 4), c.expected, 1))
          << std::hex << dev->ReadPixels(*rt->GetSurfaceLevel(0)).At(4, 4);
    }
  }
  // The opaque texture made translucent after it was drawn blends again.
  dev->SetWorkCuts(true);
  dev->SetRenderState(RenderState::SrcBlend, Blend::SrcAlpha);
  dev->SetRenderState(RenderState::DestBlend, Blend::InvSrcAlpha);
  auto* p = static_cast<uint32_t*>(opaque->LockRect(0).bits);
  std::fill(p, p + 4, 0x80FF0000u);
  opaque->UnlockRect(0);
  dev->Clear(ClearTarget, 0x800000FF, 1.0f);
  dev->SetTexture(0, opaque);
  DrawStrip(*dev, quad, kRhwColorTex, sizeof(RhwColorTex));
  EXPECT_TRUE(Near(dev->ReadPixels(*rt->GetSurfaceLevel(0)).At(4, 4), 0x8080007F, 1));
}

// A texture's level surface is one object that keeps its texture alive, so
// binding it every frame makes nothing new.
TEST(TextureSurface, LevelZeroIsOneObjectHoldingItsTexture) {
  RecordingDevice dev;
  auto t = dev.CreateTexture(4, 4, 1, UsageRenderTarget, Format::A8R8G8B8);
  ASSERT_TRUE(t);
  std::shared_ptr<Surface> s = t->GetSurfaceLevel(0);
  EXPECT_EQ(s, t->GetSurfaceLevel(0));
  EXPECT_EQ(t->GetSurfaceLevel(1), nullptr);
  EXPECT_EQ(s->GetKind(), Surface::Kind::TextureLevel);
  EXPECT_EQ(s->GetDesc(), t->GetLevelDesc(0));
  std::weak_ptr<Texture> weak = t;
  Texture* raw = t.get();
  t.reset();
  ASSERT_FALSE(weak.expired());
  EXPECT_EQ(s->GetTexture().get(), raw);
  s.reset();
  EXPECT_TRUE(weak.expired());
}

}  // namespace
