/*
 * Builds butterflies from a body frame with two wing frames and flies each one by its owner's
 * clock. CreateNode makes the body's animator and hands its two wing animators to the child
 * frames, while the body keeps plain pointers to them, so those frames must live as long as the
 * body is animated. In each frame the body composes its world from steered values, writes the beat
 * into the wings and steps the values; the edges and Behave then pick new targets, which act from
 * the next frame. The body has to be animated before its wings for them to show the same frame's
 * beat.
 */
#include "objects/mesh3d/butterfly.h"

#include <cmath>
#include <cstdlib>

#include "document/archive_holder.h"
#include "platform/random.h"
#include "scene/resman/doc_res_manager.h"

namespace {

constexpr float kDegrees = math::kPi / 180.0f;

// rand() / 32767, in the scenes' float arithmetic.
float Draw() { return float(plat::Rand()) / float(plat::kRandMax); }

math::Matrix Uniform(float s) { return math::Scaling(s, s, s); }

}  // namespace

// --- ZQ_ButterflyConstructor ------------------------------------------------------

ZQ_ButterflyConstructor::ZQ_ButterflyConstructor() {
  first_extra_.SetValue(50u);
  second_extra_.SetValue(50u);
  Mesh().SetKey({u"common_res.dll", kWingMeshId});
  Size() = 100u;
  SetFlag(true);
}

// Clone copies through this list, so a member added to the class and left out here would come back
// with its default in a clone.
ZQ_ButterflyConstructor::ZQ_ButterflyConstructor(const ZQ_ButterflyConstructor& other)
    : ZQ_3D_Obj_Ctrl(other),
      body_image_(other.body_image_),
      body_mesh_(other.body_mesh_),
      first_extra_(other.first_extra_),
      second_extra_(other.second_extra_),
      wing_scale_(other.wing_scale_) {}

void ZQ_ButterflyConstructor::SaveRecord(ArchiveHolder& ar) const {
  // The order of the writes is the record's format and must match LoadFields; the wing scale is
  // read only from version 2 on.
  ar.WriteRecordHeader(kClassName, kVersion);
  WriteImageFileLink(ar, body_image_);
  WriteMeshLink(ar, body_mesh_);
  ar->WriteUInt(first_extra_.Value());
  ar->WriteUInt(second_extra_.Value());
  ar->WriteFloat(wing_scale_);
  ZQ_3D_Obj_Ctrl::SaveRecord(ar);
}

void ZQ_ButterflyConstructor::LoadFields(ArchiveHolder& ar, uint32_t version) {
  ReadImageFileLink(ar, body_image_);
  ReadFileLink(ar, body_mesh_);
  first_extra_.SetValue(ar.Read<uint32_t>());
  second_extra_.SetValue(ar.Read<uint32_t>());
  if (version > 1) {
    const float scale = ar.Read<float>();
    wing_scale_ = std::isfinite(scale) ? scale : 1.0f;
  }
  ZQ_3D_Obj_Ctrl::LoadRecord(ar);
}

void ZQ_ButterflyConstructor::LoadMeshes(MeshList& meshes) {
  meshes.resize(2);
  meshes[kBodyMesh].Load(body_mesh_, body_image_);
  meshes[kWingMesh].Load(Mesh(), Image());
  meshes[kWingMesh].SetTwoSided(true);
}

void ZQ_ButterflyConstructor::AssignNodes(const InstanceTrees& trees, MeshList& meshes) {
  AssignRootsAndChildren(trees, meshes);
}

FrameTree ZQ_ButterflyConstructor::CreateNode() {
  auto body = std::make_unique<AC_Butterfly>(*this);
  // The reference outlives the move below, which passes on ownership and leaves the object where
  // it is.
  AC_Butterfly& butterfly = *body;
  FrameTree tree(Uniform(0.5f) * math::RotationY(math::kPi / 2.0f), std::move(body));
  const math::Matrix wing = Uniform(wing_scale_);
  tree.AddChild(tree.Root(), wing, butterfly.TakeWing1());
  tree.AddChild(tree.Root(), wing, butterfly.TakeWing2());
  return tree;
}

// --- the animators ------------------------------------------------------------------

void AC_ButterflyWing::Animate(ZQ_Frame& frame) {
  frame.world = frame.local * matrix;
  frame.cull = cull;
}

void SteeredValue::Step(float step) {
  if (value == target) return;
  value += step * rate;
  // Landing exactly on the target matters: Animate and Behave test value == target to see that a
  // roll or turn is done. At rate 350 a step of 0.1 from 0 towards 20 gives 35, cut to 20.
  if ((rate > 0.0f && value > target) || (rate < 0.0f && value < target)) value = target;
}

void SteeredValue::SetTarget(float t) {
  // The direction is taken from the value at this moment, so a caller that wants another rate sets
  // it before the call.
  target = t;
  rate = target > value ? std::fabs(rate) : -std::fabs(rate);
}

AC_Butterfly::AC_Butterfly(ZQ_ButterflyConstructor& owner)
    : owner_(owner), tilt_(math::RotationX(10.0f * kDegrees)), mirror_(math::Scaling(-1.0f, 1.0f, 1.0f)) {
  const math::Vec3 p = owner_.RandomPlacementPoint();
  x_ = p.x;
  y_ = p.y;
  z_ = p.z;
  const float heading = Draw() * 360.0f;
  heading_ = {heading, heading, 350.0f};
  // Runs at once: the scale for the current size.
  watchers_.AddFunLightCtrl<unsigned>(owner_.Size(), &AC_Butterfly::OnSizeChanged);
}

AC_Butterfly::~AC_Butterfly() { watchers_.Clear(); }

void AC_Butterfly::OnSizeChanged(unsigned size) { scale_ = Uniform(float(size) / 100.0f); }

void AC_Butterfly::Animate(ZQ_Frame& frame) {
  const float s = owner_.ClockStep();
  const double total = owner_.ClockTotal();
  const SceneSettings& scene = ZQ_DocResManager::GetSceneSettings();
  const float W = float(scene.sceneWidth), H = float(scene.sceneHeight);
  const float v = forward_.value;

  // 1-5: heading, nose-up pitch when slow, tilt, and a roll into turns.
  const math::Matrix heading = math::RotationY(heading_.value * kDegrees);
  // Factors put on the left act first, in the body's own space; the travel goes on the right, so
  // neither turns nor size affect the position.
  math::Matrix world = heading * frame.local;
  const float d = heading_.value - heading_.target;
  if (d < -5.0f) {
    roll_.SetTarget(25.0f);
  } else if (d > 5.0f) {
    roll_.SetTarget(-25.0f);
  }
  // At speed 50 the pitch is 7.5 degrees, at 100 or more none.
  if (v < 100.0f) world = math::RotationX((1.0f - v / 100.0f) * 15.0f * kDegrees) * world;
  world = tilt_ * world;
  world = math::RotationZ(roll_.value * kDegrees) * world;
  // A finished roll heads back to 0, but a turn still more than 5 degrees from its end sets 25 or
  // -25 again in the next frame, which holds the bank.
  if (roll_.value == roll_.target) roll_.SetTarget(0.0f);

  // 6-8: the wing beat, the body's bob with it, the wings.
  flap_ += s * 7.0f * flap_rate_;
  if (flap_ > flap_upper_) flap_rate_ = -160.0f;
  if (flap_ < flap_lower_) flap_rate_ = 100.0f;
  world = math::Translation(0.0f, flap_ * -3.0f / 45.0f, 0.0f) * world;
  const math::Matrix beat = math::RotationZ(flap_ * kDegrees);
  wing1_->matrix = beat;
  // Mirroring after the rotation makes both wings rise and fall together.
  wing2_->matrix = beat * mirror_;
  wing1_->cull = flap_ > 0.0f;
  wing2_->cull = flap_ < 0.0f;

  // 9-10: travel along the heading, then every value towards its target.
  x_ += v * heading.m[0][0] * s;
  y_ += vertical_.value * s;
  z_ = 0.0f;
  world = world * math::Translation(x_, y_, 0.0f);
  vertical_.Step(s);
  roll_.Step(s);
  heading_.Step(s);
  forward_.Step(s);

  // 11: the rectangle's edges.
  if (y_ < H * owner_.TopFraction()) {
    requested_mode_ = 1;
    vertical_.SetTarget(100.0f);
  } else if (y_ > H * owner_.BottomFraction()) {
    requested_mode_ = 0;
    vertical_.SetTarget(-190.0f);
  }
  const bool left = x_ < W * owner_.LeftFraction();
  if (left || x_ > W * owner_.RightFraction()) {
    heading_.rate = 350.0f;
    heading_.SetTarget(left ? 0.0f : -180.0f);
    forward_.SetTarget(300.0f);
  }

  Behave(total, forward_.value);

  world = scale_ * world;
  // A world that cannot be computed shows the last one instead.
  if (IsFiniteMatrix(world)) last_world_ = world;
  frame.world = last_world_;
}

void AC_Butterfly::Behave(double total, float forward) {
  // After a restart the clock is behind the last decision: decide again
  // from now on rather than after as long as the slide had played.
  if (total < last_decision_) last_decision_ = total;
  if (requested_mode_ != mode_) {
    if (requested_mode_ == 1) {
      // The beat now turns at 0 instead of 55. The mode changes once the wings are below -27.5,
      // where a rate of -160 becomes -1.6 and they sink slowly until the lower limit restores 100.
      flap_upper_ = 0.0f;
      if (flap_ < flap_lower_ / 2.0f) {
        mode_ = 1;
        flap_rate_ = std::fabs(flap_rate_) / -100.0f;
      }
    } else {
      flap_upper_ = -flap_lower_;
      mode_ = 0;
      // At speed 300 the first rate lies between -160 and 50; it lasts until the beat passes a
      // limit.
      flap_rate_ = forward > 20.0f ? Draw() * (forward / 3.0f + 110.0f) - 160.0f : 160.0f;
    }
    return;
  }
  // Reached only with no mode change pending. The time is stamped below even when no turn is
  // started, so the next draw waits again.
  if (total - last_decision_ <= 0.25) return;
  switch (plat::Rand() % 5) {
    case 0:
      requested_mode_ = 0;
      vertical_.SetTarget(Draw() * 190.0f - 190.0f);
      break;
    case 1:
      requested_mode_ = 1;
      vertical_.SetTarget(Draw() * 50.0f + 100.0f);
      break;
    case 2:
      requested_mode_ = 0;
      forward_.SetTarget(Draw() * 325.0f - 25.0f);
      break;
    default:
      // A new turn only once the last one is done.
      if (mode_ == 0 && heading_.value == heading_.target) {
        const bool nearZero = plat::Rand() % 2 == 1;
        const float rate = Draw() * 300.0f + 50.0f;
        // Targets lie within 25 degrees of 0 or 180, which keeps the flight mostly sideways.
        const float target = nearZero ? Draw() * 50.0f - 25.0f : Draw() * 50.0f + 155.0f;
        heading_.rate = rate;
        heading_.SetTarget(target);
      }
      break;
  }
  last_decision_ = total;
}
