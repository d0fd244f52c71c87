#pragma once
// Documents as an author combines the gallery's classes: slides of several
// objects, each set up by its class's gallery setup (class_setup.h) and
// then placed, over the gallery's picture, with the slides' own show and
// fade times. The gallery plays them as it plays its own (PlayDocument).
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "tools/gallery/class_setup.h"

namespace gallery {

// `count` objects of one scene-object class.
struct PlacedObjects {
  std::string className;  // as registered
  uint32_t count = 1;
  // After the class's setup, for the index-th of the count (ctx.object):
  // where it goes and what the author changed. May be empty.
  std::function<void(SetupContext& ctx, uint32_t index)> place;
};

// Seconds, as the slide stores them.
struct SlideTimes {
  float fadeIn = 0.0f, show = 0.0f, fadeOut = 0.0f;
};

struct AuthorSlide {
  std::vector<PlacedObjects> objects;  // in document order; none for a plain slide
  std::optional<SlideTimes> times;     // none: the slide's defaults
};

// The document of the slides, each a plain slide and layer over the
// gallery's picture. Throws std::invalid_argument for a class that is not
// a registered scene object.
std::vector<uint8_t> AuthorDocument(const std::vector<AuthorSlide>& slides);

}  // namespace gallery
