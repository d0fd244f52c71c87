/*
 * Plays a sprite object from a private clone of its control. The constructor loads textures by
 * image kind and binds the sprite array to the clone, which makes the records. Update then runs in
 * a fixed order: the clock, the records, the atlas frame, the quads, since each step reads what
 * the one before it left. Draw only hands the finished mesh to the layer.
 */
#include "objects/sprites/sprite_array_obj.h"

#include <algorithm>
#include <utility>

#include "scene/resman/doc_res_manager.h"
#include "objects/sprites/base_sprite_prop.h"

// The base takes ownership of the clone first; control_ is a plain pointer to that same object, so
// it must not be deleted here.
ZQ_SpriteArrayObj::ZQ_SpriteArrayObj(std::unique_ptr<ZQ_BaseSpriteProp> clone)
    : ZQ_ABObj(std::move(clone)), control_(static_cast<ZQ_BaseSpriteProp*>(Constructor())) {
  ZQ_BaseSpriteProp& c = *control_;
  ZQ_DocResManager* manager = ZQ_DocResManager::Current();
  if (manager) {
    switch (c.ImageKind()) {
      case ZQ_BaseSpriteProp::kImagePackedSet:
        TakeFrames(manager->GetPackedTextureSet(c.Image()));
        break;
      case ZQ_BaseSpriteProp::kImageParticleFrames:
        // The picture at its size inside a larger texture: the scales say how much.
        TakeFrames(manager->GetTextureFrames(c.Image(), kFrameFilterNone));
        break;
      default:
        TakeFrames(manager->GetTextureSet(c.Image()));
        break;
    }
  }
  // Runs without a manager too: the sprites then exist and move, but Draw finds no texture and
  // returns.
  Bind(&c);
  if (manager && !c.SecondImage().Name().empty()) second_ = manager->GetTextureSet(c.SecondImage()).CurrentTexture();
}

ZQ_SpriteArrayObj::~ZQ_SpriteArrayObj() { second_.reset(); }

void ZQ_SpriteArrayObj::Draw(ZQ_ABRender& layer) {
  if (!FrameTexture()) return;
  layer.DrawSpriteArray(*this);
}

void ZQ_SpriteArrayObj::Restart() {
  TPX_RenderObj::Restart();
  for (SpriteParticle& s : Sprites()) s.ResetTimers();
}

void ZQ_SpriteArrayObj::Stop() {
  ReleaseSprites();
  ZQ_ABObj::Stop();
}

void ZQ_SpriteArrayObj::Update(double t) {
  ZQ_BaseSpriteProp& c = *control_;
  c.SetHiddenSprite(false);
  c.StepTime(t);
  for (SpriteParticle& s : Sprites()) c.UpdateSprite(s);
  const bool frameChanged = StepFrame(c.AnimationClock());
  // Frozen geometry is written when the frame changes, and once after the
  // buffers are made (they hold no sprites before).
  if (c.FrozenGeometry().Value() != 0 && !frameChanged && !NeedsFill()) {
    ChargeKeptArea();
    return;
  }
  FillVertices(c);
  if (c.ImageKind() == ZQ_BaseSpriteProp::kImageParticleFrames) {
    // The picture's part of its texture, whatever the sprites' own ranges.
    float ua = 0.0f, ub = frames_.uScale, va = 0.0f, vb = frames_.vScale;
    if (c.FlipHorizontal().Value() != 0) std::swap(ua, ub);
    if (c.FlipVertical().Value() != 0) std::swap(va, vb);
    // Must follow FillVertices, which writes coordinates from the records' own ranges. With uScale
    // 0.75 and a horizontal flip, u runs from 0.75 to 0.
    WriteTextureCoords(c.CappedSpriteCount(), ua, ub, va, vb);
  }
}

void ZQ_SpriteArrayObj::FitToScene() { control_->ApplyFractionsToRectangle(); }

bool ZQ_SpriteArrayObj::HitTest(float x, float y) const { return control_->HitTest(x, y); }

bool ZQ_SpriteArrayObj::GetBounds(std::vector<BoundsRect>& bounds) const {
  for (const SpriteParticle& s : Sprites()) {
    math::Vec3 c[4];
    Corners(s, c);
    // Starts from a real corner, not from zero, so a sprite far from the origin gets a tight box;
    // turned or mirrored quads need the min and max over the corners.
    BoundsRect r{c[0].x, c[0].y, c[0].x, c[0].y};
    for (const math::Vec3& p : c) {
      r.left = std::min(r.left, p.x);
      r.top = std::min(r.top, p.y);
      r.right = std::max(r.right, p.x);
      r.bottom = std::max(r.bottom, p.y);
    }
    bounds.push_back(r);
  }
  return true;
}

int32_t ZQ_SpriteArrayObj::GetSpriteCount() const {
  return int32_t(std::min(control_->GetSpriteCount(), control_->CappedSpriteCount()));
}

int32_t ZQ_SpriteArrayObj::BlendMode() const { return control_->BlendMode().Value(); }
