/*
 * Carries one textured quad back and forth along a point path, by a fixed distance per update
 * instead of per elapsed time. Attaching rebuilds the curve and prepares batch 0. Each update runs
 * the clocks, then WriteQuad moves the walk, writes corners and colour under a lock and decides
 * whether the batch draws. The texture coordinates follow only if it reports success. The heading
 * outlives the frame so that a standing quad keeps its axes, and it is cleared together with the
 * walk.
 */
#include "objects/singles/single_object_path.h"

#include <algorithm>
#include <cmath>

#include "document/archive_holder.h"
#include "objects/singles/one_quad.h"
#include "particles/core/particle_system.h"
#include "scene/render/render_context.h"
#include "scene/resman/document_budget.h"
#include "scene/resman/texture_set.h"

// --- TPX_ParticlePathCtrl ------------------------------------------------------------

void TPX_ParticlePathCtrl::AttachRenderObject(TPX_ParticleSystemMech* mech) {
  TPX_ParticleSystemCtrl::AttachRenderObject(mech);
  if (!KeepGuid()) {
    const RenderContext& context = CurrentRenderContext();
    // With 900 x 600 visible, the points are (300, 300) and (600, 300).
    const float w = context.VisibleWidth(), h = context.VisibleHeight();
    // The clone's own list: the document's object keeps its points.
    path_.Points().clear();
    path_.Points().push_back(MakeSafe<DX_SmartPnt>(DX_SmartPnt(math::Vec3(w / 3.0f, h / 2.0f, 0.0f))));
    path_.Points().push_back(MakeSafe<DX_SmartPnt>(DX_SmartPnt(math::Vec3(2.0f * w / 3.0f, h / 2.0f, 0.0f))));
  }
  // The curve is rebuilt after the points are final, and the walk is reset on the new curve.
  path_.RebuildCurve();
  path_.ResetWalk();
}

void TPX_ParticlePathCtrl::SaveRecord(ArchiveHolder& ar) const {
  ar.WriteRecordHeader(kClassName, kVersion);
  WriteSmartPoints(ar, path_.Points());
  TPX_ParticleSystemCtrl::SaveRecord(ar);
}

void TPX_ParticlePathCtrl::LoadFields(ArchiveHolder& ar, uint32_t) {
  path_.Points().clear();
  ReadSmartPoints(ar, path_.Points());
  TPX_ParticleSystemCtrl::LoadRecord(ar);
}

// --- TPX_SigleObjectPath -----------------------------------------------------------------

TPX_SigleObjectPath::TPX_SigleObjectPath() {
  travel_speed_.SetScaleOffset(kSpeedScale, 0.0f);
  travel_speed_.SetValue(1u);
}

void TPX_SigleObjectPath::AttachRenderObject(TPX_ParticleSystemMech* mech) {
  TPX_ParticlePathCtrl::AttachRenderObject(mech);
  heading_ = {};
  // This sets the quad count to 1 when there is a picture, so the 0 for an empty path has to be
  // written afterwards. The curve tested there is the one the base call has just rebuilt.
  PrepareOneQuad(mech, appearance_);
  // A path without a point has no place for the quad.
  if (ParticleBatch* batch = mech && path_.Curve().empty() ? mech->Batch(0) : nullptr) batch->SetQuadCount(0);
}

void TPX_SigleObjectPath::Reset() {
  path_.ResetWalk();
  heading_ = {};
}

bool TPX_SigleObjectPath::WriteQuad() {
  OneQuadLock lock(mech_);
  DX_V::PCT* quad = lock.Quad();
  const ParticleTextureFrames* picture = OneQuadPicture(appearance_);
  // All three are checked before the distance changes, so a frame that cannot be written does not
  // advance the walk.
  if (!quad || !picture || path_.Curve().empty()) return false;

  // No time enters here: speed 1 adds 0.1 pixels per call, which is 6 pixels a second at 60
  // updates.
  path_.Distance() += travel_speed_.Result();
  const math::Vec3 p = path_.GetPingPongPosition();
  const math::Vec3 d = path_.Direction();
  if (d != math::Vec3{}) heading_ = d;

  // Upright axes: along points right and side points down, as y grows downwards.
  math::Vec3 along(1, 0, 0), side(0, 1, 0);
  switch (orientation_.Value()) {
    case kAlongPath:
      if (heading_ != math::Vec3{}) {
        along = heading_;
        side = math::Vec3(heading_.y, -heading_.x, 0.0f);
      }
      break;
    case kMirroredLeft:
      // Reversing an axis exchanges the corner positions while the texture coordinates stay, which
      // mirrors the picture.
      if (heading_.x < 0.0f) along = math::Vec3(-1, 0, 0);
      break;
    case kMirroredDown:
      if (heading_.y > 0.0f) side = math::Vec3(0, -1, 0);
      break;
    default:
      break;
  }

  // The size is a percentage of the picture's pixels; the products do not
  // wrap in 32 bits.
  const uint64_t size = appearance_.Size().Value();
  // A picture 200 pixels wide at size 150 gives 30000 x 0.01 = 300 pixels, before the size bound
  // applies.
  const float w = DocumentBudget::ClampSize(float(uint64_t(picture->pictureWidth) * size) * 0.01f);
  const float h = DocumentBudget::ClampSize(float(uint64_t(picture->pictureHeight) * size) * 0.01f);
  const math::Vec3 a = along * (w * 0.5f), s = side * (h * 0.5f);
  // Upright with p (100, 100), width 40 and height 20, these are (80, 110), (80, 90), (120, 110)
  // and (120, 90): bottom-left, top-left, bottom-right, top-right.
  const math::Vec3 corners[4] = {p - a + s, p - a - s, p + a + s, p + a - s};
  for (const math::Vec3& c : corners) {
    // One coordinate that is not finite empties the whole quad. The result is still true because
    // the quad was written; colour, glow and quad count are left as they were.
    if (!std::isfinite(c.x) || !std::isfinite(c.y) || !std::isfinite(c.z)) {
      WriteEmptyQuad(quad);
      return true;
    }
  }
  // A turned or mirrored quad can have its extremes at any corner, so the box is taken over all
  // four.
  float left = corners[0].x, right = corners[0].x, top = corners[0].y, bottom = corners[0].y;
  for (int i = 0; i < 4; ++i) {
    quad[i].x = corners[i].x;
    quad[i].y = corners[i].y;
    quad[i].z = corners[i].z;
    left = std::min(left, corners[i].x), right = std::max(right, corners[i].x);
    top = std::min(top, corners[i].y), bottom = std::max(bottom, corners[i].y);
  }
  // The time line does not dim this object.
  mech_->SetQuadColor(1.0f, quad);
  // Past the frame's drawn area it is not drawn this frame, nor its glow.
  appearance_.ChargeGlow(mech_, 0);
  // The count is set anew on each completed write, so a quad left out in one frame can return in
  // the next.
  DrawnQuads area(quad_share_);
  if (ParticleBatch* batch = mech_->Batch(0)) batch->SetQuadCount(area.Fits(left, top, right, bottom) ? 1 : 0);
  return true;
}

void TPX_SigleObjectPath::Update(double t) {
  speed_.Advance(t);
  appearance_.AdvanceTime(t);
  // WriteQuad's lock has ended by the time it returns, before the texture coordinates are set.
  if (!WriteQuad()) return;
  if (const ParticleTextureFrames* picture = OneQuadPicture(appearance_))
    mech_->SetBatchTexCoords(0, *picture, appearance_);
}

void TPX_SigleObjectPath::SaveRecord(ArchiveHolder& ar) const {
  ar.WriteRecordHeader(kClassName, kVersion);
  // LoadFields expects the speed, then the orientation, then the path record.
  ar->WriteUInt(travel_speed_.Value());
  ar->WriteInt(orientation_.Value());
  TPX_ParticlePathCtrl::SaveRecord(ar);
}

void TPX_SigleObjectPath::LoadFields(ArchiveHolder& ar, uint32_t) {
  // The factor follows in the clone that runs.
  travel_speed_.Store(ar.Read<uint32_t>());
  orientation_.Store(ar.Read<int32_t>());
  TPX_ParticlePathCtrl::LoadRecord(ar);
}
