#pragma once
// The sprite animation as text: key frames holding every sprite's place,
// size, transform and opacity, and the segments that say how many frames
// lie between two key frames. A host drives it frame by frame through the
// sprite render objects' ExportText (ParticleGeomArray::ExportFrame).
//
// Numbers are written the same in every locale: integers truncated toward
// zero, floats as the C library's %g (six significant digits) would in the
// "C" locale. A value that is not finite is written as 0, never as "nan"
// or "inf".
#include <cstdint>
#include <string>

// What one export has written so far, passed to every call.
class TextExportState {
 public:
  std::string segments;
  std::string keyFrames;
  // Key frames taken after the first.
  int32_t segmentNumber = 0;
  // Frames counted since the last key frame.
  int32_t segmentFrames = 0;
};

namespace sprite_export {

// The integer part of v (toward zero), within the range of int32.
void AppendInt(std::string& out, float v);
void AppendInt(std::string& out, int64_t v);
// Six significant digits in general notation; -0 as 0.
void AppendFloat(std::string& out, float v);

}  // namespace sprite_export
