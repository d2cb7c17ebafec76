// The memory the downsample cache keeps after six 100 MP photos were opened, drawn at fit and
// closed one after the other: the process's resident memory beyond what it held before the
// first, and the halved pixels the cache still counts.
#include "render/composite/DownsampleCache.h"

#include <benchmark/benchmark.h>

#include <QImage>

#include <cstdio>
#include <unistd.h>

using namespace velmora;

namespace {

/// The process's resident memory, in MiB.
double residentMiB() {
  long pages = 0, resident = 0;
  if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2)
      resident = 0;
    std::fclose(statm);
  }
  return double(resident) * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

/// What the workspace does once a closed document's tab is let go.
template <typename Cache> void afterDocumentCloses(Cache& cache) {
  if constexpr (requires { cache.dropReleased(); })
    cache.dropReleased();
}

void BM_DownsampleMemoryAfterClosingSixPhotos(benchmark::State& state) {
  constexpr int side = 10000;
  for (auto _ : state) {
    DownsampleCache cache;
    const double start = residentMiB();
    for (int photo = 0; photo < 6; ++photo) {
      QImage pixels(side, side, QImage::Format_RGBA8888_Premultiplied);
      pixels.fill(qRgba(40 * photo, 120, 200, 255));
      PixelImage opened(std::move(pixels));
      // Drawn at fit in a window of about 1,250 pixels: an eighth.
      benchmark::DoNotOptimize(cache.image(opened, 0.125).image.width());
      opened = PixelImage(); // the document closes
      afterDocumentCloses(cache);
    }
    state.counters["heldMiB"] = residentMiB() - start;
    state.counters["cachedMP"] = double(cache.cachedPixels()) / 1e6;
    state.counters["entries"] = double(cache.entryCount());
  }
}
BENCHMARK(BM_DownsampleMemoryAfterClosingSixPhotos)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace
