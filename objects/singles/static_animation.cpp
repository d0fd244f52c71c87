/*
 * Plays the frames of the first texture set on one rectangle. Update advances the frame clock and
 * steps the picture; Draw passes the current texture and the colour from DrawColour to the effect
 * as parameters and draws layer 0 with it.
 */
#include "objects/singles/static_animation.h"

#include <cmath>

#include "document/archive_holder.h"
#include "objects/generators/particles_obj.h"
#include "objects/singles/animation_frames.h"
#include "platform/gfx/effect.h"
#include "scene/layer/ab_render.h"

ZQ_StaticAnimation::ZQ_StaticAnimation() {
  frame_speed_.SetScaleOffset(0.01f, 0.0f);
  frame_speed_.SetValue(1u);
  EffectLink().SetKey({u"common_res.dll", kEffectId});
}

void ZQ_StaticAnimation::Update(double t, ZQ_ParticlesObj&) {
  frame_speed_.Advance(t);
  StepFirstFrames(*this, frame_speed_.Elapsed(), reverse_.Value() != 0);
}

std::array<float, 4> ZQ_StaticAnimation::DrawColour() const {
  const uint32_t c = Colour().Color().Value();
  float value = TimeLineValue();
  // A time line value that is not finite becomes alpha 0, so the quad turns invisible instead of
  // passing a bad number to the effect.
  if (!std::isfinite(value)) value = 0.0f;
  // Red is the lowest byte: 0x00408020 gives red 32/255, green 128/255 and blue 64/255. The top
  // byte is ignored, as alpha is a separate value.
  auto channel = [c](int shift) { return float((c >> shift) & 0xFFu) / 255.0f; };
  return {channel(0), channel(8), channel(16), value * float(Colour().Alpha()) / 255.0f};
}

void ZQ_StaticAnimation::Draw(ZQ_ABRender& layer, ZQ_ParticlesObj& object) {
  gfx::Effect* effect = Effect().get();
  // These checks come before the first layer and the first texture set are used below.
  if (!effect || object.LayerCount() < 1 || !ShowsFirstPicture(*this)) return;
  const std::array<float, 4> colour = DrawColour();
  effect->SetTechnique(kTechnique);
  effect->SetTexture("Texture", TextureSets().front().CurrentTexture());
  effect->SetFloatArray("Color", colour.data(), 4);
  layer.DrawQuadRange(object.Layer(0), effect, 0, object.Count(0));
}

void ZQ_StaticAnimation::SaveRecord(ArchiveHolder& ar) const {
  ar.WriteRecordHeader(kClassName, kVersion);
  ar->WriteUInt(frame_speed_.Value());
  ar->WriteInt(reverse_.Value());
  ZQ_SingleRectGN::SaveRecord(ar);
}

void ZQ_StaticAnimation::LoadFields(ArchiveHolder& ar, uint32_t) {
  frame_speed_.Store(ar.Read<uint32_t>());
  reverse_.Store(ar.Read<int32_t>());
  ZQ_SingleRectGN::LoadRecord(ar);
}
