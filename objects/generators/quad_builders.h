#pragma once
// The four vertices of one generator quad, in the order the quad indices
// expect: 0 left-bottom (u 0, v 1), 1 left-top (0, 0), 2 right-bottom
// (1, 1), 3 right-top (1, 0), with y growing downwards. Colours are white
// until the caller sets them.
#include <array>
#include <cstdint>

#include "platform/math.h"
#include "scene/render/vertex_formats.h"

using QuadVertices = std::array<DX_V::PCT, 4>;

// w x h centred on (x, y, z).
QuadVertices BuildSpriteQuad(float x, float y, float z, float w, float h);
// w x h with its top-left corner at (x, y, z).
QuadVertices BuildCornerQuad(float x, float y, float z, float w, float h);
// Centred on c, spanned by the axes a (left to right) and b (top to bottom)
// times s.
QuadVertices BuildOrientedSpriteQuad(math::Vec3 c, math::Vec3 a, math::Vec3 b, float s);
// A band in the XY plane from start to start + delta, w0 wide at the start
// and w1 at the end; length is |delta| as the caller knows it (a length that
// is not a positive number gives a band of no width). Texture coordinates
// are the caller's and left 0.
QuadVertices BuildSegmentQuad(math::Vec3 start, math::Vec3 delta, float length, float w0, float w1);
