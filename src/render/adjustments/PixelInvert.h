// PixelInvert: a layer's colours or a mask's values inverted inside the selection.
#pragma once

#include "model/selection/SelectionClip.h"

#include <QImage>
#include <QTransform>

#include <optional>

namespace velmora {

/// The inversion of Image ▸ Invert. Pure; any thread.
class PixelInvert {
public:
  /// One request: the 8-bit pixels, whether they are a grey mask, where
  /// their pixels sit on the canvas, and the selection to invert within
  /// (none: everywhere).
  struct Job {
    QImage image;
    bool isMask = false;
    QTransform pixelToDocument;
    std::optional<SelectionClip> selection;
  };

  /// The job's image inverted: premultiplied colours become alpha − colour
  /// (alpha kept), mask values 255 − value; inside a selection only, its
  /// soft edges mixing the two. A mask comes back 8-bit grey, colours 8-bit
  /// premultiplied RGBA, of the image's size. Throws ExportError::render.
  static QImage run(const Job& job);
  /// How much of each pixel of a `size` image placed by `pixelToDocument`
  /// the clip selects: its coverage drawn through the placement's inverse
  /// into an 8-bit grey image, black where nothing is selected.
  static QImage coverageInPixels(const SelectionClip& clip, const QTransform& pixelToDocument,
                                 QSize size);
};

} // namespace velmora
