#pragma once
// ZQ_Plant: a single-rectangle generator whose one textured quad sways
// through its effect. The object keeps a clock of its own and hands the
// effect the time, a frequency and two magnitudes; the effect bends the
// picture.
#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>

#include "objects/generators/static_generator.h"
#include "scene/params/scaled_param.h"

class ZQ_Plant : public ZQ_SingleRectGN {
 public:
  static constexpr std::u16string_view kClassName = u"ZQ_Plant";
  static constexpr uint32_t kVersion = 1;
  // Our sway effect in common_res.dll, the id the documents link.
  static constexpr int32_t kEffectId = 112;
  static constexpr std::string_view kTechnique = "Main";
  static constexpr std::array<std::string_view, 1> kTechniques = {kTechnique};

  // Speed 0.02 (stored 1), the other values 0.
  ZQ_Plant();
  // Every value and the clock.
  ZQ_Plant(const ZQ_Plant&) = default;
  ~ZQ_Plant() override = default;

  // Only the clock moves: no particles, no emission.
  void Update(double t, ZQ_ParticlesObj& object) override;
  // The quad through the effect with texture set 0's current frame.
  void Draw(ZQ_ABRender& layer, ZQ_ParticlesObj& object) override;
  // Its quad alone, straight onto the picture.
  double PassScreens() const override { return 0.0; }
  double QuadDraws() const override { return 1.0; }
  std::unique_ptr<ZQ_ParticleGenerator> Clone() const override { return std::make_unique<ZQ_Plant>(*this); }

  int32_t OwnEffectId() const override { return kEffectId; }
  std::span<const std::string_view> SelectedTechniques() const override { return kTechniques; }
  TechniqueList TechniquesInUse() const override { return TechniqueList(kTechniques); }

  void SaveRecord(ArchiveHolder& ar) const;
  void LoadFields(ArchiveHolder& ar, uint32_t version);
  DP_RECORD_IO

  MediaSpeedParam& Speed() { return speed_; }
  const MediaSpeedParam& Speed() const { return speed_; }
  UINTSclaleTo<float>& Frequency() { return frequency_; }
  const UINTSclaleTo<float>& Frequency() const { return frequency_; }
  UINTSclaleTo<float>& WMagnitude() { return w_magnitude_; }
  const UINTSclaleTo<float>& WMagnitude() const { return w_magnitude_; }
  UINTSclaleTo<float>& BMagnitude() { return b_magnitude_; }
  const UINTSclaleTo<float>& BMagnitude() const { return b_magnitude_; }

  // The plant's own time: the sum of its scaled steps.
  double LocalTime() const { return time_; }
  void SetLocalTime(double t) { time_ = t; }
  // What the effect gets as "Time": the local time wrapped by a full turn.
  float EffectTime() const;

 private:
  // Also holds the last step and the last frame time.
  MediaSpeedParam speed_;
  UINTSclaleTo<float> frequency_;
  UINTSclaleTo<float> w_magnitude_;
  UINTSclaleTo<float> b_magnitude_;
  // A wallpaper sways for days: accumulated in double.
  double time_ = 0.0;
};
