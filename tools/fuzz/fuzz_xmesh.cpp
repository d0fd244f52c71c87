// Fuzzes the .x mesh loader: the nesting checks, the inflater of compressed
// files and Assimp behind them. A mesh that loads must index only its own
// vertices.
#include <cstdint>
#include <cstdlib>

#include "platform/gfx/mesh_loader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  gfx::XMesh mesh;
  std::string error;
  if (!gfx::LoadXMesh(std::span<const uint8_t>(data, size), &mesh, &error)) return 0;
  for (uint16_t i : mesh.indices)
    if (i >= mesh.vertices.size()) std::abort();
  return 0;
}
