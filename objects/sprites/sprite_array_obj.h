#pragma once
// ZQ_SpriteArrayObj: the render object of the plain sprite classes (flow,
// fish, birds, rain, grass and the others). It owns a clone of the sprite
// control, keeps one sprite record per sprite with their quads, lets the
// control move every sprite each frame, steps the image's frames on the
// animation clock and draws through the layer's sprite drawing, with an
// optional second texture.
#include <cstdint>
#include <memory>
#include <vector>

#include "objects/sprites/animated_texture.h"
#include "objects/sprites/particle_geom_array.h"
#include "scene/layer/ab_render.h"
#include "scene/objects/scene_object.h"

class ZQ_BaseSpriteProp;

class ZQ_SpriteArrayObj : public ZQ_ABObj,
                          public AnimatedTexture<ParticleGeomArray>,
                          public SpriteArrayDrawable {
 public:
  // Takes the image's textures by its kind through the thread's document
  // resource manager, makes the sprites, and takes the second image's
  // current texture.
  explicit ZQ_SpriteArrayObj(std::unique_ptr<ZQ_BaseSpriteProp> clone);
  ~ZQ_SpriteArrayObj() override;

  // --- render-object operations ------------------------------------------------
  // Nothing without a texture at the current frame.
  void Draw(ZQ_ABRender& layer) override;
  // Time line, then the control, then the sprites' timers; positions stay
  // (after a Stop, the sprites are new).
  void Restart() override;
  // The sprites and their buffers go with their share.
  void Stop() override;
  void Update(double t) override;
  void SpareHookB(int32_t, int32_t) override {}
  void FitToScene() override;
  bool HitTest(float x, float y) const override;
  // One rectangle per sprite around its corners.
  bool GetBounds(std::vector<BoundsRect>& bounds) const override;
  // The sprites' frame of the text export.
  void ExportText(TextExportState& state, bool last) override { ExportFrame(state, last); }

  // --- what the layer's sprite drawing reads -------------------------------------
  const ZQ_SpriteArrayT<DX_V::PCT>& SpriteMesh() const override { return *this; }
  TextureRef CurrentFrameTexture() const override { return FrameTexture(); }
  TextureRef GetSecondTexture() const override { return second_; }
  int32_t GetSpriteCount() const override;
  int32_t BlendMode() const override;

  ZQ_BaseSpriteProp& Control() const { return *control_; }

 protected:
  // The sprites made again, as when the object was built.
  void StartAgain() override { Bind(control_); }

 private:
  ZQ_BaseSpriteProp* control_;
  TextureRef second_;
};
