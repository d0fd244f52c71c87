#pragma once
// Byte fixtures of the sprite classes' records: the shared sprite record
// (version 7, with the newest records below it, so that what a class
// writes back is the fixture byte for byte).
#include <cstdint>
#include <string>
#include <vector>

#include "tests/common/doc_fixtures.h"

namespace sprite_test {

inline const std::u16string kRecordGuidText = u"{01234567-89AB-CDEF-0123-456789ABCDEF}";

// What the fixtures vary of the shared record.
struct SpriteFields {
  float left = 0.0f, right = 1.0f, top = 0.0f, bottom = 1.0f;
  // The rectangle as the document stores it, in pixels of a 1000 x 1000 scene.
  int32_t rectLeft = 0, rectRight = 1000, rectTop = 0, rectBottom = 1000;
  uint32_t speed = 50;
  uint32_t count = 3;
  uint32_t size = 40;
  uint32_t transparency = 20;
  int32_t blend = 0;
  uint32_t colour = 0x00FFEEDDu;
  float alphaRate = 0.0f, minAlpha = 0.0f, maxAlpha = 1.0f, minSize = 1.0f, maxSize = 1.0f;
  std::u16string image = u"fish.png";
  int64_t imageId = 0;
  uint32_t atlasFrames = 1;
  float atlasRate = 0.0f;
  bool animateAtlas = false;
  int32_t flipH = 0;
  // Versions 2 to 7: the older ones end before the fields they lack.
  uint32_t version = 7;
};

// "ZQ_BaseSpriteProp" (version 7 unless told) with its view record
// (version 2) and the object record (version 4: GUID and a continuous time
// line).
inline Bytes& SpriteBaseRecord(Bytes& b, const SpriteFields& f = {}) {
  b.Header(u"ZQ_BaseSpriteProp", f.version);
  b.Header(u"ZQ_ViewObjCtrl", 2).I32(f.rectLeft).I32(f.rectRight).I32(f.rectTop).I32(f.rectBottom).I32(0).I32(0);
  b.F32(f.left).F32(f.right).F32(f.top).F32(f.bottom).U8(0).U32(f.speed);
  b.Header(u"ZQ_ABObj_Constructor", 4).Str(u"").U32(100);
  b.Header(u"TPX_RenderObjData", 1).Str(kRecordGuidText);
  b.Header(u"TPX_SmartTiming", 1).I32(0).I32(0).U32(0).Header(u"TPX_ContinuesTimeLine", 1).Header(u"TPX_Timing", 1);
  b.U32(f.count);
  if (f.version < 3) b.U32(f.speed);  // the view object's speed, before it had its own
  b.U32(f.size).U32(f.transparency).I32(f.blend).U32(f.colour);
  b.F32(f.alphaRate).F32(f.minAlpha).F32(f.maxAlpha).F32(f.minSize).F32(f.maxSize);
  b.Str(f.image).U64(uint64_t(f.imageId)).Str(u"").U64(0);
  b.U32(1).F32(0.0f).U32(f.atlasFrames).F32(f.atlasRate).U8(f.animateAtlas ? 1 : 0);
  if (f.version >= 4) b.I32(0);               // image kind
  if (f.version >= 5) b.I32(0).I32(f.flipH);  // flip vertical, flip horizontal
  if (f.version >= 6) b.I32(0);               // frozen geometry
  if (f.version >= 7) b.U32(100);             // animation speed
  return b;
}

// A "ZQ_BoundControl" record.
inline Bytes& BoundRecord(Bytes& b, int32_t mode, uint32_t fadeOut, uint32_t fadeIn, uint32_t minWait,
                          uint32_t maxWait) {
  return b.Header(u"ZQ_BoundControl", 1).I32(mode).U32(fadeOut).U32(fadeIn).U32(minWait).U32(maxWait);
}

}  // namespace sprite_test
