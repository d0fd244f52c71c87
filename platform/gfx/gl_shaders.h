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
// generator. Values that only feed uniforms (matrices, colours, reference
// values) stay out of the key: the built-in uniforms carry them.
enum class FixedOp : uint8_t { Disable, SelectArg1, SelectArg2, Modulate, Modulate2x, Modulate4x, Add, Other };
enum class FixedArg : uint8_t { Diffuse, Current, Texture, TFactor };

struct FixedStageKey {
  FixedOp colorOp = FixedOp::Disable;  // Disable ends the chain; the fields below are then left zero
  FixedArg colorArg1 = FixedArg::Diffuse;
  FixedArg colorArg2 = FixedArg::Diffuse;
  FixedOp alphaOp = FixedOp::Disable;  // Disable keeps the current alpha
  FixedArg alphaArg1 = FixedArg::Diffuse;
  FixedArg alphaArg2 = FixedArg::Diffuse;
  uint8_t texCoordSet = 0;  // 0 or 1
  uint8_t textureBound = 0;
  // Still to come, each a field of its own here:
  // - bump-environment mapping: colorOp values for the bump op and its
  //   luminance form; the 2x2 matrix and the luminance scale and offset are
  //   built-in uniforms of the stage;
  // - texture transforms: the count flag of TextureTransformFlags (how many
  //   coordinates the stage's texture matrix outputs) and its projected flag;
  // - generated coordinates: the generation mode in TexCoordIndex's high bits
  //   (camera-space position, normal or reflection vector).
  bool operator==(const FixedStageKey&) const = default;
};

struct FixedKey {
  FixedStageKey stage[kFixedStages];
  // Still to come: the alpha test (its compare function while enabled; the
  // reference is a uniform), and the vertex stage: one directional light
  // (Lighting with a normal in the vertex format, SpecularEnable, where the
  // material's colours come from), its colours being uniforms. One vertex
  // program serves every key today; those fields will pick it too.
  bool operator==(const FixedKey&) const = default;
};
static_assert(std::has_unique_object_representations_v<FixedKey>, "keys are hashed byte by byte");

struct FixedKeyHash {
  size_t operator()(const FixedKey& k) const;
};

FixedKey MakeFixedKey(const DeviceState& s);

// Attribute locations shared by every program.
enum AttribLocation { kAttrPosition = 0, kAttrNormal = 1, kAttrDiffuse = 2, kAttrTex0 = 3, kAttrTex1 = 4 };

std::string FixedVertexSource();
std::string FixedFragmentSource(const FixedKey& key);
// Effect programs: the effect's parameters become uniforms, its shared code
// and the pass's code follow with #line so errors name the effect's lines.
// Line numbers of the programs' sources: the i-th included code block
// starts at i x kIncludedLineBlock.
inline constexpr int64_t kIncludedLineBlock = 1 << 20;
std::string EffectVertexSource(const EffectDesc& d, const EffectPassDesc& p);
std::string EffectFragmentSource(const EffectDesc& d, const EffectPassDesc& p);

}  // namespace gfx
