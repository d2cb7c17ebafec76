// LevelsEdit: the open Levels edit of a layer.
#pragma once

#include "model/adjustments/LevelsSettings.h"

#include <QUuid>

namespace velmora {

/// Present on the session while Levels is open: the layer it edits (the
/// stand-alone input of a re-edited adjustment layer included), the dialog's
/// settings and whether the preview is on. Its histogram and preview arrive
/// with the Levels edit.
class LevelsEdit {
public:
  QUuid layerID;
  LevelsSettings settings;
  bool preview = true;
};

} // namespace velmora
