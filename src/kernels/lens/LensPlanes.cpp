/*
 * Filters planes of interleaved floats in place and resamples them through a rotation. Blur and
 * morphology are separable: forEachLine copies lines into a contiguous buffer, runs a
 * one-dimensional filter and writes them back, rows first, so the column pass works on the result
 * of the row pass. Transfer and tone curves change one value at a time. turnedLensPlane and
 * addUnturnedLensPlane form a pair that needs the same angle: a row filter run on the frame
 * between them acts along a slanted direction of the image. Both read through shiftedSample.
 */
#include "kernels/lens/LensPlanes.h"

#include "kernels/KernelError.h"
#include "kernels/adjust/GaussianBlur.h"
#include "kernels/deep/TransferCurves.h"
#include "kernels/rows/RowBands.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace velmora {

namespace {

// lensSampledTaps and blurLine both switch on this limit and must agree: at or above it the tap
// list is empty, and the sampled branch of blurLine would index into nothing.
constexpr double lensSampledLimit = 2;
constexpr double largestSigma = 1 << 14;

// A count beyond what a vector can hold raises length_error instead of bad_alloc; both reach the
// caller as the same out-of-memory error.
std::vector<float> allocate(std::size_t count) {
  try {
    return std::vector<float>(count);
  } catch (const std::bad_alloc&) {
    throw KernelError::outOfMemory();
  } catch (const std::length_error&) {
    throw KernelError::outOfMemory();
  }
}

/// The value at index i of a line of n values, edges repeated or black.
inline float at(const float* line, int n, int i, bool repeat) {
  if (i < 0)
    return repeat ? line[0] : 0.0f;
  if (i >= n)
    return repeat ? line[n - 1] : 0.0f;
  return line[i];
}

/// One box pass of odd `width` from `in` to `out` (n values each).
void boxLine(const float* in, float* out, int n, int width, bool repeat) {
  const int half = width / 2;
  double sum = 0;
  // Seeds the window one place left of the first pixel, so the loop below can slide before it
  // writes. For width 5, half is 2 and the seed covers -3 … 1; step 0 adds index 2 and drops -3,
  // leaving -2 … 2.
  for (int i = -half - 1; i < half; ++i)
    sum += at(in, n, i, repeat);
  const double scale = 1.0 / width;
  for (int i = 0; i < n; ++i) {
    sum += at(in, n, i + half, repeat) - at(in, n, i - half - 1, repeat);
    out[i] = float(sum * scale);
  }
}

/// Blurs one contiguous line of n values in place; `scratch` holds 2n.
void blurLine(float* line, int n, double sigma, const std::vector<float>& taps, bool repeat,
              float* scratch) {
  if (sigma < lensSampledLimit) {
    const int radius = int(taps.size() / 2);
    for (int i = 0; i < n; ++i) {
      float sum = 0;
      for (int k = -radius; k <= radius; ++k)
        sum += taps[std::size_t(k + radius)] * at(line, n, i + k, repeat);
      // Goes to scratch because the next radius pixels still need the unblurred value.
      scratch[i] = sum;
    }
    std::copy_n(scratch, n, line);
    return;
  }
  const std::array<int, 3> widths = gaussianBoxWidths(sigma);
  // The three passes go line, scratch, second half of scratch, line, so no pass reads the buffer
  // it writes and the result ends up in place.
  boxLine(line, scratch, n, widths[0], repeat);
  boxLine(scratch, scratch + n, n, widths[1], repeat);
  boxLine(scratch + n, line, n, widths[2], repeat);
}

std::vector<float> lensSampledTaps(double sigma) {
  if (sigma >= lensSampledLimit)
    return {};
  // Three sigmas a side: sigma 1 gives radius 3 and 7 taps. Dividing by the total makes the
  // cut-off Gaussian sum to 1, so flat areas keep their brightness.
  const int radius = int(std::ceil(3 * sigma));
  std::vector<double> weights(std::size_t(2 * radius + 1));
  double total = 0;
  for (int k = -radius; k <= radius; ++k)
    total += weights[std::size_t(k + radius)] = std::exp(-double(k) * k / (2 * sigma * sigma));
  std::vector<float> taps(weights.size());
  for (std::size_t i = 0; i < weights.size(); ++i)
    taps[i] = float(weights[i] / total);
  return taps;
}

/// Runs `lineOperation(line, n, scratch)` over every line of every channel
/// along x (`alongRows`) or y, gathering each into a contiguous buffer.
template <typename LineOperation>
void forEachLine(LensPlane& plane, bool alongRows, std::size_t scratchPerLine,
                 const LineOperation& lineOperation) {
  const int w = plane.width, h = plane.height, c = plane.channels;
  const int n = alongRows ? w : h;
  const int lines = alongRows ? h : w;
  forEachRowBand(std::size_t(lines), [&](std::size_t first, std::size_t end) {
    // One allocation per band holds the line and, right behind it, the scratch space. Bands share
    // only the plane, where each line and channel touches its own values.
    std::vector<float> line = allocate(std::size_t(n) * (1 + scratchPerLine));
    float* scratch = line.data() + n;
    for (std::size_t l = first; l < end; ++l)
      for (int ch = 0; ch < c; ++ch) {
        // Distance between neighbours of one channel along the line. In a plane 4 wide with 3
        // channels, column 2 of channel 1 starts at value 7 and steps by 12.
        const std::size_t step = alongRows ? std::size_t(c) : std::size_t(w) * c;
        float* base = alongRows ? plane.row(int(l)) + ch : plane.values.data() + l * c + ch;
        for (int i = 0; i < n; ++i)
          line[std::size_t(i)] = base[std::size_t(i) * step];
        lineOperation(line.data(), n, scratch);
        for (int i = 0; i < n; ++i)
          base[std::size_t(i) * step] = line[std::size_t(i)];
      }
  });
}

/// The running maximum or minimum over an odd window, cut to the line.
void extremeLine(float* line, int n, int size, bool maximum, float* scratch) {
  const int half = size / 2;
  // Plain sliding window with a monotone queue of indices kept in scratch.
  auto* queue = reinterpret_cast<int*>(scratch);
  int head = 0, tail = 0;
  float* out = scratch + n;
  const auto better = [maximum](float a, float b) { return maximum ? a >= b : a <= b; };
  int next = 0;
  for (int i = 0; i < n; ++i) {
    const int last = std::min(n - 1, i + half);
    for (; next <= last; ++next) {
      // Drops waiting indices that the new value equals or beats, since they leave the window
      // sooner and can never win again. For a maximum over 3 1 2 with size 3, index 2 removes
      // index 1, and the output is 3 3 2.
      while (tail > head && better(line[next], line[queue[tail - 1]]))
        --tail;
      queue[tail++] = next;
    }
    // The queue cannot run empty here: its newest index is at least i, which lies inside the
    // window.
    while (queue[head] < i - half)
      ++head;
    out[i] = line[queue[head]];
  }
  std::copy_n(out, n, line);
}

} // namespace

LensPlane::LensPlane(int w, int h, int c)
    : width(std::max(w, 0)), height(std::max(h, 0)), channels(c),
      values(allocate(std::size_t(std::max(w, 0)) * std::size_t(std::max(h, 0)) * std::size_t(c))) {
}

void blurLensPlane(LensPlane& plane, double sigmaX, double sigmaY, bool repeatEdges) {
  if (plane.width <= 0 || plane.height <= 0)
    return;
  for (const bool alongRows : {true, false}) {
    const double sigma = std::min(alongRows ? sigmaX : sigmaY, largestSigma);
    // Written as a negation so that a NaN sigma skips the pass too.
    if (!(sigma > 0))
      continue;
    const std::vector<float> taps = lensSampledTaps(sigma);
    forEachLine(plane, alongRows, 2, [&](float* line, int n, float* scratch) {
      blurLine(line, n, sigma, taps, repeatEdges, scratch);
    });
  }
}

void morphologyLensPlane(LensPlane& plane, int sizeX, int sizeY, bool maximum) {
  if (plane.width <= 0 || plane.height <= 0)
    return;
  for (const bool alongRows : {true, false}) {
    const int size = alongRows ? sizeX : sizeY;
    // A window of one pixel leaves the plane as it is.
    if (size <= 1)
      continue;
    forEachLine(plane, alongRows, 2, [&](float* line, int n, float* scratch) {
      extremeLine(line, n, size, maximum, scratch);
    });
  }
}

void decodeLensPlane(LensPlane& plane) {
  forEachRow(std::size_t(plane.height), [&](std::size_t y) {
    float* row = plane.row(int(y));
    for (std::size_t i = 0; i < std::size_t(plane.width) * plane.channels; ++i)
      row[i] = decodeExtendedSRGB(row[i]);
  });
}

void encodeLensPlane(LensPlane& plane) {
  forEachRow(std::size_t(plane.height), [&](std::size_t y) {
    float* row = plane.row(int(y));
    for (std::size_t i = 0; i < std::size_t(plane.width) * plane.channels; ++i)
      row[i] = encodeExtendedSRGB(row[i]);
  });
}

LensToneCurve::LensToneCurve(const std::array<std::array<float, 2>, 5>& points) {
  for (std::size_t i = 0; i < 5; ++i) {
    x_[i] = points[i][0];
    y_[i] = points[i][1];
  }
  // Monotone cubic slopes (Fritsch–Carlson).
  std::array<float, 4> delta{};
  for (std::size_t i = 0; i < 4; ++i) {
    const float dx = x_[i + 1] - x_[i];
    // Points sharing an x get a flat slope instead of a division by zero.
    delta[i] = dx > 0 ? (y_[i + 1] - y_[i]) / dx : 0.0f;
  }
  slope_[0] = delta[0];
  slope_[4] = delta[3];
  // Where neighbouring segments change direction or one is flat, the point gets slope 0, so the
  // curve does not overshoot it.
  for (std::size_t i = 1; i < 4; ++i)
    slope_[i] = delta[i - 1] * delta[i] <= 0 ? 0.0f : (delta[i - 1] + delta[i]) / 2;
  for (std::size_t i = 0; i < 4; ++i) {
    if (delta[i] == 0) {
      slope_[i] = slope_[i + 1] = 0;
      continue;
    }
    const float a = slope_[i] / delta[i], b = slope_[i + 1] / delta[i];
    const float s = a * a + b * b;
    // Limits the slopes to a circle of radius 3 relative to the segment, which keeps the cubic
    // monotone. Segment slopes 1 and 9 at the start give end slopes 1 and 5, s = 26, scaled to
    // about 0.59 and 2.94. Scaling only shrinks slopes, so earlier segments stay within their
    // limit.
    if (s > 9) {
      const float t = 3 / std::sqrt(s);
      slope_[i] = t * a * delta[i];
      slope_[i + 1] = t * b * delta[i];
    }
  }
}

float LensToneCurve::operator()(float x) const {
  // NaN fails the comparison and lands here, giving the first point's y.
  if (!(x > x_[0]))
    return x == x_[0] || !(x == x) ? y_[0] : y_[0] + slope_[0] * (x - x_[0]);
  if (x >= x_[4])
    return y_[4] + slope_[4] * (x - x_[4]);
  std::size_t i = 0;
  // Stops at segment 3, so i + 1 stays a valid point.
  while (i < 3 && x >= x_[i + 1])
    ++i;
  const float h = x_[i + 1] - x_[i];
  if (!(h > 0))
    return y_[i + 1];
  const float t = (x - x_[i]) / h;
  const float t2 = t * t, t3 = t2 * t;
  // Cubic Hermite form: t = 0 gives y_[i], t = 1 gives y_[i + 1]. The slopes are multiplied by h
  // because t runs over 0 … 1 rather than over x.
  return (2 * t3 - 3 * t2 + 1) * y_[i] + (t3 - 2 * t2 + t) * h * slope_[i] +
         (-2 * t3 + 3 * t2) * y_[i + 1] + (t3 - t2) * h * slope_[i + 1];
}

void toneLensPlane(LensPlane& plane, const LensToneCurve& curve) {
  forEachRow(std::size_t(plane.height), [&](std::size_t y) {
    float* row = plane.row(int(y));
    for (std::size_t i = 0; i < std::size_t(plane.width) * plane.channels; ++i)
      row[i] = curve(row[i]);
  });
}

float shiftedSample(const LensPlane& plane, int channel, double x, double y) {
  // Pixel centres lie at half coordinates: x = 2.5 reads pixel 2 alone, x = 3 mixes pixels 2 and 3
  // equally.
  const double sx = x - 0.5, sy = y - 0.5;
  // Rejects NaN and far-off points before the conversion to int. Points less than a pixel outside
  // pass and fade to black, as `value` returns 0 there.
  if (!(sx > -1) || !(sy > -1) || !(sx < plane.width) || !(sy < plane.height))
    return 0;
  const double fx0 = std::floor(sx), fy0 = std::floor(sy);
  const int x0 = int(fx0), y0 = int(fy0);
  const auto fx = float(sx - fx0), fy = float(sy - fy0);
  const auto value = [&](int px, int py) {
    if (px < 0 || py < 0 || px >= plane.width || py >= plane.height)
      return 0.0f;
    return plane.row(py)[std::size_t(px) * plane.channels + channel];
  };
  const float top = value(x0, y0) + (value(x0 + 1, y0) - value(x0, y0)) * fx;
  const float bottom = value(x0, y0 + 1) + (value(x0 + 1, y0 + 1) - value(x0, y0 + 1)) * fx;
  return top + (bottom - top) * fy;
}

LensPlane turnedLensPlane(const LensPlane& plane, double angle) {
  const double diagonal = std::hypot(double(plane.width), double(plane.height));
  // The diagonal fits at any angle, with about a pixel to spare on each side: 300 × 400 gives a
  // side of 502.
  const int side = int(std::ceil(diagonal)) + 2;
  LensPlane frame(side, side, plane.channels);
  const double c = std::cos(angle), s = std::sin(angle);
  const double cx = plane.width / 2.0, cy = plane.height / 2.0, half = side / 2.0;
  forEachRow(std::size_t(side), [&](std::size_t row) {
    float* out = frame.row(int(row));
    const double v = double(row) + 0.5 - half;
    for (int col = 0; col < side; ++col) {
      const double u = col + 0.5 - half;
      const double x = cx + u * c + v * s;
      const double y = cy - u * s + v * c;
      for (int ch = 0; ch < plane.channels; ++ch)
        out[std::size_t(col) * plane.channels + ch] = shiftedSample(plane, ch, x, y);
    }
  });
  return frame;
}

void addUnturnedLensPlane(const LensPlane& frame, double angle, int channel, LensPlane& target,
                          int targetChannel, float gain) {
  const double c = std::cos(angle), s = std::sin(angle);
  const double cx = target.width / 2.0, cy = target.height / 2.0, half = frame.width / 2.0;
  forEachRow(std::size_t(target.height), [&](std::size_t row) {
    float* out = target.row(int(row));
    const double dy = double(row) + 0.5 - cy;
    for (int col = 0; col < target.width; ++col) {
      const double dx = col + 0.5 - cx;
      // The inverse of the rotation in turnedLensPlane. At a quarter turn that one maps (u, v) to
      // (v, −u), and these lines bring it back to (u, v). `half` serves both axes because the
      // frame is square.
      const double u = dx * c - dy * s;
      const double v = dx * s + dy * c;
      out[std::size_t(col) * target.channels + targetChannel] +=
          gain * shiftedSample(frame, channel, u + half, v + half);
    }
  });
}

} // namespace velmora
