/*
 * Builds a fan of quads around the object's position and draws it through the masked pass. Each
 * update advances the clock, turns it into a rotation matrix and rewrites the quads of layer 0
 * from that matrix, the seed and the time line. The number of rays is what the document's budget
 * grants, and the share goes back on stop. Attaching builds a first fan, so there are quads before
 * the first update.
 */
#include "objects/generators/radial_rays.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "document/archive_holder.h"
#include "document/numeric_helpers.h"
#include "objects/generators/particles_obj.h"
#include "scene/timing/time_line.h"

namespace {

constexpr double kTurn = 2.0 * std::numbers::pi;

// Inset from the texture's edges, so that a clamped lookup never reaches
// the border.
constexpr float kUv[4][2] = {{0.01f, 0.99f}, {0.01f, 0.01f}, {0.99f, 0.99f}, {0.99f, 0.01f}};

// Scales a draw so that 32767 becomes 1.
float Unit(plat::SeededRand& r) { return static_cast<float>(r.Next()) / 32767.0f; }

}  // namespace

ZQ_RadialRays::ZQ_RadialRays() {
  rotation_speed_.SetScaleOffset(0.02f, 0.0f);
  rotation_speed_.SetValue(1u);
  swing_amplitude_.SetScaleOffset(0.02f, 0.0f);
}

// The base attach and the layer count must come before BuildRays, which reads the stored object
// and gives up when it has no layer. With a null object nothing is built.
void ZQ_RadialRays::AttachRenderObject(ZQ_ParticlesObj* object) {
  ZQ_StaticGenerator::AttachRenderObject(object);
  PrepareRenderTarget();
  if (object) object->SetLayerCount(1);
  BuildRays();
}

void ZQ_RadialRays::Stop() {
  ray_grant_.Reset();
  ZQ_StaticGenerator::Stop();
}

// The clock's time is used as an angle: 7.0 becomes 7.0 - 6.2832 = 0.7168. In mode 2 that angle
// drives a sine, so an amplitude stored as 50 swings the fan between -1 and 1 rad.
double ZQ_RadialRays::RotationAngle() const {
  // Whole turns go in double: days of turning keep the angle's precision
  // once it is a float.
  const double a = std::fmod(rotation_speed_.Elapsed(), kTurn);
  switch (rotation_mode_.Value()) {
    case 1:
      return -a;
    case 2:
      return std::sin(a) * double(swing_amplitude_.Result());
    default:
      return a;
  }
}

void ZQ_RadialRays::Update(double t, ZQ_ParticlesObj&) {
  rotation_speed_.Advance(t);
  rotation_ = math::RotationZ(static_cast<float>(RotationAngle()));
  BuildRays();
}

void ZQ_RadialRays::BuildRays() {
  ZQ_ParticlesObj* object = RenderObject();
  if (!object || object->LayerCount() < 1) return;
  const bool jitter = jitter_switch_.Value() != 0;
  // Reseeding on each build replays the same numbers, so a ray keeps its length and gap from frame
  // to frame instead of flickering.
  if (jitter) jitter_rand_ = plat::SeededRand(seed_.Value());
  // The grant may be lower than the count asked for. The spacing below divides by the granted n,
  // so an evenly spaced fan still closes the full circle.
  const int32_t n = int32_t(ray_grant_.Allow(DocumentBudget::Pool::Rays, std::min(ray_count_.Value(), kMaxRays)));
  // Resized before the early return, so a count of 0 also clears the rays of the last build.
  object->ResizeLayer(0, n);
  if (n == 0 || !object->LockLayer(0)) return;

  float length = DocumentBudget::ClampSize(float(ray_length_.Value()));
  float width = DocumentBudget::ClampSize(float(ray_width_.Value()));
  int32_t alpha = Colour().Alpha();
  // Values above 100 would make lengths and alphas negative.
  const float least = std::clamp(jitter_.Result(), 0.0f, 1.0f);
  const float floor = std::clamp(fade_floor_.Result(), 0.0f, 1.0f);
  const TPX_Timing* line = Timing().Current();
  const float value = line ? line->GetValue() : 1.0f;
  // Maps time-line values 0 to 1 onto floor to 1: a fade floor stored as 80 gives 0.2, and a
  // time-line value of 0.5 then gives 0.5 * 0.8 + 0.2 = 0.6.
  const float g = value * (1.0f - floor) + floor;
  switch (Timing().Effect().Value()) {
    case 0:
      length *= g;
      width *= g;
      break;
    case 1:
      alpha = int32_t(float(alpha) * g);
      break;
    default:
      break;
  }
  const uint32_t colour = ColorToArgb(Colour().Color().Value(), double(alpha) / 255.0);
  const math::Vec3 centre = Position().Value();
  math::Vec3 d = math::TransformCoord(math::Vec3(length, 0.0f, 0.0f), rotation_);
  const float s = static_cast<float>(kTurn / double(n));
  math::Matrix turn = math::RotationZ(s);
  for (int32_t i = 0; i < n; ++i) {
    // With jitter each ray takes two numbers, first its length and then its gap. Changing that
    // order or count would change the look of the fan a stored seed produces.
    const float b = jitter ? Unit(jitter_rand_) * (1.0f - least) + least : 1.0f;
    // Rotation keeps the length of d, so length * b is the true length of d * b, as
    // BuildSegmentQuad needs for its normal. The width shrinks by the same factor.
    QuadVertices q = BuildSegmentQuad(centre, d * b, length * b, width * b, width * b);
    for (size_t k = 0; k < 4; ++k) {
      q[k].u = kUv[k][0];
      q[k].v = kUv[k][1];
      q[k].diffuse = colour;
    }
    // The gap lies between least * s and (2 - least) * s, centred on s. With 4 rays and least 0.5,
    // s is 90 degrees and the gaps run from 45 to 135.
    if (jitter) turn = math::RotationZ(Unit(jitter_rand_) * ((2.0f - least) * s - least * s) + least * s);
    d = math::TransformCoord(d, turn);
    object->SetQuad(0, i, q);
  }
  object->UnlockLayer(0);
}

void ZQ_RadialRays::Draw(ZQ_ABRender& layer, ZQ_ParticlesObj& object) {
  const int32_t index = texture_index_.Value();
  const std::vector<TextureSet>& sets = TextureSets();
  if (index < 0 || size_t(index) >= sets.size()) return;
  DrawMasked(layer, object, sets[size_t(index)].CurrentTexture());
}

// LoadFields reads these values back by position, with the base record last; both must change
// together.
void ZQ_RadialRays::SaveRecord(ArchiveHolder& ar) const {
  ar.WriteRecordHeader(kClassName, kVersion);
  ar->WriteUInt(ray_length_.Value());
  ar->WriteUInt(ray_width_.Value());
  ar->WriteUInt(ray_count_.Value());
  ar->WriteInt(texture_index_.Value());
  ar->WriteInt(jitter_switch_.Value());
  ar->WriteUInt(seed_.Value());
  ar->WriteUInt(jitter_.Value());
  ar->WriteUInt(rotation_speed_.Value());
  ar->WriteInt(rotation_mode_.Value());
  ar->WriteUInt(fade_floor_.Value());
  ar->WriteUInt(swing_amplitude_.Value());
  ZQ_StaticGenerator::SaveRecord(ar);
}

void ZQ_RadialRays::LoadFields(ArchiveHolder& ar, uint32_t) {
  uint32_t v = 0;
  for (MediaParamT<unsigned>* p : {&ray_length_, &ray_width_, &ray_count_}) {
    ar->ReadUInt(v);
    p->Store(v);
  }
  texture_index_.Store(ar.Read<int32_t>());
  jitter_switch_.Store(ar.Read<int32_t>());
  ar->ReadUInt(v);
  seed_.Store(v);
  ar->ReadUInt(v);
  jitter_.SetValue(v);
  ar->ReadUInt(v);
  // Stored quietly; the running copy computes its speed.
  rotation_speed_.Store(v);
  rotation_mode_.Store(ar.Read<int32_t>());
  // The cast gives both list elements one pointer type, without which the braced list has no
  // deducible type.
  for (UINTSclaleTo<float>* p : {static_cast<UINTSclaleTo<float>*>(&fade_floor_), &swing_amplitude_}) {
    ar->ReadUInt(v);
    p->SetValue(v);
  }
  ZQ_StaticGenerator::LoadRecord(ar);
}
