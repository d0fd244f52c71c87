#pragma once
// ViewState: a second description of how the slide picture is fitted into
// the output (scale factors, offsets, the letterboxed rectangle), kept with
// each render context for objects that map window points into the picture
// or need the fit explicitly.
#include <cstdint>

#include "platform/math.h"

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
