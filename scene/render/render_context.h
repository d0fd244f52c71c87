#pragma once
// RenderContext: the per-thread matrices that carry picture coordinates
// (pixels of the slide picture, y down, z 0) to the current render target:
// the fit of the picture by picture position, the camera's pan and zoom, an
// object's parallax shift, and four black bands that hide whatever lies
// outside the picture. Each context owns a ViewState.
#include <array>
#include <cstdint>
#include <memory>

#include "platform/math.h"
#include "scene/render/mesh.h"
#include "scene/render/vertex_formats.h"
#include "scene/render/view_state.h"

struct TextureInfo;
struct QuadVertexSet;

// The slide picture's size as laid out by the current render context, which
// installs it (0 x 0 until then); tests may install a size of their own.
using ImageSizeFn = math::Vec2 (*)();
void SetImageSizeFn(ImageSizeFn fn);
math::Vec2 CurrentImageSize();

class RenderContext {
 public:
  RenderContext();
  RenderContext(const RenderContext&) = delete;
  RenderContext& operator=(const RenderContext&) = delete;
  ~RenderContext();

  // The view rectangle (x0, y0) - (x1, y1) of the output, the image and the
  // part of it that the camera shows.
  void SetupView(float x0, float y0, float x1, float y1, uint32_t imageWidth, uint32_t imageHeight,
                 uint32_t visibleWidth, uint32_t visibleHeight, int32_t picturePosition, bool pushed);
  void SetupView(float x0, float y0, float x1, float y1, const TextureInfo& image, const TextureInfo& visible,
                 int32_t picturePosition, bool pushed);
  // The rectangle's corners are (x0, y1), (x0, y0), (x1, y1), (x1, y0).
  void SetupView(const QuadVertexSet& viewRect, const TextureInfo& image, const TextureInfo& visible,
                 int32_t picturePosition, bool pushed);
  void SetupProjection(const PictureRect& target, float pictureWidth, float pictureHeight,
                       int32_t picturePosition);
  void SetZoomPan(float zoom, float panX, float panY);
  void SetCameraView(float imageWidth, float imageHeight, math::Vec2 centre, float zoom, bool running);
  void SetParallax(const math::Matrix& translation) { parallax_ = translation; }

  // The object matrix with camera (or zoom) and parallax; unchanged while
  // capturing (picture position 3).
  math::Matrix GetWorldMatrix(const math::Matrix& object) const;
  // WORLD := GetWorldMatrix(object) on the current device.
  void SetWorldTransform(const math::Matrix& object) const;

  // Each band an empty opaque black rectangle.
  void ClearBorderQuads();
  void DrawBorderQuads() const;

  const math::Matrix& Projection() const { return projection_; }
  const math::Matrix& View() const { return view_; }
  const math::Matrix& ViewInTarget() const { return view_in_target_; }
  const math::Matrix& InverseView() const { return inverse_view_; }
  const math::Matrix& ZoomMatrix() const { return zoom_; }
  const math::Matrix& InverseZoomMatrix() const { return inverse_zoom_; }
  const math::Matrix& CameraMatrix() const { return camera_; }
  const math::Matrix& Parallax() const { return parallax_; }
  math::Vec3 CameraOffset() const { return camera_offset_; }
  float VisibleWidth() const { return visible_width_; }
  float VisibleHeight() const { return visible_height_; }
  float ImageWidth() const { return image_width_; }
  float ImageHeight() const { return image_height_; }
  float TargetWidth() const { return target_width_; }
  float TargetHeight() const { return target_height_; }
  float RightClipX() const { return right_clip_x_; }
  bool CameraRunning() const { return camera_running_; }
  int32_t GetPicturePosition() const { return picture_position_; }
  const std::array<ZQ_SimpleMesh<DX_V::PC>, 4>& BorderQuads() const { return borders_; }

  ViewState& GetViewState() { return *view_state_; }
  const ViewState& GetViewState() const { return *view_state_; }

 private:
  void WriteBorder(int index, const math::Vec2 (&corners)[4]);

  math::Matrix projection_;
  math::Matrix view_;
  math::Matrix view_in_target_;
  math::Matrix inverse_view_;
  math::Matrix zoom_;
  math::Matrix inverse_zoom_;
  math::Matrix camera_;
  math::Matrix parallax_;
  math::Vec3 camera_offset_{};
  float visible_width_ = 0, visible_height_ = 0;
  float image_width_ = 0, image_height_ = 0;
  float target_width_ = 0, target_height_ = 0;
  float right_clip_x_ = 0;
  bool camera_running_ = false;
  std::array<ZQ_SimpleMesh<DX_V::PC>, 4> borders_;
  int32_t picture_position_ = kPictureFit;
  std::unique_ptr<ViewState> view_state_;
};

// The current thread's context (not owned).
struct RenderContextSlot {
  static RenderContext* Get();
  static void Set(RenderContext* context);
};

// The slot's context, or a context of the thread's own while none is set,
// so that drawing never meets a missing context.
RenderContext& CurrentRenderContext();

// Installs a context for a scope and puts the previous one back.
class ScopedRenderContext {
 public:
  explicit ScopedRenderContext(RenderContext* context) : previous_(RenderContextSlot::Get()) {
    RenderContextSlot::Set(context);
  }
  ~ScopedRenderContext() { RenderContextSlot::Set(previous_); }
  ScopedRenderContext(const ScopedRenderContext&) = delete;
  ScopedRenderContext& operator=(const ScopedRenderContext&) = delete;

 private:
  RenderContext* previous_;
};
