// Hue/Saturation on a 6,000 × 4,000 layer: a slider change until its preview is installed, the
// colour cube's build, and the cube pass over the pixels beside an all-core copy of their bytes.
#include "kernels/adjust/ColorTableLookup.h"
#include "model/adjustments/HueSaturationSettings.h"
#include "model/document/CanvasDocument.h"
#include "session/adjustments/AdjustmentEditController.h"
#include "session/adjustments/HueSaturationController.h"
#include "session/adjustments/HueSaturationEdit.h"
#include "session/core/EditorSession.h"
#include "session/layers/LayerSelectionController.h"
#include "support/CopyBaseline.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QImage>
#include <QSettings>
#include <QTemporaryDir>

#include <chrono>
#include <cstring>
#include <random>

using namespace velmora;

namespace {

constexpr int width = 6000;
constexpr int height = 4000;

// Creates a QCoreApplication only when none exists, and only on the first call, since the pointer
// is a function static. The argument count and array are static too, because Qt keeps references
// to them for as long as the application object lives. The object is not deleted here.
void ensureApplication() {
  static int argc = 1;
  static char name[] = "velmora_bench_session";
  static char* argv[] = {name, nullptr};
  static QCoreApplication* app =
      QCoreApplication::instance() ? nullptr : new QCoreApplication(argc, argv);
  (void)app;
}

/// Opaque noise, so that every pixel goes through the cube.
QImage noisePicture(QImage::Format format = QImage::Format_RGBA8888_Premultiplied) {
  QImage image(width, height, QImage::Format_RGBA8888_Premultiplied);
  // The fixed seed gives the same noise on every call, so runs stay comparable.
  std::mt19937 random(11);
  for (int y = 0; y < height; ++y) {
    std::uint8_t* row = image.scanLine(y);
    // Walks bytes, not pixels: every fourth byte (x & 3 == 3) is alpha and set to 255. With full
    // alpha, any random colour byte is valid premultiplied data.
    for (int x = 0; x < width * 4; ++x)
      row[x] = (x & 3) == 3 ? 255 : std::uint8_t(random() % 256);
  }
  return format == image.format() ? image : image.convertToFormat(format);
}

/// Settings with master, a range and the edited range inverted, as a user's might be.
HueSaturationSettings mixedSettings(double hue) {
  HueSaturationSettings settings = HueSaturationSettings::neutral();
  settings.adjustments[ColorRange::master] = {hue, 20, -5};
  settings.adjustments[ColorRange::blues] = {30, -40, 10};
  settings.range = ColorRange::blues;
  settings.invertRange = true;
  return settings;
}

// Times the path from new settings to a replaced preview. The session's settings go to an INI file
// in a temporary folder, which is declared first so that it outlives the session.
void BM_HueSaturationSliderChangeToPreview(benchmark::State& state) {
  ensureApplication();
  QTemporaryDir folder;
  EditorSession session(
      std::make_unique<QSettings>(folder.filePath("tools.ini"), QSettings::IniFormat), true);
  ImageLayer layer;
  layer.id = QUuid::createUuid();
  layer.name = QStringLiteral("Noise");
  const QImage picture = noisePicture();
  layer.asset =
      ImportedImage{PixelImage(picture), PixelImage(picture), layer.name, nullptr, std::nullopt};
  layer.transform.size = QSizeF(width, height);
  CanvasDocument document;
  document.id = QUuid::createUuid();
  document.width = width;
  document.height = height;
  document.layers = {layer};
  session.setDocument(document);
  session.layerSelection().selectLayers({layer.id}, layer.id);
  HueSaturationController& hue = session.hueSaturationEdits();
  hue.begin();
  const std::shared_ptr<HueSaturationEdit> edit = session.adjustmentEdits().hueSaturation();
  // The loop below dereferences the edit, so a null one ends the run with an error.
  if (!edit) {
    state.SkipWithError("the edit did not open");
    return;
  }
  // Each change is a value the cube cache has not seen (more than eight apart).
  int step = 0;
  for (auto _ : state) {
    // The old preview is taken before the update, as it is what the wait compares against. The hue
    // runs from -170 to 169 and wraps after 340 steps, so neighbouring iterations always differ.
    const std::optional<PixelImage> before = edit->preparedPreview;
    hue.update(mixedSettings(-170 + (step++ % 340)), true);
    // Processing events here lets a preview delivered through the event loop arrive; between
    // events the thread sleeps. That sleep uses no CPU time, hence the wall-clock timing in the
    // registration.
    while (edit->preparedPreview == before)
      QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  }
  hue.cancel();
}
BENCHMARK(BM_HueSaturationSliderChangeToPreview)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_HueSaturationCubeBuild(benchmark::State& state) {
  int step = 0;
  // The hue steps from 0 to 299 and wraps, so no two builds in a row get the same settings.
  for (auto _ : state)
    benchmark::DoNotOptimize(mixedSettings(step++ % 300).makeColorCube());
}
BENCHMARK(BM_HueSaturationCubeBuild)->Unit(benchmark::kMillisecond)->UseRealTime();

/// The cube pass over a 6,000 × 4,000 picture of `format`, in place; `copy_ratio` is
/// its time over an all-core copy of the same bytes.
void cubePass(benchmark::State& state, QImage::Format format, ResampleLayout layout) {
  const QImage source = noisePicture(format);
  // A deep copy made up front. Sharing the pixels with the source would make the first bits() call
  // detach, putting a full copy inside the timed span.
  QImage work = source.copy();
  const std::vector<float> cube = mixedSettings(40).makeColorCube();
  // The baseline depends on the format: 96,000,000 bytes at four bytes a pixel, twice that at
  // eight.
  const double copy = bench::copySeconds(std::size_t(work.sizeInBytes()), std::size_t(height));
  double best = 1e9;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    applyColorCubeTable(layout, work.bits(), std::size_t(work.bytesPerLine()), width, height,
                        cube.data(), 33, layout == ResampleLayout::rgbaHalf);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // The ratio uses the fastest pass, while the benchmark's own time comes from every iteration's
    // manual time.
    best = std::min(best, seconds);
    state.SetIterationTime(seconds);
    state.PauseTiming();
    // The pass overwrites its input, so the noise is restored each time; otherwise later passes
    // would map already adjusted colours. The restore falls outside the manual time, and pausing
    // keeps it out of the CPU time as well.
    std::memcpy(work.bits(), source.constBits(), std::size_t(work.sizeInBytes()));
    state.ResumeTiming();
  }
  state.counters["copy_ms"] = copy * 1000;
  state.counters["copy_ratio"] = best / copy;
}

void BM_HueSaturationCubePass8(benchmark::State& state) {
  cubePass(state, QImage::Format_RGBA8888_Premultiplied, ResampleLayout::rgba8);
}
BENCHMARK(BM_HueSaturationCubePass8)->Unit(benchmark::kMillisecond)->UseManualTime();

void BM_HueSaturationCubePass16(benchmark::State& state) {
  cubePass(state, QImage::Format_RGBA64_Premultiplied, ResampleLayout::rgba16);
}
BENCHMARK(BM_HueSaturationCubePass16)->Unit(benchmark::kMillisecond)->UseManualTime();

void BM_HueSaturationCubePassHalf(benchmark::State& state) {
  cubePass(state, QImage::Format_RGBA16FPx4_Premultiplied, ResampleLayout::rgbaHalf);
}
BENCHMARK(BM_HueSaturationCubePassHalf)->Unit(benchmark::kMillisecond)->UseManualTime();

} // namespace
