// PaintColors: the paint colours of the tool settings, as other features of a session read them.
#pragma once

#include "model/tools/PaletteColor.h"

namespace velmora {

class PaintColors {
public:
  virtual const PaletteColor& backgroundColor() const = 0;

protected:
  ~PaintColors() = default;
};

} // namespace velmora
