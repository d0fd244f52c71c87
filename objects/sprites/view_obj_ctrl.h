#pragma once
// ZQ_ViewObjCtrl: the document-side base of every scene object placed by a
// rectangle (sprite objects, effect sprites, text, 3D objects). The
// placement is kept as four fractions of the scene size, which every
// placement computation reads, and as a rectangle of whole scene pixels
// kept in step with them. It also carries the speed percentage and the
// object clock that the sprite objects advance every frame.
#include <cstdint>
#include <string_view>

#include "platform/math.h"
#include "scene/objects/scene_object.h"
#include "scene/params/callback_ctrl.h"
#include "scene/params/media_param.h"
#include "scene/params/shape_params.h"
#include "scene/render/quad_vertex_set.h"

struct SpriteParticle;

// A pixel coordinate truncated to a whole pixel: not a number gives 0, and
// one outside the int32 range saturates.
int32_t TruncatedPixel(float p);

class ZQ_ViewObjCtrl : public ZQ_ABObj_Constructor {
 public:
  static constexpr std::u16string_view kClassName = u"ZQ_ViewObjCtrl";
  static constexpr uint32_t kVersion = 2;
  static constexpr int32_t kKind = 3;
  // The object clock runs at speed x 0.02: 50 is real time.
  static constexpr unsigned kDefaultSpeed = 50;
  static constexpr float kSpeedScale = 0.02f;
  // A frame step of the object clock is at most this long before scaling.
  static constexpr float kMaxClockStep = 0.2f;

  // Fractions 0, 1, 0, 1 (the whole scene), speed 50.
  ZQ_ViewObjCtrl();
  // Fractions, flag and speed; a fresh rectangle (its two further values 0)
  // recomputed from the fractions, and a stopped clock.
  ZQ_ViewObjCtrl(const ZQ_ViewObjCtrl& other);
  ZQ_ViewObjCtrl& operator=(const ZQ_ViewObjCtrl&) = delete;
  ~ZQ_ViewObjCtrl() override;

  DP_RECORD_IO
  // The object clock starts again.
  void Reset() override;
  int32_t GetKind() const override { return kKind; }
  // The placement rectangle in scene pixels, corners in strip order
  // (left-bottom, left-top, right-bottom, right-top).
  virtual QuadVertexSet GetPlacementQuad() const;
  // A point of the scene on the object; the base has no shape.
  virtual bool HitTest(float, float) const { return false; }

  // A random point of the placement rectangle (x drawn first, z 0).
  math::Vec3 RandomPlacementPoint() const;
  // A random centre for the sprite that keeps it wholly inside the
  // rectangle (its half sizes as stored, signed).
  math::Vec3 RandomInsetPoint(const SpriteParticle& sprite) const;
  // Each edge becomes fraction x scene size in whole pixels; an edge that
  // changes tells its watchers, which snap the fraction to the pixel.
  void ApplyFractionsToRectangle();

  // Advances the object clock to object time t: the step is |t - last|,
  // capped at 0.2 s, times speed x 0.02. Returns the scaled step. Times are
  // doubles so that a step stays exact after days of play.
  float AdvanceObjectClock(double t);

  // --- record ------------------------------------------------------------------
  void SaveRecord(ArchiveHolder& ar) const;
  void LoadFields(ArchiveHolder& ar, uint32_t version);

  // --- settings and state -------------------------------------------------------
  MediaRectangle& Rectangle() { return rect_; }
  const MediaRectangle& Rectangle() const { return rect_; }
  MediaParamT<unsigned>& Speed() { return speed_; }
  const MediaParamT<unsigned>& Speed() const { return speed_; }
  // The speed as a clock factor (speed x 0.02).
  float SpeedFactor() const { return float(speed_.Value()) * kSpeedScale; }
  bool Flag() const { return flag_; }
  void SetFlag(bool flag) { flag_ = flag; }
  float LeftFraction() const { return left_; }
  float RightFraction() const { return right_; }
  float TopFraction() const { return top_; }
  float BottomFraction() const { return bottom_; }
  // Plain store; the rectangle follows at the next ApplyFractionsToRectangle.
  void SetFractions(float left, float right, float top, float bottom);

  // The scaled step of the current frame and the sum of all steps, seconds.
  float ClockStep() const { return clock_step_; }
  double ClockTotal() const { return clock_total_; }
  double LastTime() const { return last_time_; }
  void SetClock(float step, double total, double lastTime);

 protected:
  // The current scene's size as floats (0 while no scene is loaded).
  static float SceneWidth();
  static float SceneHeight();

 private:
  void BindRectangle();
  void OnLeftEdgeChanged(int edge);
  void OnRightEdgeChanged(int edge);
  void OnTopEdgeChanged(int edge);
  void OnBottomEdgeChanged(int edge);

  MediaRectangle rect_;
  MediaParamT<unsigned> speed_{kDefaultSpeed};
  bool flag_ = false;
  float left_ = 0.0f;
  float right_ = 1.0f;
  float top_ = 0.0f;
  float bottom_ = 1.0f;
  float clock_step_ = 0.0f;
  double clock_total_ = 0.0;
  // Declared after the rectangle: the watchers leave its edges first.
  ControlHolder<ZQ_ViewObjCtrl> edge_watchers_{this};
  double last_time_ = 0.0;
};
