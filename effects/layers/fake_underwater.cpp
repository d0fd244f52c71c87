#include "effects/layers/fake_underwater.h"

#include "document/archive_holder.h"
#include "scene/render/render_context.h"

FakeUndervater::FakeUndervater() { effect_.emplace(); }

FakeUndervater::~FakeUndervater() = default;

void FakeUndervater::SaveRecord(ArchiveHolder& ar) const {
  ar.WriteRecordHeader(kClassName, kVersion);
  effect_->SaveRecord(ar);
  ZQ_2D_Light::SaveRecord(ar);
}

void FakeUndervater::LoadFields(ArchiveHolder& ar, uint32_t version) {
  if (version == 1) {
    // The oldest layers kept only a speed, at twice the scale.
    effect_->Speed().SetValue(ar.Read<uint32_t>() >> 1);
  } else {
    // Read whole, then taken over setting by setting, so every value read
    // (the plainly stored speed too) takes effect.
    ZQ_UnderwaterFX read;
    read.LoadRecord(ar);
    effect_.emplace(read);
  }
  ZQ_2D_Light::LoadRecord(ar);
}

void FakeUndervater::CreateResources() {
  ZQ_2D_Light::CreateResources();
  const TextureRef noMask;
  effect_->LoadResources(noMask);
}

void FakeUndervater::RenderForeground(bool perMonitor) {
  // Without an open capture (or one kept from an earlier monitor's pass of
  // this frame) the slide is on the target already: nothing to redraw.
  TextureRef captured;
  bool have = false;
  if (capturing_) {
    captured = EndSceneCapture(false);
    have = true;
  } else {
    have = TakeKeptCapture(captured);
  }
  if (have) {
    if (captured != background_) background_ = captured;
    if (captured && effect_->Effect()) {
      // The whole picture, wherever the last object left the parallax.
      CurrentRenderContext().SetParallax(math::Translation(0.0f, 0.0f, 0.0f));
      effect_->Draw(*this);
    } else {
      // No effect: the slide as it was captured, never a black desktop.
      DrawCapturedPicture(captured);
    }
  }
  if (!perMonitor) CurrentRenderContext().DrawBorderQuads();
}

void FakeUndervater::Update(double slideTime) {
  camera_.Update(slideTime);
  effect_->Update(slideTime);
}

bool FakeUndervater::GetBounds(std::vector<BoundsRect>& bounds) {
  const RenderContext& context = CurrentRenderContext();
  bounds.push_back({0.0f, 0.0f, context.ImageWidth(), context.ImageHeight()});
  return true;
}
