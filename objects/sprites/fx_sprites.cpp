/*
 * Supplies the shared part of sprite objects drawn through an effect: loading it, saving the
 * settings and making the render object. CreateRenderObject clones the control and gives the clone
 * to the object that will play it, so playing leaves the document's control alone. Records are
 * nested: a class writes its header and fields, then its base's record, and loading reads them
 * back in the same order.
 */
#include "objects/sprites/fx_sprites.h"

#include <cmath>
#include <utility>

#include "document/archive_holder.h"
#include "objects/sprites/fx_obj.h"
#include "scene/resman/doc_res_manager.h"

namespace {

float FiniteOr(float v, float fallback) { return std::isfinite(v) ? v : fallback; }

// A clone as the class the render object needs; Clone makes the same
// class, so only a faulty subclass gives none.
template <class T>
std::unique_ptr<T> CloneAs(const ZQ_ParticleSystemCtrl& control) {
  std::unique_ptr<ZQ_ParticleSystemCtrl> clone = control.Clone();
  T* as = dynamic_cast<T*>(clone.get());
  if (!as) return nullptr;
  // Released only after the cast has succeeded; on the early return above, the first pointer still
  // owns the clone and deletes it.
  clone.release();
  std::unique_ptr<T> owned(as);
  // Only the clone ever plays: its legacy pictures become the document's.
  owned->ConvertLegacyImages();
  return owned;
}

// The current texture of the link's set; none for an empty link.
TextureRef CurrentTextureOf(ZQ_DocResManager* manager, const ZQ_ImageFileLink& link) {
  // Checked before the lookup, so a thread without a document manager simply gets no texture.
  if (!manager || link.Name().empty()) return nullptr;
  return manager->GetTextureSet(link).CurrentTexture();
}

}  // namespace

// --- ZQ_FXParticleSystemCtrl -------------------------------------------------------

ZQ_FXParticleSystemCtrl::~ZQ_FXParticleSystemCtrl() = default;

// Loads for the techniques the class may select, while GetEffect asks for those in use, so a
// changed setting can pick between the loaded effects without another load.
void ZQ_FXParticleSystemCtrl::LoadEffect() { effect_.Load(effect_link_, OwnEffectId(), SelectedTechniques()); }

void ZQ_FXParticleSystemCtrl::SaveRecord(ArchiveHolder& ar) const {
  if (ZQ_DocResManager* manager = ZQ_DocResManager::Current()) manager->AddResourceToSave(effect_link_);
  ar.WriteRecordHeader(kClassName, kVersion);
  WriteFileLink(ar, effect_link_);
  ZQ_BaseSpriteProp::SaveRecord(ar);
}

void ZQ_FXParticleSystemCtrl::LoadFields(ArchiveHolder& ar, uint32_t) {
  ReadFileLink(ar, effect_link_);
  ZQ_BaseSpriteProp::LoadRecord(ar);
}

// --- ZQ_GlowEffectCtrl ---------------------------------------------------------------

ZQ_GlowEffectCtrl::ZQ_GlowEffectCtrl() {
  glow_strength_.SetScaleOffset(0.01f, 0.0f);
  glow_strength_.SetValue(100u);
}

ZQ_GlowEffectCtrl::ZQ_GlowEffectCtrl(const ZQ_GlowEffectCtrl&) = default;

ZQ_GlowEffectCtrl::~ZQ_GlowEffectCtrl() = default;

std::unique_ptr<ZQ_ABObj> ZQ_GlowEffectCtrl::CreateRenderObject() const {
  std::unique_ptr<ZQ_GlowEffectCtrl> clone = CloneAs<ZQ_GlowEffectCtrl>(*this);
  // No object is made when the clone is of another class, so callers must expect null.
  if (!clone) return nullptr;
  return std::make_unique<ZQ_GlowingObj>(std::move(clone));
}

void ZQ_GlowEffectCtrl::LoadEffect() {
  ZQ_FXParticleSystemCtrl::LoadEffect();
  TakeTextures();
}

void ZQ_GlowEffectCtrl::TakeTextures() {
  ZQ_DocResManager* manager = ZQ_DocResManager::Current();
  // Both textures are assigned on each call, so an emptied link also drops the texture taken
  // earlier.
  glow_texture_ = CurrentTextureOf(manager, SecondImage());
  sprite_texture_ = CurrentTextureOf(manager, Image());
}

TechniqueList ZQ_GlowEffectCtrl::TechniquesInUse() const {
  // Blend mode 1 takes the screen technique, other values the normal one. A linked effect without
  // the screen technique can therefore still serve while the mode is not 1.
  return {ZQ_GlowingObj::kIntoTarget, BlendMode().Value() == 1 ? ZQ_GlowingObj::kScreen : ZQ_GlowingObj::kNormal,
          ZQ_GlowingObj::kSprites};
}

void ZQ_GlowEffectCtrl::SaveRecord(ArchiveHolder& ar) const {
  ar.WriteRecordHeader(kClassName, kVersion);
  ar->WriteULong(glow_color_.Value());
  ar->WriteUInt(glow_strength_.Value());
  ZQ_FXParticleSystemCtrl::SaveRecord(ar);
}

void ZQ_GlowEffectCtrl::LoadFields(ArchiveHolder& ar, uint32_t) {
  glow_color_.Store(ar.Read<uint32_t>());
  // Told only when it differs: the strength follows the value.
  glow_strength_.SetValue(ar.Read<uint32_t>());
  ZQ_FXParticleSystemCtrl::LoadRecord(ar);
}

// --- ZQ_BaseFXCtrl ---------------------------------------------------------------------

ZQ_BaseFXCtrl::~ZQ_BaseFXCtrl() = default;

std::unique_ptr<ZQ_ABObj> ZQ_BaseFXCtrl::CreateRenderObject() const {
  std::unique_ptr<ZQ_BaseFXCtrl> clone = CloneAs<ZQ_BaseFXCtrl>(*this);
  if (!clone) return nullptr;
  return std::make_unique<ZQ_FXObj>(std::move(clone));
}

void ZQ_BaseFXCtrl::SaveRecord(ArchiveHolder& ar) const {
  ar.WriteRecordHeader(kClassName, kVersion);
  ZQ_FXParticleSystemCtrl::SaveRecord(ar);
}

void ZQ_BaseFXCtrl::LoadFields(ArchiveHolder& ar, uint32_t) { ZQ_FXParticleSystemCtrl::LoadRecord(ar); }

// --- ZQ_StatBaseFXCtrl -------------------------------------------------------------------

ZQ_StatBaseFXCtrl::ZQ_StatBaseFXCtrl()
    : centre_(math::Vec3(SceneWidth() * 0.5f, SceneHeight() * 0.5f, 0.0f)) {}

ZQ_StatBaseFXCtrl::~ZQ_StatBaseFXCtrl() = default;

void ZQ_StatBaseFXCtrl::LoadEffect() {
  ZQ_BaseFXCtrl::LoadEffect();
  // The flag doubles as the mark that centring is done: later loads return here and leave a centre
  // set since then untouched.
  if (KeepGuid()) return;
  const math::Vec3& c = centre_.Value();
  // A 1280 by 720 scene gives (640, 360), with z as it was.
  centre_.SetValue(math::Vec3(SceneWidth() * 0.5f, SceneHeight() * 0.5f, c.z));
  SetKeepGuid(true);
}

void ZQ_StatBaseFXCtrl::SaveRecord(ArchiveHolder& ar) const {
  ar.WriteRecordHeader(kClassName, kVersion);
  const math::Vec3& c = centre_.Value();
  ar->WriteFloat(c.x);
  ar->WriteFloat(c.y);
  ar->WriteFloat(c.z);
  // Height goes before width, and LoadFields must read them in that order.
  ar->WriteUInt(height_.Value());
  ar->WriteUInt(width_.Value());
  ZQ_BaseFXCtrl::SaveRecord(ar);
}

void ZQ_StatBaseFXCtrl::LoadFields(ArchiveHolder& ar, uint32_t version) {
  // A coordinate that is not a number takes the default's.
  const math::Vec3 fallback(SceneWidth() * 0.5f, SceneHeight() * 0.5f, 0.0f);
  math::Vec3 c;
  // Separate statements fix the order of the reads; as arguments of one constructor call they
  // could be evaluated in another order and swap the coordinates.
  c.x = FiniteOr(ar.Read<float>(), fallback.x);
  c.y = FiniteOr(ar.Read<float>(), fallback.y);
  c.z = FiniteOr(ar.Read<float>(), fallback.z);
  centre_.Store(c);
  // In a version 1 record the base record follows the centre directly, so reading sizes there
  // would eat into it.
  if (version >= 2) {
    height_.Store(ar.Read<uint32_t>());
    width_.Store(ar.Read<uint32_t>());
  }
  ZQ_BaseFXCtrl::LoadRecord(ar);
}
