#pragma once
// ZQ_AirBrush: the family of generators whose points an author painted.
// Every brush point is stored with its position and channels and drawn as
// one quad, brush size wide, turned by its angle channel. The family's
// members animate how the points are drawn; the points themselves stay.
// ZQ_CustomAirBrush: an air brush that draws with a picture or frame
// animation of its own, stepped through its frames on its own clock.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "objects/generators/tex_particle_generator.h"
#include "scene/params/media_param.h"
#include "scene/params/scaled_param.h"
#include "scene/render/mesh.h"
#include "scene/resman/document_budget.h"
#include "scene/resman/file_link.h"
#include "scene/resman/texture_set.h"

class ZQ_AirBrush : public ZQ_TexParticleGenerator {
 public:
  static constexpr std::u16string_view kClassName = u"ZQ_AirBrush";
  static constexpr uint32_t kVersion = 3;
  // Channel pairs the writer stores per point.
  static constexpr uint32_t kPairsWritten = ParticleState::kChannelCount;
  // The quads of one layer; further points are read and dropped.
  static constexpr size_t kMaxBrushPoints = size_t(kMaxQuadsPerMesh);

  ZQ_AirBrush() = default;
  // The points with their processes cloned.
  ZQ_AirBrush(const ZQ_AirBrush&) = default;
  ~ZQ_AirBrush() override = default;

  // The textured attach and one layer; no quads yet.
  void AttachRenderObject(ZQ_ParticlesObj* object) override;
  // The base's, and the points' share; the points are settings and stay.
  void Stop() override;
  // Brush points have no processes: nothing moves.
  void Update(double, ZQ_ParticlesObj&) override {}
  // Layer 0 masked with the current frame of texture set 0.
  void Draw(ZQ_ABRender& layer, ZQ_ParticlesObj& object) override;

  // An editor hook: a point with the construction channels, then the
  // quads again. The air brush ignores the further arguments.
  virtual void AddPoint(math::Vec3 point, float sizeFactor, float unused, float turns, float unused2);

  // One quad per point into layer 0: brush size x size channel wide, times
  // the aspect high, turned by the angle channel, its alpha times the
  // time line's value.
  void RebuildQuads();

  // --- record ------------------------------------------------------------------
  void SaveRecord(ArchiveHolder& ar) const;
  void LoadFields(ArchiveHolder& ar, uint32_t version);
  DP_RECORD_IO

  // --- parameters and state ----------------------------------------------------
  MediaParamT<unsigned>& BrushSize() { return brush_size_; }
  const MediaParamT<unsigned>& BrushSize() const { return brush_size_; }
  // Quad height over width; not stored.
  float Aspect() const { return aspect_; }
  void SetAspect(float aspect) { aspect_ = aspect; }
  ParticleStateList& BrushPoints() { return brush_points_; }
  const ParticleStateList& BrushPoints() const { return brush_points_; }

 protected:
  // Appends while there is room for the point's quad and in the document's
  // budget of points.
  void AppendPoint(ParticleState point);
  // When attached: only the points the document's budget gives are kept.
  void KeepBudgetedPoints();
  // Whether texture set i of 0..last has a frame to show.
  bool AnyFrame(int32_t last) const;

 private:
  MediaParamT<unsigned> brush_size_{0u};
  float aspect_ = 1.0f;
  ParticleStateList brush_points_;
  DocumentBudget::Grant point_grant_;
};

class ZQ_CustomAirBrush : public ZQ_AirBrush {
 public:
  static constexpr std::u16string_view kClassName = u"ZQ_CustomAirBrush";
  static constexpr uint32_t kVersion = 1;

  // Frame speed value 100: the frames in real time.
  ZQ_CustomAirBrush();
  // The image, the speed with its clock and the brush texture.
  ZQ_CustomAirBrush(const ZQ_CustomAirBrush&) = default;
  ~ZQ_CustomAirBrush() override = default;

  // The air brush's attach, then the brush texture.
  void AttachRenderObject(ZQ_ParticlesObj* object) override;
  // The frame clock and the brush texture's frames; the quads again when
  // the time line's value has changed since they were built.
  void Update(double t, ZQ_ParticlesObj& object) override;
  // Layer 0 masked with the brush texture's current frame.
  void Draw(ZQ_ABRender& layer, ZQ_ParticlesObj& object) override;
  std::unique_ptr<ZQ_ParticleGenerator> Clone() const override { return std::make_unique<ZQ_CustomAirBrush>(*this); }

  // A copy of the image's texture set; its aspect becomes the quads'.
  void LoadBrushTexture();

  void SaveRecord(ArchiveHolder& ar) const;
  void LoadFields(ArchiveHolder& ar, uint32_t version);
  DP_RECORD_IO

  ZQ_ImageFileLink& BrushImage() { return brush_image_; }
  const ZQ_ImageFileLink& BrushImage() const { return brush_image_; }
  // value / 100; also the frame clock.
  MediaSpeedParam& FrameSpeed() { return frame_speed_; }
  const MediaSpeedParam& FrameSpeed() const { return frame_speed_; }
  TextureSet& BrushTexture() { return brush_texture_; }
  const TextureSet& BrushTexture() const { return brush_texture_; }

 private:
  void BuildQuads();

  ZQ_ImageFileLink brush_image_;
  MediaSpeedParam frame_speed_;
  TextureSet brush_texture_;
  // The time line's value the quads were built with.
  float built_value_ = 1.0f;
};
