// A 6,000 × 4,000 document of 20 layers (mixed blend modes, two masks, one
// clipping run, one folder) flattened by the CPU composite, beside a plain
// copy of the output bytes and the same stack flattened by `vips composite`.
#include "model/pixels/BitmapMemory.h"
#include "render/composite/DocumentComposite.h"
#include "render/composite/DrawingContext.h"
#include "support/TwentyLayerDocument.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <array>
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
  for (auto _ : state) {
    state.PauseTiming();
    std::memset(target.bits(), 0, std::size_t(target.sizeInBytes()));
    state.ResumeTiming();
    DrawingContext context(target);
    renderDocumentComposite(document, context);
    benchmark::DoNotOptimize(target.constBits());
  }
  state.SetBytesProcessed(state.iterations() * std::int64_t(target.sizeInBytes()));
}
BENCHMARK(BM_DocumentComposite20Layers)->Unit(benchmark::kMillisecond)->UseRealTime();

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
