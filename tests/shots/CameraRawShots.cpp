// Opens the editor window on a picture, starts the Camera Raw Filter and shows the develop panel's
// point curve with a selected point and the three-way grading wheels, and saves the screen as a
// PNG. Not a test; run it on a virtual display: velmora_camera_raw_shots <picture> <output folder>.
#include "model/document/CanvasDocument.h"
#include "model/layers/ImageLayer.h"
#include "session/adjustments/AdjustmentEditController.h"
#include "session/adjustments/FilterEdit.h"
#include "session/core/EditorSession.h"
#include "session/layers/LayerSelectionController.h"
#include "ui/EditorWindow.h"
#include "ui/chrome/DarkAppearance.h"
#include "ui/menus/EditorMenus.h"
#include "ui/panels/cameraraw/CameraRawControls.h"
#include "ui/panels/cameraraw/CameraRawCurveGraph.h"
#include "workspace/ProjectTab.h"
#include "workspace/ProjectWorkspace.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QMouseEvent>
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

  window.menus().refresh();
  QAction* action = window.menus().action(QStringLiteral("Filter/Camera Raw Filter…"));
  if (!action || !action->isEnabled()) {
    std::fprintf(stderr, "the Camera Raw Filter is not offered\n");
    return 1;
  }
  action->trigger();
  waitForPreview(session);
  CameraRawControls* panel = nullptr;
  for (QWidget* top : QApplication::topLevelWidgets())
    if (!panel)
      panel = top->findChild<CameraRawControls*>();
  if (!panel) {
    std::fprintf(stderr, "no develop panel\n");
    return 1;
  }
  using Section = CameraRawControls::Section;
  panel->setExpanded(Section::light, false);
  panel->setExpanded(Section::color, false);
  panel->setExpanded(Section::curve, true);
  panel->changeCameraRaw([](CameraRawSettings& s) {
    s.grading.shadows = {220, 45, -10};
    s.grading.midtones = {35, 20, 5};
    s.grading.highlights = {60, 70, 15};
    s.curve.rgb = {{0, 0}, {0.3, 0.22}, {0.7, 0.8}, {1, 1}};
  });
  panel->setCurvePage(CameraRawCurvePage::point);
  settle(300);
  // A click on the upper point selects it, as a user's would.
  CameraRawCurveGraph& graph = panel->curveGraph();
  const QPointF at(0.7 * graph.width(), 0.2 * graph.height());
  for (const QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
    QMouseEvent event(type, at, graph.mapToGlobal(at), Qt::LeftButton,
                      type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton,
                      Qt::NoModifier);
    QApplication::sendEvent(&graph, &event);
  }
  waitForPreview(session);
  return shootScreen(out.filePath(QStringLiteral("camera-raw-curve-wheels.png"))) ? 0 : 1;
}
