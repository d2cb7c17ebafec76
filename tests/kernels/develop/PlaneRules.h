// PlaneRules: the box blur and guided smoothing of float planes written as
// their plain rules, for the develop-stage tests.
#pragma once

#include <algorithm>
#include <cstddef>
#include <vector>

namespace velmora::test::stage {

using Plane = std::vector<float>;

/// One pass of the box rule along `count` samples `stride` apart: a double
/// running sum started from the clamped window at 0, slid by adding clamp(i
/// + r + 1) and then subtracting clamp(i − r).
inline void boxPass(const float* in, float* out, int count, std::size_t stride, int r) {
  auto at = [&](int i) { return double(in[std::size_t(std::clamp(i, 0, count - 1)) * stride]); };
  double sum = 0;
  for (int k = -r; k <= r; ++k)
    sum += at(k);
  for (int i = 0; i < count; ++i) {
    out[std::size_t(i) * stride] = float(sum / (2 * r + 1));
    sum += at(i + r + 1);
    sum -= at(i - r);
  }
}

inline Plane boxRule(const Plane& in, int w, int h, int r) {
  if (r <= 0)
    return in;
  Plane across(in.size()), out(in.size());
  for (int y = 0; y < h; ++y)
    boxPass(in.data() + std::size_t(y) * w, across.data() + std::size_t(y) * w, w, 1, r);
  for (int x = 0; x < w; ++x)
    boxPass(across.data() + x, out.data() + x, h, std::size_t(w), r);
  return out;
}

inline Plane guidedRule(const Plane& in, int w, int h, int r) {
  Plane squares(in.size());
  for (std::size_t i = 0; i < in.size(); ++i)
    squares[i] = in[i] * in[i];
  const Plane mean = boxRule(in, w, h, r), meanSq = boxRule(squares, w, h, r);
  Plane a(in.size()), b(in.size());
  for (std::size_t i = 0; i < in.size(); ++i) {
    const float var = meanSq[i] - mean[i] * mean[i];
    a[i] = var / (var + 0.01f);
    b[i] = mean[i] - a[i] * mean[i];
  }
  const Plane boxA = boxRule(a, w, h, r), boxB = boxRule(b, w, h, r);
  Plane out(in.size());
  for (std::size_t i = 0; i < in.size(); ++i)
    out[i] = boxA[i] * in[i] + boxB[i];
  return out;
}

} // namespace velmora::test::stage
