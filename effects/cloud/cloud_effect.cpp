/*
 * Projects a drifting cloud picture onto a region and masks it to the part of the scene that
 * region covers. LoadResources fetches the cloud frames and makes the grid. UpdateGrid then writes
 * the corners and derives the mask shift, which stays in the object until Draw hands it to the
 * effect. Draw also turns the clock and direction into a wrapped scroll and lets CloudPerspective
 * add its own parameters before the mesh is drawn. SaveRecord and LoadFields mirror each other
 * field by field.
 */
#include "effects/cloud/cloud_effect.h"

#include <cmath>

#include "document/archive_holder.h"
#include "scene/resman/doc_res_manager.h"
#include "platform/gfx/effect.h"
#include "scene/layer/ab_render.h"
#include "scene/render/view_state.h"

namespace {

// (red, green, blue) / 255 of a COLORREF (red in the low byte).
void SetColour(gfx::Effect& effect, std::string_view name, uint32_t rgb) {
  // For example 0x000080FF gives 1, 0.502 and 0.
  const float c[3] = {float(rgb & 0xFF) / 255.0f, float((rgb >> 8) & 0xFF) / 255.0f,
                      float((rgb >> 16) & 0xFF) / 255.0f};
  effect.SetFloatArray(name, c, 3);
}

// The scroll, wrapped by the cloud picture's repeat (1 / scale), which the
// shader's wrapping sampler cannot tell apart: it stays precise however
// long the clouds have drifted. Its sign is kept.
float Scroll(double v, float scale) {
  // With a scale of 4 the picture repeats every 0.25, so -10.3 is wrapped as 10.3 to 0.05 and
  // returned as -0.05. The scale must not be zero.
  return std::copysign(ZQ_FX_Constructor::PeriodicTime(std::fabs(v), 1.0 / double(scale)), float(v));
}

}  // namespace

// --- CloudPerspective ----------------------------------------------------------------

CloudPerspective::CloudPerspective() {
  // A result is the stored value times the scale plus the offset: a stored depth of 50 gives 2.
  depth_.SetScaleOffset(0.02f, 1.0f);
  height_.SetScaleOffset(0.25f, 0.0f);
  drift_shift_.SetScaleOffset(0.01f, 0.0f);
  spare1_.SetScaleOffset(0.1f, 1.0f);
  spare2_.SetScaleOffset(0.01f, 0.0f);
}

void CloudPerspective::SetParameters(gfx::Effect& effect) const {
  // The stored value is unsigned and the offset 1: the depth is at least 1.
  const float d = depth_.Result(), h = height_.Result(), k = drift_shift_.Result();
  // Runs from 0 at depth 1 towards 1 as the depth grows; depth 2 gives 0.5.
  effect.SetFloat("PX_Transform", (d - 1.0f) / d);
  effect.SetFloat("PY_TransformH", h / d + 1.0f);
  effect.SetFloat("PY_TransformZ", h);
  // The mirrored case pairs a factor of -1 with an offset of 1, so 0..1 becomes 1..0 and stays in
  // range. The drift shift is the same either way.
  const math::Vec4 shift = mirror_.Value() != 0 ? math::Vec4{1, -1, -k, 1} : math::Vec4{1, 1, -k, 0};
  effect.SetVector("tex_shift", shift);
}

// --- ZQ_CloudFX ------------------------------------------------------------------------

ZQ_CloudFX::ZQ_CloudFX() {
  TexScale().SetScaleOffset(0.008f, 0.0f);
  Speed().SetScaleOffset(0.001f, 0.0f);
  threshold_.SetScaleOffset(0.02f, 1.0f);
  density_.SetScaleOffset(0.02f, 0.0f);
}

std::unique_ptr<ZQ_FX_Constructor> ZQ_CloudFX::Clone() const { return std::make_unique<ZQ_CloudFX>(*this); }

// Without a manager the frames are replaced by an empty set, so none from an earlier load are
// kept.
void ZQ_CloudFX::LoadResources(const TextureRef& mask) {
  ZQ_DocResManager* manager = ZQ_DocResManager::Current();
  cloud_textures_ = manager ? manager->GetTextureSet(cloud_image_) : TextureSet{};
  ZQ_FX_Constructor::LoadResources(mask);
  CreateGrid(2, 2);
}

void ZQ_CloudFX::UpdateGrid() {
  // Without a vertex buffer there is nothing to write to, and the mask shift keeps its previous
  // value.
  if (!Grid().vertices.buffer) return;
  const SceneSettings& scene = ZQ_DocResManager::GetSceneSettings();
  const float W = SafeExtent(float(scene.sceneWidth));
  const float H = SafeExtent(float(scene.sceneHeight));
  const math::Vec3 p[4] = {Corners().Corner(0).Value(), Corners().Corner(1).Value(), Corners().Corner(2).Value(),
                           Corners().Corner(3).Value()};
  // The region's own coordinates: the cloud is laid over the region,
  // whatever part of the picture it covers.
  const float uv[4][2] = {{0, 0}, {0, 1}, {1, 0}, {1, 1}};
  DX_V::PT c[4];
  for (int i = 0; i < 4; ++i) c[i] = {p[i].x, p[i].y, p[i].z, uv[i][0], uv[i][1]};
  Grid().SetCorners(c[0], c[1], c[2], c[3]);
  // Scale and offset per axis. In an 800 x 600 scene, corners 0, 2 and 3 at (200,150), (600,150)
  // and (600,450) give 0.5, 0.25, 0.5, 0.25, so the region's u of 0..1 reads the mask from 0.25 to
  // 0.75.
  mask_shift_ = {(p[2].x - p[0].x) / W, p[0].x / W, (p[3].y - p[2].y) / H, p[0].y / H};
}

void ZQ_CloudFX::Draw(ZQ_ABRender& layer) {
  // Without its picture the device would read the cloud as opaque white:
  // a white sheet over the region.
  if (!DrawsThisFrame()) return;
  gfx::Effect* effect = Effect().get();
  const TextureRef cloud = cloud_textures_.CurrentTexture();
  effect->SetTexture("Mask", MaskTexture());
  effect->SetTexture("Background", cloud);
  const float s = SafeScale();
  // A larger scale means fewer repeats. The aspect goes into x alone: aspect 1.5 and scale 0.5
  // give 3 across and 2 down.
  const float scale[2] = {Aspect(layer) / s, 1.0f / s};
  effect->SetFloatArray("Scale", scale, 2);
  const double t = EffectClock();
  const math::Vec4& d = Direction();
  // Negated because moving the lookup one way moves the picture the other. Each axis wraps by its
  // own repeat, so the two must not share one scale.
  const float velocity[2] = {Scroll(-double(d.x) * t, scale[0]), Scroll(-double(d.y) * t, scale[1])};
  effect->SetFloatArray("Velocity", velocity, 2);
  effect->SetFloat("Threshold", threshold_.Result());
  effect->SetFloat("Density", density_.Result());
  SetColour(*effect, "ColorK1", first_colour_.Value());
  SetColour(*effect, "ColorK2", second_colour_.Value());
  effect->SetFloatArray("mask_tex_shift", mask_shift_.data(), 4);
  projection_.SetParameters(*effect);
  DrawMeshOnLight(layer);
}

// The fields carry no tags, so their order is the format and must match LoadFields. Scaled
// parameters are written as their stored integers, not as results.
void ZQ_CloudFX::SaveRecord(ArchiveHolder& ar) const {
  ar.WriteRecordHeader(kClassName, kVersion);
  ar->WriteULong(first_colour_.Value());
  ar->WriteULong(second_colour_.Value());
  ar.WriteImageFileLink(cloud_image_);
  ar.WriteImageFileLink(second_image_);
  ar->WriteULong(threshold_.Value());
  ar->WriteULong(density_.Value());
  ar->WriteULong(projection_.Depth().Value());
  ar->WriteULong(projection_.Height().Value());
  ar->WriteULong(projection_.DriftShift().Value());
  ar->WriteInt(projection_.Mirror().Value());
  ar->WriteULong(projection_.Spare1().Value());
  ar->WriteULong(projection_.Spare2().Value());
  ZQ_DirectionBased::SaveRecord(ar);
}

// SetValue is used for the scaled parameters and Store for the plain ones. The base's part is read
// last because it was written last.
void ZQ_CloudFX::LoadFields(ArchiveHolder& ar, uint32_t) {
  first_colour_.Store(ar.Read<uint32_t>());
  second_colour_.Store(ar.Read<uint32_t>());
  ar.ReadImageFileLink(cloud_image_);
  ar.ReadImageFileLink(second_image_);
  threshold_.SetValue(ar.Read<uint32_t>());
  density_.SetValue(ar.Read<uint32_t>());
  projection_.Depth().SetValue(ar.Read<uint32_t>());
  projection_.Height().SetValue(ar.Read<uint32_t>());
  projection_.DriftShift().SetValue(ar.Read<uint32_t>());
  projection_.Mirror().Store(ar.Read<int32_t>());
  projection_.Spare1().SetValue(ar.Read<uint32_t>());
  projection_.Spare2().SetValue(ar.Read<uint32_t>());
  ZQ_DirectionBased::LoadRecord(ar);
}
