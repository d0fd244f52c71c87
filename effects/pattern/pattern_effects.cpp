/*
 * Lays a repeated, possibly animated pattern picture over the slide, or draws the layer with a
 * lookup offset given in pixels. The pattern brush picks its frames in LoadResources, steps them
 * in Update by the effect clock, and turns size, scale, flips and angle into a 2 x 2 matrix while
 * drawing. Its C variant adds no settings and only wraps the brush's record in one of its own.
 * Pixel measures are divided by the target size at draw time, so they follow the current target.
 */
#include "effects/pattern/pattern_effects.h"

#include <algorithm>

#include "document/archive_holder.h"
#include "scene/resman/doc_res_manager.h"
#include "platform/gfx/effect.h"
#include "platform/math.h"
#include "scene/layer/ab_render.h"
#include "scene/render/view_state.h"

// --- ZQ_PatternBrush -------------------------------------------------------------------

ZQ_PatternBrush::ZQ_PatternBrush() {
  EffectLink().SetKey(CommonResKey(kEffectId));
  Speed().SetScaleOffset(0.02f, 0.0f);
  Speed().SetValue(50u);
  pattern_scale_.SetScaleOffset(0.01f, 0.0f);
  pattern_scale_.SetValue(100u);
  // Stored offsets are unsigned, and the two axes have opposite signs: a stored 10 gives -0.1
  // across and 0.1 down the other axis.
  offset_x_.SetScaleOffset(-0.01f, 0.0f);
  offset_y_.SetScaleOffset(0.01f, 0.0f);
}

std::unique_ptr<ZQ_FX_Constructor> ZQ_PatternBrush::Clone() const {
  return std::make_unique<ZQ_PatternBrush>(*this);
}

void ZQ_PatternBrush::LoadResources(const TextureRef& mask) {
  ZQ_FX_Constructor::LoadResources(mask);
  // The frames start again at the first; the time of the last switch stays.
  const auto start = frames_.switchTime;
  ZQ_DocResManager* manager = ZQ_DocResManager::Current();
  if (!manager) {
    frames_ = TextureSet{};
  } else if (pattern_image_.GetExtension() == u".dll") {
    frames_ = manager->GetPackedTextureSet(pattern_image_);
  } else {
    frames_ = manager->GetTextureSet(pattern_image_);
  }
  // The assignments above replace the whole set, switch time included, so the saved time is put
  // back here.
  frames_.switchTime = start;
  frames_.frameIndex = 0;
}

void ZQ_PatternBrush::Update(double t) {
  ZQ_FX_Constructor::Update(t);
  // Follows the base update, so that the frames advance by this frame's clock and not the previous
  // one.
  frames_.Advance(EffectClock());
}

// The time line fades the pattern through its alpha only when the timing effect is 1; otherwise
// the pattern stays at full alpha.
float ZQ_PatternBrush::MixAlpha() const { return Timing().Effect().Value() == 1 ? TimeLineValue() : 1.0f; }

std::array<float, 4> ZQ_PatternBrush::CoordTransform(float w, float h) const {
  // The lower limit keeps a stored scale of 0 from dividing by zero. The factors count repeats
  // across the target: a width of 1920 with a 256 pixel picture at scale 1 gives 7.5, and at scale
  // 2 gives 3.75.
  const float s = std::max(pattern_scale_.Result(), kMinPatternScale);
  float sx = SafeExtent(w) / (SafeExtent(float(frames_.width)) * s);
  float sy = SafeExtent(h) / (SafeExtent(float(frames_.height)) * s);
  // A negative factor mirrors the wrapped pattern.
  if (flip_horizontal_.Value() != 0) sx = -sx;
  if (flip_vertical_.Value() != 0) sy = -sy;
  // Whole turns are dropped while the angle is still an integer, so large values lose no
  // precision: 450 becomes 90 degrees.
  const float a = float(angle_.Value() % 360u) * math::kPi / 180.0f;
  // With the scaling on the left, the first row of the rotation is multiplied by sx and the second
  // by sy. At angle 0 the result is sx, 0, 0, sy.
  const math::Matrix m = math::Scaling(sx, sy, 1.0f) * math::RotationZ(a);
  return {m.m[0][0], m.m[0][1], m.m[1][0], m.m[1][1]};
}

bool ZQ_PatternBrush::DrawsThisFrame() const {
  // Without a picture the device would lay opaque white over the slide.
  return Effect() && frames_.width != 0 && frames_.height != 0 && frames_.CurrentTexture();
}

void ZQ_PatternBrush::Draw(ZQ_ABRender& layer) {
  gfx::Effect* effect = Effect().get();
  if (!effect) return;
  const float mix[4] = {1.0f, 1.0f, 1.0f, MixAlpha()};
  effect->SetFloatArray("mix_color", mix, 4);
  // Also guards the division by the frame height below. The mix colour is already set by then,
  // even when nothing is drawn.
  if (!DrawsThisFrame()) return;
  effect->SetTexture("Pattern", frames_.CurrentTexture());
  // The picture's proportions, with the height as 1: a 512 x 256 picture gives 2, 1.
  const float scale[2] = {float(frames_.width) / float(frames_.height), 1.0f};
  effect->SetFloatArray("scale", scale, 2);
  const float offset[2] = {offset_x_.Result(), offset_y_.Result()};
  effect->SetFloatArray("offset", offset, 2);
  const std::array<float, 4> m = CoordTransform(float(layer.GetTargetWidth()), float(layer.GetTargetHeight()));
  effect->SetFloatArray("coord_transf", m.data(), 4);
  DrawOnLight(layer);
}

void ZQ_PatternBrush::SaveRecord(ArchiveHolder& ar) const {
  ar.WriteRecordHeader(kClassName, kVersion);
  ar.WriteImageFileLink(pattern_image_);
  // The vertical flip comes before the horizontal one, and LoadFields reads them in this order;
  // swapping one side alone would exchange the flips.
  ar->WriteInt(flip_vertical_.Value());
  ar->WriteInt(flip_horizontal_.Value());
  ar->WriteULong(angle_.Value());
  ar->WriteULong(pattern_scale_.Value());
  ar->WriteULong(offset_x_.Value());
  ar->WriteULong(offset_y_.Value());
  ZQ_FX_Constructor::SaveRecord(ar);
}

void ZQ_PatternBrush::LoadFields(ArchiveHolder& ar, uint32_t) {
  ar.ReadImageFileLink(pattern_image_);
  flip_vertical_.Store(ar.Read<int32_t>());
  flip_horizontal_.Store(ar.Read<int32_t>());
  angle_.Store(ar.Read<uint32_t>());
  pattern_scale_.SetValue(ar.Read<uint32_t>());
  offset_x_.SetValue(ar.Read<uint32_t>());
  offset_y_.SetValue(ar.Read<uint32_t>());
  ZQ_FX_Constructor::LoadRecord(ar);
}

// --- ZQ_PatternBrushC ------------------------------------------------------------------

void ZQ_PatternBrushC::SaveRecord(ArchiveHolder& ar) const {
  ar.WriteRecordHeader(kClassName, kVersion);
  // Writes a second header inside this record, which is why loading goes through the brush's
  // LoadRecord and not directly to its LoadFields.
  ZQ_PatternBrush::SaveRecord(ar);
}

void ZQ_PatternBrushC::LoadFields(ArchiveHolder& ar, uint32_t) { ZQ_PatternBrush::LoadRecord(ar); }

// --- ZQ_BackgroundCopy -----------------------------------------------------------------

ZQ_BackgroundCopy::ZQ_BackgroundCopy() { EffectLink().SetKey(CommonResKey(kEffectId)); }

std::unique_ptr<ZQ_FX_Constructor> ZQ_BackgroundCopy::Clone() const {
  return std::make_unique<ZQ_BackgroundCopy>(*this);
}

std::array<float, 2> ZQ_BackgroundCopy::Offset(float w, float h) const {
  // Pixels become a fraction of the target, and a set wrap flag adds one whole extent: 192 on a
  // width of 1920 gives 0.1, or 1.1 with the flag. SafeExtent stands between the division and the
  // raw target size.
  return {float(rectangle_.First().Value()) / SafeExtent(w) + (horizontal_wrap_.Value() != 0 ? 1.0f : 0.0f),
          float(rectangle_.Second().Value()) / SafeExtent(h) + (vertical_wrap_.Value() != 0 ? 1.0f : 0.0f)};
}

void ZQ_BackgroundCopy::Draw(ZQ_ABRender& layer) {
  gfx::Effect* effect = Effect().get();
  if (!effect) return;
  const std::array<float, 2> offset = Offset(float(layer.GetTargetWidth()), float(layer.GetTargetHeight()));
  effect->SetFloatArray("offset", offset.data(), 2);
  DrawOnLight(layer);
}

void ZQ_BackgroundCopy::SaveRecord(ArchiveHolder& ar) const {
  ar.WriteRecordHeader(kClassName, kVersion);
  WriteMediaRectangle(ar, rectangle_);
  // Here too the vertical flag precedes the horizontal one, the reverse of the order in which
  // Offset uses them.
  ar->WriteInt(vertical_wrap_.Value());
  ar->WriteInt(horizontal_wrap_.Value());
  ZQ_FX_Constructor::SaveRecord(ar);
}

void ZQ_BackgroundCopy::LoadFields(ArchiveHolder& ar, uint32_t) {
  ReadMediaRectangle(ar, rectangle_);
  vertical_wrap_.Store(ar.Read<int32_t>());
  horizontal_wrap_.Store(ar.Read<int32_t>());
  ZQ_FX_Constructor::LoadRecord(ar);
}
