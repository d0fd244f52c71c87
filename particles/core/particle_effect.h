#pragma once
// The names the particle systems use of their effects: our particle effect
// in common_res.dll (the stand-in for a linked effect that cannot be had),
// its techniques and parameters, and the glow's blur effect.
#include <array>
#include <cstdint>
#include <string_view>

namespace particle_fx {

inline constexpr std::u16string_view kModule = u"common_res.dll";
inline constexpr int32_t kEffectId = 201;
inline constexpr int32_t kBlurEffectId = 202;

// Null-terminated: the drawing calls take them as C strings.
inline constexpr const char* kBlendNormal = "BlendNormal";
inline constexpr const char* kBlendSum = "BlendSum";
inline constexpr const char* kDrawGlowNormal = "DrawGlowNormal";
inline constexpr const char* kDrawGlowScreen = "DrawGlowScreen";
// A line's picture multiplied over the slide drawn so far.
inline constexpr const char* kBlendMultiplay = "BlendMultiplay";
// Every technique the appearance may select; a linked effect lacking one
// that its settings select gives way to ours.
inline constexpr std::array<std::string_view, 4> kTechniques = {kBlendNormal, kBlendSum, kDrawGlowNormal,
                                                                kDrawGlowScreen};
// Every technique a line's strip may select: it blends normally or
// multiplies, never sums.
inline constexpr std::array<std::string_view, 4> kLineTechniques = {kBlendNormal, kBlendMultiplay, kDrawGlowNormal,
                                                                    kDrawGlowScreen};

inline constexpr const char* kTexture0 = "Texture0";
inline constexpr const char* kBackground = "Background";
inline constexpr const char* kGlowColor = "GlowColor";
inline constexpr const char* kGlowBrightness = "GlowBrightness";
// 1 multiplies by the line's picture, 0 leaves the slide as it is.
inline constexpr const char* kMultiplyAmount = "MultiplyAmount";

}  // namespace particle_fx
