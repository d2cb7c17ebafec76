// FilterJob: one render of a filter kind over a layer's pixels, for the live preview and for the
// full-size apply.
#pragma once

#include "model/adjustments/FilterKind.h"
#include "model/adjustments/FilterSettings.h"
#include "model/cameraraw/CameraRawPanelState.h"
#include "model/selection/SelectionClip.h"
#include "platform/PixelImage.h"
#include "render/cameraraw/CameraRawTables.h"

#include <QImage>
#include <QRectF>
#include <QTransform>

#include <cstdint>
#include <optional>

namespace velmora {

/// Sides of a layer image (left = minimum x, top = the first row) on which
/// the layer already reaches the canvas edge: there a blur repeats the edge
/// pixels outward instead of fading into transparency.
enum LayerSide : int { leftSide = 1, rightSide = 2, topSide = 4, bottomSide = 8 };

/// A render request: a plain value, rendered on any thread.
struct FilterJob {
  FilterKind kind = FilterKind::gaussianBlur;
  /// The pixels to filter: 8-bit, 16-bit or floating-point RGBA.
  QImage image;
  FilterSettings settings;
  /// Pixels of `image` per pixel of the full-size layer: every distance of
  /// the settings is multiplied by it.
  double scale = 1;
  /// Limits the effect; document pixels.
  std::optional<SelectionClip> selection;
  /// Pixels of `image` to document coordinates.
  QTransform mapping;
  /// Seed of the noise of Add Noise and Grain.
  std::uint32_t seed = 0;
  /// The document rectangle a vignette frames instead of the image.
  std::optional<QRectF> canvas;
  /// LayerSide flags.
  int canvasSides = 0;

  // The Camera Raw Filter's display fields.
  /// The clipping view shown instead of the picture.
  std::optional<CameraRawClipping> cameraRawClipping;
  /// The blue and red clipping overlays of the panel preview.
  bool showsShadowClipping = false;
  bool showsHighlightClipping = false;
  /// The brightness of the source; measured by the render when absent.
  std::optional<CameraRawTables::Brightness> cameraRawBrightness;
  /// The point colour whose range is shown; negative: none.
  int visualizesPointColor = -1;
  /// The sharpening mask is shown instead of the picture.
  bool showsSharpenMask = false;
  /// The image object `image` was taken from when later renders reuse it
  /// (a preview source, the layer's pixels): the light filters keep what
  /// they learn of a picture under its serial. Null: a new object each time.
  PixelImage source;
};

/// Whether FilterJob renders `kind` (its renderer exists).
bool filterKindRenders(FilterKind kind);

/// The job's image filtered: the same size, in the premultiplied form of
/// its depth (RGBA8888, RGBA64 or RGBA16FPx4 premultiplied), so deep
/// pixels stay deep (the dither and scanline kinds work at 8 bits). The
/// settings are sanitised first. Every kind that backs a filter layer runs
/// that layer's stage with the same values, so a filter and a filter layer
/// of one kind give identical pixels; Gaussian, motion and progressive
/// blur, RGB split and sharpen first repeat the edge pixels outward on the
/// job's canvas sides (a progressive blur without ends ramps from the top
/// centre to the bottom centre of the job's own image); a Gaussian blur that
/// preserves transparency keeps the source's alpha under the blurred colour.
/// Dither, scanlines, rim light and volumetric light have renderers of their
/// own (render/filters/); volumetric light without a centre stands its light
/// at the picture's brightest region. With a selection the result is mixed
/// back into the source by its coverage. Throws ExportError::render when a
/// buffer cannot be had or the kind does not render, and passes on the
/// errors of the renderers it calls (ContentFill::Failure, the subject
/// analysis' errors of rim light, SubjectRemovalFailure when Remove
/// Background finds no subject).
QImage renderFilterJob(const FilterJob& job);

} // namespace velmora
