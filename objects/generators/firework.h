#pragma once
// ZQ_Firework: an origin generator that launches shells from its position.
// The shells are the generator's origins: each flies off in a random
// direction for a set time while sparks are emitted along its way (the
// generator's particles), which fade, grow and drift. Shells and sparks
// are squares of one layer, their glows of a second; both are drawn by the
// max-glow passes. With a continuous time line shells leave one by one,
// otherwise every time the line turns on a burst of them leaves at once.
// ZQ_FireworkSimple gives the shells and sparks their processes.
#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>

#include "objects/generators/origin_generator.h"
#include "scene/params/media_param.h"
#include "scene/params/scaled_param.h"

class ZQ_Firework : public ZQ_ParticleOriginGenerator {
 public:
  // Our effect for the max-glow passes in common_res.dll.
  static constexpr int32_t kEffectId = 3017;
  static constexpr std::array<std::string_view, 2> kTechniques = kMaxGlowTechniques;
  // Shells and sparks together: the quads of one layer.
  static constexpr size_t kMaxQuads = size_t(kMaxQuadsPerMesh);
  // A continuous line's shells live this long, count / this many a second.
  static constexpr float kContinuousShellLife = 0.5f;

  // Spark lifetime in hundredths, spark rate 2 x value + 1 a second per
  // shell, spark growth value / 10, shell speed x 4, glow size x 0.04 + 1;
  // no shells, armed.
  ZQ_Firework();
  ZQ_Firework(const ZQ_Firework&) = default;
  ~ZQ_Firework() override = default;

  // The target, the static attach, no shells, two layers.
  void AttachRenderObject(ZQ_ParticlesObj* object) override;
  // The base's, and the shells go.
  void Stop() override;
  // The clock, the launches, then both layers.
  void Update(double t, ZQ_ParticlesObj& object) override;
  // Both layers with texture set 0's frame through the max-glow passes.
  void Draw(ZQ_ABRender& layer, ZQ_ParticlesObj& object) override;
  double PassScreens() const override { return MaxGlowPassScreens(); }
  std::string_view QuadTechnique() const override { return kBlendMaskMaxTechnique; }
  // Whenever it draws: its composite reads the picture drawn so far.
  bool NeedsBackground() const override { return MaxGlowReady() && HasFrame(0); }

  int32_t OwnEffectId() const override { return kEffectId; }
  std::span<const std::string_view> SelectedTechniques() const override { return kTechniques; }
  TechniqueList TechniquesInUse() const override { return TechniqueList(kTechniques); }

  // A shell living `duration` seconds leaves the position.
  virtual void AttachShellProcesses(ParticleState& shell, float duration) = 0;

  // Shells and sparks stepped, sparks along the shells' way, then the
  // shells the time line launches now.
  void LaunchShells(float step);
  // A quad and a glow quad for every shell, then every spark.
  void FillLayers(ZQ_ParticlesObj& object);

  // --- parameters and state ----------------------------------------------------
  // Shells per burst; a continuous line launches 2 x count a second.
  MediaParamT<unsigned>& ShellCount() { return shell_count_; }
  const MediaParamT<unsigned>& ShellCount() const { return shell_count_; }
  // Pixels: the side of a shell's or spark's square at size 1.
  MediaParamT<unsigned>& ParticleSize() { return particle_size_; }
  const MediaParamT<unsigned>& ParticleSize() const { return particle_size_; }
  // Pixels per second.
  UINTSclaleTo<float>& ShellSpeed() { return shell_speed_; }
  const UINTSclaleTo<float>& ShellSpeed() const { return shell_speed_; }
  // Factor on the side for the glow.
  UINTSclaleTo<float>& GlowSize() { return glow_size_; }
  const UINTSclaleTo<float>& GlowSize() const { return glow_size_; }
  // A burst may start (the line was off since the last one).
  bool Armed() const { return armed_; }
  // Origin-clock time of the next shell of a continuous line.
  double NextShellTime() const { return next_shell_time_; }

 private:
  // Up to n shells of that life, as far as the layer has room.
  void Launch(uint64_t n, float duration);

  MediaParamT<unsigned> shell_count_{0u};
  MediaParamT<unsigned> particle_size_{0u};
  UINTSclaleTo<float> shell_speed_;
  UINTSclaleTo<float> glow_size_;
  bool armed_ = true;
  double next_shell_time_ = 0.0;
};

class ZQ_FireworkSimple final : public ZQ_Firework {
 public:
  static constexpr std::u16string_view kClassName = u"ZQ_FireworkSimple";
  static constexpr uint32_t kVersion = 1;

  ZQ_FireworkSimple() = default;
  ZQ_FireworkSimple(const ZQ_FireworkSimple&) = default;
  ~ZQ_FireworkSimple() override = default;

  std::unique_ptr<ZQ_ParticleGenerator> Clone() const override { return std::make_unique<ZQ_FireworkSimple>(*this); }
  // Life 0 and size 1; its life runs out over the duration while it flies
  // at the shell speed in a random direction. A duration that is not a
  // positive number ends it in its first step.
  void AttachShellProcesses(ParticleState& shell, float duration) override;
  // The time line's value as alpha, which fades to nothing over the
  // lifetime while the size grows by the spark growth; drifting off at up
  // to the start speed. A lifetime that is not a positive number ends the
  // spark in its first step.
  void AttachDefaultProcesses(ParticleState& spark, const ParticleState& shell) override;

  // Its fields, then the origin generator's record: there is no block of
  // ZQ_Firework.
  void SaveRecord(ArchiveHolder& ar) const;
  void LoadFields(ArchiveHolder& ar, uint32_t version);
  DP_RECORD_IO
};
