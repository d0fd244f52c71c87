/*
 * Renders animated flames with two still pictures, one for the pattern and one for the noise. Both
 * drawing methods run the same sequence with the clip planes off: SetPassParameters for
 * transforms, textures and noise rise, SetLook for colours, mask and strength, then a technique
 * and the draw call. They differ in mesh, technique, mask and time-line value. Since the effect
 * object is shared, each pass sets its parameters afresh instead of relying on earlier ones.
 */
#include "effects/fire/fire_effect.h"

#include <algorithm>
#include <cmath>

#include "document/archive_holder.h"
#include "scene/resman/doc_res_manager.h"
#include "platform/gfx/device.h"
#include "platform/gfx/effect.h"
#include "scene/layer/ab_render.h"
#include "scene/render/current_device.h"
#include "scene/render/render_context.h"
#include "scene/render/view_state.h"

namespace {

// Red in the low byte, each channel / 255.
void ColourFloats(uint32_t rgb, float out[3]) {
  out[0] = float(rgb & 0xFF) / 255.0f;
  out[1] = float((rgb >> 8) & 0xFF) / 255.0f;
  out[2] = float((rgb >> 16) & 0xFF) / 255.0f;
}

// Takes the frame that is current at the call, so a link with several frames gives the fire a
// still picture. Null without a manager, which later makes DrawsThisFrame false.
TextureRef CurrentFrameOf(const ZQ_ImageFileLink& link) {
  ZQ_DocResManager* manager = ZQ_DocResManager::Current();
  return manager ? manager->GetTextureSet(link).CurrentTexture() : nullptr;
}

}  // namespace

ZQ_FireFX::ZQ_FireFX() : pattern_image_(CommonResKey(kPatternPictureId)), noise_image_(CommonResKey(kNoisePictureId)) {
  EffectLink().SetKey(CommonResKey(kEffectId));
  // The stored defaults work out as speed 1, density 0, brightness 0.3 and zoom 1.
  Speed().SetScaleOffset(0.02f, 0.0f);
  Speed().SetValue(50u);
  density_.SetScaleOffset(0.01f, -1.0f);
  density_.SetValue(100u);
  brightness_.SetScaleOffset(0.02f, 0.0f);
  brightness_.SetValue(15u);
  pattern_zoom_.SetScaleOffset(0.01f, 0.0f);
  pattern_zoom_.SetValue(100u);
}

std::unique_ptr<ZQ_FX_Constructor> ZQ_FireFX::Clone() const { return std::make_unique<ZQ_FireFX>(*this); }

void ZQ_FireFX::LoadResources(const TextureRef& mask) {
  ZQ_FX_Constructor::LoadResources(mask);
  pattern_texture_ = CurrentFrameOf(pattern_image_);
  noise_texture_ = CurrentFrameOf(noise_image_);
  CreateGrid(kGridCells, kGridCells);
}

// A stored zoom of 0 would make UpdateGrid divide by zero; it is raised to 0.01, which limits the
// pattern to 100 repeats across. A result that is not finite gets the same minimum.
float ZQ_FireFX::SafeZoom() const {
  const float zoom = pattern_zoom_.Result();
  return std::isfinite(zoom) && zoom >= kMinZoom ? zoom : kMinZoom;
}

void ZQ_FireFX::UpdateGrid() {
  GridMesh& grid = Grid();
  if (!grid.vertices.buffer) return;
  // Zoom acts across the region only: 2 gives u from 0 to 0.5, so the flames look twice as wide,
  // while v still spans the pattern's full height.
  const float s = 1.0f / SafeZoom();
  const float uv[4][2] = {{0, 0}, {0, 1}, {s, 0}, {s, 1}};
  DX_V::PT c[4];
  for (int i = 0; i < 4; ++i) {
    const math::Vec3 p = Corners().Corner(i).Value();
    c[i] = {p.x, p.y, p.z, uv[i][0], uv[i][1]};
  }
  grid.SetCorners(c[0], c[1], c[2], c[3]);
}

// Squared, so the flames dim faster than the time line falls: the default 0.3 is 0.075 at f = 0.5.
float ZQ_FireFX::BrightnessAt(float f) const { return brightness_.Result() * f * f; }

// A straight line from -1 at f = 0 to the set density at f = 1; the default 0 is -0.5 halfway.
float ZQ_FireFX::DensityAt(float f) const { return (density_.Result() + 1.0f) * f - 1.0f; }

// Takes the frame type, of which only the world matrix is read, so the grid and a caller's mesh
// can both be passed.
void ZQ_FireFX::SetPassParameters(const ZQ_Frame& mesh) {
  gfx::Effect* effect = Effect().get();
  if (!effect) return;
  const RenderContext& context = CurrentRenderContext();
  effect->SetMatrix("WorldViewProj", context.GetWorldMatrix(mesh.world) * context.View() * context.Projection());
  effect->SetMatrix("ViewProj", context.ViewInTarget() * context.Projection());
  effect->SetTexture("Noise", noise_texture_);
  effect->SetTexture("Pattern", pattern_texture_);
  // In double until wrapped: the clock runs for the life of the scene.
  const double t = EffectClock();
  const char* names[3] = {"c11", "c12", "c13"};
  // The noise moves vertically only. At clock 200 the products 260, 420 and 460 wrap to 4, 164 and
  // 204.
  for (size_t i = 0; i < 3; ++i) {
    const float rise[2] = {0.0f, PeriodicTime(kRiseSpeeds[i] * t, kRisePeriod)};
    effect->SetFloatArray(names[i], rise, 2);
  }
}

// The effect must exist: both callers test it before they get here.
bool ZQ_FireFX::SetLook(ZQ_ABRender& layer, float f, const TextureRef& mask) {
  gfx::Effect* effect = Effect().get();
  float second[3], first[3];
  ColourFloats(second_colour_.Value(), second);
  ColourFloats(first_colour_.Value(), first);
  // The second colour plus heat times this difference reaches the first colour at full heat. The
  // default yellow over red gives (0, 1, 0); a channel may be negative.
  const float k2[3] = {first[0] - second[0], first[1] - second[1], first[2] - second[2]};
  effect->SetFloatArray("ColorK1", second, 3);
  effect->SetFloatArray("ColorK2", k2, 3);
  // A scene without a size counts as 1 x 1.
  const SceneSettings& scene = ZQ_DocResManager::GetSceneSettings();
  const float bg[2] = {1.0f / SafeExtent(float(scene.sceneWidth)), 1.0f / SafeExtent(float(scene.sceneHeight))};
  effect->SetFloatArray("bg_scale_factor", bg, 2);
  effect->SetTexture("Mask", mask);
  effect->SetTexture("Background", layer.GetBackgroundTexture());
  // Without its pictures the device would read them as opaque white: a
  // solid sheet of flame. Nothing instead.
  const bool complete = DrawsThisFrame();
  // Written even when nothing will be drawn, so the shared effect is left at its no-flame values,
  // the same ones f = 0 gives.
  effect->SetFloat("Brightness", complete ? BrightnessAt(f) : 0.0f);
  effect->SetFloat("Density", complete ? DensityAt(f) : -1.0f);
  return complete;
}

template <class F>
void ZQ_FireFX::WithoutClipPlanes(F draw) {
  gfx::Device* d = CurrentDevice();
  if (!d) return;
  // The player clips each monitor's pass with the planes; the flames' own
  // vertex program places them, and they are drawn whole.
  const uint32_t clip = d->GetRenderState(gfx::RenderState::ClipPlaneEnable);
  d->SetRenderState(gfx::RenderState::ClipPlaneEnable, 0);
  // An early return inside the callable leaves only the callable, so the state is still restored
  // below.
  draw();
  d->SetRenderState(gfx::RenderState::ClipPlaneEnable, clip);
}

void ZQ_FireFX::Draw(ZQ_ABRender& layer) {
  gfx::Effect* effect = Effect().get();
  if (!effect) return;
  WithoutClipPlanes([&] {
    SetPassParameters(Grid());
    if (!SetLook(layer, TimeLineValue(), GetMask())) return;
    effect->SetTechnique(kTechniques[0]);
    layer.DrawIndexedWithEffect(Grid(), effect);
  });
}

void ZQ_FireFX::DrawAsEffect(ZQ_ABRender& layer, const ZQ_SimpleMesh<DX_V::PT>& mesh) {
  gfx::Effect* effect = Effect().get();
  if (!effect) return;
  WithoutClipPlanes([&] {
    SetPassParameters(mesh);
    const TextureRef noMask;
    // The null mask is handed over all the same, to replace one that Draw may have left in the
    // effect.
    if (!SetLook(layer, 1.0f, noMask)) return;
    effect->SetTechnique(kTechniques[1]);
    layer.DrawWithEffect(mesh, effect);
  });
}

void ZQ_FireFX::SaveRecord(ArchiveHolder& ar) const {
  ar.WriteRecordHeader(kClassName, kVersion);
  ar->WriteULong(first_colour_.Value());
  ar->WriteULong(second_colour_.Value());
  ar->WriteInt(spare_.Value());
  ar.WriteImageFileLink(pattern_image_);
  ar.WriteImageFileLink(noise_image_);
  ar->WriteULong(density_.Value());
  ar->WriteULong(brightness_.Value());
  ar->WriteULong(pattern_zoom_.Value());
  ZQ_FX_Constructor::SaveRecord(ar);
}

// Records before version 2 leave the colours, links and scaled values as the constructor set them.
void ZQ_FireFX::LoadFields(ArchiveHolder& ar, uint32_t version) {
  if (version >= 2) {
    if (version == 2) ReadMediaQuad(ar, Corners());
    first_colour_.Store(ar.Read<uint32_t>());
    second_colour_.Store(ar.Read<uint32_t>());
    spare_.Store(ar.Read<int32_t>());
    ar.ReadImageFileLink(pattern_image_);
    ar.ReadImageFileLink(noise_image_);
    // In version 2 the quad option sits between the noise link and the density, so it has to be
    // read exactly here.
    if (version == 2) QuadOption().Store(ar.Read<int32_t>());
    density_.SetValue(ar.Read<uint32_t>());
    brightness_.SetValue(ar.Read<uint32_t>());
    pattern_zoom_.SetValue(ar.Read<uint32_t>());
  }
  ZQ_FX_Constructor::LoadRecord(ar);
}
