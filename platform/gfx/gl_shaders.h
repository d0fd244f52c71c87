#pragma once
// GLSL text of the device's programs: the generated fixed-function programs
// (one per state key) and the frame around effect programs. Every vertex
// stage ends in the same conversion: Direct3D clip space to GL (y flipped so
// row 0 is the top everywhere, z from [0, w] to [-w, w], pixel centres on
// integer coordinates as on the device being replaced).
#include <cstdint>
#include <string>

#include "platform/gfx/device.h"
#include "platform/gfx/effect.h"

namespace gfx {

// The fixed-function state that changes the generated program: per stage
// (20 bits each, stage 0 from bit 0, stage 1 from bit 20) colour op (3 bits),
// colour args (2 + 2), alpha op (3), alpha args (2 + 2), coordinate set (1),
// texture bound (1). Bits from kFixedKeyReserved on are kept for the
// bump-environment stage, camera-space texture coordinates with a texture
// transform, and the directional light with specular, not built yet.
constexpr int kFixedKeyReserved = 48;
struct FixedKey {
  uint64_t bits = 0;
  bool operator==(const FixedKey&) const = default;
};
constexpr int kFixedStages = 2;  // stages the generated programs evaluate
FixedKey MakeFixedKey(const DeviceState& s);

// Attribute locations shared by every program.
enum AttribLocation { kAttrPosition = 0, kAttrNormal = 1, kAttrDiffuse = 2, kAttrTex0 = 3, kAttrTex1 = 4 };

std::string FixedVertexSource();
std::string FixedFragmentSource(FixedKey key);
// Effect programs: the effect's parameters become uniforms, its shared code
// and the pass's code follow with #line so errors name the effect's lines.
std::string EffectVertexSource(const EffectDesc& d, const EffectPassDesc& p);
std::string EffectFragmentSource(const EffectDesc& d, const EffectPassDesc& p);

}  // namespace gfx
