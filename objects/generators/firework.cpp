/*
 * Launches shells, lets them shed sparks and draws both through one pair of layers, a plain one
 * and a larger glow. Update passes the clock's step to LaunchShells, which ages both lists, emits
 * sparks and then decides whether new shells are due; FillLayers follows. ZQ_Firework handles
 * timing, quad limits and drawing, while ZQ_FireworkSimple supplies the processes that move and
 * fade the particles. Shells and sparks compete for the same quads, so each emission is limited by
 * what the other list holds.
 */
#include "objects/generators/firework.h"

#include <algorithm>
#include <limits>

#include "document/archive_holder.h"
#include "document/numeric_helpers.h"
#include "objects/generators/particle_processes.h"
#include "objects/generators/particles_obj.h"
#include "platform/random.h"
#include "scene/timing/time_line.h"

// --- ZQ_Firework -------------------------------------------------------------------

ZQ_Firework::ZQ_Firework() {
  Lifetime().SetScaleOffset(0.01f, 0.0f);
  // The offset keeps the rate at 1 or more: a stored 0 gives 1 and a stored 10 gives 21.
  EmissionRate().SetScaleOffset(2.0f, 1.0f);
  Size().SetScaleOffset(0.1f, 0.0f);
  shell_speed_.SetScaleOffset(4.0f, 0.0f);
  glow_size_.SetScaleOffset(0.04f, 1.0f);
}

void ZQ_Firework::AttachRenderObject(ZQ_ParticlesObj* object) {
  PrepareRenderTarget();
  ZQ_StaticGenerator::AttachRenderObject(object);
  Origins().clear();
  if (object) object->SetLayerCount(2);
}

void ZQ_Firework::Stop() {
  ParticleStateList().swap(Origins());
  ZQ_ParticleOriginGenerator::Stop();
}

void ZQ_Firework::Update(double t, ZQ_ParticlesObj& object) {
  LaunchShells(AdvanceClock(t));
  FillLayers(object);
}

// Adds up to n shells at the generator's position. If the limit were 1000 quads, with 300 shells
// and 600 sparks alive, OriginRoom would get a limit of 400 and a request for at most 100. The
// test on used also keeps both subtractions from wrapping below 0.
void ZQ_Firework::Launch(uint64_t n, float duration) {
  const size_t used = Origins().size() + Particles().size();
  // Shells and sparks share the layer's quads; shells also the document's.
  const uint64_t room =
      used < kMaxQuads ? OriginRoom(kMaxQuads - Particles().size(), std::min<uint64_t>(n, kMaxQuads - used)) : 0;
  for (uint64_t i = 0; i < std::min(n, room); ++i) {
    ParticleState shell(Position().Value());
    AttachShellProcesses(shell, duration);
    Origins().push_back(std::move(shell));
  }
}

void ZQ_Firework::LaunchShells(float step) {
  // Both lists are stepped before anything is added, so new shells and sparks first move in the
  // next update.
  UpdateParticleList(Origins(), step);
  UpdateParticleList(Particles(), step);
  const double now = OriginSpeed().Elapsed();
  // Sparks may use what the shells leave. The inner min stops the unsigned difference from
  // wrapping if the shells alone exceed the limit.
  EmitAlongOrigins(now, kMaxQuads - std::min(Origins().size(), kMaxQuads));

  const TPX_Timing* line = Timing().Current();
  if (Timing().Kind().Value() != 0) {
    // One burst per on-period, however long it lasts.
    const int32_t state = line ? line->GetState() : TPX_Timing::kOn;
    // Any state but off fires the burst. It disarms itself, and only an off state seen here arms
    // it again; without a line the state counts as on, so no second burst follows from this
    // branch.
    if (armed_ && state != TPX_Timing::kOff) {
      Launch(shell_count_.Value(), line ? line->GetVisibleDuration() : 0.0f);
      armed_ = false;
    }
    if (state == TPX_Timing::kOff) armed_ = true;
  } else if (now > next_shell_time_) {
    Launch(1, kContinuousShellLife);
    const unsigned count = shell_count_.Value();
    // No count: that one shell and no more.
    next_shell_time_ = count == 0 ? std::numeric_limits<double>::infinity()
                                  : now + double(kContinuousShellLife) / double(count);
  }
}

void ZQ_Firework::FillLayers(ZQ_ParticlesObj& object) {
  const ParticleStateList& shells = Origins();
  const ParticleStateList& sparks = Particles();
  const int32_t n = int32_t(std::min(shells.size() + sparks.size(), kMaxQuads));
  object.ResizeLayer(0, n);
  object.ResizeLayer(1, n);
  if (n == 0 || !object.LockLayers(0, 1)) return;
  const float side = float(particle_size_.Value());
  const float glow = glow_size_.Result();
  const ColorWithTransparency& first = Colour();
  const ColorWithTransparency& second = SecondColour();
  int32_t i = 0;
  // Writes one particle at the same index in both layers and moves i on. A particle size of 10, a
  // size channel of 1.5 and a glow of 2 give quads of 15 and 30.
  auto put = [&](const ParticleState& p, float alpha) {
    const float s = side * p.channels[ParticleState::kSize];
    const math::Vec3 at = p.position;
    QuadVertices q = BuildSpriteQuad(at.x, at.y, at.z, s, s);
    PackVertexColor(first.Color().Value(), first.Alpha(), alpha, q.data());
    object.SetQuad(0, i, q);
    q = BuildSpriteQuad(at.x, at.y, at.z, s * glow, s * glow);
    PackVertexColor(second.Color().Value(), second.Alpha(), alpha, q.data());
    object.SetQuad(1, i, q);
    ++i;
  };
  // Shells follow the line's value now; sparks took it at birth.
  const float value = TimeLineValue();
  // Shells are written first, so when the quads run out it is sparks that go undrawn.
  for (const ParticleState& p : shells) {
    if (i == n) break;
    put(p, p.channels[ParticleState::kAlpha] * value);
  }
  for (const ParticleState& p : sparks) {
    if (i == n) break;
    put(p, p.channels[ParticleState::kAlpha]);
  }
  object.UnlockLayers(0, 1);
}

void ZQ_Firework::Draw(ZQ_ABRender& layer, ZQ_ParticlesObj& object) { DrawMaxGlowOfFirstSet(layer, object); }

// --- ZQ_FireworkSimple -------------------------------------------------------------

void ZQ_FireworkSimple::AttachShellProcesses(ParticleState& shell, float duration) {
  shell.channels[ParticleState::kLife] = 0.0f;
  // The shell processes leave the size alone, so a shell is drawn at the full particle size
  // throughout.
  shell.channels[ParticleState::kSize] = 1.0f;
  shell.AddProcess(LifeProcess(LifeRate(duration)));
  math::Vec3 velocity;
  RandomDirectionInCone(velocity, ShellSpeed().Result(), 0.0f, 360.0f);
  shell.AddProcess(std::make_unique<PKinetic>(velocity, math::Vec3{}));
}

// The second particle is ignored: a spark takes no speed from it. Its alpha starts at the line's
// value, which is why FillLayers does not multiply by that value again.
void ZQ_FireworkSimple::AttachDefaultProcesses(ParticleState& spark, const ParticleState&) {
  spark.channels[ParticleState::kAlpha] = TimeLineValue();
  const float k = LifeRate(Lifetime().Result());
  spark.AddProcess(LifeProcess(k));
  // Life, alpha and size share the rate k, so they end together. At k = 0.5 life takes two seconds
  // from 0 to 1, alpha loses 1 in that time and the size gains the whole Size().Result().
  spark.AddProcess(std::make_unique<PSteady>(ParticleState::kAlpha, 0.0f, 1.0f, -k));
  spark.AddProcess(std::make_unique<PSteady>(ParticleState::kSize, 0.0f, 1.0f, Size().Result() * k));
  // A random share of the start speed spreads the sparks over the inside of the burst; with one
  // common speed they would form a ring, as shells do.
  const float length = static_cast<float>(plat::Rand()) / 32767.0f * StartSpeed().Result();
  math::Vec3 velocity;
  RandomDirectionInCone(velocity, length, 0.0f, 360.0f);
  spark.AddProcess(std::make_unique<PKinetic>(velocity, math::Vec3{}));
}

void ZQ_FireworkSimple::SaveRecord(ArchiveHolder& ar) const {
  ar.WriteRecordHeader(kClassName, kVersion);
  ar->WriteUInt(ShellCount().Value());
  ar->WriteUInt(ParticleSize().Value());
  ar->WriteUInt(ShellSpeed().Value());
  ar->WriteUInt(GlowSize().Value());
  ZQ_ParticleOriginGenerator::SaveRecord(ar);
}

// Reads in the order SaveRecord writes: count, particle size, shell speed, glow, then the base's
// record.
void ZQ_FireworkSimple::LoadFields(ArchiveHolder& ar, uint32_t) {
  uint32_t v = 0;
  ar->ReadUInt(v);
  ShellCount().Store(v);
  ar->ReadUInt(v);
  ParticleSize().Store(v);
  ar->ReadUInt(v);
  ShellSpeed().SetValue(v);
  ar->ReadUInt(v);
  GlowSize().SetValue(v);
  ZQ_ParticleOriginGenerator::LoadRecord(ar);
}
