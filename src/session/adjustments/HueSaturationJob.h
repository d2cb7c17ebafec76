// HueSaturationJob: one request to render the Hue/Saturation preview.
#pragma once

#include "model/selection/DocumentSelection.h"
#include "platform/PixelImage.h"

#include <QTransform>

#include <optional>

namespace velmora {

/// The image to adjust, the selection that clips the adjustment, the
/// placement of the image's pixels in the document and whether the render is
/// the small thumbnail preview. The adjustment's settings arrive with the
/// Hue/Saturation adjustment. No equality.
struct HueSaturationJob {
  PixelImage image;
  std::optional<DocumentSelection> selectionClip;
  QTransform pixelToDocument;
  bool thumbnail = false;
};

} // namespace velmora
