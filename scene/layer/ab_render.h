#pragma once
// ZQ_ABRender: the drawing interface a slide's 2D layer offers the render
// objects. Objects never set transforms themselves: they hand their geometry
// to the layer, which sets view, projection and world from the thread's
// render context and the states each kind of geometry needs.
#include <cstdint>
#include <memory>
#include <vector>

#include "document/class_registry.h"
#include "scene/render/mesh.h"
#include "scene/render/render_surfaces.h"
#include "scene/render/vertex_formats.h"

namespace gfx {
class Effect;
}
class ZQ_Frame;
class ImageQuad;

// What DrawSpriteArray needs of a sprite render object.
class SpriteArrayDrawable {
 public:
  // The sprite quads (six indices per sprite) with the world matrix of its frame.
  virtual const ZQ_SpriteArrayT<DX_V::PCT>& SpriteMesh() const = 0;
  // The texture of the current animation frame.
  virtual TextureRef CurrentFrameTexture() const = 0;
  // The constructor's second picture, or null.
  virtual TextureRef GetSecondTexture() const = 0;
  // Sprites to draw, two triangles each.
  virtual int32_t GetSpriteCount() const = 0;
  // 0 normal alpha blending, 1 additive.
  virtual int32_t BlendMode() const = 0;

 protected:
  ~SpriteArrayDrawable() = default;
};

// What DrawFrameTree needs of one mesh of a 3D object.
class FrameTreeDrawable {
 public:
  virtual const ZQ_LitTexturedMesh& TreeMesh() const = 0;
  virtual bool TwoSided() const = 0;
  // The nodes the mesh is drawn at (world matrices kept up to date by the object).
  virtual const std::vector<ZQ_Frame*>& Nodes() const = 0;

 protected:
  ~FrameTreeDrawable() = default;
};

// What DrawTexturedMesh needs: the object's own preparation, then its mesh.
class TexturedMeshDrawable {
 public:
  virtual void PrepareDraw(int32_t argument) = 0;
  virtual const ZQ_TexturedMesh<DX_V::PT>& DrawnMesh() const = 0;

 protected:
  ~TexturedMeshDrawable() = default;
};

class ZQ_ABRender : public ZQ_IOF_Item, public SurfaceRenderer {
 public:
  // Installs the hook through which render objects take the background.
  ZQ_ABRender();
  ZQ_ABRender(const ZQ_ABRender&) = delete;
  ZQ_ABRender& operator=(const ZQ_ABRender&) = delete;
  ~ZQ_ABRender() override = default;

  // For an object that has made a texture of its own the render target:
  // the view becomes a width x height target with the picture position.
  void PushRenderTarget(int32_t width, int32_t height, int32_t picturePosition) override = 0;
  void PopRenderTarget() override = 0;

  // Each *WithEffect helper draws once per pass of the effect's current
  // technique; a null effect (one that could not be made) draws nothing.
  virtual void DrawIndexedWithEffect(const ZQ_IndexedMesh<DX_V::PT>& mesh, gfx::Effect* effect) = 0;
  virtual void DrawWithEffect(const ZQ_SimpleMesh<DX_V::PT>& mesh, gfx::Effect* effect) = 0;
  // Quads first .. first + count - 1; without an effect, with fixed-function
  // alpha blending of texture and vertex colour.
  virtual void DrawQuadRange(const ZQ_IndexedMesh<DX_V::PCT>& mesh, gfx::Effect* effect, int32_t firstQuad,
                             int32_t quadCount) = 0;
  virtual void DrawColoredWithEffect(const ZQ_IndexedMesh<DX_V::PCT>& mesh, gfx::Effect* effect) = 0;
  virtual void DrawFrameTree(const FrameTreeDrawable& object) = 0;
  virtual void DrawSpriteArray(const SpriteArrayDrawable& object) = 0;
  // The mesh once per child frame, with each child's world matrix.
  virtual void DrawMeshFrames(const ZQ_LitTexturedMesh& mesh) = 0;
  virtual void DrawTexturedMesh(TexturedMeshDrawable& object, int32_t argument) = 0;

  // Counts the remaining background users down and makes the picture drawn
  // so far the background texture.
  virtual void TakeBackground(int32_t* remainingUsers) = 0;
  virtual TextureRef& GetBackgroundTexture() = 0;
  // A world-space quad covering the picture, texture coordinates 0..1.
  virtual ImageQuad& GetScreenQuad() = 0;
  // The picture's size in pixels.
  virtual uint32_t GetTargetWidth() const = 0;
  virtual uint32_t GetTargetHeight() const = 0;
};
