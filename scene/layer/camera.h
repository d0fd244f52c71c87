#pragma once
// ZQM_Camera: pans and zooms slowly over the slide picture. Mode 0 stands
// still, mode 1 glides between random points of the picture with a fixed
// zoom, pausing now and then, mode 2 travels back and forth along a path
// of points, each with its own travel time and zoom. Each frame it eases
// from the previous target to the next with a cosine curve and hands the
// centre and scale to the thread's render context.
#include <cstdint>
#include <string_view>

#include "document/class_registry.h"
#include "scene/resman/file_link.h"
#include "platform/math.h"
#include "scene/params/media_param.h"
#include "scene/params/scaled_param.h"
#include "scene/paths/smart_path.h"

struct TextureInfo;
struct QuadVertexSet;

class ZQM_Camera : public ZQ_IOF_Item {
 public:
  static constexpr std::u16string_view kClassName = u"ZQM_Camera";
  static constexpr uint32_t kVersion = 3;
  enum Mode : int32_t { kStill = 0, kRandom = 1, kPath = 2 };

  ZQM_Camera();
  ZQM_Camera(const ZQM_Camera&) = delete;
  ZQM_Camera& operator=(const ZQM_Camera&) = delete;
  ~ZQM_Camera() override = default;

  void SaveRecord(ArchiveHolder& ar) const;
  DP_RECORD_IO
  void LoadFields(ArchiveHolder& ar, uint32_t version);

  // Takes over another camera's values (a camera read from a record); the
  // path's points are shared.
  void CopyValuesFrom(const ZQM_Camera& other);

  // Once per frame with the slide time.
  void Update(double t);
  // Back to the start view; the next Update chooses a new target at once.
  void Reset();
  // Fits the picture (or the part the camera shows) into the view rectangle
  // (x0, y0) - (x1, y1) through the thread's render context.
  void ApplyView(float x0, float y0, float x1, float y1, const TextureInfo& image, int32_t picturePosition,
                 bool pushed);
  void ApplyView(const QuadVertexSet& viewRect, const TextureInfo& image, int32_t picturePosition, bool pushed);
  // Four fifths of the picture, for the path mode's view.
  void SetDefaultViewSize(uint32_t width, uint32_t height);

  bool IsRunning() const { return running_.Value() == 1; }

  MediaParamT<int>& GetMode() { return mode_; }
  UINTSclaleTo<float>& Zoom() { return zoom_; }
  MediaSpeedParam& Speed() { return speed_; }
  MediaParamT<int>& Running() { return running_; }
  ZQ_ImageFileLink& ImageLink() { return image_link_; }
  MediaParamT<unsigned>& ViewWidth() { return view_width_; }
  MediaParamT<unsigned>& ViewHeight() { return view_height_; }
  CameraPath& Path() { return path_; }
  const MediaParamT<int>& GetMode() const { return mode_; }
  const UINTSclaleTo<float>& Zoom() const { return zoom_; }
  const MediaSpeedParam& Speed() const { return speed_; }
  const MediaParamT<int>& Running() const { return running_; }
  const ZQ_ImageFileLink& ImageLink() const { return image_link_; }
  const MediaParamT<unsigned>& ViewWidth() const { return view_width_; }
  const MediaParamT<unsigned>& ViewHeight() const { return view_height_; }
  const CameraPath& Path() const { return path_; }

  math::Vec3 PreviousPoint() const { return p_; }
  math::Vec3 TargetPoint() const { return q_; }
  float PreviousScale() const { return previous_scale_; }
  float TargetScale() const { return target_scale_; }
  double PreviousSwitchTime() const { return previous_switch_; }
  double NextSwitchTime() const { return next_switch_; }
  uint32_t ImageWidth() const { return image_width_; }
  uint32_t ImageHeight() const { return image_height_; }
  int32_t Cursor() const { return cursor_; }
  bool Forward() const { return forward_; }
  // The centre and scale last handed to the render context.
  math::Vec2 Centre() const { return centre_; }
  float Scale() const { return scale_; }

 private:
  void ChooseNextTarget(double c);
  float EffectiveZoom() const;

  MediaParamT<int> mode_{0};
  UINTSclaleTo<float> zoom_;
  MediaSpeedParam speed_;
  MediaParamT<int> running_{0};
  ZQ_ImageFileLink image_link_{6, u"common_res.dll"};
  MediaParamT<unsigned> view_width_{0u};
  MediaParamT<unsigned> view_height_{0u};
  CameraPath path_;
  math::Vec3 p_{}, q_{};
  float previous_scale_ = 1.0f, target_scale_ = 1.0f;
  // Times on the camera's clock, which runs for the life of the slide.
  double previous_switch_ = 0.0, next_switch_ = 0.0;
  uint32_t image_width_ = 0, image_height_ = 0;
  int32_t cursor_ = 0;
  bool forward_ = true;
  math::Vec2 centre_{};
  float scale_ = 1.0f;
};
