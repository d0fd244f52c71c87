#pragma once
// .x files are read by our own bounded reader before Assimp sees them: text,
// binary and compressed forms become one clean binary file holding only what
// the mesh loader uses (frames, their transforms, meshes with their normals,
// texture coordinates, vertex colours and material groups), every count and
// index checked against the data. Assimp's own .x parser recurses once per
// nested frame, sizes arrays from counts before reading them and trusts the
// indices it reads, so a few hostile bytes could otherwise exhaust the stack
// or memory or make it read and write out of bounds.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace gfx {

// Deepest nesting of objects, and most frames in all.
constexpr int kMaxXNesting = 256;
constexpr size_t kMaxXFrames = 4096;
// Compressed files inflate to at most this.
constexpr size_t kMaxInflatedXBytes = 64u << 20;
// Face corners in all meshes (a 16-bit mesh has far fewer), the most
// vertices one mesh may declare, and the most corners one face may have
// (Assimp triangulates polygons in quadratic time).
constexpr size_t kMaxXCorners = 1u << 20;
constexpr size_t kMaxXVertices = 1u << 20;
constexpr size_t kMaxXPolygon = 64;
// Objects and numbers in one file.
constexpr size_t kMaxXObjects = 1u << 18;
constexpr size_t kMaxXNumbers = 1u << 26;

// The clean binary form of an .x file ("xof 0303bin 0032"); false with the
// reason for a file that is damaged, of an unknown form, or beyond the caps.
bool RewriteXFile(std::span<const uint8_t> bytes, std::vector<uint8_t>* out, std::string* why);

}  // namespace gfx
