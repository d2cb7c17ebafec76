// The Export As dialog on a 6,000 × 4,000 document: the time from a change of the settings to the
// updated preview on screen, for JPEG and PNG.
#include "kernels/rows/RowBands.h"
#include "session/core/EditorSession.h"
#include "ui/export/ExportAsSheet.h"
#include "ui/export/JPEGPreview.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QSettings>
#include <QSlider>
#include <QTemporaryDir>
#include <QThread>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace velmora {
namespace {

constexpr int benchWidth = 6000;
constexpr int benchHeight = 4000;

/// A photo-like picture: soft gradients and waves under fine grain, opaque.
ExportRaster photoRaster() {
  QImage out(benchWidth, benchHeight, QImage::Format_RGBA8888_Premultiplied);
  forEachRow(std::size_t(benchHeight), [&](std::size_t y) {
    uchar* row = out.scanLine(int(y));
    for (int x = 0; x < benchWidth; ++x) {
      std::uint32_t h = std::uint32_t(x) * 0x9E3779B1u ^ std::uint32_t(y) * 0x85EBCA77u;
      h ^= h >> 15;
      h *= 0x2C1B3C6Du;
      h ^= h >> 12;
      const double grain = double(h & 0xff) / 255.0 * 10.0 - 5.0;
      const double u = double(x) / benchWidth;
      const double v = double(y) / benchHeight;
      const double wave = 30.0 * std::sin(u * 9.0 + std::cos(v * 7.0) * 2.0);
      const auto channel = [&](double base) {
        return uchar(std::clamp(base + grain + wave, 0.0, 255.0));
      };
      row[4 * x] = channel(40 + 150 * u);
      row[4 * x + 1] = channel(60 + 120 * v);
      row[4 * x + 2] = channel(200 - 140 * u * v);
      row[4 * x + 3] = 255;
    }
  });
  ExportRaster raster;
  raster.image = PixelImage(out);
  raster.resolution = 300;
  return raster;
}

/// Runs the event loop until `done` holds.
template <typename Done> void spinUntil(Done done) {
  while (!done()) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    QThread::usleep(200);
  }
}

/// The dialog shown over the document in `format`, its first encoding done;
/// each iteration changes one setting (`change`, given the iteration's
/// parity) and waits until the new result is drawn in the preview. The pause
/// of 0.2 s that the dialog waits after a change before it encodes is part of
/// the time.
template <typename Change>
void runSettingsChange(benchmark::State& state, ExportFormat format, Change change) {
  QTemporaryDir dir;
  QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, dir.path());
  EditorSession session(std::make_unique<QSettings>(dir.filePath("s.ini"), QSettings::IniFormat),
                        true);
  ExportSheetInput input;
  input.raster = photoRaster();
  input.resolution = input.raster.resolution;
  input.initialFormat = format;
  auto* sheet = new ExportAsSheet(input, session, [](std::optional<ExportSheetResult>) {});
  int encodings = 0;
  QObject::connect(sheet, &ExportAsSheet::encoded, [&encodings] { ++encodings; });
  sheet->show();
  spinUntil([&] { return encodings == 1; });
  auto* preview = sheet->findChild<JPEGPreview*>();
  qint64 bytes = 0;
  int parity = 0;
  double repaintMs = 0;
  for (auto _ : state) {
    const int before = encodings;
    QElapsedTimer timer;
    timer.start();
    change(*sheet, parity++ % 2);
    spinUntil([&] { return encodings > before; });
    const qint64 encoded = timer.nsecsElapsed();
    preview->viewport()->repaint();
    const qint64 drawn = timer.nsecsElapsed();
    state.SetIterationTime(double(drawn) / 1e9);
    repaintMs += double(drawn - encoded) / 1e6;
    bytes = sheet->result()->data.size();
  }
  state.counters["fileMB"] = double(bytes) / 1e6;
  // The main thread's share: drawing the new result into the preview.
  state.counters["repaintMs"] = repaintMs / double(state.iterations());
  delete sheet;
}

void BM_ExportSheetJPEGQualityChangeToPreview(benchmark::State& state) {
  runSettingsChange(state, ExportFormat::jpeg, [](ExportAsSheet& sheet, int parity) {
    sheet.findChild<QSlider*>(QStringLiteral("exportQuality"))->setValue(parity ? 80 : 81);
  });
}
BENCHMARK(BM_ExportSheetJPEGQualityChangeToPreview)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(6);

void BM_ExportSheetPNGSettingChangeToPreview(benchmark::State& state) {
  // Any change of the settings encodes again, including the matte PNG
  // itself does not use.
  runSettingsChange(state, ExportFormat::png, [](ExportAsSheet& sheet, int parity) {
    sheet.setMatte(parity ? QColor(255, 255, 255) : QColor(250, 250, 250));
  });
}
BENCHMARK(BM_ExportSheetPNGSettingChangeToPreview)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(6);

} // namespace
} // namespace velmora
