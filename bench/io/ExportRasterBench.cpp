// The export raster of the 20-layer benchmark document at 100 % and 50 %;
// the composite alone is BM_DocumentComposite20Layers of the render benchmarks.
#include "io/encoders/ImageExporter.h"
#include "model/project/ProjectSnapshot.h"
#include "support/TwentyLayerDocument.h"

#include <benchmark/benchmark.h>

using namespace velmora;
using namespace velmora::bench;

namespace {

/// The document as the snapshot an export is given: one record a layer,
/// sharing the document's pixels.
const ProjectSnapshot& sharedSnapshot() {
  static const ProjectSnapshot snapshot = [] {
    const CanvasDocument& document = sharedDocument();
    ProjectSnapshot s;
    s.manifest.documentID = document.id;
    s.manifest.width = document.width;
    s.manifest.height = document.height;
    for (const ImageLayer& layer : document.layers) {
      s.manifest.layers.append(ProjectLayerRecord(layer));
      if (layer.asset)
        s.images.insert(layer.id, *layer.asset);
      if (layer.mask)
        s.masks.insert(layer.id, layer.mask->asset);
    }
    return s;
  }();
  return snapshot;
}

void BM_ExportRaster(benchmark::State& state) {
  const double scale = double(state.range(0)) / 100;
  const ProjectSnapshot& snapshot = sharedSnapshot();
  for (auto _ : state) {
    const ExportRaster full = ImageExporter::makeRaster(snapshot, false, false);
    const QSize size = ExportRaster::scaledSize(width, height, scale);
    const ExportRaster raster =
        ImageExporter::resized(full.image, size.width(), size.height(), full.resolution);
    benchmark::DoNotOptimize(raster.image.image().constBits());
  }
}
BENCHMARK(BM_ExportRaster)->Arg(100)->Arg(50)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
