#pragma once
// FakeUndervater: a 2D layer that shows the whole slide, the picture and
// every object drawn over it, through the underwater wave distortion. It
// always captures the slide and, in its foreground pass, redraws the
// capture through its own underwater effect. Without that effect the
// capture is shown as it is.
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "effects/waves/wave_effects.h"
#include "scene/layer/zq_2d_light.h"

class FakeUndervater : public ZQ_2D_Light {
 public:
  static constexpr std::u16string_view kClassName = u"FakeUndervater";
  static constexpr uint32_t kVersion = 2;

  FakeUndervater();
  ~FakeUndervater() override;

  void SaveRecord(ArchiveHolder& ar) const;
  DP_RECORD_IO
  // Version 1 carries only a speed; every other version the effect record.
  void LoadFields(ArchiveHolder& ar, uint32_t version);

  // The picture, then the effect (no mask).
  void CreateResources() override;
  void RenderForeground(bool perMonitor) override;
  void Update(double slideTime) override;
  bool GetBounds(std::vector<BoundsRect>& bounds) override;
  bool NeedsSceneCapture() const override { return true; }
  bool SharesSceneCapture() const override { return true; }

  ZQ_UnderwaterFX& Underwater() { return *effect_; }
  const ZQ_UnderwaterFX& Underwater() const { return *effect_; }

 private:
  // Always engaged; replaced as a whole when a record is read.
  std::optional<ZQ_UnderwaterFX> effect_;
};
