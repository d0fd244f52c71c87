/*
 * Sends sparks along a curved path, each wobbling sideways and drawing a trail behind it as a
 * textured strip. The path is cut into segment records, shared by the cursor that places particles
 * and by the strip builder, so both follow the same polyline. A trail is a pair of particles, head
 * and tail, with the phase and side of its spark; the head runs on by distance and the tail is set
 * a trail's length behind it. Update steps the sparks first, which may add trails, then moves the
 * trails and rebuilds their strips. Sparks and trails have their own batch and appearance.
 */
#include "particles/systems/shooting_line.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "document/archive_holder.h"
#include "particles/core/inner_routines.h"
#include "particles/core/particle_system.h"
#include "particles/systems/path_systems.h"
#include "platform/random.h"
#include "scene/layer/ab_render.h"
#include "scene/paths/smart_point.h"

namespace {

constexpr float kTwoPi = 6.2831855f;

float Unit() { return static_cast<float>(plat::Rand()) / 32767.0f; }

// Keeps infinities and not-a-number values read from a record out of the settings.
float FiniteOr(float v, float fallback) { return std::isfinite(v) ? v : fallback; }

// Where a particle of a trail is: its centre, direction and distance.
struct TrailPoint {
  math::Vec3 position;
  math::Vec3 velocity;
  // Age here is the distance travelled along the path, not a time, which is why it can be compared
  // with the path's length.
  float age = 0.0f;
};

TrailPoint PointOf(const Particle& p) { return {p.position, p.velocity, p.Age()}; }

}  // namespace

TPX_ShootingLine::TPX_ShootingLine() : segments_(std::make_shared<SegmentRecords>()) {
  line_speed_.SetScaleOffset(1.0f, 0.0f);
  wobble_frequency_.SetScaleOffset(0.0002f, 0.0f);
  // The cursor is built on the shared records, so segments_ has to exist first; the records are
  // still empty until Retessellate fills them.
  cursor_ = MakeSafe<PathCursor>(segments_);
}

// The copy gets its own segment records and a cursor on them, so cutting one object's path anew
// leaves the other's alone. The trails are not in the list and start empty; the sparks are cleared
// to match, since a copied spark would have no trail here.
TPX_ShootingLine::TPX_ShootingLine(const TPX_ShootingLine& o)
    : TPX_ParticleSystemCtrl(o),
      path_(o.path_),
      trail_appearance_(o.trail_appearance_),
      counter_(o.counter_),
      line_speed_(o.line_speed_),
      lateral_amplitude_(o.lateral_amplitude_),
      trail_length_(o.trail_length_),
      trail_width_(o.trail_width_),
      wobble_frequency_(o.wobble_frequency_),
      spark_switch_(o.spark_switch_),
      kept_floats_{o.kept_floats_[0], o.kept_floats_[1]},
      segments_(std::make_shared<SegmentRecords>(*o.segments_)),
      cursor_(MakeSafe<PathCursor>(segments_)) {
  particles_.Clear();
}

int32_t TPX_ShootingLine::NeedsBackground() const {
  // The sparks count only while they are switched on, the same condition under which Render takes
  // the background for them.
  const bool sparks = spark_switch_.Value() != 0 && appearance_.GlowTakesBackground(mech_, kSparkBatch);
  return trail_appearance_.BackgroundUsesOf(mech_, kTrailBatch).Count() + (sparks ? 1 : 0);
}

void TPX_ShootingLine::AttachRenderObject(TPX_ParticleSystemMech* mech) {
  TPX_ParticleSystemCtrl::AttachRenderObject(mech);
  if (mech) mech->ResizeBatches(2);
  trail_appearance_.ReloadTextureFrames();
  trail_appearance_.LoadEffects();
  // The curve is rebuilt before it is cut, as Retessellate works from it.
  path_.RebuildCurve();
  Retessellate();
}

void TPX_ShootingLine::Stop() {
  // Swapping with an empty vector also gives the memory back, which clear() would not do.
  std::vector<ShootingTrail>().swap(trails_);
  trail_appearance_.ReleaseTargets();
  TPX_ParticleSystemCtrl::Stop();
}

void TPX_ShootingLine::Retessellate() {
  // The records are replaced inside the shared object, not by a new one, so the cursor made here
  // sees them as soon as they are assigned.
  cursor_ = MakeSafe<PathCursor>(segments_);
  *segments_ = path_.Tessellate(kStepsPerSpan, false);
}

// The time a spark needs for the whole path, so that a warmed-up system has sparks along all of
// it.
float TPX_ShootingLine::GetWarmUpTime() const { return TravelTime(path_.TotalLength(), line_speed_.Result()); }

uint64_t TPX_ShootingLine::WarmUpStep(float dt) {
  StepParticles(dt);
  // Heads alone are advanced: a tail is worked out from its head, which the next UpdateTrails
  // does, along with dropping the spent trails.
  for (ShootingTrail& trail : trails_) trail.head->Advance(dt);
  return particles_.Size() + trails_.size() + kWarmUpBirthSteps * uint64_t(BirthsInStep());
}

void TPX_ShootingLine::AddWobble(float phase, Particle& p) const {
  // The factor depends on distance and phase alone. Spark, head and tail share the phase, so at
  // equal distances they stand equally far to the side and the trail follows the spark's course.
  p.AddRoutine(MakeRoutine<IPR_Harmonic>(wobble_frequency_.Result(), p, 6, 1.0f, phase, 0.0f));
}

void TPX_ShootingLine::EmitParticles(ParticleList&, float dt) {
  math::Vec3 start;
  const int32_t n = DueAtPathStart(counter_, Timing(), path_, particles_, dt, start);
  for (int32_t i = 0; i < n; ++i) {
    ParticleList::Holder spark = MakeSafe<Particle>(start);
    const float phase = Unit() * kTwoPi;
    SetUpSpark(spark, phase);
    // The newborn spark makes the current step at once; its trail's head makes the same step
    // afterwards in UpdateTrails or WarmUpStep, so the two stay together.
    spark->Advance(dt);
    particles_.PushBack(spark);
  }
}

void TPX_ShootingLine::SetUpSpark(ZQ_SafePtr<Particle>& spark, float phase) {
  // The spark's side and strength of wobble, from -1 to 1. It has to be drawn before MakeTrail,
  // which copies it to the head and the tail.
  spark->channels[6] = Unit() * 2.0f - 1.0f;
  appearance_.InitParticle(spark, MakeAgeRoutine<IPR_ConstPath>(path_, line_speed_));
  AddWobble(phase, *spark);
  spark->AddRoutine(MakeRoutine<IPR_PathPoint>(cursor_, lateral_amplitude_));
  MakeTrail(phase, *spark);
}

void TPX_ShootingLine::MakeTrail(float phase, const Particle& spark) {
  // At the limit the spark still flies, but without a trail.
  if (trails_.size() >= static_cast<size_t>(kMaxParticles)) return;
  ShootingTrail trail{MakeSafe<Particle>(math::Vec3{}), MakeSafe<Particle>(math::Vec3{}), phase};
  // The head has no end distance, so it keeps running past the path's end while the tail is still
  // catching up. The tail gets no age routine at all, as UpdateTrails sets its distance.
  trail.head->SetAgeRoutine(MakeAgeRoutine<IPR_ConstDistance>(std::numeric_limits<float>::infinity(), line_speed_));
  for (Particle* p : {trail.head.Get(), trail.tail.Get()}) {
    p->channels[6] = spark.channels[6];
    AddWobble(phase, *p);
    p->AddRoutine(MakeRoutine<IPR_PathPoint>(cursor_, lateral_amplitude_));
  }
  trails_.push_back(std::move(trail));
}

void TPX_ShootingLine::Update(double t) {
  const float step = speed_.Advance(t);
  appearance_.AdvanceTime(t);
  StepParticles(step);
  // The spark batch is filled whether or not the sparks are switched on; the switch is looked at
  // when drawing.
  appearance_.FillBatch(particles_, mech_, appearance_.Size().Value(), kSparkBatch);
  UpdateTrails(step);
}

namespace {

// The quads of a trail's strip: one per segment record its tail and head
// span, the indices kept on the segments.
int64_t TrailQuads(const Particle& head, const Particle& tail, int32_t records) {
  if (records < 2) return 0;
  // The last segment starts at record count - 2, so with 10 records indices are held to 0 .. 8. A
  // head at 7 and a tail at 4 give 4 quads; a head behind its tail gives none.
  const int32_t h = std::clamp(head.pathIndex, 0, records - 2);
  const int32_t b = std::clamp(tail.pathIndex, 0, records - 2);
  return std::max<int64_t>(0, int64_t(h) - int64_t(b) + 1);
}

}  // namespace

// Moves the trails, drops those whose tail has left the path and writes the strips of the rest.
// The first pass also counts the quads, so the batch is reserved once before it is locked.
void TPX_ShootingLine::UpdateTrails(float step) {
  const float pathLength = path_.TotalLength();
  const float length = static_cast<float>(trail_length_.Value());
  const int32_t records = static_cast<int32_t>(segments_->size());
  int64_t quads = 0;
  size_t kept = 0;
  for (size_t i = 0; i < trails_.size(); ++i) {
    ShootingTrail& trail = trails_[i];
    trail.head->Advance(step);
    // With a length of 50, a head at 30 keeps the tail at 0, so the trail grows out of the start;
    // a head at 120 puts it at 70. A head that is not a number passes through std::max unchanged
    // and is caught by the test below.
    const float e = std::max(trail.head->Age() - length, 0.0f);
    trail.tail->channels[0] = e;
    // Not a number is spent too: it would never pass the end.
    if (!(e <= pathLength)) {
      trail.Release();
      continue;
    }
    // A step of no time runs the tail's routines at the distance just set, giving it the position
    // and path index that TrailQuads reads next.
    trail.tail->Advance(0.0f);
    quads += TrailQuads(*trail.head, *trail.tail, records);
    // Living trails close up over the spent ones in their order; the test avoids moving a trail
    // onto itself.
    if (kept != i) trails_[kept] = std::move(trail);
    ++kept;
  }
  trails_.erase(trails_.begin() + static_cast<std::ptrdiff_t>(kept), trails_.end());

  ParticleBatch* batch = mech_ ? mech_->Batch(kTrailBatch) : nullptr;
  if (!batch) return;
  batch->Reserve(static_cast<int32_t>(std::min<int64_t>(quads, kMaxParticles)));
  // Set before the lock, so that having no quads or failing to lock leaves the batch empty and not
  // showing the last frame's strips.
  batch->SetQuadCount(0);
  if (quads == 0 || !batch->Lock()) return;
  DrawnQuads area(trail_share_, trail_appearance_.QuadDraws());
  int32_t written = 0;
  for (const ShootingTrail& trail : trails_) {
    if (written >= batch->Capacity()) break;
    written += BuildTrailStrip(trail, *batch, written, area);
  }
  batch->Unlock();
  batch->SetQuadCount(written);
  trail_appearance_.FitPasses(area, mech_, kTrailBatch);
}

// Writes one trail from tail to head starting at quad k and returns the number of quads written. A
// quad joins the pair S to the next pair, which then becomes S: from the tail over the segment
// records in between to the head. With the tail in segment 4 and the head in 7 the loop writes 3
// quads and the end quad makes 4, the number TrailQuads counted.
int32_t TPX_ShootingLine::BuildTrailStrip(const ShootingTrail& trail, ParticleBatch& batch, int32_t k,
                                          DrawnQuads& area) const {
  const SegmentRecords& records = *segments_;
  const int32_t count = static_cast<int32_t>(records.size());
  const Particle& head = *trail.head;
  const Particle& tail = *trail.tail;
  if (TrailQuads(head, tail, count) == 0 || !cursor_) return 0;
  const int32_t last = std::clamp(head.pathIndex, 0, count - 2);
  const int32_t first = std::clamp(tail.pathIndex, 0, count - 2);

  const float length = static_cast<float>(trail_length_.Value());
  const float textureLength = static_cast<float>(trail_width_.width.Value()) * trail_appearance_.FrameAspect();
  const bool repeats = textureLength > 0.0f && std::isfinite(textureLength);
  const uint32_t color = trail_appearance_.Colour().Color().Value();
  const float opacity = static_cast<float>(trail_appearance_.Colour().Alpha());
  const float frequency = wobble_frequency_.Result();
  const float amplitude = static_cast<float>(lateral_amplitude_.Value());
  // 0 at the tail, 1 at the head; a trail of no length is all head.
  const auto innerPairOf = [&](const TrailPoint& p, float& width) {
    // With a length of 50 and the head at 120, a point at 95 gets 0.5. While the trail still grows
    // its tail is above 0: head at 30 and tail at 0 give 0.4, so it starts part way into the width
    // and alpha envelopes.
    const float w = length > 0.0f ? 1.0f - (head.Age() - p.age) / length : 1.0f;
    width = trail_width_.WidthAt(w);
    LineVertexPair pair;
    pair.centre = p.position;
    pair.color = color;
    pair.alpha = opacity * EnvelopeFactor(trail_appearance_.AlphaEnvelope(), w) / 255.0f;
    // Measured from the path's start and not from the head, so the picture stays in place on the
    // path while the trail moves over it.
    pair.along = repeats ? p.age / textureLength : 0.0f;
    return pair;
  };
  // The ends' pairs with their edges across their own tangents; a pair
  // between them has its tangent and edges from its chord, or is a copy of
  // the one before.
  const auto pairOf = [&](const TrailPoint& p, float& width) {
    const LineVertexPair pair = innerPairOf(p, width);
    return StripPair(pair.centre, math::Normalize(p.velocity), width, color, pair.alpha, pair.along);
  };
  // Where a particle with the trail's wobble and an indexed path point
  // would stand at the segment record i, age at that record's distance:
  // factor 6 = cos(age x frequency + phase), beside the record by factor 6
  // x channel 6 x amplitude.
  const auto atRecord = [&](int32_t i, float age) {
    TrailPoint p;
    p.age = age;
    const float side = std::cos(age * frequency + trail.phase) * tail.channels[6] * amplitude;
    cursor_->PointAtIndex(side, i, p.position, p.velocity);
    return p;
  };
  // The start pair takes its edges from the first chord that has a length;
  // until then they lie across its own tangent.
  float startWidth = 0.0f;
  LineVertexPair S = pairOf(PointOf(tail), startWidth);
  const auto edgesFromChord = [&](const LineVertexPair& C) {
    const math::Vec3 chord = C.centre - S.centre;
    // A chord of no length has no direction to normalize, so S keeps the edges it has.
    if (S.flag != 0 || !(math::Length(chord) > 0.0f)) return;
    S.tangent = math::Normalize(chord);
    // The tangent turned by a quarter: a chord along (1, 0) gives (0, 1), so a width of 10 puts
    // plus and minus 5 either way in y.
    const math::Vec3 n(-S.tangent.y, S.tangent.x, 0.0f);
    S.plus = S.centre + n * (startWidth * 0.5f);
    S.minus = S.centre - n * (startWidth * 0.5f);
  };

  const int32_t capacity = batch.Capacity();
  int32_t written = 0;
  float width = 0.0f;
  // The tail lies inside segment first, so the first joint ahead of it is record first + 1; the
  // cumulative length of the record before gives the distance there.
  for (int32_t i = first + 1; i <= last; ++i) {
    if (k + written >= capacity) return written;
    LineVertexPair C = innerPairOf(atRecord(i, records[size_t(std::min(i - 1, count - 2))].cumulative), width);
    edgesFromChord(C);
    BuildStripQuadAlongChord(batch.Quad(k + written), S, width, C);
    KeepIfDrawn(area, batch.Quad(k + written));
    S = C;
    ++written;
  }
  if (k + written >= capacity) return written;
  const float pathLength = path_.TotalLength();
  // Once the head has run past the end, the strip stops at the last record, at the path's full
  // length, and shortens as the tail comes up.
  const TrailPoint end = pathLength > head.Age() ? PointOf(head) : atRecord(count - 1, pathLength);
  LineVertexPair E = pairOf(end, width);
  // Needed when tail and head share a segment: the loop has not run then, and the start pair still
  // has the edges of its own tangent.
  edgesFromChord(E);
  BuildStripEndQuad(batch.Quad(k + written), S, width, E);
  KeepIfDrawn(area, batch.Quad(k + written));
  return written + 1;
}

void TPX_ShootingLine::Render(ZQ_ABRender& light, int32_t* backgroundUsers) {
  // The trails are drawn first, so the sparks lie on top of them.
  trail_appearance_.Draw(mech_, kTrailBatch, light, backgroundUsers);
  if (spark_switch_.Value() == 0) return;
  if (appearance_.GlowTakesBackground(mech_, kSparkBatch)) light.TakeBackground(backgroundUsers);
  appearance_.DrawBatch(mech_, kSparkBatch, light);
}

// --- record ------------------------------------------------------------------------

void TPX_ShootingLine::SaveRecord(ArchiveHolder& ar) const {
  ar.WriteRecordHeader(kClassName, kVersion);
  WriteBSplinePoints(ar, path_.Points());
  // The trail's appearance is a block with its own version, which LoadFields hands to Load, apart
  // from this record's version.
  ar->WriteInt(ParticleAppearance::kVersion);
  ar->WriteWString(trail_appearance_.TextureName().Value());
  trail_appearance_.Save(ar);
  ar->WriteFloat(counter_.Lower().Value());
  ar->WriteFloat(counter_.Upper().Value());
  ar->WriteUInt(line_speed_.Value());
  ar->WriteUInt(lateral_amplitude_.Value());
  ar->WriteUInt(trail_length_.Value());
  ar->WriteUInt(trail_width_.width.Value());
  WriteAgeEnvelope(ar, trail_width_.envelope);
  ar->WriteUInt(wobble_frequency_.Value());
  ar->WriteInt(spark_switch_.Value());
  ar->WriteFloat(kept_floats_[0].Value());
  ar->WriteFloat(kept_floats_[1].Value());
  TPX_ParticleSystemCtrl::SaveRecord(ar);
}

void TPX_ShootingLine::LoadFields(ArchiveHolder& ar, uint32_t version) {
  ReadBSplinePoints(ar, path_.Points());
  const int32_t blockVersion = ar.Read<int32_t>();
  trail_appearance_.TextureName().Store(ar.Read<tpx_string>());
  trail_appearance_.Load(ar, blockVersion);
  const TPX_RndImitter defaults;
  counter_.Lower().Store(FiniteOr(ar.Read<float>(), defaults.Lower().Value()));
  counter_.Upper().Store(FiniteOr(ar.Read<float>(), defaults.Upper().Value()));
  line_speed_.SetValue(ar.Read<uint32_t>());
  lateral_amplitude_.Store(ar.Read<uint32_t>());
  trail_length_.Store(ar.Read<uint32_t>());
  trail_width_.width.SetValue(ar.Read<uint32_t>());
  ReadAgeEnvelope(ar, trail_width_.envelope);
  wobble_frequency_.SetValue(ar.Read<uint32_t>());
  spark_switch_.Store(ar.Read<int32_t>());
  for (TPX_MediaFloat& f : kept_floats_) f.Store(FiniteOr(ar.Read<float>(), 0.0f));
  TPX_ParticleSystemCtrl::LoadRecord(ar);
  // Records before version 2 hold the two appearances the other way round. The exchange has to
  // wait until the base's record is loaded too, as that fills the second of them.
  if (version < 2) ExchangeAppearances(trail_appearance_, appearance_);
}

// --- the tears -----------------------------------------------------------------------

void TPX_Tears::SaveRecord(ArchiveHolder& ar) const {
  // The record is a header of its own around a complete shooting-line record with that class's
  // header, so the inner version still decides how the fields are read.
  ar.WriteRecordHeader(kClassName, kVersion);
  TPX_ShootingLine::SaveRecord(ar);
}

void TPX_Tears::LoadFields(ArchiveHolder& ar, uint32_t) { TPX_ShootingLine::LoadRecord(ar); }
