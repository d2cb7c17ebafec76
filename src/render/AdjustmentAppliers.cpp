/*
 * Maps an adjustment kind to a function that rewrites the caller's pixels in place. The colour
 * paths turn the settings into a cube or curve table and pass it to a shared kernel, while grain
 * works on 8-bit pixels and takes deeper layouts through a temporary copy. Unusable settings end a
 * path early with the pixels untouched.
 */
#include "render/AdjustmentAppliers.h"

#include "kernels/PixelRegions.h"
#include "kernels/RowBands.h"
#include "kernels/adjust/ColorTableLookup.h"
#include "model/ExportError.h"
#include "model/LayerAdjustment.h"
#include "model/LevelsSettings.h"
#include "platform/JsonCoding.h"
#include "render/AdjustmentColorTables.h"

#include <new>
#include <vector>

namespace velmora {

namespace {

/// Runs `body`, reporting a buffer that cannot be had as ExportError::render.
template <typename Body> void withRenderMemory(const Body& body) {
  // Only a failed allocation is translated. Other exceptions from the body pass through unchanged.
  try {
    body();
  } catch (const std::bad_alloc&) {
    throw ExportError::render();
  }
}

void applyThroughCube(const LayerAdjustment& adjustment, const AdjustmentFrame&,
                      ResampleLayout layout, void* pixels, std::size_t rowBytes, int width,
                      int height) {
  withRenderMemory([&] {
    // Holding the shared pointer here keeps the cube alive while the kernel reads its raw data.
    const std::shared_ptr<const AdjustmentCube> cube = adjustmentCubeData(adjustment);
    if (!cube)
      return;
    applyColorCubeTable(layout, pixels, rowBytes, width, height, cube->data(),
                        adjustmentCubeDimension, layout == ResampleLayout::rgbaHalf);
  });
}

void applyExposure(const LayerAdjustment& adjustment, const AdjustmentFrame& frame,
                   ResampleLayout layout, void* pixels, std::size_t rowBytes, int width,
                   int height) {
  // Integer layouts cannot hold values above 1, so the cube covers them. Half-float pixels can,
  // and take the table with the wider domain below.
  if (layout != ResampleLayout::rgbaHalf) {
    applyThroughCube(adjustment, frame, layout, pixels, rowBytes, width, height);
    return;
  }
  withRenderMemory([&] {
    const std::vector<float> table = exposureCurvesTable(adjustment.effectiveExposureSettings());
    applyCurvesTable(layout, pixels, rowBytes, width, height, table.data(), exposureTableEntries,
                     exposureTableDomain, false);
  });
}

void applyLevels(const LayerAdjustment& adjustment, const AdjustmentFrame&, ResampleLayout layout,
                 void* pixels, std::size_t rowBytes, int width, int height) {
  LevelsSettings levels;
  try {
    // Without stored levels the default settings stay in place and go through the same checks as
    // decoded ones.
    if (adjustment.levels)
      levels = LevelsSettings::fromJson(*adjustment.levels);
  } catch (const DecodingError&) {
    return;
  }
  // The range count is checked before the table is built from the ranges, and identity settings
  // skip the pass entirely.
  if (levels.ranges.size() != 4 || levels.isIdentity())
    return;
  withRenderMemory([&] {
    const std::vector<float> table = levelsCurvesTable(levels);
    applyCurvesTable(layout, pixels, rowBytes, width, height, table.data(), 1024, 1,
                     layout == ResampleLayout::rgbaHalf);
  });
}

void applyGrainStage(const LayerAdjustment& adjustment, const AdjustmentFrame& frame,
                     ResampleLayout layout, void* pixels, std::size_t rowBytes, int width,
                     int height) {
  if (width <= 0 || height <= 0)
    return;
  auto* base = static_cast<std::uint8_t*>(pixels);
  if (layout == ResampleLayout::rgba8) {
    applyColorAdjustment(adjustment, base, rowBytes, width, height, frame);
    return;
  }
  // Deep pixels take the grain of their 8-bit rendition (grain is coarser
  // than 8-bit steps), a band at a time.
  withRenderMemory([&] {
    forEachRowBand(std::size_t(height), [&](std::size_t first, std::size_t end) {
      const int rows = int(end - first);
      const std::size_t bandRowBytes = std::size_t(width) * 4;
      // Each band allocates its own tightly packed buffer, 400 bytes a row for a width of 100, so
      // bands share no scratch memory.
      std::vector<std::uint8_t> band(bandRowBytes * std::size_t(rows));
      std::uint8_t* own = base + first * rowBytes;
      convertPixelRegion(layout, own, rowBytes, ResampleLayout::rgba8, band.data(), bandRowBytes,
                         width, rows);
      AdjustmentFrame bandFrame = frame;
      // Grain depends on document position, so the band's origin moves down by its first row
      // converted to document units: row 64 at scale 2 shifts it by 32. Without this the noise
      // would restart at each band and show seams.
      bandFrame.origin.ry() += double(first) / frame.scale;
      applyColorAdjustment(adjustment, band.data(), bandRowBytes, width, rows, bandFrame);
      convertPixelRegion(ResampleLayout::rgba8, band.data(), bandRowBytes, layout, own, rowBytes,
                         width, rows);
    });
  });
}

} // namespace

AdjustmentApplier adjustmentApplier(AdjustmentKind kind) {
  switch (kind) {
  case AdjustmentKind::levels:
    return applyLevels;
  case AdjustmentKind::exposure:
    return applyExposure;
  // These kinds differ only in the cube that adjustmentCubeData returns, so one function serves
  // them.
  case AdjustmentKind::curves:
  case AdjustmentKind::gradientMap:
  case AdjustmentKind::invert:
  case AdjustmentKind::blackWhite:
  case AdjustmentKind::colorBalance:
    return applyThroughCube;
  case AdjustmentKind::grain:
    return applyGrainStage;
  // A kind added to the enum ends up here until it gets a case, so callers must test for null
  // before calling.
  default:
    return nullptr;
  }
}

} // namespace velmora
