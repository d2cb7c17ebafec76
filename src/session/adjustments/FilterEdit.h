// FilterEdit: the filter edit in progress on a layer.
#pragma once

#include "model/adjustments/FilterKind.h"
#include "model/adjustments/FilterSettings.h"
#include "model/transform/LayerTransform.h"
#include "platform/PixelImage.h"

#include <QUuid>

#include <optional>

namespace velmora {

/// The layer being filtered (the stand-alone input of a re-edited
/// adjustment layer included), the dialog's settings, whether its preview is
/// shown, and the prepared preview image with the placement it is drawn at.
/// The rendering arrives with the filter engine.
struct FilterEdit {
  QUuid layerID;
  /// The filter being edited.
  FilterKind kind = FilterKind::gaussianBlur;
  FilterSettings settings;
  /// The last filter applied again without its dialog.
  bool repeating = false;
  bool preview = true;
  std::optional<PixelImage> preparedPreview;
  std::optional<LayerTransform> preparedTransform;
};

} // namespace velmora
