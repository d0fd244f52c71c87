/*
 * Computes where a picture lies in a target area and the matrices that place, stretch, zoom and
 * pan it. FitPicture stores the picture size, derives the fitted rectangle and projection, and
 * ends in SetScaleOffset; SetZoomPan builds on the stored size, so it needs FitPicture to have run
 * for the current picture.
 */
#include "scene/view_state.h"

#include <cmath>

#include "platform/gfx/device.h"
#include "scene/current_device.h"

namespace {
// Sizes from documents or an absent picture: a zero, negative or
// non-finite size counts as 1, so no ratio below is ever NaN.
float SafeSize(float v) { return (std::isfinite(v) && v > 0.0f) ? v : 1.0f; }
}  // namespace

ViewState::ViewState() {
  view = math::LookAtLH({0, 0, -1}, {0, 0, 0}, {0, 1, 0});
}

void ViewState::FitPicture(float targetWidth, float targetHeight, uint32_t iw, uint32_t ih, int32_t mode,
                           bool pushed) {
  picturePosition = mode;
  imageWidth = iw;
  imageHeight = ih;
  const float W = SafeSize(targetWidth);
  const float H = SafeSize(targetHeight);
  const float fiw = SafeSize(float(iw));
  const float fih = SafeSize(float(ih));

  // Aspect fit with bars.
  const float a = fih / fiw;
  float fw, fh, ox, oy;
  // A 1600 x 900 picture in an 800 x 600 target has a = 0.5625 against 0.75, so it takes the full
  // width, is 450 high and has bars of 75 above and below.
  if (a > H / W) {
    fw = H / a;
    fh = H;
    ox = (W - fw) * 0.5f;
    oy = 0.0f;
  } else {
    fw = W;
    fh = W * a;
    ox = 0.0f;
    oy = (H - fh) * 0.5f;
  }
  left = int32_t(ox);
  top = int32_t(oy);
  right = int32_t(ox + fw);
  bottom = int32_t(oy + fh);
  // Picture pixels per target unit, 2 in that example. It must be taken before the scaling to the
  // back buffer changes fw.
  u = (fw != W) ? fih / H : fiw / W;

  gfx::Device* device = CurrentDevice();
  float refW = W, refH = H;
  if (!pushed && device) {
    const gfx::SurfaceDesc bb = device->GetBackBufferDesc();
    if (bb.width > 0 && bb.height > 0) {
      const float sx = float(bb.width) / W, sy = float(bb.height) / H;
      ox *= sx;
      fw *= sx;
      oy *= sy;
      fh *= sy;
      refW = float(bb.width);
      refH = float(bb.height);
    }
  }

  projection = math::OrthoOffCenterLH(0.0f, W, H, 0.0f, -5000.0f, 5000.0f);
  ratioX = refW / fw;
  ratioY = refH / fh;
  // Dividing by refW / W and refH / H brings the offsets back to target units, which the
  // projection uses.
  quadMatrix = math::Scaling(1.0f / u, 1.0f / u, 1.0f) *
               math::Translation(ox / (refW / W), oy / (refH / H), 0.0f);

  if (device) {
    device->SetTransform(gfx::TransformState::World, world);
    device->SetTransform(gfx::TransformState::View, view);
    device->SetTransform(gfx::TransformState::Projection, projection);
  }

  float g = 1.0f, f = 1.0f;
  const float heightFactor = (2.0f * oy + fh) / fh;
  const float widthFactor = (2.0f * ox + fw) / fw;
  // Modes 0 and 3 stretch each axis to cover its bars; mode 2 applies the factor of the barred
  // axis to both, keeping proportions while the other axis overflows. Other modes keep the bars.
  if (mode == 0 || mode == 3) {
    f = heightFactor;
    g = widthFactor;
  } else if (mode == 2) {
    f = (ox == 0.0f) ? heightFactor : widthFactor;
    g = f;
  }
  SetScaleOffset((1.0f - g) * 0.5f * float(iw) / g, (1.0f - f) * 0.5f * float(ih) / f, g, f);
}

void ViewState::SetZoomPan(float z, float panX, float panY) {
  // A zoom of 0 (or not a number) would divide by zero below.
  if (!(std::isfinite(z) && z != 0.0f)) z = 0.01f;
  const float W = float(imageWidth), H = float(imageHeight);
  const float k = (1.0f - z) / 2.0f;
  zoom = z;
  // Keeps the centre in place: with width 800 and zoom 2 the shift is -200, and (400 - 200) * 2 is
  // 400 again.
  zoomTranslationX = k * W / z + panX * W;
  zoomTranslationY = k * H / z + panY * H;
  zoomMatrix = math::Translation(zoomTranslationX, zoomTranslationY, 0.0f) * math::Scaling(z, z, 1.0f);
}

void ViewState::SetScaleOffset(float ox, float oy, float g, float f) {
  offsetX = ox;
  offsetY = oy;
  // Neither factor may be zero.
  invG = 1.0f / g;
  invF = 1.0f / f;
  fitMatrix = math::Translation(ox, oy, 0.0f) * math::Scaling(g, f, 1.0f);
}
