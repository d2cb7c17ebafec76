// SelectionBlend: an adjusted image mixed back into the unadjusted one by how much of each pixel
// the selection covers, for every edit that changes a layer's pixels inside the selection.
#pragma once

#include "model/selection/SelectionClip.h"

#include <QImage>
#include <QSize>
#include <QTransform>

#include <optional>

namespace velmora {

/// Pure functions; any thread. Images of the formats below are mixed channel
/// by channel (alpha too), in their own depth:
/// Format_RGBA8888(_Premultiplied), Format_ARGB32(_Premultiplied),
/// Format_RGBX8888, Format_RGBA64(_Premultiplied), Format_RGBX64,
/// Format_RGBA16FPx4(_Premultiplied), Format_RGBX16FPx4,
/// Format_RGBA32FPx4(_Premultiplied) and Format_RGBX32FPx4.
class SelectionBlend {
public:
  /// How much of each pixel of a `size` image placed on the canvas by
  /// `pixelToDocument` (pixel coordinates, origin top left, to document
  /// coordinates) `clip` selects: an 8-bit grey image (Format_Grayscale8) of
  /// `size`, the clip's coverage drawn through the placement's inverse with
  /// smooth sampling, black where nothing is selected (all black for an
  /// empty clip or a placement that cannot be inverted). Throws
  /// ExportError::render when the image cannot be had.
  static QImage coverage(const SelectionClip& clip, const QTransform& pixelToDocument, QSize size);

  /// Mixes `adjusted` in place back toward `original` by `coverage` (8-bit
  /// grey, 255 keeps the adjusted pixel, 0 puts the original back, levels in
  /// between mix in proportion, 8- and 16-bit channels rounded to nearest).
  /// `adjusted` and `original` must have the same size and format, one of
  /// those listed above; `coverage` the same size. Throws
  /// ExportError::render otherwise.
  static void mix(QImage& adjusted, const QImage& original, const QImage& coverage);

  /// `adjusted` limited to `selection`: with no selection `adjusted` as it
  /// is, otherwise `mix` by the selection's `coverage` over an image placed
  /// by `pixelToDocument`. Throws ExportError::render as those do.
  static QImage limitToSelection(QImage adjusted, const QImage& original,
                                 const std::optional<SelectionClip>& selection,
                                 const QTransform& pixelToDocument);
};

} // namespace velmora
