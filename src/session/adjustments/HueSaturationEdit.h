// HueSaturationEdit: the open Hue/Saturation edit of a layer.
#pragma once

#include "model/adjustments/HueSaturationSettings.h"

#include <QUuid>

namespace velmora {

/// Present on the session while Hue/Saturation is open: the layer it edits
/// (the stand-alone input of a re-edited adjustment layer included) and the
/// dialog's settings. Its preview arrives with the Hue/Saturation edit.
class HueSaturationEdit {
public:
  QUuid layerID;
  HueSaturationSettings settings = HueSaturationSettings::neutral();
};

} // namespace velmora
