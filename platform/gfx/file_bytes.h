#pragma once
// Whole-file reading for pictures and meshes named by documents: only regular
// files below a size cap are read.
#include <cstdint>
#include <string>
#include <vector>

namespace gfx {

constexpr uint64_t kMaxResourceFileBytes = 256ull << 20;

bool ReadResourceFile(const std::string& path, std::vector<uint8_t>* out, std::string* error);

}  // namespace gfx
