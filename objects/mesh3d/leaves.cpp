/*
 * Moves a fixed set of copies of one textured mesh over the scene and decides how many of them are
 * drawn. The render object plays its own clone of the settings, and each copy's animator keeps a
 * reference to the drift block in that clone. An update writes the time into the block, runs the
 * animators through the mesh's children, then asks the document's budget for shares. Motion is
 * added up step by step, so a copy's place depends on the updates before it and not on the time
 * alone.
 */
#include "objects/mesh3d/leaves.h"

#include <algorithm>
#include <cmath>

#include "document/archive_holder.h"
#include "objects/mesh3d/object_3d.h"
#include "platform/random.h"
#include "scene/layer/ab_render.h"
#include "scene/render/resource_cache.h"
#include "scene/resman/doc_res_manager.h"

namespace {

constexpr float kDegrees = math::kPi / 180.0f;

float Draw() { return float(plat::Rand()) / float(plat::kRandMax); }

// +1 for an even draw, -1 for an odd one.
float SignDraw() { return plat::Rand() % 2 == 1 ? -1.0f : 1.0f; }

// (1, 0, 0, 0) turned about Z by the angle, y negated: the scene's y grows
// downwards.
math::Vec4 ScreenDirection(unsigned degrees) {
  const math::Vec4 v = math::Transform(math::Vec4{1.0f, 0.0f, 0.0f, 0.0f}, math::RotationZ(float(degrees) * kDegrees));
  return {v.x, -v.y, v.z, v.w};
}

}  // namespace

// --- DriftBlock ------------------------------------------------------------------------

void DriftBlock::SetDirection(unsigned degrees) {
  // The angle is kept as given for saving, while the vectors use the reduced one. Reducing in
  // integers matters because a float holds whole numbers exactly only up to 16777216. For 450 the
  // reduced angle is 90: the main direction is (0, -1), up the screen, and the side direction, at
  // 180, is (-1, 0).
  direction_ = degrees;
  const unsigned reduced = degrees % 360u;
  main_ = ScreenDirection(reduced);
  side_ = ScreenDirection(reduced + 90u);
}

// --- ZQ_3D_in_2D_array_Constructor -----------------------------------------------------

ZQ_3D_in_2D_array_Constructor::ZQ_3D_in_2D_array_Constructor(const ZQ_3D_in_2D_array_Constructor& other)
    : ZQ_ABObj_Constructor(other), mesh_(other.mesh_), image_(other.image_), count_(other.count_) {
  // frameTime is not copied, so a clone starts at 0 until its render object's first Update.
  drift_.size = other.drift_.size;
  drift_.speed = other.drift_.speed;
  drift_.spread = other.drift_.spread;
  drift_.changeFrequency = other.drift_.changeFrequency;
  drift_.tumble = other.drift_.tumble;
  drift_.SetDirection(other.drift_.Direction());
}

void ZQ_3D_in_2D_array_Constructor::LinkOurLeaf() {
  mesh_ = ResourceRecord(kLeafMeshId, u"common_res.dll");
  image_ = ResourceRecord(kLeafImageId, u"common_res.dll");
}

std::unique_ptr<ZQ_ABObj> ZQ_3D_in_2D_array_Constructor::CreateRenderObject() const {
  // Playing writes the frame time and the back pointer, which therefore go to the copy and leave
  // this object unchanged.
  return std::make_unique<ZQ_3D_in_2D_array>(std::make_unique<ZQ_3D_in_2D_array_Constructor>(*this));
}

void ZQ_3D_in_2D_array_Constructor::SaveRecord(ArchiveHolder& ar) const {
  ar.WriteRecordHeader(kClassName, kVersion);
  ar->WriteWString(Name());
  ar->WriteUInt(count_.Value());
  ar->WriteResourceBlob(mesh_);
  ar->WriteResourceBlob(image_);
  ar->WriteUInt(drift_.size.Value());
  ar->WriteUInt(drift_.speed.Value());
  ar->WriteUInt(drift_.spread.Value());
  ar->WriteUInt(drift_.changeFrequency.Value());
  ar->WriteUInt(drift_.tumble.Value());
  ar->WriteUInt(drift_.Direction());
  ZQ_ABObj_Constructor::SaveRecord(ar);
}

// Fields must be read in the order SaveRecord writes them, with the base record last.
void ZQ_3D_in_2D_array_Constructor::LoadFields(ArchiveHolder& ar, uint32_t) {
  SetName(ar.Read<tpx_string>());
  count_.Store(ar.Read<uint32_t>());
  ar->ReadResourceBlob(mesh_);
  ar->ReadResourceBlob(image_);
  drift_.size.Store(ar.Read<uint32_t>());
  drift_.speed.Store(ar.Read<uint32_t>());
  drift_.spread.Store(ar.Read<uint32_t>());
  drift_.changeFrequency.Store(ar.Read<uint32_t>());
  drift_.tumble.Store(ar.Read<uint32_t>());
  drift_.SetDirection(ar.Read<uint32_t>());
  ZQ_ABObj_Constructor::LoadRecord(ar);
}

// --- ZQ_3D_in_2D_array -------------------------------------------------------------------

ZQ_3D_in_2D_array::ZQ_3D_in_2D_array(std::unique_ptr<ZQ_3D_in_2D_array_Constructor> clone)
    : ZQ_ABObj(std::move(clone)), control_(static_cast<ZQ_3D_in_2D_array_Constructor*>(Constructor())) {
  control_->SetRenderObject(this);
  mesh_.primitiveType = gfx::PrimitiveType::TriangleList;
  if (ZQ_DocResManager* manager = ZQ_DocResManager::Current()) {
    ResourceCache& cache = manager->Cache();
    mesh_.texture = cache.GetTexture(control_->ImageRecord()).texture;
    const MeshBuffers loaded = cache.GetMesh(control_->MeshRecord(), ZQ_LitTexturedMesh::kStride);
    if (loaded.vertices && loaded.indices) {
      mesh_.vertices.buffer = loaded.vertices;
      mesh_.vertices.count = int32_t(loaded.vertexCount);
      mesh_.indices.buffer = loaded.indices;
      mesh_.indices.triangles = int32_t(loaded.faceCount);
      mesh_.primitiveCount = mesh_.indices.triangles;
      mesh_.boundRadius = loaded.radius;
      mesh_.boundCentreX = loaded.centre.x;
      mesh_.boundCentreY = loaded.centre.y;
      mesh_.boundCentreZ = loaded.centre.z;
    }
  }
  // Both cull passes draw every face of every copy.
  const uint64_t perCopy = 2 * uint64_t(std::max(mesh_.indices.triangles, 0));
  // The count is read once here; changing the parameter later neither adds nor removes copies. A
  // mesh of 500 faces costs 1000 triangles per copy.
  const uint64_t count = ZQ_3DObjArray::InstanceCap(control_->Count().Value(), perCopy);
  copies_.reserve(size_t(count));
  while (copies_.size() < count) {
    auto copy = std::make_unique<ZQ_Frame>();
    // The bounds are repeated on each copy because Animate receives just the frame and scales by
    // its radius.
    copy->boundRadius = mesh_.boundRadius;
    copy->boundCentreX = mesh_.boundCentreX;
    copy->boundCentreY = mesh_.boundCentreY;
    copy->boundCentreZ = mesh_.boundCentreZ;
    // Brings the centre of the bounding sphere to the origin, so that the copy tumbles about its
    // middle and X, Y mark that middle.
    copy->local = math::Translation(-mesh_.boundCentreX, -mesh_.boundCentreY, -mesh_.boundCentreZ);
    copy->SetAnimator(std::make_unique<ZQ_LeafFallAnim>(control_->Drift()));
    // The mesh holds plain pointers; copies_ owns the frames.
    mesh_.AddChild(copy.get());
    copies_.push_back(std::move(copy));
  }
}

// The clone went to the base, which still exists while this body runs, so control_ can be used
// here.
ZQ_3D_in_2D_array::~ZQ_3D_in_2D_array() { control_->SetRenderObject(nullptr); }

void ZQ_3D_in_2D_array::Update(double t) {
  // Must come before UpdateWorld, whose animators read it; otherwise the copies would move by the
  // previous frame's time.
  control_->Drift().frameTime = t;
  mesh_.UpdateWorld();
  // Both cull passes draw every face of every copy.
  const uint64_t perCopy = std::max<uint64_t>(2 * uint64_t(std::max(mesh_.indices.triangles, 0)), 1);
  // Both pools must cover a copy. With 300 copies of 200 triangles each and 50100 triangles
  // allowed, n becomes 250, and the grants shrink to 250 instances and 50000 triangles so that the
  // remainder is left for other objects.
  uint64_t n = instance_grant_.Allow(DocumentBudget::Pool::Instances, copies_.size());
  n = std::min(n, triangle_grant_.Allow(DocumentBudget::Pool::Triangles, n * perCopy) / perCopy);
  instance_grant_.ShrinkTo(n);
  triangle_grant_.ShrinkTo(n * perCopy);
  DrawnQuads area(drawn_share_);
  const float bound = DocumentBudget::ActiveSizeBound();
  // Copies past n have been animated as well, so when the share grows again they appear where
  // their drift has taken them.
  for (size_t i = 0; i < copies_.size(); ++i) {
    ZQ_Frame& copy = *copies_[i];
    if (i < n) {
      BoundNode(copy, mesh_, bound, area, 2);
    } else {
      copy.drawn = false;
    }
  }
}

void ZQ_3D_in_2D_array::Stop() {
  // The copies themselves stay; a later Update asks the pools again.
  instance_grant_.Reset();
  triangle_grant_.Reset();
  ZQ_ABObj::Stop();
}

void ZQ_3D_in_2D_array::Draw(ZQ_ABRender& layer) {
  // Animate applies the same radius test and computes no new world when it fails, so there is
  // nothing meaningful to draw.
  const bool scalable = std::isfinite(mesh_.boundRadius) && mesh_.boundRadius >= kMinRadius;
  if (!scalable || !mesh_.texture || !mesh_.vertices.buffer || !mesh_.indices.buffer || copies_.empty()) return;
  layer.DrawMeshFrames(mesh_);
}

// --- ZQ_SreamAnim ----------------------------------------------------------------------

ZQ_SreamAnim::ZQ_SreamAnim(const DriftBlock& drift) : drift_(drift) {
  const SceneSettings& scene = ZQ_DocResManager::GetSceneSettings();
  x_ = Draw() * float(scene.sceneWidth);
  y_ = Draw() * float(scene.sceneHeight);
  // The sideways factor lies between -1 and 1, the personal speed between 0.07 and 0.13.
  side_factor_ = Draw() * 2.0f - 1.0f;
  personal_speed_ = Draw() * 0.06f + 0.07f;
}

void ZQ_SreamAnim::Drift() {
  const double t = drift_.frameTime;
  // The step is taken without sign and capped at 0.2 seconds, so a long pause or a jump in time
  // does not throw copies across the scene: going from 12.0 back to 3.0 counts as 0.2.
  frame_step_ = float(std::min(std::fabs(t - last_frame_time_), 0.2));
  last_frame_time_ = t;

  const SceneSettings& scene = ZQ_DocResManager::GetSceneSettings();
  const float W = float(scene.sceneWidth), H = float(scene.sceneHeight);
  const float speed = float(drift_.speed.Value());
  const float r = float(drift_.size.Value()) * 0.5f;
  // A spread of 50 gives k = side_factor_, so at a factor of 1 the copy moves as far sideways as
  // forwards.
  const float k = float(drift_.spread.Value()) * 0.02f * side_factor_;
  // Speed 50, personal speed 0.1 and a step of 0.02 seconds give 5 pixels, or 250 a second.
  const float v = speed * personal_speed_ * frame_step_ * 50.0f;
  const math::Vec4& main = drift_.Main();
  const math::Vec4& side = drift_.Side();
  const float dx = v * (main.x + k * side.x);
  const float dy = v * (main.y + k * side.y);
  // The tests use the actual step, wander included, and count a copy as gone only when it is
  // moving outwards, so one just placed beyond an edge is not sent back. With height 1080 and size
  // 40 a falling copy leaves past 1100 and returns at -20. The other coordinate is drawn anew, and
  // the step itself is skipped in that frame.
  if (dy > 0.0f && y_ > H + r) {
    x_ = Draw() * W;
    y_ = -r;
  } else if (dy < 0.0f && y_ < -r) {
    x_ = Draw() * W;
    y_ = H + r;
  } else if (dx > 0.0f && x_ > W + r) {
    x_ = -r;
    y_ = Draw() * H;
  } else if (dx < 0.0f && x_ < -r) {
    x_ = W + r;
    y_ = Draw() * H;
  } else {
    x_ += dx;
    y_ += dy;
  }

  // A restart puts the time behind the last change: count from now.
  if (t < last_change_) last_change_ = t;
  const unsigned frequency = drift_.changeFrequency.Value();
  // Faster copies change sooner: at speed 50 and frequency 10 the left side grows by 5 a second
  // and passes 10 after 2 seconds. At speed 0 it stays 0 and nothing changes.
  if (frequency != 0 && (t - last_change_) * speed * 0.1 > 100.0 / frequency) {
    last_change_ = t;
    // About half of the occasions keep the old factor.
    if (plat::Rand() % 2 == 1) side_factor_ = Draw() * 2.0f - 1.0f;
  }
}

// --- ZQ_LeafFallAnim -------------------------------------------------------------------

ZQ_LeafFallAnim::ZQ_LeafFallAnim(const DriftBlock& drift) : ZQ_SreamAnim(drift) {
  for (int a = kX; a <= kZ; ++a) {
    // Drawn in its own statement because C++ leaves the evaluation order of a product's operands
    // open, and the sequence of random numbers would then depend on the compiler.
    const float sign = SignDraw();
    // Between 7 and 10 either way; at the default tumble of 100 Animate multiplies this by 40,
    // giving 280 to 400 degrees a second.
    rate_[a] = sign * (Draw() * 3.0f + 7.0f);
    angle_[a] = rate_[a];
  }
  for (int a = kSwing1; a <= kSwing2; ++a) {
    const float on = plat::Rand() % 2 == 1 ? 1.0f : 0.0f;
    const float sign = SignDraw();
    rate_[a] = on * sign * (Draw() * 4.0f + 3.0f);
    angle_[a] = rate_[a];
  }
}

void ZQ_LeafFallAnim::Animate(ZQ_Frame& frame) {
  // Runs first because the frame step and the position used below come from it.
  Drift();
  const float step = FrameStep();
  const float tumble = float(drift_.tumble.Value()) * 0.4f;
  const float spread = float(drift_.spread.Value()) * 0.4f;
  // Kept within a turn: a float angle that grew for days would move in
  // jumps and then stop.
  for (int a = kX; a < kAxes; ++a) {
    // With a spread of 0 the swings keep their starting angles, a constant tilt and not an upright
    // copy.
    angle_[a] += rate_[a] * step * (a < kSwing1 ? tumble : spread);
    angle_[a] = std::fmod(angle_[a], 360.0f);
  }

  const float radius = frame.boundRadius;
  if (std::isfinite(radius) && radius >= ZQ_3D_in_2D_array::kMinRadius) {
    // Size 40 and a mesh radius of 2 give a scale of 10, hence a radius of 20 pixels.
    const float s = float(drift_.size.Value()) * 0.5f / radius;
    // The shift by 50 sits between the tumbling and the swing rotations, so the swings carry the
    // copy along an arc while the tumbling turns it in place.
    const math::Matrix m = math::Scaling(s, s, s) * math::RotationX(angle_[kX] * kDegrees) *
                           math::RotationZ(angle_[kZ] * kDegrees) * math::RotationY(angle_[kY] * kDegrees) *
                           math::Translation(0.0f, 0.0f, 50.0f) * math::RotationY(angle_[kSwing1] * kDegrees) *
                           math::RotationX(angle_[kSwing2] * kDegrees) * math::Translation(X(), Y(), 0.0f);
    const math::Matrix world = frame.local * m;
    if (IsFiniteMatrix(world)) last_world_ = world;
  }
  frame.world = last_world_;
}
