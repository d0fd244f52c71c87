#pragma once
// ZQ_ClockConstructor: an analogue clock showing the computer's local time.
// Each instance is a face node placed and sized by the clock rectangle,
// with an hour hand and a minute hand below it; face and hands are the same
// square mesh with two pictures. AC_Static keeps the face at the
// rectangle's centre and at the size, AC_ClockArrow turns a hand to the
// time of day.
#include <cstdint>
#include <memory>
#include <string_view>

#include "objects/mesh3d/object_3d.h"
#include "platform/math.h"
#include "platform/sys/local_time.h"
#include "scene/params/callback_ctrl.h"
#include "scene/params/shape_params.h"
#include "scene/render/quad_vertex_set.h"

class ZQ_ClockConstructor : public ZQ_3D_Obj_Ctrl {
 public:
  static constexpr std::u16string_view kClassName = u"ZQ_ClockConstructor";
  static constexpr uint32_t kVersion = 1;
  // In common_res.dll: the square, the dial, the hand.
  static constexpr int32_t kMeshId = 70;
  static constexpr int32_t kFaceImageId = 71;
  static constexpr int32_t kHandImageId = 72;
  // The face's side in scene pixels.
  static constexpr unsigned kDefaultSize = 400;
  enum : size_t { kFaceMesh = 0, kHandMesh = 1 };

  // Centred on the scene, edges 0 (the face's animator sets them), our
  // mesh and pictures, size 400.
  ZQ_ClockConstructor();
  // The base, the rectangle (its edges through their parameters), the hand
  // picture and the size; no mesh list.
  ZQ_ClockConstructor(const ZQ_ClockConstructor& other);
  ~ZQ_ClockConstructor() override;

  DP_RECORD_IO
  void SaveRecord(ArchiveHolder& ar) const;
  void LoadFields(ArchiveHolder& ar, uint32_t version);

  // The clock rectangle's corners (left, bottom), (left, top), (right,
  // bottom), (right, top).
  QuadVertexSet GetPlacementQuad() const override;
  // A window point inside the clock rectangle, through the current view.
  bool HitTest(float x, float y) const override;

  // Two two-sided meshes: the face picture and the hand picture on our
  // mesh. The list is remembered, so a new face picture reloads the face.
  void LoadMeshes(MeshList& meshes) override;
  // The roots to the face mesh, their children to the hand mesh.
  void AssignNodes(const InstanceTrees& trees, MeshList& meshes) override;
  // The face with the hour hand, then the minute hand.
  FrameTree CreateNode() override;
  bool ShowsLocalTime() const override { return true; }
  std::unique_ptr<ZQ_3D_Obj_Ctrl> Clone() const override { return std::make_unique<ZQ_ClockConstructor>(*this); }

  // Edges and centre (First, Second) in scene pixels.
  MediaRectangle& ClockRectangle() { return rect_; }
  const MediaRectangle& ClockRectangle() const { return rect_; }
  ZQ_ImageFileLink& HandImage() { return hand_image_; }
  const ZQ_ImageFileLink& HandImage() const { return hand_image_; }

 private:
  void OnFaceImageChanged();

  MediaRectangle rect_;
  ZQ_ImageFileLink hand_image_{kHandImageId, u"common_res.dll"};
  MeshList* meshes_ = nullptr;  // the render object's, in its clone
  ControlHolder<ZQ_ClockConstructor> watchers_{this};
};

// Keeps a clock face at its rectangle's centre and its size, and the
// rectangle's edges at centre -+ size / 2.
class AC_Static : public ZQ_AnimationBase {
 public:
  // Watches the owner's size (the edges and the scaling follow at once) and
  // its rectangle.
  explicit AC_Static(ZQ_ClockConstructor& owner);
  ~AC_Static() override;

  // world := size x local x translation.
  void Animate(ZQ_Frame& frame) override;

  const math::Matrix& SizeMatrix() const { return size_; }
  const math::Matrix& TranslationMatrix() const { return translation_; }

 private:
  void OnSizeChanged(unsigned size);
  void OnRectangleChanged();
  void PlaceEdges(unsigned size);

  ZQ_ClockConstructor& owner_;
  ControlHolder<AC_Static> watchers_{this};
  math::Matrix size_;
  math::Matrix translation_;
};

// Turns a clock hand about the face's axis to the local time, read every
// frame in whole seconds. A reading that fails keeps the last angle.
class AC_ClockArrow : public ZQ_AnimationBase {
 public:
  explicit AC_ClockArrow(bool hour) : hour_(hour) {}

  // world := local x rotation about Y by the angle.
  void Animate(ZQ_Frame& frame) override;

  // Degrees: (s / 60 + m) x 6 and (h mod 12 + m / 60) x 30.
  static float MinuteAngle(const sys::LocalTime& time);
  static float HourAngle(const sys::LocalTime& time);
  bool IsHourHand() const { return hour_; }
  // The angle last shown, 0 before any reading.
  float Angle() const { return angle_; }

 private:
  bool hour_;
  float angle_ = 0.0f;
};
