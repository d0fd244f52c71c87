#pragma once
// Vectors and matrices with Direct3D's conventions: row vectors (v' = v * M),
// left-handed, A * B applies A first. A normalised zero vector is zero; the
// inverse of a singular matrix is the identity.
#include <cmath>

namespace math {

constexpr float kPi = 3.1415927f;  // the scenes' own constant

struct Vec2 {
  float x = 0, y = 0;
  constexpr Vec2() = default;
  constexpr Vec2(float x_, float y_) : x(x_), y(y_) {}
  constexpr Vec2 operator+(Vec2 o) const { return {x + o.x, y + o.y}; }
  constexpr Vec2 operator-(Vec2 o) const { return {x - o.x, y - o.y}; }
  constexpr Vec2 operator*(float s) const { return {x * s, y * s}; }
  constexpr bool operator==(const Vec2&) const = default;
};

struct Vec3 {
  float x = 0, y = 0, z = 0;
  constexpr Vec3() = default;
  constexpr Vec3(float x_, float y_, float z_) : x(x_), y(y_), z(z_) {}
  constexpr Vec3 operator+(Vec3 o) const { return {x + o.x, y + o.y, z + o.z}; }
  constexpr Vec3 operator-(Vec3 o) const { return {x - o.x, y - o.y, z - o.z}; }
  constexpr Vec3 operator-() const { return {-x, -y, -z}; }
  constexpr Vec3 operator*(float s) const { return {x * s, y * s, z * s}; }
  constexpr Vec3 operator/(float s) const { return {x / s, y / s, z / s}; }
  Vec3& operator+=(Vec3 o) { return *this = *this + o; }
  Vec3& operator-=(Vec3 o) { return *this = *this - o; }
  Vec3& operator*=(float s) { return *this = *this * s; }
  constexpr bool operator==(const Vec3&) const = default;
};

struct Vec4 {
  float x = 0, y = 0, z = 0, w = 0;
  constexpr Vec4() = default;
  constexpr Vec4(float x_, float y_, float z_, float w_) : x(x_), y(y_), z(z_), w(w_) {}
  constexpr bool operator==(const Vec4&) const = default;
};

struct Matrix {
  // m[row][col]; m[0][1] is D3D's _12.
  float m[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};

  static constexpr Matrix Identity() { return Matrix{}; }
  float* Data() { return &m[0][0]; }
  const float* Data() const { return &m[0][0]; }
  bool operator==(const Matrix& o) const;
  Matrix operator*(const Matrix& o) const;
};

inline float Dot(Vec3 a, Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline Vec3 Cross(Vec3 a, Vec3 b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
inline float Length(Vec3 a) { return std::sqrt(Dot(a, a)); }
inline float Length(Vec2 a) { return std::sqrt(a.x * a.x + a.y * a.y); }
Vec3 Normalize(Vec3 a);
Vec2 Normalize(Vec2 a);
inline Vec3 Lerp(Vec3 a, Vec3 b, float t) { return a + (b - a) * t; }

// v * M with w = 1, divided by the resulting w (D3DX's TransformCoord).
Vec3 TransformCoord(Vec3 v, const Matrix& m);
// v * M with w = 0.
Vec3 TransformNormal(Vec3 v, const Matrix& m);
// v * M with w = 1, no division.
Vec4 Transform(Vec3 v, const Matrix& m);
Vec4 Transform(Vec4 v, const Matrix& m);

Matrix Translation(float x, float y, float z);
inline Matrix Translation(Vec3 v) { return Translation(v.x, v.y, v.z); }
Matrix Scaling(float x, float y, float z);
// Angles in radians, rotating clockwise looking along the axis toward the origin (D3DX).
Matrix RotationX(float angle);
Matrix RotationY(float angle);
Matrix RotationZ(float angle);
Matrix RotationAxis(Vec3 axis, float angle);
Matrix RotationYawPitchRoll(float yaw, float pitch, float roll);
Matrix Transpose(const Matrix& m);
Matrix Inverse(const Matrix& m, float* determinant = nullptr);

Matrix OrthoLH(float w, float h, float zn, float zf);
Matrix OrthoOffCenterLH(float l, float r, float b, float t, float zn, float zf);
Matrix OrthoOffCenterRH(float l, float r, float b, float t, float zn, float zf);
Matrix PerspectiveFovLH(float fovy, float aspect, float zn, float zf);
Matrix LookAtLH(Vec3 eye, Vec3 at, Vec3 up);

}  // namespace math
