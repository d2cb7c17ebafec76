// Reading a 6000 × 4000, 20-layer PackBits Photoshop file (PSD and PSB) to
// layer records with pixels, beside psd-tools (python3-psd-tools) decoding
// the same layers, and the reader's peak memory measured in a process of its own.
#include "io/psd/PSDReader.h"
#include "model/pixels/DocumentPixelBudget.h"
#include "support/PhotoshopBenchFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <optional>

namespace velmora {
namespace {

const QByteArray& benchFile(int version) {
  static const QByteArray psd = bench::photoshopBenchFile(1);
  static const QByteArray psb = bench::photoshopBenchFile(2);
  return version == 2 ? psb : psd;
}

/// The file of `version` written once into a temporary folder.
QString benchFilePath(int version) {
  static QTemporaryDir dir;
  const QString path = dir.filePath(version == 2 ? "bench.psb" : "bench.psd");
  if (!QFileInfo::exists(path)) {
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
      file.write(benchFile(version));
  }
  return path;
}

std::int64_t pixelBytes() {
  return std::int64_t(bench::photoshopBenchWidth) * bench::photoshopBenchHeight * 4 *
         bench::photoshopBenchLayers;
}

void BM_PSDReadRecords(benchmark::State& state) {
  const QByteArray& bytes = benchFile(int(state.range(0)));
  for (auto _ : state) {
    const PSDDocument document = PSDReader::read(bytes, largestDocumentPixelBudget);
    benchmark::DoNotOptimize(document.layers);
    if (document.layers.size() != std::size_t(bench::photoshopBenchLayers)) {
      state.SkipWithError("wrong layer count");
      return;
    }
  }
  state.counters["file MB"] = double(bytes.size()) / 1e6;
  state.counters["pixels MB"] = double(pixelBytes()) / 1e6;
}
BENCHMARK(BM_PSDReadRecords)
    ->ArgName("version")
    ->Arg(1)
    ->Arg(2)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);

/// psd-tools opening the file and decoding every layer's channels to pixels.
void BM_PsdToolsReadLayers(benchmark::State& state) {
  const QString python = QStandardPaths::findExecutable("python3", {"/usr/bin"});
  if (python.isEmpty() || QProcess::execute(python, {"-c", "import psd_tools"}) != 0) {
    state.SkipWithError("psd-tools (python3-psd-tools) is not installed");
    return;
  }
  const QString path = benchFilePath(int(state.range(0)));
  const QString script = "import sys\n"
                         "from psd_tools import PSDImage\n"
                         "psd = PSDImage.open(sys.argv[1])\n"
                         "n = 0\n"
                         "for layer in psd:\n"
                         "    n += layer.topil().size[0]\n"
                         "assert n > 0\n";
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    if (QProcess::execute(python, {"-c", script, path}) != 0) {
      state.SkipWithError("psd-tools failed");
      return;
    }
    state.SetIterationTime(
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
}
BENCHMARK(BM_PsdToolsReadLayers)
    ->ArgName("version")
    ->Arg(1)
    ->Arg(2)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(1);

/// velmora_psd_read_memory beside this program, run with `arguments`: the
/// growth in bytes it printed, or none when it failed.
std::optional<double> measuredGrowth(const QStringList& arguments) {
  const QString tool = QString::fromStdString(
      (std::filesystem::read_symlink("/proc/self/exe").parent_path() / "velmora_psd_read_memory")
          .string());
  QProcess process;
  process.start(tool, arguments);
  if (!process.waitForFinished(-1) || process.exitStatus() != QProcess::NormalExit ||
      process.exitCode() != 0)
    return std::nullopt;
  bool ok = false;
  const double bytes = process.readAllStandardOutput().trimmed().toDouble(&ok);
  return ok ? std::optional<double>(bytes) : std::nullopt;
}

/// The reader's peak resident growth while reading the file mapped from disk
/// in velmora_psd_read_memory, against the file plus its pixels (the mapped
/// file's pages count once read). First the helper measures a block of
/// 512 MB it writes itself, which must come out within 5 %: a measurement
/// that cannot see that much memory reports nothing.
void BM_PSDReadPeakMemory(benchmark::State& state) {
  const double touched = double(512 << 20);
  const std::optional<double> check = measuredGrowth({"--touch", "512"});
  if (!check || std::abs(*check - touched) > 0.05 * touched) {
    state.SkipWithError("the peak memory measurement does not see a 512 MB block");
    return;
  }
  const QString path = benchFilePath(int(state.range(0)));
  double peak = 0;
  for (auto _ : state) {
    const std::optional<double> growth = measuredGrowth({path});
    if (!growth) {
      state.SkipWithError("velmora_psd_read_memory failed");
      return;
    }
    peak = *growth;
  }
  const double file = double(QFileInfo(path).size());
  state.counters["512 MB block seen as MB"] = *check / double(1 << 20);
  state.counters["peak MB"] = peak / 1e6;
  state.counters["file MB"] = file / 1e6;
  state.counters["pixels MB"] = double(pixelBytes()) / 1e6;
  state.counters["peak / (file + pixels)"] = peak / (file + double(pixelBytes()));
}
BENCHMARK(BM_PSDReadPeakMemory)
    ->ArgName("version")
    ->Arg(1)
    ->Arg(2)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);

} // namespace
} // namespace velmora
