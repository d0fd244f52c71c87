/*
 * Moves one textured quad along a path of points and stores the path and the quad's settings in
 * records. Attaching rebuilds the curve and puts the walk at its first point. Each update then
 * steps the picture frame, adds the distance for the elapsed time, takes the new position from the
 * path and writes the quad into layer 0, which Draw shows. The difference between the previous and
 * the current position gives heading and mirroring, so the previous one has to be saved before the
 * walk moves on.
 */
#include "objects/singles/path_animation.h"

#include <cmath>
#include <utility>

#include "document/archive_holder.h"
#include "document/numeric_helpers.h"
#include "objects/generators/particles_obj.h"
#include "objects/singles/animation_frames.h"
#include "scene/render/render_context.h"

// --- ZQ_PathGenerator --------------------------------------------------------------

void ZQ_PathGenerator::SaveRecord(ArchiveHolder& ar) const {
  ar.WriteRecordHeader(kClassName, kVersion);
  WriteSmartPoints(ar, path_.Points());
  ZQ_TexParticleGenerator::SaveRecord(ar);
}

void ZQ_PathGenerator::LoadFields(ArchiveHolder& ar, uint32_t) {
  path_.Points().clear();
  ReadSmartPoints(ar, path_.Points());
  ZQ_TexParticleGenerator::LoadRecord(ar);
}

// --- ZQ_PathAnimtion ---------------------------------------------------------------

ZQ_PathAnimtion::ZQ_PathAnimtion() {
  // Value 1 travels 3 pixels a second; the frame clock's value 100 makes a factor of 1.
  motion_speed_.SetScaleOffset(3.0f, 0.0f);
  motion_speed_.SetValue(1u);
  frame_speed_.SetScaleOffset(0.01f, 0.0f);
  frame_speed_.SetValue(100u);
  quad_size_.SetScaleOffset(0.01f, 0.0f);
}

void ZQ_PathAnimtion::AttachRenderObject(ZQ_ParticlesObj* object) {
  SmartPath<DX_SmartPnt>& path = Path();
  if (!KeepGuid()) {
    // A visible area of 1200 x 600 gives the points (400, 300) and (800, 300).
    const RenderContext& context = CurrentRenderContext();
    const float w = context.VisibleWidth(), h = context.VisibleHeight();
    path.Points().clear();
    path.AppendPoint(DX_SmartPnt(math::Vec3(w / 3.0f, h / 2.0f, 0.0f)), nullptr);
    path.AppendPoint(DX_SmartPnt(math::Vec3(2.0f * w / 3.0f, h / 2.0f, 0.0f)), nullptr);
  }
  ZQ_TexParticleGenerator::AttachRenderObject(object);
  Particles().clear();
  if (object) object->SetLayerCount(1);
  // The curve has to follow the points set above before its first point is read as the start. Both
  // positions start there, so the first update measures its way from that point.
  path.RebuildCurve();
  path.Distance() = 0.0f;
  const std::vector<math::Vec3>& curve = path.Curve();
  current_ = previous_ = curve.empty() ? math::Vec3{} : curve.front();
  heading_ = math::Vec3(1.0f, 0.0f, 0.0f);
}

void ZQ_PathAnimtion::Update(double t, ZQ_ParticlesObj& object) {
  const float motion = motion_speed_.Advance(t);
  frame_speed_.Advance(t);
  StepFirstFrames(*this, frame_speed_.Elapsed(), false);
  // Without a point there is nowhere to stand.
  if (Path().Curve().empty()) {
    object.ResizeLayer(0, 0);
    return;
  }
  object.ResizeLayer(0, 1);
  // Without a lock the walk does not move: the distance and both positions stay, and this frame's
  // motion is dropped although the clock has advanced.
  if (!object.LockLayer(0)) return;
  const FrameSize size = FirstFrameSize(*this, quad_size_.Result());
  previous_ = current_;
  // The distance keeps growing; the turn at either end of the path happens when it is converted
  // into a position.
  Path().Distance() += motion;
  current_ = Path().GetPingPongPosition();
  QuadVertices q = BuildPathQuad(size.width, size.height);
  PackVertexColor(Colour().Color().Value(), Colour().Alpha(), 1.0f, q.data());
  object.SetQuad(0, 0, q);
  object.UnlockLayer(0);
}

QuadVertices ZQ_PathAnimtion::BuildPathQuad(float width, float height) {
  const int32_t orientation = orientation_.Value();
  QuadVertices q;
  if (orientation == kAlongPath) {
    // The way comes from the two positions, not from a path segment. A length that is not finite
    // is refused as well, so it cannot spoil the heading kept for later frames.
    const math::Vec3 way = current_ - previous_;
    const float length = math::Length(way);
    // Standing still keeps the last heading rather than dividing by 0.
    if (length > 0.0f && std::isfinite(length)) heading_ = way / length;
    const math::Vec3& d = heading_;
    // The second axis is the heading turned a quarter within the plane, without its z: (0, 1, 0)
    // gives (1, 0, 0).
    q = BuildOrientedSpriteQuad(current_, d * width, math::Vec3(d.y, -d.x, 0.0f) * height, 1.0f);
  } else {
    q = BuildSpriteQuad(current_.x, current_.y, current_.z, width, height);
  }
  // The stored flip and the mirroring by travel cancel each other. Going from x 10 to x 7 gives 3
  // and toggles, and so does standing still, because 0 counts. The vertical test is strict: y 10
  // to y 14 gives -4 and toggles, standing does not.
  bool horizontal = flip_horizontal_.Value() != 0;
  if (orientation == kMirrorLeft && previous_.x - current_.x >= 0.0f) horizontal = !horizontal;
  bool vertical = flip_vertical_.Value() != 0;
  if (orientation == kMirrorDown && previous_.y - current_.y < 0.0f) vertical = !vertical;
  if (horizontal) {
    std::swap(q[0].u, q[2].u);
    std::swap(q[1].u, q[3].u);
  }
  if (vertical) {
    // These pairs are diagonal, unlike those for u. As only v is exchanged, this mirrors top and
    // bottom as long as vertices 0 and 2 share one v and vertices 1 and 3 the other.
    std::swap(q[0].v, q[3].v);
    std::swap(q[1].v, q[2].v);
  }
  return q;
}

void ZQ_PathAnimtion::Draw(ZQ_ABRender& layer, ZQ_ParticlesObj& object) {
  if (ShowsFirstPicture(*this)) DrawSingleLayer(layer, object);
}

bool ZQ_PathAnimtion::NeedsBackground() const {
  return ZQ_TexParticleGenerator::NeedsBackground() && ShowsFirstPicture(*this);
}

void ZQ_PathAnimtion::SaveRecord(ArchiveHolder& ar) const {
  ar.WriteRecordHeader(kClassName, kVersion);
  // LoadFields reads these fields in this order, then the base record; a change here has to be
  // made in both.
  ar->WriteUInt(motion_speed_.Value());
  ar->WriteUInt(quad_size_.Value());
  ar->WriteInt(orientation_.Value());
  ar->WriteInt(flip_vertical_.Value());
  ar->WriteInt(flip_horizontal_.Value());
  ar->WriteUInt(frame_speed_.Value());
  ZQ_PathGenerator::SaveRecord(ar);
}

void ZQ_PathAnimtion::LoadFields(ArchiveHolder& ar, uint32_t version) {
  uint32_t v = 0;
  ar->ReadUInt(v);
  motion_speed_.Store(v);
  ar->ReadUInt(v);
  quad_size_.SetValue(v);
  orientation_.Store(ar.Read<int32_t>());
  flip_vertical_.Store(ar.Read<int32_t>());
  flip_horizontal_.Store(ar.Read<int32_t>());
  // Version 1 records hold no frame speed, so the value already set stays, 100 in a newly built
  // object.
  if (version > 1) {
    ar->ReadUInt(v);
    frame_speed_.Store(v);
  }
  ZQ_PathGenerator::LoadRecord(ar);
}
