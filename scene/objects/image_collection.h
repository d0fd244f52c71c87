#pragma once
// What an editor gathers of the pictures a scene's objects show: each image
// link with the colour it is shown in. The player never asks for it.
#include <cstdint>
#include <vector>

#include "scene/resman/file_link.h"

struct CollectedImage {
  ZQ_ImageFileLink link;
  uint32_t color = 0xFFFFFF;  // COLORREF
};

class ImageCollection {
 public:
  void Add(const ZQ_ImageFileLink& link, uint32_t color) { images_.push_back({link, color}); }
  const std::vector<CollectedImage>& Images() const { return images_; }

 private:
  std::vector<CollectedImage> images_;
};
