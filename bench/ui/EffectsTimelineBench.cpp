// The layer effects dialog and the frame timeline: one slider step of the Drop Shadow dialog
// over a 6,000 × 4,000 layer with all six effects (the main thread's share, and the time until
// the canvas shows it), the strip of a 4,096-frame animation appearing under the canvas, and
// 10 s of playback at 20 ms a frame counted for frames shown late or skipped.
#include "canvas/CanvasView.h"
#include "io/gif/GIFDecoder.h"
#include "model/document/CanvasDocument.h"
#include "model/gif/GIFAnimation.h"
#include "session/core/BusyStateController.h"
#include "session/core/EditorSession.h"
#include "session/effects/EffectsController.h"
#include "session/effects/EffectsPreviewCache.h"
#include "session/gif/GIFTimelineController.h"
#include "session/layers/LayerSelectionController.h"
#include "support/GIFTestFile.h"
#include "ui/CanvasArea.h"
#include "ui/panels/EffectsSheet.h"
#include "ui/panels/GIFTimeline.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QListView>
#include <QSlider>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <ctime>
#include <memory>
#include <vector>

using namespace velmora;

namespace {

constexpr int width = 6000;
constexpr int height = 4000;

/// A layer-sized picture with soft alpha edges, so every effect has an edge to work on.
PixelImage picture() {
  QImage image(width, height, QImage::Format_RGBA8888_Premultiplied);
  image.fill(Qt::transparent);
  for (int y = 400; y < height - 400; ++y) {
    auto* row = reinterpret_cast<std::uint32_t*>(image.scanLine(y));
    for (int x = 400; x < width - 400; ++x) {
      const unsigned r = x * 255 / width;
      const unsigned g = y * 255 / height;
      const unsigned b = (x + y) / 40 % 256;
      row[x] = r | g << 8 | b << 16 | 255u << 24;
    }
  }
  return PixelImage(std::move(image));
}

CanvasDocument effectsDocument() {
  const PixelImage pixels = picture();
  ImageLayer layer;
  layer.id = QUuid::createUuid();
  layer.name = QStringLiteral("Layer");
  layer.asset = ImportedImage{pixels, pixels, layer.name, nullptr, std::nullopt};
  layer.transform.size = {double(width), double(height)};
  LayerEffects effects;
  effects.stroke = StrokeEffect{std::nullopt, 6, 1, 1, 1, 1, false};
  effects.shadow = ShadowEffect{std::nullopt, 90, 30, 20, 0, 0, 0, 0.5};
  effects.colorOverlay = ColorOverlayEffect{std::nullopt, 0.2, 0.4, 0.9, 0.3};
  effects.innerShadow = InnerShadowEffect{std::nullopt, 45, 10, 10, 0, 0, 0, 0.5};
  effects.outerGlow = OuterGlowEffect{std::nullopt, 20, 1, 1, 0.5, 0.75};
  effects.innerGlow = InnerGlowEffect{std::nullopt, 10, 1, 1, 1, 0.75};
  layer.effects = effects;
  CanvasDocument document;
  document.id = QUuid::createUuid();
  document.width = width;
  document.height = height;
  document.layers = {layer};
  return document;
}

/// The processor time the calling thread has used, in seconds.
double threadCPUSeconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

void waitForPicture(const CanvasView& view) {
  while (!view.isPictureReady())
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

/// The canvas at fit and the Drop Shadow dialog beside it, the edit open.
struct EffectsDesk {
  EffectsDesk() : view(session) {
    session.setDocument(effectsDocument());
    layerID = session.document()->layers[0].id;
    session.layerSelection().selectLayers({layerID}, layerID);
    view.resize(1400, 900);
    view.show();
    view.syncViewportToBounds();
    waitForPreview(0);
    session.effects().selectEffect(LayerEffectKind::shadow, layerID, true);
    sheet = std::make_unique<EffectsSheet>(session, LayerEffectKind::shadow);
    sheet->show();
    QApplication::processEvents();
    slider = sheet->findChild<QSlider*>(QStringLiteral("blurSlider"));
  }

  /// The serial of the effects preview the canvas has for the layer; 0 when none.
  std::uint64_t shownPreview() const {
    const std::optional<EffectsPreviewCache::Result> shown =
        session.effects().effectsPreviews().cachedResult(layerID);
    return shown ? shown->image.serial() : 0;
  }

  /// Waits until a preview other than `before` is stored for the layer and
  /// the canvas has composited it.
  void waitForPreview(std::uint64_t before) {
    while (shownPreview() == before)
      QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    QCoreApplication::processEvents();
    waitForPicture(view);
  }

  EditorSession session;
  CanvasView view;
  QUuid layerID;
  std::unique_ptr<EffectsSheet> sheet;
  QSlider* slider = nullptr;
};

/// One value of a slider drag: from the slider's move to the document, the
/// dialog and the canvas's scheduling, all on the main thread.
void BM_EffectSliderStepMainThread(benchmark::State& state) {
  EffectsDesk desk;
  desk.session.effects().beginEffectDrag();
  int value = 20;
  double cpuSeconds = 0;
  for (auto _ : state) {
    value = value == 60 ? 20 : value + 1;
    QElapsedTimer timer;
    const double cpuBefore = threadCPUSeconds();
    timer.start();
    desk.slider->setValue(value);
    QCoreApplication::sendPostedEvents();
    state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
    cpuSeconds += threadCPUSeconds() - cpuBefore;
    waitForPicture(desk.view);
  }
  desk.session.effects().endEffectDrag();
  // The main thread's own processor time per value, without the waits of a busy machine.
  state.counters["cpu_ms"] = benchmark::Counter(
      cpuSeconds * 1e3 / double(std::max<benchmark::IterationCount>(state.iterations(), 1)));
}
BENCHMARK(BM_EffectSliderStepMainThread)->UseManualTime()->Unit(benchmark::kMillisecond);

/// From the last value of a drag until the canvas shows the effect with it:
/// the preview's wait for more values, its render and the canvas's composite.
void BM_EffectPreviewAfterTheDragStops(benchmark::State& state) {
  EffectsDesk desk;
  int value = 20;
  for (auto _ : state) {
    value = value == 60 ? 20 : value + 1;
    const std::uint64_t before = desk.shownPreview();
    QElapsedTimer timer;
    timer.start();
    desk.slider->setValue(value);
    desk.waitForPreview(before);
    benchmark::DoNotOptimize(desk.view.grab());
    state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
  }
}
BENCHMARK(BM_EffectPreviewAfterTheDragStops)->UseManualTime()->Unit(benchmark::kMillisecond);

/// A GIF of `count` 160 × 90 frames in four colours, each shown `centiseconds`.
std::shared_ptr<const GIFSource> gifOf(int count, int centiseconds) {
  std::vector<testing::GIFTestFrame> frames;
  for (int i = 0; i < count; ++i) {
    testing::GIFTestFrame frame = testing::solidGIFFrame({0, 0, 160, 90}, i % 4);
    frame.delayCentiseconds = centiseconds;
    frames.push_back(std::move(frame));
  }
  return decodeGIF(testing::makeGIF(160, 90, testing::basicGIFPalette(), frames));
}

ImageLayer animatedLayer(std::shared_ptr<const GIFSource> source, double uniformDelay) {
  GIFAnimation animation;
  animation.source = std::move(source);
  animation.timing.mode = GIFDelayMode::uniform;
  animation.timing.uniformDelay = uniformDelay;
  const ImportedImage first = renderGIFFrame(animation, 0, QStringLiteral("Animated"));
  ImageLayer layer;
  layer.id = QUuid::createUuid();
  layer.name = QStringLiteral("Animated");
  layer.asset = first;
  layer.transform.size = {160, 90};
  layer.gifAnimation = std::move(animation);
  return layer;
}

/// A document of a plain layer and a 4,096-frame animated layer; choosing
/// the animated layer until its strip is drawn under the canvas.
void BM_TimelineOf4096FramesShown(benchmark::State& state) {
  const ImageLayer animated = animatedLayer(gifOf(4096, 2), 0.02);
  ImageLayer plain = animated;
  plain.id = QUuid::createUuid();
  plain.gifAnimation.reset();
  CanvasDocument document;
  document.id = QUuid::createUuid();
  document.width = 160;
  document.height = 90;
  document.layers = {plain, animated};
  EditorSession session;
  session.setDocument(document);
  CanvasArea area(session, [] {});
  area.resize(1400, 900);
  area.show();
  QApplication::processEvents();
  for (auto _ : state) {
    session.layerSelection().setActiveLayerID(plain.id);
    QApplication::processEvents();
    QElapsedTimer timer;
    timer.start();
    session.layerSelection().setActiveLayerID(animated.id);
    GIFTimeline* timeline = area.timeline();
    benchmark::DoNotOptimize(timeline->strip().viewport()->grab());
    state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
  }
}
BENCHMARK(BM_TimelineOf4096FramesShown)->UseManualTime()->Unit(benchmark::kMillisecond);

/// Ten seconds of playback at 20 ms a frame on the process's clock, the
/// strip on screen: the share of the 500 frames due that were skipped or
/// shown after their 20 ms had passed.
void BM_Playback20msLateFrames(benchmark::State& state) {
  const ImageLayer animated = animatedLayer(gifOf(4096, 2), 0.02);
  CanvasDocument document;
  document.id = QUuid::createUuid();
  document.width = 160;
  document.height = 90;
  document.layers = {animated};
  double latePercent = 0;
  for (auto _ : state) {
    EditorSession session;
    session.setDocument(document);
    session.layerSelection().setActiveLayerID(animated.id);
    CanvasArea area(session, [] {});
    area.resize(1400, 900);
    area.show();
    QApplication::processEvents();
    GIFTimelineController& timelines = session.gifTimelines();
    // When each frame was first shown, in milliseconds since playback began.
    std::vector<double> shownAt(4096, -1);
    QElapsedTimer clock;
    QObject::connect(&timelines, &GIFTimelineController::gifTimelinesByLayerIDChanged, &area, [&] {
      const int frame = timelines.selectedFrameIndex(animated.id).value_or(0);
      if (frame >= 0 && frame < 4096 && shownAt[std::size_t(frame)] < 0)
        shownAt[std::size_t(frame)] = double(clock.nsecsElapsed()) / 1e6;
    });
    clock.start();
    timelines.toggleGIFPlayback(animated.id);
    while (clock.elapsed() < 10'000)
      QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
    timelines.stopGIFPlayback(animated.id);
    int late = 0;
    constexpr int due = 500;
    for (int frame = 1; frame < due; ++frame) {
      const double at = shownAt[std::size_t(frame)];
      if (at < 0 || at >= (frame + 1) * 20.0)
        ++late;
    }
    latePercent = 100.0 * late / (due - 1);
  }
  state.counters["late_percent"] = latePercent;
}
BENCHMARK(BM_Playback20msLateFrames)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
