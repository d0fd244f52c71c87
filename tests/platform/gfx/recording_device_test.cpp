// RecordingDevice: calls, states, effect parameters and vertex data of draws.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/gfx/effect.h"
#include "platform/gfx/recording_device.h"

using namespace gfx;

namespace {

// Runs a RecordingDevice through short call sequences and checks what it keeps: a text log of
// calls and a record of each accepted draw with the state, indices, vertices and effect values it
// used. Tests that compare the whole log first create and fill their resources, then call
// ClearRecords, so that only the calls under test are listed. Clearing drops the records but not
// the bindings, so a buffer set earlier still feeds later draws. Other tests cover refused draws
// and targets, power-on defaults and Reset.
struct Pct {
  float x, y, z;
  uint32_t color;
  float u, v;
};

// One technique with one pass and two parameters. The names MainFX, Scale and Background come back
// in the recorded log, so renaming them here means changing the expected strings too.
const char* kScaleEffect = R"(float4 Scale;
texture Background;
technique MainFX { pass { fragment { void main() { dp_Color = texture(Background, v_TexCoord0) * Scale; } } } }
)";

TEST(RecordingDevice, RecordsCallsStatesAndVertices) {
  RecordingDevice dev(1920, 1080);
  auto vb = dev.CreateVertexBuffer(4 * sizeof(Pct), UsageWriteOnly, 0x142);
  auto* v = static_cast<Pct*>(vb->Lock(0, 0));
  // Each vertex gets values of its own, x = i and y = 2i, so reading back vertex 3 as (3, 6) shows
  // that the right offset was used.
  for (int i = 0; i < 4; ++i) v[i] = Pct{float(i), float(i * 2), 0, 0xFF00FF00u, 0.5f, 0.25f};
  vb->Unlock();
  auto ib = dev.CreateIndexBuffer(12, UsageWriteOnly, IndexFormat::Index16);
  auto* idx = static_cast<uint16_t*>(ib->Lock(0, 0));
  const uint16_t pattern[6] = {0, 1, 2, 2, 1, 3};
  std::memcpy(idx, pattern, sizeof pattern);
  ib->Unlock();
  auto tex = dev.CreateTexture(8, 8, 1, 0, Format::A8R8G8B8);
  // The log identifies a texture by this name, which gives "SetTexture(0, flake)" below.
  tex->name = "flake";

  dev.ClearRecords();
  dev.SetRenderState(RenderState::AlphaBlendEnable, true);
  dev.SetRenderState(RenderState::DestBlend, Blend::InvSrcAlpha);
  dev.SetTextureStageState(0, TextureStageState::ColorOp, TextureOp::Modulate);
  dev.SetTexture(0, tex);
  dev.SetIndices(ib);
  dev.SetFVF(0x142);
  dev.SetStreamSource(0, vb, 0, 24);
  dev.DrawIndexedPrimitive(PrimitiveType::TriangleList, 0, 0, 4, 0, 2);

  // The list is compared whole, so order matters and an extra call fails the test. State names and
  // the primitive type are logged as words, but state values as numbers: true becomes 1 and
  // InvSrcAlpha becomes 6.
  EXPECT_EQ(dev.Calls(), (std::vector<std::string>{
                             "SetRenderState(AlphaBlendEnable, 1)",
                             "SetRenderState(DestBlend, 6)",
                             "SetTextureStageState(0, ColorOp, 4)",
                             "SetTexture(0, flake)",
                             "SetIndices(buffer)",
                             "SetFVF(0x142)",
                             "SetStreamSource(0, buffer, 0, 24)",
                             "DrawIndexedPrimitive(TriangleList, 0, 0, 4, 0, 2)",
                         }));
  ASSERT_EQ(dev.Draws().size(), 1u);
  const RecordedDraw& d = dev.Draws()[0];
  EXPECT_TRUE(d.indexed);
  // The 16-bit indices of the buffer are recorded widened to 32 bits.
  EXPECT_EQ(d.indices, (std::vector<uint32_t>{0, 1, 2, 2, 1, 3}));
  EXPECT_EQ(d.state.Render(RenderState::DestBlend), uint32_t(Blend::InvSrcAlpha));
  EXPECT_EQ(d.state.textures[0], tex);
  ASSERT_EQ(d.vertexCount, 4u);
  Pct last = d.Vertex<Pct>(3);
  EXPECT_EQ(last.x, 3.0f);
  EXPECT_EQ(last.y, 6.0f);
  EXPECT_EQ(last.color, 0xFF00FF00u);
  EXPECT_EQ(last.v, 0.25f);
}

TEST(RecordingDevice, RecordsEffectParametersOfEachDraw) {
  RecordingDevice dev(1920, 1080);
  auto fx = dev.CreateEffect(kScaleEffect, "Water");
  ASSERT_TRUE(fx);
  auto vb = dev.CreateVertexBuffer(4 * 20, UsageWriteOnly, 0x102);
  // Set before ClearRecords, so these two calls are missing from the expected log, yet the draw
  // still reads this stream and records 4 vertices.
  dev.SetFVF(0x102);
  dev.SetStreamSource(0, vb, 0, 20);
  dev.ClearRecords();
  // SetVector is logged as a SetFloatArray of four values.
  fx->SetVector("Scale", {1.7778f, 1, 0.5625f, 1});
  fx->SetTexture("Background", nullptr);
  uint32_t passes = 0;
  // Begin fills in the pass count. This technique has one pass, so the loop body runs once and the
  // log holds a single BeginPass and draw.
  fx->Begin(&passes, 0);
  for (uint32_t i = 0; i < passes; ++i) {
    fx->BeginPass(i);
    dev.DrawPrimitive(PrimitiveType::TriangleStrip, 0, 2);
    fx->EndPass();
  }
  fx->End();
  // The two SetTexture(0, null) entries are not calls made by the test itself. One appears between
  // BeginPass and the draw, the other after End.
  EXPECT_EQ(dev.Calls(), (std::vector<std::string>{
                             "Effect(Water).SetFloatArray(Scale, 1.7778, 1, 0.5625, 1)",
                             "Effect(Water).SetTexture(Background, null)",
                             "Effect(Water).Begin(MainFX)",
                             "Effect(Water).BeginPass(0)",
                             "SetTexture(0, null)",
                             "DrawPrimitive(TriangleStrip, 0, 2)",
                             "Effect(Water).EndPass()",
                             "Effect(Water).End()",
                             "SetTexture(0, null)",
                         }));
  ASSERT_EQ(dev.Draws().size(), 1u);
  const RecordedDraw& d = dev.Draws()[0];
  EXPECT_EQ(d.effect, "Water");
  EXPECT_EQ(d.technique, "MainFX");
  EXPECT_EQ(d.pass, 0);
  EXPECT_EQ(d.effectFloats.at("Scale"), (std::vector<float>{1.7778f, 1, 0.5625f, 1}));
  EXPECT_EQ(d.vertexCount, 4u);
}

TEST(RecordingDevice, RefusesDrawsOutsideTheBuffers) {
  RecordingDevice dev;
  auto vb = dev.CreateVertexBuffer(4 * 20, UsageWriteOnly, 0x102);
  auto ib = dev.CreateIndexBuffer(12, UsageWriteOnly, IndexFormat::Index16);
  auto* idx = static_cast<uint16_t*>(ib->Lock(0, 0));
  const uint16_t pattern[6] = {0, 1, 2, 2, 1, 9};  // 9 is past the 4 vertices
  std::memcpy(idx, pattern, sizeof pattern);
  ib->Unlock();
  dev.SetFVF(0x102);
  dev.SetStreamSource(0, vb, 0, 20);
  dev.SetIndices(ib);
  // A strip of 2 triangles reads 4 vertices. Starting at 1 it needs vertices 1 to 4, but the 80
  // bytes at stride 20 end at vertex 3.
  dev.DrawPrimitive(PrimitiveType::TriangleStrip, 1, 2);      // 5 vertices from 1: too many
  // The six indices fit the index buffer, so it is the value 9 in the last one that gets this draw
  // refused.
  dev.DrawIndexedPrimitive(PrimitiveType::TriangleList, 0, 0, 4, 0, 2);
  // Starting at index 3, two triangles need indices 3 to 8, while 12 bytes hold only six 16-bit
  // indices.
  dev.DrawIndexedPrimitive(PrimitiveType::TriangleList, 0, 0, 4, 3, 2);  // past the index buffer
  // The next draw fits the buffer exactly, so the open lock is the only reason to refuse it.
  vb->Lock(0, 0);
  dev.DrawPrimitive(PrimitiveType::TriangleStrip, 0, 2);  // locked
  vb->Unlock();
  EXPECT_TRUE(dev.Draws().empty());
  // One triangle reads only indices 0, 1 and 2. The 9 further on does not matter, so the check
  // covers just the indices a draw uses.
  dev.DrawIndexedPrimitive(PrimitiveType::TriangleList, 0, 0, 4, 0, 1);
  EXPECT_EQ(dev.Draws().size(), 1u);
}

TEST(RecordingDevice, DefaultsMatchThePowerOnState) {
  RecordingDevice dev;
  EXPECT_EQ(dev.GetRenderState(RenderState::ZEnable), 1u);
  EXPECT_EQ(dev.GetRenderState(RenderState::CullMode), uint32_t(Cull::CCW));
  EXPECT_EQ(dev.GetRenderState(RenderState::SrcBlend), uint32_t(Blend::One));
  EXPECT_EQ(dev.GetRenderState(RenderState::DestBlend), uint32_t(Blend::Zero));
  EXPECT_EQ(dev.GetRenderState(RenderState::ColorWriteEnable), 0xFu);
  EXPECT_EQ(dev.GetTextureStageState(0, TextureStageState::ColorOp), uint32_t(TextureOp::Modulate));
  // Stage 0 modulates and stage 1 is disabled, so by default the stage chain ends after stage 0.
  EXPECT_EQ(dev.GetTextureStageState(1, TextureStageState::ColorOp), uint32_t(TextureOp::Disable));
  EXPECT_EQ(dev.GetTextureStageState(0, TextureStageState::AlphaOp), uint32_t(TextureOp::SelectArg1));
  EXPECT_EQ(dev.GetSamplerState(0, SamplerState::AddressU), uint32_t(TextureAddress::Wrap));
  EXPECT_EQ(dev.GetBackBufferDesc().width, 800u);
  // Until SetRenderTarget is called, the back buffer is the render target.
  EXPECT_EQ(dev.GetRenderTargetDesc(), dev.GetBackBufferDesc());
}

TEST(RecordingDevice, RenderTargetSizeLimitAndTargetRules) {
  RecordingDevice dev;
  dev.SetMaxRenderTargetSize(2048);
  // The width of 3840 is over the limit of 2048, so creation returns null; 1920x1080 below fits.
  EXPECT_FALSE(dev.CreateTexture(3840, 2160, 1, UsageRenderTarget, Format::A8R8G8B8));
  auto rt = dev.CreateTexture(1920, 1080, 1, UsageRenderTarget, Format::A8R8G8B8);
  ASSERT_TRUE(rt);
  EXPECT_FALSE(rt->LockRect(0).bits) << "render targets cannot be locked";
  auto plain = dev.CreateTexture(16, 16, 1, 0, Format::A8R8G8B8);
  EXPECT_FALSE(dev.SetRenderTarget(0, plain->GetSurfaceLevel(0))) << "only render targets can be drawn into";
  // The same surface is accepted for slot 0 on the next line, so the slot number is what fails
  // here.
  EXPECT_FALSE(dev.SetRenderTarget(1, rt->GetSurfaceLevel(0)));
  EXPECT_TRUE(dev.SetRenderTarget(0, rt->GetSurfaceLevel(0)));
  EXPECT_EQ(dev.GetRenderTargetDesc().width, 1920u);
  EXPECT_EQ(dev.GetRenderTarget(0), rt->GetSurfaceLevel(0)) << "the level surface is one object";
}

}  // namespace

TEST(RecordingDevice, RecordsLightsMaterialAndReset) {
  RecordingDevice dev(64, 64);
  auto vb = dev.CreateVertexBuffer(3 * 32, UsageWriteOnly, 0x112);
  dev.SetFVF(0x112);
  dev.SetStreamSource(0, vb, 0, 32);
  Light light;
  light.type = LightType::Directional;
  light.diffuse = {1, 1, 1, 1};
  light.specular = {1, 1, 1, 0};
  light.direction[0] = 0.5f;
  Material mat;
  mat.diffuse = {0, 0, 0, 1};
  mat.power = 40;
  dev.ClearRecords();
  dev.SetLight(0, light);
  dev.LightEnable(0, true);
  dev.SetMaterial(mat);
  // Valid light indices end at kMaxLights - 1. The ignored call leaves no entry in the log either.
  dev.SetLight(kMaxLights, light);  // out of range: ignored
  dev.SetRenderState(RenderState::ShadeMode, ShadeMode::Flat);
  dev.DrawPrimitive(PrimitiveType::TriangleList, 0, 1);
  EXPECT_EQ(dev.Calls(), (std::vector<std::string>{"SetLight(0)", "LightEnable(0, 1)", "SetMaterial()",
                                                   "SetRenderState(ShadeMode, 1)",
                                                   "DrawPrimitive(TriangleList, 0, 1)"}));
  ASSERT_EQ(dev.Draws().size(), 1u);
  const DeviceState& s = dev.Draws()[0].state;
  EXPECT_EQ(s.lights[0], light);
  EXPECT_TRUE(s.lightEnabled[0]);
  EXPECT_FALSE(s.lightEnabled[1]);
  EXPECT_EQ(s.material, mat);
  // Reading out of range gives a default Light and false, not the data of some valid slot.
  EXPECT_EQ(dev.GetLight(kMaxLights), Light{});
  EXPECT_FALSE(dev.GetLightEnable(kMaxLights));

  // Power-on values come back with a reset.
  vb.reset();
  ASSERT_TRUE(dev.Reset());
  EXPECT_FALSE(dev.GetLightEnable(0));
  EXPECT_EQ(dev.GetMaterial(), Material{});
  // ShadeMode was set to Flat above, so Gouraud here shows that Reset really restored it.
  EXPECT_EQ(dev.GetRenderState(RenderState::ShadeMode), uint32_t(ShadeMode::Gouraud));
  EXPECT_EQ(dev.GetRenderState(RenderState::Lighting), 1u);
}
