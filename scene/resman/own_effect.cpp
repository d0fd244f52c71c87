#include "scene/resman/own_effect.h"

#include "platform/gfx/effect.h"
#include "scene/resman/doc_res_manager.h"

bool HasTechniques(const gfx::Effect& effect, std::span<const std::string_view> techniques) {
  for (std::string_view t : techniques)
    if (effect.Desc().FindTechnique(t) < 0) return false;
  return true;
}

void OwnEffect::Load(const ZQ_HLSLEffectFile& link, int32_t ownId, std::span<const std::string_view> possible) {
  linked_.reset();
  own_.reset();
  ZQ_DocResManager* manager = ZQ_DocResManager::Current();
  if (!manager) return;
  const bool empty = link.Name().empty() && link.Id() == 0;
  if (!empty) linked_ = manager->GetEffect(link);
  // Ours is compiled only when some setting could need it.
  if (ownId != 0 && !(linked_ && HasTechniques(*linked_, possible)))
    own_ = manager->GetEffect(ZQ_HLSLEffectFile(CommonResKey(ownId)));
}

const EffectRef& OwnEffect::For(std::span<const std::string_view> selected) const {
  // A linked effect lacking a technique would draw with whatever technique
  // another user of the shared effect left selected.
  if (linked_ && (linked_ == own_ || HasTechniques(*linked_, selected))) return linked_;
  return own_;
}
