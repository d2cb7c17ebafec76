// PSDCrop: the part of a Photoshop layer's stored pixels kept after cutting it to the canvas.
#pragma once

#include <cstdint>

namespace velmora {

/// Offset (`x`, `y`) of the kept part from the top-left corner of the stored
/// rectangle, and its size.
struct PSDCrop {
  std::int64_t x = 0;
  std::int64_t y = 0;
  std::int64_t width = 0;
  std::int64_t height = 0;

  friend bool operator==(const PSDCrop&, const PSDCrop&) = default;
};

} // namespace velmora
