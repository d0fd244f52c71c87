#pragma once
// ZQ_Bling: an air brush whose points are glints. At every point a square
// quad grows from nothing to full size and shrinks back, again and again,
// each point at its own random phase, while all of them turn together.
// Each glint is drawn twice with the same geometry, in each colour with its
// own texture set, into the private target, which is then laid over the
// picture by the blend mode.
#include <cstdint>
#include <memory>
#include <string_view>

#include "objects/generators/air_brush.h"
#include "scene/params/scaled_param.h"

class ZQ_Bling : public ZQ_AirBrush {
 public:
  static constexpr std::u16string_view kClassName = u"ZQ_Bling";
  static constexpr uint32_t kVersion = 2;

  // Glint and spin speed 0.02 (stored 1), grow, shrink and minimum size 0.
  ZQ_Bling();
  ZQ_Bling(const ZQ_Bling&) = default;
  ~ZQ_Bling() override = default;

  // The textured attach, two layers and the target; every point gets its
  // glint and a random phase of it.
  void AttachRenderObject(ZQ_ParticlesObj* object) override;
  // The base's; the glints' processes go (attaching makes them anew).
  void Stop() override;
  // Both clocks, the glints (one that ends starts again) and the quads of
  // both layers.
  void Update(double t, ZQ_ParticlesObj& object) override;
  // Both layers joined in the target, then the composite.
  void Draw(ZQ_ABRender& layer, ZQ_ParticlesObj& object) override;
  std::string_view QuadTechnique() const override { return kJoinMaskTechnique; }
  std::unique_ptr<ZQ_ParticleGenerator> Clone() const override { return std::make_unique<ZQ_Bling>(*this); }
  // An editor's hook: the render object, as the slide makes it.
  std::unique_ptr<ZQ_ABObj> CreateAuxRenderObject() override { return CreateRenderObject(); }
  // An editor hook: a glint of the size factor, turned by turns x 2 pi, at
  // a random phase.
  void AddPoint(math::Vec3 point, float sizeFactor, float unused, float turns, float unused2) override;

  // Life and size 0, then the cycle: life at 1 / T a second, size up by 1
  // over the grow time and down by 1 over the shrink time. Returns
  // T = grow + shrink. Without a cycle (T 0) the point ends every step and
  // its size stays 0.
  float AttachGlintProcesses(ParticleState& point) const;

  void SaveRecord(ArchiveHolder& ar) const;
  void LoadFields(ArchiveHolder& ar, uint32_t version);
  DP_RECORD_IO

  // Also clock 1.
  MediaSpeedParam& GlintSpeed() { return glint_speed_; }
  const MediaSpeedParam& GlintSpeed() const { return glint_speed_; }
  TimeParam& GrowTime() { return grow_; }
  const TimeParam& GrowTime() const { return grow_; }
  TimeParam& ShrinkTime() { return shrink_; }
  const TimeParam& ShrinkTime() const { return shrink_; }
  // Also clock 2, whose time is the common angle in radians.
  MediaSpeedParam& SpinSpeed() { return spin_speed_; }
  const MediaSpeedParam& SpinSpeed() const { return spin_speed_; }
  UINTSclaleTo<float>& MinimumSize() { return minimum_size_; }
  const UINTSclaleTo<float>& MinimumSize() const { return minimum_size_; }

  // The common angle, kept within one turn.
  double SpinAngle() const { return spin_speed_.Elapsed(); }

 private:
  // Applies the point's processes ten times, together a random part of its
  // cycle.
  void StartAtRandomPhase(ParticleState& point) const;
  void BuildQuads(ZQ_ParticlesObj& object);

  MediaSpeedParam glint_speed_;
  TimeParam grow_;
  TimeParam shrink_;
  MediaSpeedParam spin_speed_;
  UINTSclaleTo<float> minimum_size_;
};
