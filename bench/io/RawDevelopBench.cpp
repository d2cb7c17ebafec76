// The full-size develop of a 24-megapixel camera-raw file, beside LibRaw's own dcraw_emu.
#include "io/raw/RawFilter.h"
#include "io/raw/RawImporter.h"

#include "support/DNGTestFile.h"

#include <QDir>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

using namespace velmora;

namespace {

/// A 6000 × 4000 Bayer DNG with a gradient and some texture, written once.
const QString& twentyFourMegapixelDNG() {
  static QTemporaryDir dir;
  static const QString path = [] {
    const QString p = dir.filePath("bench24mp.dng");
    DNGTestFile dng;
    dng.width = 6000;
    dng.height = 4000;
    dng.asShotNeutral = {0.55f, 1.0f, 0.7f};
    dng.value = [](int x, int y, int color) {
      const int base = 2000 + (x * 9) % 20000 + (y * 5) % 12000 + ((x ^ y) & 255) * 16;
      return std::uint16_t(base * (color == 1 ? 2 : 1));
    };
    dng.write(p);
    return p;
  }();
  return path;
}

void BM_RawDevelopFullSize(benchmark::State& state) {
  const QString& path = twentyFourMegapixelDNG();
  const auto settings = RawImporter::asShotSettings(path).value_or(RawDevelopSettings::fallback());
  for (auto _ : state) {
    const QImage image = RawImporter::Queue::shared().develop(path, settings).result();
    benchmark::DoNotOptimize(image.constBits());
  }
  state.counters["MP"] = 24;
}
BENCHMARK(BM_RawDevelopFullSize)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

/// LibRaw's own command-line develop of the same file (16-bit TIFF out, AHD,
/// camera white balance), when libraw-bin is installed.
void BM_DcrawEmuFullSize(benchmark::State& state) {
  const QString tool = QStandardPaths::findExecutable("dcraw_emu");
  if (tool.isEmpty()) {
    state.SkipWithError("dcraw_emu not installed (libraw-bin)");
    return;
  }
  const QString& path = twentyFourMegapixelDNG();
  for (auto _ : state) {
    QProcess process;
    process.start(tool, {"-w", "-4", "-T", "-Z", "-", path});
    process.waitForFinished(-1);
    const QByteArray out = process.readAllStandardOutput();
    if (process.exitCode() != 0 || out.isEmpty())
      state.SkipWithError("dcraw_emu failed");
    benchmark::DoNotOptimize(out.constData());
  }
  state.counters["MP"] = 24;
}
BENCHMARK(BM_DcrawEmuFullSize)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

} // namespace
