// CameraRawRender: the develop render of the Camera Raw Filter, stage by
// stage on one 8-bit working bitmap.
#pragma once

#include <QImage>

namespace velmora {

struct FilterJob;

/// Develops `job.image` (8-bit; other formats are drawn into 8-bit sRGB)
/// with `job.settings.cameraRaw`, sanitised: geometry, calibration shadow
/// tint, the tone stages before the shadows model as one grid, the shadows
/// model, the remaining tone stages (with curves, mixer and grading when
/// they can be baked) as one grid, the per-pixel colour stage, effects and
/// grain, optics and detail. Neutral settings without a diagnostic view
/// return the image itself. The views: a clipping view (`cameraRawClipping`)
/// shows only clipped channels; a visualised point colour shows its range
/// (no geometry); the sharpening mask replaces the detail stage (no
/// geometry, calibration, colour or effects). Without the shipped tables
/// the table stages are skipped. Throws ExportError::render when a bitmap
/// cannot be made.
QImage renderCameraRaw(const FilterJob& job);

} // namespace velmora
