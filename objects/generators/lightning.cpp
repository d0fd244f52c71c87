/*
 * Turns a grown bolt tree into the quads of three layers, each frame in the brightness the time
 * line gives. Update keeps the clock, has GenerateBolt grow a new tree at the first frame of a
 * period that is not off, and then runs BuildBoltQuads. That sizes and locks the layers, fills the
 * shared writer_ and starts WriteBranchQuads, which recurses through the branches and takes its
 * quad indices from the writer's counters. The counts Grow returns set the layer sizes, so the
 * growing and the writing must agree on the number of quads. The record functions keep one field
 * order and still accept version 1.
 */
#include "objects/generators/lightning.h"

#include <cmath>

#include "document/archive_holder.h"
#include "document/numeric_helpers.h"
#include "objects/generators/particles_obj.h"
#include "scene/timing/legacy_time_line.h"
#include "scene/timing/time_line.h"

namespace {

// The end tip reaches this far past the last point, in core widths.
constexpr float kEndTip = 0.7f;

void SetUvs(QuadVertices& q, float u0, float v0, float u1, float v1, float u2, float v2, float u3, float v3) {
  q[0].u = u0, q[0].v = v0;
  q[1].u = u1, q[1].v = v1;
  q[2].u = u2, q[2].v = v2;
  q[3].u = u3, q[3].v = v3;
}

// Corners 0 and 1 lie at a quad's start and 2 and 3 at its end, so two different colours give a
// gradient along the strip.
void SetColours(QuadVertices& q, uint32_t first, uint32_t second) {
  q[0].diffuse = q[1].diffuse = first;
  q[2].diffuse = q[3].diffuse = second;
}

// The end corners of one strip and the start corners of the next meet
// half way.
void Weld(QuadVertices& a, QuadVertices& b) {
  // Corner 2 + i of one strip pairs with corner i of the next, which keeps the two sides apart.
  // Positions alone change; texture coordinates and colours stay as set.
  for (size_t i = 0; i < 2; ++i) {
    DX_V::PCT& end = a[2 + i];
    DX_V::PCT& start = b[i];
    const float x = (end.x + start.x) / 2.0f, y = (end.y + start.y) / 2.0f, z = (end.z + start.z) / 2.0f;
    end.x = start.x = x;
    end.y = start.y = y;
    end.z = start.z = z;
  }
}

}  // namespace

ZQ_LightningGN::ZQ_LightningGN() {
  displacement_.SetScaleOffset(0.004f, 0.0f);
  branch_length_.SetScaleOffset(0.01f, 0.0f);
  branch_angle_.SetScaleOffset(0.015707964f, 0.0f);
  taper_.SetScaleOffset(-0.01f, 1.0f);
  flicker_.SetScaleOffset(0.01f, 0.0f);
}

void ZQ_LightningGN::AttachRenderObject(ZQ_ParticlesObj* object) {
  ZQ_TexParticleGenerator::AttachRenderObject(object);
  // Room comes before the first growth. That growth leaves armed_ as it is, so an unarmed
  // generator grows again at its first Update that is not off.
  grower_.Reserve();
  GenerateBolt();
  PrepareRenderTarget();
  if (object) object->SetLayerCount(3);
}

void ZQ_LightningGN::Stop() {
  // Swapping with an empty list gives the memory back, where clear() would keep the capacity.
  BoltList().swap(bolt_);
  grower_.Release();
  slot_grant_.Reset();
  counts_ = BoltCounts();
  armed_ = false;
  ZQ_StringGenerator::Stop();
}

void ZQ_LightningGN::GenerateBolt() {
  BoltDraws draws;
  // Reseeding at every call is what makes the bolt repeat: a generator left running would give
  // each period a different one.
  if (random_flag_.Value() == 0) {
    bolt_rand_ = plat::SeededRand(seed_.Value());
    draws.own = &bolt_rand_;
  }
  BoltShape shape;
  shape.start = StartPoint().Value();
  shape.end = EndPoint().Value();
  shape.iterations = iterations_.Value();
  shape.displacement = displacement_.Result();
  shape.branchLength = branch_length_.Result();
  shape.branchAngle = branch_angle_.Result();
  shape.taper = taper_.Result();
  // The levels' slots from the document's budget, the first level first.
  constexpr uint32_t kSlots = BoltGrower::kMaxSlots;
  // Each level needs the one above it to hang from, so a zero count also zeroes the levels below
  // and nothing is asked of the budget for them.
  const uint32_t b = std::min(branches_.Value(), kSlots);
  const uint32_t n = b == 0 ? 0 : std::min(sub_branches_.Value(), kSlots);
  const uint32_t m = n == 0 ? 0 : std::min(twigs_.Value(), kSlots);
  uint64_t left = slot_grant_.Allow(DocumentBudget::Pool::BranchSlots, uint64_t(b) + n + m);
  auto take = [&left](uint32_t wanted) {
    const uint32_t got = uint32_t(std::min<uint64_t>(wanted, left));
    left -= got;
    return got;
  };
  // The order of these calls is the priority. With 10, 20 and 30 wanted and 25 granted, the
  // branches get 10, the sub-branches 15 and the twigs none.
  shape.branches = take(b);
  shape.subBranches = take(n);
  shape.twigs = take(m);
  counts_ = grower_.Grow(shape, bolt_, draws);
}

void ZQ_LightningGN::Update(double t, ZQ_ParticlesObj& object) {
  last_time_ = t;
  const TPX_Timing* line = Timing().Current();
  // Without a time line the bolt counts as permanently on, so it grows once and stays until Stop
  // clears the flag.
  const int32_t state = line ? line->GetState() : TPX_Timing::kOn;
  if (state == TPX_Timing::kOff) {
    armed_ = false;
  } else if (!armed_) {
    GenerateBolt();
    armed_ = true;
  }
  BuildBoltQuads(object);
}

bool ZQ_LightningGN::CanDraw() const {
  return MaxGlowReady() && HasFrame(0) && TextureSets().front().width > 0;
}

void ZQ_LightningGN::Draw(ZQ_ABRender& layer, ZQ_ParticlesObj& object) {
  if (!CanDraw()) return;
  DrawMaxGlowOfFirstSet(layer, object);
}

// --- brightness ----------------------------------------------------------------------

ZQ_LightningGN::Brightness ZQ_LightningGN::BrightnessNow() const {
  const TPX_Timing* line = Timing().Current();
  Brightness b{line ? line->GetState() : TPX_Timing::kOn, line ? double(line->GetValue()) : 1.0, 1.0};
  if (b.state == TPX_Timing::kOn) {
    const double n = OctaveNoise1D(4, last_time_ * 1000.0, 75.0, 0.5);
    // Deeper flicker only takes light away for noise between -1 and 1: at flicker 0.5, noise 1
    // gives 0.5, noise 0 gives 0.75 and noise -1 gives 1.
    b.on = 1.0 - (n + 1.0) * double(flicker_.Result()) * 0.5;
  }
  return b;
}

double ZQ_LightningGN::IntensityOf(const Brightness& b, float ramp) {
  switch (b.state) {
    case TPX_Timing::kFadingOut:
      return b.value * b.value;
    case TPX_Timing::kOn:
      return b.on;
    case TPX_Timing::kFadingIn:
      // Lit from the start (ramp 1) towards the end as the value rises.
      return b.value > 1.0 - double(ramp) ? 1.0 : (b.value + double(ramp) - 0.666) * 3.0;
    default:
      return b.value;
  }
}

double ZQ_LightningGN::Intensity(float ramp) const { return IntensityOf(BrightnessNow(), ramp); }

// --- quads ---------------------------------------------------------------------------

void ZQ_LightningGN::BuildBoltQuads(ZQ_ParticlesObj& object) {
  if (object.LayerCount() < 3) return;
  // Without a texture of a size the strips cannot be mapped: nothing shows.
  const bool textured = HasFrame(0) && TextureSets().front().width > 0 && !bolt_.empty();
  const BoltCounts none;
  const BoltCounts& c = textured ? counts_ : none;
  // The layers are resized even when nothing can be shown, since zero counts are what remove the
  // last frame's quads.
  object.ResizeLayer(0, c.Layer0());
  object.ResizeLayer(1, c.Layer1());
  object.ResizeLayer(2, c.Layer2());
  if (!textured) return;
  if (!object.LockLayer(0)) return;
  if (!object.LockLayers(1, 2)) {
    // Layer 0 is already locked here and must not stay so when the other two fail.
    object.UnlockLayer(0);
    return;
  }
  const TextureSet& set = TextureSets().front();
  writer_.object = &object;
  // The counters restart each frame and run on through all recursion levels, so no two branches
  // write the same quad.
  writer_.next[0] = writer_.next[1] = writer_.next[2] = 0;
  writer_.aspect = float(set.height) / float(set.width);
  writer_.brightness = BrightnessNow();
  WriteBranchQuads(bolt_, 0.0f);
  writer_.object = nullptr;
  object.UnlockLayer(0);
  object.UnlockLayers(1, 2);
}

// Core and glow share direction and length and differ in width alone. The advance counts core
// widths: 50 pixels at core 10 and end width 1 give 5, which a texture aspect of 0.5 turns into
// 2.5 in u.
ZQ_LightningGN::Strips ZQ_LightningGN::SegmentQuads(const BoltPoint& from, const BoltPoint& to) const {
  const math::Vec3 d = to.position - from.position;
  const float length = math::Length(d);
  const float core = float(bolt_width_.Value()), glow = float(glow_width_.Value());
  Strips s;
  s.core = BuildSegmentQuad(from.position, d, length, core * from.width, core * to.width);
  s.glow = BuildSegmentQuad(from.position, d, length, glow * from.width, glow * to.width);
  // A bolt of no width maps the texture as one of width 1.
  s.advance = length / (core > 0.0f ? core : 1.0f) * to.width;
  return s;
}

// Writes one line and, by recursion, its branches. A list of h points gives two caps, a start tip,
// h - 1 core and glow strips and, from three points on, an end tip, matching what BuildBranch
// counts. Changing one side requires changing the other.
void ZQ_LightningGN::WriteBranchQuads(const BoltList& list, float u) {
  if (list.size() < 2) return;
  ZQ_ParticlesObj& object = *writer_.object;
  int32_t* next = writer_.next;
  const float aspect = writer_.aspect;
  const uint32_t firstRef = Colour().Color().Value(), secondRef = SecondColour().Color().Value();
  const double firstAlpha = Colour().Alpha() / 255.0, secondAlpha = SecondColour().Alpha() / 255.0;
  auto c1 = [&](float ramp) { return ColorToArgb(firstRef, firstAlpha * IntensityOf(writer_.brightness, ramp)); };
  auto c2 = [&](float ramp) { return ColorToArgb(secondRef, secondAlpha * IntensityOf(writer_.brightness, ramp)); };
  // The tips fade to the same colour at alpha 0, so the hue does not shift along them.
  const uint32_t clear = ColorToArgb(firstRef, 0.0);
  const float core = float(bolt_width_.Value()), glow = float(glow_width_.Value());

  // End caps.
  for (const BoltPoint* p : {&list.front(), &list.back()}) {
    const float side = p->width * glow;
    QuadVertices q = BuildSpriteQuad(p->position.x, p->position.y, p->position.z, side, side);
    const uint32_t c = c2(p->ramp);
    SetColours(q, c, c);
    object.SetQuad(2, next[2]++, q);
  }
  // The segment loop visits the branches of each segment's far point, which leaves out the first
  // point; its branches are written here.
  if (!list.front().children.empty()) WriteBranchQuads(list.front().children, 0.0f);

  // The start tip, fading backwards from the first point.
  {
    const BoltPoint& i = list[0];
    const BoltPoint& j = list[1];
    const float w = core * i.width;
    // The tip points from the second point back past the first, so its sides are swapped and v
    // runs opposite to that of the strips.
    QuadVertices q = BuildSegmentQuad(i.position, math::Normalize(i.position - j.position) * (w / 2.0f), w / 2.0f, w, w);
    SetUvs(q, u, 0.0f, u, 1.0f, u + 0.5f * aspect, 0.0f, u + 0.5f * aspect, 1.0f);
    SetColours(q, c1(i.ramp), clear);
    object.SetQuad(0, next[0]++, q);
  }

  const size_t last = list.size() - 1;
  // One strip is held back until the next is built, because welding moves corners of both; a strip
  // is stored only after its far end is final.
  Strips current = SegmentQuads(list[0], list[1]);
  for (size_t s = 0; s < last; ++s) {
    const BoltPoint& i = list[s];
    const BoltPoint& j = list[s + 1];
    if (!j.children.empty()) WriteBranchQuads(j.children, 0.0f);
    const float u1 = u + aspect * current.advance;
    SetUvs(current.core, u, 1.0f, u, 0.0f, u1, 1.0f, u1, 0.0f);
    SetUvs(current.glow, u, 1.0f, u, 0.0f, u1, 1.0f, u1, 0.0f);
    const uint32_t coreColour = c1(i.ramp), glowColour = c2(i.ramp);
    SetColours(current.core, coreColour, coreColour);
    SetColours(current.glow, glowColour, glowColour);
    u = u1;
    Strips following{};
    if (s + 1 < last) {
      const BoltPoint& k = list[s + 2];
      following = SegmentQuads(j, k);
      Weld(current.core, following.core);
      Weld(current.glow, following.glow);
      // Here k is the last point. A line of two points never gets here and has no end tip.
      if (s + 2 == last) {
        // The end tip, fading on past the last point.
        const float w = core * k.width;
        QuadVertices q = BuildSegmentQuad(k.position, math::Normalize(k.position - j.position) * (kEndTip * w),
                                          kEndTip * w, w, w);
        // u already stands at the start of the last strip, so adding that strip's advance
        // continues the texture where it ends.
        const float t = u + aspect * following.advance;
        SetUvs(q, t, 1.0f, t, 0.0f, t + kEndTip * aspect, 1.0f, t + kEndTip * aspect, 0.0f);
        // The last strip takes its colour from j as well, so the tip joins it without a change in
        // brightness.
        SetColours(q, c1(j.ramp), clear);
        object.SetQuad(0, next[0]++, q);
      }
    }
    object.SetQuad(0, next[0]++, current.core);
    object.SetQuad(1, next[1]++, current.glow);
    current = following;
  }
}

// --- record ------------------------------------------------------------------------

void ZQ_LightningGN::SaveRecord(ArchiveHolder& ar) const {
  // The order of these writes is the format, and LoadFields must read the same one. Scaled
  // parameters are stored as their whole values, not their results.
  ar.WriteRecordHeader(kClassName, kVersion);
  ar->WriteUInt(bolt_width_.Value());
  ar->WriteUInt(iterations_.Value());
  ar->WriteUInt(displacement_.Value());
  ar->WriteUInt(seed_.Value());
  ar->WriteUInt(branch_length_.Value());
  ar->WriteUInt(branch_angle_.Value());
  ar->WriteUInt(taper_.Value());
  ar->WriteUInt(branches_.Value());
  ar->WriteUInt(sub_branches_.Value());
  ar->WriteUInt(twigs_.Value());
  ar->WriteUInt(flicker_.Value());
  ar->WriteUInt(glow_width_.Value());
  ar->WriteInt(random_flag_.Value());
  ZQ_StringGenerator::SaveRecord(ar);
}

void ZQ_LightningGN::LoadFields(ArchiveHolder& ar, uint32_t version) {
  bolt_width_.Store(ar.Read<uint32_t>());
  iterations_.Store(ar.Read<uint32_t>());
  displacement_.SetValue(ar.Read<uint32_t>());
  seed_.Store(ar.Read<uint32_t>());
  for (UINTSclaleTo<float>* p : {&branch_length_, &branch_angle_, &taper_}) p->SetValue(ar.Read<uint32_t>());
  for (MediaParamT<unsigned>* p : {&branches_, &sub_branches_, &twigs_}) p->Store(ar.Read<uint32_t>());
  // Version 1 kept its random line's lengths here, in milliseconds.
  uint32_t legacy[7] = {};
  // All seven values are read though only five are used, otherwise the fields after them would be
  // read from the wrong place.
  if (version == 1)
    for (uint32_t& l : legacy) l = ar.Read<uint32_t>();
  flicker_.SetValue(ar.Read<uint32_t>());
  glow_width_.Store(ar.Read<uint32_t>());
  random_flag_.Store(ar.Read<int32_t>());
  ZQ_StringGenerator::LoadRecord(ar);
  // Dividing by 10 turns milliseconds into hundredths of a second and drops the rest: 1234 becomes
  // 123. The on time has one length for both bounds, the off time a range.
  if (version == 1) {
    // Over the line the base record read.
    AttachLegacyTimeLine(Timing(), {.onLow = legacy[2] / 10,
                                    .onHigh = legacy[2] / 10,
                                    .offLow = legacy[3] / 10,
                                    .offHigh = legacy[4] / 10,
                                    .fadeIn = legacy[0] / 10,
                                    .fadeOut = legacy[1] / 10});
  }
}
