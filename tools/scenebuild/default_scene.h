#pragma once
// The program's default scene, built from the document-side objects and
// written through the writing archive: one slide whose underwater layer
// shows the underwater picture through its wave distortion, with fish and
// swaying plants and rising bubbles over it; the document carries every
// picture in its resource manager.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tools/scenebuild/sprite_pictures.h"

class ZQ_SlideShow_Light;
class ZQ_DocResManager;
class ZQ_2D_Light;
class ZQ_SlideContainer;

namespace scenebuild {

inline constexpr std::u16string_view kPictureName = u"underwater.jpg";
// The music (the only file of the root's audio list).
inline constexpr std::u16string_view kAmbienceName = u"underwater_ambience.mp3";
inline constexpr uint32_t kPictureWidth = 1920;
inline constexpr uint32_t kPictureHeight = 1080;
// The underwater layer's amplitude and frequency values.
inline constexpr unsigned kUnderwaterAmplitude = 18;
inline constexpr unsigned kUnderwaterFrequency = 50;

// One fish object: its species' animation, where it swims (fractions of
// the scene) and how many, how large and how fast.
struct FishPlacement {
  FishSpecies species;
  float left, right, top, bottom;
  unsigned count;
  unsigned size;
  float maxSpeedX, maxSpeedY;
};
// From the back: the fish swim in the lower three quarters of the scene.
inline constexpr FishPlacement kFish[] = {
    {FishSpecies::Clown, 0.05f, 0.60f, 0.30f, 0.62f, 2, 120, 60.0f, 20.0f},
    {FishSpecies::Angel, 0.10f, 0.90f, 0.50f, 0.90f, 1, 180, 40.0f, 15.0f},
    {FishSpecies::Tang, 0.35f, 0.95f, 0.38f, 0.75f, 3, 96, 90.0f, 30.0f},
    {FishSpecies::Clown, 0.50f, 0.95f, 0.65f, 0.95f, 1, 140, 50.0f, 18.0f},
    {FishSpecies::Tang, 0.00f, 0.55f, 0.70f, 0.98f, 2, 110, 75.0f, 25.0f},
};
// Seconds per frame of each species' animation.
float FishFrameDuration(FishSpecies species);
// The document's name of a species' animation and of the bubble strip.
std::u16string FishPictureName(FishSpecies species);
inline constexpr std::u16string_view kBubblePictureName = u"bubble.png";

// The plants, standing on the scene's bottom edge between the fish and
// the bubbles: their pictures' middles (the picture is 256 x 512) and their
// stored sway speeds.
struct PlantPlacement {
  PlantShape shape;
  float x;
  unsigned speed;
};
inline constexpr PlantPlacement kPlants[] = {
    {PlantShape::Ribbons, 300.0f, 47},
    {PlantShape::Stems, 960.0f, 53},
    {PlantShape::Fan, 1620.0f, 50},
};
inline constexpr float kPlantWidth = 256.0f;
inline constexpr float kPlantHeight = 512.0f;
inline constexpr unsigned kPlantFrequency = 50;
inline constexpr unsigned kPlantMagnitude = 35;
// The blend mode the plants store: the bytes an unset value held (read as
// any int, drawn as the plain blend).
inline constexpr int32_t kPlantBlendMode = int32_t(0xCDCDCDCDu);
std::u16string PlantPictureName(PlantShape shape);

// The rising bubbles.
inline constexpr unsigned kBubbleCount = 40;
inline constexpr unsigned kBubbleSize = 24;
inline constexpr float kBubbleSpeed = 60.0f;

struct SceneParts {
  std::unique_ptr<ZQ_SlideShow_Light> root;
  std::unique_ptr<ZQ_DocResManager> manager;
};

// The objects of the default scene with that picture and sprite pictures
// of those sizes.
SceneParts MakeDefaultScene(const std::vector<uint8_t>& picture, const SpritePictureSizes& sprites = {});
// The whole document (header, root with its music, manager).
std::vector<uint8_t> BuildDefaultScene(uint32_t width = kPictureWidth, uint32_t height = kPictureHeight);
// The default scene with small sprite pictures and `layer` in place of its
// slide's layer, on the same picture: one layer class played with objects.
std::vector<uint8_t> BuildLayerScene(std::unique_ptr<ZQ_2D_Light> layer, uint32_t width, uint32_t height);
// The default scene with small sprite pictures and one painted-point
// generator of each class (custom air brush, bling, twinkling stars,
// aurora) in front of its objects.
std::vector<uint8_t> BuildPaintedGeneratorScene(uint32_t width, uint32_t height);
// The default scene with small sprite pictures and the text constructors
// (a static text with its stored picture, a scroller, a link) in front of
// its objects.
std::vector<uint8_t> BuildTextScene(uint32_t width, uint32_t height);

// The default scene with small sprite pictures and the single quads (a
// turning static object, a static text with its shadow, a scroller, a
// link, an object on a path) in front of its objects.
std::vector<uint8_t> BuildSingleQuadScene(uint32_t width, uint32_t height);
// The registry a class document's class comes from.
enum class ClassRegistryKind { SceneObject, Layer, Slide, TimeLine };
struct ClassDocument {
  std::string className;  // the registered name ("ZQ_WaterRingLight_capture" for the rings' other mode)
  ClassRegistryKind registry;
  std::vector<uint8_t> bytes;
};
// One document per class of every registry, each a slide over `picture`
// (an encoded picture) holding a default object of the class: a scene
// object in the slide's list, a light layer as the slide's layer, a slide
// class as the slide, a time line as the timing of a plant. A class
// registered is in it, with no edit here, unless `leaveOut` names it.
std::vector<ClassDocument> BuildClassDocuments(const std::vector<uint8_t>& picture,
                                               const std::function<bool(std::string_view)>& leaveOut = {});
// One such document: the slide with `layer` showing `picture` (its link is
// set here), the document carrying the picture and a plant's.
std::vector<uint8_t> SaveClassDocument(std::unique_ptr<ZQ_SlideContainer> slide, std::unique_ptr<ZQ_2D_Light> layer,
                                       const std::vector<uint8_t>& picture);

// Small documents for the opener's fuzz corpus: the default scene with
// small pictures, variants with more slides, audio files and objects, and
// one document for each class of every registry ("class_NAME.kwd").
std::vector<std::pair<std::string, std::vector<uint8_t>>> BuildSeedDocuments();

}  // namespace scenebuild
