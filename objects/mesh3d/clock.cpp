/*
 * Builds a clock object's meshes and node trees and works out the matrices that place and turn
 * them. Centre and size are the inputs; the rectangle's edges are derived from them by the face's
 * animator, which writes them back into the object. HitTest and GetPlacementQuad read those edges,
 * so on a freshly constructed clock they see an empty area until a node tree has been created.
 * Hands take no data from the object: each one asks for the time itself on each animation step.
 */
#include "objects/mesh3d/clock.h"

#include <algorithm>
#include <cstdint>

#include "document/archive_holder.h"
#include "scene/render/render_context.h"
#include "scene/resman/doc_res_manager.h"

namespace {

// Clamps instead of wrapping: a centre of 2147483600 plus a half side of 200 is 2147483800, which
// ends at 2147483647 and not at a negative edge.
int32_t Saturated(int64_t v) { return int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }

}  // namespace

// --- ZQ_ClockConstructor ------------------------------------------------------------

ZQ_ClockConstructor::ZQ_ClockConstructor() {
  const SceneSettings& scene = ZQ_DocResManager::GetSceneSettings();
  rect_.First().Store(scene.sceneWidth / 2);
  rect_.Second().Store(scene.sceneHeight / 2);
  Mesh().SetKey({u"common_res.dll", kMeshId});
  Image().SetKey({u"common_res.dll", kFaceImageId});
  Size() = kDefaultSize;
  watchers_.AddSmartCalbackCtrl(Image(), &ZQ_ClockConstructor::OnFaceImageChanged);
}

// The picture callback is registered anew because it must reach this object, and meshes_ stays
// null until LoadMeshes runs on the copy.
ZQ_ClockConstructor::ZQ_ClockConstructor(const ZQ_ClockConstructor& other)
    : ZQ_3D_Obj_Ctrl(other), hand_image_(other.hand_image_) {
  rect_.Left() = other.rect_.Left().Value();
  rect_.Right() = other.rect_.Right().Value();
  rect_.Top() = other.rect_.Top().Value();
  rect_.Bottom() = other.rect_.Bottom().Value();
  rect_.First().Store(other.rect_.First().Value());
  rect_.Second().Store(other.rect_.Second().Value());
  Size() = other.Size().Value();
  watchers_.AddSmartCalbackCtrl(Image(), &ZQ_ClockConstructor::OnFaceImageChanged);
}

// Image() belongs to the base and outlives this class's members, so its link to OnFaceImageChanged
// is cut first.
ZQ_ClockConstructor::~ZQ_ClockConstructor() { watchers_.Clear(); }

void ZQ_ClockConstructor::SaveRecord(ArchiveHolder& ar) const {
  ar.WriteRecordHeader(kClassName, kVersion);
  WriteMediaRectangle(ar, rect_);
  WriteImageFileLink(ar, hand_image_);
  ZQ_3D_Obj_Ctrl::SaveRecord(ar);
}

void ZQ_ClockConstructor::LoadFields(ArchiveHolder& ar, uint32_t) {
  ReadMediaRectangle(ar, rect_);
  ReadImageFileLink(ar, hand_image_);
  ZQ_3D_Obj_Ctrl::LoadRecord(ar);
}

QuadVertexSet ZQ_ClockConstructor::GetPlacementQuad() const {
  QuadVertexSet q;
  q.SetCorners(float(rect_.Left().Value()), float(rect_.Top().Value()), float(rect_.Right().Value()),
               float(rect_.Bottom().Value()));
  return q;
}

bool ZQ_ClockConstructor::HitTest(float x, float y) const {
  const RenderContext& context = CurrentRenderContext();
  return rect_.ContainsPoint(x, y, context.InverseView(), context.InverseZoomMatrix());
}

void ZQ_ClockConstructor::LoadMeshes(MeshList& meshes) {
  meshes.resize(2);
  // The slots are tied to AssignRootsAndChildren, which gives roots to index 0 and children to
  // index 1.
  meshes[kFaceMesh].Load(Mesh(), Image());
  meshes[kHandMesh].Load(Mesh(), hand_image_);
  for (MeshInstance& m : meshes) m.SetTwoSided(true);
  meshes_ = &meshes;
}

void ZQ_ClockConstructor::OnFaceImageChanged() {
  // The document's own object has no render object.
  if (meshes_ && meshes_->size() > kFaceMesh) (*meshes_)[kFaceMesh].Load(Mesh(), Image());
}

void ZQ_ClockConstructor::AssignNodes(const InstanceTrees& trees, MeshList& meshes) {
  AssignRootsAndChildren(trees, meshes);
}

FrameTree ZQ_ClockConstructor::CreateNode() {
  // The quarter turn about X stands the mesh's xz plane up in the screen's xy plane, so the hands'
  // offsets along z run along the screen's vertical.
  FrameTree tree(math::Scaling(0.01f, 0.01f, 0.01f) * math::RotationX(math::kPi / 2.0f),
                 std::make_unique<AC_Static>(*this));
  ZQ_Frame& face = tree.Root();
  // The offset along z puts the pivot off the hand's middle: AC_ClockArrow rotates after this
  // matrix, so the hand swings round the face's centre.
  tree.AddChild(face, math::Scaling(0.01f, 1.0f, 0.3f) * math::Translation(0.0f, 0.0f, 10.0f),
                std::make_unique<AC_ClockArrow>(true));
  tree.AddChild(face, math::Scaling(0.01f, 1.0f, 0.38f) * math::Translation(0.0f, 0.0f, 13.0f),
                std::make_unique<AC_ClockArrow>(false));
  return tree;
}

// --- AC_Static ---------------------------------------------------------------------

AC_Static::AC_Static(ZQ_ClockConstructor& owner) : owner_(owner) {
  // This callback runs at once and sets the edges before the rectangle is watched.
  watchers_.AddFunLightCtrl<unsigned>(owner_.Size(), &AC_Static::OnSizeChanged);
  watchers_.AddSmartCalbackCtrl(owner_.ClockRectangle(), &AC_Static::OnRectangleChanged);
  const MediaRectangle& r = owner_.ClockRectangle();
  translation_ = math::Translation(float(r.First().Value()), float(r.Second().Value()), 0.0f);
  const float s = float(owner_.Size().Value());
  size_ = math::Scaling(s, s, s);
}

AC_Static::~AC_Static() { watchers_.Clear(); }

// Centre (960, 540) and size 400 give edges 760, 1160, 340 and 740. An odd size rounds down: 401
// also has a half side of 200.
void AC_Static::PlaceEdges(unsigned size) {
  // In 64 bits: a centre near the int32 range keeps its edges there.
  MediaRectangle& r = owner_.ClockRectangle();
  const int64_t half = int64_t(size / 2u);
  const int64_t cx = r.First().Value(), cy = r.Second().Value();
  r.Left() = Saturated(cx - half);
  r.Right() = Saturated(cx + half);
  r.Top() = Saturated(cy - half);
  r.Bottom() = Saturated(cy + half);
}

void AC_Static::OnSizeChanged(unsigned size) {
  PlaceEdges(size);
  const float s = float(size);
  size_ = math::Scaling(s, s, s);
}

void AC_Static::OnRectangleChanged() {
  PlaceEdges(owner_.Size().Value());
  const MediaRectangle& r = owner_.ClockRectangle();
  translation_ = math::Translation(float(r.First().Value()), float(r.Second().Value()), 0.0f);
}

// Translation comes last so that the size does not multiply the centre's coordinates.
void AC_Static::Animate(ZQ_Frame& frame) { frame.world = size_ * frame.local * translation_; }

// --- AC_ClockArrow -------------------------------------------------------------------

float AC_ClockArrow::MinuteAngle(const sys::LocalTime& time) {
  // 15 minutes 30 seconds is 15.5 x 6 = 93 degrees.
  return (float(time.second) / 60.0f + float(time.minute)) * 6.0f;
}

float AC_ClockArrow::HourAngle(const sys::LocalTime& time) {
  // 15:30 is (3 + 0.5) x 30 = 105 degrees; seconds do not move this hand.
  return (float(time.hour % 12) + float(time.minute) / 60.0f) * 30.0f;
}

void AC_ClockArrow::Animate(ZQ_Frame& frame) {
  sys::LocalTime now;
  if (sys::CurrentLocalTime(now)) angle_ = hour_ ? HourAngle(now) : MinuteAngle(now);
  frame.world = frame.local * math::RotationY(angle_ * math::kPi / 180.0f);
}
