#pragma once
// Four quad corners {x, y, z, u, v} in triangle-strip order: left-bottom,
// left-top, right-bottom, right-top. For a pre-transformed quad z is the
// vertices' rhw.
#include <array>
#include <cstdint>

struct QuadCorner {
  float x = 0, y = 0, z = 1.0f, u = 0, v = 0;
  bool operator==(const QuadCorner&) const = default;
};

struct QuadVertexSet {
  std::array<QuadCorner, 4> corners{{{0, 0, 1.0f, 0, 1}, {0, 0, 1.0f, 0, 0}, {0, 0, 1.0f, 1, 1}, {0, 0, 1.0f, 1, 0}}};

  QuadCorner& operator[](size_t i) { return corners[i]; }
  const QuadCorner& operator[](size_t i) const { return corners[i]; }
  bool operator==(const QuadVertexSet&) const = default;

  void Reset() { *this = QuadVertexSet(); }
  // The corners of a w x h rectangle at the origin: (0, h), (0, 0), (w, h), (w, 0).
  void SetRect(float width, float height);
  // The corners (left, bottom), (left, top), (right, bottom), (right, top).
  void SetCorners(float left, float top, float right, float bottom);
  // Reset, then the whole back buffer of the current device.
  void SetBackBufferRect();
  // Every x times W / width, every y times H / height (back-buffer size);
  // a zero size counts as 1.
  void ScaleToBackBuffer(int32_t width, int32_t height);
};
