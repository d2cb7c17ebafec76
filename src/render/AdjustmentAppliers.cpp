#include "render/AdjustmentAppliers.h"

#include "kernels/DeepPixelKernels.h"
#include "kernels/PixelRegions.h"
#include "kernels/RowBands.h"
#include "model/ExportError.h"
#include "model/LayerAdjustment.h"

#include <cmath>
#include <new>
#include <vector>

namespace velmora {

namespace {

void applyExposure(const LayerAdjustment& adjustment, ResampleLayout layout, void* pixels,
                   std::size_t rowBytes, int width, int height) {
  const ExposureSettings given = adjustment.effectiveExposureSettings();
  const ExposureSettings s = ExposureSettings::sanitized(given.exposure, given.offset, given.gamma);
  const float gain = float(std::exp2(s.exposure)), offset = float(s.offset),
              power = float(1 / s.gamma);
  if (width <= 0 || height <= 0)
    return;
  auto* base = static_cast<std::uint8_t*>(pixels);
  if (layout == ResampleLayout::rgbaHalf) {
    applyExposureHalfFloat(reinterpret_cast<std::uint16_t*>(base), rowBytes, width, height, gain,
                           offset, power);
    return;
  }
  // Integer pixels go through half floats a band at a time.
  try {
    forEachRowBand(std::size_t(height), [&](std::size_t first, std::size_t end) {
      const int rows = int(end - first);
      const std::size_t halfRowBytes = std::size_t(width) * 8;
      std::vector<std::uint16_t> band(std::size_t(width) * 4 * std::size_t(rows));
      std::uint8_t* own = base + first * rowBytes;
      convertPixelRegion(layout, own, rowBytes, ResampleLayout::rgbaHalf, band.data(), halfRowBytes,
                         width, rows);
      applyExposureHalfFloat(band.data(), halfRowBytes, width, rows, gain, offset, power);
      convertPixelRegion(ResampleLayout::rgbaHalf, band.data(), halfRowBytes, layout, own, rowBytes,
                         width, rows);
    });
  } catch (const std::bad_alloc&) {
    throw ExportError::render();
  }
}

void applyInvert(const LayerAdjustment&, ResampleLayout layout, void* pixels, std::size_t rowBytes,
                 int width, int height) {
  invertPixelRegion(layout, pixels, rowBytes, width, height);
}

} // namespace

AdjustmentApplier adjustmentApplier(AdjustmentKind kind) {
  switch (kind) {
  case AdjustmentKind::exposure:
    return applyExposure;
  case AdjustmentKind::invert:
    return applyInvert;
  default:
    return nullptr;
  }
}

} // namespace velmora
