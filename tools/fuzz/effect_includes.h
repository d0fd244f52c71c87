#pragma once
// The files the effect fuzz target's inputs may include by id, shared with
// its seed writer (whose seeds must compile against them): the shipped
// common file, the input itself (a circle), a pair that include each other,
// a chain two deep, and a file with a technique (which no included file may
// have). Every other id names nothing.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/gfx/effect.h"

namespace fuzzfx {

// The shipped common file's id in the module.
inline constexpr int32_t kCommonId = 60000;

inline gfx::EffectIncludes Includes(const std::string& common, std::string_view input) {
  return [common, input = std::string(input)](int32_t id) -> std::optional<std::string> {
    switch (id) {
      case kCommonId: return common;
      case 1: return input;
      case 2: return "float2 Pair;\ninclude 3;\ncode { float PairOf(float x) { return x * Pair.x; } }\n";
      case 3: return "include 2;\nfloat PairWeight = 1;\n";
      case 4: return "include 5;\ntexture Extra;\n";
      case 5: return "float Deep = 2;\ncode { float DeepOf(float x) { return x * Deep; } }\n";
      case 6: return "float Late;\ntechnique Inside { pass { fragment { void main() { dp_Color = vec4(Late); } } } }\n";
      default: return std::nullopt;
    }
  };
}

}  // namespace fuzzfx
