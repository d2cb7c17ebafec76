// Opens the editor window on a picture and saves four screens as a user sees them: the move
// tool's bar during a free transform at 152.42 %, the Shape bar in Ellipse mode, the magic wand's
// bar and the Camera Raw panel docked beside the canvas, and prints how wide the bars' scrolling
// strips would be; then the type bar, RGB Split, Remove Background at work, the font list, the
// stroke effect and Export As, saying what the window shows meanwhile. Not a test; run it on a
// virtual display: velmora_window_shots <picture> <output folder>.
#include "session/adjustments/AdjustmentEditController.h"
#include "session/adjustments/FilterEdit.h"
#include "session/effects/EffectsController.h"
#include "session/tools/TextDraftController.h"
#include "session/tools/ToolSettingsController.h"
#include "session/transform/TransformController.h"
#include "shots/ShotWindow.h"
#include "ui/ContentView.h"
#include "ui/ProjectWorkspaceView.h"
#include "ui/StatusStrip.h"
#include "ui/export/ExportAsSheet.h"
#include "ui/floating/FontListPanel.h"
#include "ui/menus/EditorMenus.h"
#include "ui/options/TypeControls.h"
#include "ui/tools/TransformInspector.h"
#include "ui/tools/TypeFontPicker.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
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

/// The visible widget of type T named `name` in `window` or its panels; null when none shows.
template <typename T> static T* shown(const QString& name) {
  for (QWidget* top : QApplication::topLevelWidgets())
    for (T* each : top->findChildren<T*>(name))
      if (each->isVisible())
        return each;
  return nullptr;
}

/// Every 100 ms for `milliseconds`, what the window shows of the work going on.
static void reportBusy(EditorWindow& window, EditorSession& session, int milliseconds) {
  QElapsedTimer timer;
  timer.start();
  while (timer.elapsed() < milliseconds) {
    const auto& edit = session.adjustmentEdits().filterEdit();
    const QLabel* status = shown<QLabel>(QStringLiteral("filterStatus"));
    std::printf(
        "  %5lld ms: edit %s%s%s, dialog status \"%s\", status bar busy %d \"%s\"\n",
        timer.elapsed(), edit ? "open" : "none", edit && edit->preparing ? " preparing" : "",
        edit && edit->committing ? " committing" : "", status ? qPrintable(status->text()) : "",
        window.workspaceView().contentView().statusStrip().showsBusyIndicator(),
        qPrintable(window.workspaceView().contentView().statusStrip().rightText()));
    settle(100);
  }
}

/// The controls whose looks were mended: the type bar's size field at its widest value, RGB
/// Split's bar while its preview is made, Remove Background at work, the font list on a face that
/// cannot draw its name, the stroke's position and Export As opened twice.
static bool shootControls(EditorWindow& window, EditorSession& session, const QDir& out) {
  bool saved = true;
  session.toolSettings().selectTool(NavigationTool::type);
  session.textDrafts().setTextSize(1999.999);
  settle(500);
  saved &= shootScreen(out.filePath(QStringLiteral("type-size-field.png")));
  if (QLineEdit* size = shown<QLineEdit>(QStringLiteral("textSizeField")))
    std::printf("type size field: \"%s\" in %d px, the text needs %d px\n",
                qPrintable(size->text()), size->width(),
                size->fontMetrics().horizontalAdvance(size->text()));

  // The font list, searched for the faces of TeX.
  if (auto* controls = shown<TypeControls>(QStringLiteral("typeControls"))) {
    controls->fontPicker().openPanel();
    settle(500);
    if (FontListPanel* panel = controls->fontPicker().panel()) {
      panel->searchField().setText(QStringLiteral("10"));
      settle(500);
      saved &= shootScreen(out.filePath(QStringLiteral("font-list.png")));
      controls->fontPicker().closePanel();
    }
  }
  session.toolSettings().selectTool(NavigationTool::move);
  settle(300);

  window.menus().refresh();
  if (QAction* split = window.menus().action(QStringLiteral("Filter/RGB Split…"))) {
    split->trigger();
    settle(150);
    saved &= shootScreen(out.filePath(QStringLiteral("rgb-split-working.png")));
    if (QPushButton* button = shown<QPushButton>(QStringLiteral("filterSplit")))
      std::printf("Split to Layers: %d px of %d wanted\n", button->width(),
                  button->sizeHint().width());
    waitForPreview(session);
    session.adjustmentEdits().cancelFilterEdit();
    settle(300);
  }

  window.menus().refresh();
  if (QAction* remove = window.menus().action(QStringLiteral("Filter/Remove Background…"))) {
    std::printf("Filter > Remove Background…\n");
    remove->trigger();
    reportBusy(window, session, 600);
    saved &= shootScreen(out.filePath(QStringLiteral("remove-background-preview.png")));
    waitForPreview(session);
    std::printf("OK\n");
    if (QPushButton* ok = shown<QPushButton>(QStringLiteral("filterOK")))
      ok->click();
    reportBusy(window, session, 400);
    saved &= shootScreen(out.filePath(QStringLiteral("remove-background-apply.png")));
    reportBusy(window, session, 2500);
    window.menus().refresh();
    if (QAction* again = window.menus().action(QStringLiteral("Filter/Last Filter"))) {
      std::printf("Filter > Last Filter (%s)\n", qPrintable(again->text()));
      again->trigger();
      reportBusy(window, session, 400);
      saved &= shootScreen(out.filePath(QStringLiteral("remove-background-again.png")));
      reportBusy(window, session, 4000);
    }
  }

  session.effects().addEffect(LayerEffectKind::stroke);
  settle(600);
  saved &= shootScreen(out.filePath(QStringLiteral("stroke-outside.png")));
  session.effects().setStrokeInside(true);
  settle(300);
  saved &= shootScreen(out.filePath(QStringLiteral("stroke-inside.png")));
  session.effects().endEffectEdit(false);
  settle(300);

  // Export As from PNG, then from JPEG: the sheet and its buttons in the same place.
  for (const char* command : {"File/Export As…", "File/Export JPEG…"}) {
    window.menus().refresh();
    QAction* exportAs = window.menus().action(QString::fromUtf8(command));
    if (!exportAs)
      continue;
    exportAs->trigger();
    ExportAsSheet* sheet = nullptr;
    for (int i = 0; i < 100 && !(sheet = shown<ExportAsSheet>(QStringLiteral("exportAsSheet")));
         ++i)
      settle(100);
    if (!sheet)
      continue;
    settle(800);
    const QString name =
        QString::fromUtf8(command).section(u'/', 1).remove(u'…').replace(u' ', u'-');
    saved &= shootScreen(out.filePath(name.toLower() + QStringLiteral(".png")));
    std::printf("%s: sheet at %d,%d %dx%d;", command, sheet->x(), sheet->y(), sheet->width(),
                sheet->height());
    for (const char* button : {"exportFormatJPEG", "exportFormatPNG", "exportMore"})
      if (auto* each = sheet->findChild<QWidget*>(QLatin1String(button))) {
        const QPoint at = each->mapToGlobal(QPoint(0, 0));
        std::printf(" %s at %d,%d %dx%d;", button, at.x(), at.y(), each->width(), each->height());
      }
    std::printf("\n");
    sheet->reject();
    settle(500);
  }
  return saved;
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
    session.adjustmentEdits().cancelFilterEdit();
    settle(500);
    saved &= shootControls(window, session, out);
    return saved ? 0 : 1;
  });
}
