// Duplicate Layers over 3,600 selected layers, as the Layer menu runs it, on blank layers and on
// picture layers, flat, beside one animated layer or in 360 folders of 10; the counters say
// whether it was accepted and, if not, why. 7,200 records pass a project's 4 MiB of settings
// either way: the picture layers' copies are refused before any is made, the blank layers' only
// once they are made and measured. The yardstick is a plain copy of a 3,600-layer list, each
// layer copied as a value, measured in the same run.
#include "model/document/CanvasDocument.h"
#include "model/gif/GIFSource.h"
#include "model/layers/ImageLayer.h"
#include "model/project/ProjectCapacity.h"
#include "session/core/EditorSession.h"
#include "session/history/DocumentHistory.h"
#include "session/layers/LayerSelectionController.h"
#include "session/paint/PaintController.h"
#include "session/selection/ClipboardController.h"
#include "support/CopyBaseline.h"
#include "support/OneLayerSession.h"

#include <benchmark/benchmark.h>

#include <QImage>
#include <QSettings>
#include <QTemporaryDir>

#include <memory>

using namespace velmora;

namespace {

constexpr int layerCount = 3'600;
constexpr int folderSize = 10;

/// How the 3,600 layers lie in the document.
enum class DocumentShape {
  flat,
  /// Flat, below one animated layer (whose file is never decoded: the
  /// command reads only its size and its thumbnails' sizes).
  withAnimatedLayer,
  /// In 360 folders of 10, every folder selected with its members.
  inFolders,
};

/// With `heavy`, a layer of 1 × 1 white pixels placed like a pasted picture,
/// with an empty effects entry (as a layer whose effects were all removed)
/// and a longer name; else a blank layer as New Layer makes it.
ImageLayer smallLayer(int index, bool heavy) {
  if (!heavy)
    return makeBlankLayer(QStringLiteral("Layer %1").arg(index + 1), 1000, 1000);
  QImage picture(1, 1, QImage::Format_RGBA8888_Premultiplied);
  picture.fill(Qt::white);
  const QString name = QStringLiteral("Scanned contact sheet, row %1").arg(index + 1);
  ImageLayer layer = makeBlankLayer(name, 1, 1);
  layer.asset = ImportedImage{PixelImage(picture), PixelImage(picture), name, nullptr, {}};
  layer.transform.origin = QPointF(index % 500, index / 500);
  layer.effects = LayerEffects();
  return layer;
}

ImageLayer animatedLayer() {
  std::vector<GIFTimelineFrame> frames;
  for (int i = 0; i < 4; ++i) {
    QImage thumbnail(8, 8, QImage::Format_RGBA8888_Premultiplied);
    thumbnail.fill(Qt::white);
    frames.push_back({i, PixelImage(thumbnail), 0.1});
  }
  ImageLayer layer = smallLayer(layerCount, true);
  layer.name = QStringLiteral("Animated");
  layer.gifAnimation = GIFAnimation();
  layer.gifAnimation->source =
      std::make_shared<GIFSource>(QByteArray("GIF89a"), std::move(frames), 8, 8);
  return layer;
}

CanvasDocument manyLayerDocument(bool heavy, DocumentShape shape = DocumentShape::flat) {
  CanvasDocument document;
  document.id = QUuid::createUuid();
  document.width = 1000;
  document.height = 1000;
  for (int i = 0; i < layerCount; ++i) {
    if (shape == DocumentShape::inFolders && i % folderSize == 0) {
      ImageLayer folder = makeBlankLayer(QStringLiteral("Folder %1").arg(i / folderSize + 1), 0, 0);
      folder.isGroup = true;
      document.layers.append(std::move(folder));
    }
    ImageLayer layer = smallLayer(i, heavy);
    if (shape == DocumentShape::inFolders)
      layer.parentID = document.layers[i / folderSize * (folderSize + 1)].id;
    document.layers.append(std::move(layer));
  }
  if (shape == DocumentShape::withAnimatedLayer)
    document.layers.append(animatedLayer());
  return document;
}

void duplicateAll(benchmark::State& state, bool heavy, DocumentShape shape = DocumentShape::flat) {
  bench::ensureApplication();
  QTemporaryDir folder;
  EditorSession session(
      std::make_unique<QSettings>(folder.filePath("tools.ini"), QSettings::IniFormat), true);
  const CanvasDocument document = manyLayerDocument(heavy, shape);
  QList<QUuid> ids;
  for (const ImageLayer& layer : document.layers)
    ids.append(layer.id);
  bool accepted = false;
  for (auto _ : state) {
    state.PauseTiming();
    session.setDocument(document);
    session.history().reset();
    session.layerSelection().selectLayers(QSet<QUuid>(ids.cbegin(), ids.cend()), ids.last());
    state.ResumeTiming();
    // Layer ▸ Duplicate Layer (Ctrl+J), as the menu runs it.
    session.clipboard().duplicateOrLayerViaCopy();
    accepted = session.document()->layers.size() > document.layers.size();
  }
  state.counters["accepted"] = accepted ? 1 : 0;
  if (const std::optional<QString>& message = session.paint().brushError())
    state.SetLabel(message->left(60).toStdString());
  state.counters["layers"] = double(session.document()->layers.size());
  state.counters["record"] =
      double(manifestRecordBytes(document.layers[shape == DocumentShape::inFolders ? 1 : 0]));
  state.counters["load1"] = bench::loadAverage();
}

void BM_DuplicateLayers3600Blank(benchmark::State& state) {
  duplicateAll(state, false);
}
BENCHMARK(BM_DuplicateLayers3600Blank)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_DuplicateLayers3600Pictures(benchmark::State& state) {
  duplicateAll(state, true);
}
BENCHMARK(BM_DuplicateLayers3600Pictures)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_DuplicateLayers3600PicturesWithAnimatedLayer(benchmark::State& state) {
  duplicateAll(state, true, DocumentShape::withAnimatedLayer);
}
BENCHMARK(BM_DuplicateLayers3600PicturesWithAnimatedLayer)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_DuplicateLayers3600BlankIn360Folders(benchmark::State& state) {
  duplicateAll(state, false, DocumentShape::inFolders);
}
BENCHMARK(BM_DuplicateLayers3600BlankIn360Folders)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_DuplicateLayers3600PicturesIn360Folders(benchmark::State& state) {
  duplicateAll(state, true, DocumentShape::inFolders);
}
BENCHMARK(BM_DuplicateLayers3600PicturesIn360Folders)->Unit(benchmark::kMillisecond)->UseRealTime();

/// The yardstick: the 3,600 picture layers copied into a new list one by
/// one, each as a value of its own.
void BM_PlainLayerListCopy3600(benchmark::State& state) {
  const CanvasDocument document = manyLayerDocument(true);
  for (auto _ : state) {
    LayerList copy;
    for (const ImageLayer& layer : document.layers)
      copy.append(ImageLayer(layer));
    benchmark::DoNotOptimize(copy);
  }
  state.counters["load1"] = bench::loadAverage();
}
BENCHMARK(BM_PlainLayerListCopy3600)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
