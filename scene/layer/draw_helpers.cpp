// The drawing helpers of the 2D layer: every helper sets view and projection
// from the thread's render context, world from the geometry's frame through
// the context (camera or zoom, parallax), and the states its geometry needs.
#include <algorithm>

#include "platform/gfx/device.h"
#include "platform/gfx/effect.h"
#include "scene/layer/zq_2d_light.h"
#include "scene/render/frame_stop.h"
#include "scene/render/current_device.h"
#include "scene/render/render_context.h"

namespace {

using gfx::RenderState;
using gfx::TextureArg;
using gfx::TextureOp;
using gfx::TextureStageState;

// VIEW and PROJECTION of the context; null without a device.
gfx::Device* BeginHelper() {
  gfx::Device* d = CurrentDevice();
  // A frame given up draws nothing more; it is not shown.
  if (!d || FrameStopRequested()) return nullptr;
  const RenderContext& context = CurrentRenderContext();
  d->SetTransform(gfx::TransformState::View, context.View());
  d->SetTransform(gfx::TransformState::Projection, context.Projection());
  return d;
}

void SetWorld(gfx::Device& d, const math::Matrix& object) {
  d.SetTransform(gfx::TransformState::World, CurrentRenderContext().GetWorldMatrix(object));
}

// Begin, each pass around the draw, End (also for an effect without passes).
template <class Draw>
void EffectPasses(gfx::Effect& effect, Draw draw) {
  uint32_t passes = 0;
  effect.Begin(&passes, 0);
  for (uint32_t i = 0; i < passes; ++i) {
    effect.BeginPass(i);
    draw();
    effect.EndPass();
  }
  effect.End();
}

// The 3D meshes show their texture as it is: stage 0 takes colour and
// alpha from it, stage 1 ends the chain, and where they blend it is by the
// texture's alpha. Set on every draw, whatever the last object left.
void SetTextureOnlyStates(gfx::Device& d) {
  d.SetTextureStageState(0, TextureStageState::ColorOp, TextureOp::SelectArg1);
  d.SetTextureStageState(0, TextureStageState::ColorArg1, TextureArg::Texture);
  d.SetTextureStageState(0, TextureStageState::AlphaOp, TextureOp::SelectArg1);
  d.SetTextureStageState(0, TextureStageState::AlphaArg1, TextureArg::Texture);
  d.SetTextureStageState(1, TextureStageState::ColorOp, TextureOp::Disable);
  d.SetRenderState(RenderState::SrcBlend, gfx::Blend::SrcAlpha);
  d.SetRenderState(RenderState::DestBlend, gfx::Blend::InvSrcAlpha);
  d.SetRenderState(RenderState::BlendOp, gfx::BlendOp::Add);
}

template <class V>
void BindIndexed(gfx::Device& d, const ZQ_IndexedMesh<V>& mesh) {
  d.SetIndices(mesh.indices.buffer);
  mesh.BindStream(d);
}

}  // namespace

void ZQ_2D_Light::DrawIndexedWithEffect(const ZQ_IndexedMesh<DX_V::PT>& mesh, gfx::Effect* effect) {
  gfx::Device* d = BeginHelper();
  if (!d || !effect) return;
  SetWorld(*d, mesh.world);
  BindIndexed(*d, mesh);
  EffectPasses(*effect, [&] { mesh.DrawIndexed(*d); });
}

void ZQ_2D_Light::DrawWithEffect(const ZQ_SimpleMesh<DX_V::PT>& mesh, gfx::Effect* effect) {
  gfx::Device* d = BeginHelper();
  if (!d || !effect) return;
  SetWorld(*d, mesh.world);
  mesh.BindStream(*d);
  EffectPasses(*effect, [&] { mesh.DrawPrimitive(*d); });
}

void ZQ_2D_Light::DrawQuadRange(const ZQ_IndexedMesh<DX_V::PCT>& mesh, gfx::Effect* effect, int32_t firstQuad,
                                int32_t quadCount) {
  gfx::Device* d = BeginHelper();
  if (!d) return;
  SetWorld(*d, mesh.world);
  BindIndexed(*d, mesh);
  // Only quads the mesh holds are drawn.
  const int32_t quads = mesh.indices.triangles / 2;
  firstQuad = std::clamp(firstQuad, 0, quads);
  quadCount = std::clamp(quadCount, 0, quads - firstQuad);
  const uint32_t start = uint32_t(6 * firstQuad);
  if (effect) {
    EffectPasses(*effect, [&] { mesh.DrawIndexedRange(*d, start, 2 * quadCount); });
    return;
  }
  // Texture times vertex colour, blended by its alpha, whatever the last
  // object left in the stages and blend states: quads turned either way
  // show, nothing hides them by depth, and only stage 0 colours them.
  d->SetRenderState(RenderState::AlphaBlendEnable, true);
  d->SetRenderState(RenderState::DestBlend, gfx::Blend::InvSrcAlpha);
  d->SetRenderState(RenderState::SrcBlend, gfx::Blend::SrcAlpha);
  d->SetRenderState(RenderState::BlendOp, gfx::BlendOp::Add);
  d->SetRenderState(RenderState::CullMode, gfx::Cull::None);
  d->SetRenderState(RenderState::ZEnable, false);
  d->SetTextureStageState(0, TextureStageState::ColorOp, TextureOp::Modulate);
  d->SetTextureStageState(0, TextureStageState::AlphaOp, TextureOp::Modulate);
  d->SetTextureStageState(0, TextureStageState::ColorArg1, TextureArg::Texture);
  d->SetTextureStageState(0, TextureStageState::ColorArg2, TextureArg::Diffuse);
  d->SetTextureStageState(0, TextureStageState::AlphaArg1, TextureArg::Texture);
  d->SetTextureStageState(0, TextureStageState::AlphaArg2, TextureArg::Diffuse);
  d->SetTextureStageState(1, TextureStageState::ColorOp, TextureOp::Disable);
  mesh.DrawIndexedRange(*d, start, 2 * quadCount);
}

void ZQ_2D_Light::DrawColoredWithEffect(const ZQ_IndexedMesh<DX_V::PCT>& mesh, gfx::Effect* effect) {
  gfx::Device* d = BeginHelper();
  if (!d || !effect) return;
  SetWorld(*d, mesh.world);
  BindIndexed(*d, mesh);
  EffectPasses(*effect, [&] { mesh.DrawIndexed(*d); });
}

void ZQ_2D_Light::DrawFrameTree(const FrameTreeDrawable& object) {
  gfx::Device* d = BeginHelper();
  if (!d) return;
  const bool twoSided = object.TwoSided();
  SetTextureOnlyStates(*d);
  // A one-sided tree is opaque even after a draw that left blending on.
  d->SetRenderState(RenderState::AlphaBlendEnable, twoSided);
  const ZQ_LitTexturedMesh& mesh = object.TreeMesh();
  mesh.Bind(*d);
  auto pass = [&](bool flip) {
    for (const ZQ_Frame* node : object.Nodes()) {
      if (!node || !node->drawn) continue;
      SetWorld(*d, node->world);
      d->SetRenderState(RenderState::CullMode, node->cull != flip ? gfx::Cull::CCW : gfx::Cull::CW);
      mesh.DrawIndexed(*d);
    }
  };
  pass(false);
  if (twoSided) pass(true);
  d->SetRenderState(RenderState::CullMode, gfx::Cull::None);
  d->SetRenderState(RenderState::AlphaBlendEnable, false);
}

void ZQ_2D_Light::DrawSpriteArray(const SpriteArrayDrawable& object) {
  gfx::Device* d = BeginHelper();
  if (!d) return;
  const ZQ_SpriteArrayT<DX_V::PCT>& mesh = object.SpriteMesh();
  SetWorld(*d, mesh.world);
  d->SetRenderState(RenderState::CullMode, gfx::Cull::None);
  d->SetRenderState(RenderState::AlphaBlendEnable, true);
  d->SetTextureStageState(0, TextureStageState::ColorOp, TextureOp::Modulate);
  d->SetTextureStageState(0, TextureStageState::AlphaOp, TextureOp::Modulate);
  d->SetTextureStageState(0, TextureStageState::ColorArg1, TextureArg::Texture);
  d->SetTextureStageState(0, TextureStageState::ColorArg2, TextureArg::Diffuse);
  const TextureRef second = object.GetSecondTexture();
  const int32_t blend = object.BlendMode();
  d->SetRenderState(RenderState::DestBlend, (second || blend == 0) ? gfx::Blend::InvSrcAlpha : gfx::Blend::One);
  d->SetTexture(0, object.CurrentFrameTexture());
  BindIndexed(*d, mesh);
  // No more sprites than the mesh holds.
  const int32_t sprites = std::clamp(object.GetSpriteCount(), 0, mesh.indices.triangles / 2);
  mesh.DrawIndexedRange(*d, 0, 2 * sprites);
  if (second) {
    d->SetTextureStageState(0, TextureStageState::ColorOp, TextureOp::SelectArg1);
    d->SetTexture(0, second);
    if (blend == 1) d->SetRenderState(RenderState::DestBlend, gfx::Blend::One);
    mesh.DrawIndexedRange(*d, 0, 2 * sprites);
  }
  d->SetRenderState(RenderState::AlphaBlendEnable, false);
  d->SetRenderState(RenderState::DestBlend, gfx::Blend::InvSrcAlpha);
}

void ZQ_2D_Light::DrawMeshFrames(const ZQ_LitTexturedMesh& mesh) {
  gfx::Device* d = BeginHelper();
  if (!d) return;
  SetTextureOnlyStates(*d);
  d->SetRenderState(RenderState::AlphaBlendEnable, true);
  mesh.Bind(*d);
  for (const ZQ_Frame* frame : mesh.Children()) {
    if (!frame || !frame->drawn) continue;
    SetWorld(*d, frame->world);
    d->SetRenderState(RenderState::CullMode, gfx::Cull::CCW);
    mesh.DrawIndexed(*d);
    d->SetRenderState(RenderState::CullMode, gfx::Cull::CW);
    mesh.DrawIndexed(*d);
  }
  d->SetRenderState(RenderState::CullMode, gfx::Cull::None);
  d->SetRenderState(RenderState::AlphaBlendEnable, false);
}

void ZQ_2D_Light::DrawTexturedMesh(TexturedMeshDrawable& object, int32_t argument) {
  gfx::Device* d = BeginHelper();
  if (!d) return;
  object.PrepareDraw(argument);
  d->SetSamplerState(0, gfx::SamplerState::AddressU, gfx::TextureAddress::Mirror);
  d->SetSamplerState(0, gfx::SamplerState::AddressV, gfx::TextureAddress::Mirror);
  d->SetRenderState(RenderState::AlphaBlendEnable, true);
  d->SetRenderState(RenderState::CullMode, gfx::Cull::None);
  d->SetRenderState(RenderState::ZEnable, false);
  const ZQ_TexturedMesh<DX_V::PT>& mesh = object.DrawnMesh();
  mesh.Bind(*d);
  mesh.DrawIndexed(*d);
  d->SetRenderState(RenderState::AlphaBlendEnable, false);
  d->SetTextureStageState(0, TextureStageState::TextureTransformFlags, 0);
}
