// BackgroundRemovalMask: the layer mask that Remove Background gives a layer.
#pragma once

#include "model/adjustments/FilterSettings.h"
#include "model/selection/SelectionClip.h"

#include <QImage>
#include <QTransform>

#include <optional>

namespace velmora {

struct LayerMask;

/// What the mask render is given: plain values, rendered on any thread.
struct BackgroundMaskRequest {
  /// The layer's 8-bit pixels.
  QImage image;
  /// The layer's mask when it follows the layer's pixel grid (alignedMaskImage).
  std::optional<QImage> alignedMask;
  /// Sanitised.
  FilterSettings settings;
  std::optional<SelectionClip> selection;
  /// Pixels of `image` to document coordinates.
  QTransform mapping;
};

/// An 8-bit grey mask (Format_Grayscale8, white keeps, black hides) of the
/// image's size: the subject mask refined by the settings
/// (SubjectRemoval::clippedSubjectMask) times the aligned mask. With a
/// selection, the new mask applies only as far as the selection covers each
/// pixel; elsewhere the aligned mask stays, or everything shows when there
/// is none. Passes on SubjectRemovalFailure and ExportError::render.
QImage renderBackgroundRemovalMask(const BackgroundMaskRequest& request);

/// The mask's image as grey when the mask has no placement of its own and
/// its pixel size is the layer image's; otherwise none.
std::optional<QImage> alignedMaskImage(const LayerMask& mask, const QImage& layerImage);

} // namespace velmora
