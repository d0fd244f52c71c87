#pragma once
// ZQ_BoundControl: what happens to a sprite at one side of its object's
// placement rectangle. Mode 0 fades a sprite out once it has left, waits a
// random time and fades it in again along the opposite side; mode 1 turns
// its motion back as soon as it touches the side; mode 2 lets it leave,
// holds it just outside for a random time and lets it come back. What a
// control keeps about a sprite lives in the sprite's own record.
#include <cstdint>
#include <string_view>

#include "document/class_registry.h"
#include "scene/objects/sprite_particle.h"
#include "scene/params/media_param.h"

class ZQ_ViewObjCtrl;

class ZQ_BoundControl : public ZQ_IOF_Item {
 public:
  static constexpr std::u16string_view kClassName = u"ZQ_BoundControl";
  static constexpr uint32_t kVersion = 1;
  enum : int32_t { kTop = 0, kBottom = 1, kLeft = 2, kRight = 3 };
  enum : int32_t { kWrap = 0, kBounce = 1, kLeaveAndReturn = 2 };

  ZQ_BoundControl() = default;
  ZQ_BoundControl(const ZQ_BoundControl&) = delete;
  ZQ_BoundControl& operator=(const ZQ_BoundControl&) = delete;
  ~ZQ_BoundControl() override = default;

  // Mode and times; the owner gives the copy its side again.
  void CopyFrom(const ZQ_BoundControl& other);
  // The side (1 bottom, 2 left, 3 right, any other value top for the tests)
  // and the tests bound to the owner's rectangle. A side outside 0..3 never
  // takes a sprite.
  void SetSide(const ZQ_ViewObjCtrl* owner, int32_t side);

  // Handles the sprite for this frame, on the owner's object clock; true
  // when this control has it and no further control should see it.
  bool Apply(SpriteParticle& sprite, const ZQ_ViewObjCtrl& owner) const;
  // The sprite lies wholly beyond this side (absolute half sizes).
  bool IsOut(const SpriteParticle& sprite) const;
  // The sprite reaches this side (half sizes as stored, signed).
  bool IsTouching(const SpriteParticle& sprite) const;

  DP_RECORD_IO
  void SaveRecord(ArchiveHolder& ar) const;
  void LoadFields(ArchiveHolder& ar, uint32_t version);

  // The placement rectangle in scene pixels, as the side tests see it.
  struct Edges {
    float left, right, top, bottom;
  };

  int32_t Side() const { return side_; }
  MediaParamT<int>& Mode() { return mode_; }
  const MediaParamT<int>& Mode() const { return mode_; }
  // Milliseconds.
  MediaParamT<unsigned>& FadeOutTime() { return fade_out_; }
  const MediaParamT<unsigned>& FadeOutTime() const { return fade_out_; }
  MediaParamT<unsigned>& FadeInTime() { return fade_in_; }
  const MediaParamT<unsigned>& FadeInTime() const { return fade_in_; }
  MediaParamT<unsigned>& MinWait() { return min_wait_; }
  const MediaParamT<unsigned>& MinWait() const { return min_wait_; }
  MediaParamT<unsigned>& MaxWait() { return max_wait_; }
  const MediaParamT<unsigned>& MaxWait() const { return max_wait_; }

 private:
  using Predicate = bool (*)(const Edges& rect, const SpriteParticle& sprite);
  // One of the eight side tests, bound to the object whose rectangle it reads.
  struct SideTest {
    Predicate predicate = nullptr;
    const ZQ_ViewObjCtrl* owner = nullptr;
    bool operator()(const SpriteParticle& sprite) const;
  };

  // Seconds, from one draw; the limits need not be ordered.
  float RandomWait() const;
  // Starts the sprite's wait: its wait clock counts from 0 to the deadline,
  // so the wait ends whatever the object clock's total has grown to.
  void StartWait(SpriteParticle& sprite) const;
  // Negates the direction along this side's axis.
  void TurnBack(SpriteParticle& sprite) const;
  bool Horizontal() const { return side_ == kLeft || side_ == kRight; }

  int32_t side_ = -1;
  SideTest out_;
  SideTest touch_;
  MediaParamT<int> mode_{kWrap};
  MediaParamT<unsigned> fade_out_{0u};
  MediaParamT<unsigned> fade_in_{0u};
  MediaParamT<unsigned> min_wait_{0u};
  MediaParamT<unsigned> max_wait_{0u};
};
