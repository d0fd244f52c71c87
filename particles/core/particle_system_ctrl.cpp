#include "particles/core/particle_system_ctrl.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>
#include <vector>

#include "document/archive_holder.h"
#include "document/load_stop.h"
#include "particles/core/particle_effect.h"
#include "particles/core/particle_memory.h"
#include "particles/core/particle_system.h"
#include "platform/gfx/effect.h"
#include "scene/layer/ab_render.h"
#include "scene/paths/smart_point.h"
#include "scene/render/frame_stop.h"
#include "scene/resman/document_budget.h"

namespace {

// What old records stored as a shape index.
constexpr const char16_t* kShapeNames[] = {u"Particle shape 1", u"Particle shape 2", u"Particle shape 3",
                                           u"Sphere",           u"Bubble",           u"Rain dreop"};

// The warm-up steps of a start: every step of a list at its cap born anew
// at each, at least what the document's particle budget can ask.
constexpr uint64_t DefaultLimit(DocumentBudget::Pool pool) { return DocumentBudget::kDefaultLimits[size_t(pool)]; }
static_assert(DefaultLimit(DocumentBudget::Pool::WarmUpSteps) ==
                  uint64_t(TPX_ParticleSystemCtrl::kMaxWarmUpSteps) * (1 + TPX_ParticleSystemCtrl::kWarmUpBirthSteps) *
                      uint64_t(kMaxParticles),
              "every warm-up step of a full list born anew at each step");
static_assert(DefaultLimit(DocumentBudget::Pool::Particles) <= uint64_t(kMaxParticles),
              "the particle budget runs out before the warm-up steps");

// A warm-up that is not a positive number is none; any is at most a minute.
float SafeWarmUpTime(float t) {
  if (!(t > 0.0f)) return 0.0f;
  return t > TPX_ParticleSystemCtrl::kMaxWarmUpTime ? TPX_ParticleSystemCtrl::kMaxWarmUpTime : t;
}

}  // namespace

TPX_ParticleSystemCtrl::TPX_ParticleSystemCtrl() {
  speed_.SetScaleOffset(0.01f, 0.0f);
  speed_.SetValue(100u);
}

TPX_ParticleSystemCtrl::~TPX_ParticleSystemCtrl() {
  particles_.Clear();
  // The blocks of a scene's particles go back once no system holds any.
  particle_memory::Trim();
}

std::unique_ptr<ZQ_ABObj> TPX_ParticleSystemCtrl::CreateRenderObject() const {
  return std::make_unique<TPX_ParticleSystemMech>(Clone());
}

int32_t TPX_ParticleSystemCtrl::NeedsBackground() const { return appearance_.GlowTakesBackground(mech_, 0) ? 1 : 0; }

void TPX_ParticleSystemCtrl::AttachRenderObject(TPX_ParticleSystemMech* mech) {
  mech_ = mech;
  appearance_.ReloadTextureFrames();
  appearance_.LoadEffects();
}

void TPX_ParticleSystemCtrl::Reset() {
  if (Timing().Kind().Value() != 0) {
    particles_.Clear();
    return;
  }
  // The list is kept: a restarted system goes on from where it was.
  DocumentBudget* budget = DocumentBudget::Current();
  constexpr DocumentBudget::Pool kSteps = DocumentBudget::Pool::WarmUpSteps;
  // Outside a document, a budget of the same size; none at all with the
  // bounds switched off.
  uint64_t alone = DocumentBudget::BoundsEnabled() ? DocumentBudget::kDefaultLimits[size_t(kSteps)]
                                                   : std::numeric_limits<uint64_t>::max();
  // Each step paid after it: once a step finds too little left, none
  // follows, in this warm-up or any other of the start.
  auto pay = [&](uint64_t n) {
    if (budget) return budget->Take(kSteps, n) == n;
    const bool paid = n <= alone;
    alone -= std::min(n, alone);
    return paid;
  };
  auto spent = [&] {
    if (!budget) return alone == 0;
    if (budget->Used(kSteps) < budget->Limit(kSteps)) return false;
    budget->Take(kSteps, 1);  // none left: tells the pool met
    return true;
  };
  float elapsed = 0.0f;
  for (int32_t step = 0; step < kMaxWarmUpSteps; ++step) {
    if (!(SafeWarmUpTime(GetWarmUpTime()) > elapsed)) break;
    // A load called off or a frame given up ends it between steps: what
    // it leaves is a shorter warm-up, every particle stepped alike.
    if (LoadStopRequested() || FrameStopRequested() || spent()) break;
    const uint64_t work = WarmUpStep(kWarmUpStep);
    elapsed += kWarmUpStep;
    if (!pay(work)) break;
  }
}

void TPX_ParticleSystemCtrl::Stop() {
  particles_.Free();
  born_.Free();
  born_in_step_ = 0;
  speed_.ResetClock();
  appearance_.ReleaseTargets();
  // The blocks go back once no system holds any.
  particle_memory::Trim();
}

void TPX_ParticleSystemCtrl::StepParticles(float dt) {
  particles_.AdvanceAndDropDead(dt);
  const size_t alive = particles_.Size();
  born_.Clear();
  EmitParticles(born_, dt);
  // As if born at evenly spaced moments of the step; the first not moved.
  const size_t n = born_.Size();
  // Some systems put their new particles straight into the list.
  born_in_step_ = std::max(n, particles_.Size() > alive ? particles_.Size() - alive : 0);
  size_t i = 0;
  for (const ParticleList::Holder& p : born_) {
    if (p) p->Advance(static_cast<float>(i) * dt / static_cast<float>(n));
    ++i;
  }
  born_.Clear();
}

void TPX_ParticleSystemCtrl::Update(double t) {
  const float step = speed_.Advance(t);
  appearance_.AdvanceTime(t);
  StepParticles(step);
  appearance_.FillBatch(particles_, mech_, appearance_.Size().Value(), 0);
}

void TPX_ParticleSystemCtrl::Render(ZQ_ABRender& light, int32_t* backgroundUsers) {
  // Under the condition the count was made: a glow that does not draw
  // this frame takes nothing.
  if (appearance_.GlowTakesBackground(mech_, 0)) light.TakeBackground(backgroundUsers);
  appearance_.DrawBatch(mech_, 0, light);
}

void TPX_ParticleSystemCtrl::FillPlainQuads(float scale) {
  if (!mech_ || !mech_->Batch(0)) return;
  ParticleBatch& batch = *mech_->Batch(0);
  if (!appearance_.CanDraw()) {
    batch.SetQuadCount(0);
    return;
  }
  const ParticleTextureFrames& frames = appearance_.TextureFrames().front();
  const float w = static_cast<float>(frames.pictureWidth) * scale;
  const float h = static_cast<float>(frames.pictureHeight) * scale;
  const float bound = DocumentBudget::ActiveSizeBound();
  DrawnQuads area(plain_share_, appearance_.QuadDraws());
  mech_->PrepareBatch(0, static_cast<int32_t>(std::min(particles_.Size(), size_t(kMaxParticles))), frames, appearance_);
  if (!batch.Lock()) return;
  int32_t k = 0;
  for (const ParticleList::Holder& holder : particles_) {
    DX_V::PCT* q = batch.Quad(k++);
    if (!q) break;
    if (!holder) {
      WriteEmptyQuad(q);
      continue;
    }
    const Particle& p = *holder;
    float hx = DocumentBudget::Within(p.channels[1] * w, bound) * 0.5f;
    float hy = DocumentBudget::Within(p.channels[1] * h, bound) * 0.5f;
    const math::Vec3 c = p.position;
    const float alpha = p.channels[2];
    mech_->SetQuadColor(std::isfinite(alpha) ? alpha : 0.0f, q);
    // A quad that shows nothing, or one past the frame's drawn area, covers
    // nothing.
    if ((q[0].diffuse >> 24) == 0 || !area.Fits(c.x - hx, c.y - hy, c.x + hx, c.y + hy)) hx = hy = 0.0f;
    const bool finite = std::isfinite(c.x + c.y + c.z + hx + hy);
    const float xs[4] = {c.x - hx, c.x - hx, c.x + hx, c.x + hx};
    const float ys[4] = {c.y + hy, c.y - hy, c.y + hy, c.y - hy};
    for (int i = 0; i < 4; ++i) {
      q[i].x = finite ? xs[i] : 0.0f;
      q[i].y = finite ? ys[i] : 0.0f;
      q[i].z = finite ? c.z : 0.0f;
    }
  }
  batch.Unlock();
  appearance_.FitPasses(area, mech_, 0);
}

// --- record ------------------------------------------------------------------------

void TPX_ParticleSystemCtrl::SaveRecord(ArchiveHolder& ar) const {
  ar.WriteRecordHeader(kClassName, kVersion);
  ar->WriteInt(ParticleAppearance::kVersion);
  ar->WriteWString(appearance_.TextureName().Value());
  appearance_.Save(ar);
  ar->WriteUInt(speed_.Value());
  ZQ_ABObj_Constructor::SaveRecord(ar);
}

void TPX_ParticleSystemCtrl::LoadFields(ArchiveHolder& ar, uint32_t version) {
  ParticleAppearance& a = appearance_;
  if (version >= 5) {
    const int32_t blockVersion = ar.Read<int32_t>();
    a.TextureName().Store(ar.Read<tpx_string>());
    a.Load(ar, blockVersion);
  } else {
    ZQ_NamedFileLinkData images = a.ImageSet().Value();
    ar.ReadImageFileLinks(images.frames);
    a.ImageSet().Store(images);
    int32_t shape = -1;
    if (version <= 2) {
      shape = ar.Read<int32_t>();
    } else {
      std::vector<MediaParamT<int>> params;
      ReadIntParams(ar, params);
      if (!params.empty()) shape = params.front().Value();
    }
    if (shape >= 0 && shape < int32_t(std::size(kShapeNames))) a.TextureName().SetValue(tpx_string(kShapeNames[shape]));
    ar.ReadFileLink(a.EffectLink());
    a.TextureClock().Store(ar.Read<uint32_t>());
    a.Size().Store(ar.Read<uint32_t>());
    a.Colour().Color().Store(ar.Read<uint32_t>());
    a.Colour().Transparency().SetValue(ar.Read<uint32_t>());
    if (version >= 2) {
      a.ReverseFrames().Store(ar.Read<int32_t>());
      a.VerticalFlip().Store(ar.Read<int32_t>());
      a.HorizontalFlip().Store(ar.Read<int32_t>());
    }
  }
  // The factor follows in the clone that runs.
  if (version >= 4) speed_.Store(ar.Read<uint32_t>());
  ZQ_ABObj_Constructor::LoadRecord(ar);
}
