#pragma once
// ViewState: a second description of how the slide picture is fitted into
// the output (scale factors, offsets, the letterboxed rectangle), kept with
// each render context for objects that map window points into the picture
// or need the fit explicitly.
#include <cstdint>

#include "platform/math.h"

// Picture positions.
enum PicturePosition : int32_t {
  kPictureStretch = 0,
  kPictureFit = 1,
  kPictureFill = 2,
  // Stretched over the target without zoom, camera or parallax (scene capture).
  kPictureCapture = 3,
};

struct PictureRect {
  float x = 0, y = 0, width = 0, height = 0;
  bool operator==(const PictureRect&) const = default;
};

// Where a pw x ph picture lies in a tw x th target: Fit with bars, Fill
// cropped, anything else stretched over the target.
PictureRect ComputePicturePositionRect(float pw, float ph, float tw, float th, int32_t mode);

// A size from a document or an absent picture: zero, negative or not finite
// counts as 1, so no ratio built on it is ever NaN.
float SafeExtent(float v);

class ViewState {
 public:
  ViewState();

  // Fits an image of iw x ih pixels into a target of W x H. Unless pushed
  // (drawing into an object's own target), the fitted rectangle is given in
  // back-buffer pixels. Sets the device's WORLD, VIEW and PROJECTION.
  void FitPicture(float targetWidth, float targetHeight, uint32_t imageWidth, uint32_t imageHeight,
                  int32_t picturePosition, bool pushed);
  void SetZoomPan(float zoom, float panX, float panY);
  void SetScaleOffset(float offsetX, float offsetY, float g, float f);

  math::Matrix quadMatrix;
  math::Matrix fitMatrix;
  math::Matrix world;
  math::Matrix view;
  math::Matrix projection;
  math::Matrix identity;
  math::Matrix zoomMatrix;

  float invG = 1.0f, invF = 1.0f;
  float offsetX = 0.0f, offsetY = 0.0f;
  float zoom = 1.0f;
  float zoomTranslationY = 0.0f, zoomTranslationX = 0.0f;
  int32_t picturePosition = 1;
  uint32_t imageWidth = 0, imageHeight = 0;
  // Reference (back-buffer) size over fitted size.
  float ratioX = 1.0f, ratioY = 1.0f;
  // Image pixels per target pixel.
  float u = 0.0f;
  // The fitted picture, truncated to whole pixels.
  int32_t left = 0, top = 0, right = 0, bottom = 0;
};
