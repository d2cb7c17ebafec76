// A 6,000 × 4,000 document of 20 layers (mixed blend modes, two masks, one
// clipping run, one folder) flattened by the CPU composite, beside a plain
// copy of the output bytes and the same stack flattened by `vips composite`. The composite
// reports its best run's wall and processor time of all threads (`best_ms`, `cpu_ms`) and that
// best run over a copy of its output bytes on all cores in row bands (`x_copy_all`).
#include "model/pixels/BitmapMemory.h"
#include "render/composite/DocumentComposite.h"
#include "render/composite/DrawingContext.h"
#include "support/CopyBaseline.h"
#include "support/ProcessTime.h"
#include "support/TwentyLayerDocument.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstring>
#include <vector>

using namespace velmora;
using namespace velmora::bench;

namespace {

void BM_DocumentComposite20Layers(benchmark::State& state) {
  const CanvasDocument& document = sharedDocument();
  // The target is made and first touched as the editor makes its own planes,
  // outside the timed loop; clearing it between runs is not timed either.
  QImage target = makeBitmap(QSize(width, height), QImage::Format_RGBA8888_Premultiplied);
  std::memset(target.bits(), 0, std::size_t(target.sizeInBytes()));
  double best = 1e9, bestCpu = 1e9;
  for (auto _ : state) {
    state.PauseTiming();
    std::memset(target.bits(), 0, std::size_t(target.sizeInBytes()));
    state.ResumeTiming();
    const double cpu = processCpuSeconds();
    const auto start = std::chrono::steady_clock::now();
    DrawingContext context(target);
    renderDocumentComposite(document, context);
    benchmark::DoNotOptimize(target.constBits());
    best = std::min(
        best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    bestCpu = std::min(bestCpu, processCpuSeconds() - cpu);
  }
  state.SetBytesProcessed(state.iterations() * std::int64_t(target.sizeInBytes()));
  state.counters["best_ms"] = best * 1e3;
  state.counters["cpu_ms"] = bestCpu * 1e3;
  state.counters["x_copy_all"] = best / copySeconds(std::size_t(target.sizeInBytes()), height);
  state.counters["load"] = loadAverage();
  // A hash of the output as the label, so runs of two builds show whether
  // they drew the same bytes.
  std::uint64_t hash = 1469598103934665603ull;
  for (int y = 0; y < target.height(); ++y) {
    const uchar* row = target.constScanLine(y);
    for (qsizetype x = 0; x < qsizetype(width) * 4; ++x)
      hash = (hash ^ row[x]) * 1099511628211ull;
  }
  state.SetLabel("output " + QString::number(hash, 16).toStdString());
}
// Several runs: the first fills the caches the layers share.
BENCHMARK(BM_DocumentComposite20Layers)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);

void BM_CopyOfTheCompositeBytes(benchmark::State& state) {
  const std::vector<unsigned char> from(std::size_t(width) * height * 4, 7);
  std::vector<unsigned char> to(from.size());
  for (auto _ : state) {
    std::memcpy(to.data(), from.data(), from.size());
    benchmark::DoNotOptimize(to.data());
  }
  state.SetBytesProcessed(state.iterations() * std::int64_t(from.size()));
}
BENCHMARK(BM_CopyOfTheCompositeBytes)->Unit(benchmark::kMillisecond)->UseRealTime();

/// Writes `image` (premultiplied RGBA8) as a vips image through a raw load.
bool writeVipsImage(const QString& vips, const QImage& image, const QString& path) {
  const QString raw = path + ".raw";
  QFile file(raw);
  if (!file.open(QIODevice::WriteOnly))
    return false;
  for (int y = 0; y < image.height(); ++y)
    file.write(reinterpret_cast<const char*>(image.constScanLine(y)), qint64(image.width()) * 4);
  file.close();
  const int loaded =
      QProcess::execute(vips, {"rawload", raw, path, QString::number(width),
                               QString::number(height), "4", "--interpretation", "srgb"});
  QFile::remove(raw);
  return loaded == 0;
}

/// The same stack for vips: the two masked layers with their masks folded
/// into their pixels (vips has no layer masks), the clipped layers drawn
/// "atop" (over where there is already something), the folder's members
/// without the folder's opacity (vips has no folders).
void BM_VipsComposite20Layers(benchmark::State& state) {
  const QString vips = QStandardPaths::findExecutable("vips");
  if (vips.isEmpty()) {
    state.SkipWithError("vips not installed (libvips-tools)");
    return;
  }
  const QString base = QDir("/dev/shm").exists() ? "/dev/shm" : QDir::tempPath();
  QTemporaryDir dir(base + "/velmora-vips-XXXXXX");
  QStringList files;
  QStringList modes;
  std::array<QString, 4> pictures;
  for (int kind = 0; kind < 4; ++kind) {
    pictures[std::size_t(kind)] = dir.filePath(QString("picture%1.v").arg(kind));
    if (!writeVipsImage(vips, picture(kind), pictures[std::size_t(kind)])) {
      state.SkipWithError("vips could not load the raw pictures");
      return;
    }
  }
  for (int i = 0; i < int(stack.size()); ++i) {
    const LayerPlan& plan = stack[std::size_t(i)];
    QString file = pictures[std::size_t(plan.picture)];
    if (i == maskedLayers[0] || i == maskedLayers[1]) {
      QImage masked = picture(plan.picture);
      const QImage mask = maskPicture(i == maskedLayers[0] ? 0 : 1);
      for (int y = 0; y < height; ++y) {
        uchar* row = masked.scanLine(y);
        const uchar* m = mask.constScanLine(y);
        for (int x = 0; x < 4 * width; ++x)
          row[x] = uchar((row[x] * m[x / 4] + 127) / 255);
      }
      file = dir.filePath(QString("masked%1.v").arg(i));
      if (!writeVipsImage(vips, masked, file)) {
        state.SkipWithError("vips could not load the masked pictures");
        return;
      }
    }
    files.append(file);
    if (i > 0)
      modes.append(QString::number(plan.vipsMode));
  }
  const QString output = dir.filePath("out.v");
  for (auto _ : state) {
    QProcess process;
    process.start(vips, {"composite", files.join(' '), output, modes.join(' '), "--premultiplied"});
    if (!process.waitForFinished(-1) || process.exitCode() != 0) {
      state.SkipWithError("vips composite failed");
      return;
    }
  }
  state.SetBytesProcessed(state.iterations() * std::int64_t(width) * height * 4);
}
BENCHMARK(BM_VipsComposite20Layers)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

} // namespace
