// Opens the editor window on a picture, starts the Dither filter in its character-art style and
// then Volumetric Light from the Filter menu, and saves the screen with each preview as a PNG, so
// anyone can look at the filters without clicking through the editor. Not a test; run it on a
// virtual display: velmora_filter_shots <picture> <output folder>.
#include "model/document/CanvasDocument.h"
#include "model/layers/ImageLayer.h"
#include "session/adjustments/AdjustmentEditController.h"
#include "session/adjustments/FilterEdit.h"
#include "session/core/EditorSession.h"
#include "session/layers/LayerSelectionController.h"
#include "ui/EditorWindow.h"
#include "ui/chrome/DarkAppearance.h"
#include "ui/menus/EditorMenus.h"
#include "workspace/ProjectTab.h"
#include "workspace/ProjectWorkspace.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QScreen>
#include <QSettings>
#include <QTemporaryDir>
#include <QThread>

#include <cstdio>

using namespace velmora;

namespace {

void settle(int milliseconds) {
  QElapsedTimer timer;
  timer.start();
  while (timer.elapsed() < milliseconds) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QThread::msleep(5);
  }
}

/// Waits until the open filter's preview has been drawn (at most a minute).
void waitForPreview(EditorSession& session) {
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

bool shootScreen(const QString& path) {
  QPixmap shot = QGuiApplication::primaryScreen()->grabWindow(0);
  const bool saved = shot.save(path);
  std::printf("%s %s (%dx%d)\n", saved ? "saved" : "FAILED", qPrintable(path), shot.width(),
              shot.height());
  return saved;
}

} // namespace

int main(int argc, char** argv) {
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

  bool ok = true;
  const auto filterShot = [&](const char* item, const char* name) {
    window.menus().refresh();
    QAction* action = window.menus().action(QString::fromUtf8(item));
    if (!action || !action->isEnabled()) {
      std::fprintf(stderr, "%s is not offered\n", item);
      ok = false;
      return;
    }
    action->trigger();
    waitForPreview(session);
    ok = shootScreen(out.filePath(QString::fromLatin1(name))) && ok;
    session.adjustmentEdits().cancelFilterEdit();
    settle(500);
  };

  FilterSettings art = session.adjustmentEdits().filterSettings();
  art.dither.style = DitherStyle::ascii;
  art.dither.textSize = 12;
  session.adjustmentEdits().setFilterSettings(art);
  filterShot("Filter/Dither…", "character-art.png");
  filterShot("Filter/Volumetric Light…", "volumetric-light.png");
  return ok ? 0 : 1;
}
