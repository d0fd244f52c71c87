#pragma once
// ZQ_PathGenerator: a textured generator carrying a path of control points.
// ZQ_PathAnimtion: one textured quad, animated through the frames of its
// first texture set, travelling back and forth along the straight segments
// between the points, turned along its way or mirrored when it travels left
// or down. It keeps no particles: its quad goes straight into layer 0.
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>

#include "objects/generators/quad_builders.h"
#include "objects/generators/tex_particle_generator.h"
#include "platform/math.h"
#include "scene/params/media_param.h"
#include "scene/params/scaled_param.h"
#include "scene/paths/smart_path.h"

class ZQ_PathGenerator : public ZQ_TexParticleGenerator {
 public:
  static constexpr std::u16string_view kClassName = u"ZQ_PathGenerator";
  static constexpr uint32_t kVersion = 1;

  ZQ_PathGenerator() = default;
  // The copy shares the point objects.
  ZQ_PathGenerator(const ZQ_PathGenerator&) = default;
  ~ZQ_PathGenerator() override = default;

  void SaveRecord(ArchiveHolder& ar) const;
  void LoadFields(ArchiveHolder& ar, uint32_t version);
  DP_RECORD_IO

  // Scene pixels. Smoothing stays off: the walk's curve is the polyline
  // through the points.
  SmartPath<DX_SmartPnt>& Path() { return path_; }
  const SmartPath<DX_SmartPnt>& Path() const { return path_; }

 private:
  SmartPath<DX_SmartPnt> path_;
};

class ZQ_PathAnimtion : public ZQ_PathGenerator {
 public:
  // Spelled as the documents spell it.
  static constexpr std::u16string_view kClassName = u"ZQ_PathAnimtion";
  static constexpr uint32_t kVersion = 2;

  // Orientation: 0 upright, 1 turned along the way, 2 mirrored left to
  // right while it travels left or stands, 3 mirrored top to bottom while
  // it travels down. Any other value is upright.
  enum Orientation : int32_t { kUpright = 0, kAlongPath = 1, kMirrorLeft = 2, kMirrorDown = 3 };

  ZQ_PathAnimtion();
  ZQ_PathAnimtion(const ZQ_PathAnimtion&) = default;
  ~ZQ_PathAnimtion() override = default;

  // Two points across the middle of the screen for an object not placed
  // yet, the textured attach, no particles, one layer; the walk starts at
  // the first point.
  void AttachRenderObject(ZQ_ParticlesObj* object) override;
  // Both clocks, the frame step, then the quad moved along the path.
  void Update(double t, ZQ_ParticlesObj& object) override;
  // Layer 0 with set 0's frame, through the document's effect or
  // alpha-blended; nothing without a picture of a size.
  void Draw(ZQ_ABRender& layer, ZQ_ParticlesObj& object) override;
  std::unique_ptr<ZQ_ParticleGenerator> Clone() const override { return std::make_unique<ZQ_PathAnimtion>(*this); }
  // Only while it has a frame to draw.
  bool NeedsBackground() const override;

  // No effect of ours: without a usable link the quad draws fixed-function.
  int32_t OwnEffectId() const override { return 0; }
  std::span<const std::string_view> SelectedTechniques() const override { return {}; }
  TechniqueList TechniquesInUse() const override { return {}; }

  // The quad at the current position, turned or mirrored by the way from
  // the previous one.
  QuadVertices BuildPathQuad(float width, float height);

  void SaveRecord(ArchiveHolder& ar) const;
  void LoadFields(ArchiveHolder& ar, uint32_t version);
  DP_RECORD_IO

  // Scene pixels per second (value x 3).
  MediaSpeedParam& MotionSpeed() { return motion_speed_; }
  const MediaSpeedParam& MotionSpeed() const { return motion_speed_; }
  // The frame clock's factor (value / 100).
  MediaSpeedParam& FrameSpeed() { return frame_speed_; }
  const MediaSpeedParam& FrameSpeed() const { return frame_speed_; }
  // The quad's size as a share of the picture's pixel size (value / 100).
  UINTSclaleTo<float>& QuadSize() { return quad_size_; }
  const UINTSclaleTo<float>& QuadSize() const { return quad_size_; }
  MediaParamT<int>& Orientation() { return orientation_; }
  const MediaParamT<int>& Orientation() const { return orientation_; }
  MediaParamT<int>& FlipVertical() { return flip_vertical_; }
  const MediaParamT<int>& FlipVertical() const { return flip_vertical_; }
  MediaParamT<int>& FlipHorizontal() { return flip_horizontal_; }
  const MediaParamT<int>& FlipHorizontal() const { return flip_horizontal_; }

  const math::Vec3& PreviousPosition() const { return previous_; }
  const math::Vec3& CurrentPosition() const { return current_; }
  // The unit of the last motion, (1, 0, 0) before any.
  const math::Vec3& Heading() const { return heading_; }

 private:
  MediaSpeedParam motion_speed_;
  MediaSpeedParam frame_speed_;
  UINTSclaleTo<float> quad_size_;
  MediaParamT<int> orientation_{0};
  MediaParamT<int> flip_vertical_{0};
  MediaParamT<int> flip_horizontal_{0};
  math::Vec3 previous_{};
  math::Vec3 current_{};
  math::Vec3 heading_{1.0f, 0.0f, 0.0f};
};
