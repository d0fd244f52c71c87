/*
 * Moves sprites in straight lines about a rectangle of the scene, turns them back at its edges and
 * now and then gives them a new random speed. InitSprite places a sprite and draws its velocity;
 * UpdateSprite then advances it. The bird and ghost classes run the fish's update first and adjust
 * its result: the bird raises low speeds, the ghost takes its alpha from the time line and starts
 * afresh after an off phase. The sign of halfWidth carries the facing, so it has to agree with the
 * sign of velocity.x.
 */
#include "objects/sprites/fish_constructor.h"

#include <cmath>

#include "document/archive_holder.h"
#include "scene/resman/doc_res_manager.h"
#include "objects/sprites/sprite_random.h"
#include "scene/timing/legacy_time_line.h"

namespace {

// Guards the speed limits on copy and on load: a NaN limit would spread through velocity into
// position, where the edge tests all compare false and the sprite would not turn back.
float FiniteOr(float v, float fallback) { return std::isfinite(v) ? v : fallback; }

}  // namespace

// --- ZQ_FishConstructor ------------------------------------------------------------

ZQ_FishConstructor::ZQ_FishConstructor(const ZQ_FishConstructor& other)
    : ZQ_ParticleSystemCtrl(other),
      max_x_(FiniteOr(other.max_x_, kDefaultMaxSpeedX)),
      max_y_(FiniteOr(other.max_y_, kDefaultMaxSpeedY)) {}

std::unique_ptr<ZQ_ParticleSystemCtrl> ZQ_FishConstructor::Clone() const {
  return std::make_unique<ZQ_FishConstructor>(*this);
}

// The range is symmetric, so the draw picks the heading as well as the speed.
float ZQ_FishConstructor::RandomSpeedX() const { return sprite_random::Between(-max_x_, max_x_); }
float ZQ_FishConstructor::RandomSpeedY() const { return sprite_random::Between(-max_y_, max_y_); }

void ZQ_FishConstructor::InitSprite(SpriteParticle& s) {
  const float vx = RandomSpeedX();
  const float vy = RandomSpeedY();
  s.position = RandomPlacementPoint();
  s.direction = {0.0f, 0.0f, 0.0f};
  s.velocity = {vx, vy, 0.0f};
  ApplyHalfSizes(s);
  s.color = PackedColor(s.alpha);
  // Pictures face right: one swimming left is mirrored.
  if (vx < 0.0f) s.halfWidth = -s.halfWidth;
}

void ZQ_FishConstructor::UpdateSprite(SpriteParticle& s) {
  const float step = ClockStep();
  s.position.x += s.velocity.x * step;
  s.position.y += s.velocity.y * step;

  const SceneSettings& scene = ZQ_DocResManager::GetSceneSettings();
  const float W = float(scene.sceneWidth), H = float(scene.sceneHeight);
  const float x = s.position.x, y = s.position.y;
  // halfWidth is negative on a mirrored sprite, so the edge tests need its magnitude.
  const float hw = std::fabs(s.halfWidth), hh = s.halfHeight;
  // Sideways only once wholly outside, and mirrored with the turn.
  if (W * LeftFraction() > x + hw) {
    // The sign is forced, not flipped: a sprite still outside on the next update keeps heading
    // inwards. With the edge at 0 and hw 25, a sprite at x = -30 moving at -40 gets +40, and still
    // has +40 at -28.
    s.velocity.x = std::fabs(s.velocity.x);
    s.halfWidth = hw;
    SetHiddenSprite(true);
  } else if (x - hw > W * RightFraction()) {
    s.velocity.x = -std::fabs(s.velocity.x);
    s.halfWidth = -hw;
    SetHiddenSprite(true);
  }
  // Up and down as soon as the sprite touches the edge.
  if (H * TopFraction() > y - hh) {
    s.velocity.y = std::fabs(s.velocity.y);
    SetHiddenSprite(true);
  } else if (y + hh > H * BottomFraction()) {
    s.velocity.y = -std::fabs(s.velocity.y);
    SetHiddenSprite(true);
  }

  // Timed by the object's own time, not the scaled clock.
  const double t = LastTime();
  if (t - s.decisionTime > kDecisionPeriod) {
    s.decisionTime = t;
    if (sprite_random::Odd()) {
      // Only the size of the new draw counts sideways: at -30, a draw of 45 gives -45, so the
      // mirroring stays right. The vertical speed may change sign, as no picture flip depends on
      // it.
      s.velocity.x = std::copysign(RandomSpeedX(), s.velocity.x);
      s.velocity.y = RandomSpeedY();
      s.velocity.z = 0.0f;
      SetHiddenSprite(true);
    }
  }
}

void ZQ_FishConstructor::SaveRecord(ArchiveHolder& ar) const {
  ar.WriteRecordHeader(kClassName, kVersion);
  ar->WriteFloat(max_x_);
  ar->WriteFloat(max_y_);
  ZQ_BaseSpriteProp::SaveRecord(ar);
}

void ZQ_FishConstructor::LoadFields(ArchiveHolder& ar, uint32_t) {
  // Same order as SaveRecord: both limits, then the base record.
  max_x_ = FiniteOr(ar.Read<float>(), kDefaultMaxSpeedX);
  max_y_ = FiniteOr(ar.Read<float>(), kDefaultMaxSpeedY);
  ZQ_BaseSpriteProp::LoadRecord(ar);
}

// --- ZQ_BirdConstructor ------------------------------------------------------------

std::unique_ptr<ZQ_ParticleSystemCtrl> ZQ_BirdConstructor::Clone() const {
  return std::make_unique<ZQ_BirdConstructor>(*this);
}

void ZQ_BirdConstructor::UpdateSprite(SpriteParticle& s) {
  ZQ_FishConstructor::UpdateSprite(s);
  const float mx = MaxSpeedX(), my = MaxSpeedY();
  // A slow bird speeds up: vertically to between 0.4 and 1 of the maximum,
  // horizontally to a random 0.7 to 1 of it, heading as before.
  if (std::fabs(s.velocity.y) < kMinShare * my) s.velocity.y = s.velocity.y * 0.3f / 0.7f + kMinShare * my;
  // Keeping the sign matters because halfWidth was already matched to it.
  if (std::fabs(s.velocity.x) < kMinShare * mx)
    s.velocity.x = std::copysign(sprite_random::Between(kMinShare * mx, mx), s.velocity.x);
}

void ZQ_BirdConstructor::SaveRecord(ArchiveHolder& ar) const {
  ar.WriteRecordHeader(kClassName, kVersion);
  // A whole fish record, header included, is nested after the bird's own header, and LoadFields
  // reads it back through LoadRecord.
  ZQ_FishConstructor::SaveRecord(ar);
}

void ZQ_BirdConstructor::LoadFields(ArchiveHolder& ar, uint32_t) { ZQ_FishConstructor::LoadRecord(ar); }

// --- ZQ_GhostConstructor -----------------------------------------------------------

ZQ_GhostConstructor::ZQ_GhostConstructor() {
  SetAlphaRange(0.66f, MinAlpha(), MaxAlpha());
  Opacity().SetValue(50u);
  SetSizeFactors(1.0f, 1.0f);
  SetMaxSpeeds(50.0f, 50.0f);
}

std::unique_ptr<ZQ_ParticleSystemCtrl> ZQ_GhostConstructor::Clone() const {
  return std::make_unique<ZQ_GhostConstructor>(*this);
}

void ZQ_GhostConstructor::InitSprite(SpriteParticle& s) {
  ZQ_FishConstructor::InitSprite(s);
  // This alpha lasts until UpdateSprite replaces it with the time line's value.
  s.alpha = sprite_random::Unit();
}

void ZQ_GhostConstructor::UpdateSprite(SpriteParticle& s) {
  ZQ_FishConstructor::UpdateSprite(s);
  const TPX_Timing* line = Timing().Current();
  const int32_t state = line ? line->GetState() : TPX_Timing::kOn;
  if (state == TPX_Timing::kOff) {
    // Marked on each sprite, so each one is placed anew once when the line leaves the off state.
    s.fadeInPending = 1;
  } else if (RestartPending(s)) {
    InitSprite(s);
    SetHiddenSprite(true);
    s.fadeInPending = 0;
  }
  // Has to follow the restart above, since InitSprite leaves a random alpha behind.
  s.alpha = line ? line->GetValue() : 1.0f;
  s.color = PackedColor(s.alpha);
}

void ZQ_GhostConstructor::AttachLegacyTimeLine() {
  ::AttachLegacyTimeLine(Timing(), {.fadeIn = kLegacyFadeHundredths, .fadeOut = kLegacyFadeHundredths});
}

void ZQ_GhostConstructor::SaveRecord(ArchiveHolder& ar) const {
  ar.WriteRecordHeader(kClassName, kVersion);
  ZQ_FishConstructor::SaveRecord(ar);
}

void ZQ_GhostConstructor::LoadFields(ArchiveHolder& ar, uint32_t version) {
  ZQ_FishConstructor::LoadRecord(ar);
  // Runs after the base record is read, so these fades have the last word on the time line.
  if (version < 2) AttachLegacyTimeLine();
}
