#include "objects/generators/bling.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "document/archive_holder.h"
#include "document/numeric_helpers.h"
#include "objects/generators/particle_processes.h"
#include "objects/generators/particles_obj.h"
#include "platform/random.h"

namespace {

constexpr double kTurn = 2.0 * std::numbers::pi;
// The editor's turn, as a float.
constexpr float kTurnF = 6.2831855f;
// What AttachGlintProcesses attaches: the life, the growth, the shrinking.
constexpr size_t kGlintProcesses = 3;

}  // namespace

ZQ_Bling::ZQ_Bling() {
  for (MediaSpeedParam* speed : {&glint_speed_, &spin_speed_}) {
    speed->SetScaleOffset(0.02f, 0.0f);
    speed->SetValue(1u);
  }
  minimum_size_.SetScaleOffset(0.01f, 0.0f);
}

float ZQ_Bling::AttachGlintProcesses(ParticleState& p) const {
  const float g = grow_.Result(), s = shrink_.Result();
  const float cycle = g + s;
  p.channels[ParticleState::kLife] = 0.0f;
  p.channels[ParticleState::kSize] = 0.0f;
  // A cycle of no length would be a rate of infinity: an age limit of 0
  // ends the point in every step instead.
  const bool timed = cycle > 0.0f && std::isfinite(cycle);
  if (timed) {
    p.AddProcess(std::make_unique<PLifeConst>(1.0f / cycle));
  } else {
    p.AddProcess(std::make_unique<PAgeConst>(0.0f));
  }
  const float growEnd = timed ? g / cycle : 0.0f;
  const float shrinkEnd = timed ? growEnd + s / cycle : 0.0f;
  p.AddProcess(std::make_unique<PSteady>(ParticleState::kSize, 0.0f, growEnd, g > 0.0f ? 1.0f / g : 0.0f));
  p.AddProcess(std::make_unique<PSteady>(ParticleState::kSize, growEnd, shrinkEnd, s > 0.0f ? -1.0f / s : 0.0f));
  return timed ? cycle : 0.0f;
}

void ZQ_Bling::StartAtRandomPhase(ParticleState& p) const {
  const float cycle = AttachGlintProcesses(p);
  const float d = static_cast<float>(plat::Rand()) / 32767.0f * cycle;
  for (int i = 0; i < 10; ++i) p.Apply(d * 0.1f);
}

void ZQ_Bling::AttachRenderObject(ZQ_ParticlesObj* object) {
  ZQ_TexParticleGenerator::AttachRenderObject(object);
  KeepBudgetedPoints();
  if (object) object->SetLayerCount(2);
  PrepareRenderTarget();
  for (ParticleState& p : BrushPoints()) StartAtRandomPhase(p);
}

void ZQ_Bling::Stop() {
  for (ParticleState& p : BrushPoints()) ParticleState::ProcessList().swap(p.Processes());
  ZQ_AirBrush::Stop();
}

void ZQ_Bling::AddPoint(math::Vec3 point, float sizeFactor, float, float turns, float) {
  ParticleState p(point);
  p.extra[1] = sizeFactor;
  p.extra[4] = turns * kTurnF;
  StartAtRandomPhase(p);
  AppendPoint(std::move(p));
}

void ZQ_Bling::Update(double t, ZQ_ParticlesObj& object) {
  const float step = glint_speed_.Advance(t);
  spin_speed_.Advance(t);
  // The angle only turns the axes: whole turns are dropped, so days of
  // spinning keep the angle's precision.
  spin_speed_.SetClock(spin_speed_.Step(), std::fmod(spin_speed_.Elapsed(), kTurn), spin_speed_.LastTime());
  for (ParticleState& p : BrushPoints()) {
    if (p.Apply(step)) continue;
    // The glint's processes hold no state: they start it again as new ones
    // would, without allocating. A point with others gets the glint's alone.
    if (p.Processes().size() == kGlintProcesses) {
      p.channels[ParticleState::kLife] = 0.0f;
      p.channels[ParticleState::kSize] = 0.0f;
    } else {
      p.Clear();
      AttachGlintProcesses(p);
    }
  }
  BuildQuads(object);
}

void ZQ_Bling::BuildQuads(ZQ_ParticlesObj& object) {
  const ParticleStateList& points = BrushPoints();
  const int32_t n = int32_t(std::min(points.size(), kMaxBrushPoints));
  object.ResizeLayer(0, n);
  object.ResizeLayer(1, n);
  if (object.LayerCount() < 2 || !object.LockLayers(0, 1)) return;
  const float spin = static_cast<float>(SpinAngle());
  const float least = minimum_size_.Result();
  const float brush = static_cast<float>(BrushSize().Value());
  const float value = TimeLineValue();
  const ColorWithTransparency& first = Colour();
  const ColorWithTransparency& second = SecondColour();
  for (int32_t i = 0; i < n; ++i) {
    const ParticleState& p = points[size_t(i)];
    const math::Matrix turn = math::RotationZ(p.extra[4] + spin);
    const math::Vec3 a = math::TransformCoord(math::Vec3(1.0f, 0.0f, 0.0f), turn);
    const math::Vec3 b = math::TransformCoord(math::Vec3(0.0f, 1.0f, 0.0f), turn);
    // The size channel is not clamped: without a grow time the shrink takes
    // it below 0, and a negative size draws the glint mirrored.
    const float grown = p.channels[ParticleState::kSize];
    const float size = ((1.0f - least) * grown + least) * brush * p.extra[1];
    const float alpha = value * p.channels[ParticleState::kAlpha];
    QuadVertices q = BuildOrientedSpriteQuad(p.position, a, b, size);
    PackVertexColor(second.Color().Value(), second.Alpha(), alpha, q.data());
    object.SetQuad(0, i, q);
    PackVertexColor(first.Color().Value(), first.Alpha(), alpha, q.data());
    object.SetQuad(1, i, q);
  }
  object.UnlockLayers(0, 1);
}

void ZQ_Bling::Draw(ZQ_ABRender& layer, ZQ_ParticlesObj& object) {
  // Without a frame to join the composite would only cost.
  if (!AnyFrame(1)) return;
  DrawJoinedLayers(1, layer, object);
  DrawComposite(layer);
}

void ZQ_Bling::SaveRecord(ArchiveHolder& ar) const {
  ar.WriteRecordHeader(kClassName, kVersion);
  ar->WriteUInt(glint_speed_.Value());
  ar->WriteUInt(shrink_.Value());
  ar->WriteUInt(grow_.Value());
  ar->WriteUInt(spin_speed_.Value());
  ar->WriteUInt(minimum_size_.Value());
  ZQ_AirBrush::SaveRecord(ar);
}

void ZQ_Bling::LoadFields(ArchiveHolder& ar, uint32_t version) {
  uint32_t v = 0;
  ar->ReadUInt(v);
  glint_speed_.Store(v);
  // The shrink time comes first.
  ar->ReadUInt(v);
  shrink_.SetValue(v);
  ar->ReadUInt(v);
  grow_.SetValue(v);
  if (version >= 2) {
    ar->ReadUInt(v);
    spin_speed_.Store(v);
    ar->ReadUInt(v);
    minimum_size_.SetValue(v);
  }
  ZQ_AirBrush::LoadRecord(ar);
}
