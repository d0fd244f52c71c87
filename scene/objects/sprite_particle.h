#pragma once
// One sprite of a sprite object's geometry array, and its set-up from the
// sprite object.
#include <cstdint>

#include "platform/math.h"

class ZQ_ImageFileLink;

// What the initialisers read of the sprite object. The object fills it in;
// textureAspect is the aspect (height / width) of its image's texture set.
struct SpriteSetup {
  float textureAspect = 1.0f;
  bool frameStrip = false;
  uint32_t frameCount = 1;
  float minSizeFactor = 1.0f;
  float maxSizeFactor = 1.0f;
  uint32_t spriteSize = 0;     // pixels
  uint8_t opacity = 255;       // alpha byte
  uint32_t colorref = 0;       // 0x00BBGGRR
  float baseRate = 0.0f;
};

// The aspect of the link's texture set in the thread's document resource
// manager; 1 without a manager.
float CurrentTextureAspect(const ZQ_ImageFileLink& link);

struct SpriteParticle {
  math::Vec3 direction;
  math::Vec3 velocity;
  math::Vec3 position;
  float sizeFactor = 1.0f;
  math::Matrix transform;
  float vStart = 0, vEnd = 1;
  float uStart = 0, uEnd = 1;
  float halfWidth = 0, halfHeight = 0;
  float aspect = 1.0f;
  math::Vec3 xAxis{1, 0, 0};
  math::Vec3 yAxis{0, 1, 0};
  float alpha = 1.0f;
  // A time of the object's clock, which runs for the life of the scene.
  double decisionTime = 0;
  float pause = 0;
  int32_t boundSide = -1;
  int32_t fadeInPending = 0;
  float waitDeadline = 0;
  float waitClock = 0;
  uint8_t waiting = 0;
  uint32_t color = 0;  // packed ARGB
  float rate = 0;

  // Place, size (one random draw) and texture rectangle of a new sprite.
  void InitGeometry(const SpriteSetup& object);
  // Half sizes from the sprite size, sizeFactor and aspect: half the size
  // x sizeFactor to the longer side, scaled by the aspect on the other.
  void SetHalfSizes(float spriteSize);
  // Opacity, timers, colour and the signed rate (one random draw).
  void InitState(const SpriteSetup& object);
  // Clears the decision and wait timers, so a restarted object decides afresh.
  void ResetTimers();
};
