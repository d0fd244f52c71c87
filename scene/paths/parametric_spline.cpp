/*
 * Fits x(t) and y(t) as two separate piecewise cubics over shared parameters and samples them into
 * points. Build solves for the second derivative at the knots, then derives the other
 * coefficients; Evaluate finds the interval and expands its cubic. Append only collects data, so
 * Fit must follow it before Sample or the curve is out of date.
 */
#include "scene/paths/parametric_spline.h"

#include <limits>

void CubicSpline1D::Build(const std::vector<double>& xs, const std::vector<double>& ys) {
  knots_.clear();
  const size_t n = xs.size() < ys.size() ? xs.size() : ys.size();
  if (n == 0) return;
  knots_.resize(n);
  for (size_t i = 0; i < n; ++i) {
    knots_[i].a = ys[i];
    knots_[i].x = xs[i];
  }
  knots_[0].c = 0.0;
  // Fewer than three knots have no inner row: the curve stays linear.
  if (n >= 3) {
    std::vector<double> alpha(n - 1, 0.0), beta(n - 1, 0.0);
    double A = 0, B = 0, C = 0, F = 0;
    // Forward sweep of a tridiagonal system: row i makes the slopes of both neighbouring cubics
    // agree at knot i. Equal parameters would divide by zero here.
    for (size_t i = 1; i + 1 < n; ++i) {
      const double h_i = xs[i] - xs[i - 1];
      const double h_i1 = xs[i + 1] - xs[i];
      A = h_i;
      C = 2.0 * (h_i + h_i1);
      B = h_i1;
      F = 6.0 * ((ys[i + 1] - ys[i]) / h_i1 - (ys[i] - ys[i - 1]) / h_i);
      const double z = A * alpha[i - 1] + C;
      alpha[i] = -B / z;
      beta[i] = (F - A * beta[i - 1]) / z;
    }
    knots_[n - 1].c = (F - A * beta[n - 2]) / (C + A * alpha[n - 2]);
    for (size_t i = n - 2; i >= 1; --i) knots_[i].c = alpha[i] * knots_[i + 1].c + beta[i];
  }
  for (size_t i = n - 1; i >= 1; --i) {
    const double h_i = xs[i] - xs[i - 1];
    // Knot i holds the cubic of the interval that ends at it, so knot 0 has no b or d of its own.
    // For (0, 0) and (1, 2), b is 2 and c and d are 0; at 0.5, dx is -0.5 and the result 1.
    knots_[i].d = (knots_[i].c - knots_[i - 1].c) / h_i;
    knots_[i].b = h_i * (2.0 * knots_[i].c + knots_[i - 1].c) / 6.0 + (ys[i] - ys[i - 1]) / h_i;
  }
}

double CubicSpline1D::Evaluate(double x) const {
  const size_t n = knots_.size();
  if (n == 0) return std::numeric_limits<double>::quiet_NaN();
  size_t s = 0;
  if (n == 1) {
    s = 0;
  } else if (x <= knots_[0].x) {
    // Outside the range the nearest end cubic is extended.
    s = 1;
  } else if (x >= knots_[n - 1].x) {
    s = n - 1;
  } else {
    size_t i = 0, j = n - 1;
    // Bisection keeps knots_[i].x < x <= knots_[j].x, so j ends as the interval's right knot.
    while (i + 1 < j) {
      const size_t k = i + (j - i) / 2;
      if (x <= knots_[k].x) {
        j = k;
      } else {
        i = k;
      }
    }
    s = j;
  }
  const Knot& k = knots_[s];
  const double dx = x - k.x;
  return k.a + (k.b + (k.c / 2.0 + k.d * dx / 6.0) * dx) * dx;
}

void ParametricSpline2D::Clear() {
  t_.clear();
  x_.clear();
  y_.clear();
}

void ParametricSpline2D::Append(double t, double x, double y) {
  t_.push_back(t);
  x_.push_back(x);
  y_.push_back(y);
}

void ParametricSpline2D::Fit() {
  spline_x_.Build(t_, x_);
  spline_y_.Build(t_, y_);
}

void ParametricSpline2D::Sample(std::vector<math::Vec3>& out) const {
  if (t_.size() < 2) return;
  const double first = t_.front();
  const double last = t_.back();
  const double step = (last - first) / 100.0;
  if (!(step > 0.0)) return;
  for (double t = first; t <= last; t += step) {
    out.push_back({static_cast<float>(X(t)), static_cast<float>(Y(t)), 0.0f});
  }
}
