// Importing the 6000 × 4000, 20-layer Photoshop file until it is drawn, in its
// stages: the read into records, the layer assets with their thumbnails, the
// conversion into layers, and the first composite of the new document. The
// counters give each stage's milliseconds and the whole against the read.
#include "io/psd/PSDReader.h"
#include "io/psd/PSDRecordConversion.h"
#include "model/pixels/BitmapMemory.h"
#include "model/pixels/DocumentPixelBudget.h"
#include "render/composite/DocumentComposite.h"
#include "render/composite/DrawingContext.h"
#include "support/PhotoshopBenchFile.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>

namespace velmora {
namespace {

double millisecondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
      .count();
}

void BM_PSDImportUntilDrawn(benchmark::State& state) {
  static const QByteArray bytes = bench::photoshopBenchFile(1);
  double read = 0, assets = 0, conversion = 0, frame = 0;
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    const PSDDocument document = PSDReader::read(bytes, largestDocumentPixelBudget);
    read += millisecondsSince(start);

    start = std::chrono::steady_clock::now();
    const PSDRecordAssets made = document.recordThumbnails();
    assets += millisecondsSince(start);

    start = std::chrono::steady_clock::now();
    const PSDConvertedDocument converted = convertPSDRecords(document, made);
    conversion += millisecondsSince(start);
    if (converted.layers.size() != bench::photoshopBenchLayers) {
      state.SkipWithError("wrong layer count");
      return;
    }

    start = std::chrono::steady_clock::now();
    CanvasDocument drawn;
    drawn.width = converted.width;
    drawn.height = converted.height;
    for (const ImageLayer& layer : converted.layers)
      drawn.layers.append(layer);
    QImage target =
        makeBitmap(QSize(drawn.width, drawn.height), QImage::Format_RGBA8888_Premultiplied);
    std::memset(target.bits(), 0, std::size_t(target.sizeInBytes()));
    DrawingContext context(target);
    renderDocumentComposite(drawn, context);
    benchmark::DoNotOptimize(target.constBits());
    frame += millisecondsSince(start);
  }
  const double n = double(state.iterations());
  state.counters["read ms"] = read / n;
  state.counters["assets ms"] = assets / n;
  state.counters["conversion ms"] = conversion / n;
  state.counters["first frame ms"] = frame / n;
  state.counters["total / read"] = (read + assets + conversion + frame) / read;
}
BENCHMARK(BM_PSDImportUntilDrawn)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

} // namespace
} // namespace velmora
