/*
 * Places a picture inside a render target and derives the matrices for drawing it. FitPicture
 * stores the image size, computes the barred rectangle, sends the transforms to the device if
 * there is one, and finishes through SetScaleOffset. SetZoomPan uses the stored image size, so it
 * has to run again after the picture changes.
 */
#include "scene/render/view_state.h"

#include <cmath>

#include "platform/gfx/device.h"
#include "scene/render/current_device.h"

// Zero, negative, infinite and NaN sizes become 1, which keeps the divisions below defined.
float SafeExtent(float v) { return (std::isfinite(v) && v > 0.0f) ? v : 1.0f; }

PictureRect ComputePicturePositionRect(float pw, float ph, float tw, float th, int32_t mode) {
  pw = SafeExtent(pw);
  ph = SafeExtent(ph);
  // Both ratios are height over width. A 100 x 200 picture in a 400 x 400 target has d = 2 and c =
  // 1: fit gives width 200 at x 100, fill gives height 800 at y -200.
  const float c = SafeExtent(th) / SafeExtent(tw);
  const float d = ph / pw;
  PictureRect r;
  if (mode == kPictureFit) {
    if (d > c) {
      r = {(tw - th / d) * 0.5f, 0.0f, th / d, th};
    } else {
      r = {0.0f, (th - d * tw) * 0.5f, tw, d * tw};
    }
  } else if (mode == kPictureFill) {
    if (d > c) {
      r = {0.0f, (th - d * tw) * 0.5f, tw, d * tw};
    } else {
      r = {(tw - th / d) * 0.5f, 0.0f, th / d, th};
    }
  } else {
    r = {0.0f, 0.0f, tw, th};
  }
  return r;
}

ViewState::ViewState() {
  view = math::LookAtLH({0, 0, -1}, {0, 0, 0}, {0, 1, 0});
}

void ViewState::FitPicture(float targetWidth, float targetHeight, uint32_t iw, uint32_t ih, int32_t mode,
                           bool pushed) {
  picturePosition = mode;
  imageWidth = iw;
  imageHeight = ih;
  const float W = SafeExtent(targetWidth);
  const float H = SafeExtent(targetHeight);
  const float fiw = SafeExtent(float(iw));
  const float fih = SafeExtent(float(ih));

  // Aspect fit with bars.
  const PictureRect fit = ComputePicturePositionRect(fiw, fih, W, H, kPictureFit);
  float fw = fit.width, fh = fit.height, ox = fit.x, oy = fit.y;
  left = int32_t(ox);
  top = int32_t(oy);
  right = int32_t(ox + fw);
  bottom = int32_t(oy + fh);
  // Picture units per target unit along the axis that fills the target; 200 / 400 = 0.5 in that
  // example, so quadMatrix enlarges by 2.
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
  quadMatrix = math::Scaling(1.0f / u, 1.0f / u, 1.0f) *
               math::Translation(ox / (refW / W), oy / (refH / H), 0.0f);

  if (device) {
    device->SetTransform(gfx::TransformState::World, world);
    device->SetTransform(gfx::TransformState::View, view);
    device->SetTransform(gfx::TransformState::Projection, projection);
  }

  float g = 1.0f, f = 1.0f;
  // The target's extent over the fitted picture's: 1 without bars, 2 when bars take half.
  const float heightFactor = (2.0f * oy + fh) / fh;
  const float widthFactor = (2.0f * ox + fw) / fw;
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
  // Keeps the centre fixed: with z = 2 and W = 100 the shift is -25, and (50 - 25) * 2 is 50
  // again. Pan is a fraction of the picture size, applied before scaling.
  zoomTranslationX = k * W / z + panX * W;
  zoomTranslationY = k * H / z + panY * H;
  zoomMatrix = math::Translation(zoomTranslationX, zoomTranslationY, 0.0f) * math::Scaling(z, z, 1.0f);
}

void ViewState::SetScaleOffset(float ox, float oy, float g, float f) {
  offsetX = ox;
  offsetY = oy;
  invG = 1.0f / g;
  invF = 1.0f / f;
  fitMatrix = math::Translation(ox, oy, 0.0f) * math::Scaling(g, f, 1.0f);
}
