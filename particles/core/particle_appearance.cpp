#include "particles/core/particle_appearance.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <type_traits>
#include <utility>

#include "document/archive_holder.h"
#include "document/numeric_helpers.h"
#include "scene/resman/doc_res_manager.h"
#include "particles/core/particle_effect.h"
#include "particles/core/particle_system.h"
#include "platform/gfx/effect.h"
#include "platform/random.h"
#include "scene/layer/ab_render.h"
#include "scene/layer/zq_2d_light.h"
#include "scene/render/current_device.h"
#include "scene/render/pass_budget.h"
#include "scene/render/render_context.h"
#include "scene/resman/document_budget.h"

namespace {

constexpr double kTwoPi = 6.283185307179586;

float Unit() { return static_cast<float>(plat::Rand()) / 32767.0f; }

template <class P>
void ReadStored(ArchiveHolder& ar, P& param) {
  param.Store(ar.Read<std::remove_cvref_t<decltype(param.Value())>>());
}

// Told only when it changes.
void ReadNotified(ArchiveHolder& ar, MediaParamTB<unsigned>& param) { param.SetValue(ar.Read<uint32_t>()); }

void ReadEnvelopeEdges(ArchiveHolder& ar, AgeEnvelope& e) {
  ReadNotified(ar, e.RiseEnd());
  ReadNotified(ar, e.FallStart());
}

// A jitter and an envelope's values, read once for a fill.
struct Shaping {
  Shaping(const UINTSclaleTo<float>& jitter, const AgeEnvelope& e)
      : jitter(jitter.Result()),
        rise(e.RiseEnd().Result()),
        fall(e.FallStart().Result()),
        start(e.StartLevel().Result()),
        end(e.EndLevel().Result()) {}
  float jitter, rise, fall, start, end;
};

// The envelope factor at life fraction f of a value base.
inline float EnvelopeFactor(const Shaping& e, float f, float base) {
  return EnvelopeFactorOf(e.rise, e.fall, e.start, e.end, f) * base;
}

// f = age / lifetime in [0, 1]: a particle ended during its staggered
// advance is drawn once past its life, and a lifetime may be infinite.
inline float LifeFraction(const Particle& p, float lifetime) {
  const float f = p.Age() / lifetime;
  if (!(f > 0.0f)) return 0.0f;
  return f > 1.0f ? 1.0f : f;
}

// A factor shaped by jitter and envelope at the particle's lifetime.
inline float ShapedFactor(const Particle& p, int index, const Shaping& shaping, float lifetime) {
  const float base = (1.0f - shaping.jitter * p.channels[index]) * p.factors[index];
  if (!(lifetime > 0.0f)) return base;
  return EnvelopeFactor(shaping, LifeFraction(p, lifetime), base);
}

// Four floats side by side, for the quad's arithmetic: each lane computes
// what the scalar code would, in the same order. Lane 3 of a point is 0.
using F4 = float __attribute__((vector_size(16)));
using I4 = int32_t __attribute__((vector_size(16)));

inline F4 Point(const math::Vec3& v) { return F4{v.x, v.y, v.z, 0.0f}; }

// An axis vector (length, 0, 0) or (0, length, 0) through m as
// TransformCoord takes it: row is the matrix row the axis picks.
inline F4 AxisThrough(float length, const float (&row)[4], const math::Matrix& m) {
  const F4 r{row[0], row[1], row[2], row[3]};
  const F4 t{m.m[3][0], m.m[3][1], m.m[3][2], m.m[3][3]};
  F4 v = length * r + t;
  // Unless w is 1 or 0 (either sign): asked of its bits, the same test as
  // two float compares and a few instructions fewer for every axis.
  const uint32_t w = std::bit_cast<uint32_t>(v[3]);
  if (w != 0x3F800000u && (w & 0x7FFFFFFFu) != 0) v /= v[3];
  v[3] = 0.0f;
  return v;
}

// All ones in the lanes that are finite numbers.
inline I4 FiniteLanes(F4 v) { return ((I4)v & 0x7FFFFFFF) < 0x7F800000; }
// The magnitudes of the lanes.
inline F4 Abs(F4 v) { return (F4)((I4)v & 0x7FFFFFFF); }
// std::min and std::max lane by lane.
inline F4 Min(F4 a, F4 b) { return b < a ? b : a; }
inline F4 Max(F4 a, F4 b) { return a < b ? b : a; }
// DocumentBudget::Within lane by lane.
inline F4 Within(F4 v, F4 bound) { return Min(Max(v, -bound), bound); }

// The alpha byte of PackVertexColor: opacity x factor, rounded, clamped.
inline uint8_t AlphaByte(uint8_t opacity, float factor) {
  if (!std::isfinite(factor)) return 0;
  const double a = opacity * static_cast<double>(factor) / 255.0;
  if (a >= 1.0) return 255;
  if (a <= 0.0) return 0;
  return static_cast<uint8_t>(static_cast<int>(a * 255.0 + 0.5));
}

void CopyEnvelope(AgeEnvelope& to, const AgeEnvelope& from) { to.Assign(from); }

void CopyOscillation(OscillationSettings& to, const OscillationSettings& from) {
  to.Amplitude().SetValue(from.Amplitude().Value());
  to.Frequency().SetValue(from.Frequency().Value());
  to.Mode().SetValue(from.Mode().Value());
}

ZQ_HLSLEffectFile ModuleEffect(int32_t id) { return ZQ_HLSLEffectFile(id, tpx_string(particle_fx::kModule)); }

// Pixels of a target in screens of the back buffer (1 x 1 before there is one).
double ScreensOf(uint32_t width, uint32_t height) {
  const gfx::SurfaceDesc back = GetBackBufferDesc();
  const double screen = back.width > 0 && back.height > 0 ? double(back.width) * double(back.height) : 1.0;
  return double(width) * double(height) / screen;
}

// A picture laid over the slide with one screen quad, in screens; one that
// reads the slide drawn so far takes it first, into the slide's capture.
double LaidOverScreens(bool readsSlide) {
  if (!readsSlide) return 1.0;
  const CaptureSizeRequest& capture = GetCaptureSizeRequest();
  const double picture = ScreensOf(capture.factor * capture.width, capture.factor * capture.height);
  return 1.0 + (picture > 0.0 ? picture : 1.0);
}

// A render-context extent as pixels; 0 when it is not a usable number.
uint32_t Pixels(float extent) {
  if (!(extent >= 1.0f)) return 0;
  return extent >= 16384.0f ? 16384u : static_cast<uint32_t>(extent);
}

}  // namespace

ParticleAppearance::ParticleAppearance() {
  texture_clock_.SetScaleOffset(0.01f, 0.0f);
  size_jitter_.SetScaleOffset(0.01f, 0.0f);
  alpha_jitter_.SetScaleOffset(0.01f, 0.0f);
  rotation_clock_.SetScaleOffset(0.05f, 0.0f);
  rotation_clock_.SetValue(0u);
  glow_brightness_.SetScaleOffset(0.02f, 0.0f);
  glow_brightness_.SetValue(100u);
  gravity_.SetScaleOffset(5.0f, 0.0f);
  air_resistance_.SetScaleOffset(0.01f, 0.0f);
  blur_.reductionPercent.Store(50u);
}

ParticleAppearance::ParticleAppearance(const ParticleAppearance& o)
    : texture_name_(o.texture_name_),
      image_set_(o.image_set_),
      effect_link_(o.effect_link_),
      texture_clock_(o.texture_clock_),
      reverse_frames_(o.reverse_frames_),
      vertical_flip_(o.vertical_flip_),
      horizontal_flip_(o.horizontal_flip_),
      colour_(o.colour_),
      size_(o.size_),
      size_envelope_(o.size_envelope_),
      size_jitter_(o.size_jitter_),
      alpha_envelope_(o.alpha_envelope_),
      alpha_jitter_(o.alpha_jitter_),
      spin_direction_(o.spin_direction_),
      rotation_clock_(o.rotation_clock_),
      spin_jitter_(o.spin_jitter_),
      blend_mode_(o.blend_mode_),
      rotation_mode_(o.rotation_mode_),
      initial_angle_(o.initial_angle_),
      angle_spread_(o.angle_spread_),
      glow_mode_(o.glow_mode_),
      glow_colour_(o.glow_colour_),
      glow_brightness_(o.glow_brightness_),
      glow_blur_passes_(o.glow_blur_passes_),
      alpha_oscillation_(o.alpha_oscillation_),
      size_oscillation_(o.size_oscillation_),
      flags_(o.flags_),
      gravity_direction_(o.gravity_direction_),
      gravity_(o.gravity_),
      air_resistance_(o.air_resistance_),
      direction_offset_oscillation_(o.direction_offset_oscillation_),
      normal_offset_oscillation_(o.normal_offset_oscillation_) {
  blur_.reductionPercent.Store(o.blur_.reductionPercent.Value());
}

ParticleAppearance::~ParticleAppearance() = default;

void ParticleAppearance::Assign(const ParticleAppearance& o) {
  texture_name_.SetValue(o.texture_name_.Value());
  image_set_.SetValue(o.image_set_.Value());
  if (effect_link_.Key() != o.effect_link_.Key()) {
    effect_link_.SetKey(o.effect_link_.Key());
    effect_link_.NotifyChanged(nullptr);
  }
  texture_clock_.SetValue(o.texture_clock_.Value());
  reverse_frames_.SetValue(o.reverse_frames_.Value());
  vertical_flip_.SetValue(o.vertical_flip_.Value());
  horizontal_flip_.SetValue(o.horizontal_flip_.Value());
  colour_.Color().SetValue(o.colour_.Color().Value());
  colour_.Transparency().SetValue(o.colour_.Transparency().Value());
  size_.SetValue(o.size_.Value());
  CopyEnvelope(size_envelope_, o.size_envelope_);
  size_jitter_.SetValue(o.size_jitter_.Value());
  CopyEnvelope(alpha_envelope_, o.alpha_envelope_);
  alpha_jitter_.SetValue(o.alpha_jitter_.Value());
  spin_direction_.SetValue(o.spin_direction_.Value());
  rotation_clock_.SetValue(o.rotation_clock_.Value());
  spin_jitter_.SetValue(o.spin_jitter_.Value());
  blend_mode_.SetValue(o.blend_mode_.Value());
  rotation_mode_.SetValue(o.rotation_mode_.Value());
  initial_angle_.SetValue(o.initial_angle_.Value());
  angle_spread_.SetValue(o.angle_spread_.Value());
  glow_mode_.SetValue(o.glow_mode_.Value());
  // Its control remakes the glow targets, which only matters once they
  // have a size.
  if (blur_.reductionPercent.Value() != o.blur_.reductionPercent.Value()) {
    blur_.reductionPercent.Store(o.blur_.reductionPercent.Value());
    if (blur_.baseWidth != 0 && blur_.baseHeight != 0) blur_.reductionPercent.NotifyChanged(nullptr);
  }
  glow_colour_.SetValue(o.glow_colour_.Value());
  glow_brightness_.SetValue(o.glow_brightness_.Value());
  glow_blur_passes_.SetValue(o.glow_blur_passes_.Value());
  CopyOscillation(alpha_oscillation_, o.alpha_oscillation_);
  CopyOscillation(size_oscillation_, o.size_oscillation_);
  flags_ = o.flags_;
  gravity_direction_.SetValue(o.gravity_direction_.Value());
  gravity_.SetValue(o.gravity_.Value());
  air_resistance_.SetValue(o.air_resistance_.Value());
  CopyOscillation(direction_offset_oscillation_, o.direction_offset_oscillation_);
  CopyOscillation(normal_offset_oscillation_, o.normal_offset_oscillation_);
}

// --- record ------------------------------------------------------------------------

void ParticleAppearance::Save(ArchiveHolder& ar) const {
  WriteNamedFileLinkData(ar, image_set_.Value());
  if (ZQ_DocResManager* manager = ZQ_DocResManager::Current()) manager->AddResourceToSave(effect_link_);
  ar.WriteFileLink(effect_link_);
  ar->WriteUInt(texture_clock_.Value());
  ar->WriteInt(reverse_frames_.Value());
  ar->WriteInt(vertical_flip_.Value());
  ar->WriteInt(horizontal_flip_.Value());
  ar->WriteUInt(size_.Value());
  ar->WriteULong(colour_.Color().Value());
  ar->WriteUInt(colour_.Transparency().Value());
  ar->WriteUInt(size_envelope_.RiseEnd().Value());
  ar->WriteUInt(size_envelope_.FallStart().Value());
  ar->WriteUInt(alpha_envelope_.RiseEnd().Value());
  ar->WriteUInt(alpha_envelope_.FallStart().Value());
  ar->WriteUInt(size_jitter_.Value());
  ar->WriteUInt(alpha_jitter_.Value());
  ar->WriteInt(spin_direction_.Value());
  ar->WriteUInt(rotation_clock_.Value());
  ar->WriteUInt(spin_jitter_.Value());
  ar->WriteInt(blend_mode_.Value());
  ar->WriteUInt(size_envelope_.StartLevel().Value());
  ar->WriteUInt(size_envelope_.EndLevel().Value());
  // The alpha start level fills both places of the record.
  ar->WriteUInt(alpha_envelope_.StartLevel().Value());
  ar->WriteUInt(alpha_envelope_.StartLevel().Value());
  ar->WriteInt(rotation_mode_.Value());
  ar->WriteUInt(initial_angle_.Value());
  ar->WriteUInt(angle_spread_.Value());
  ar->WriteInt(glow_mode_.Value());
  ar->WriteUInt(blur_.reductionPercent.Value());
  ar->WriteULong(glow_colour_.Value());
  ar->WriteUInt(glow_brightness_.Value());
  ar->WriteInt(glow_blur_passes_.Value());
  ar.WriteFileLink(ModuleEffect(particle_fx::kBlurEffectId));
  alpha_oscillation_.Save(ar);
  size_oscillation_.Save(ar);
  ar->WriteULong(flags_);
  ar->WriteInt(gravity_direction_.Value());
  ar->WriteUInt(gravity_.Value());
  ar->WriteUInt(air_resistance_.Value());
  direction_offset_oscillation_.Save(ar);
  normal_offset_oscillation_.Save(ar);
}

void ParticleAppearance::Load(ArchiveHolder& ar, int32_t version) {
  ZQ_NamedFileLinkData images = image_set_.Value();
  if (version >= 7) {
    ReadNamedFileLinkData(ar, images);
  } else {
    ar.ReadImageFileLinks(images.frames);
  }
  image_set_.Store(images);
  ar.ReadFileLink(effect_link_);
  ReadStored(ar, texture_clock_);
  ReadStored(ar, reverse_frames_);
  ReadStored(ar, vertical_flip_);
  ReadStored(ar, horizontal_flip_);
  ReadStored(ar, size_);
  ReadStored(ar, colour_.Color());
  ReadNotified(ar, colour_.Transparency());
  if (version >= 2) {
    ReadEnvelopeEdges(ar, size_envelope_);
    ReadEnvelopeEdges(ar, alpha_envelope_);
    ReadNotified(ar, size_jitter_);
    ReadNotified(ar, alpha_jitter_);
    ReadStored(ar, spin_direction_);
    ReadStored(ar, rotation_clock_);
    ReadNotified(ar, spin_jitter_);
    ReadStored(ar, blend_mode_);
  }
  if (version >= 3) {
    ReadNotified(ar, size_envelope_.StartLevel());
    ReadNotified(ar, size_envelope_.EndLevel());
    ReadNotified(ar, alpha_envelope_.StartLevel());
    ReadNotified(ar, alpha_envelope_.StartLevel());
  }
  if (version >= 4) {
    ReadStored(ar, rotation_mode_);
    ReadStored(ar, initial_angle_);
    ReadStored(ar, angle_spread_);
  } else {
    // Older blocks spin whenever the rotation clock runs.
    rotation_mode_.Store(rotation_clock_.Value() != 0 ? kRotationSpinning : kRotationFixed);
    initial_angle_.Store(0u);
    angle_spread_.Store(0u);
  }
  if (version >= 5) {
    ReadStored(ar, glow_mode_);
    ReadStored(ar, blur_.reductionPercent);
    ReadStored(ar, glow_colour_);
    ReadNotified(ar, glow_brightness_);
    ReadStored(ar, glow_blur_passes_);
  }
  if (version >= 6) {
    // The blur effect is always ours.
    ZQ_FileLink3 blur;
    ar.ReadFileLink(blur);
  }
  if (version >= 8) {
    alpha_oscillation_.Load(ar);
    size_oscillation_.Load(ar);
  }
  if (version >= 9) {
    flags_ = ar.Read<uint32_t>();
    ReadStored(ar, gravity_direction_);
    ReadNotified(ar, gravity_);
    ReadNotified(ar, air_resistance_);
  }
  if (version >= 10) {
    direction_offset_oscillation_.Load(ar);
    normal_offset_oscillation_.Load(ar);
  }
}

// --- run time ------------------------------------------------------------------------

void ParticleAppearance::ReloadTextureFrames() {
  texture_frames_.clear();
  ZQ_DocResManager* manager = ZQ_DocResManager::Current();
  if (!manager) return;
  const int32_t filter = (flags_ & kFlagScaleToTexture) ? kFrameFilterDefault : kFrameFilterNone;
  const std::vector<ZQ_ImageFileLink>& links = image_set_.Value().frames;
  const size_t n = std::min(links.size(), kMaxFrameRecords);
  texture_frames_.reserve(n);
  for (size_t i = 0; i < n; ++i) texture_frames_.push_back(manager->GetTextureFrames(links[i], filter));
}

void ParticleAppearance::LoadEffects(std::span<const std::string_view> possible) {
  // A document's effect may be in a shader language this player cannot
  // compile, or lack a technique drawn here: ours stands in for it.
  effect_.Load(effect_link_, particle_fx::kEffectId, possible);
  blur_.effect.reset();
  ZQ_DocResManager* manager = ZQ_DocResManager::Current();
  if (!manager) return;
  blur_.effect = manager->GetEffect(ModuleEffect(particle_fx::kBlurEffectId));
  blur_.budget = manager->Budget();
  // Targets only for a glow that is drawn.
  if (glow_mode_.Value() >= 1) SizeGlowTargets();
}

void ParticleAppearance::ReleaseTargets() {
  blur_.Release();
  texture_clock_.ResetClock();
  rotation_clock_.ResetClock();
}

void OffscreenPictureSize(uint32_t& width, uint32_t& height) {
  const CaptureSizeRequest& request = GetCaptureSizeRequest();
  width = request.width;
  height = request.height;
  if (width == 0 || height == 0) {
    const RenderContext& context = CurrentRenderContext();
    width = Pixels(context.TargetWidth());
    height = Pixels(context.TargetHeight());
  }
  if (width == 0 || height == 0) width = height = 0;
}

void ParticleAppearance::SizeGlowTargets() {
  uint32_t w = 0, h = 0;
  OffscreenPictureSize(w, h);
  if (w == 0 || (w == blur_.baseWidth && h == blur_.baseHeight)) return;
  blur_.baseWidth = w;
  blur_.baseHeight = h;
  blur_.CreateTargets();
}

void ParticleAppearance::AdvanceTime(double t) {
  texture_clock_.Advance(t);
  rotation_clock_.Advance(t);
  const double time = texture_clock_.Elapsed();
  const bool reverse = reverse_frames_.Value() != 0;
  for (ParticleTextureFrames& f : texture_frames_) {
    if (reverse) {
      f.StepBackward(time);
    } else {
      f.StepForward(time);
    }
  }
}

void ParticleAppearance::InitParticle(ZQ_SafePtr<Particle>& particle, ZQ_SafePtr<IPR_ConstantAge> ageRoutine) const {
  if (!particle) return;
  Particle& p = *particle;
  if (ageRoutine) p.SetAgeRoutine(ageRoutine);

  const float j = spin_jitter_.Result();
  const float m = Unit() * (1.0f - j) + j;
  p.channels[1] = Unit();
  p.channels[2] = Unit();
  switch (spin_direction_.Value()) {
    case 0:
      p.channels[3] = m;
      break;
    case 1:
      p.channels[3] = -m;
      break;
    case 2:
      p.channels[3] = (plat::Rand() % 2 == 0) ? m : -m;
      break;
    default:
      break;
  }

  // Degrees from a document: the angle taken round the circle, the spread
  // at most all of it.
  const float initial = static_cast<float>(initial_angle_.Value() % 360u);
  const float s = static_cast<float>(std::min(angle_spread_.Value(), 360u));
  const float angle = initial + (Unit() * 2.0f * s - s);
  p.orientation = math::RotationZ(-angle * math::kPi / 180.0f);

  alpha_oscillation_.Attach(2, p);
  size_oscillation_.Attach(1, p);
  if (flags_ & kFlagPositionOscillations) {
    direction_offset_oscillation_.Attach(4, p);
    normal_offset_oscillation_.Attach(5, p);
  }
  if (flags_ & kFlagPhysics) {
    const float g = gravity_.Result();
    if (gravity_direction_.Value() == 1) p.acceleration = {0.0f, g, 0.0f};
    if (gravity_direction_.Value() == 2) p.acceleration = {0.0f, -g, 0.0f};
    if (air_resistance_.Result() > 0.0f) p.AddRoutine(MakeRoutine<IPR_AirResist>(air_resistance_.Result()));
  }
}

float ParticleAppearance::SizeFactor(const Particle& p) const {
  if (flags_ & kFlagSizeIsChannel) return p.channels[1];
  return ShapedFactor(p, 1, Shaping(size_jitter_, size_envelope_), p.Lifetime());
}

float ParticleAppearance::AlphaFactor(const Particle& p) const {
  if (flags_ & kFlagAlphaIsChannel) return p.channels[2];
  return ShapedFactor(p, 2, Shaping(alpha_jitter_, alpha_envelope_), p.Lifetime());
}

bool ParticleAppearance::CanDraw() const { return Effect() && CurrentTexture(); }

TextureRef ParticleAppearance::CurrentTexture() const {
  return texture_frames_.empty() ? nullptr : texture_frames_.front().CurrentTexture();
}

const char* ParticleAppearance::BlendTechnique() const {
  return blend_mode_.Value() == 1 ? particle_fx::kBlendSum : particle_fx::kBlendNormal;
}

const char* ParticleAppearance::GlowTechnique() const {
  if (glow_mode_.Value() < 1) return nullptr;
  return GlowSamplesBackground() ? particle_fx::kDrawGlowScreen : particle_fx::kDrawGlowNormal;
}

TechniqueList ParticleAppearance::TechniquesInUse() const {
  TechniqueList inUse{BlendTechnique()};
  if (const char* glow = GlowTechnique()) inUse.Add(glow);
  return inUse;
}

float ParticleAppearance::FrameAspect() const {
  if (texture_frames_.empty()) return 1.0f;
  const float a = texture_frames_.front().aspect;
  return std::isfinite(a) && a > 0.0f ? a : 1.0f;
}

void ParticleAppearance::FillBatch(const ParticleList& particles, TPX_ParticleSystemMech* mech, uint32_t size,
                                   int32_t batchIndex) const {
  if (!mech) return;
  ParticleBatch* batch = mech->Batch(batchIndex);
  if (!batch) return;
  if (!CanDraw()) {
    batch->SetQuadCount(0);
    return;
  }
  const ParticleTextureFrames& frames = texture_frames_.front();
  const float w = static_cast<float>(size);
  const float h = w * FrameAspect();
  const int32_t n = static_cast<int32_t>(std::min(particles.Size(), size_t(kMaxParticles)));
  // What PrepareBatch does but the corners' texture coordinates, which
  // every quad gets below with its particle's transform.
  batch->Reserve(n);
  batch->SetQuadCount(n);
  if (!batch->Lock()) return;

  float left = 0.0f, right = frames.uScale, top = 0.0f, bottom = frames.vScale;
  if (horizontal_flip_.Value() != 0) std::swap(left, right);
  if (vertical_flip_.Value() != 0) std::swap(top, bottom);
  const F4 cornerU{left, left, right, right};
  const F4 cornerV{bottom, top, bottom, top};

  const int32_t mode = rotation_mode_.Value();
  const bool spinning = mode == kRotationSpinning && rotation_clock_.Value() != 0;
  const bool turning = spinning || mode == kRotationAlongVelocity;
  const double spinTime = rotation_clock_.Total();
  const bool sizeIsChannel = (flags_ & kFlagSizeIsChannel) != 0;
  const bool alphaIsChannel = (flags_ & kFlagAlphaIsChannel) != 0;
  const Shaping sizeShaping(size_jitter_, size_envelope_);
  const Shaping alphaShaping(alpha_jitter_, alpha_envelope_);
  const uint32_t rgb = PackVertexColor(colour_.Color().Value(), 255, 1.0f) & 0x00FFFFFFu;
  const uint8_t opacity = colour_.Alpha();
  // The picture's sides, each scaled at most the size bound.
  const F4 picture{w, h, 0.0f, 0.0f};
  const float bound = DocumentBudget::ActiveSizeBound();
  const F4 bounds{bound, bound, bound, bound};
  DrawnQuads area(drawn_share_, QuadDraws());

  {
    // The area goes to FitPasses after the quads: they ask a Loop.
    DrawnQuads::Loop quads(area);
    int32_t k = 0;
    // The quads of one mesh follow each other: looked up at each mesh's first.
    DX_V::PCT* q = nullptr;
    int32_t leftInMesh = 0;
    // The vertex stores may change any memory, as far as the compiler knows:
    // the list's end is kept here.
    const ParticleList::const_iterator end = particles.end();
    for (ParticleList::const_iterator it = particles.begin(); it != end; ++it, ++k, q += 4, --leftInMesh) {
      ParticleList::PrefetchAhead(it, end, 16, true);
      if (leftInMesh == 0) {
        q = batch->Quad(k);
        if (!q) break;
        leftInMesh =
            std::min(ParticleBatch::kMaxQuadsPerMesh - k % ParticleBatch::kMaxQuadsPerMesh, batch->Capacity() - k);
      }
      if (!*it) {
        WriteEmptyQuad(q);
        continue;
      }
      const Particle& p = **it;
      const float lifetime = p.Lifetime();
      const float s = sizeIsChannel ? p.channels[1] : ShapedFactor(p, 1, sizeShaping, lifetime);
      const float a = alphaIsChannel ? p.channels[2] : ShapedFactor(p, 2, alphaShaping, lifetime);
      const F4 sides = Within(picture * s, bounds);
      F4 x, y;
      if (turning) {
        math::Matrix m = p.orientation;
        if (spinning) {
          // Taken round the circle in double: the clock runs for days.
          const double angle = std::fmod(static_cast<double>(p.channels[3]) * spinTime, kTwoPi);
          if (angle != 0.0) m = m * math::RotationZ(static_cast<float>(angle));
        } else {
          math::Matrix turn;
          RotationBetweenVectors(turn, p.velocity, math::Vec3(1.0f, 0.0f, 0.0f));
          m = m * turn;
        }
        x = AxisThrough(sides[0], m.m[0], m);
        y = AxisThrough(sides[1], m.m[1], m);
      } else {
        x = AxisThrough(sides[0], p.orientation.m[0], p.orientation);
        y = AxisThrough(sides[1], p.orientation.m[1], p.orientation);
      }
      // The corners' box, lane by lane (c - |x| - |y| to c + |x| + |y| of
      // the half axes): asked of the axes, it is ready before the corners are.
      F4 box = Abs(x) + Abs(y);
      x = x * 0.5f;
      y = y * 0.5f;

      // The drawn centre (DrawnCentre), then the corners.
      const F4 c = Point(p.position) + Point(p.direction) * p.factors[4] + Point(p.normal) * p.factors[5];
      F4 corners[4] = {c - x + y, c - x - y, c + x + y, c + x - y};
      const I4 finite =
          FiniteLanes(corners[0]) & FiniteLanes(corners[1]) & FiniteLanes(corners[2]) & FiniteLanes(corners[3]);
      if (!(finite[0] && finite[1] && finite[2])) {
        const I4 centre = FiniteLanes(c);
        const F4 at = (centre[0] && centre[1] && centre[2]) ? c : F4{};
        for (F4& corner : corners) corner = at;
        box = F4{};
      }
      // A quad that shows nothing (all transparent), or one past the frame's
      // drawn area, covers nothing.
      const uint32_t diffuse = (uint32_t(AlphaByte(opacity, a)) << 24) | rgb;
      if ((diffuse >> 24) == 0 || !quads.FitsSides(box))
        for (F4& corner : corners) corner = corners[0];
      // Texture coordinates of the four vertices; one that is not a number is 0.
      const float* tt = p.texTransform;
      F4 u = tt[0] * cornerU + tt[2];
      F4 v = tt[1] * cornerV + tt[3];
      u = (F4)((I4)u & FiniteLanes(u));
      v = (F4)((I4)v & FiniteLanes(v));
      for (int i = 0; i < 4; ++i) {
        DX_V::PCT& vertex = q[i];
        // x, y, z and a lane the colour then takes.
        static_assert(offsetof(DX_V::PCT, x) == 0 && offsetof(DX_V::PCT, diffuse) == 12);
        std::memcpy(static_cast<void*>(&vertex), &corners[i], sizeof(F4));
        vertex.diffuse = diffuse;
        vertex.u = u[i];
        vertex.v = v[i];
      }
    }
  }
  batch->Unlock();
  FitPasses(area, mech, batchIndex);
}

bool ParticleAppearance::GlowAsked(const TPX_ParticleSystemMech* mech, int32_t batchIndex) const {
  if (glow_mode_.Value() < 1 || !mech || !CanDraw()) return false;
  const ParticleBatch* batch = mech->Batch(batchIndex);
  // Without targets the particles would land on the slide itself.
  return batch && batch->QuadCount() > 0 && blur_.TargetA() && blur_.TargetB();
}

bool ParticleAppearance::GlowDraws(const TPX_ParticleSystemMech* mech, int32_t batchIndex) const {
  return glow_fits_ && GlowAsked(mech, batchIndex);
}

double ParticleAppearance::QuadDraws() const {
  if (glow_mode_.Value() < 1 || !blur_.TargetA()) return 1.0;
  return 1.0 + ScreensOf(blur_.ReducedWidth(), blur_.ReducedHeight());
}

double ParticleAppearance::GlowPassScreens() const {
  if (glow_mode_.Value() < 1 || !blur_.TargetA()) return 0.0;
  const double target = ScreensOf(blur_.ReducedWidth(), blur_.ReducedHeight());
  const double blurPasses = 2.0 + 2.0 * double(GlowBlurPassesDrawn());
  // Laid over the target the owner is drawn into (a capture at twice the
  // screen is four).
  const DocumentBudget* budget = DocumentBudget::Current();
  return target * (1.0 + 2.0 * blurPasses) +
         (budget ? budget->TargetScale() : 1.0) * LaidOverScreens(GlowSamplesBackground());
}

void ParticleAppearance::FitPasses(DrawnQuads& area, const TPX_ParticleSystemMech* mech, int32_t batchIndex) const {
  glow_fits_ = !GlowAsked(mech, batchIndex) || area.FitsScreens(GlowPassScreens());
}

void ParticleAppearance::ChargeGlow(const TPX_ParticleSystemMech* mech, int32_t batchIndex) {
  DrawnQuads area(glow_share_);
  FitPasses(area, mech, batchIndex);
}

int32_t ParticleAppearance::GlowBlurPassesDrawn() const {
  // Passes at the targets' size that cost what the budget's passes over
  // the picture do; the blur draws two, then two per extra pair.
  const uint64_t whole = uint64_t(blur_.baseWidth) * blur_.baseHeight;
  const uint64_t reduced = std::max<uint64_t>(1, uint64_t(blur_.ReducedWidth()) * blur_.ReducedHeight());
  const uint64_t passes = uint64_t(kMaxObjectPasses) * whole / reduced;
  const int64_t pairs = passes > 2 ? int64_t((passes - 2) / 2) : 0;
  return int32_t(std::clamp<int64_t>(glow_blur_passes_.Value(), 0, std::min<int64_t>(pairs, kMaxGlowBlurPasses)));
}

void ParticleAppearance::DrawGlow(TPX_ParticleSystemMech* mech, int32_t batchIndex, ZQ_ABRender& light,
                                  const char* technique) {
  if (glow_mode_.Value() < 1) return;
  SizeGlowTargets();
  if (!GlowDraws(mech, batchIndex)) return;

  gfx::Effect& e = *Effect();
  e.SetTexture(particle_fx::kTexture0, CurrentTexture());
  blur_.BeginRender(light);
  // The effect is shared: the owner's technique, whatever was drawn last.
  mech->DrawBatch(&e, technique, batchIndex);
  TextureRef blurred = blur_.EndRenderBlurred(light, static_cast<uint32_t>(GlowBlurPassesDrawn()));
  if (!blurred) return;

  const uint32_t c = glow_colour_.Value();
  const float rgb[3] = {float(c & 0xFF) / 255.0f, float((c >> 8) & 0xFF) / 255.0f, float((c >> 16) & 0xFF) / 255.0f};
  e.SetTexture(particle_fx::kTexture0, blurred);
  e.SetFloatArray(particle_fx::kGlowColor, rgb, 3);
  e.SetFloat(particle_fx::kGlowBrightness, glow_brightness_.Result());
  if (GlowSamplesBackground()) {
    const TextureRef& background = light.GetBackgroundTexture();
    if (!background) return;
    e.SetTexture(particle_fx::kBackground, background);
  }
  e.SetTechnique(GlowTechnique());
  light.DrawWithEffect(light.GetScreenQuad(), &e);
}

void ParticleAppearance::DrawBatch(TPX_ParticleSystemMech* mech, int32_t batchIndex, ZQ_ABRender& light) {
  if (!mech || !CanDraw()) return;
  DrawGlow(mech, batchIndex, light, BlendTechnique());
  gfx::Effect* effect = Effect().get();
  effect->SetTexture(particle_fx::kTexture0, CurrentTexture());
  mech->DrawBatch(effect, BlendTechnique(), batchIndex);
}
