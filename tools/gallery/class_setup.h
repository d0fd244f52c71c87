#pragma once
// What a class's gallery document gives its object beyond the class's
// defaults, so that the tile shows the class drawing: pictures, links to
// our effects, counts, sizes, colours, speeds, a time line that is on, and
// the frames at which the class is in its typical state.
//
// Each family has a source of its own in tools/gallery/setups/ that adds
// the setups of its classes to the table (AddEffectSetups, ...); a class
// without a setup keeps its defaults.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "document/doc_types.h"

class ZQ_ABObj_Constructor;
class ZQ_2D_Light;
class ZQ_DocResManager;
class ZQ_SlideContainer;
class TPX_SmartTiming;
class TPX_Timing;

namespace gallery {

// Pictures the gallery draws itself and a document can carry.
enum class GalleryPicture {
  SoftDot,   // a white dot fading to transparent at its rim, 64 x 64
  Ring,      // a white ring on transparent, 64 x 64
  Leaf,      // a green leaf on transparent, 64 x 128
  Sign,      // a small sign with a word on it, 128 x 64, opaque
  Strip4,    // four frames side by side of a soft dot in four colours, 256 x 64
  Clouds,    // soft grey clouds on black, tiling both ways, 256 x 256, opaque
};

// The groups of the contact sheet, in its order.
enum class Family {
  Unset,  // the group of the family source that added the setup; a scene
          // object with no setup at all goes to the sheet's end, "other"
  BackgroundEffects,
  LightLayers,  // and slides
  ParticleSystems,
  Sprites,
  TextsAndSingles,
  Generators,
  ThreeD,
  SoundAndTimeLines,
};

// What a setup works on: `layer` is the class for a light layer, `slide`
// for a slide class, `object` for a scene object; for a time line,
// `timeLine` is the class and `object` the object it drives (a static
// object showing a sign, which the setup may change or place).
struct SetupContext {
  ZQ_DocResManager& manager;
  ZQ_SlideContainer& slide;
  ZQ_2D_Light& layer;                      // the slide's layer (shows the background picture)
  ZQ_ABObj_Constructor* object = nullptr;  // a scene object's class, in slide.FirstConstructors()
  TPX_Timing* timeLine = nullptr;          // a time line's class, set on the driven object
  FileLinkKey background{};                // the picture under every document (the layer shows it)

  // Carries one of the gallery's pictures in the document (once) and gives
  // the key a file link of the document names it by.
  FileLinkKey Picture(GalleryPicture which);
  // Carries an encoded picture of the setup's own under `name`.
  FileLinkKey CarryPicture(const std::u16string& name, std::vector<uint8_t> encoded);
  // Carries an animation: one encoded picture per frame, each `duration` s.
  FileLinkKey CarryAnimation(const std::u16string& name, std::vector<std::vector<uint8_t>> frames, float duration);
  // A sign (as GalleryPicture::Sign) with `word` on it, carried once a word.
  FileLinkKey Sign(std::string_view word);
  // The key of one of our effects in the shipped module.
  static FileLinkKey OurEffect(int64_t id) { return {u"common_res.dll", id}; }
  // The frame's size in scene units (the background picture's size).
  static constexpr float kWidth = 480.0f, kHeight = 270.0f;
};

// A random time line of fixed lengths (hundredths of a second) for
// `timing`: off, fading in, on and fading out, so that a tile's frame falls
// in a known phase.
void Cycle(TPX_SmartTiming& timing, unsigned off, unsigned fadeIn, unsigned on, unsigned fadeOut);

struct ClassSetup {
  // Sets the object up; may also add objects of its own to the slide (a
  // time line's driven object is given already).
  std::function<void(SetupContext&)> apply;
  // The scene clock of the first frame shown (the player's time since it
  // started): past a warm-up, at a frame where the class is on.
  double startClock = 0.0;
  // Frames played; the last is the tile. Play long enough for a particle
  // system or generator to reach its steady state (or warm it up).
  uint32_t frames = 3;
  // A second tile at this frame (counted like `frames`) where one frame
  // cannot show the class's motion; 0 for none.
  uint32_t laterFrame = 0;
  // The sheet's group; unset: the family source's own (particle systems,
  // sprites, generators; the effects' source names each of its groups).
  Family family = Family::Unset;
};

using SetupTable = std::map<std::string, ClassSetup>;  // by registered class name

// Each family's setups (tools/gallery/setups/).
void AddEffectSetups(SetupTable& table);     // background effects, light layers, slides, time lines, sound
void AddParticleSetups(SetupTable& table);   // particle systems
void AddSpriteSetups(SetupTable& table);     // sprites, texts, singles, animations
void AddGeneratorSetups(SetupTable& table);  // generators and 3D

// Every family's setups, made once.
const SetupTable& ClassSetups();

}  // namespace gallery
