// The editor window on one document, driven through its real widgets as a user would.
#pragma once

#include "model/document/CanvasDocument.h"
#include "session/core/EditorSession.h"
#include "session/history/DocumentHistory.h"
#include "session/layers/LayerSelectionController.h"
#include "session/view/ViewportController.h"
#include "support/EventLoopWait.h"
#include "support/LayerFixtures.h"
#include "ui/CanvasArea.h"
#include "ui/ContentView.h"
#include "ui/EditorWindow.h"
#include "ui/ProjectWorkspaceView.h"
#include "ui/menus/EditorMenus.h"
#include "ui/tools/ColorPickerPanelController.h"
#include "ui/tools/ToolRail.h"
#include "ui/tools/ToolRailButton.h"
#include "ui/tools/ToolRailStack.h"
#include "workspace/ProjectTab.h"
#include "workspace/ProjectWorkspace.h"

#include <QAction>
#include <QApplication>
#include <QMouseEvent>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <string>

namespace velmora::test {

/// A test whose settings start empty in a folder of its own, and which
/// leaves the shared colour picker closed.
class WindowTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(settingsFolder.isValid());
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settingsFolder.path());
    QSettings().clear();
  }
  void TearDown() override { ColorPickerPanelController::shared().dismiss(); }
  QTemporaryDir settingsFolder;
};

/// A document of one opaque pixel layer "A" covering it, holding `pixels`.
inline CanvasDocument pictureDocument(const QImage& pixels) {
  ImageLayer layer = pixelLayer("A", std::nullopt, 0, 0, pixels.width(), pixels.height());
  layer.asset->image = PixelImage(pixels.convertToFormat(QImage::Format_RGBA8888_Premultiplied));
  layer.asset->thumbnail = layer.asset->image;
  CanvasDocument document = testDocument({layer}, pixels.width(), pixels.height());
  document.id = QUuid::createUuid();
  return document;
}

/// A document of one opaque white pixel layer "A" covering it.
inline CanvasDocument whiteLayerDocument(int width, int height) {
  QImage white(width, height, QImage::Format_RGBA8888_Premultiplied);
  white.fill(Qt::white);
  return pictureDocument(white);
}

/// The editor window shown on `document` with layer "A" chosen, at zoom 1,
/// its viewport in step with the canvas.
struct EditorWindowFixture {
  explicit EditorWindowFixture(const CanvasDocument& document) {
    window.show();
    QApplication::setActiveWindow(&window);
    session().setDocument(document);
    session().layerSelection().selectLayers({idOf("A")}, idOf("A"));
    waitUntil([&] { return session().viewport().viewport().viewSize == QSizeF(canvas().size()); });
    session().viewport().setZoom(1);
  }
  EditorSession& session() const { return workspace.selectedTab().session(); }
  ContentView& content() const { return window.workspaceView().contentView(); }
  CanvasView& canvas() const { return content().canvasArea().canvas(); }
  /// The view point of document point `d`.
  QPoint viewPoint(QPointF d) const {
    const CanvasDocument& document = *session().document();
    return session().viewport().viewport().viewPoint(d, document.width, document.height).toPoint();
  }
  /// The document point a press at `d`'s view pixel lands on.
  QPointF at(QPointF d) const {
    const CanvasDocument& document = *session().document();
    return session().viewport().viewport().documentPoint(viewPoint(d), document.width,
                                                         document.height);
  }
  /// Types `key` on the canvas, with the menus' items enabled as they would be when opened.
  void key(int key, Qt::KeyboardModifiers modifiers = {}) const {
    window.menus().refresh();
    canvas().setFocus();
    QTest::keyClick(&canvas(), Qt::Key(key), modifiers);
  }
  /// The menu item at `path` ("Select/Color Range…"), enabled as when its menu opens.
  QAction& action(const char* path) const {
    window.menus().refresh();
    QAction* found = window.menus().action(QString::fromUtf8(path));
    EXPECT_TRUE(found) << path;
    static QAction none;
    return found ? *found : none;
  }
  /// The names of the undo steps, oldest first, joined by ", ".
  std::string undoNames() const {
    QStringList names;
    for (const DocumentHistory::Entry& entry : session().history().past())
      names.append(entry.name);
    return names.join(", ").toStdString();
  }
  /// Clicks `tool`'s button on the rail.
  void choose(NavigationTool tool) const {
    QTest::mouseClick(content().toolRail().shownStack().button(tool), Qt::LeftButton);
  }
  /// Moves the pointer over the canvas to document point `d` with no button
  /// held. The move is sent to the canvas itself: QTest's move goes through
  /// the system pointer, which sends nothing when it already stands there
  /// (after an earlier test) and stays behind for the tests that follow.
  void hover(QPointF d) const {
    const QPointF at = viewPoint(d);
    QMouseEvent move(QEvent::MouseMove, at, canvas().mapToGlobal(at), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QApplication::sendEvent(&canvas(), &move);
  }
  /// Presses at `from`, moves in five steps and releases at `to` (document points).
  void drag(QPointF from, QPointF to) const {
    QTest::mousePress(&canvas(), Qt::LeftButton, Qt::NoModifier, viewPoint(from));
    for (int i = 1; i <= 5; ++i)
      QTest::mouseMove(&canvas(), viewPoint(from + (to - from) * (i / 5.0)));
    QTest::mouseRelease(&canvas(), Qt::LeftButton, Qt::NoModifier, viewPoint(to));
  }
  /// The pixels of layer "A".
  QImage pixels() const { return session().document()->layer(idOf("A"))->asset->image.image(); }

  ProjectWorkspace workspace;
  EditorWindow window{workspace};
};

} // namespace velmora::test
