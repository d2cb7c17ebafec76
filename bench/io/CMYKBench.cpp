// CMYK conversion of a large picture and the build of the proofing cubes.
#include "io/cmyk/CMYK.h"
#include "io/cmyk/CMYKProfileLocations.h"

#include <QImage>

#include <benchmark/benchmark.h>

namespace velmora {
namespace {

// Times the CMYK conversion of a generated square picture, and the proof lookups once built anew
// and once served from their cache. Each benchmark gets its profile from the same ICC source
// through one helper and skips with an error when none comes back. The profile's name is what
// separates the runs, since lookups already made for a name are found again.
std::optional<CMYKProfile> defaultProfile(const QString& name) {
  return CMYKProfile::fromICC(name, defaultCMYKProfile());
}

void BM_CMYKConvertedImage(benchmark::State& state) {
  const std::optional<CMYKProfile> profile = defaultProfile(QStringLiteral("Bench"));
  if (!profile) {
    state.SkipWithError("Ghostscript's default CMYK profile is not installed");
    return;
  }
  const int side = int(state.range(0));
  QImage image(side, side, QImage::Format_RGBA8888_Premultiplied);
  for (int y = 0; y < side; ++y) {
    uchar* row = image.scanLine(y);
    for (int x = 0; x < side; ++x) {
      // The modulo keeps each colour at or below alpha, as a premultiplied format requires. At x =
      // 300, y = 0, alpha is 44 and red is 300 * 44 / 255 = 51, which modulo 45 becomes 6.
      const uchar alpha = uchar((x + y) & 0xFF);
      row[4 * x + 0] = uchar(x * alpha / 255 % (alpha + 1));
      row[4 * x + 1] = uchar(y * alpha / 255 % (alpha + 1));
      row[4 * x + 2] = uchar((x ^ y) * alpha / 255 % (alpha + 1));
      row[4 * x + 3] = alpha;
    }
  }
  for (auto _ : state)
    benchmark::DoNotOptimize(CMYK::convertedImage(image, *profile, QColor(Qt::white)));
  state.SetItemsProcessed(state.iterations() * side * side);
}
BENCHMARK(BM_CMYKConvertedImage)->Arg(512)->Arg(2048)->Unit(benchmark::kMillisecond);

void BM_CMYKProofLookupsBuild(benchmark::State& state) {
  int serial = 0;
  for (auto _ : state) {
    // A new name each round, so every round builds instead of hitting the cache.
    state.PauseTiming();
    const std::optional<CMYKProfile> profile =
        defaultProfile(QStringLiteral("Bench %1").arg(++serial));
    // Loading the profile stays untimed, so only the lookup build is measured.
    state.ResumeTiming();
    if (!profile) {
      state.SkipWithError("Ghostscript's default CMYK profile is not installed");
      return;
    }
    benchmark::DoNotOptimize(CMYK::proofLookups(*profile));
  }
}
BENCHMARK(BM_CMYKProofLookupsBuild)->Iterations(20)->Unit(benchmark::kMillisecond);

void BM_CMYKProofLookupsCached(benchmark::State& state) {
  const std::optional<CMYKProfile> profile = defaultProfile(QStringLiteral("Bench cached"));
  if (!profile) {
    state.SkipWithError("Ghostscript's default CMYK profile is not installed");
    return;
  }
  // This untimed call fills the cache, so the loop times hits alone.
  CMYK::proofLookups(*profile);
  for (auto _ : state)
    benchmark::DoNotOptimize(CMYK::proofLookups(*profile));
}
BENCHMARK(BM_CMYKProofLookupsCached);

} // namespace
} // namespace velmora
