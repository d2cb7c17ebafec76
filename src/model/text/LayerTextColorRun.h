// LayerTextColorRun: a colour override over a range of a text layer's content.
#pragma once

#include <cstdint>

namespace velmora {

/// The sRGB colour of the UTF-16 units `location` … `location + length - 1`.
struct LayerTextColorRun {
  std::int64_t location = 0;
  std::int64_t length = 0;
  double red = 0; // 0 … 1
  double green = 0;
  double blue = 0;

  friend bool operator==(const LayerTextColorRun&, const LayerTextColorRun&) = default;
};

} // namespace velmora
