// HueSaturationJob: one request to render a Hue/Saturation adjustment of a layer's pixels.
#pragma once

#include "model/adjustments/HueSaturationSettings.h"
#include "model/pixels/ImportedImage.h"
#include "model/selection/SelectionClip.h"
#include "platform/PixelImage.h"

#include <QImage>
#include <QTransform>

#include <optional>

namespace velmora {

/// The adjusted 8-bit image of a render and, when asked for, its thumbnail.
struct AdjustedPixels {
  QImage image;
  std::optional<QImage> thumbnail;
};

/// The image to adjust (8-bit, or the half-float preview source of a
/// floating-point layer), the settings, the selection that limits the
/// adjustment (rasterised for the document), where the image's pixels sit in
/// the document and whether the render also makes the 96-pixel thumbnail.
/// Copied into the worker that runs it; the renders keep no state and run on
/// any thread, the cube coming from the settings' shared cache.
struct HueSaturationJob {
  PixelImage image;
  HueSaturationSettings settings;
  std::optional<SelectionClip> selection;
  QTransform pixelToDocument;
  bool thumbnail = false;

  /// The 8-bit render: the image as 8-bit premultiplied RGBA passed through
  /// the settings' cube (transparent pixels untouched, alpha kept), then,
  /// with a selection, mixed back into the unadjusted pixels by the
  /// selection's coverage at each pixel (nothing adjusted where a selection
  /// has no coverage or an empty rectangle). Throws ExportError::render.
  AdjustedPixels render() const;
  /// The preview and 8-bit commit render: a floating-point image is adjusted
  /// in half floats (colours beyond 1 kept) and limited to the selection
  /// there, then brought to 8 bits, without a thumbnail; any other goes
  /// through `render`. Throws ExportError::render.
  AdjustedPixels adjustedPixels() const;
  /// The commit render of a layer with deep pixels `deep` (16-bit or
  /// floating point): adjusted at that depth and limited to the selection,
  /// as a new asset named `name` keeping the result as its deep image. The
  /// job's own image is not read. Throws ExportError::render.
  ImportedImage renderDeep(const PixelImage& deep, const QString& name) const;
};

} // namespace velmora
