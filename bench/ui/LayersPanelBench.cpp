// The layers panel over a document of 1,000 layers in 100 folders: building the panel, one
// layer's edit reaching its row, one layer's opacity edit reaching the panel, and scrolling
// through the whole list once.
#include "model/document/CanvasDocument.h"
#include "model/pixels/ImportedImage.h"
#include "session/core/EditorSession.h"
#include "session/layers/LayerCommandsController.h"
#include "session/layers/LayerSelectionController.h"
#include "session/layers/OpacityBlendController.h"
#include "ui/layers/LayerTableView.h"
#include "ui/layers/LayerThumbnailCache.h"
#include "ui/layers/LayersPanel.h"
#include "ui/layers/NativeLayerListCoordinator.h"

#include <QApplication>
#include <QScrollBar>

#include <benchmark/benchmark.h>

#include <chrono>

namespace velmora {
namespace {

/// 100 folders of 9 pixel layers each, 1,000 layers in all, each layer with
/// a picture of its own on a 4000 × 3000 canvas.
CanvasDocument thousandLayers() {
  CanvasDocument document;
  document.id = QUuid::createUuid();
  document.width = 4000;
  document.height = 3000;
  QImage pixels(400, 300, QImage::Format_RGBA8888_Premultiplied);
  for (int folder = 0; folder < 100; ++folder) {
    ImageLayer group;
    group.id = QUuid::createUuid();
    group.name = QStringLiteral("Folder %1").arg(folder);
    group.isGroup = true;
    group.transform.size = {4000, 3000};
    document.layers.append(group);
    for (int i = 0; i < 9; ++i) {
      pixels.fill(QColor::fromHsv((folder * 9 + i) % 360, 200, 220));
      ImageLayer layer;
      layer.id = QUuid::createUuid();
      layer.name = QStringLiteral("Layer %1.%2").arg(folder).arg(i);
      const QImage copy = pixels.copy();
      layer.asset = ImportedImage{PixelImage(copy), PixelImage(copy.scaled(96, 72)), layer.name,
                                  nullptr, std::nullopt};
      layer.transform.origin = {double(i * 300), double(folder * 20)};
      layer.transform.size = {400, 300};
      layer.parentID = group.id;
      document.layers.append(layer);
    }
  }
  return document;
}

void settle(LayersPanel& panel) {
  QApplication::processEvents();
  panel.coordinator().thumbnails().waitForPictures();
  QApplication::processEvents();
}

void BM_LayersPanelBuild(benchmark::State& state) {
  const CanvasDocument document = thousandLayers();
  for (auto _ : state) {
    EditorSession session;
    session.setDocument(document);
    const auto start = std::chrono::steady_clock::now();
    LayersPanel panel(session);
    panel.resize(300, 800);
    panel.show();
    QApplication::processEvents();
    const auto end = std::chrono::steady_clock::now();
    state.SetIterationTime(std::chrono::duration<double>(end - start).count());
    settle(panel);
  }
}
BENCHMARK(BM_LayersPanelBuild)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_LayersPanelOneLayerEdit(benchmark::State& state) {
  EditorSession session;
  session.setDocument(thousandLayers());
  LayersPanel panel(session);
  panel.resize(300, 800);
  panel.show();
  settle(panel);
  const QUuid target = session.document()->layers[500].id;
  int n = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    session.layerCommands().renameLayer(target, QStringLiteral("Renamed %1").arg(++n));
    panel.coordinator().reloadRows();
    panel.list().viewport()->repaint();
    const auto end = std::chrono::steady_clock::now();
    state.SetIterationTime(std::chrono::duration<double>(end - start).count());
    settle(panel);
  }
}
BENCHMARK(BM_LayersPanelOneLayerEdit)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(30);

// The opacity of the active layer changed as the appearance row's slider
// does it, and everything the panel does about it: the sync the change
// schedules and the repaint of the rows in view.
void BM_LayersPanelOneLayerOpacity(benchmark::State& state) {
  EditorSession session;
  session.setDocument(thousandLayers());
  LayersPanel panel(session);
  panel.resize(300, 800);
  panel.show();
  const QUuid target = session.document()->layers[500].id;
  session.layerSelection().selectLayers({target}, target);
  settle(panel);
  int n = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    session.opacityBlend().setActiveLayerOpacity((++n % 2) ? 0.4 : 0.6);
    QApplication::processEvents();
    panel.list().viewport()->repaint();
    const auto end = std::chrono::steady_clock::now();
    state.SetIterationTime(std::chrono::duration<double>(end - start).count());
    settle(panel);
  }
}
BENCHMARK(BM_LayersPanelOneLayerOpacity)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(30);

void BM_LayersPanelScrollWholeList(benchmark::State& state) {
  EditorSession session;
  session.setDocument(thousandLayers());
  LayersPanel panel(session);
  panel.resize(300, 800);
  panel.show();
  settle(panel);
  QScrollBar& bar = *panel.list().verticalScrollBar();
  for (auto _ : state) {
    bar.setValue(0);
    settle(panel);
    const auto start = std::chrono::steady_clock::now();
    // One page at a time, each page painted as it comes into view; the
    // thumbnails arrive later from the workers and are not waited for.
    for (int value = 0; value <= bar.maximum(); value += bar.pageStep()) {
      bar.setValue(value);
      panel.list().viewport()->repaint();
    }
    const auto end = std::chrono::steady_clock::now();
    state.SetIterationTime(std::chrono::duration<double>(end - start).count());
    settle(panel);
  }
}
BENCHMARK(BM_LayersPanelScrollWholeList)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

} // namespace
} // namespace velmora
