#pragma once
// ZQ_ButterflyConstructor: butterflies flying freely inside the placement
// rectangle. Each instance is a body node with two wing nodes below it;
// AC_Butterfly flies the body (heading, forward and vertical speed, a roll
// into turns, a bob with the wing beat, random changes of behaviour, turns
// back at the rectangle's edges) and writes the matrices of its two
// AC_ButterflyWing animators. The body and the wings are two meshes, each
// with its picture.
#include <cstdint>
#include <memory>
#include <string_view>

#include "objects/mesh3d/object_3d.h"
#include "platform/math.h"
#include "scene/params/callback_ctrl.h"
#include "scene/params/scaled_param.h"

class ZQ_ButterflyConstructor : public ZQ_3D_Obj_Ctrl {
 public:
  static constexpr std::u16string_view kClassName = u"ZQ_ButterflyConstructor";
  static constexpr uint32_t kVersion = 2;
  // In common_res.dll: the body's picture and mesh, the wing mesh.
  static constexpr int32_t kBodyImageId = 6;
  static constexpr int32_t kBodyMeshId = 68;
  static constexpr int32_t kWingMeshId = 69;
  // Ours: the wing picture that our documents link (the default is none).
  static constexpr int32_t kWingImageId = 3101;
  enum : size_t { kBodyMesh = 0, kWingMesh = 1 };

  // Our body and wing meshes, our body picture and no wing picture, size
  // 100 (a percentage), extra values 50, wing scale 1, the view flag set.
  ZQ_ButterflyConstructor();
  ZQ_ButterflyConstructor(const ZQ_ButterflyConstructor& other);
  ~ZQ_ButterflyConstructor() override = default;

  DP_RECORD_IO
  void SaveRecord(ArchiveHolder& ar) const;
  // The extra values are told only when they change; a version 1 record
  // keeps wing scale 1, as does a wing scale that is not a number.
  void LoadFields(ArchiveHolder& ar, uint32_t version);

  // The body (its mesh and picture), then the two-sided wings (the
  // inherited mesh and picture).
  void LoadMeshes(MeshList& meshes) override;
  // The roots to the body, their children to the wings.
  void AssignNodes(const InstanceTrees& trees, MeshList& meshes) override;
  // A body at a random point of the rectangle with a random heading, and
  // its two wings.
  FrameTree CreateNode() override;
  std::unique_ptr<ZQ_3D_Obj_Ctrl> Clone() const override { return std::make_unique<ZQ_ButterflyConstructor>(*this); }

  ZQ_ImageFileLink& BodyImage() { return body_image_; }
  const ZQ_ImageFileLink& BodyImage() const { return body_image_; }
  ZQ_MeshFile& BodyMesh() { return body_mesh_; }
  const ZQ_MeshFile& BodyMesh() const { return body_mesh_; }
  // Stored and copied; nothing plays them.
  UINTSclaleTo<float>& FirstExtra() { return first_extra_; }
  const UINTSclaleTo<float>& FirstExtra() const { return first_extra_; }
  UINTSclaleTo<float>& SecondExtra() { return second_extra_; }
  const UINTSclaleTo<float>& SecondExtra() const { return second_extra_; }
  float WingScale() const { return wing_scale_; }
  void SetWingScale(float scale) { wing_scale_ = scale; }

 private:
  ZQ_ImageFileLink body_image_{kBodyImageId, u"common_res.dll"};
  ZQ_MeshFile body_mesh_{kBodyMeshId, u"common_res.dll"};
  UINTSclaleTo<float> first_extra_;
  UINTSclaleTo<float> second_extra_;
  float wing_scale_ = 1.0f;
};

// A wing: its matrix and cull flag are the butterfly's to write.
class AC_ButterflyWing : public ZQ_AnimationBase {
 public:
  // world := local x the wing matrix; the frame's cull flag := the wing's.
  void Animate(ZQ_Frame& frame) override;

  math::Matrix matrix;
  bool cull = true;
};

// A value moving towards its target at a rate (per second of the object
// clock), stopping there.
struct SteeredValue {
  float value = 0.0f;
  float target = 0.0f;
  float rate = 0.0f;

  // Moves by step x rate unless it is at the target; an overshoot stops at
  // the target.
  void Step(float step);
  // The new target; the rate keeps its size and turns towards it.
  void SetTarget(float t);
};

class AC_Butterfly : public ZQ_AnimationBase {
 public:
  // Draws the position in the owner's rectangle (two draws) and the
  // heading (one); watches the owner's size.
  explicit AC_Butterfly(ZQ_ButterflyConstructor& owner);
  ~AC_Butterfly() override;
  AC_Butterfly(const AC_Butterfly&) = delete;
  AC_Butterfly& operator=(const AC_Butterfly&) = delete;

  // Flies one frame of the owner's clock: the body's world, the wings'
  // matrices and flags, the travel, the targets, the edges and a new
  // behaviour now and then.
  void Animate(ZQ_Frame& frame) override;

  // The wings it made, for the wing frames to own; null once taken.
  std::unique_ptr<AC_ButterflyWing> TakeWing1() { return std::move(own_wing1_); }
  std::unique_ptr<AC_ButterflyWing> TakeWing2() { return std::move(own_wing2_); }

  // --- state, degrees and scene units per clock second ---------------------------
  const AC_ButterflyWing& Wing1() const { return *wing1_; }
  const AC_ButterflyWing& Wing2() const { return *wing2_; }
  float Flap() const { return flap_; }
  float FlapRate() const { return flap_rate_; }
  float FlapUpper() const { return flap_upper_; }
  math::Vec3 Position() const { return {x_, y_, z_}; }
  void SetPosition(float x, float y) { x_ = x, y_ = y; }
  const SteeredValue& VerticalSpeed() const { return vertical_; }
  SteeredValue& Heading() { return heading_; }
  const SteeredValue& Heading() const { return heading_; }
  const SteeredValue& Roll() const { return roll_; }
  SteeredValue& ForwardSpeed() { return forward_; }
  const SteeredValue& ForwardSpeed() const { return forward_; }
  int32_t Mode() const { return mode_; }
  int32_t RequestedMode() const { return requested_mode_; }
  double LastDecisionTime() const { return last_decision_; }
  const math::Matrix& ScaleMatrix() const { return scale_; }

 private:
  void OnSizeChanged(unsigned size);
  // Step 12: a change of mode under way, else now and then a new behaviour.
  void Behave(double total, float forward);

  ZQ_ButterflyConstructor& owner_;
  std::unique_ptr<AC_ButterflyWing> own_wing1_ = std::make_unique<AC_ButterflyWing>();
  std::unique_ptr<AC_ButterflyWing> own_wing2_ = std::make_unique<AC_ButterflyWing>();
  AC_ButterflyWing* wing1_ = own_wing1_.get();
  AC_ButterflyWing* wing2_ = own_wing2_.get();
  float flap_ = 0.0f;
  float flap_rate_ = 100.0f;
  float flap_upper_ = 55.0f;
  float flap_lower_ = -55.0f;
  float x_ = 0.0f, y_ = 0.0f, z_ = 0.0f;
  SteeredValue vertical_{50.0f, 50.0f, 250.0f};
  SteeredValue heading_;
  SteeredValue roll_{0.0f, 0.0f, 50.0f};
  SteeredValue forward_{50.0f, 50.0f, 350.0f};
  math::Matrix tilt_;
  math::Matrix mirror_;
  math::Matrix scale_;
  int32_t mode_ = 0;
  int32_t requested_mode_ = 0;
  double last_decision_ = 0.0;
  math::Matrix last_world_;  // shown again if a world cannot be computed
  ControlHolder<AC_Butterfly> watchers_{this};
};
