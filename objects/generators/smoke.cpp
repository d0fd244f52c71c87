/*
 * Turns emission records into smoke puffs, one oriented quad each. CreateOrigin gives a new record
 * its wind, growth, fades and turn; the origin generator's update carries the records on, and
 * BuildPuffs then rewrites layer 0 from them. Attaching first runs the emission for a while, so
 * the smoke does not start from nothing.
 */
#include "objects/generators/smoke.h"

#include <algorithm>
#include <cmath>

#include "document/archive_holder.h"
#include "document/numeric_helpers.h"
#include "objects/generators/particle_processes.h"
#include "objects/generators/particles_obj.h"
#include "platform/random.h"

namespace {

constexpr float kDegToRad = math::kPi / 180.0f;

float Unit() { return static_cast<float>(plat::Rand()) / 32767.0f; }

}  // namespace

// A stored 75 gives 75 * 2 - 100 = 50, and values below 50 push to the left.
ZQ_Smoke::ZQ_Smoke() { wind_.SetScaleOffset(2.0f, -100.0f); }

// The warm-up is 100 steps of 0.05, five seconds in all. It only advances the records; their quads
// are written by the first Update.
void ZQ_Smoke::AttachRenderObject(ZQ_ParticlesObj* object) {
  ZQ_StaticGenerator::AttachRenderObject(object);
  if (object) object->SetLayerCount(1);
  for (int i = 0; i < kWarmUpSteps; ++i) EmitOrigins(kWarmUpStep);
}

// The base's record supplies the life, from which the growth rate and both fade limits are
// derived. Size and alpha start at 0.5 and 0, and the routines change them from there.
EmissionRecord ZQ_Smoke::CreateOrigin() {
  EmissionRecord r = ZQ_ParticleOriginGenerator::CreateOrigin();
  const float life = r.life;
  r.acceleration.x = wind_.Result();
  r.AddRoutine(EmissionRecord::Move);
  // A life of no length grows nothing rather than at an infinite rate.
  r.AddRoutine(EmissionRecord::GrowSize, {LifeRate(life)});
  r.size = 0.5f;
  r.AddRoutine(EmissionRecord::FadeIn, {5.0f * TimeLineValue(), 0.8f * life});
  r.alpha = 0.0f;
  r.AddRoutine(EmissionRecord::FadeOut, {1.0f, life});
  r.AddRoutine(EmissionRecord::Turn, {Unit() * 100.0f - 50.0f});
  // Both axes go through the same random rotation, so they stay perpendicular unit vectors and the
  // puff stays square.
  const math::Matrix turn = math::RotationZ(Unit() * 360.0f * kDegToRad);
  r.axisA = math::TransformCoord(math::Vec3(1.0f, 0.0f, 0.0f), turn);
  r.axisB = math::TransformCoord(math::Vec3(0.0f, 1.0f, 0.0f), turn);
  return r;
}

// The quads are built after the records have moved, so they show this frame's positions.
void ZQ_Smoke::Update(double t, ZQ_ParticlesObj& object) {
  ZQ_ParticleOriginGenerator::Update(t, object);
  BuildPuffs(object);
}

void ZQ_Smoke::BuildPuffs(ZQ_ParticlesObj& object) {
  const std::vector<EmissionRecord>& records = Records();
  const int32_t n = int32_t(std::min(records.size(), kMaxRecords));
  object.ResizeLayer(0, n);
  if (n == 0 || !object.LockLayer(0)) return;
  const float side = float(OriginSize().Value());
  const uint32_t colour = Colour().Color().Value();
  const uint8_t opacity = Colour().Alpha();
  for (int32_t i = 0; i < n; ++i) {
    const EmissionRecord& r = records[size_t(i)];
    // r.size is a factor of the origin size: a side of 40 at size 0.5 draws a quad 20 pixels wide.
    QuadVertices q = BuildOrientedSpriteQuad(r.position, r.axisA, r.axisB, side * r.size);
    PackVertexColor(colour, opacity, r.alpha, q.data());
    object.SetQuad(0, i, q);
  }
  object.UnlockLayer(0);
}

void ZQ_Smoke::Draw(ZQ_ABRender& layer, ZQ_ParticlesObj& object) { DrawSingleLayer(layer, object); }

// The blend mode alone is not enough: without a frame Draw shows nothing, and a background would
// be fetched in vain.
bool ZQ_Smoke::NeedsBackground() const { return ZQ_StaticGenerator::NeedsBackground() && HasFrame(0); }

void ZQ_Smoke::SaveRecord(ArchiveHolder& ar) const {
  ar.WriteRecordHeader(kClassName, kVersion);
  ar->WriteUInt(wind_.Value());
  ZQ_ParticleOriginGenerator::SaveRecord(ar);
}

void ZQ_Smoke::LoadFields(ArchiveHolder& ar, uint32_t) {
  uint32_t v = 0;
  ar->ReadUInt(v);
  wind_.SetValue(v);
  ZQ_ParticleOriginGenerator::LoadRecord(ar);
}
