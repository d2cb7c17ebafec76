// The export raster of the 20-layer benchmark document at 100 % and 50 %,
// beside the document composite alone.
#include "io/ImageExporter.h"
#include "model/ProjectSnapshot.h"
#include "render/DocumentComposite.h"
#include "render/DrawingContext.h"
#include "support/TwentyLayerDocument.h"

#include <benchmark/benchmark.h>

#include <cstring>

using namespace velmora;
using namespace velmora::bench;

namespace {

const CanvasDocument& sharedDocument() {
  static const CanvasDocument document = benchDocument();
  return document;
}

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

void BM_CompositeAlone(benchmark::State& state) {
  const CanvasDocument& document = sharedDocument();
  QImage target(width, height, QImage::Format_RGBA8888_Premultiplied);
  for (auto _ : state) {
    std::memset(target.bits(), 0, std::size_t(target.sizeInBytes()));
    DrawingContext context(target);
    renderDocumentComposite(document, context);
    benchmark::DoNotOptimize(target.constBits());
  }
}
BENCHMARK(BM_CompositeAlone)->Unit(benchmark::kMillisecond)->UseRealTime();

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
