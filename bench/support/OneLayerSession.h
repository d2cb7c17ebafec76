// OneLayerSession: an editing session on a document holding one picture layer, selected, for the
// session benchmarks (a core application is made first when there is none).
#pragma once

#include "model/document/CanvasDocument.h"
#include "session/core/EditorSession.h"
#include "session/layers/LayerSelectionController.h"

#include <QCoreApplication>
#include <QImage>
#include <QSettings>
#include <QTemporaryDir>

#include <memory>

namespace velmora::bench {

/// Makes the process's core application once, when none exists.
inline void ensureApplication() {
  static int argc = 1;
  static char name[] = "velmora_bench_session";
  static char* argv[] = {name, nullptr};
  static QCoreApplication* app =
      QCoreApplication::instance() ? nullptr : new QCoreApplication(argc, argv);
  (void)app;
}

struct OneLayerSession {
  QTemporaryDir folder;
  EditorSession session{
      std::make_unique<QSettings>(folder.filePath("tools.ini"), QSettings::IniFormat), true};

  OneLayerSession(const QImage& picture, const QString& name) {
    ensureApplication();
    ImageLayer layer;
    layer.id = QUuid::createUuid();
    layer.name = name;
    ImportedImage asset;
    asset.image = PixelImage(picture);
    asset.thumbnail = asset.image;
    asset.name = layer.name;
    layer.asset = asset;
    layer.transform.size = QSizeF(picture.width(), picture.height());
    CanvasDocument document;
    document.id = QUuid::createUuid();
    document.width = picture.width();
    document.height = picture.height();
    document.layers = {layer};
    session.setDocument(document);
    session.layerSelection().selectLayers({layer.id}, layer.id);
  }
};

} // namespace velmora::bench
