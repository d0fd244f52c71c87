/*
 * Sets up a single sprite particle from its object's settings: shape and random size first, then
 * colour, rate and timers. Unusable numbers are replaced along the way, so a damaged document
 * cannot put NaN or infinity into the half sizes.
 */
#include "scene/objects/sprite_particle.h"

#include <cmath>

#include "scene/resman/doc_res_manager.h"
#include "platform/random.h"

namespace {
// A ratio or factor from a document that is not usable counts as 1.
float UsableOr1(float v) { return std::isfinite(v) && v > 0.0f ? v : 1.0f; }
}  // namespace

float CurrentTextureAspect(const ZQ_ImageFileLink& link) {
  ZQ_DocResManager* manager = ZQ_DocResManager::Current();
  return manager ? manager->GetTextureSet(link).aspect : 1.0f;
}

void SpriteParticle::InitGeometry(const SpriteSetup& object) {
  direction = {0, 0, 0};
  velocity = {0, 0, 0};
  position = {100, 100, 0};

  aspect = UsableOr1(object.textureAspect);
  // Aspect is height over width, so a strip of 4 frames side by side with aspect 0.25 gives square
  // frames of aspect 1.
  if (object.frameStrip) aspect *= float(object.frameCount == 0 ? 1u : object.frameCount);

  const float r = float(plat::Rand()) / 32767.0f;
  sizeFactor = r * (object.maxSizeFactor - object.minSizeFactor) + object.minSizeFactor;
  if (!std::isfinite(sizeFactor)) sizeFactor = 1.0f;

  // Needs aspect and sizeFactor, both set above.
  SetHalfSizes(float(object.spriteSize));

  uStart = 0;
  uEnd = 1;
  vStart = 0;
  vEnd = 1;
  xAxis = {1, 0, 0};
  yAxis = {0, 1, 0};
}

void SpriteParticle::SetHalfSizes(float spriteSize) {
  const float s = spriteSize * sizeFactor * 0.5f;
  // The longer side gets s: with s = 50, aspect 0.5 gives half sizes 50 x 25 and aspect 2 gives 25
  // x 50.
  if (aspect < 1.0f) {
    halfWidth = s;
    halfHeight = s * aspect;
  } else {
    halfHeight = s;
    halfWidth = s / aspect;
  }
  if (!std::isfinite(halfWidth)) halfWidth = 0;
  if (!std::isfinite(halfHeight)) halfHeight = 0;
}

void SpriteParticle::InitState(const SpriteSetup& object) {
  alpha = 1.0f;
  decisionTime = 0;
  pause = 0;
  fadeInPending = 0;
  waitDeadline = 0;
  waitClock = 0;
  boundSide = -1;
  waiting = 0;
  rate = (plat::Rand() & 1) ? -object.baseRate : object.baseRate;
  const uint32_t a = uint32_t(float(object.opacity) * 1.0f);
  const uint32_t c = object.colorref;
  // Swaps red and blue from COLORREF order and puts opacity on top: 0x0000FF at opacity 255
  // becomes 0xFFFF0000.
  color = (a << 24) | ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF);
}

void SpriteParticle::ResetTimers() {
  decisionTime = 0;
  pause = 0;
  waitDeadline = 0;
  waitClock = 0;
}
