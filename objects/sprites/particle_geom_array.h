#pragma once
// ParticleGeomArray: the sprites of one sprite object and their quad mesh.
// One SpriteParticle per sprite, in a list whose length follows the owner's
// sprite-count parameter, and four vertices and six 16-bit indices per
// sprite, rewritten from the records once per frame. The owner (the render
// object's clone of the sprite control) decides what each sprite does; the
// array turns a record into a quad: corners from position, half sizes and
// axes, texture coordinates from the ranges with mirroring and an optional
// atlas strip, one colour from the owner.
#include <cstdint>
#include <deque>
#include <limits>
#include <string>

#include "platform/math.h"
#include "scene/resman/document_budget.h"
#include "scene/objects/sprite_particle.h"
#include "scene/params/callback_ctrl.h"
#include "scene/render/mesh.h"
#include "scene/render/vertex_formats.h"

class TextExportState;
class ZQ_BaseSpriteProp;

class ParticleGeomArray : public ZQ_SpriteArrayT<DX_V::PCT> {
 public:
  ParticleGeomArray() = default;
  ParticleGeomArray(const ParticleGeomArray&) = delete;
  ParticleGeomArray& operator=(const ParticleGeomArray&) = delete;
  ~ParticleGeomArray();

  // The owner and the watcher that keeps the list at its sprite count; the
  // sprites are made at once.
  void Bind(ZQ_BaseSpriteProp* owner);
  // Its slide stops: the watcher, the sprites and their buffers go, and
  // the frame state is that of a new array; Bind makes them again.
  void ReleaseSprites();
  // The count watcher's callback (at most 16,384 sprites). A count other
  // than 0 makes new buffers; new records are initialised and placed by the
  // owner; shrinking drops the newest records.
  void ResizeSprites(unsigned count);
  // Rewrites every quad from its record, in one lock, when the buffer holds
  // the owner's sprite count; steps the atlas frame at most once.
  void FillVertices(const ZQ_BaseSpriteProp& owner);
  // Geometry kept from an earlier fill takes the frame's drawn area it
  // took then.
  void ChargeKeptArea();
  // Replaces the texture coordinates of the first `quads` quads by the
  // rectangle (ua, va) - (ub, vb); false when the buffer does not hold that
  // many quads or does not lock.
  bool WriteTextureCoords(uint32_t quads, float ua, float ub, float va, float vb);

  // The text export of one frame (objects/sprites/sprite_export.h): a key
  // frame on the first and the last call, when the owner's group is full
  // and when its time line's state changed since the previous call; the
  // frame is counted in its segment otherwise.
  void ExportFrame(TextExportState& state, bool last);
  // One key frame of the first sprite-count sprites, through the view of
  // the thread's render context.
  void ExportSprites(std::string& text) const;

  // Vertices 0..3 of a sprite's quad as FillVertices writes them.
  // Half sizes at most `bound` (the drawn quads take the document's size bound).
  static void Corners(const SpriteParticle& sprite, math::Vec3 out[4],
                      float bound = std::numeric_limits<float>::infinity());
  // True when the vertex buffer holds exactly that many quads.
  bool BufferHolds(uint32_t quads) const { return vertices.buffer && uint32_t(vertices.count) / 4 == quads; }

  ZQ_BaseSpriteProp* Owner() const { return owner_; }
  std::deque<SpriteParticle>& Sprites() { return sprites_; }
  const std::deque<SpriteParticle>& Sprites() const { return sprites_; }
  uint32_t SpriteRecordCount() const { return uint32_t(sprites_.size()); }
  int32_t AtlasFrame() const { return atlas_frame_; }
  double FrameClock() const { return frame_clock_; }
  // True from a resize until the next fill: new buffers hold no sprites yet.
  bool NeedsFill() const { return needs_fill_; }

 private:
  ZQ_BaseSpriteProp* owner_ = nullptr;
  // A deque keeps every record in place while others are added or dropped.
  std::deque<SpriteParticle> sprites_;
  ControlHolder<ParticleGeomArray> count_watchers_{this};
  double frame_clock_ = 0.0;
  int32_t atlas_frame_ = 0;
  bool needs_fill_ = false;
  double kept_screens_ = 0.0;  // the drawn area of the last fill
  DrawnShare drawn_share_;
  // The owner's time-line state at the previous export call.
  int32_t last_export_state_ = 0;
};
