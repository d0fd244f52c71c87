#pragma once
// What one object may draw in a frame because a document's count asks for
// it (colour waves, blur passes), whatever the count.
#include <cstdint>

// Passes over the whole picture: a few times the one to five of an ordinary
// object's frame, so that no document can stall the frame.
inline constexpr uint32_t kMaxObjectPasses = 16;

// What a screen drawn through an effect's program over the picture costs on
// a software renderer, in screens of the drawn area (plain textured,
// blended quads): about twice. Measured on one llvmpipe thread at
// 1280 x 720, forty of each of our background effects over the picture
// took 0.9 to 2.7 times (1.8 the median) what as many screens of quads
// took in the same run; a max-glow generator's pass over the captured
// picture, which reads three pictures, as much.
inline constexpr double kEffectPassCost = 2.0;

// What a screen of the take of the slide drawn so far costs, in screens of
// the drawn area: it copies a picture of the target's size, not a small
// one, and switches targets. Measured on one llvmpipe thread at 1280 x 720,
// 31 effects each taking the capture at twice the screen took 1.5 times
// what as many screens of quads take.
inline constexpr double kEffectTakeCost = 1.5;
