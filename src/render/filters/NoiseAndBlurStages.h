// NoiseAndBlurStages: the stages of the Grain, Add Noise, Motion Blur and Progressive Blur
// layers, which re-render what lies beneath them with position-keyed noise or blurs.
#pragma once

#include "kernels/adjust/DirectionalBlurs.h"
#include "kernels/noise/GrainParameters.h"
#include "kernels/resample/Resampler.h"
#include "kernels/retouch/AddNoise.h"
#include "model/adjustments/GrainSettings.h"
#include "render/adjustments/ColorAdjustments.h"

#include <cstddef>
#include <optional>

namespace velmora {

struct LayerAdjustment;

/// The stages, in the shape of AdjustmentApplier (AdjustmentAppliers.h).
/// Grain: the "add_grain" kernel with grainParameters, keyed to document
/// positions (grain units are document pixels); floating-point colours
/// beyond 1 take the grain of their colour divided by its largest component
/// and keep their range. Add noise: the Add Noise filter's own kernel (AddNoise.h)
/// with the amount of noiseAmount (10 when absent, else within 0.1 … 400, not
/// scaled), keyed to device pixels counted from the document's origin; deep
/// pixels take the same noise unrounded. Motion blur: a Gaussian along motionAngle of standard
/// deviation motionDistance (10 when absent, within 1 … 2000) × scale ÷ √12.
/// Progressive blur: a blur whose deviation ramps from progressiveFrom at
/// the start point to progressiveTo at the end (the document's top and
/// bottom centre when absent), times the scale.
void applyGrainStage(const LayerAdjustment& adjustment, const AdjustmentFrame& frame,
                     ResampleLayout layout, void* pixels, std::size_t rowBytes, int width,
                     int height);
void applyAddNoiseStage(const LayerAdjustment& adjustment, const AdjustmentFrame& frame,
                        ResampleLayout layout, void* pixels, std::size_t rowBytes, int width,
                        int height);
void applyMotionBlurStage(const LayerAdjustment& adjustment, const AdjustmentFrame& frame,
                          ResampleLayout layout, void* pixels, std::size_t rowBytes, int width,
                          int height);
void applyProgressiveBlurStage(const LayerAdjustment& adjustment, const AdjustmentFrame& frame,
                               ResampleLayout layout, void* pixels, std::size_t rowBytes, int width,
                               int height);

/// The device pixels beyond its output that each stage reads at `scale`.
int motionBlurMargin(const LayerAdjustment& adjustment, double scale);
int progressiveBlurMargin(const LayerAdjustment& adjustment, double scale);

/// The grain record of a Grain layer drawn at `scale` device pixels a
/// document pixel: strength min(amount / 100, 1) × 0.35 × 255, roughness /
/// 100 within 0 … 1, cell size at least 0.01 and the fine octave's max(size
/// × 0.35, 0.5), origin 0 (the regions the stage hands the kernel carry the
/// position), 1 / scale units a pixel; none when the grain changes nothing
/// (amount not above 0, no scale).
std::optional<GrainParameters> grainParameters(const GrainSettings& settings, double scale);
/// The noise settings of an Add Noise layer (origin 0: the stage places
/// the noise from the frame it is given).
AddNoiseSettings addNoiseParameters(const LayerAdjustment& adjustment);
/// The motion blur's deviation at `scale`; none when its settings are not
/// numbers.
std::optional<double> motionBlurSigma(const LayerAdjustment& adjustment, double scale);

/// A progressive blur laid out in device pixels: its gradient and largest
/// deviation.
struct ProgressiveBlurLayout {
  BlurGradient gradient;
  double largestSigma = 0;
};
/// The layout of a Progressive Blur layer drawn as `frame` says over pixels
/// of `width` × `height`; none when a point of its settings is not finite, a largest
/// deviation of 0 when it blurs nothing.
std::optional<ProgressiveBlurLayout> progressiveBlurLayout(const LayerAdjustment& adjustment,
                                                           const AdjustmentFrame& frame, int width,
                                                           int height);

} // namespace velmora
