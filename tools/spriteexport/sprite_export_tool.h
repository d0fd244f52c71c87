#pragma once
// The command that drives the sprite animation text export:
//
//   dp_sprite_export SCENE SLIDE OBJECT FRAMES STEP
//
// opens the scene document SCENE, builds the render objects of slide SLIDE
// (counted from 0) on the recording device, so no GL is needed, and plays
// object OBJECT (from 0, in the slide's list of drawn objects) for FRAMES
// frames (1 to 100,000) at times 0, STEP, 2 x STEP ... seconds, each frame
// the object's step and its export, the last frame closing the text. It
// writes the segment text, a newline, the key-frame text and a newline to
// standard output. Places and sizes are scene pixels: the view is the
// scene's own size, unmoved.
//
// Exit codes: 0 written; 1 a bad argument, a document that does not open,
// or an object that writes no animation (not a sprite object); 2 the
// key-frame text grew past its limit (256 MiB), nothing written. Messages
// go to standard error. Numbers are read and written the same in every
// locale.
#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <span>
#include <string>

namespace spriteexport {

struct Limits {
  uint32_t maxFrames = 100000;
  size_t maxKeyFrameBytes = size_t(256) << 20;
};

// The command's work on its arguments (without the program's name).
int Run(std::span<const std::string> args, std::ostream& out, std::ostream& err, const Limits& limits = {});

}  // namespace spriteexport
