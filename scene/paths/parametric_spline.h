#pragma once
// A curve through points as two natural cubic splines x(t) and y(t) over
// one list of parameters, in double precision.
#include <cstddef>
#include <vector>

#include "platform/math.h"

class CubicSpline1D {
 public:
  struct Knot {
    double a = 0, b = 0, c = 0, d = 0, x = 0;
  };

  // Knots at (xs[i], ys[i]); the parameters must increase.
  void Build(const std::vector<double>& xs, const std::vector<double>& ys);
  // A quiet NaN without knots.
  double Evaluate(double x) const;
  const std::vector<Knot>& Knots() const { return knots_; }

 private:
  std::vector<Knot> knots_;
};

class ParametricSpline2D {
 public:
  void Clear();
  void Append(double t, double x, double y);
  void Fit();
  // Appends (x(t), y(t), 0) for t from the first parameter to the last in
  // steps of a hundredth of the range.
  void Sample(std::vector<math::Vec3>& out) const;

  double X(double t) const { return spline_x_.Evaluate(t); }
  double Y(double t) const { return spline_y_.Evaluate(t); }
  size_t Size() const { return t_.size(); }

 private:
  CubicSpline1D spline_x_;
  CubicSpline1D spline_y_;
  std::vector<double> t_;
  std::vector<double> x_;
  std::vector<double> y_;
};
