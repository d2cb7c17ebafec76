/*
 * Turns layer adjustments into kernel parameters and applies them to a block of pixels in place,
 * as grain, added noise, a motion blur or a blur along a gradient. Noise, grain and gradient are
 * placed by the block's position in the document, worked out by deviceOrigin, so the result does
 * not hang on where the block begins. For noise and grain, 8-bit pixels go straight to the kernel,
 * while deeper ones pass through loadUnitRows, the kernel and storeUnitRows in bands of rows. The
 * margin functions derive their radii from the same settings code as the blur stages, and the two
 * must stay in step.
 */
#include "render/filters/NoiseAndBlurStages.h"

#include "kernels/KernelError.h"
#include "kernels/deep/HalfFloat.h"
#include "kernels/noise/NoiseKernel.h"
#include "kernels/retouch/AddNoise.h"
#include "kernels/rows/RowBands.h"
#include "model/adjustments/LayerAdjustment.h"
#include "model/export/ExportError.h"
#include "render/RenderErrors.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <new>
#include <numbers>
#include <span>
#include <vector>

namespace velmora {

namespace {

/// `value` within low … high, or `fallback` when it is not finite.
double sanitized(double value, double low, double high, double fallback) {
  // The finite test has to come first, since std::clamp would let a NaN through. An infinity also
  // takes the fallback, not the nearer bound.
  return std::isfinite(value) ? std::clamp(value, low, high) : fallback;
}

/// The device pixel of the document at the top-left of the pixels.
std::int64_t deviceOrigin(double documentCoordinate, double scale) {
  const double device = documentCoordinate * scale;
  // Limiting to ±2^30 keeps the result within 32 bits, which the Add Noise stage relies on when it
  // narrows the origin, and leaves room to add row offsets. Coordinate 10.3 at scale 2 gives 20.6,
  // hence pixel 21.
  constexpr double limit = 1 << 30;
  return std::isfinite(device) ? std::int64_t(std::llround(std::clamp(device, -limit, limit))) : 0;
}

// The stored value that stands for 1. Half floats already hold unit values, so their factor is 1.
float channelScale(ResampleLayout layout) {
  return layout == ResampleLayout::rgba8 ? 255.0f
                                         : (layout == ResampleLayout::rgba16 ? 65535.0f : 1.0f);
}

/// Rows of `pixels` as floats 0 … 1 (premultiplied, half floats as they are).
void loadUnitRows(ResampleLayout layout, const std::uint8_t* pixels, std::size_t rowBytes,
                  int width, int rows, float* plane) {
  const float scale = 1 / channelScale(layout);
  const std::size_t values = std::size_t(width) * 4;
  for (int y = 0; y < rows; ++y) {
    // `rowBytes` counts bytes, so the step to a row is taken on the byte pointer, before any cast
    // to 16-bit values.
    const std::uint8_t* row = pixels + std::size_t(y) * rowBytes;
    float* out = plane + std::size_t(y) * values;
    if (layout == ResampleLayout::rgba8) {
      for (std::size_t i = 0; i < values; ++i)
        out[i] = float(row[i]) * scale;
      continue;
    }
    const auto* wide = reinterpret_cast<const std::uint16_t*>(row);
    for (std::size_t i = 0; i < values; ++i)
      out[i] = layout == ResampleLayout::rgba16 ? float(wide[i]) * scale : halfToFloat(wide[i]);
  }
}

/// The float rows back into `pixels`, integers rounded to nearest with
/// colour at most alpha.
void storeUnitRows(ResampleLayout layout, const float* plane, std::uint8_t* pixels,
                   std::size_t rowBytes, int width, int rows) {
  const float top = channelScale(layout);
  for (int y = 0; y < rows; ++y) {
    std::uint8_t* row = pixels + std::size_t(y) * rowBytes;
    const float* in = plane + std::size_t(y) * std::size_t(width) * 4;
    for (std::size_t x = 0; x < std::size_t(width); ++x) {
      const float* v = in + 4 * x;
      // Half floats are stored without limits, so colours above alpha or beyond 1 keep their
      // value.
      if (layout == ResampleLayout::rgbaHalf) {
        auto* out = reinterpret_cast<std::uint16_t*>(row) + 4 * x;
        for (int c = 0; c < 4; ++c)
          out[c] = floatToHalf(v[c]);
        continue;
      }
      // Colour is held to the rounded alpha, not the raw one, so the stored integers themselves
      // obey colour ≤ alpha. In 8 bits, alpha 0.5 gives 127.5 and rounds to 128; colour 0.6 gives
      // 153 and is cut to 128.
      const float alpha = std::nearbyint(std::clamp(v[3] * top, 0.0f, top));
      for (int c = 0; c < 4; ++c) {
        const float stored =
            c == 3 ? alpha : std::min(std::nearbyint(std::clamp(v[c] * top, 0.0f, top)), alpha);
        if (layout == ResampleLayout::rgba8)
          row[4 * x + std::size_t(c)] = std::uint8_t(stored);
        else
          reinterpret_cast<std::uint16_t*>(row)[4 * x + std::size_t(c)] = std::uint16_t(stored);
      }
    }
  }
}

// Radii and points are in document pixels and are multiplied by the frame's scale later. An empty
// point means that its end of the gradient takes the default place.
struct ProgressiveSettings {
  double from = 0, to = 20;
  std::optional<std::array<double, 2>> start, end;
  bool radial = false, inverted = false;
};

/// The progressive blur's filter-layer settings, their defaults where
/// absent; none when a point is not finite.
std::optional<ProgressiveSettings> progressiveOf(const LayerAdjustment& adjustment) {
  ProgressiveSettings p;
  // A layer without these settings still blurs, from 0 to 20.
  if (!adjustment.filterLayerSettings)
    return p;
  const FilterLayerSettings& o = *adjustment.filterLayerSettings;
  const auto pair = [](const std::optional<QPointF>& point) {
    return point ? std::optional(std::array<double, 2>{point->x(), point->y()}) : std::nullopt;
  };
  p.from = sanitized(o.progressiveFrom, 0, 250, 0);
  p.to = sanitized(o.progressiveTo, 0, 250, 20);
  p.start = pair(o.progressiveStart);
  p.end = pair(o.progressiveEnd);
  p.radial = o.progressiveRadial;
  p.inverted = o.progressiveInverted;
  const auto finite = [](const std::optional<std::array<double, 2>>& point) {
    return !point || (std::isfinite((*point)[0]) && std::isfinite((*point)[1]));
  };
  // A radius that is not finite falls back to its default above, but a point that is not finite
  // cancels the whole blur.
  if (!finite(p.start) || !finite(p.end))
    return std::nullopt;
  return p;
}

// Inversion only swaps which end gets which radius, so the maximum needs no regard for it.
double largestRadius(const ProgressiveSettings& p) {
  return std::max(p.from, p.to);
}

} // namespace

AddNoiseSettings addNoiseParameters(const LayerAdjustment& adjustment) {
  AddNoiseSettings settings;
  // An absent or non-finite amount gives 10. An amount of 0 is raised to 0.1, so it does not
  // switch the noise off.
  settings.amount =
      float(adjustment.noiseAmount ? sanitized(*adjustment.noiseAmount, 0.1, 400, 10) : 10.0);
  settings.gaussian = adjustment.noiseGaussian.value_or(false);
  settings.monochromatic = adjustment.noiseMonochromatic.value_or(false);
  settings.seed = adjustment.noiseSeed.value_or(0);
  return settings;
}

void applyAddNoiseStage(const LayerAdjustment& adjustment, const AdjustmentFrame& frame,
                        ResampleLayout layout, void* pixels, std::size_t rowBytes, int width,
                        int height) {
  if (width <= 0 || height <= 0)
    return;
  // The noise is keyed to the device pixel's place in the document.
  AddNoiseSettings settings = addNoiseParameters(adjustment);
  settings.originX = std::int32_t(deviceOrigin(frame.origin.x(), frame.scale));
  settings.originY = std::int32_t(deviceOrigin(frame.origin.y(), frame.scale));
  auto* base = static_cast<std::uint8_t*>(pixels);
  withRenderErrors([&] {
    // The 8-bit kernel takes the whole block in one call, with the origin of its top-left pixel.
    if (layout == ResampleLayout::rgba8) {
      addNoise(base, width, height, rowBytes, settings);
      return;
    }
    forEachRowBand(std::size_t(height), [&](std::size_t first, std::size_t end) {
      const int rows = int(end - first);
      std::vector<float> plane(std::size_t(width) * 4 * std::size_t(rows));
      std::uint8_t* own = base + first * rowBytes;
      loadUnitRows(layout, own, rowBytes, width, rows, plane.data());
      AddNoiseSettings band = settings;
      // Each band moves the origin down by its first row, so the noise does not depend on how the
      // rows are split. With the block at device row 1000, a band starting at row 128 uses 1128.
      band.originY = std::int32_t(std::int64_t(settings.originY) + std::int64_t(first));
      addNoiseToFloats(plane.data(), width, rows, std::size_t(width) * 4, band);
      storeUnitRows(layout, plane.data(), own, rowBytes, width, rows);
    });
  });
}

std::optional<GrainParameters> grainParameters(const GrainSettings& settings, double scale) {
  // Written as a negated comparison so that a NaN scale fails as well.
  if (!std::isfinite(settings.amount) || !(settings.amount > 0) || !(scale > 0) ||
      !std::isfinite(scale))
    return std::nullopt;
  GrainParameters record;
  // Amount 50 gives 0.5 × 0.35 × 255 = 44.625, and amounts above 100 give no more than 100 does.
  record.strength = float(std::min(settings.amount / 100, 1.0) * 0.35 * 255);
  record.roughness = float(sanitized(settings.roughness / 100, 0, 1, 0.5));
  // Sizes are in document pixels. Size 1.5 gives a detail size of 0.525, while size 1 would give
  // 0.35 and is raised to 0.5. At scale 2, one device pixel covers 0.5 units.
  const double size = sanitized(settings.size, 0.01, 1e6, 1.5);
  record.size = float(size);
  record.detailSize = float(std::max(size * 0.35, 0.5));
  record.unitsPerPixel = float(1 / scale);
  record.seed = settings.seed;
  return record;
}

void applyGrainStage(const LayerAdjustment& adjustment, const AdjustmentFrame& frame,
                     ResampleLayout layout, void* pixels, std::size_t rowBytes, int width,
                     int height) {
  if (width <= 0 || height <= 0)
    return;
  const std::optional<GrainParameters> record =
      grainParameters(adjustment.effectiveGrainSettings(), frame.scale);
  if (!record)
    return;
  // The kernel receives the raw bytes of the record. This view points into `record`, which must
  // therefore outlive the kernel calls below.
  const auto parameters = std::as_bytes(std::span(&*record, 1));
  const std::int64_t left = deviceOrigin(frame.origin.x(), frame.scale);
  const std::int64_t top = deviceOrigin(frame.origin.y(), frame.scale);
  auto* base = static_cast<std::uint8_t*>(pixels);
  if (layout == ResampleLayout::rgba8) {
    // Straight from the bytes: the same pixels as through the float rows.
    withRenderErrors([&] {
      // The region's y is its bottom edge in upward coordinates. A block at device row 100 with 50
      // rows starts at −150, and its top row is working row −101.
      NoiseKernel::addGrainRGBA8(parameters, base, rowBytes,
                                 KernelRegion{left, -top - height, width, height});
    });
    return;
  }
  withRenderErrors([&] {
    forEachRowBand(std::size_t(height), [&](std::size_t first, std::size_t end) {
      const int rows = int(end - first);
      const std::size_t planeRowBytes = std::size_t(width) * 4 * sizeof(float);
      std::vector<float> plane(std::size_t(width) * 4 * std::size_t(rows));
      std::vector<float> divisors;
      std::uint8_t* own = base + first * rowBytes;
      loadUnitRows(layout, own, rowBytes, width, rows, plane.data());
      // Colours beyond 1 (floating-point pixels) take the grain of their
      // colour divided by its largest component, then are scaled back: the
      // grain's levels stop at white, the picture's range does not.
      if (layout == ResampleLayout::rgbaHalf) {
        // Filled for half floats alone. For 16-bit integers it stays empty, and the loop that
        // scales back does nothing.
        divisors.assign(std::size_t(width) * std::size_t(rows), 1.0f);
        for (std::size_t i = 0; i < divisors.size(); ++i) {
          float* p = plane.data() + 4 * i;
          const float peak = std::max({p[0], p[1], p[2]});
          // The pixels are premultiplied, so a straight colour exceeds 1 exactly when its largest
          // component exceeds alpha. A peak of 2 at alpha 0.5 gives the divisor 4 and brings the
          // peak down to 0.5, a straight colour of 1. Transparent pixels and infinite peaks keep
          // the divisor 1.
          if (p[3] > 0 && peak > p[3] && std::isfinite(peak)) {
            // 65504 is the largest finite half float, and it caps the divisor when alpha is tiny.
            divisors[i] = std::min(peak / p[3], 65504.0f);
            for (int c = 0; c < 3; ++c)
              p[c] /= divisors[i];
          }
        }
      }
      // Working-space rows grow upwards: device row Y (downwards from the
      // document's top) is working row −Y − 1.
      const std::int64_t maxY = -(top + std::int64_t(first));
      // For a block at device row 100 and a band of 64 rows starting at row 128, maxY is −228 and
      // the region starts at −292. The band's first row, device row 228, is then working row −229.
      const KernelRegion region{left, maxY - rows, width, rows};
      // Input and output name the same plane and region, so the grain is added in place.
      NoiseKernel::processRegion("add_grain", parameters,
                                 RegionPlane<const float>{plane.data(), planeRowBytes, region},
                                 RegionPlane<float>{plane.data(), planeRowBytes, region});
      // Must run after the kernel and before storing. If grain turns the 0.5 of the example above
      // into 0.45, the divisor 4 restores it to 1.8. Comparing with exactly 1 works because
      // untouched pixels still hold the value assigned, and alpha was not divided.
      for (std::size_t i = 0; i < divisors.size(); ++i)
        if (divisors[i] != 1.0f)
          for (int c = 0; c < 3; ++c)
            plane[4 * i + std::size_t(c)] *= divisors[i];
      storeUnitRows(layout, plane.data(), own, rowBytes, width, rows);
    });
  });
}

std::optional<double> motionBlurSigma(const LayerAdjustment& adjustment, double scale) {
  if (!(scale > 0) || !std::isfinite(scale))
    return std::nullopt;
  // An absent or non-finite distance gives 10, and 0 is raised to 1.
  const double distance = sanitized(adjustment.motionDistance.value_or(10), 1, 2000, 10);
  // The factor is 1 ÷ √12, the standard deviation of an even spread of length 1, so the Gaussian
  // has the same deviation as an even smear over the distance. Distance 10 at scale 2 gives about
  // 5.77 device pixels.
  return distance * scale * 0.2886751345948129;
}

void applyMotionBlurStage(const LayerAdjustment& adjustment, const AdjustmentFrame& frame,
                          ResampleLayout layout, void* pixels, std::size_t rowBytes, int width,
                          int height) {
  const std::optional<double> sigma = motionBlurSigma(adjustment, frame.scale);
  if (!sigma)
    return;
  const double degrees = adjustment.motionAngle.value_or(0);
  // An angle that is not finite becomes 0, and the blur still runs.
  const double angle = std::isfinite(degrees) ? degrees * std::numbers::pi / 180 : 0;
  withRenderErrors(
      [&] { motionBlurPixels(layout, pixels, rowBytes, width, height, *sigma, angle); });
}

int motionBlurMargin(const LayerAdjustment& adjustment, double scale) {
  const std::optional<double> sigma = motionBlurSigma(adjustment, scale);
  // Uses the same deviation as the stage, so the margin follows any change to motionBlurSigma.
  // Without a usable scale the stage does nothing and needs no margin.
  return sigma ? motionBlurReach(*sigma) : 0;
}

std::optional<ProgressiveBlurLayout> progressiveBlurLayout(const LayerAdjustment& adjustment,
                                                           const AdjustmentFrame& frame, int width,
                                                           int height) {
  const std::optional<ProgressiveSettings> p = progressiveOf(adjustment);
  if (!p || !(frame.scale > 0) || !std::isfinite(frame.scale))
    return std::nullopt;
  ProgressiveBlurLayout layout;
  // Inversion exchanges the deviations at the two ends and leaves the points where they are.
  const double a0 = p->inverted ? p->to : p->from;
  const double a1 = p->inverted ? p->from : p->to;
  const double largest = std::max(a0, a1);
  // Returns a layout whose largest deviation is still 0, which callers can tell from the empty
  // result for bad input. It also keeps the divisions by `largest` below from dividing by zero.
  if (!(largest > 0))
    return layout;
  const double s = frame.scale;
  // The gradient runs in device pixels counted from the document's origin;
  // without points, from the top centre of the document to its bottom
  // centre (of the pixels, without a document).
  double startX = 0, startY = 0, endX = 0, endY = 0;
  if (frame.documentSize) {
    startX = endX = frame.documentSize->width() / 2 * s;
    endY = frame.documentSize->height() * s;
  } else {
    startX = endX = double(deviceOrigin(frame.origin.x(), s)) + width / 2.0;
    startY = double(deviceOrigin(frame.origin.y(), s));
    endY = startY + height;
  }
  // Either point may be given alone, and the other end then keeps its default.
  if (p->start)
    startX = (*p->start)[0] * s, startY = (*p->start)[1] * s;
  if (p->end)
    endX = (*p->end)[0] * s, endY = (*p->end)[1] * s;
  // Ends less than one device pixel apart, coinciding ones included, are replaced by a gradient
  // one pixel long running straight down, so its length is not zero.
  if (std::hypot(endX - startX, endY - startY) < 1)
    endX = startX, endY = startY + 1;
  // The end values are fractions of the largest deviation. From 5 to 20 at scale 2 gives 0.25 and
  // 1 with a largest deviation of 40, and inverted gives 1 and 0.25.
  layout.gradient = {startX, startY, endX, endY, a0 / largest, a1 / largest, p->radial};
  layout.largestSigma = largest * s;
  return layout;
}

void applyProgressiveBlurStage(const LayerAdjustment& adjustment, const AdjustmentFrame& frame,
                               ResampleLayout layout, void* pixels, std::size_t rowBytes, int width,
                               int height) {
  const std::optional<ProgressiveBlurLayout> blur =
      progressiveBlurLayout(adjustment, frame, width, height);
  // Covers both the missing layout and the one that blurs nothing, leaving the pixels untouched.
  if (!blur || !(blur->largestSigma > 0))
    return;
  // The gradient is measured from the document's origin, so the kernel needs the block's own
  // device position to find where each pixel lies along it.
  const std::int64_t left = deviceOrigin(frame.origin.x(), frame.scale);
  const std::int64_t top = deviceOrigin(frame.origin.y(), frame.scale);
  withRenderErrors([&] {
    blurPixelsAlongGradient(layout, pixels, rowBytes, width, height, left, top, blur->gradient,
                            blur->largestSigma);
  });
}

int progressiveBlurMargin(const LayerAdjustment& adjustment, double scale) {
  const std::optional<ProgressiveSettings> p = progressiveOf(adjustment);
  if (!p || !(scale > 0) || !std::isfinite(scale))
    return 0;
  // No frame is known here, so the reach is taken for the largest radius, wherever along the
  // gradient the pixels lie.
  return gradientBlurReach(largestRadius(*p) * scale);
}

} // namespace velmora
