#pragma once
// The two line systems a document places. The growing line draws its path
// from the start up to a head that follows the time line's value: it grows
// out of the first point while the object fades in and withdraws while it
// fades out. The sliding line draws a window of fixed length that slides
// along the path once in every on phase of its time line, from in front of
// the path until it has left it; in mode 1 it runs the other way each
// cycle. Both restart their head at the start of a cycle, so that the head's
// looks that follow its age run over the time it takes along the path.
#include <cstdint>
#include <memory>
#include <string_view>

#include "document/class_registry.h"
#include "particles/systems/line_systems.h"
#include "scene/params/media_param.h"
#include "scene/params/scaled_param.h"
#include "scene/timing/time_line.h"

class TPX_GrovingLine : public TPX_StaticLineCtrl {
 public:
  static constexpr std::u16string_view kClassName = u"TPX_GrovingLine";
  static constexpr uint32_t kVersion = 1;

  TPX_GrovingLine() = default;
  TPX_GrovingLine(const TPX_GrovingLine&) = default;

  // The clocks; the head restarted every frame of a line without a visible
  // duration that is not off, and on the frame the line leaves off; the
  // strip from the path's start to value x length.
  void Update(double t) override;
  std::unique_ptr<TPX_ParticleSystemCtrl> Clone() const override { return std::make_unique<TPX_GrovingLine>(*this); }
  // The profile by the distance behind the head, the growth envelope by
  // the distance from the path's start.
  float GetWidthAt(float d) const override;
  float GetAlphaAt(float d) const override;

  void SaveRecord(ArchiveHolder& ar) const;
  void LoadFields(ArchiveHolder& ar, uint32_t version);
  DP_RECORD_IO

  AgeEnvelope& GrowthWidth() { return growth_width_; }
  const AgeEnvelope& GrowthWidth() const { return growth_width_; }
  AgeEnvelope& GrowthAlpha() { return growth_alpha_; }
  const AgeEnvelope& GrowthAlpha() const { return growth_alpha_; }
  // Where the head is along the path, scene units.
  float HeadLength() const { return head_length_; }
  int32_t PreviousState() const { return previous_state_; }

 private:
  AgeEnvelope growth_width_;
  AgeEnvelope growth_alpha_;
  float head_length_ = 0.0f;
  int32_t previous_state_ = TPX_Timing::kOff;
};

class TPX_SlidingLine : public TPX_StaticLineCtrl {
 public:
  static constexpr std::u16string_view kClassName = u"TPX_SlidingLine";
  static constexpr uint32_t kVersion = 1;
  static constexpr int32_t kModeAlternate = 1;

  TPX_SlidingLine() = default;
  TPX_SlidingLine(const TPX_SlidingLine&) = default;

  // The base's steps; in the alternating mode both directions are kept.
  void AttachRenderObject(TPX_ParticleSystemMech* mech) override;
  // The clocks; armed while the line is not on, a cycle starts when it is
  // on again (the direction chosen, the head restarted); the window ends
  // at on progress x (window + length).
  void Update(double t) override;
  std::unique_ptr<TPX_ParticleSystemCtrl> Clone() const override { return std::make_unique<TPX_SlidingLine>(*this); }
  // The profiles at 1 - d / window: 0 the tail of a whole window, 1 the
  // head; 1 for a window of 0.
  float GetWidthAt(float d) const override;
  float GetAlphaAt(float d) const override;

  // Seconds the head takes over the path: the visible duration's share
  // of the path in window + length; 0 without a distance to travel.
  static float HeadLifetime(float visibleDuration, float window, float length);

  void SaveRecord(ArchiveHolder& ar) const;
  void LoadFields(ArchiveHolder& ar, uint32_t version);
  DP_RECORD_IO

  // The window's length, scene units.
  MediaParamT<unsigned>& Window() { return window_; }
  const MediaParamT<unsigned>& Window() const { return window_; }
  // 1: the direction changes every cycle; any other runs forwards.
  MediaParamT<int>& Mode() { return mode_; }
  const MediaParamT<int>& Mode() const { return mode_; }
  bool Armed() const { return armed_ != 0; }

 private:
  float ProfilePosition(float d) const;

  MediaParamT<unsigned> window_{0u};
  MediaParamT<int> mode_{0};
  uint8_t armed_ = 0;
};
