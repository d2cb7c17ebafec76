/*
 * Turns an adjustment kind into a function that edits a block of pixels in place, and tells how
 * far around an area such an edit reaches. The stages share one signature: each takes its settings
 * from the adjustment and leaves the pixels alone when these are out of range or have no effect.
 * Lengths in document units are multiplied by the frame's scale to become pixels. Blur, sharpen
 * and tonal contrast use the same settings readers for the edit and for adjustmentMargin, so both
 * judge the settings alike.
 */
#include "render/adjustments/AdjustmentAppliers.h"

#include "kernels/KernelError.h"
#include "kernels/adjust/ColorTableLookup.h"
#include "kernels/adjust/PremultipliedBlur.h"
#include "kernels/finishing/FinishingKernel.h"
#include "kernels/planes/PixelRegions.h"
#include "kernels/rows/RowBands.h"
#include "model/adjustments/HueSaturationSettings.h"
#include "model/adjustments/LayerAdjustment.h"
#include "model/adjustments/LevelsSettings.h"
#include "model/export/ExportError.h"
#include "render/RenderErrors.h"
#include "render/adjustments/AdjustmentColorTables.h"
#include "render/filters/ExtendedRange.h"
#include "render/filters/FilterLayerStages.h"
#include "render/filters/NoiseAndBlurStages.h"

#include <atomic>
#include <cmath>
#include <new>
#include <optional>
#include <span>
#include <vector>

namespace velmora {

namespace {

/// The Gaussian blur's radius in document units; none when out of range.
std::optional<double> blurRadiusOf(const LayerAdjustment& adjustment) {
  // A missing radius counts as 10. A value outside 0.1 to 250 is refused rather than clamped, so
  // 0.05 means no blur at all, not the smallest one.
  const double radius = adjustment.blurRadius.value_or(10);
  if (!std::isfinite(radius) || radius < 0.1 || radius > 250)
    return std::nullopt;
  return radius;
}

using SharpenSettings = SharpenLayerSettings;

/// The sharpen group of the filter-layer settings, its defaults when absent;
/// none when it is out of range.
std::optional<SharpenSettings> sharpenOf(const LayerAdjustment& adjustment) {
  const SharpenSettings settings =
      adjustment.defaultFilterLayerSettings().sharpen.value_or(SharpenSettings{});
  // One bad value refuses the whole group: an amount of 301 switches the sharpening off instead of
  // lowering it to 300.
  if (!std::isfinite(settings.amount) || settings.amount < 0 || settings.amount > 300 ||
      !std::isfinite(settings.radius) || settings.radius < 0.1 || settings.radius > 20)
    return std::nullopt;
  return settings;
}

// Both limits count as inside; NaN and infinities are outside.
bool within(double value, double low, double high) {
  return std::isfinite(value) && value >= low && value <= high;
}

// These starting values stand when the adjustment holds no vignette group, so such a layer still
// draws a black vignette at amount 35.
struct VignetteSettings {
  double amount = 35, red = 0, green = 0, blue = 0, midpoint = 50, roundness = 100, feather = 60,
         highlights = 25;
};

// A stored group replaces all eight values together. A single value out of range then refuses the
// vignette as a whole.
std::optional<VignetteSettings> vignetteOf(const LayerAdjustment& adjustment) {
  VignetteSettings v;
  if (const auto& group = adjustment.defaultFilterLayerSettings().vignette) {
    v.amount = group->amount;
    v.midpoint = group->midpoint;
    v.roundness = group->roundness;
    v.feather = group->feather;
    v.highlights = group->highlights;
    v.red = group->color.red;
    v.green = group->color.green;
    v.blue = group->color.blue;
  }
  if (!within(v.amount, 0, 100) || !within(v.midpoint, 0, 100) || !within(v.roundness, -100, 100) ||
      !within(v.feather, 0, 100) || !within(v.highlights, 0, 100) || !within(v.red, 0, 1) ||
      !within(v.green, 0, 1) || !within(v.blue, 0, 1))
    return std::nullopt;
  return v;
}

using TonalSettings = TonalLayerSettings;

// Returns the stored tonal group, or the defaults of TonalLayerSettings when there is none, and
// nothing if any of the five values is out of range.
std::optional<TonalSettings> tonalOf(const LayerAdjustment& adjustment) {
  const TonalSettings t = adjustment.defaultFilterLayerSettings().tonal.value_or(TonalSettings{});
  if (!within(t.amount, 0, 100) || !within(t.radius, 1, 100) || !within(t.shadows, -100, 100) ||
      !within(t.midtones, -100, 100) || !within(t.highlights, -100, 100))
    return std::nullopt;
  return t;
}

/// The working-space region of the whole of a copy: device row Y (downwards)
/// is working row −Y − 1.
KernelRegion workingRegionOf(const ExtendedRange& copy) {
  // The region starts at its lowest row. For a height of 100, device row 0 is working row −1 and
  // device row 99 is row −100, which is the y given here.
  return {0, -std::int64_t(copy.height()), copy.width(), copy.height()};
}

void applyVignette(const LayerAdjustment& adjustment, const AdjustmentFrame& frame,
                   ResampleLayout layout, void* pixels, std::size_t rowBytes, int width,
                   int height) {
  const std::optional<VignetteSettings> v = vignetteOf(adjustment);
  if (!v || v->amount <= 0)
    return;
  // The canvas the vignette frames: the document, or the pixels without one.
  double x = 0, y = 0, w = width, h = height;
  // The pixels may be just a part of the document, so the canvas is placed relative to them. With
  // origin (10, 20), scale 2 and a 200 × 100 document, x is −20, y is −40 and the size 400 × 200;
  // the lower edge handed on below is then −(−40 + 200) = −160.
  if (frame.documentSize) {
    x = -frame.origin.x() * frame.scale;
    y = -frame.origin.y() * frame.scale;
    w = frame.documentSize->width() * frame.scale;
    h = frame.documentSize->height() * frame.scale;
  }
  applyAtHalfPrecision(layout, pixels, rowBytes, width, height, [&](ExtendedRange& copy) {
    const float color[3] = {float(v->red), float(v->green), float(v->blue)};
    // The canvas's lower-left corner in the working space, whose y grows upwards.
    const std::optional<FinishingParameters> record = FinishingKernel::vignetteParameters(
        float(std::min(v->amount, 100.0)), color, float(v->midpoint), float(v->roundness),
        float(v->feather), float(v->highlights), float(x), float(-(y + h)), float(w), float(h));
    // Without parameters the copy is left as it is.
    if (!record)
      return;
    const KernelRegion region = workingRegionOf(copy);
    // Input and output are the same memory here, unlike in applyTonal, which gives the kernel
    // separate input buffers.
    const RegionPlane<const std::uint16_t> input{copy.pixels(), copy.rowBytes(), region};
    FinishingKernel::processRegion(
        "vignette", std::as_bytes(std::span(&*record, 1)), std::span(&input, 1),
        RegionPlane<std::uint16_t>{copy.pixels(), copy.rowBytes(), region});
  });
}

// The blur never goes below 0.5 pixels: radius 1 at scale 0.25 gives 0.5, not 0.25. applyTonal and
// adjustmentMargin both take the value from here, so the margin fits the blur that is really run.
double tonalSigma(const TonalSettings& t, double scale) {
  return std::max(t.radius * scale, 0.5);
}

void applyTonal(const LayerAdjustment& adjustment, const AdjustmentFrame& frame,
                ResampleLayout layout, void* pixels, std::size_t rowBytes, int width, int height) {
  const std::optional<TonalSettings> t = tonalOf(adjustment);
  // With no strength, or with all three tone sliders at 0, the stage ends before it makes any
  // buffers.
  if (!t || t->amount <= 0 || (t->shadows == 0 && t->midtones == 0 && t->highlights == 0))
    return;
  applyAtHalfPrecision(layout, pixels, rowBytes, width, height, [&](ExtendedRange& copy) {
    // The row length is in bytes and the values are two bytes wide, hence the half: 800 bytes per
    // row and 50 rows make 20,000 values. Whole rows are copied, any padding included, so the same
    // rowBytes stays right for the new buffer.
    std::vector<std::uint16_t> blurred(copy.pixels(),
                                       copy.pixels() + copy.rowBytes() / 2 * copy.height());
    gaussianBlurPixels(ResampleLayout::rgbaHalf, blurred.data(), copy.rowBytes(), width, height,
                       tonalSigma(*t, frame.scale));
    FinishingParameters record;
    record.amount = float(t->amount);
    record.shadows = float(t->shadows);
    record.midtones = float(t->midtones);
    record.highlights = float(t->highlights);
    const KernelRegion region = workingRegionOf(copy);
    // A second copy keeps the unblurred pixels, because the kernel writes its result into `copy`.
    // Passing `copy` as the input too would let finished rows replace values still to be read.
    std::vector<std::uint16_t> input(copy.pixels(),
                                     copy.pixels() + copy.rowBytes() / 2 * copy.height());
    // The order matters: the unblurred pixels come first, the blurred ones second.
    const RegionPlane<const std::uint16_t> inputs[] = {{input.data(), copy.rowBytes(), region},
                                                       {blurred.data(), copy.rowBytes(), region}};
    FinishingKernel::processRegion(
        "tonal", std::as_bytes(std::span(&record, 1)), std::span(inputs),
        RegionPlane<std::uint16_t>{copy.pixels(), copy.rowBytes(), region});
  });
}

void applyGaussianBlur(const LayerAdjustment& adjustment, const AdjustmentFrame& frame,
                       ResampleLayout layout, void* pixels, std::size_t rowBytes, int width,
                       int height) {
  const std::optional<double> radius = blurRadiusOf(adjustment);
  if (!radius)
    return;
  // Failures leave as ExportError, the type LiveMaskRenderer::render catches to skip one layer.
  // The radius is scaled to pixels here, so 10 at scale 2 blurs by 20.
  withRenderErrors(
      [&] { gaussianBlurPixels(layout, pixels, rowBytes, width, height, *radius * frame.scale); });
}

void applySharpen(const LayerAdjustment& adjustment, const AdjustmentFrame& frame,
                  ResampleLayout layout, void* pixels, std::size_t rowBytes, int width,
                  int height) {
  const std::optional<SharpenSettings> sharpen = sharpenOf(adjustment);
  if (!sharpen || sharpen->amount <= 0)
    return;
  withRenderErrors([&] {
    // The amount is stored in percent and passed on as a factor: 150 becomes 1.5.
    unsharpMaskPixels(layout, pixels, rowBytes, width, height, sharpen->radius * frame.scale,
                      sharpen->amount / 100);
  });
}

/// Gradient map, black & white and colour balance: their own routine on
/// 8-bit pixels, the lattice cube on deep ones.
void applyThroughCube(const LayerAdjustment& adjustment, const AdjustmentFrame&,
                      ResampleLayout layout, void* pixels, std::size_t rowBytes, int width,
                      int height) {
  withRenderErrors([&] {
    if (layout == ResampleLayout::rgba8) {
      applyColorAdjustment(adjustment, static_cast<std::uint8_t*>(pixels), rowBytes, width, height);
      return;
    }
    const std::shared_ptr<const AdjustmentCube> cube = adjustmentCubeData(adjustment);
    // Without a cube the deep pixels stay unchanged. The last argument of the call below is true
    // for half-float pixels and false for the other deep layout, as in applyCurvesStage.
    if (!cube)
      return;
    applyColorCubeTable(layout, pixels, rowBytes, width, height, cube->data(),
                        adjustmentCubeDimension, layout == ResampleLayout::rgbaHalf);
  });
}

/// Curves: the three 256-entry channel tables, looked up exactly on 8-bit
/// pixels and interpolated between entries on deep ones.
void applyCurvesStage(const LayerAdjustment& adjustment, const AdjustmentFrame&,
                      ResampleLayout layout, void* pixels, std::size_t rowBytes, int width,
                      int height) {
  withRenderErrors([&] {
    if (layout == ResampleLayout::rgba8) {
      applyColorAdjustment(adjustment, static_cast<std::uint8_t*>(pixels), rowBytes, width, height);
      return;
    }
    // The table has 256 entries per channel, the count passed below. An empty table must be caught
    // here, since the lookup would otherwise read from a vector with no data.
    const std::vector<float> table = curvesTable(adjustment.effectiveCurves());
    if (table.empty())
      return;
    applyCurvesTable(layout, pixels, rowBytes, width, height, table.data(), 256, 1,
                     layout == ResampleLayout::rgbaHalf);
  });
}

void applyInvertStage(const LayerAdjustment&, const AdjustmentFrame&, ResampleLayout layout,
                      void* pixels, std::size_t rowBytes, int width, int height) {
  withRenderErrors([&] { invertPixelRegion(layout, pixels, rowBytes, width, height); });
}

void applyHueSaturation(const LayerAdjustment& adjustment, const AdjustmentFrame&,
                        ResampleLayout layout, void* pixels, std::size_t rowBytes, int width,
                        int height) {
  withRenderErrors([&] {
    // There is no separate branch for 8-bit pixels: every layout goes through the cube, unlike in
    // applyThroughCube.
    const std::shared_ptr<const AdjustmentCube> cube = hueSaturationCubeData(adjustment);
    if (!cube)
      return;
    applyColorCubeTable(layout, pixels, rowBytes, width, height, cube->data(),
                        adjustmentCubeDimension, layout == ResampleLayout::rgbaHalf);
  });
}

void applyExposure(const LayerAdjustment& adjustment, const AdjustmentFrame&, ResampleLayout layout,
                   void* pixels, std::size_t rowBytes, int width, int height) {
  withRenderErrors([&] {
    if (layout == ResampleLayout::rgba8) {
      applyColorAdjustment(adjustment, static_cast<std::uint8_t*>(pixels), rowBytes, width, height);
      return;
    }
    const std::vector<float> table = exposureCurvesTable(adjustment.effectiveExposureSettings());
    // The entry count and domain must be those exposureCurvesTable builds with, so both sides use
    // the shared constants. The last argument is false even for half-float pixels, which differs
    // from the curves and levels stages.
    applyCurvesTable(layout, pixels, rowBytes, width, height, table.data(), exposureTableEntries,
                     exposureTableDomain, false);
  });
}

void applyLevels(const LayerAdjustment& adjustment, const AdjustmentFrame&, ResampleLayout layout,
                 void* pixels, std::size_t rowBytes, int width, int height) {
  const LevelsSettings levels = adjustment.effectiveLevels();
  // Settings without exactly four ranges are ignored, and an identity is skipped because it would
  // change nothing.
  if (levels.ranges.size() != 4 || levels.isIdentity())
    return;
  withRenderErrors([&] {
    const std::vector<float> table = levelsCurvesTable(levels);
    // One table of 1024 entries serves every layout, 8-bit included. The count here has to match
    // the table levelsCurvesTable returns.
    applyCurvesTable(layout, pixels, rowBytes, width, height, table.data(), 1024, 1,
                     layout == ResampleLayout::rgbaHalf);
  });
}

} // namespace

namespace {

// Shared by all threads, therefore atomic. Relaxed order is enough because no other data depends
// on the flag being seen.
std::atomic<bool> failing{false};

// Throws before touching a pixel, so the backdrop given to it keeps its values.
void failingStage(const LayerAdjustment&, const AdjustmentFrame&, ResampleLayout, void*,
                  std::size_t, int, int) {
  throw KernelError::outOfMemory();
}

} // namespace

// Takes effect at the next lookup; an applier fetched earlier still runs its normal stage.
void failAdjustmentsForTesting(bool fail) {
  failing.store(fail, std::memory_order_relaxed);
}

// Callers must test the result for null, which means the kind has no operation. While failures are
// switched on the result is never null, even for a kind without an operation.
AdjustmentApplier adjustmentApplier(AdjustmentKind kind) {
  if (failing.load(std::memory_order_relaxed))
    return failingStage;
  switch (kind) {
  case AdjustmentKind::hsv:
    return applyHueSaturation;
  case AdjustmentKind::levels:
    return applyLevels;
  case AdjustmentKind::exposure:
    return applyExposure;
  case AdjustmentKind::curves:
    return applyCurvesStage;
  case AdjustmentKind::invert:
    return applyInvertStage;
  // One function can serve these three because the whole adjustment, its kind included, is passed
  // along to it.
  case AdjustmentKind::gradientMap:
  case AdjustmentKind::blackWhite:
  case AdjustmentKind::colorBalance:
    return applyThroughCube;
  case AdjustmentKind::grain:
    return applyGrainStage;
  case AdjustmentKind::gaussianBlur:
    return applyGaussianBlur;
  case AdjustmentKind::sharpen:
    return applySharpen;
  case AdjustmentKind::vignette:
    return applyVignette;
  case AdjustmentKind::tonalContrast:
    return applyTonal;
  case AdjustmentKind::bloomGlow:
    return applyBloomLayer;
  case AdjustmentKind::rgbSplit:
    return applyRGBSplitLayer;
  case AdjustmentKind::lensEffects:
    return applyLensLayer;
  case AdjustmentKind::reduceNoise:
    return applyReduceNoiseLayer;
  case AdjustmentKind::addNoise:
    return applyAddNoiseStage;
  case AdjustmentKind::motionBlur:
    return applyMotionBlurStage;
  case AdjustmentKind::progressiveBlur:
    return applyProgressiveBlurStage;
  default:
    return nullptr;
  }
}

// The margin is in pixels at `scale` and has to follow the stage chosen by adjustmentApplier: a
// stage that starts reading farther out needs its case changed here as well. A scale that is zero,
// negative or not finite gives 0.
int adjustmentMargin(const LayerAdjustment& adjustment, double scale) {
  if (!(scale > 0) || !std::isfinite(scale))
    return 0;
  switch (adjustment.kind) {
  case AdjustmentKind::gaussianBlur:
    if (const std::optional<double> radius = blurRadiusOf(adjustment))
      return gaussianBlurReach(*radius * scale);
    return 0;
  case AdjustmentKind::sharpen:
    // An amount of 0 needs no margin, since applySharpen returns early for it.
    if (const std::optional<SharpenSettings> sharpen = sharpenOf(adjustment);
        sharpen && sharpen->amount > 0)
      return gaussianBlurReach(sharpen->radius * scale);
    return 0;
  case AdjustmentKind::tonalContrast:
    // The amount is not looked at here, so valid settings get the blur's reach even where
    // applyTonal would do nothing.
    if (const std::optional<TonalSettings> t = tonalOf(adjustment))
      return gaussianBlurReach(tonalSigma(*t, scale));
    return 0;
  case AdjustmentKind::bloomGlow:
    return bloomLayerMargin(adjustment, scale);
  case AdjustmentKind::rgbSplit:
    return rgbSplitLayerMargin(adjustment, scale);
  case AdjustmentKind::motionBlur:
    return motionBlurMargin(adjustment, scale);
  case AdjustmentKind::progressiveBlur:
    return progressiveBlurMargin(adjustment, scale);
  // Kinds without a case above report 0, as curves, levels and the vignette do.
  default:
    return 0;
  }
}

} // namespace velmora
