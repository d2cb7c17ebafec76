// The benchmark document flattened for export with one adjustment layer of each colour kind above
// it, beside the plain document, and the colour-cube lookup against a copy of the same bytes.
#include "kernels/adjust/ColorTableLookup.h"
#include "kernels/rows/RowBands.h"
#include "model/adjustments/LayerAdjustment.h"
#include "render/adjustments/AdjustmentColorTables.h"
#include "render/composite/DocumentComposite.h"
#include "render/composite/DrawingContext.h"
#include "support/ColourAdjustedDocument.h"
#include "support/TwentyLayerDocument.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

using namespace velmora;
using namespace velmora::bench;

namespace {

// Both export benchmarks run through here, so the gap between their times is what the adjustment
// layers add. The target is allocated once, outside the loop.
void flatten(benchmark::State& state, const CanvasDocument& document) {
  QImage target(width, height, QImage::Format_RGBA8888_Premultiplied);
  for (auto _ : state) {
    // Layers blend over what the target already holds, so each run must start from transparent
    // pixels; the clear is timed in both benchmarks alike.
    std::memset(target.bits(), 0, std::size_t(target.sizeInBytes()));
    DrawingContext context(target);
    renderDocumentComposite(document, context);
    benchmark::DoNotOptimize(target.constBits());
  }
}

void BM_ExportFlatten20Layers(benchmark::State& state) {
  flatten(state, sharedDocument());
}
// Wall time, because the default CPU time counts the main thread only and would miss work done on
// others.
BENCHMARK(BM_ExportFlatten20Layers)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ExportFlatten20LayersWithEachColourAdjustment(benchmark::State& state) {
  // Static, since the library may call this function several times while settling on an iteration
  // count.
  static const CanvasDocument document = withColourAdjustments(sharedDocument());
  flatten(state, document);
}
BENCHMARK(BM_ExportFlatten20LayersWithEachColourAdjustment)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

/// A 6,000 × 4,000 picture of every kind of pixel the lookup meets.
const std::vector<std::uint8_t>& lookupPicture() {
  static const std::vector<std::uint8_t> pixels = [] {
    // The qualifier is needed: the local `picture` already hides the function of that name here.
    const QImage picture = bench::picture(2);
    return std::vector<std::uint8_t>(picture.constBits(),
                                     picture.constBits() + picture.sizeInBytes());
  }();
  return pixels;
}

void BM_ColorCubeLookup(benchmark::State& state) {
  LayerAdjustment curves;
  curves.kind = AdjustmentKind::curves;
  CurvesSettings settings;
  settings.channels[0] = {{0, 0}, {110, 150}, {255, 255}};
  curves.curves = settings;
  // Built before the loop, so only the lookup is timed.
  const auto cube = adjustmentCubeData(curves);
  std::vector<std::uint8_t> pixels = lookupPicture();
  for (auto _ : state) {
    state.PauseTiming();
    // The lookup works in place; without this restore a second run would curve curved pixels,
    // taking 110 to 150 and then higher still.
    std::memcpy(pixels.data(), lookupPicture().data(), pixels.size());
    state.ResumeTiming();
    applyColorCubeTable(ResampleLayout::rgba8, pixels.data(), std::size_t(width) * 4, width, height,
                        cube->data(), adjustmentCubeDimension, false);
    benchmark::DoNotOptimize(pixels.data());
  }
  state.SetBytesProcessed(state.iterations() * std::int64_t(pixels.size()));
}
BENCHMARK(BM_ColorCubeLookup)->Unit(benchmark::kMillisecond)->UseRealTime();

/// The same bytes read and written in the same row bands: what the lookup is measured against.
void BM_ColorCubeBaselineCopy(benchmark::State& state) {
  const std::vector<std::uint8_t>& from = lookupPicture();
  // Zero-filled here, so the first touch of its pages falls outside the timing.
  std::vector<std::uint8_t> to(from.size());
  const std::size_t rowBytes = std::size_t(width) * 4;
  for (auto _ : state) {
    // Each call writes only its own row (row 2 starts at byte 48,000), so rows can be copied in
    // any order.
    forEachRow(std::size_t(height), [&](std::size_t y) {
      std::memcpy(to.data() + y * rowBytes, from.data() + y * rowBytes, rowBytes);
    });
    benchmark::DoNotOptimize(to.data());
  }
  // Counts the picture once per run, as the lookup does, so the two rates compare directly.
  state.SetBytesProcessed(state.iterations() * std::int64_t(from.size()));
}
BENCHMARK(BM_ColorCubeBaselineCopy)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
