/*
 * Matrix and vector arithmetic for row vectors: a vector multiplies from the left, translation
 * sits in row 3, and in a product the left matrix acts first. The builders write only the elements
 * that differ from a default Matrix, so they depend on that default being the identity. Angles are
 * in radians, and the projections map depth to 0 through 1.
 */
#include "platform/math.h"

namespace math {

// Exact comparison without tolerance: a matrix holding a NaN is unequal even to itself, while 0
// and -0 match.
bool Matrix::operator==(const Matrix& o) const {
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c)
      if (m[r][c] != o.m[r][c]) return false;
  return true;
}

// Transforming by A * B equals transforming by A and then by B, apart from rounding.
Matrix Matrix::operator*(const Matrix& o) const {
  Matrix out;
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c)
      out.m[r][c] = m[r][0] * o.m[0][c] + m[r][1] * o.m[1][c] + m[r][2] * o.m[2][c] +
                    m[r][3] * o.m[3][c];
  return out;
}

Vec3 Normalize(Vec3 a) {
  float len = Length(a);
  // Written as a negation so that a NaN length is caught along with zero; both give the default
  // vector instead of a division.
  if (!(len > 0.0f)) return {};
  return a / len;
}

Vec2 Normalize(Vec2 a) {
  float len = Length(a);
  if (!(len > 0.0f)) return {};
  return {a.x / len, a.y / len};
}

Vec4 Transform(Vec4 v, const Matrix& m) {
  const auto& a = m.m;
  return {v.x * a[0][0] + v.y * a[1][0] + v.z * a[2][0] + v.w * a[3][0],
          v.x * a[0][1] + v.y * a[1][1] + v.z * a[2][1] + v.w * a[3][1],
          v.x * a[0][2] + v.y * a[1][2] + v.z * a[2][2] + v.w * a[3][2],
          v.x * a[0][3] + v.y * a[1][3] + v.z * a[2][3] + v.w * a[3][3]};
}

// With w = 1, row 3 is added in full, which is what moves a point.
Vec4 Transform(Vec3 v, const Matrix& m) { return Transform(Vec4{v.x, v.y, v.z, 1.0f}, m); }

Vec3 TransformCoord(Vec3 v, const Matrix& m) {
  Vec4 r = Transform(v, m);
  // A point with w = 0 has no finite projection, so its coordinates come back undivided.
  if (r.w == 0.0f) return {r.x, r.y, r.z};
  return {r.x / r.w, r.y / r.w, r.z / r.w};
}

// With w = 0, row 3 drops out and translation has no effect. The result is not renormalized, so a
// scaling matrix changes its length.
Vec3 TransformNormal(Vec3 v, const Matrix& m) {
  Vec4 r = Transform(Vec4{v.x, v.y, v.z, 0.0f}, m);
  return {r.x, r.y, r.z};
}

Matrix Translation(float x, float y, float z) {
  Matrix r;
  r.m[3][0] = x;
  r.m[3][1] = y;
  r.m[3][2] = z;
  return r;
}

Matrix Scaling(float x, float y, float z) {
  Matrix r;
  r.m[0][0] = x;
  r.m[1][1] = y;
  r.m[2][2] = z;
  return r;
}

// A quarter turn takes +Y to +Z.
Matrix RotationX(float a) {
  Matrix r;
  float c = std::cos(a), s = std::sin(a);
  r.m[1][1] = c;
  r.m[1][2] = s;
  r.m[2][1] = -s;
  r.m[2][2] = c;
  return r;
}

// A quarter turn takes +Z to +X, which is why the signs sit opposite to those of the other two
// axes.
Matrix RotationY(float a) {
  Matrix r;
  float c = std::cos(a), s = std::sin(a);
  r.m[0][0] = c;
  r.m[0][2] = -s;
  r.m[2][0] = s;
  r.m[2][2] = c;
  return r;
}

Matrix RotationZ(float a) {
  Matrix r;
  float c = std::cos(a), s = std::sin(a);
  r.m[0][0] = c;
  r.m[0][1] = s;
  r.m[1][0] = -s;
  r.m[1][1] = c;
  return r;
}

// The axis may have any non-zero length, since it is normalized first. For (0, 0, 1) the terms
// reduce to RotationZ.
Matrix RotationAxis(Vec3 axis, float a) {
  Vec3 v = Normalize(axis);
  float c = std::cos(a), s = std::sin(a), t = 1.0f - c;
  Matrix r;
  r.m[0][0] = t * v.x * v.x + c;
  r.m[0][1] = t * v.x * v.y + s * v.z;
  r.m[0][2] = t * v.x * v.z - s * v.y;
  r.m[1][0] = t * v.x * v.y - s * v.z;
  r.m[1][1] = t * v.y * v.y + c;
  r.m[1][2] = t * v.y * v.z + s * v.x;
  r.m[2][0] = t * v.x * v.z + s * v.y;
  r.m[2][1] = t * v.y * v.z - s * v.x;
  r.m[2][2] = t * v.z * v.z + c;
  return r;
}

Matrix RotationYawPitchRoll(float yaw, float pitch, float roll) {
  // Roll acts first, then pitch, then yaw; reordering the factors gives a different orientation.
  return RotationZ(roll) * RotationX(pitch) * RotationY(yaw);
}

Matrix Transpose(const Matrix& m) {
  Matrix r;
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) r.m[i][j] = m.m[j][i];
  return r;
}

// Builds the transposed cofactors in `inv` and divides them by the determinant. A zero or
// non-finite determinant yields a default Matrix, so a caller that must tell this apart needs
// `determinant`, which may be null.
Matrix Inverse(const Matrix& mat, float* determinant) {
  // Cofactor expansion in double precision.
  double a[16];
  for (int i = 0; i < 16; ++i) a[i] = mat.Data()[i];
  double inv[16];
  inv[0] = a[5] * a[10] * a[15] - a[5] * a[11] * a[14] - a[9] * a[6] * a[15] +
           a[9] * a[7] * a[14] + a[13] * a[6] * a[11] - a[13] * a[7] * a[10];
  inv[4] = -a[4] * a[10] * a[15] + a[4] * a[11] * a[14] + a[8] * a[6] * a[15] -
           a[8] * a[7] * a[14] - a[12] * a[6] * a[11] + a[12] * a[7] * a[10];
  inv[8] = a[4] * a[9] * a[15] - a[4] * a[11] * a[13] - a[8] * a[5] * a[15] +
           a[8] * a[7] * a[13] + a[12] * a[5] * a[11] - a[12] * a[7] * a[9];
  inv[12] = -a[4] * a[9] * a[14] + a[4] * a[10] * a[13] + a[8] * a[5] * a[14] -
            a[8] * a[6] * a[13] - a[12] * a[5] * a[10] + a[12] * a[6] * a[9];
  inv[1] = -a[1] * a[10] * a[15] + a[1] * a[11] * a[14] + a[9] * a[2] * a[15] -
           a[9] * a[3] * a[14] - a[13] * a[2] * a[11] + a[13] * a[3] * a[10];
  inv[5] = a[0] * a[10] * a[15] - a[0] * a[11] * a[14] - a[8] * a[2] * a[15] +
           a[8] * a[3] * a[14] + a[12] * a[2] * a[11] - a[12] * a[3] * a[10];
  inv[9] = -a[0] * a[9] * a[15] + a[0] * a[11] * a[13] + a[8] * a[1] * a[15] -
           a[8] * a[3] * a[13] - a[12] * a[1] * a[11] + a[12] * a[3] * a[9];
  inv[13] = a[0] * a[9] * a[14] - a[0] * a[10] * a[13] - a[8] * a[1] * a[14] +
            a[8] * a[2] * a[13] + a[12] * a[1] * a[10] - a[12] * a[2] * a[9];
  inv[2] = a[1] * a[6] * a[15] - a[1] * a[7] * a[14] - a[5] * a[2] * a[15] +
           a[5] * a[3] * a[14] + a[13] * a[2] * a[7] - a[13] * a[3] * a[6];
  inv[6] = -a[0] * a[6] * a[15] + a[0] * a[7] * a[14] + a[4] * a[2] * a[15] -
           a[4] * a[3] * a[14] - a[12] * a[2] * a[7] + a[12] * a[3] * a[6];
  inv[10] = a[0] * a[5] * a[15] - a[0] * a[7] * a[13] - a[4] * a[1] * a[15] +
            a[4] * a[3] * a[13] + a[12] * a[1] * a[7] - a[12] * a[3] * a[5];
  inv[14] = -a[0] * a[5] * a[14] + a[0] * a[6] * a[13] + a[4] * a[1] * a[14] -
            a[4] * a[2] * a[13] - a[12] * a[1] * a[6] + a[12] * a[2] * a[5];
  inv[3] = -a[1] * a[6] * a[11] + a[1] * a[7] * a[10] + a[5] * a[2] * a[11] -
           a[5] * a[3] * a[10] - a[9] * a[2] * a[7] + a[9] * a[3] * a[6];
  inv[7] = a[0] * a[6] * a[11] - a[0] * a[7] * a[10] - a[4] * a[2] * a[11] +
           a[4] * a[3] * a[10] + a[8] * a[2] * a[7] - a[8] * a[3] * a[6];
  inv[11] = -a[0] * a[5] * a[11] + a[0] * a[7] * a[9] + a[4] * a[1] * a[11] -
            a[4] * a[3] * a[9] - a[8] * a[1] * a[7] + a[8] * a[3] * a[5];
  inv[15] = a[0] * a[5] * a[10] - a[0] * a[6] * a[9] - a[4] * a[1] * a[10] +
            a[4] * a[2] * a[9] + a[8] * a[1] * a[6] - a[8] * a[2] * a[5];
  // Reuses the cofactors already computed for the first four elements. For Scaling(2, 4, 5),
  // inv[0] is 20 and det is 40, so the first element of the result is 0.5.
  double det = a[0] * inv[0] + a[1] * inv[4] + a[2] * inv[8] + a[3] * inv[12];
  // Stored before the singular check, so the caller receives it in either case.
  if (determinant) *determinant = static_cast<float>(det);
  if (det == 0.0 || !std::isfinite(det)) return Matrix{};
  Matrix r;
  for (int i = 0; i < 16; ++i) r.Data()[i] = static_cast<float>(inv[i] / det);
  return r;
}

// Maps x from -w/2..w/2 to -1..1 and z from zn..zf to 0..1. With zn = 1 and zf = 101, depth is
// 0.01 * z - 0.01. The sizes must be non-zero and the planes distinct.
Matrix OrthoLH(float w, float h, float zn, float zf) {
  Matrix r;
  r.m[0][0] = 2.0f / w;
  r.m[1][1] = 2.0f / h;
  r.m[2][2] = 1.0f / (zf - zn);
  r.m[3][2] = zn / (zn - zf);
  return r;
}

// Maps l to -1 and rr to 1: for 0 and 800 the scale is 0.0025 and the offset -1. Passing b = 600
// and t = 0 puts y = 0 at the top.
Matrix OrthoOffCenterLH(float l, float rr, float b, float t, float zn, float zf) {
  Matrix r;
  r.m[0][0] = 2.0f / (rr - l);
  r.m[1][1] = 2.0f / (t - b);
  r.m[2][2] = 1.0f / (zf - zn);
  r.m[3][0] = (l + rr) / (l - rr);
  r.m[3][1] = (t + b) / (b - t);
  r.m[3][2] = zn / (zn - zf);
  return r;
}

// Right-handed: z toward the viewer, so depth grows along -z.
Matrix OrthoOffCenterRH(float l, float rr, float b, float t, float zn, float zf) {
  Matrix r = OrthoOffCenterLH(l, rr, b, t, zn, zf);
  // Only the scale changes sign; the offset still fits, since z = -zn gives 0 and z = -zf gives 1.
  r.m[2][2] = 1.0f / (zn - zf);
  return r;
}

// `fovy` is the full vertical angle, and `aspect` is width over height.
Matrix PerspectiveFovLH(float fovy, float aspect, float zn, float zf) {
  float ys = 1.0f / std::tan(fovy / 2.0f);
  float xs = ys / aspect;
  Matrix r;
  r.m[0][0] = xs;
  r.m[1][1] = ys;
  r.m[2][2] = zf / (zf - zn);
  // Copies view z into w, so the later divide by w shrinks distant points. With zn = 1 and zf =
  // 101, z = 101 gives 102.01 - 1.01 = 101, and dividing by w = 101 gives depth 1.
  r.m[2][3] = 1.0f;
  r.m[3][2] = -zn * zf / (zf - zn);
  // Clears the identity's 1, which would otherwise be added to w.
  r.m[3][3] = 0.0f;
  return r;
}

// `eye` and `at` must differ and `up` must not be parallel to the view direction; otherwise
// Normalize returns a zero axis and the matrix collapses.
Matrix LookAtLH(Vec3 eye, Vec3 at, Vec3 up) {
  Vec3 z = Normalize(at - eye);
  Vec3 x = Normalize(Cross(up, z));
  // Already unit length, because z and x are perpendicular unit vectors.
  Vec3 y = Cross(z, x);
  Matrix r;
  r.m[0][0] = x.x; r.m[0][1] = y.x; r.m[0][2] = z.x;
  r.m[1][0] = x.y; r.m[1][1] = y.y; r.m[1][2] = z.y;
  r.m[2][0] = x.z; r.m[2][1] = y.z; r.m[2][2] = z.z;
  // The offset is measured along the new axes, so `eye` lands on the origin. From (0, 0, -5)
  // looking at the origin, the last term is 5, the target's depth.
  r.m[3][0] = -Dot(x, eye);
  r.m[3][1] = -Dot(y, eye);
  r.m[3][2] = -Dot(z, eye);
  return r;
}

}  // namespace math
