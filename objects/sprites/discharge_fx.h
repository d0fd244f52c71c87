#pragma once
// ZQ_DischargeFXConstructor: an electric discharge between two points, a
// chain of glowing sprites, one per segment of a jagged line. A new line is
// drawn every 0.1 s and the sprites move from the previous line towards it
// in between, so the bolt writhes; each segment shows a random half of our
// bolt picture, chosen again at the flicker interval.
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "objects/sprites/fx_sprites.h"
#include "platform/math.h"
#include "platform/random.h"
#include "scene/params/media_param.h"
#include "scene/params/scaled_param.h"

class ZQ_DischargeFXConstructor : public ZQ_GlowEffectCtrl {
 public:
  static constexpr std::u16string_view kClassName = u"ZQ_DischargeFXConstructor";
  static constexpr uint32_t kVersion = 1;
  // Our bolt pictures in common_res.dll: a thin forked strand (any texture
  // choice but 0) and a thick plasma strand (0).
  static constexpr int32_t kThinBoltId = 95;
  static constexpr int32_t kPlasmaBoltId = 98;
  // Seconds between two lines.
  static constexpr double kLineInterval = 0.1;
  // The texture's u at which neighbouring segments join; only the chain's
  // ends show the picture's ends (0 and 1).
  static constexpr float kJoinStart = 0.195f;
  static constexpr float kJoinEnd = 0.805f;
  // The points read or set are kept within this many scene pixels, so no
  // difference of two of them, or its square, overflows.
  static constexpr float kMaxCoordinate = 16777216.0f;

  // One segment of a line.
  struct Segment {
    math::Vec3 middle;
    math::Vec3 heading;  // unit (0 for a segment of no length)
    math::Vec3 side;     // unit, across the whole line
    float length = 0.0f;
    bool operator==(const Segment&) const = default;
  };

  // Our glow effect, 50-pixel sprites added to the picture in 0xFFFFCC
  // with a 0xFF9900 glow; jitter 0.5, the thin bolt, a new texture half
  // every frame, morph speed 5.
  ZQ_DischargeFXConstructor();
  // Every setting and both lines.
  ZQ_DischargeFXConstructor(const ZQ_DischargeFXConstructor& other);
  ~ZQ_DischargeFXConstructor() override;

  DP_RECORD_IO
  void SaveRecord(ArchiveHolder& ar) const;
  // A point coordinate that is not a number counts as 0.
  void LoadFields(ArchiveHolder& ar, uint32_t version);

  std::unique_ptr<ZQ_ParticleSystemCtrl> Clone() const override;
  // The object clock and the line time start again.
  void Reset() override;

  // --- attach and update --------------------------------------------------------
  // The effect, our bolt picture of the texture choice with both textures
  // taken again; then a new object (one that may not keep its identity)
  // runs from (100, 100) to 100 pixels inside the rectangle's lower right.
  void LoadEffect() override;
  // Every 0.1 s of object clock the new line becomes the previous one and
  // another is drawn.
  void UpdateEffect() override;
  // Both lines are drawn again for the sprite count.
  void InitSprite(SpriteParticle& sprite) override;
  // The next segment, blended from the previous line to the new one by
  // morph speed x the time since the new line (not limited to 1).
  void UpdateSprite(SpriteParticle& sprite) override;

  // Resizes both lines (and `line`, when it is neither) to the sprite
  // count, then draws `line` from the start to the end point: each segment
  // aims at the end point, turned sideways by up to the jitter (two draws
  // of `draws`), the last one straight at it.
  void GenerateLine(std::vector<Segment>& line, plat::SeededRand& draws);

  // --- settings and state ----------------------------------------------------------
  MediaParamT<math::Vec3>& Start() { return start_; }
  const MediaParamT<math::Vec3>& Start() const { return start_; }
  MediaParamT<math::Vec3>& End() { return end_; }
  const MediaParamT<math::Vec3>& End() const { return end_; }
  UINTSclaleTo<float>& Jitter() { return jitter_; }
  const UINTSclaleTo<float>& Jitter() const { return jitter_; }
  MediaParamT<int>& TextureChoice() { return texture_choice_; }
  const MediaParamT<int>& TextureChoice() const { return texture_choice_; }
  // Seconds: value x -0.001 + 0.1.
  UINTSclaleTo<float>& FlickerInterval() { return flicker_; }
  const UINTSclaleTo<float>& FlickerInterval() const { return flicker_; }
  UINTSclaleTo<float>& MorphSpeed() { return morph_; }
  const UINTSclaleTo<float>& MorphSpeed() const { return morph_; }

  const std::vector<Segment>& PreviousLine() const { return previous_; }
  const std::vector<Segment>& NewLine() const { return new_line_; }
  int32_t SegmentCounter() const { return segment_; }
  // Object clock total when the new line was drawn.
  double LineTime() const { return line_time_; }

 private:
  void SetScales();
  // The lines of the last InitSprite, drawn now from the draws it set aside.
  void DrawPendingLines();
  // What every sprite of this update shares, taken at the first one.
  void TakeFrameValues();

  MediaParamT<math::Vec3> start_;
  MediaParamT<math::Vec3> end_;
  UINTSclaleTo<float> jitter_;
  MediaParamT<int> texture_choice_{1};
  UINTSclaleTo<float> flicker_;
  UINTSclaleTo<float> morph_;
  std::vector<Segment> previous_;
  std::vector<Segment> new_line_;
  int32_t segment_ = 0;
  double line_time_ = 0.0;
  struct FrameValues {
    float blend = 0.0f;  // from the previous line to the new one
    float halfHeight = 0.0f;
    double time = 0.0;
    double flicker = 0.0;
    uint32_t count = 0;
    uint32_t segments = 0;  // in both lines
    uint32_t colour = 0;    // the packed colour at alpha 1
  } frame_;
  // Each new sprite draws both lines again, and only the last drawing is
  // ever seen: InitSprite sets its draws aside, and the lines are drawn
  // from them once, before anything reads them.
  plat::SeededRand pending_draws_;
  bool lines_pending_ = false;
};
