// Saving and opening a project of ten 6,000 × 4,000 layers, beside the same
// pixels written as ten PNG files by the encoder alone.
#include "project/ProjectStore.h"

#include "io/encoders/ImageExporter.h"
#include "io/encoders/PNGEncoder.h"
#include "project/ProjectDigest.h"

#include "kernels/rows/RowBands.h"
#include "platform/JsonCoding.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstring>
#include <limits>

namespace velmora {
namespace {

constexpr int layerCount = 10;
constexpr int width = 6000;
constexpr int height = 4000;

/// A photograph-like layer: smooth gradients with a little noise, opaque.
QImage layerPixels(int seed) {
  QImage image(width, height, QImage::Format_RGBA8888_Premultiplied);
  forEachRow(std::size_t(height), [&](std::size_t y) {
    uchar* row = image.scanLine(int(y));
    std::uint32_t state = std::uint32_t(y * 2654435761u + std::uint32_t(seed));
    for (int x = 0; x < width; ++x) {
      state = state * 1664525u + 1013904223u;
      const int noise = int(state >> 29);
      row[4 * x] = uchar((x / 24 + seed * 20 + noise) & 255);
      row[4 * x + 1] = uchar((int(y) / 16 + noise) & 255);
      row[4 * x + 2] = uchar(((x + int(y)) / 40 + seed) & 255);
      row[4 * x + 3] = 255;
    }
  });
  return image;
}

struct Fixture {
  QTemporaryDir dir;
  QString path = dir.filePath(QStringLiteral("Bench.tess"));
  ProjectSnapshot snapshot;

  Fixture() {
    snapshot.manifest.documentID = QUuid::createUuid();
    snapshot.manifest.width = width;
    snapshot.manifest.height = height;
    snapshot.manifest.resolution = 72;
    for (int i = 0; i < layerCount; ++i) {
      ProjectLayerRecord r;
      r.id = QUuid::createUuid();
      r.name = QStringLiteral("Layer %1").arg(i + 1);
      r.transform.size = {double(width), double(height)};
      r.imageFile = uuidText(r.id) + QStringLiteral(".png");
      snapshot.manifest.layers.append(r);
      const QImage pixels = layerPixels(i);
      snapshot.images.insert(r.id,
                             {PixelImage(pixels), PixelImage(), r.name, nullptr, std::nullopt});
    }
  }
};

Fixture& fixture() {
  static Fixture f;
  return f;
}

void BM_ProjectSave(benchmark::State& state) {
  Fixture& f = fixture();
  for (auto _ : state)
    ProjectStore::write(f.snapshot, f.path);
}

void BM_ProjectOpen(benchmark::State& state) {
  Fixture& f = fixture();
  if (!QFileInfo::exists(f.path))
    ProjectStore::write(f.snapshot, f.path);
  for (auto _ : state) {
    ProjectSnapshot read = ProjectStore::read(f.path);
    benchmark::DoNotOptimize(read.images.size());
  }
}

/// The package's preview, made as a save makes it.
std::optional<QByteArray> previewOf(const ProjectSnapshot& snapshot) {
  const ExportRaster raster = ImageExporter::makeRaster(snapshot, false, false);
  return ImageExporter::quickLookJPEG(raster.image.image(), 1024);
}

/// A save from its start until it is marked finished: the preview, the
/// write, and the digest the tab then knows, which the write makes from the
/// bytes it wrote.
void BM_ProjectSaveUntilMarkedFinished(benchmark::State& state) {
  Fixture& f = fixture();
  for (auto _ : state) {
    const std::optional<QByteArray> preview = previewOf(f.snapshot);
    const ProjectDigest known = ProjectStore::write(f.snapshot, f.path, preview);
    benchmark::DoNotOptimize(known.value.data());
  }
}

/// One outside-change check of the saved package when nothing changed: the
/// manifest and one metadata record per image file.
void BM_ProjectChangeCheck(benchmark::State& state) {
  Fixture& f = fixture();
  const ProjectDigest known = ProjectStore::write(f.snapshot, f.path);
  for (auto _ : state) {
    const ProjectDigest now = ProjectDigest::compute(f.path, &known);
    benchmark::DoNotOptimize(now == known);
  }
}

/// A digest that reads every image file, as a check does for files whose
/// stamps all changed.
void BM_ProjectDigestReadingEveryFile(benchmark::State& state) {
  Fixture& f = fixture();
  ProjectStore::write(f.snapshot, f.path);
  for (auto _ : state) {
    const ProjectDigest now = ProjectDigest::compute(f.path);
    benchmark::DoNotOptimize(now.value.data());
  }
}

void BM_TenPNGsByTheEncoderAlone(benchmark::State& state) {
  Fixture& f = fixture();
  const QString folder = f.dir.filePath(QStringLiteral("pngs"));
  QDir().mkpath(folder);
  std::int64_t bytes = 0;
  for (auto _ : state) {
    bytes = 0;
    int i = 0;
    for (const ProjectLayerRecord& r : f.snapshot.manifest.layers) {
      const QByteArray png = PNGEncoder::encode(f.snapshot.images[r.id].image.image(),
                                                std::numeric_limits<double>::quiet_NaN());
      QFile file(folder + QStringLiteral("/%1.png").arg(i++));
      file.open(QIODevice::WriteOnly);
      file.write(png);
      bytes += png.size();
    }
  }
  state.counters["encodedMB"] = double(bytes) / 1e6;
}

BENCHMARK(BM_ProjectSave)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();
BENCHMARK(BM_ProjectOpen)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();
BENCHMARK(BM_ProjectSaveUntilMarkedFinished)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->UseRealTime();
BENCHMARK(BM_ProjectChangeCheck)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_ProjectDigestReadingEveryFile)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->UseRealTime();
BENCHMARK(BM_TenPNGsByTheEncoderAlone)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

} // namespace
} // namespace velmora
