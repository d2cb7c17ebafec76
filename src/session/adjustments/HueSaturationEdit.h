// HueSaturationEdit: the open Hue/Saturation edit of a layer.
#pragma once

#include "model/adjustments/HueSaturationSettings.h"
#include "model/layers/ImageLayer.h"
#include "model/pixels/ImportedImage.h"
#include "model/selection/SelectionClip.h"
#include "platform/PixelImage.h"

#include <QTransform>
#include <QUuid>

#include <optional>

namespace velmora {

/// Present on the session while Hue/Saturation is open: the layer it edits
/// (the stand-alone input of a re-edited adjustment layer included), the
/// dialog's settings and Preview switch, and for an edit of a layer's pixels
/// what the edit renders from and the latest preview the canvas shows in
/// place of the layer. The layer, its pixels, the selection and placements
/// are fixed when the edit opens. Main thread only.
class HueSaturationEdit {
public:
  /// An edit of settings alone, over no pixels.
  HueSaturationEdit() = default;
  /// The edit of `layer`'s pixels (its editable pixels when the edit opens)
  /// shown at `placement`, limited to `selection`: neutral settings, preview
  /// on. The preview source is the layer's image, or a copy at most 8,000
  /// pixels on its longer side; a floating-point layer also previews from its
  /// deep pixels as half floats at that size. Throws ExportError::render.
  HueSaturationEdit(const ImageLayer& layer, std::optional<SelectionClip> selection,
                    const LayerTransform& placement);

  /// The longest side of the image previews are rendered from.
  static constexpr int previewLimit = 8000;

  QUuid layerID;
  /// The layer as the edit captured it; none for a re-edit, whose input
  /// layer belongs to no document.
  std::optional<ImageLayer> captured;
  /// The layer's pixels when the edit opened.
  std::optional<ImportedImage> original;
  std::optional<SelectionClip> selection;
  /// Where the original's pixels sit in the document.
  QTransform pixelToDocument;
  PixelImage previewSource;
  std::optional<PixelImage> hdrPreviewSource;
  QTransform previewPixelToDocument;

  HueSaturationSettings settings = HueSaturationSettings::neutral();
  bool preview = true;
  /// The latest preview render, drawn in place of the layer's image.
  std::optional<PixelImage> preparedPreview;
};

} // namespace velmora
