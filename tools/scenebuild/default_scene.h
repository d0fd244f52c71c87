#pragma once
// The program's default scene, built from the document-side objects and
// written through the writing archive: one slide whose underwater layer
// shows the underwater picture through its wave distortion; the document
// carries the picture in its resource manager.
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

class ZQ_SlideShow_Light;
class ZQ_DocResManager;

namespace scenebuild {

inline constexpr std::u16string_view kPictureName = u"underwater.jpg";
// The music (the only file of the root's audio list).
inline constexpr std::u16string_view kAmbienceName = u"underwater_ambience.mp3";
inline constexpr uint32_t kPictureWidth = 1920;
inline constexpr uint32_t kPictureHeight = 1080;
// The underwater layer's amplitude and frequency values.
inline constexpr unsigned kUnderwaterAmplitude = 18;
inline constexpr unsigned kUnderwaterFrequency = 50;

struct SceneParts {
  std::unique_ptr<ZQ_SlideShow_Light> root;
  std::unique_ptr<ZQ_DocResManager> manager;
};

// The objects of the default scene with a picture of the given size.
SceneParts MakeDefaultScene(const std::vector<uint8_t>& picture);
// The whole document (header, root with its music, manager).
std::vector<uint8_t> BuildDefaultScene(uint32_t width = kPictureWidth, uint32_t height = kPictureHeight);
// Small documents for the opener's fuzz corpus: the default scene with a
// small picture, and variants with more slides, audio files and objects.
std::vector<std::pair<std::string, std::vector<uint8_t>>> BuildSeedDocuments();

}  // namespace scenebuild
