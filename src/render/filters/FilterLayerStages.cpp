/*
 * Reads one filter layer's settings into checked values and runs the matching stage in place on
 * the caller's pixels. Each apply function starts with its own reader, and when that reader finds
 * a value out of range the stage returns with the pixels untouched. The margin functions and
 * adjustmentReadsWholeDocument go through the same readers, so the area asked for follows the same
 * checks as the drawing. Settings lengths are in document units and become device pixels through
 * the scale. Nothing is kept between calls.
 */
#include "render/filters/FilterLayerStages.h"

#include "kernels/KernelError.h"
#include "kernels/adjust/BloomKernel.h"
#include "kernels/denoise/NonlocalMeans.h"
#include "kernels/develop/DevelopDetail.h"
#include "kernels/planes/PixelRegions.h"
#include "model/adjustments/LayerAdjustment.h"
#include "model/export/ExportError.h"
#include "render/RenderErrors.h"
#include "render/filters/ExtendedRange.h"
#include "render/filters/LensEffectRenderer.h"

#include <QRect>

#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

namespace velmora {

namespace {

// Both bounds are inclusive, and NaN or an infinity fails.
bool inRange(double value, double low, double high) {
  return std::isfinite(value) && value >= low && value <= high;
}

} // namespace

std::optional<BloomLayerValues> bloomValuesOf(const LayerAdjustment& adjustment) {
  const FilterLayerSettings settings = adjustment.defaultFilterLayerSettings();
  const BloomLayerValues values{settings.bloomAmount, settings.bloomRadius};
  // An amount of 0 passes here as a valid setting. The stage and its margin treat it as nothing to
  // do.
  if (!inRange(values.amount, 0, 100) || !inRange(values.radius, 1, 150))
    return std::nullopt;
  return values;
}

std::optional<RGBSplitLayerValues> rgbSplitValuesOf(const LayerAdjustment& adjustment) {
  const FilterLayerSettings settings = adjustment.defaultFilterLayerSettings();
  RGBSplitLayerValues values;
  values.distance = settings.rgbSplitDistance;
  values.blur = settings.rgbSplitBlur;
  values.angle = settings.rgbSplitAngle;
  values.radial = settings.rgbSplitRadial;
  values.reach = settings.rgbSplitReach;
  // The centre has no range, only finite coordinates, so a point outside the document is accepted.
  // An unset one stays empty and applyRGBSplitLayer picks the middle.
  if (const auto& center = settings.rgbSplitCenter) {
    if (!std::isfinite(center->x()) || !std::isfinite(center->y()))
      return std::nullopt;
    values.center = *center;
  }
  if (!inRange(values.distance, 0, 200) || !inRange(values.blur, 0, 400) ||
      !inRange(values.angle, -180, 180) || !inRange(values.reach, 1, 100000))
    return std::nullopt;
  return values;
}

std::optional<DispersionParameters> rgbSplitRecord(const RGBSplitLayerValues& values, double scale,
                                                   QPointF center) {
  const double d = scale * values.distance;
  const double b = scale * values.blur;
  // The negated comparisons also count NaN as not above 0. One positive length is enough to go on,
  // and the finite check below then refuses a NaN or infinite partner.
  if (!(d > 0) && !(b > 0))
    return std::nullopt;
  if (!std::isfinite(d) || !std::isfinite(b) || !std::isfinite(center.x()) ||
      !std::isfinite(center.y()))
    return std::nullopt;
  const double theta = values.angle * M_PI / 180;
  DispersionParameters record;
  record.center[0] = float(center.x());
  record.center[1] = float(center.y());
  record.direction[0] = float(std::cos(theta));
  // Rows run down, so the sine is negated: 90 degrees gives about (0, -1), which points up the
  // picture.
  record.direction[1] = float(-std::sin(theta));
  record.distance = float(d);
  record.blur = float(b);
  record.reach = float(scale * values.reach);
  record.radial = values.radial ? 1 : 0;
  record.sides = 0;
  // Counts are worked out in double and clamped before any conversion.
  record.spectral =
      d > 0 ? std::uint32_t(std::clamp(std::floor(values.radial ? 2 * d : d), 3.0, 32.0)) : 1;
  // At scale 2 with distance 10 and blur 3, d is 20 and b is 6. That gives 20 spectral samples, or
  // 32 when radial because 40 is cut, and 3 smear samples, or 6 when radial.
  record.smear =
      b > 0 ? std::uint32_t(std::clamp(std::floor(values.radial ? b : b / 2), 2.0, 24.0)) : 1;
  return record;
}

void applyBloomLayer(const LayerAdjustment& adjustment, const AdjustmentFrame& frame,
                     ResampleLayout layout, void* pixels, std::size_t rowBytes, int width,
                     int height) {
  const std::optional<BloomLayerValues> bloom = bloomValuesOf(adjustment);
  if (!bloom || bloom->amount <= 0)
    return;
  withRenderErrors([&] {
    // Dividing by 50 maps the amount 0 … 100 to 0 … 2, so the default 40 gives 0.8. The radius
    // must be scaled just as in bloomLayerMargin, or the margin would not fit the blur.
    bloomPixels(layout, pixels, rowBytes, width, height, bloom->radius * frame.scale,
                bloom->amount / 50);
  });
}

void applyRGBSplitLayer(const LayerAdjustment& adjustment, const AdjustmentFrame& frame,
                        ResampleLayout layout, void* pixels, std::size_t rowBytes, int width,
                        int height) {
  const std::optional<RGBSplitLayerValues> values = rgbSplitValuesOf(adjustment);
  if (!values || width <= 0 || height <= 0 || !(frame.scale > 0))
    return;
  // Positions in device pixels anchored to the document's origin, so that
  // every part of the picture places its samples as the whole does.
  const double originX = std::round(frame.origin.x() * frame.scale);
  const double originY = std::round(frame.origin.y() * frame.scale);
  // Up to 2^24 a float holds every whole number exactly, so positions beyond it could lose whole
  // pixels. The negated form also turns away NaN before the conversion to 64-bit integers.
  if (!(std::fabs(originX) < double(1 << 24)) || !(std::fabs(originY) < double(1 << 24)))
    return;
  // The fraction dropped by rounding is taken off the centre below, which keeps its distance to
  // the pixels. With origin 10.3 and scale 1.5 the exact position is 15.45: the kernel gets 15,
  // and the centre moves back by 0.45.
  const double shiftX = frame.origin.x() * frame.scale - originX;
  const double shiftY = frame.origin.y() * frame.scale - originY;
  // Held in device pixels from the document's origin. The last fallback depends on the buffer's
  // own place and size, so only the first two give separate parts of a picture a common centre.
  QPointF center;
  if (values->center)
    center = *values->center * frame.scale;
  else if (frame.documentSize)
    center = QPointF(frame.documentSize->width(), frame.documentSize->height()) * frame.scale / 2;
  else
    center = QPointF(frame.origin.x() * frame.scale + width / 2.0,
                     frame.origin.y() * frame.scale + height / 2.0);
  const std::optional<DispersionParameters> record =
      rgbSplitRecord(*values, frame.scale, center - QPointF(shiftX, shiftY));
  if (!record)
    return;
  // Both callbacks use the same record and origin, so the split has the same geometry at either
  // depth.
  applyByDepth(
      layout, pixels, rowBytes, width, height,
      [&](std::uint8_t* bytes, std::size_t bytesPerRow) {
        DispersionKernel::render(bytes, width, height, bytesPerRow, *record, std::int64_t(originX),
                                 std::int64_t(originY));
      },
      [&](ExtendedRange& copy) {
        DispersionKernel::render(copy.pixels(), width, height, copy.rowBytes(), *record,
                                 std::int64_t(originX), std::int64_t(originY));
      });
}

std::optional<LensEffectSettings> lensSettingsOf(const LayerAdjustment& adjustment) {
  const LensEffectSettings settings =
      adjustment.defaultFilterLayerSettings().lens.value_or(LensEffectSettings{});
  // Settings out of range are refused here, not pulled into range.
  if (!(settings.clamped() == settings))
    return std::nullopt;
  return settings;
}

void applyLensLayer(const LayerAdjustment& adjustment, const AdjustmentFrame& frame,
                    ResampleLayout layout, void* pixels, std::size_t rowBytes, int width,
                    int height) {
  const std::optional<LensEffectSettings> settings = lensSettingsOf(adjustment);
  if (!settings || width <= 0 || height <= 0 || !(frame.scale > 0))
    return;
  QRect area(0, 0, width, height);
  double side = std::max(width, height);
  if (frame.documentSize) {
    // The document's rectangle in buffer coordinates: an origin of (20, 0) at scale 2 puts its
    // left edge at -40. The side comes from this whole rectangle, so a part gets the same effect
    // lengths as the full picture.
    const QRectF document(-frame.origin * frame.scale, *frame.documentSize * frame.scale);
    side = std::max(document.width(), document.height());
    const double left = std::round(document.left()), top = std::round(document.top());
    const double right = std::round(document.right()), bottom = std::round(document.bottom());
    // The overlap is tested in double before any conversion to int. NaN fails it too and leaves an
    // empty area.
    if (!(left < width && top < height && right > 0 && bottom > 0)) {
      area = QRect();
    } else {
      // QRect corners are inclusive, hence the -1. With width 50, left 10 and right 60, the
      // columns are 10 … 49.
      area = QRect(QPoint(int(std::max(left, 0.0)), int(std::max(top, 0.0))),
                   QPoint(int(std::min(right, double(width))) - 1,
                          int(std::min(bottom, double(height))) - 1));
    }
  }
  if (!(side > 0))
    return;
  const std::size_t pixelBytes = layout == ResampleLayout::rgba8 ? 4 : 8;
  auto* base = static_cast<std::uint8_t*>(pixels);
  withRenderErrors([&] {
    // The effect is handed only the area inside the document, with the full row stride, so pixels
    // beyond it add no light.
    if (!area.isEmpty())
      applyLensEffect(layout,
                      base + std::size_t(area.y()) * rowBytes + std::size_t(area.x()) * pixelBytes,
                      rowBytes, area.width(), area.height(), side, *settings);
  });
  // Beyond the document nothing is left.
  for (int y = 0; y < height; ++y) {
    std::uint8_t* row = base + std::size_t(y) * rowBytes;
    // An empty area clears every row. Only width × pixelBytes are written, so row padding stays as
    // it was.
    if (y < area.top() || y > area.bottom() || area.isEmpty()) {
      std::fill_n(row, std::size_t(width) * pixelBytes, std::uint8_t(0));
      continue;
    }
    std::fill_n(row, std::size_t(area.left()) * pixelBytes, std::uint8_t(0));
    std::fill_n(row + std::size_t(area.right() + 1) * pixelBytes,
                std::size_t(width - area.right() - 1) * pixelBytes, std::uint8_t(0));
  }
}

std::optional<ReduceNoiseLayerValues> reduceNoiseValuesOf(const LayerAdjustment& adjustment) {
  ReduceNoiseLayerValues values;
  if (const auto& group = adjustment.defaultFilterLayerSettings().reduceNoise)
    values = {group->strength, group->details, group->color};
  if (!inRange(values.strength, 0, 100) || !inRange(values.details, 0, 100) ||
      !inRange(values.color, 0, 100))
    return std::nullopt;
  return values;
}

void applyReduceNoiseLayer(const LayerAdjustment& adjustment, const AdjustmentFrame& frame,
                           ResampleLayout layout, void* pixels, std::size_t rowBytes, int width,
                           int height) {
  const std::optional<ReduceNoiseLayerValues> values = reduceNoiseValuesOf(adjustment);
  // Details alone changes nothing. This test must agree with adjustmentReadsWholeDocument, which
  // asks for the whole document only when the stage will act.
  if (!values || (values->strength <= 0 && values->color <= 0) || !(frame.scale > 0))
    return;
  DevelopDetailSettings settings;
  settings.noiseLuminance = values->strength;
  settings.noiseLuminanceDetail = values->details;
  settings.noiseColor = values->color;
  settings.noiseColorDetail = 50;
  settings.noiseColorSmoothness = 50;
  settings.scale = frame.scale;
  installDenoiseHook();
  // The detail stage works on 8-bit pixels: deep ones pass through it with
  // their range brought within white and restored after.
  applyByDepth(
      layout, pixels, rowBytes, width, height,
      [&](std::uint8_t* bytes, std::size_t bytesPerRow) {
        applyDetailKernel(bytes, width, height, bytesPerRow, settings);
      },
      [&](ExtendedRange& copy) {
        const std::size_t eightRowBytes = std::size_t(width) * 4;
        std::vector<std::uint8_t> eight(eightRowBytes * std::size_t(height));
        // The half-float copy goes down to a tightly packed 8-bit buffer, through the kernel and
        // back into the same copy.
        convertPixelRegion(ResampleLayout::rgbaHalf, copy.pixels(), copy.rowBytes(),
                           ResampleLayout::rgba8, eight.data(), eightRowBytes, width, height);
        applyDetailKernel(eight.data(), width, height, eightRowBytes, settings);
        convertPixelRegion(ResampleLayout::rgba8, eight.data(), eightRowBytes,
                           ResampleLayout::rgbaHalf, copy.pixels(), copy.rowBytes(), width, height);
      });
}

// Bloom and RGB split answer false because their reach is bounded and given by the margin
// functions below.
bool adjustmentReadsWholeDocument(const LayerAdjustment& adjustment) {
  switch (adjustment.kind) {
  case AdjustmentKind::lensEffects:
    return lensSettingsOf(adjustment).has_value();
  case AdjustmentKind::reduceNoise:
    if (const std::optional<ReduceNoiseLayerValues> values = reduceNoiseValuesOf(adjustment))
      return values->strength > 0 || values->color > 0;
    return false;
  default:
    return false;
  }
}

int bloomLayerMargin(const LayerAdjustment& adjustment, double scale) {
  const std::optional<BloomLayerValues> bloom = bloomValuesOf(adjustment);
  if (!bloom || bloom->amount <= 0)
    return 0;
  return bloomReach(bloom->radius * scale);
}

int rgbSplitLayerMargin(const LayerAdjustment& adjustment, double scale) {
  const std::optional<RGBSplitLayerValues> values = rgbSplitValuesOf(adjustment);
  if (!values)
    return 0;
  const double d = scale * values->distance;
  const double b = scale * values->blur;
  if (!(d > 0) && !(b > 0))
    return 0;
  // With d 20 and b 6 this is 28 pixels, or 54 when radial.
  const double margin = (d + b) * (values->radial ? 2 : 1) + 2;
  // The cap of 2^20 is applied in double, before the conversion, so a huge scale cannot overflow
  // the int.
  return int(std::min(std::ceil(margin), double(1 << 20)));
}

} // namespace velmora
