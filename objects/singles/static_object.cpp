/*
 * Shows one textured quad at four stored corners, turning about its middle and fading with its
 * time line. Attaching prepares batch 0 and writes the positions. Update leaves those alone and
 * changes the colour, the batch's world matrix and the quad count, so a changed corner shows only
 * after UpdateQuad. The matrix that turns the batch also goes to ChargeQuad, so the area charged
 * is that of the turned quad.
 */
#include "objects/singles/static_object.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "document/archive_holder.h"
#include "document/numeric_helpers.h"
#include "objects/singles/one_quad.h"
#include "particles/core/particle_system.h"
#include "particles/systems/burst.h"
#include "scene/resman/document_budget.h"

// --- TPX_SingleParticle --------------------------------------------------------------

void TPX_SingleParticle::AttachRenderObject(TPX_ParticleSystemMech* mech) {
  TPX_ParticleSystemCtrl::AttachRenderObject(mech);
  PrepareOneQuad(mech, appearance_);
  // The batch has to be prepared first. The call is virtual, so a derived class's own version runs
  // here.
  UpdateQuad();
}

void TPX_SingleParticle::UpdateQuad() {
  {
    // The inner block ends the lock before the texture coordinates are set.
    OneQuadLock lock(mech_);
    if (!lock.Quad()) return;
    WriteQuadCorners(lock.Quad(), quad_);
  }
  if (const ParticleTextureFrames* picture = OneQuadPicture(appearance_)) mech_->SetBatchTexCoords(0, *picture, appearance_);
}

void TPX_SingleParticle::ChargeQuad(const math::Matrix& world) {
  ParticleBatch* batch = mech_ ? mech_->Batch(0) : nullptr;
  if (!batch || !OneQuadPicture(appearance_)) return;
  if (DrawsGlow()) appearance_.ChargeGlow(mech_, 0);
  // The box is measured from the bounded corners, not the stored ones, because those are the
  // positions written to the batch.
  const std::array<math::Vec3, 4> corners = BoundedCorners(quad_);
  const math::Vec3 first = math::TransformCoord(corners[0], world);
  // Starting from a transformed corner instead of 0 keeps the box from stretching to the origin. A
  // 100 x 20 quad turned by 90 degrees gives a box of 20 x 100.
  float left = first.x, right = first.x, top = first.y, bottom = first.y;
  for (const math::Vec3& c : corners) {
    const math::Vec3 p = math::TransformCoord(c, world);
    left = std::min(left, p.x), right = std::max(right, p.x);
    top = std::min(top, p.y), bottom = std::max(bottom, p.y);
  }
  // The count is decided again on each call, so a quad that did not fit once can be drawn later.
  DrawnQuads area(quad_share_, QuadDraws());
  batch->SetQuadCount(area.Fits(left, top, right, bottom) ? 1 : 0);
}

void TPX_SingleParticle::SaveRecord(ArchiveHolder& ar) const {
  ar.WriteRecordHeader(kClassName, kVersion);
  WriteMediaQuad(ar, quad_);
  TPX_ParticleSystemCtrl::SaveRecord(ar);
}

void TPX_SingleParticle::LoadFields(ArchiveHolder& ar, uint32_t) {
  ReadMediaQuad(ar, quad_);
  TPX_ParticleSystemCtrl::LoadRecord(ar);
}

// --- TPX_StaticObject ------------------------------------------------------------------

TPX_StaticObject::TPX_StaticObject() {
  turn_speed_.SetScaleOffset(kTurnScale, 0.0f);
  turn_speed_.SetValue(1u);
}

void TPX_StaticObject::Turn(double t) {
  // Speed 0 puts the quad upright at once instead of stopping it at its present angle, and the
  // clock does not advance.
  if (turn_speed_.Value() == 0) {
    angle_ = 0.0f;
    return;
  }
  // From 359.9 a step of 0.2 leads to 0.1. Reversed, 0.1 becomes -0.1 and stays negative, because
  // fmod keeps the sign of its first argument.
  const float step = turn_speed_.Advance(t);
  // Whole turns change nothing drawn; dropping them keeps the float exact
  // after days of play.
  angle_ = std::fmod(reverse_.Value() != 0 ? angle_ - step : angle_ + step, 360.0f);
}

void TPX_StaticObject::Update(double t) {
  appearance_.AdvanceTime(t);
  {
    OneQuadLock lock(mech_);
    if (lock.Quad()) mech_->SetQuadColor(TimeLineValueOf(Timing()), lock.Quad());
  }
  Turn(t);
  ParticleBatch* batch = mech_ ? mech_->Batch(0) : nullptr;
  if (!batch) return;
  // Corners 0 and 3 lie on a diagonal, so their mean is the middle: (100, 100) and (300, 200) turn
  // about (200, 150).
  const math::Vec3& c0 = quad_.Corner(0).Value();
  const math::Vec3& c3 = quad_.Corner(3).Value();
  math::Matrix turn;
  BuildRotationAboutPoint(turn, math::Vec3((c0.x + c3.x) * 0.5f, (c0.y + c3.y) * 0.5f, 0.0f), math::Vec3(0, 0, 1),
                          angle_);
  batch->UpdateWorld(turn);
  ChargeQuad(turn);
}

void TPX_StaticObject::SaveRecord(ArchiveHolder& ar) const {
  ar.WriteRecordHeader(kClassName, kVersion);
  // The turn settings precede the corners and the particle-system record; LoadFields reads in the
  // same order.
  ar->WriteUInt(turn_speed_.Value());
  ar->WriteInt(reverse_.Value());
  TPX_SingleParticle::SaveRecord(ar);
}

void TPX_StaticObject::LoadFields(ArchiveHolder& ar, uint32_t) {
  // The factor follows in the clone that runs.
  turn_speed_.Store(ar.Read<uint32_t>());
  reverse_.Store(ar.Read<int32_t>());
  TPX_SingleParticle::LoadRecord(ar);
}
