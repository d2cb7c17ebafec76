// ShotWindow: what the screenshot programs share — the editor window on a picture at 1400 × 900
// with throw-away settings, waiting for a filter's preview, and saving the screen. Not a test.
#pragma once

#include "model/document/CanvasDocument.h"
#include "model/layers/ImageLayer.h"
#include "session/adjustments/AdjustmentEditController.h"
#include "session/adjustments/FilterEdit.h"
#include "session/core/EditorSession.h"
#include "session/layers/LayerSelectionController.h"
#include "ui/EditorWindow.h"
#include "ui/chrome/DarkAppearance.h"
#include "workspace/ProjectTab.h"
#include "workspace/ProjectWorkspace.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QScreen>
#include <QSettings>
#include <QTemporaryDir>
#include <QThread>

#include <cstdio>

namespace velmora::shots {

/// Runs the event loop for `milliseconds`.
inline void settle(int milliseconds) {
  QElapsedTimer timer;
  timer.start();
  while (timer.elapsed() < milliseconds) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QThread::msleep(5);
  }
}

/// Waits until the open filter's preview has been drawn (at most a minute).
inline void waitForPreview(EditorSession& session) {
  QElapsedTimer timer;
  timer.start();
  while (timer.elapsed() < 60000) {
    const auto& edit = session.adjustmentEdits().filterEdit();
    if (edit && !edit->preparing && !edit->pending && (edit->preparedPreview || edit->previewError))
      break;
    settle(50);
  }
  settle(800);
}

/// Saves the whole screen as `path` and says so.
inline bool shootScreen(const QString& path) {
  QPixmap shot = QGuiApplication::primaryScreen()->grabWindow(0);
  const bool saved = shot.save(path);
  std::printf("%s %s (%dx%d)\n", saved ? "saved" : "FAILED", qPrintable(path), shot.width(),
              shot.height());
  return saved;
}

/// The editor window showing the picture named by argv[1] as one layer "Picture", the folder
/// argv[2] for the shots; `shoot` takes the shots and gives the exit status. Returns 2 for a
/// wrong call or a picture that cannot be read.
template <typename Shoot> int runShots(int argc, char** argv, Shoot&& shoot) {
  QApplication application(argc, argv);
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s <picture> <output folder>\n", argv[0]);
    return 2;
  }
  QTemporaryDir settings;
  QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settings.path());
  const QImage picture = QImage(QString::fromLocal8Bit(argv[1]))
                             .convertToFormat(QImage::Format_RGBA8888_Premultiplied);
  if (picture.isNull()) {
    std::fprintf(stderr, "cannot read %s\n", argv[1]);
    return 2;
  }
  const QDir out(QString::fromLocal8Bit(argv[2]));
  QDir().mkpath(out.path());
  applyDarkAppearance();

  ProjectWorkspace workspace;
  EditorWindow window{workspace};
  window.resize(1400, 900);
  window.move(0, 0);
  window.show();
  EditorSession& session = workspace.selectedTab().session();
  ImportedImage asset;
  asset.image = PixelImage(picture);
  asset.thumbnail = asset.image;
  asset.name = QStringLiteral("Picture");
  ImageLayer layer = makePixelLayer(asset, 0, 0);
  layer.name = asset.name;
  CanvasDocument document;
  document.id = QUuid::createUuid();
  document.width = picture.width();
  document.height = picture.height();
  document.layers.append(layer);
  session.setDocument(document);
  session.layerSelection().selectLayers({layer.id}, layer.id);
  settle(1500);
  return shoot(window, session, out);
}

} // namespace velmora::shots
