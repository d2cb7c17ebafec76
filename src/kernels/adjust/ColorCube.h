// ColorCube: premultiplied pixels laid over white paper and mapped through a 3-D colour table.
#pragma once

#include <cstddef>
#include <cstdint>

namespace velmora {

/// Lays each premultiplied RGBA8 pixel (bytes R, G, B, A) of the
/// `width` × `height` region over opaque white and maps its colour through
/// `cube`: `dimension`³ entries over the 8-bit grid, red index fastest,
/// then green, then blue, each four floats R, G, B, A in 0 … 1 of which A
/// is ignored. Between grid points the cube is interpolated trilinearly;
/// results are rounded to the nearest byte and the pixels become opaque.
/// Rows `rowBytes` apart, in row bands. Nothing for a dimension below 2 or
/// an empty region.
void mapOverWhiteThroughCube(std::uint8_t* pixels, std::size_t rowBytes, int width, int height,
                             const float* cube, int dimension);

} // namespace velmora
