/*
 * Builds a line's strip of quads along its tessellated path, draws it, and carries the head
 * particle at its end. Attaching makes the segments, effects, batches and head; after that a
 * subclass's Update calls BuildLineStrip, which fills both batches and decides whether the
 * multiply's passes fit in the frame. Render relies on that decision and on the quad counts, so
 * building comes before NeedsBackground and Render. The number of background takes announced and
 * the number made while drawing come from the same tests and must stay equal.
 */
#include "particles/systems/line_systems.h"

#include <cmath>
#include <utility>

#include "document/archive_holder.h"
#include "document/numeric_helpers.h"
#include "particles/core/particle_effect.h"
#include "particles/core/particle_system.h"
#include "platform/gfx/effect.h"
#include "scene/layer/ab_render.h"
#include "scene/layer/zq_2d_light.h"
#include "scene/paths/smart_point.h"
#include "scene/render/current_device.h"
#include "scene/resman/document_budget.h"

namespace {

float FiniteOrZero(float v) { return std::isfinite(v) ? v : 0.0f; }

// The tangent turned a quarter turn in the screen plane: (1, 0, 0) gives (0, 1, 0). The tangent's
// z is dropped, so a strip has no thickness in depth.
math::Vec3 NormalOf(math::Vec3 tangent) { return {-tangent.y, tangent.x, 0.0f}; }

void SetVertex(DX_V::PCT& v, math::Vec3 at, uint32_t diffuse, float u, float along) {
  v.x = at.x;
  v.y = at.y;
  v.z = at.z;
  v.diffuse = diffuse;
  v.u = u;
  v.v = along;
}

}  // namespace

// --- strip quads ------------------------------------------------------------------

LineVertexPair StripPair(math::Vec3 centre, math::Vec3 tangent, float width, uint32_t color, float alpha,
                         float along) {
  LineVertexPair pair;
  pair.centre = centre;
  pair.tangent = tangent;
  const math::Vec3 half = NormalOf(tangent) * (DocumentBudget::ClampSize(width) * 0.5f);
  pair.plus = centre + half;
  pair.minus = centre - half;
  pair.color = color;
  pair.alpha = alpha;
  pair.along = along;
  return pair;
}

namespace {

// C's edges h either side of its centre along n.
void SetEdges(LineVertexPair& C, math::Vec3 n, float h) {
  C.plus = C.centre + n * h;
  C.minus = C.centre - n * h;
}

// The quad from P to C as both pairs stand.
void WriteStripQuad(DX_V::PCT* out, const LineVertexPair& P, const LineVertexPair& C) {
  const uint32_t cc = PackVertexColor(C.color, 255, C.alpha);
  const uint32_t pc = PackVertexColor(P.color, 255, P.alpha);
  SetVertex(out[0], C.plus, cc, 1.0f, C.along);
  SetVertex(out[1], P.plus, pc, 1.0f, P.along);
  SetVertex(out[2], C.minus, cc, 0.0f, C.along);
  SetVertex(out[3], P.minus, pc, 0.0f, P.along);
}

// The chord from P to C as a unit vector; without a length, false and C
// a copy of P.
bool UnitChord(const LineVertexPair& P, LineVertexPair& C, math::Vec3& unit) {
  // Copying P collapses the quad to no area and avoids dividing by a zero length. As the caller
  // carries C on as the next P, the next chord is measured from the last distinct point. The
  // negated test also catches a length that is not a number.
  const math::Vec3 c = C.centre - P.centre;
  const float length = math::Length(c);
  if (!(length > 0.0f)) {
    C = P;
    return false;
  }
  unit = c / length;
  return true;
}

}  // namespace

void BuildStripQuad(DX_V::PCT* out, const LineVertexPair& P, float width, LineVertexPair& C) {
  const float w = DocumentBudget::ClampSize(width);
  math::Vec3 chord;
  if (UnitChord(P, C, chord)) {
    const math::Vec3 n = NormalOf(C.tangent);
    const float k = math::Dot(chord, n);
    // A sharp turn would throw the edge far out, a right angle to infinity.
    const float q = 1.0f - k * k;
    // k is the sine of the angle between chord and tangent. At 30 degrees q is 0.75 and the half
    // width 0.67 w; at 60 degrees q reaches 0.25, where the formula itself gives 2 w, so the limit
    // sets in without a jump.
    SetEdges(C, n, (q > 0.25f && std::isfinite(q)) ? w * 0.5f / q : 2.0f * w);
    C.flag = 1;
  }
  WriteStripQuad(out, P, C);
}

void BuildStripQuadAlongChord(DX_V::PCT* out, const LineVertexPair& P, float width, LineVertexPair& C) {
  const float w = DocumentBudget::ClampSize(width);
  // The chord's direction is written straight into C's tangent, so the incoming tangent is lost;
  // with no chord C keeps P's tangent and edges instead.
  if (UnitChord(P, C, C.tangent)) {
    SetEdges(C, NormalOf(C.tangent), w * 0.5f);
    C.flag = 1;
  }
  WriteStripQuad(out, P, C);
}

void BuildStripEndQuad(DX_V::PCT* out, const LineVertexPair& P, float width, LineVertexPair& C) {
  const float w = DocumentBudget::ClampSize(width);
  SetEdges(C, NormalOf(C.tangent), w * 0.5f);
  WriteStripQuad(out, P, C);
}

// --- the strip's appearance -------------------------------------------------------

void LineAppearance::LoadEffects() {
  ParticleAppearance::LoadEffects(particle_fx::kLineTechniques);
  // A picture of the screen's size only for a line that multiplies.
  uint32_t w = 0, h = 0;
  // For a line that doesn't multiply both sizes stay 0, which also clears the size left by an
  // earlier multiply setting.
  if (Multiplies()) OffscreenPictureSize(w, h);
  picture_.width = int32_t(w);
  picture_.height = int32_t(h);
  picture_.OnResetDevice();
}

void LineAppearance::ReleaseTargets() {
  ParticleAppearance::ReleaseTargets();
  picture_.width = picture_.height = 0;
  picture_.OnLostDevice();
}

TechniqueList LineAppearance::TechniquesInUse() const {
  // Needed even by a multiplying line, which draws its strip into the picture, and its glow, with
  // this technique.
  TechniqueList inUse{particle_fx::kBlendNormal};
  if (Multiplies()) inUse.Add(particle_fx::kBlendMultiplay);
  if (const char* glow = GlowTechnique()) inUse.Add(glow);
  return inUse;
}

LineAppearance::BackgroundUses LineAppearance::BackgroundUsesOf(const TPX_ParticleSystemMech* mech,
                                                                int32_t batchIndex) const {
  BackgroundUses uses;
  if (!mech || !CanDraw()) return uses;
  const ParticleBatch* batch = mech->Batch(batchIndex);
  uses.glow = GlowTakesBackground(mech, batchIndex);
  // multiply_fits_ is the answer FitPasses left for this frame, so a count taken before the strip
  // is built would use the previous frame's.
  uses.multiply = Multiplies() && multiply_fits_ && batch && batch->QuadCount() > 0;
  return uses;
}

// Adds up the clearing of the picture, the take of the slide and the final full-screen draw. With
// picture and capture both the size of the back buffer that is 1 + 1 + 1 = 3 screens. A capture
// without a size counts as a whole screen, and a back buffer without one as an area of 1, so
// nothing is divided by zero.
double LineAppearance::MultiplyPassScreens() const {
  const gfx::SurfaceDesc back = GetBackBufferDesc();
  const double screen = back.width > 0 && back.height > 0 ? double(back.width) * double(back.height) : 1.0;
  const CaptureSizeRequest& capture = GetCaptureSizeRequest();
  const double taken = double(capture.factor) * capture.width * double(capture.factor) * capture.height / screen;
  const double picture = picture_.Texture() ? double(picture_.width) * double(picture_.height) / screen : 0.0;
  return picture + (taken > 0.0 ? taken : 1.0) + 1.0;
}

void LineAppearance::FitPasses(DrawnQuads& area, const TPX_ParticleSystemMech* mech, int32_t batchIndex) const {
  // The glow claims its share first. The multiply asks for room only when it has quads to draw, so
  // an idle line uses up none of the frame's area.
  ParticleAppearance::FitPasses(area, mech, batchIndex);
  const ParticleBatch* batch = mech ? mech->Batch(batchIndex) : nullptr;
  const bool multiplies = Multiplies() && CanDraw() && batch && batch->QuadCount() > 0;
  multiply_fits_ = !multiplies || area.FitsScreens(MultiplyPassScreens());
}

void LineAppearance::Draw(TPX_ParticleSystemMech* mech, int32_t batch, ZQ_ABRender& light,
                          int32_t* backgroundUsers) {
  // Decided before anything is drawn, as the count was.
  const BackgroundUses uses = BackgroundUsesOf(mech, batch);
  // A multiplying strip whose passes didn't fit is left out whole, glow included, rather than
  // drawn normally.
  if (!mech || !CanDraw() || (Multiplies() && !multiply_fits_)) return;
  if (uses.glow) light.TakeBackground(backgroundUsers);
  // The multiply's technique reads the slide: the glow draws a normal pass.
  if (uses.glow || !GlowSamplesBackground()) DrawGlow(mech, batch, light, particle_fx::kBlendNormal);

  gfx::Effect& e = *Effect();
  e.SetTexture(particle_fx::kTexture0, CurrentTexture());
  // Also reached by a multiplying strip with an empty batch, which announced no take and so must
  // make none here.
  if (!uses.multiply) {
    mech->DrawBatch(&e, particle_fx::kBlendNormal, batch);
    return;
  }
  // Taken after the glow was drawn, so this is a second take of its own when both are in use.
  light.TakeBackground(backgroundUsers);
  // Without its picture the strip would land on the slide itself: the
  // slide is drawn again unchanged instead.
  TextureRef drawn;
  if (picture_.Texture()) {
    picture_.BeginRender(light);
    mech->DrawBatch(&e, particle_fx::kBlendNormal, batch);
    drawn = picture_.EndRender(light);
  }
  const TextureRef& background = light.GetBackgroundTexture();
  if (!background) return;
  e.SetTexture(particle_fx::kBackground, background);
  // Replaces the strip's own texture set above: the final pass reads the finished picture, not the
  // frame it was drawn from.
  e.SetTexture(particle_fx::kTexture0, drawn);
  e.SetFloat(particle_fx::kMultiplyAmount, drawn ? 1.0f : 0.0f);
  e.SetTechnique(particle_fx::kBlendMultiplay);
  light.DrawWithEffect(light.GetScreenQuad(), &e);
}

void ExchangeAppearances(LineAppearance& strip, ParticleAppearance& particles) {
  // The copy holds only the particle part of the strip's appearance, so the strip's off-screen
  // picture stays where it is.
  const ParticleAppearance kept(strip);
  strip.Assign(particles);
  particles.Assign(kept);
}

// --- the line base ----------------------------------------------------------------

TPX_LineCtrl::TPX_LineCtrl() : segments_(std::make_shared<SegmentRecords>()) {}

// The kept other direction isn't copied: until KeepOtherDirection runs on the copy, its first
// change of direction tessellates anew.
TPX_LineCtrl::TPX_LineCtrl(const TPX_LineCtrl& o)
    : TPX_ParticleSystemCtrl(o),
      path_(o.path_),
      head_switch_(o.head_switch_),
      line_appearance_(o.line_appearance_),
      side_offset_(o.side_offset_),
      forward_offset_(o.forward_offset_),
      reversed_(o.reversed_),
      segments_(std::make_shared<SegmentRecords>(*o.segments_)),
      segments_reversed_(o.segments_reversed_) {}

bool TPX_LineCtrl::HeadTakesBackground() const {
  return head_switch_.Value() != 0 && appearance_.GlowTakesBackground(mech_, kHeadBatch);
}

int32_t TPX_LineCtrl::NeedsBackground() const {
  // Has to match the takes Render makes; a new draw that samples the slide must be added in both
  // places.
  return line_appearance_.BackgroundUsesOf(mech_, kStripBatch).Count() + (HeadTakesBackground() ? 1 : 0);
}

void TPX_LineCtrl::AttachRenderObject(TPX_ParticleSystemMech* mech) {
  TPX_ParticleSystemCtrl::AttachRenderObject(mech);
  // Forgotten before the call below, which could otherwise exchange in segments made from the path
  // as it was before this attach.
  other_direction_.kept = false;
  Retessellate();
}

void TPX_LineCtrl::Stop() {
  line_appearance_.ReleaseTargets();
  TPX_ParticleSystemCtrl::Stop();
}

void TPX_LineCtrl::Render(ZQ_ABRender& light, int32_t* backgroundUsers) {
  line_appearance_.Draw(mech_, kStripBatch, light, backgroundUsers);
  if (head_switch_.Value() == 0) return;
  if (HeadTakesBackground()) light.TakeBackground(backgroundUsers);
  appearance_.DrawBatch(mech_, kHeadBatch, light);
}

void TPX_LineCtrl::Retessellate() {
  const bool reversed = reversed_ != 0;
  // With forwards in use and reversed kept, a change to reversed swaps the two, and forwards
  // becomes the kept one. A call without a change of direction finds no match, drops the kept set
  // and tessellates anew, as a changed path needs. The contents are swapped, not the pointer, so
  // holders of the shared records see the new segments.
  if (other_direction_.kept && other_direction_.reversed == reversed) {
    std::swap(*segments_, other_direction_.records);
    other_direction_.reversed = segments_reversed_;
  } else {
    other_direction_.kept = false;
    *segments_ = path_.Tessellate(kStepsPerSpan, reversed);
  }
  segments_reversed_ = reversed;
}

void TPX_LineCtrl::KeepOtherDirection() {
  // Goes by the direction the current segments were made in, not by reversed_, which may already
  // have been changed without a Retessellate.
  other_direction_.records = path_.Tessellate(kStepsPerSpan, !segments_reversed_);
  other_direction_.reversed = !segments_reversed_;
  other_direction_.kept = true;
}

void TPX_LineCtrl::SaveRecord(ArchiveHolder& ar) const {
  ar.WriteRecordHeader(kClassName, kVersion);
  WriteBSplinePoints(ar, path_.Points());
  ar->WriteInt(head_switch_.Value());
  // The block's version is stored beside it, since the appearance's layout can change without the
  // line's own version changing.
  ar->WriteInt(ParticleAppearance::kVersion);
  ar->WriteWString(line_appearance_.TextureName().Value());
  line_appearance_.Save(ar);
  ar->WriteFloat(side_offset_.Value());
  ar->WriteFloat(forward_offset_.Value());
  TPX_ParticleSystemCtrl::SaveRecord(ar);
}

void TPX_LineCtrl::LoadFields(ArchiveHolder& ar, uint32_t version) {
  ReadBSplinePoints(ar, path_.Points());
  head_switch_.Store(ar.Read<int32_t>());
  const int32_t blockVersion = ar.Read<int32_t>();
  line_appearance_.TextureName().Store(ar.Read<tpx_string>());
  line_appearance_.Load(ar, blockVersion);
  side_offset_.Store(FiniteOrZero(ar.Read<float>()));
  forward_offset_.Store(FiniteOrZero(ar.Read<float>()));
  // Read and dropped only to keep the stream in step for the base's record that follows.
  if (version < 2) ar.Read<int32_t>();
  // Has to come before the exchange below, as the head's appearance is part of the base's record.
  TPX_ParticleSystemCtrl::LoadRecord(ar);
  // Older lines stored the head's appearance where the strip's is now.
  if (version < 2) ExchangeAppearances(line_appearance_, appearance_);
}

// --- the static line --------------------------------------------------------------

bool IPR_HeadAge::Apply(float dt, Particle& p) {
  // Channel 0 is the age RestartHead sets back to 0. The lifetime plays no part here, and
  // returning true is what keeps the head alive past it.
  p.channels[0] += dt;
  return true;
}

TPX_StaticLineCtrl::TPX_StaticLineCtrl(const TPX_StaticLineCtrl& o)
    : TPX_LineCtrl(o), width_profile_(o.width_profile_), alpha_envelope_(o.alpha_envelope_) {}

void TPX_StaticLineCtrl::AttachRenderObject(TPX_ParticleSystemMech* mech) {
  // Set before the frames are loaded below, so that they load with scaling on.
  line_appearance_.SetFlags(line_appearance_.Flags() | ParticleAppearance::kFlagScaleToTexture);
  TPX_LineCtrl::AttachRenderObject(mech);
  line_appearance_.ReloadTextureFrames();
  line_appearance_.LoadEffects();
  if (mech) mech->ResizeBatches(2);
  // Cleared first so that attaching again still leaves exactly one head.
  head_.Clear();
  head_.SpawnAt(kHeadStart);
  auto clock = std::make_unique<IPR_HeadAge>(0.0f);
  // A plain pointer to the routine as its own type, for SetLifetime; head_age_ owns the routine,
  // so the pointer is good only as long as that holds it.
  head_clock_ = clock.get();
  head_age_ = ZQ_SafePtr<IPR_ConstantAge>(std::move(clock));
}

void TPX_StaticLineCtrl::Stop() {
  head_.Free();
  TPX_LineCtrl::Stop();
}

void TPX_StaticLineCtrl::Update(double t) {
  speed_.Advance(t);
  appearance_.AdvanceTime(t);
}

float TPX_StaticLineCtrl::GetWidthAt(float) const { return float(width_profile_.width.Value()); }

float TPX_StaticLineCtrl::GetAlphaAt(float) const { return float(appearance_.Colour().Alpha()); }

void TPX_StaticLineCtrl::RestartHead(float lifetime) {
  if (head_.Empty() || !head_clock_) return;
  ParticleList::Holder head = GetHeadParticle();
  // InitParticle adds the appearance's routines again, so without this they would pile up with
  // each restart.
  head->ClearRoutines();
  // The same routine every time: a continuous line restarts every frame.
  head_clock_->SetLifetime(std::isfinite(lifetime) ? lifetime : 0.0f);
  appearance_.InitParticle(head, head_age_);
  head->channels[0] = 0.0f;
}

void TPX_StaticLineCtrl::PlaceHead(math::Vec3 position, math::Vec3 direction) {
  // The routines run first and the position is overwritten afterwards, so they can change the
  // head's looks but not move it off the strip's end.
  head_.AdvanceAndDropDead(speed_.Step());
  if (!head_.Empty()) {
    Particle& h = *head_.Front();
    h.position = position;
    h.velocity = direction;
  }
  appearance_.FillBatch(head_, mech_, appearance_.Size().Value(), kHeadBatch);
}

void TPX_StaticLineCtrl::BuildLineStrip(float from, float to) {
  ParticleBatch* strip = mech_ ? mech_->Batch(kStripBatch) : nullptr;
  if (!strip) return;
  // Emptied before the early returns below, so that a frame with nothing to draw doesn't show the
  // last frame's strip.
  strip->SetQuadCount(0);
  if (path_.GetPointCount() == 0) {
    if (ParticleBatch* head = mech_->Batch(kHeadBatch)) head->SetQuadCount(0);
    return;
  }
  PathCursor cursor(segments_);
  const float pathLength = cursor.PathLength();
  if (!(pathLength > 0.0f) || !std::isfinite(pathLength)) {
    // One point, or all on one: the head stands at the first.
    const math::Vec3 first = segments_->empty() ? path_.GetPoint(0)->Value() : segments_->front().position;
    PlaceHead(first, head_.Empty() ? math::Vec3{} : head_.Front()->velocity);
    return;
  }
  const float len = to - from;
  // PlaceHead isn't reached from here, so the head neither moves nor ages and its batch keeps what
  // it held.
  if (!(len > 0.0f) || !std::isfinite(len) || !std::isfinite(from)) return;

  // The stretch of path one texture covers: a width of 20 with an aspect of 4 gives 80, so a point
  // 200 behind the end gets v = 2.5. Without a usable length v stays 0 throughout.
  const float textureLength = float(width_profile_.width.Value()) * line_appearance_.FrameAspect();
  const bool repeats = textureLength > 0.0f && std::isfinite(textureLength);
  const uint32_t color = line_appearance_.Colour().Color().Value();
  math::Vec3 p, t;
  cursor.Advance(from, p, t);
  t = math::Normalize(t);
  // The first pair stands at the tail, where d is the whole length. As v counts down to 0 at the
  // far end, the texture travels with the end of the stretch.
  LineVertexPair P = StripPair(p, t, GetWidthAt(len), color, GetAlphaAt(len) / 255.0f,
                               repeats ? len / textureLength : 0.0f);

  const int32_t count = cursor.CountSegmentsSpanned(len);
  if (count < 1) return;
  strip->Reserve(count);
  if (!strip->Lock()) return;
  const int32_t capacity = strip->Capacity();
  int32_t written = 0;
  float d = len;
  {
    // Past the frame's drawn area the strip's quads cover nothing. Counted
    // before the head's.
    DrawnQuads area(strip_share_, line_appearance_.QuadDraws());
    // StepToNextPoint lowers d as it moves p and t on, which is what ends the loop; both are left
    // at the far end for the head.
    while (d > 0.0f) {
      cursor.StepToNextPoint(d, p, t);
      // Beyond what a batch holds the walk goes on only for the head.
      if (written >= capacity) continue;
      LineVertexPair C;
      C.centre = p;
      C.tangent = t;
      C.color = color;
      C.alpha = GetAlphaAt(d) / 255.0f;
      C.along = repeats ? d / textureLength : 0.0f;
      BuildStripQuad(strip->Quad(written), P, GetWidthAt(d), C);
      KeepIfDrawn(area, strip->Quad(written));
      // Carries over the edges BuildStripQuad has just worked out, so that neighbouring quads
      // share them and the strip has no gaps.
      P = C;
      ++written;
    }
    strip->Unlock();
    strip->SetQuadCount(written);
    // Must follow SetQuadCount, because it reads the batch's count to decide whether the multiply
    // needs room.
    line_appearance_.FitPasses(area, mech_, kStripBatch);
  }

  // Side runs along the normal and forward along the tangent: heading (1, 0, 0) with side 10 and
  // forward 5, the head sits at the end plus (5, 10, 0).
  const float side = side_offset_.Value(), forward = forward_offset_.Value();
  PlaceHead({p.x - t.y * side + t.x * forward, p.y + t.x * side + t.y * forward, p.z + t.z * forward}, t);
}

// Each level writes its header and own fields, then its base's whole record, so a growing or
// sliding line's fields come ahead of these. LoadFields must keep the same order.
void TPX_StaticLineCtrl::SaveRecord(ArchiveHolder& ar) const {
  ar.WriteRecordHeader(kClassName, kVersion);
  ar->WriteUInt(width_profile_.width.Value());
  WriteAgeEnvelope(ar, width_profile_.envelope);
  WriteAgeEnvelope(ar, alpha_envelope_);
  TPX_LineCtrl::SaveRecord(ar);
}

void TPX_StaticLineCtrl::LoadFields(ArchiveHolder& ar, uint32_t) {
  width_profile_.width.SetValue(ar.Read<uint32_t>());
  ReadAgeEnvelope(ar, width_profile_.envelope);
  ReadAgeEnvelope(ar, alpha_envelope_);
  TPX_LineCtrl::LoadRecord(ar);
}
