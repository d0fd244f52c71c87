#pragma once
// ZQ_2D_Light: a slide's 2D layer. It draws the slide picture fitted by
// picture position and moved by its camera, lets the render objects draw
// through it (last first, parallax by depth), captures the scene into a
// pair of render targets for objects that sample the picture drawn so far,
// and covers whatever lies outside the picture with black bands. The layers
// of the background effects derive from it.
#include <cstdint>
#include <string_view>
#include <vector>

#include "scene/resman/file_link.h"
#include "document/safe_ptr.h"
#include "scene/layer/ab_render.h"
#include "scene/layer/camera.h"
#include "scene/objects/scene_object.h"
#include "scene/params/callback_ctrl.h"
#include "scene/render/quad_vertex_set.h"
#include "scene/render/render_surfaces.h"
#include "scene/render/resource_cache.h"
#include "scene/render/screen_quad.h"

class ZQ_ABObj;

// The picture quad: four world-space textured vertices (a triangle strip)
// covering the picture, and the picture they show.
class ImageQuad : public TexturedWorldQuad {
 public:
  // A new four-vertex buffer with texture coordinates (0,1), (0,0), (1,1), (1,0).
  void CreateQuad();
  // The first frame of the link's picture through the thread's document
  // resource manager (none: no texture, 0 x 0).
  void LoadImage(const ZQ_ImageFileLink& link);
  // Shows the picture; the corners become (0, h), (0, 0), (w, h), (w, 0).
  void SetImage(const TextureInfo& image);

  const TextureInfo& Image() const { return image_; }

 private:
  TextureInfo image_;
};

// A saved view: the rectangle, the picture position and whether it was a
// pushed target.
struct SavedView {
  QuadVertexSet rect;
  int32_t picturePosition = 1;
  bool pushed = false;
};

// The view rectangles saved by pushed targets and scene captures: one stack
// for the process, shared by every layer (all drawing happens on one
// thread); pushes and pops pair up within a drawing pass.
class ViewRectStack {
 public:
  static void Push(const SavedView& view);
  // False (and nothing changed) when the stack is empty.
  static bool Pop(SavedView& view);
  static size_t Size();
  // Forgets every saved view (a new scene, tests).
  static void Clear();
};

class ZQ_2D_Light : public ZQ_ABRender {
 public:
  static constexpr std::u16string_view kClassName = u"ZQ_2D_Light";
  static constexpr uint32_t kVersion = 3;

  ZQ_2D_Light();
  ~ZQ_2D_Light() override;

  void SaveRecord(ArchiveHolder& ar) const;
  DP_RECORD_IO
  void LoadFields(ArchiveHolder& ar, uint32_t version);

  // --- drawing interface ------------------------------------------------------
  void PushRenderTarget(int32_t width, int32_t height, int32_t picturePosition) override;
  void PopRenderTarget() override;
  void DrawIndexedWithEffect(const ZQ_IndexedMesh<DX_V::PT>& mesh, gfx::Effect* effect) override;
  void DrawWithEffect(const ZQ_SimpleMesh<DX_V::PT>& mesh, gfx::Effect* effect) override;
  void DrawQuadRange(const ZQ_IndexedMesh<DX_V::PCT>& mesh, gfx::Effect* effect, int32_t firstQuad,
                     int32_t quadCount) override;
  void DrawColoredWithEffect(const ZQ_IndexedMesh<DX_V::PCT>& mesh, gfx::Effect* effect) override;
  void DrawFrameTree(const FrameTreeDrawable& object) override;
  void DrawSpriteArray(const SpriteArrayDrawable& object) override;
  void DrawMeshFrames(const ZQ_LitTexturedMesh& mesh) override;
  void DrawTexturedMesh(TexturedMeshDrawable& object, int32_t argument) override;
  void TakeBackground(int32_t* remainingUsers) override;
  TextureRef& GetBackgroundTexture() override { return background_; }
  ImageQuad& GetScreenQuad() override { return image_quad_; }
  uint32_t GetTargetWidth() const override { return image_quad_.Image().width; }
  uint32_t GetTargetHeight() const override { return image_quad_.Image().height; }
  void DrawScreenQuadWithEffect(gfx::Effect& effect) override { DrawWithEffect(GetScreenQuad(), &effect); }

  // --- the layer's own operations ---------------------------------------------
  virtual void CreateResources();
  virtual void OnResetDevice();
  virtual void OnLostDevice();
  // The slide stops: the capture pair and the targets a layer makes for
  // the device go, as at a device loss; the next start's OnResetDevice
  // makes them again.
  virtual void Stop() { OnLostDevice(); }
  virtual void RenderForeground(bool perMonitor);
  virtual void RenderBackground(bool perMonitor);
  virtual void Update(double slideTime);
  virtual void SetViewRect(const QuadVertexSet& rect);
  virtual void SetPicturePosition(int32_t mode);
  virtual int32_t SpareLightQueryA(int32_t, int32_t) { return 0; }
  virtual int32_t SpareLightQueryB(int32_t) { return 0; }
  virtual bool SpareLightFlagA() { return false; }
  virtual bool SpareLightFlagB() { return true; }
  virtual bool IsCameraRunning() const { return camera_.IsRunning(); }
  // Pre-transformed coloured quad (the slide change fade); null draws nothing.
  virtual void DrawFadeQuad(const ScreenColorQuad* quad);
  // The device states a drawn fade quad leaves, without drawing it (a
  // clear fade), so that what follows meets the same states.
  void SkipFadeQuad();
  // Pre-transformed textured quad over everything.
  virtual void DrawOverlayQuad(const ScreenQuad& quad);
  virtual void RenderObjects(const std::vector<ZQ_SafePtr<ZQ_ABObj>>& objects, int32_t backgroundUsers);
  // Layers that cover a part of the picture append it.
  virtual bool GetBounds(std::vector<BoundsRect>&) { return false; }
  virtual void BeginSceneCapture();
  virtual TextureRef SwapCaptureTarget();
  virtual TextureRef EndSceneCapture(bool clear);
  // Starts or stops the camera at its start view; true when it was running.
  virtual bool SetCameraRunning(bool run);
  // Layers that post-process the whole slide capture it.
  virtual bool NeedsSceneCapture() const { return false; }
  // The pixels of the slide's capture (made, or as it will be made) in
  // screens of the back buffer: what a screen of quads drawn into it costs,
  // 4 at twice the screen.
  double CaptureScreens() const;
  // Layers whose foreground pass can show a capture kept from an earlier
  // pass of the frame again (TakeKeptCapture) say so. With several monitors
  // the slide then draws a capture that holds only the layer's own picture
  // once per frame instead of once per monitor.
  virtual bool SharesSceneCapture() const { return false; }
  // BeginSceneCapture, and the capture is kept for this frame's later
  // passes when it ends.
  void BeginSharedSceneCapture();
  // True when a capture was kept this frame: this pass draws nothing into
  // it, and the foreground pass shows it again.
  bool ReuseKeptCapture();
  // A new frame (or a new view, picture or device): no capture is kept.
  void ForgetKeptCapture() {
    share_capture_ = capture_kept_ = reusing_capture_ = false;
  }
  bool CaptureKept() const { return capture_kept_; }
  virtual void ReloadImage();

  // For subclasses: a coloured mesh blended by its vertex colours.
  void DrawVertexColorMesh(const WorldColorQuad& mesh);

  ZQ_ImageFileLink& ImageLink() { return image_link_; }
  const ZQ_ImageFileLink& ImageLink() const { return image_link_; }
  ZQM_Camera& Camera() { return camera_; }
  const ZQM_Camera& Camera() const { return camera_; }
  const TextureInfo& Image() const { return image_quad_.Image(); }
  // Shows a picture without a link (tests, pictures made by a subclass).
  void SetImage(const TextureInfo& image) {
    ForgetKeptCapture();
    image_quad_.SetImage(image);
  }
  const QuadVertexSet& ViewRect() const { return view_rect_; }
  bool Pushed() const { return pushed_; }
  bool Capturing() const { return capturing_; }
  int32_t PicturePosition() const { return picture_position_; }
  RenderTargetPair& CaptureTargets() { return capture_; }

 protected:
  void ApplyView(const QuadVertexSet& rect, int32_t picturePosition, bool pushed);
  // The picture captured so far drawn over the real target, so an effect
  // that redraws only part of it never leaves the rest black.
  void DrawCapturedPicture(const TextureRef& captured);
  // The capture targets at the requested capture size, charged to the
  // document's budget.
  void MakeCaptureTargets();
  // Ends a capture that no user ended, keeping what was drawn.
  void CloseOpenCapture();
  // For the foreground pass after ReuseKeptCapture: the kept capture (once).
  bool TakeKeptCapture(TextureRef& captured);

  ZQ_ImageFileLink image_link_{5, u"common_res.dll"};
  ZQM_Camera camera_;
  ImageQuad image_quad_;
  TextureRef background_;
  int32_t picture_position_ = 1;
  int32_t saved_picture_position_ = 1;
  RenderTargetPair capture_;
  QuadVertexSet view_rect_;
  bool pushed_ = false;
  bool capturing_ = false;
  bool share_capture_ = false;    // the open capture is kept when it ends
  bool capture_kept_ = false;     // a capture of this frame is kept
  bool reusing_capture_ = false;  // this pass shows the kept capture

 private:
  ControlHolder<ZQ_2D_Light> controls_{this};
};
