// FilterLayerStages: the stages of the bloom / glow, RGB split, lens-effect and
// reduce-noise filter layers.
#pragma once

#include "kernels/dispersion/DispersionKernel.h"
#include "kernels/resample/Resampler.h"
#include "model/adjustments/LensEffectSettings.h"
#include "render/adjustments/ColorAdjustments.h"

#include <QPointF>

#include <cstddef>
#include <optional>

namespace velmora {

struct LayerAdjustment;

/// The bloom settings of a filter layer (document units).
struct BloomLayerValues {
  double amount = 40;
  double radius = 24;
};

/// The RGB-split settings of a filter layer (document units and degrees).
struct RGBSplitLayerValues {
  double distance = 10;
  double blur = 0;
  double angle = 0;
  bool radial = false;
  std::optional<QPointF> center; ///< document coordinates
  double reach = 1000;
};

/// The filter-layer settings' bloom values, the defaults when the layer has
/// none; none when they are out of range (amount 0 … 100,
/// radius 1 … 150).
std::optional<BloomLayerValues> bloomValuesOf(const LayerAdjustment& adjustment);

/// The filter-layer settings' RGB-split values, the defaults when the layer
/// has none; none when they are out of range (distance
/// 0 … 200, blur 0 … 400, angle −180 … 180, reach 1 … 100000, a centre with
/// a coordinate that is not finite).
std::optional<RGBSplitLayerValues> rgbSplitValuesOf(const LayerAdjustment& adjustment);

/// The dispersion record of an RGB split drawn at `scale` device pixels a
/// document unit with its centre at `center` (device pixels, rows down):
/// distance D = scale × distance and blur B = scale × blur; spectrum samples
/// 1 when D is not above 0, else ⌊D⌋ (⌊2D⌋ radial) within 3 … 32; streak
/// samples 1 when B is not above 0, else ⌊B / 2⌋ (⌊B⌋ radial) within
/// 2 … 24; reach = scale × reach. None when neither D nor B is above 0:
/// the split leaves the picture as it is.
std::optional<DispersionParameters> rgbSplitRecord(const RGBSplitLayerValues& values, double scale,
                                                   QPointF center);

/// The bloom stage: the glow blurred at radius × scale, screened over the
/// picture at amount / 50.
void applyBloomLayer(const LayerAdjustment& adjustment, const AdjustmentFrame& frame,
                     ResampleLayout layout, void* pixels, std::size_t rowBytes, int width,
                     int height);

/// The RGB-split stage through the dispersion kernel, its centre the
/// settings' point or the middle of the document (of the pixels without
/// one), sample positions anchored to the document so that any part renders
/// as in the whole. Deep pixels are split at half-float precision, colours
/// beyond white kept (ExtendedRange).
void applyRGBSplitLayer(const LayerAdjustment& adjustment, const AdjustmentFrame& frame,
                        ResampleLayout layout, void* pixels, std::size_t rowBytes, int width,
                        int height);

/// The filter-layer settings' lens group, the defaults when absent; none
/// when it is not equal to its clamped form.
std::optional<LensEffectSettings> lensSettingsOf(const LayerAdjustment& adjustment);

/// The lens-effect stage: the pixels within the document (all of them
/// without one) take the lens effect, its lengths proportional to the
/// document's longer side × scale (the pixels' longer side without a
/// document); pixels beyond the document become transparent.
void applyLensLayer(const LayerAdjustment& adjustment, const AdjustmentFrame& frame,
                    ResampleLayout layout, void* pixels, std::size_t rowBytes, int width,
                    int height);

/// The reduce-noise settings of a filter layer (each 0 … 100).
struct ReduceNoiseLayerValues {
  double strength = 50;
  double details = 50;
  double color = 50;
};

/// The filter-layer settings' reduceNoise group (strength, details, color),
/// the defaults when absent; none when it is out of range.
std::optional<ReduceNoiseLayerValues> reduceNoiseValuesOf(const LayerAdjustment& adjustment);

/// The reduce-noise stage: the detail stage's luminance noise reduction
/// (strength, details) and colour noise reduction (color, detail and
/// smoothness 50) at the frame's scale, without sharpening. Nothing happens
/// when strength and color are both 0. The noise estimate is taken over the
/// pixels handed in, so composites hand it the whole document. The stage
/// works on 8 bits: deep pixels pass through it with their range brought
/// within white and restored after (ExtendedRange), so they keep it.
void applyReduceNoiseLayer(const LayerAdjustment& adjustment, const AdjustmentFrame& frame,
                           ResampleLayout layout, void* pixels, std::size_t rowBytes, int width,
                           int height);

/// Whether the stage of `adjustment` reads the whole document for any part
/// of it (the lens effects, and noise reduction, whose strength follows the
/// noise it measures): a composite then gives it every pixel of the
/// document.
bool adjustmentReadsWholeDocument(const LayerAdjustment& adjustment);

/// Device pixels the bloom stage reads beyond its output at `scale`.
int bloomLayerMargin(const LayerAdjustment& adjustment, double scale);
/// Device pixels the RGB-split stage reads beyond its output at `scale`:
/// (D + B) × (2 when radial, else 1) + 2, rounded up.
int rgbSplitLayerMargin(const LayerAdjustment& adjustment, double scale);

} // namespace velmora
