#pragma once
// GLSL text of the device's programs: the generated fixed-function programs
// (one per state key) and the frame around effect programs. Every vertex
// stage ends in the same conversion: Direct3D clip space to GL (y flipped so
// row 0 is the top everywhere, z from [0, w] to [-w, w], pixel centres on
// integer coordinates as on the device being replaced).
#include <cstddef>
#include <cstdint>
#include <string>
#include <type_traits>

#include "platform/gfx/device.h"
#include "platform/gfx/effect.h"

namespace gfx {

constexpr int kFixedStages = 2;  // stages the generated programs evaluate

// The fixed-function state a generated program depends on, by name. Keys are
// compared and hashed whole (every byte is a field), so a feature joins by
// adding fields here, filling them in MakeFixedKey and reading them in the
// generators. Values that only feed uniforms (matrices, colours, the bump
// matrix, the light's direction) stay out of the key: the built-in uniforms
// carry them.
enum class FixedOp : uint8_t { Disable, SelectArg1, SelectArg2, Modulate, Modulate2x, Modulate4x, Add, BumpEnvMap, Other };
enum class FixedArg : uint8_t { Diffuse, Current, Texture, TFactor };
// Where a stage's coordinates come from: a vertex's set, or the camera-space
// position (x, y, z, 1) x WORLD x VIEW.
enum class FixedCoords : uint8_t { Set0, Set1, CameraSpace };

struct FixedStageKey {
  // Disable ends the chain; the fields below are then left zero. So does a
  // stage whose first colour argument is a texture that is not bound (the
  // bump op excepted: unbound, it shifts by zero).
  FixedOp colorOp = FixedOp::Disable;
  FixedArg colorArg1 = FixedArg::Diffuse;
  FixedArg colorArg2 = FixedArg::Diffuse;
  FixedOp alphaOp = FixedOp::Disable;  // Disable keeps the current alpha
  FixedArg alphaArg1 = FixedArg::Diffuse;
  FixedArg alphaArg2 = FixedArg::Diffuse;
  uint8_t textureBound = 0;
  bool operator==(const FixedStageKey&) const = default;
};

// What the vertex program computes: each evaluated stage's coordinates, the
// light and the distances to the enabled clip planes. The luminance form of
// the bump op and projected coordinates would join here and in
// FixedStageKey.
struct FixedVertexKey {
  FixedCoords coords[kFixedStages] = {};
  // TextureTransformFlags Count2 on generated coordinates: x and y of the
  // input x the stage's TEXTUREn matrix, without a divide.
  uint8_t transformed[kFixedStages] = {};
  // Per-vertex lighting (light 0 when enabled and directional; its colours,
  // direction and the material are uniforms: a light that is off is black).
  uint8_t lit = 0;            // LIGHTING on an untransformed vertex
  uint8_t specular = 0;       // lit with SPECULARENABLE: added after the stages
  uint8_t normal = 0;         // lit and the format has a normal (else N = 0)
  uint8_t vertexDiffuse = 0;  // lit and the format has a colour (else the material's diffuse)
  // Bit i: plane i is enabled and its distance written. A distance written
  // costs the renderer every vertex even while its plane is off, so a
  // program writes only those of the planes enabled.
  uint8_t clipPlanes = 0;
  bool operator==(const FixedVertexKey&) const = default;
};

struct FixedKey {
  FixedStageKey stage[kFixedStages];
  FixedVertexKey vertex;
  // Still to come: the alpha test (its compare function while enabled; the
  // reference is a uniform).
  bool operator==(const FixedKey&) const = default;
};
static_assert(std::has_unique_object_representations_v<FixedKey>, "keys are hashed byte by byte");

struct FixedKeyHash {
  size_t operator()(const FixedKey& k) const;
  size_t operator()(const FixedVertexKey& k) const;
};

FixedKey MakeFixedKey(const DeviceState& s);
// What the program's alpha is built from: whether each stage's texture
// samples alpha 1, and whether the vertex colour's and the texture factor's
// alpha are 1.
struct FixedAlphaInputs {
  bool textureOpaque[kFixedStages] = {};
  bool diffuseOpaque = false;
  bool factorOpaque = false;
};
// True when the program writes alpha 1 for every fragment: blending by
// source alpha then leaves the source as it is.
bool FixedAlphaIsOne(const FixedKey& key, const FixedAlphaInputs& in);
// The vertex key of an effect pass without a vertex program: the clip
// planes and the light only (an effect reads the vertex's own coordinate
// sets).
FixedVertexKey MakeEffectVertexKey(const DeviceState& s);
// The clip planes enabled of those drawn (ClipPlaneEnable), as clipPlanes.
uint8_t EnabledClipPlanes(const DeviceState& s);


// Attribute locations shared by every program.
enum AttribLocation { kAttrPosition = 0, kAttrNormal = 1, kAttrDiffuse = 2, kAttrTex0 = 3, kAttrTex1 = 4 };

std::string FixedVertexSource(const FixedVertexKey& key);
std::string FixedFragmentSource(const FixedKey& key);
// Effect programs: the effect's parameters become uniforms, its shared code
// and the pass's code follow with #line so errors name the effect's lines.
// Line numbers of the programs' sources: the i-th included code block
// starts at i x kIncludedLineBlock.
inline constexpr int64_t kIncludedLineBlock = 1 << 20;
// A pass's own vertex program writes the distances of clipPlanes.
std::string EffectVertexSource(const EffectDesc& d, const EffectPassDesc& p, uint8_t clipPlanes);
std::string EffectFragmentSource(const EffectDesc& d, const EffectPassDesc& p);

}  // namespace gfx
