// The export encoders on a 6,000 × 4,000 photo-like picture, beside the vips command-line tool
// writing the same pixels at the same settings.
#include "io/encoders/ImageExporter.h"
#include "io/encoders/JPEGEncoder.h"
#include "io/encoders/PNGEncoder.h"
#include "io/encoders/TIFFEncoder.h"
#include "kernels/encode/StraightRows.h"
#include "kernels/rows/RowBandPool.h"
#include "kernels/rows/RowBands.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdint>

namespace velmora {
namespace {

// Times PNG, JPEG, TIFF and EXR encodes of one generated picture in memory, and the vips tool
// saving the same pixels to disk. The picture is built once, on first use, and each benchmark asks
// for it ahead of its timed loop, so its making is never measured. The vips runs first need that
// picture as a file, which is written once and shared by the three formats. Apart from the JPEG
// run with a preview, the benchmarks also report the size of their last output.
constexpr int benchWidth = 6000;
constexpr int benchHeight = 4000;

/// A smooth, photo-like picture: soft gradients and waves under fine grain,
/// opaque, so every encoder meets the texture of a real photograph.
const QImage& photoImage() {
  static const QImage image = [] {
    QImage out(benchWidth, benchHeight, QImage::Format_RGBA8888_Premultiplied);
    // A pixel depends on its x and y alone, with no random state carried along, so the picture is
    // the same in whatever order the rows are filled.
    forEachRow(std::size_t(benchHeight), [&](std::size_t y) {
      uchar* row = out.scanLine(int(y));
      for (int x = 0; x < benchWidth; ++x) {
        // Hashes the position; the unsigned products wrap by definition. The low byte then gives a
        // grain from -5 to 5, shared by the three colours.
        std::uint32_t h = std::uint32_t(x) * 0x9E3779B1u ^ std::uint32_t(y) * 0x85EBCA77u;
        h ^= h >> 15;
        h *= 0x2C1B3C6Du;
        h ^= h >> 12;
        const double grain = double(h & 0xff) / 255.0 * 10.0 - 5.0;
        const double u = double(x) / benchWidth;
        const double v = double(y) / benchHeight;
        const double wave = 30.0 * std::sin(u * 9.0 + std::cos(v * 7.0) * 2.0);
        // With grain of ±5 and a wave of ±30, the bases below stay in range: red runs from 40 - 35
        // = 5 to 190 + 35 = 225. The clamp matters once a base is changed, as a double outside 0
        // to 255 must not be cast to uchar.
        const auto channel = [&](double base) {
          return uchar(std::clamp(base + grain + wave, 0.0, 255.0));
        };
        row[4 * x] = channel(40 + 150 * u);
        row[4 * x + 1] = channel(60 + 120 * v);
        row[4 * x + 2] = channel(200 - 140 * u * v);
        row[4 * x + 3] = 255;
      }
    });
    return out;
  }();
  return image;
}

void sizeCounter(benchmark::State& state, qsizetype bytes) {
  // Decimal megabytes: 1,000,000 bytes count as 1.
  state.counters["MB"] = double(bytes) / 1e6;
}

/// One parallel encoder (PNGEncoder, TIFFEncoder) on `threads` row-band
/// workers; one thread writes a single band.
template <typename Encoder> void encodeOnThreads(benchmark::State& state) {
  const QImage& image = photoImage();
  const int threads = int(state.range(0));
  // One fewer than the thread count, 7 for 8 and 0 for 1, which leaves the calling thread as the
  // last one. The options keep a plain pointer to the pool, so it has to outlive the encodes.
  RowBandPool pool(threads - 1);
  typename Encoder::Options options;
  options.pool = &pool;
  options.bandCount = threads == 1 ? 1 : 0;
  qsizetype bytes = 0;
  for (auto _ : state)
    bytes = Encoder::encode(image, 72, options).size();
  sizeCounter(state, bytes);
}

void BM_ExportPNG(benchmark::State& state) {
  encodeOnThreads<PNGEncoder>(state);
}
BENCHMARK(BM_ExportPNG)
    ->ArgName("threads")
    ->Arg(1)
    ->Arg(8)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);

void BM_ExportJPEG(benchmark::State& state) {
  const QImage& image = photoImage();
  JPEGOptions options;
  options.quality = 0.9;
  qsizetype bytes = 0;
  // Flattening onto white is part of the timed work, since JPEG stores no alpha.
  for (auto _ : state) {
    // The encode alone, as the vips command writes a file without a preview.
    const QImage flat = ImageExporter::flattened(image, Qt::white);
    bytes = JPEGEncoder::encodeRGB(flat, options.quality, 72).size();
  }
  sizeCounter(state, bytes);
}
BENCHMARK(BM_ExportJPEG)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_ExportJPEGWithPreview(benchmark::State& state) {
  const QImage& image = photoImage();
  JPEGOptions options;
  options.quality = 0.9;
  for (auto _ : state)
    benchmark::DoNotOptimize(ImageExporter::encodeJPEG(image, std::nullopt, 72, options));
}
BENCHMARK(BM_ExportJPEGWithPreview)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_ExportTIFF(benchmark::State& state) {
  encodeOnThreads<TIFFEncoder>(state);
}
BENCHMARK(BM_ExportTIFF)
    ->ArgName("threads")
    ->Arg(1)
    ->Arg(8)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);

void BM_ExportEXR(benchmark::State& state) {
  const QImage& image = photoImage();
  qsizetype bytes = 0;
  for (auto _ : state)
    bytes = ImageExporter::encodeEXR(image, 72).size();
  sizeCounter(state, bytes);
}
BENCHMARK(BM_ExportEXR)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

/// The picture as a vips image file (straight RGBA, here all opaque), made
/// once per run; empty when vips is not installed.
QString vipsInput(QTemporaryDir& dir) {
  const QString vips = QStandardPaths::findExecutable("vips");
  if (vips.isEmpty())
    return {};
  const QImage& image = photoImage();
  const QString raw = dir.filePath("photo.raw");
  QFile file(raw);
  if (!file.open(QIODevice::WriteOnly))
    return {};
  // One reused row of 6,000 * 4 = 24,000 bytes, so the straight copy never needs the whole picture
  // in memory a second time.
  std::vector<std::uint8_t> row(std::size_t(benchWidth) * 4);
  for (int y = 0; y < benchHeight; ++y) {
    straightRowRGBA8(image.constScanLine(y), row.data(), std::size_t(benchWidth));
    file.write(reinterpret_cast<const char*>(row.data()), qsizetype(row.size()));
  }
  // Closing flushes what is still buffered; vips would otherwise read a file cut short.
  file.close();
  const QString input = dir.filePath("photo.v");
  const int status = QProcess::execute(vips, {"rawload", raw, input, QString::number(benchWidth),
                                              QString::number(benchHeight), "4"});
  // The raw file takes 6,000 * 4,000 * 4 = 96 MB and has no use after the conversion, whether or
  // not that worked.
  QFile::remove(raw);
  // QProcess::execute gives a negative value when the program cannot start or crashes, so only an
  // exit code of 0 yields a path.
  return status == 0 ? input : QString();
}

/// vips saving the picture: argument 0 picks the format.
void BM_VipsSave(benchmark::State& state) {
  // Static, because this function is entered anew for each format: the folder and the input
  // survive between the runs, and a failed conversion is remembered too, so the remaining formats
  // skip as well.
  static QTemporaryDir dir;
  static const QString input = vipsInput(dir);
  if (input.isEmpty()) {
    state.SkipWithError("vips (libvips-tools) is not installed");
    return;
  }
  struct Format {
    const char* label;
    QStringList arguments;
  };
  const QString out = dir.filePath("out");
  // The output path must stay third in each list, as the size is read from arguments[2]. The
  // benchmark argument indexes this array unchecked, so a new entry also needs a wider DenseRange
  // below.
  const Format formats[] = {
      {"PNG (compression 6, all filters)",
       {"pngsave", input, out + ".png", "--compression", "6", "--filter", "all"}},
      {"JPEG (Q 90)", {"jpegsave", input, out + ".jpg", "--Q", "90"}},
      {"TIFF (LZW, horizontal predictor)",
       {"tiffsave", input, out + ".tif", "--compression", "lzw", "--predictor", "horizontal"}},
  };
  const Format& format = formats[state.range(0)];
  state.SetLabel(format.label);
  const QString vips = QStandardPaths::findExecutable("vips");
  for (auto _ : state) {
    // The time covers starting the process, reading the input and writing the file, which each
    // round overwrites. The work happens in a child process, so wall time is the measure that
    // counts here.
    if (QProcess::execute(vips, format.arguments) != 0) {
      state.SkipWithError("vips failed");
      return;
    }
  }
  const QString written = format.arguments[2];
  sizeCounter(state, QFileInfo(written).size());
  QFile::remove(written);
}
BENCHMARK(BM_VipsSave)
    ->ArgName("format")
    ->DenseRange(0, 2)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);

} // namespace
} // namespace velmora
