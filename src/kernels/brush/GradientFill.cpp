/*
 * Fills a pixel area with a linear or radial two-colour ramp, or clears it, in four pixel formats.
 * fillGradient hands bands of rows to fillGradientRows, which walks each row in short pieces: ramp
 * positions t first, then paint alphas from t, coverage and opacity, then a blend for the format.
 * Clearing skips those steps and scales the base directly. Bands share only the read-only area and
 * ramp and keep their buffers on their own stack. gradientPosition computes the same position for
 * a single point in double precision.
 */
#include "kernels/brush/GradientFill.h"

#include "kernels/deep/HalfFloat.h"
#include "kernels/rows/RawRows.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace velmora {

namespace {

/// Rows are walked in pieces of this many pixels: t and the paint alpha of a
/// piece fit in two small stack buffers.
constexpr int piece = 256;

// The finite test comes first because clamping would let NaN through. Infinity also becomes 0, not
// 1, so an unusable opacity paints nothing.
float gradientClampedOpacity(float opacity) {
  return std::isfinite(opacity) ? std::clamp(opacity, 0.0f, 1.0f) : 0.0f;
}

/// t for `count` pixels along a linear ramp: t0 at the first, dt a pixel.
VELMORA_KERNEL_ROW void linearPositions(float* __restrict t, int count, float t0, float dt) {
  // Multiplying by i instead of adding dt repeatedly keeps rounding errors from piling up and the
  // iterations independent of each other.
  for (int i = 0; i < count; ++i)
    t[i] = std::clamp(t0 + float(i) * dt, 0.0f, 1.0f);
}

/// t for `count` pixels of a radial ramp whose offsets from its centre run
/// from (u0, v0) by (du, dv) a pixel.
VELMORA_KERNEL_ROW void radialPositions(float* __restrict t, int count, float u0, float v0,
                                        float du, float dv, float inverseRadius) {
  for (int i = 0; i < count; ++i) {
    const float u = u0 + float(i) * du;
    const float v = v0 + float(i) * dv;
    // A distance is never negative, so only the upper end needs limiting; pixels beyond the radius
    // keep the last colour.
    t[i] = std::min(std::sqrt(u * u + v * v) * inverseRadius, 1.0f);
  }
}

/// The mixed colour at t, straight.
struct Mix {
  // Colour and alpha at t = 0, each limited to 0 … 1. The colour is not multiplied by alpha here;
  // the blends do that.
  float first[4];
  // Last minus first for each channel, so first + span × t reaches the last colour at t = 1. All
  // zero when the ramp has no usable length.
  float span[4];
  float opacity;
};

/// Paint alpha a = (first + span × t) alpha × opacity × coverage ÷ 255.
VELMORA_KERNEL_ROW void paintAlphas(float* __restrict alpha, const float* __restrict t,
                                    const std::uint8_t* __restrict coverage, int count, float a0,
                                    float aSpan, float opacity) {
  // Folds the division by 255 into one factor. Coverage 128 at opacity 0.5 with an opaque ramp
  // gives about 0.25.
  const float scale = opacity / 255.0f;
  if (coverage == nullptr) {
    for (int i = 0; i < count; ++i)
      alpha[i] = (a0 + aSpan * t[i]) * opacity;
    return;
  }
  for (int i = 0; i < count; ++i)
    alpha[i] = (a0 + aSpan * t[i]) * (float(coverage[i]) * scale);
}

// Straight colour laid source-over on integer RGBA of 8 or 16 bits.
template <typename Channel>
VELMORA_KERNEL_ROW void blendRGBAInteger(Channel* out, const Channel* base,
                                         const float* __restrict t, const float* __restrict alpha,
                                         int count, Mix mix) {
  // `out` and `base` carry no restrict, since they are the same row when the area has no separate
  // base. That works because each channel is read before its own slot is written.
  constexpr float maximum = float(std::numeric_limits<Channel>::max());
  for (int i = 0; i < count; ++i) {
    const float a = alpha[i];
    const float keep = 1.0f - a;
    for (int k = 0; k < 3; ++k) {
      const float colour = mix.first[k] + mix.span[k] * t[i];
      // Only the ramp's colour is multiplied by a; the base is merely scaled by keep, so it is
      // taken as premultiplied. In 8 bits, colour 1 at a = 0.25 over 100 gives 63.75 + 75 =
      // 138.75, stored as 139.
      const float value = colour * a * maximum + float(base[4 * i + k]) * keep;
      out[4 * i + k] = Channel(std::clamp(value + 0.5f, 0.0f, maximum));
    }
    const float value = a * maximum + float(base[4 * i + 3]) * keep;
    out[4 * i + 3] = Channel(std::clamp(value + 0.5f, 0.0f, maximum));
  }
}

// A grey pixel takes its level from the ramp's first channel and stores no alpha, but the ramp's
// alpha still weighs the blend through `alpha`.
VELMORA_KERNEL_ROW void blendGrey8(std::uint8_t* out, const std::uint8_t* base,
                                   const float* __restrict t, const float* __restrict alpha,
                                   int count, Mix mix) {
  for (int i = 0; i < count; ++i) {
    const float a = alpha[i];
    const float level = mix.first[0] + mix.span[0] * t[i];
    const float value = level * a * 255.0f + float(base[i]) * (1.0f - a);
    out[i] = std::uint8_t(std::clamp(value + 0.5f, 0.0f, 255.0f));
  }
}

VELMORA_KERNEL_ROW void blendRGBAHalf(std::uint16_t* out, const std::uint16_t* base,
                                      const float* __restrict t, const float* __restrict alpha,
                                      int count, Mix mix) {
  for (int i = 0; i < count; ++i) {
    const float a = alpha[i];
    const float keep = 1.0f - a;
    for (int k = 0; k < 3; ++k) {
      const float colour = mix.first[k] + mix.span[k] * t[i];
      // There is no clamp in this format, so base values above 1 survive: colour 1 at a = 0.5 over
      // 4 gives 2.5.
      out[4 * i + k] = floatToHalf(colour * a + halfToFloat(base[4 * i + k]) * keep);
    }
    out[4 * i + 3] = floatToHalf(a + halfToFloat(base[4 * i + 3]) * keep);
  }
}

/// Destination-out: every channel of the base times 1 − opacity × coverage.
template <typename Channel>
void clearRow(Channel* out, const Channel* base, const std::uint8_t* coverage, int count,
              float opacity, GradientPixels format) {
  for (int i = 0; i < count; ++i) {
    const float cover = coverage ? float(coverage[i]) / 255.0f : 1.0f;
    // One factor scales colour and alpha alike, which keeps premultiplied pixels consistent. At
    // opacity 0.5 and full coverage, 200 becomes 100.
    const float keep = 1.0f - opacity * cover;
    for (int k = 0; k < 4; ++k) {
      // The channel size settles the 8-bit case at compile time, but 16-bit integers and half
      // floats share one storage type, so only `format` can tell them apart.
      if constexpr (sizeof(Channel) == 1) {
        out[4 * i + k] = Channel(std::clamp(float(base[4 * i + k]) * keep + 0.5f, 0.0f, 255.0f));
      } else if (format == GradientPixels::rgbaHalf) {
        out[4 * i + k] = floatToHalf(halfToFloat(base[4 * i + k]) * keep);
      } else {
        out[4 * i + k] = Channel(std::clamp(float(base[4 * i + k]) * keep + 0.5f, 0.0f, 65535.0f));
      }
    }
  }
}

std::size_t bytesPerPixel(GradientPixels format) {
  switch (format) {
  case GradientPixels::grey8:
    return 1;
  case GradientPixels::rgba8:
    return 4;
  case GradientPixels::rgba16:
  case GradientPixels::rgbaHalf:
    return 8;
  }
  // Reached only by a value outside the enumeration.
  return 4;
}

} // namespace

double gradientPosition(const GradientRamp& ramp, double x, double y) {
  const double dx = ramp.end[0] - ramp.start[0];
  const double dy = ramp.end[1] - ramp.start[1];
  const double length2 = dx * dx + dy * dy;
  // The negated comparison catches a zero length and NaN together; the finite test catches lengths
  // whose square overflows. Each of these would spoil the divisions below.
  if (!(length2 > 0) || !std::isfinite(length2))
    return 0;
  const double u = x - ramp.start[0];
  const double v = y - ramp.start[1];
  // For a ramp from (0, 0) to (10, 0), the point (3, 4) gives 30 / 100 = 0.3 when linear and √(25
  // / 100) = 0.5 when radial. A clear ramp keeps 0.
  double t = 0;
  if (ramp.kind == GradientRamp::Kind::linear)
    t = (u * dx + v * dy) / length2;
  else if (ramp.kind == GradientRamp::Kind::radial)
    t = std::sqrt((u * u + v * v) / length2);
  return std::isfinite(t) ? std::clamp(t, 0.0, 1.0) : 0.0;
}

// Paints rows firstRow up to but not including endRow, which is cut to the area's height, so an
// empty or outlying range writes nothing. Calls on separate row ranges of one area do not write
// the same rows.
void fillGradientRows(const GradientArea& area, const GradientRamp& ramp, std::size_t firstRow,
                      std::size_t endRow) {
  if (!hasPixels(area.width, area.height) || area.pixels == nullptr)
    return;
  const std::size_t pixelBytes = bytesPerPixel(area.format);
  assertRowBytes(area.rowBytes, area.width, pixelBytes);
  const void* baseBuffer = area.base ? area.base : area.pixels;
  // The stride has to follow the buffer chosen above: without a base the pixels are blended in
  // place, and baseRowBytes does not apply.
  const std::size_t baseRowBytes = area.base ? area.baseRowBytes : area.rowBytes;
  const float opacity = gradientClampedOpacity(ramp.opacity);

  const double dx = ramp.end[0] - ramp.start[0];
  const double dy = ramp.end[1] - ramp.start[1];
  const double length2 = dx * dx + dy * dy;
  // A ramp whose ends coincide is not skipped: it paints the first colour evenly, through a zero
  // span and t = 0.
  const bool sloped =
      (ramp.kind == GradientRamp::Kind::linear || ramp.kind == GradientRamp::Kind::radial) &&
      length2 > 0 && std::isfinite(length2);
  Mix mix{};
  for (int k = 0; k < 4; ++k) {
    mix.first[k] = std::isfinite(ramp.first[k]) ? std::clamp(ramp.first[k], 0.0f, 1.0f) : 0.0f;
    const float last = std::isfinite(ramp.last[k]) ? std::clamp(ramp.last[k], 0.0f, 1.0f) : 0.0f;
    mix.span[k] = sloped ? last - mix.first[k] : 0.0f;
  }
  mix.opacity = opacity;

  float t[piece];
  float alpha[piece];
  const std::size_t end = std::min(endRow, std::size_t(area.height));
  for (std::size_t y = firstRow; y < end; ++y) {
    auto* out = rowAt(static_cast<std::uint8_t*>(area.pixels), area.rowBytes, y);
    const auto* base = rowAt(static_cast<const std::uint8_t*>(baseBuffer), baseRowBytes, y);
    const std::uint8_t* coverage =
        area.coverage ? rowAt(area.coverage, area.coverageRowBytes, y) : nullptr;
    // Document point of the row's first centre, relative to the start.
    const double rowU = area.origin[0] + double(y) * area.stepY[0] - ramp.start[0];
    const double rowV = area.origin[1] + double(y) * area.stepY[1] - ramp.start[1];
    for (int x0 = 0; x0 < area.width; x0 += piece) {
      const int count = std::min(piece, area.width - x0);
      const std::size_t at = std::size_t(x0) * pixelBytes;
      const std::uint8_t* cover = coverage ? coverage + x0 : nullptr;
      if (ramp.kind == GradientRamp::Kind::clear) {
        if (area.format == GradientPixels::grey8) {
          // Grey pixels have no alpha to clear, so the base is passed through whatever the opacity
          // and coverage. In place there is nothing to move, and std::copy must not be given its
          // own source as destination.
          if (out + at != base + at)
            std::copy(base + at, base + at + count, out + at);
        } else if (area.format == GradientPixels::rgba8) {
          clearRow(out + at, base + at, cover, count, opacity, area.format);
        } else {
          clearRow(reinterpret_cast<std::uint16_t*>(out + at),
                   reinterpret_cast<const std::uint16_t*>(base + at), cover, count, opacity,
                   area.format);
        }
        continue;
      }
      const double u = rowU + double(x0) * area.stepX[0];
      // Every piece restarts from a position computed in double, relative to the ramp's start.
      // Narrowing to float happens only afterwards, so its error spans at most 256 pixels, not the
      // whole width.
      const double v = rowV + double(x0) * area.stepX[1];
      if (!sloped) {
        std::fill(t, t + count, 0.0f);
      } else if (ramp.kind == GradientRamp::Kind::linear) {
        // Projection onto the ramp changes by a constant amount per pixel, so a start and a step
        // describe the piece. For a ramp 100 long along x and a pixel step of 0.5, the step in t
        // is 0.5 × 100 / 10,000 = 0.005.
        linearPositions(t, count, float((u * dx + v * dy) / length2),
                        float((area.stepX[0] * dx + area.stepX[1] * dy) / length2));
      } else {
        // The radius is the distance from start to end, known to be above zero because the ramp is
        // sloped.
        radialPositions(t, count, float(u), float(v), float(area.stepX[0]), float(area.stepX[1]),
                        float(1 / std::sqrt(length2)));
      }
      // Must run after t is filled and before the blends, which take opacity and coverage only
      // through this buffer.
      paintAlphas(alpha, t, cover, count, mix.first[3], mix.span[3], opacity);
      switch (area.format) {
      case GradientPixels::grey8:
        blendGrey8(out + at, base + at, t, alpha, count, mix);
        break;
      case GradientPixels::rgba8:
        blendRGBAInteger(out + at, base + at, t, alpha, count, mix);
        break;
      case GradientPixels::rgba16:
        blendRGBAInteger(reinterpret_cast<std::uint16_t*>(out + at),
                         reinterpret_cast<const std::uint16_t*>(base + at), t, alpha, count, mix);
        break;
      case GradientPixels::rgbaHalf:
        blendRGBAHalf(reinterpret_cast<std::uint16_t*>(out + at),
                      reinterpret_cast<const std::uint16_t*>(base + at), t, alpha, count, mix);
        break;
      }
    }
  }
}

void fillGradient(const GradientArea& area, const GradientRamp& ramp) {
  if (!hasPixels(area.width, area.height) || area.pixels == nullptr)
    return;
  // The area and ramp are captured by reference and only read; each band writes its own rows, so
  // no locking is needed.
  forEachRowBand(std::size_t(area.height), [&](std::size_t first, std::size_t end) {
    fillGradientRows(area, ramp, first, end);
  });
}

} // namespace velmora
