// Opens the editor window on a picture, starts the Camera Raw Filter and shows the develop panel's
// point curve with a selected point and the three-way grading wheels, and saves the screen as a
// PNG. Not a test; run it on a virtual display: velmora_camera_raw_shots <picture> <output folder>.
#include "shots/ShotWindow.h"
#include "ui/menus/EditorMenus.h"
#include "ui/panels/cameraraw/CameraRawControls.h"
#include "ui/panels/cameraraw/CameraRawCurveGraph.h"

#include <QAction>
#include <QMouseEvent>

#include <cstdio>

using namespace velmora;
using namespace velmora::shots;

int main(int argc, char** argv) {
  return runShots(argc, argv, [](EditorWindow& window, EditorSession& session, const QDir& out) {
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
  });
}
