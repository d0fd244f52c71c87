/*
 * Decides what one side of the placement rectangle does to a sprite, spread over many frames.
 * SetSide must come first, since it binds the out and touch tests that Apply relies on. Apply
 * treats boundSide as the state: at -1 the sprite is free and is tested, otherwise the control
 * whose side it names carries on with the fade, wait or correction until it writes -1 again. Times
 * are stored in milliseconds and used in seconds against the owner's clock step.
 */
#include "objects/sprites/bound_control.h"

#include <algorithm>
#include <cmath>

#include "document/archive_holder.h"
#include "scene/resman/doc_res_manager.h"
#include "objects/sprites/sprite_random.h"
#include "objects/sprites/view_obj_ctrl.h"

namespace {

using Edges = ZQ_BoundControl::Edges;

// The eight side tests. Out tests take the half sizes' absolute values, so
// a mirrored sprite (negative half width) is out when all of it is; touch
// tests take them as stored.
bool TopOut(const Edges& r, const SpriteParticle& s) { return r.top > s.position.y + std::fabs(s.halfHeight); }
// y grows downwards. With the top at 100 and a half height of 10, a sprite at y 105 touches
// because its upper edge is at 95, but it is out only below y 90.
bool TopTouch(const Edges& r, const SpriteParticle& s) { return r.top > s.position.y - s.halfHeight; }
bool BottomOut(const Edges& r, const SpriteParticle& s) { return s.position.y - std::fabs(s.halfHeight) > r.bottom; }
bool BottomTouch(const Edges& r, const SpriteParticle& s) { return s.halfHeight + s.position.y > r.bottom; }
bool LeftOut(const Edges& r, const SpriteParticle& s) { return r.left > s.position.x + std::fabs(s.halfWidth); }
// A mirrored sprite with a stored half width of -10 touches only when left > x + 10, the same
// point at which LeftOut turns true.
bool LeftTouch(const Edges& r, const SpriteParticle& s) { return r.left > s.position.x - s.halfWidth; }
bool RightOut(const Edges& r, const SpriteParticle& s) { return s.position.x - std::fabs(s.halfWidth) > r.right; }
bool RightTouch(const Edges& r, const SpriteParticle& s) { return s.halfWidth + s.position.x > r.right; }

}  // namespace

bool ZQ_BoundControl::SideTest::operator()(const SpriteParticle& sprite) const {
  // A test that SetSide has not bound answers false, so the sprite counts as neither out nor
  // touching.
  if (!predicate || !owner) return false;
  const SceneSettings& scene = ZQ_DocResManager::GetSceneSettings();
  const float W = float(scene.sceneWidth), H = float(scene.sceneHeight);
  // Built anew on each call, so changes to the scene size or placement count at once. The values
  // follow the member order of Edges: left, right, top, bottom.
  const Edges rect{W * owner->LeftFraction(), W * owner->RightFraction(), H * owner->TopFraction(),
                   H * owner->BottomFraction()};
  return predicate(rect, sprite);
}

void ZQ_BoundControl::CopyFrom(const ZQ_BoundControl& other) {
  // Side and tests are left alone: the tests hold a pointer to the other control's owner and would
  // measure against that object's rectangle.
  mode_.Store(other.mode_.Value());
  fade_out_.Store(other.fade_out_.Value());
  fade_in_.Store(other.fade_in_.Value());
  min_wait_.Store(other.min_wait_.Value());
  max_wait_.Store(other.max_wait_.Value());
}

void ZQ_BoundControl::SetSide(const ZQ_ViewObjCtrl* owner, int32_t side) {
  // The tests keep the owner as a plain pointer, so it must stay alive for as long as they are
  // used.
  side_ = side;
  switch (side) {
    case kBottom:
      out_ = {&BottomOut, owner};
      touch_ = {&BottomTouch, owner};
      break;
    case kLeft:
      out_ = {&LeftOut, owner};
      touch_ = {&LeftTouch, owner};
      break;
    case kRight:
      out_ = {&RightOut, owner};
      touch_ = {&RightTouch, owner};
      break;
    default:
      out_ = {&TopOut, owner};
      touch_ = {&TopTouch, owner};
      break;
  }
}

bool ZQ_BoundControl::IsOut(const SpriteParticle& sprite) const { return out_(sprite); }
bool ZQ_BoundControl::IsTouching(const SpriteParticle& sprite) const { return touch_(sprite); }

float ZQ_BoundControl::RandomWait() const {
  const float low = float(min_wait_.Value()) * 0.001f;
  return sprite_random::Between(low, float(max_wait_.Value()) * 0.001f);
}

void ZQ_BoundControl::StartWait(SpriteParticle& sprite) const {
  sprite.waitDeadline = RandomWait();
  // The deadline is a length of time, not a point on the object clock, so the wait clock has to
  // restart at 0 with it.
  sprite.waitClock = 0.0f;
  sprite.waiting = 1;
}

void ZQ_BoundControl::TurnBack(SpriteParticle& sprite) const {
  if (Horizontal())
    sprite.direction.x = -sprite.direction.x;
  else
    sprite.direction.y = -sprite.direction.y;
}

bool ZQ_BoundControl::Apply(SpriteParticle& s, const ZQ_ViewObjCtrl& owner) const {
  const SceneSettings& scene = ZQ_DocResManager::GetSceneSettings();
  const float W = float(scene.sceneWidth), H = float(scene.sceneHeight);
  const float left = W * owner.LeftFraction(), right = W * owner.RightFraction();
  const float top = H * owner.TopFraction(), bottom = H * owner.BottomFraction();
  const float step = owner.ClockStep();
  const float hw = s.halfWidth, hh = s.halfHeight;

  if (s.boundSide == -1) {
    if (side_ < kTop || side_ > kRight) return false;
    switch (mode_.Value()) {
      case kWrap:
        // Wrapping passes here twice. A visible sprite is only taken, to be faded out; once its
        // alpha is 0 it is released, comes back here still out, and is moved to the opposite edge.
        if (!IsOut(s)) return false;
        if (!(s.alpha > 0.0f)) {
          // Faded out: along the opposite edge, overlapping it by a pixel.
          switch (side_) {
            case kTop:
              // With bottom 600 and a half height of 20, y becomes 619 and the upper edge 599.
              // That one pixel of overlap keeps the bottom side from seeing the sprite as out.
              s.position.y = hh + bottom - 1.0f;
              s.position.x = sprite_random::Between(left, right);
              break;
            case kBottom:
              s.position.y = top - hh + 1.0f;
              s.position.x = sprite_random::Between(left, right);
              break;
            case kLeft:
              s.position.x = hw + right - 1.0f;
              s.position.y = sprite_random::Between(top, bottom);
              break;
            default:
              s.position.x = left - hw + 1.0f;
              s.position.y = sprite_random::Between(top, bottom);
              break;
          }
          s.fadeInPending = 1;
        }
        s.boundSide = side_;
        return true;
      case kBounce:
        if (!IsTouching(s)) return false;
        TurnBack(s);
        // Taking the sprite makes the turn happen once; if it stayed free while still touching,
        // each frame would reverse it again.
        s.boundSide = side_;
        return true;
      case kLeaveAndReturn:
        if (!IsOut(s)) return false;
        TurnBack(s);
        StartWait(s);
        s.boundSide = side_;
        return true;
      default:
        return false;
    }
  }
  // Another side has this sprite, so its own control must get to handle it.
  if (s.boundSide != side_) return false;

  switch (mode_.Value()) {
    case kWrap:
      if (s.fadeInPending == 0) {
        if (s.alpha > 0.0f) {
          const unsigned ms = fade_out_.Value();
          // The alpha lost is the step's share of the fade time: 500 ms and a step of 0.02 s take
          // off 0.04, so a full fade needs about 25 frames. A time of 0 ends the fade at once and
          // avoids the division.
          s.alpha = ms == 0 ? 0.0f : std::max(0.0f, s.alpha - 1000.0f / float(ms) * step);
        } else {
          // Freed so that the next call can reach the move to the opposite edge; the wait started
          // here is counted only after that move.
          s.boundSide = -1;
          StartWait(s);
        }
      } else {
        s.waitClock += step;
        // The wait clock keeps running during the fade in, so this stays true until the sprite is
        // released at full alpha.
        if (s.waitClock > s.waitDeadline) {
          s.waiting = 0;
          if (s.alpha < 1.0f) {
            const unsigned ms = fade_in_.Value();
            s.alpha = ms == 0 ? 1.0f : std::min(1.0f, s.alpha + 1000.0f / float(ms) * step);
          } else {
            s.boundSide = -1;
            s.fadeInPending = 0;
          }
        }
      }
      break;
    case kBounce:
      // Back inside by one pixel; let go once it no longer touches.
      if (Horizontal()) {
        // With right 800 and a half width of 20, x 785 is set to 779. The right edge is then at
        // 799, so the touch test below fails and the sprite is let go in the same call.
        if (s.position.x > right - hw) s.position.x = right - hw - 1.0f;
        if (s.position.x < hw + left) s.position.x = hw + left + 1.0f;
      } else {
        if (s.position.y > bottom - hh) s.position.y = bottom - hh - 1.0f;
        if (s.position.y < hh + top) s.position.y = hh + top + 1.0f;
      }
      if (!IsTouching(s)) s.boundSide = -1;
      break;
    case kLeaveAndReturn:
      // Held at most just outside until the wait is over.
      if (Horizontal()) {
        // With right 800 and a half width of 20, x 825 is set to 819, which no longer counts as
        // out, so the sprite can be released when the wait ends.
        if (s.position.x > hw + right) s.position.x = hw + right - 1.0f;
        if (left - hw > s.position.x) s.position.x = left - hw + 1.0f;
      } else {
        if (s.position.y > hh + bottom) s.position.y = hh + bottom - 1.0f;
        if (top - hh > s.position.y) s.position.y = top - hh + 1.0f;
      }
      s.waitClock += step;
      if (s.waitClock > s.waitDeadline) {
        s.waiting = 0;
        // Released only once the wait is over: a sprite let go while still
        // waiting would never move again.
        if (!IsOut(s)) s.boundSide = -1;
      }
      break;
    default:
      break;
  }
  // True even on the frame that releases the sprite, so no other control takes it before the next
  // update.
  return true;
}

// --- record --------------------------------------------------------------------

void ZQ_BoundControl::SaveRecord(ArchiveHolder& ar) const {
  // The side is not part of the record, so SetSide has to be called after loading.
  ar.WriteRecordHeader(kClassName, kVersion);
  ar->WriteInt(mode_.Value());
  ar->WriteUInt(fade_out_.Value());
  ar->WriteUInt(fade_in_.Value());
  ar->WriteUInt(min_wait_.Value());
  ar->WriteUInt(max_wait_.Value());
}

void ZQ_BoundControl::LoadFields(ArchiveHolder& ar, uint32_t) {
  mode_.Store(ar.Read<int32_t>());
  fade_out_.Store(ar.Read<uint32_t>());
  fade_in_.Store(ar.Read<uint32_t>());
  min_wait_.Store(ar.Read<uint32_t>());
  max_wait_.Store(ar.Read<uint32_t>());
}
