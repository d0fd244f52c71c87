#pragma once
// ZQ_3D_in_2D_array_Constructor: many copies of one small textured mesh
// (leaves, petals) drifting across the whole scene in a common direction,
// each wandering sideways, tumbling about three axes and swinging, and
// coming back at the opposite edge once it has left the screen. The render
// object ZQ_3D_in_2D_array holds the mesh once and one node per copy;
// ZQ_SreamAnim drifts a copy and wraps it round, ZQ_LeafFallAnim tumbles it.
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "document/named_blob.h"
#include "platform/math.h"
#include "scene/objects/scene_object.h"
#include "scene/params/media_param.h"
#include "scene/render/frame.h"
#include "scene/render/mesh.h"
#include "scene/resman/document_budget.h"

class ZQ_3D_in_2D_array;

// What every copy of one object drifts by, and the time of the update under
// way, which the render object writes before its copies read it.
struct DriftBlock {
  // The copies' diameter in scene pixels.
  MediaParamT<unsigned> size{0u};
  MediaParamT<unsigned> speed{50u};
  // Strength of the sideways wander, and of the swings.
  MediaParamT<unsigned> spread{0u};
  // How often a copy picks a new sideways factor; 0 never.
  MediaParamT<unsigned> changeFrequency{0u};
  // Multiplier of the tumbling rates.
  MediaParamT<unsigned> tumble{100u};
  double frameTime = 0.0;

  // Degrees as stored.
  unsigned Direction() const { return direction_; }
  // The angle (reduced mod 360) turns (1, 0) into the main direction and
  // angle + 90 into the side direction, y negated in both (y grows down).
  void SetDirection(unsigned degrees);
  const math::Vec4& Main() const { return main_; }
  const math::Vec4& Side() const { return side_; }

 private:
  unsigned direction_ = 0;
  math::Vec4 main_{1.0f, 0.0f, 0.0f, 0.0f};
  math::Vec4 side_{0.0f, -1.0f, 0.0f, 0.0f};
};

class ZQ_3D_in_2D_array_Constructor : public ZQ_ABObj_Constructor {
 public:
  static constexpr std::u16string_view kClassName = u"ZQ_3D_in_2D_array_Constructor";
  static constexpr uint32_t kVersion = 1;
  // Ours in common_res.dll: a leaf and its picture.
  static constexpr int32_t kLeafMeshId = 3102;
  static constexpr int32_t kLeafImageId = 3103;

  // No mesh or picture, no copies.
  ZQ_3D_in_2D_array_Constructor() = default;
  // The base, both records, the count and the drift; not the render object.
  ZQ_3D_in_2D_array_Constructor(const ZQ_3D_in_2D_array_Constructor& other);
  ~ZQ_3D_in_2D_array_Constructor() override = default;

  DP_RECORD_IO
  void SaveRecord(ArchiveHolder& ar) const;
  // Stored as read, nobody told; the direction's vectors follow the angle.
  void LoadFields(ArchiveHolder& ar, uint32_t version);

  // A ZQ_3D_in_2D_array on a copy.
  std::unique_ptr<ZQ_ABObj> CreateRenderObject() const override;

  // Our leaf's mesh and picture in common_res.dll, as our documents link them.
  void LinkOurLeaf();
  ResourceRecord& MeshRecord() { return mesh_; }
  const ResourceRecord& MeshRecord() const { return mesh_; }
  ResourceRecord& ImageRecord() { return image_; }
  const ResourceRecord& ImageRecord() const { return image_; }
  MediaParamT<unsigned>& Count() { return count_; }
  const MediaParamT<unsigned>& Count() const { return count_; }
  DriftBlock& Drift() { return drift_; }
  const DriftBlock& Drift() const { return drift_; }
  // The render object playing this copy, or null.
  ZQ_3D_in_2D_array* RenderObject() const { return render_object_; }
  void SetRenderObject(ZQ_3D_in_2D_array* object) { render_object_ = object; }

 private:
  ZQ_3D_in_2D_array* render_object_ = nullptr;  // not owned
  ResourceRecord mesh_;
  ResourceRecord image_;
  MediaParamT<unsigned> count_{0u};
  DriftBlock drift_;
};

class ZQ_3D_in_2D_array : public ZQ_ABObj {
 public:
  // A bounding radius below this (or not a number) cannot be scaled to
  // the size: such copies are not drawn.
  static constexpr float kMinRadius = 1e-6f;

  // The picture and the mesh from the document's resource cache, then the
  // copies for the count (within the instance caps), made once.
  explicit ZQ_3D_in_2D_array(std::unique_ptr<ZQ_3D_in_2D_array_Constructor> clone);
  ~ZQ_3D_in_2D_array() override;

  // Every copy, when there is a picture, a mesh and a usable radius.
  void Draw(ZQ_ABRender& layer) override;
  // The frame time for the copies, then every copy's world; then as many
  // copies as the document's pools of 3D instances and triangles give,
  // each within the size bound and on the frame's drawn area.
  void Update(double t) override;
  // The copies' shares go back.
  void Stop() override;
  void SpareHookB(int32_t, int32_t) override {}
  void FitToScene() override {}

  ZQ_3D_in_2D_array_Constructor& Control() const { return *control_; }
  // The mesh; its children are the copies.
  const ZQ_LitTexturedMesh& Mesh() const { return mesh_; }
  const std::vector<std::unique_ptr<ZQ_Frame>>& Copies() const { return copies_; }

 private:
  ZQ_3D_in_2D_array_Constructor* control_;
  ZQ_LitTexturedMesh mesh_;
  std::vector<std::unique_ptr<ZQ_Frame>> copies_;  // the mesh's children
  DocumentBudget::Grant instance_grant_, triangle_grant_;
  DrawnShare drawn_share_;
};

// Drifts a copy across the scene and brings it back at the opposite edge.
class ZQ_SreamAnim : public ZQ_AnimationBase {
 public:
  // Draws a place on the scene, a sideways factor and a speed of its own.
  explicit ZQ_SreamAnim(const DriftBlock& drift);

  float X() const { return x_; }
  float Y() const { return y_; }
  void SetPosition(float x, float y) { x_ = x, y_ = y; }
  float SideFactor() const { return side_factor_; }
  float PersonalSpeed() const { return personal_speed_; }
  float FrameStep() const { return frame_step_; }

 protected:
  // One step of the drift at the block's frame time.
  void Drift();

  const DriftBlock& drift_;

 private:
  float x_ = 0.0f, y_ = 0.0f;
  float side_factor_ = 0.0f;
  double last_change_ = 0.0;
  float personal_speed_ = 0.0f;
  double last_frame_time_ = 0.0;
  float frame_step_ = 0.0f;
};

// A copy that tumbles about three axes and swings while it drifts.
class ZQ_LeafFallAnim : public ZQ_SreamAnim {
 public:
  // After the drift's draws: a rate for each axis, then for each swing
  // (about half of them none); every angle starts at its rate.
  explicit ZQ_LeafFallAnim(const DriftBlock& drift);

  // The drift, the angles, then world := local x scaling to the size x
  // the rotations x the swing about a point 50 behind x the place.
  void Animate(ZQ_Frame& frame) override;

  // Degrees and degrees per second: X, Y, Z, first swing, second swing.
  enum Axis { kX, kY, kZ, kSwing1, kSwing2, kAxes };
  float Rate(Axis a) const { return rate_[a]; }
  float Angle(Axis a) const { return angle_[a]; }

 private:
  float rate_[kAxes] = {};
  float angle_[kAxes] = {};
  math::Matrix last_world_;  // shown again when no world can be computed
};
