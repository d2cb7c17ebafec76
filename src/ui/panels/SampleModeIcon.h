// The pipette icons of the dialogs that pick colours from the picture.
#pragma once

#include "session/adjustments/HueSampleMode.h"

#include <QIcon>

namespace velmora {

/// The pipette of a sampling mode, with a plus or minus badge at its lower
/// right for adding and removing, 24 × 20 points at `ratio` pixels a point.
QIcon sampleModeIcon(HueSampleMode mode, double ratio);

} // namespace velmora
