#pragma once
// Reading disk files that documents or the command line name: the open never
// blocks (a FIFO or a device in the way does not hang it), and only regular
// files below a size cap are read.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace gfx {

constexpr uint64_t kMaxResourceFileBytes = 256ull << 20;

// Opens `path` with O_RDONLY|O_NONBLOCK|O_CLOEXEC and checks with fstat that
// it is a regular file of at most `maxBytes`, then hands it over as a stream
// for reading (the caller closes it) and its size in `size`. Null with a
// reason otherwise.
FILE* OpenRegularFile(const std::string& path, uint64_t maxBytes, uint64_t* size, std::string* error);

// The whole of a regular file of at most kMaxResourceFileBytes; false with a
// reason when it cannot be opened, is not a regular file, is too large, or a
// read fails.
bool ReadResourceFile(const std::string& path, std::vector<uint8_t>* out, std::string* error);

}  // namespace gfx
