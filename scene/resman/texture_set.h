#pragma once
// What image links resolve into: the textures of a picture or animation with
// their frame durations and frame cursor, the frames of a particle texture,
// and the GUID identity under which an object keeps a picture of its own.
#include <cstdint>
#include <vector>

#include "document/doc_types.h"
#include "platform/guid.h"
#include "scene/render/resource_cache.h"

// One texture per animation frame.
struct TextureSet {
  std::vector<TextureRef> textures;
  std::vector<float> durations;  // seconds per frame; may be empty
  uint32_t width = 0;            // of the last frame made
  uint32_t height = 0;
  float aspect = 1.0f;
  // On the clock of the object that animates the set (double: it runs for
  // the life of the scene).
  double switchTime = 0.0;
  uint32_t frameIndex = 0;

  // Moves to the next frame once the current one's duration has passed.
  // Frames wrap by the smaller of the texture and duration counts.
  void Advance(double time);
  // The same test, one frame back: from frame 0 to the last.
  void StepBackward(double time);
  // Frame 0 with the set's size (no texture for an empty set).
  TextureInfo GetFirstTexture() const;
  // The texture at the frame cursor, or null.
  TextureRef CurrentTexture() const;
  void TakeSize(const TextureInfo& info);
};

struct ParticleTextureFrames {
  uint32_t pictureWidth = 0, pictureHeight = 0;
  uint32_t textureWidth = 0, textureHeight = 0;
  float uScale = 1.0f, vScale = 1.0f;  // the part of the texture the picture covers
  float aspect = 1.0f;
  std::vector<TextureRef> textures;
  std::vector<float> durations;
  uint32_t frameIndex = 0;
  double switchTime = 0.0;

  ParticleTextureFrames() = default;
  explicit ParticleTextureFrames(const TextureSet& set);

  void StepForward(double time);
  void StepBackward(double time);
  TextureRef CurrentTexture() const;
};

// A picture stretched to its power-of-two texture, or kept at its size in
// the top-left corner.
inline constexpr int32_t kFrameFilterDefault = -1;
inline constexpr int32_t kFrameFilterNone = 1;

// Makes one texture per record; frames and records are in step afterwards.
// The pictures are charged to the budget when one is given.
void BuildTextureFrames(ParticleTextureFrames& frames, const std::vector<FrameRecord>& records, bool gif,
                        int32_t filter, std::shared_ptr<gfx::PictureBudget> budget = nullptr);

// The identity of an object's stored picture and render target.
struct GuidLink {
  plat::Guid guid;
  tpx_string name;
  bool created = false;  // made by the default constructor, with a new GUID

  GuidLink() : guid(plat::Guid::Create()), created(true) {}
  GuidLink(const plat::Guid& g, tpx_string n, bool flag) : guid(g), name(std::move(n)), created(flag) {}
};

// GUIDs ordered by their 16 bytes, first to last, as unsigned bytes.
struct GuidByteLess {
  bool operator()(const plat::Guid& a, const plat::Guid& b) const;
};
