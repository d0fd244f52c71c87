#pragma once
// The line particle systems' shared pieces: a textured strip of quads along
// a spline path, with a width and an opacity along it, and one head
// particle riding on its end. TPX_LineCtrl holds the path, the strip's own
// appearance (which may multiply its picture over the slide), the head
// offsets and the path's segments, and draws; TPX_StaticLineCtrl adds the
// width and opacity profiles, the head and the strip builder, and is the
// base of the growing and sliding lines, which choose each frame the
// stretch drawn. The strip quads and the strip's appearance serve every
// line-like trail.
#include <cstdint>
#include <memory>
#include <string_view>

#include "document/class_registry.h"
#include "particles/core/particle_appearance.h"
#include "particles/core/particle_system_ctrl.h"
#include "scene/params/scaled_param.h"
#include "scene/paths/spline_path.h"
#include "scene/render/render_surfaces.h"
#include "scene/render/vertex_formats.h"

// --- strip quads ------------------------------------------------------------------

// One point across a strip as the builders keep it.
struct LineVertexPair {
  math::Vec3 centre;
  math::Vec3 tangent;  // unit
  math::Vec3 plus;     // centre + normal x half width
  math::Vec3 minus;    // centre - normal x half width
  uint32_t color = 0;  // COLORREF
  float alpha = 0.0f;  // 0..1
  float along = 0.0f;  // v: texture lengths from the stretch's far end
  int32_t flag = 0;    // 1 once its edges are mitred to the previous pair
};

// The pair at centre with its edges half of width either side along the
// normal (-tangent.y, tangent.x, 0).
LineVertexPair StripPair(math::Vec3 centre, math::Vec3 tangent, float width, uint32_t color, float alpha,
                         float along);

// One quad from the previous pair P to C (the particle batches' vertex
// order: 0 C plus, 1 P plus, 2 C minus, 3 P minus; u 1 on the plus side, v
// the pairs' along), C's edges mitred so that the quad meets the next one:
// half width (w / 2) / (1 - k^2), k the chord's share along C's normal, at
// most 2 w. A C on P's centre becomes a copy of P: the quad has no area.
void BuildStripQuad(DX_V::PCT* out, const LineVertexPair& P, float w, LineVertexPair& C);
// The same quad for a strip that follows its chords: C's tangent becomes
// the chord's direction, and its edges lie w / 2 either side along the
// chord's normal, unmitred. A C on P's centre becomes a copy of P.
void BuildStripQuadAlongChord(DX_V::PCT* out, const LineVertexPair& P, float w, LineVertexPair& C);
// The strip's last quad: C's edges w / 2 either side along the normal of
// its own tangent, whatever the chord.
void BuildStripEndQuad(DX_V::PCT* out, const LineVertexPair& P, float w, LineVertexPair& C);

// --- the strip's appearance -------------------------------------------------------

// An appearance that draws a strip: normally ("BlendNormal") with blend 0,
// multiplied over the slide drawn so far ("BlendMultiplay") with blend 1,
// its glow always drawn from a normal pass. The multiply draws the strip
// into an off-screen picture first; a copy has a picture of its own, made
// when it loads its effects.
class LineAppearance : public ParticleAppearance {
 public:
  static constexpr int32_t kBlendNormal = 0;
  static constexpr int32_t kBlendMultiply = 1;

  // The draws of one batch this frame that sample the slide drawn so far,
  // in drawing order: each takes the background once.
  struct BackgroundUses {
    bool glow = false;      // the screen glow
    bool multiply = false;  // the multiply
    int32_t Count() const { return int32_t(glow) + int32_t(multiply); }
  };

  LineAppearance() = default;
  // Every value; an empty picture.
  LineAppearance(const LineAppearance& other) : ParticleAppearance(other) {}

  // The linked effect when it has every technique these settings select
  // (else ours), then, for the multiply, the picture at the size glows are
  // drawn at.
  void LoadEffects();
  // "BlendNormal", "BlendMultiplay" with the multiply, and the glow's.
  TechniqueList TechniquesInUse() const override;
  // Blend exactly 1: any other blends normally.
  bool Multiplies() const { return BlendMode().Value() == kBlendMultiply; }
  // What of batch `batch` samples the slide this frame: nothing that cannot
  // draw (no effect, no picture to draw with, no quads).
  BackgroundUses BackgroundUsesOf(const TPX_ParticleSystemMech* mech, int32_t batch) const;
  // Batch `batch`: the glow, then the strip, normally or multiplied over
  // the slide; takes the background for exactly the uses counted, each
  // take followed by a draw over the whole picture.
  void Draw(TPX_ParticleSystemMech* mech, int32_t batch, ZQ_ABRender& light, int32_t* backgroundUsers);

  // The glow targets and the picture go until LoadEffects.
  void ReleaseTargets();
  // The glow's passes, then the multiply's: its picture cleared, the take
  // of the slide drawn so far and the picture laid over it. Past the
  // frame's drawn area a multiplying strip is not drawn this frame.
  void FitPasses(DrawnQuads& area, const TPX_ParticleSystemMech* mech, int32_t batch) const override;
  // The multiply's passes in screens of the back buffer.
  double MultiplyPassScreens() const;

  TPX_PrerenderSurface& Picture() { return picture_; }
  const TPX_PrerenderSurface& Picture() const { return picture_; }

 private:
  TPX_PrerenderSurface picture_;
  mutable bool multiply_fits_ = true;  // the multiply's passes fitted in this frame's drawn area
};

// The values of the strip's appearance and the particles' exchanged, as
// the oldest records of lines and trails stored them the other way round.
void ExchangeAppearances(LineAppearance& strip, ParticleAppearance& particles);

// --- the line base ----------------------------------------------------------------

class TPX_LineCtrl : public TPX_ParticleSystemCtrl {
 public:
  static constexpr std::u16string_view kClassName = u"TPX_LineCtrl";
  static constexpr uint32_t kVersion = 2;
  static constexpr int32_t kKind = 9;
  // Samples per span of the path's segments.
  static constexpr int32_t kStepsPerSpan = 100;
  // Batch 0 holds the strip, batch 1 the head.
  static constexpr int32_t kStripBatch = 0;
  static constexpr int32_t kHeadBatch = 1;

  TPX_LineCtrl();
  // Every value; segments of its own (the path's points are shared).
  TPX_LineCtrl(const TPX_LineCtrl& other);

  int32_t GetKind() const override { return kKind; }
  // The strip's screen glow and multiply, and the head's screen glow while
  // the head is shown, as far as each draws this frame: 0 to 3.
  int32_t NeedsBackground() const override;
  // The base's steps (frames and effects of the particle appearance), then
  // the segments.
  void AttachRenderObject(TPX_ParticleSystemMech* mech) override;
  // The base's, and the strip's targets.
  void Stop() override;
  // The strip (batch 0), then the head (batch 1) when it is shown.
  void Render(ZQ_ABRender& light, int32_t* backgroundUsers) override;

  // The segments for the current direction (this sets the path's length),
  // exchanged for the other direction's when those were kept.
  void Retessellate();
  // Tessellates the other direction as well, so that a change of direction
  // exchanges them without making anything.
  void KeepOtherDirection();

  // --- record ------------------------------------------------------------------
  void SaveRecord(ArchiveHolder& ar) const;
  // Versions below 2 carry one more int, and their two appearance blocks
  // the other way round.
  void LoadFields(ArchiveHolder& ar, uint32_t version);
  DP_RECORD_IO

  // --- values and state ---------------------------------------------------------
  SplinePath& Path() { return path_; }
  const SplinePath& Path() const { return path_; }
  // 0: the head is not shown.
  MediaParamT<int>& HeadSwitch() { return head_switch_; }
  const MediaParamT<int>& HeadSwitch() const { return head_switch_; }
  LineAppearance& StripAppearance() { return line_appearance_; }
  const LineAppearance& StripAppearance() const { return line_appearance_; }
  // Scene units the head sits beside and ahead of the strip's end.
  TPX_MediaFloat& SideOffset() { return side_offset_; }
  const TPX_MediaFloat& SideOffset() const { return side_offset_; }
  TPX_MediaFloat& ForwardOffset() { return forward_offset_; }
  const TPX_MediaFloat& ForwardOffset() const { return forward_offset_; }
  bool Reversed() const { return reversed_ != 0; }
  void SetReversed(bool reversed) { reversed_ = reversed ? 1 : 0; }
  // The path's segments the strip is built from.
  SegmentRecords& Segments() { return *segments_; }
  const SegmentRecords& Segments() const { return *segments_; }
  // The path's total length as the last tessellation left it.
  float PathLength() const { return path_.TotalLength(); }

 protected:
  // The head is shown and its screen glow draws this frame.
  bool HeadTakesBackground() const;

  SplinePath path_;
  MediaParamT<int> head_switch_{0};
  LineAppearance line_appearance_;
  TPX_MediaFloat side_offset_{0.0f};
  TPX_MediaFloat forward_offset_{0.0f};
  uint8_t reversed_ = 0;
  std::shared_ptr<SegmentRecords> segments_;

 private:
  // The segments of the direction not in use, when kept.
  struct OtherDirection {
    SegmentRecords records;
    bool reversed = false;
    bool kept = false;
  };
  bool segments_reversed_ = false;
  OtherDirection other_direction_;
};

// --- the static line --------------------------------------------------------------

// A width in scene units shaped by an envelope along the strip.
struct LineWidthProfile {
  LineWidthProfile() { width.SetScaleOffset(1.0f, 0.0f); }
  // The width at position x (0..1) of the envelope.
  float WidthAt(float x) const { return width.Result() * EnvelopeFactor(envelope, x); }

  AgeEnvelope envelope;
  UINTSclaleTo<float> width;
};

// The head's age routine: it counts the age and never ends the head.
class IPR_HeadAge : public IPR_ConstantAge {
 public:
  explicit IPR_HeadAge(float lifetime) : IPR_ConstantAge(lifetime) {}
  bool Apply(float dt, Particle& p) override;
  void SetLifetime(float lifetime) { lifetime_ = lifetime; }
};

class TPX_StaticLineCtrl : public TPX_LineCtrl {
 public:
  static constexpr std::u16string_view kClassName = u"TPX_StaticLineCtrl";
  static constexpr uint32_t kVersion = 1;
  // Where the head is made.
  static constexpr math::Vec3 kHeadStart{500.0f, 500.0f, 0.0f};

  TPX_StaticLineCtrl() = default;
  // Every value; no head (one is made at attach).
  TPX_StaticLineCtrl(const TPX_StaticLineCtrl& other);

  // The strip's frames scaled to their textures, the base's steps, the
  // strip's frames and effects, two batches, and the head.
  void AttachRenderObject(TPX_ParticleSystemMech* mech) override;
  // The line's, and the head.
  void Stop() override;
  // The clock and the particle appearance's clocks; the subclasses build
  // the strip.
  void Update(double t) override;
  std::unique_ptr<TPX_ParticleSystemCtrl> Clone() const override {
    return std::make_unique<TPX_StaticLineCtrl>(*this);
  }
  // A line emits nothing.
  void EmitParticles(ParticleList&, float) override {}

  // The strip's width and opacity (0..255) at distance d from the drawn
  // stretch's far end.
  virtual float GetWidthAt(float d) const;
  virtual float GetAlphaAt(float d) const;
  // The head, shared; the list must not be empty.
  ParticleList::Holder GetHeadParticle() const { return head_.Front(); }

  // The strip from distance from to distance to along the segments into
  // batch 0 (its quads past the frame's drawn area covering nothing), the
  // head moved to its end (beside and ahead of it by the offsets) into
  // batch 1. A stretch of no length draws no strip and
  // leaves the head; a path of no length draws the head at its first point.
  void BuildLineStrip(float from, float to);
  // The head's routines again: an IPR_HeadAge of lifetime as its age
  // routine, the particle appearance's values and routines, age 0.
  void RestartHead(float lifetime);

  // --- record ------------------------------------------------------------------
  void SaveRecord(ArchiveHolder& ar) const;
  void LoadFields(ArchiveHolder& ar, uint32_t version);
  DP_RECORD_IO

  // --- values and state ---------------------------------------------------------
  LineWidthProfile& WidthProfile() { return width_profile_; }
  const LineWidthProfile& WidthProfile() const { return width_profile_; }
  AgeEnvelope& AlphaEnvelope() { return alpha_envelope_; }
  const AgeEnvelope& AlphaEnvelope() const { return alpha_envelope_; }
  ParticleList& HeadList() { return head_; }
  const ParticleList& HeadList() const { return head_; }

 protected:
  // The head at position, heading along direction, into batch 1.
  void PlaceHead(math::Vec3 position, math::Vec3 direction);

  LineWidthProfile width_profile_;
  AgeEnvelope alpha_envelope_;
  ParticleList head_;

 private:
  // The head's age routine, made with the head and set again at every
  // restart.
  ZQ_SafePtr<IPR_ConstantAge> head_age_;
  IPR_HeadAge* head_clock_ = nullptr;  // head_age_'s routine
  DrawnShare strip_share_;             // the strip's part of the frame's drawn area
};
