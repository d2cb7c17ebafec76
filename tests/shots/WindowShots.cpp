// Opens the editor window on a picture and saves four screens as a user sees them: the move
// tool's bar during a free transform at 152.42 %, the Shape bar in Ellipse mode, the magic wand's
// bar and the Camera Raw panel docked beside the canvas, and prints how wide the bars' scrolling
// strips would be. Not a test; run it on a virtual display:
// velmora_window_shots <picture> <output folder>.
#include "session/tools/ToolSettingsController.h"
#include "session/transform/TransformController.h"
#include "shots/ShotWindow.h"
#include "ui/menus/EditorMenus.h"
#include "ui/tools/TransformInspector.h"

#include <QAction>
#include <QScrollArea>

#include <cstdio>

using namespace velmora;
using namespace velmora::shots;

/// Says how wide the content of each visible scroll area of `bar` would be, and how wide it shows.
static void reportWidths(const QWidget& bar, const char* name) {
  for (const QScrollArea* area : bar.findChildren<QScrollArea*>()) {
    if (!area->isVisible() || !area->widget())
      continue;
    const QWidget& content = *area->widget();
    std::printf("%s %s: content needs %d px (at least %d), shows %d px of %d\n", name,
                qPrintable(area->objectName()), content.sizeHint().width(),
                content.minimumSizeHint().width(), area->viewport()->width(), content.width());
  }
}

int main(int argc, char** argv) {
  return runShots(argc, argv, [](EditorWindow& window, EditorSession& session, const QDir& out) {
    bool saved = true;

    session.toolSettings().selectTool(NavigationTool::move);
    // Layer ▸ Transform Layer (Ctrl+T) with no selection.
    session.transform().beginTransform(true);
    settle(300);
    TransformInspector* bar = nullptr;
    for (TransformInspector* each : window.findChildren<TransformInspector*>())
      if (each->isVisible())
        bar = each;
    if (!bar || !session.transform().transformEdit()) {
      std::fprintf(stderr, "no free transform\n");
      return 1;
    }
    bar->applyScale(152.42);
    settle(500);
    reportWidths(*bar, "transform bar");
    saved &= shootScreen(out.filePath(QStringLiteral("transform-bar.png")));
    session.transform().cancelTransform();

    session.toolSettings().selectTool(NavigationTool::shape);
    session.toolSettings().setShapeKind(ShapeKind::ellipse);
    settle(500);
    saved &= shootScreen(out.filePath(QStringLiteral("shape-ellipse.png")));

    // The magic wand's bar, also at the window's width.
    session.toolSettings().selectTool(NavigationTool::wand);
    settle(500);
    for (QWidget* each : window.findChildren<QWidget*>(QStringLiteral("lassoControls")))
      if (each->isVisible())
        reportWidths(*each, "wand bar");
    saved &= shootScreen(out.filePath(QStringLiteral("wand-bar.png")));

    session.toolSettings().selectTool(NavigationTool::move);
    window.menus().refresh();
    QAction* cameraRaw = window.menus().action(QStringLiteral("Filter/Camera Raw Filter…"));
    if (!cameraRaw || !cameraRaw->isEnabled()) {
      std::fprintf(stderr, "the Camera Raw Filter is not offered\n");
      return 1;
    }
    cameraRaw->trigger();
    waitForPreview(session);
    saved &= shootScreen(out.filePath(QStringLiteral("camera-raw-docked.png")));
    return saved ? 0 : 1;
  });
}
