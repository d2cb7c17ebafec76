#include "kernels/develop/CameraRawLookup.h"

#include "kernels/RawRows.h"
#include "kernels/develop/ColorCubeKernels.h"
#include "kernels/library/KernelFamily.h"

#include <limits>
#include <memory>

namespace velmora {

namespace {

bool fitsIn32Bits(std::size_t v) {
  return v <= std::numeric_limits<std::uint32_t>::max();
}

} // namespace

const CameraRawLookup* CameraRawLookup::shared() {
  static auto& slot = *new KernelFamilySlot<CameraRawLookup>;
  return slot.get([] { return std::unique_ptr<CameraRawLookup>(new CameraRawLookup); });
}

bool CameraRawLookup::apply(const float* table, std::size_t tableFloats, std::uint8_t* pixels,
                            std::size_t byteCount, int width, int height, std::size_t rowBytes,
                            int grid) {
  if (shared() == nullptr || table == nullptr || pixels == nullptr)
    return false;
  if (grid < 2 || grid > 256 || width < 1 || height < 1)
    return false;
  const std::size_t nodes = std::size_t(grid) * std::size_t(grid) * std::size_t(grid);
  const std::size_t w = std::size_t(width);
  const std::size_t rows = std::size_t(height);
  if (tableFloats != nodes * 3 || rowBytes < 4 * w || !fitsIn32Bits(rowBytes) ||
      !fitsIn32Bits(w * rows) || rowBytes > byteCount / rows || !fitsIn32Bits(rowBytes * rows))
    return false;
  // The row-band pass of the kernels: single precision on the lanes of the
  // machine, close calls and pixels that are not opaque in double precision.
  applyColorCube(pixels, width, height, rowBytes, table, grid, 0);
  return true;
}

} // namespace velmora
