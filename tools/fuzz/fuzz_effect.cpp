// Fuzzes the effect text compiler's front end (the parser every effect of a
// module or a document goes through before a device compiles its
// programs). A refused effect must say why, naming the effect; one that
// parses must find each of its techniques and parameters by name, and give
// each texture a stage of its own. Inputs may include the files of
// effect_includes.h by id, the program's own common file among them.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "common_effect.h"
#include "platform/gfx/effect.h"
#include "tools/fuzz/effect_includes.h"

namespace {

std::string g_common;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  g_common = kCommonEffectText;
  if (g_common.empty()) std::abort();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  gfx::EffectDesc desc;
  std::string error;
  if (!gfx::ParseEffect(text, "fuzz", &desc, &error, fuzzfx::Includes(g_common, text))) {
    if (error.find("fuzz") == std::string::npos) std::abort();
    return 0;
  }
  if (desc.techniques.empty()) std::abort();
  for (const gfx::EffectTechniqueDesc& t : desc.techniques)
    if (desc.FindTechnique(t.name) < 0) std::abort();
  int textures = 0;
  for (const gfx::EffectParamDesc& p : desc.params) {
    if (desc.FindParam(p.name) < 0) std::abort();
    if (p.texture && (p.unit < 0 || p.unit >= desc.textureCount)) std::abort();
    textures += p.texture;
  }
  if (textures != desc.textureCount) std::abort();
  return 0;
}
