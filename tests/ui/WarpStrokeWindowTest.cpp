// Smudge and liquify driven through the editor window: the rail, the canvas and the menus.
#include "canvas/CanvasPointer.h"
#include "canvas/CanvasView.h"
#include "model/document/CanvasDocument.h"
#include "session/core/EditorSession.h"
#include "session/layers/LayerSelectionController.h"
#include "session/paint/PaintController.h"
#include "session/tools/ToolSettingsController.h"
#include "session/transform/WarpStroke.h"
#include "session/view/ViewportController.h"
#include "support/EventLoopWait.h"
#include "ui/CanvasArea.h"
#include "ui/ContentView.h"
#include "ui/EditorWindow.h"
#include "ui/ProjectWorkspaceView.h"
#include "ui/menus/EditorMenus.h"
#include "ui/tools/ToolRail.h"
#include "ui/tools/ToolRailButton.h"
#include "ui/tools/ToolRailStack.h"
#include "workspace/ProjectTab.h"
#include "workspace/ProjectWorkspace.h"

#include <QApplication>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <cstring>
#include <utility>

using namespace velmora;

namespace {

// Google Test builds a new fixture for each test, so each one starts with its own empty settings
// folder, removed with the fixture.
class WarpStrokeWindowTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(settingsFolder.isValid());
    // This has to come before the test body makes a window or a session: setPath does not affect
    // QSettings objects that already exist.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settingsFolder.path());
    QSettings().clear();
  }
  QTemporaryDir settingsFolder;
};

/// Stripes one pixel wide, so any push shows.
QImage stripes(int width, int height) {
  QImage image(width, height, QImage::Format_RGBA8888_Premultiplied);
  // x / 3 groups the columns in threes: columns 0 to 2 get 0xfff0d020, columns 3 to 5 get
  // 0xff2040c0, and so on. Both colours are opaque, so premultiplying leaves them as they are.
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      image.setPixel(x, y, (x / 3) % 2 ? 0xff2040c0u : 0xfff0d020u);
  return image;
}

// Compares pixel by pixel whatever formats the two images come in: both are first brought to the
// same four-byte format. Images of different sizes are never equal.
bool sameBytes(const QImage& a, const QImage& b) {
  const QImage x = a.convertToFormat(QImage::Format_RGBA8888_Premultiplied);
  const QImage y = b.convertToFormat(QImage::Format_RGBA8888_Premultiplied);
  if (x.size() != y.size())
    return false;
  // Goes row by row and compares only width × 4 bytes, since a scan line may end in padding whose
  // bytes mean nothing.
  for (int row = 0; row < x.height(); ++row)
    if (std::memcmp(x.constScanLine(row), y.constScanLine(row), std::size_t(x.width()) * 4) != 0)
      return false;
  return true;
}

/// The editor window on a 400 × 300 document of one striped layer at zoom 1.
struct WarpWindow {
  // Shows the window first, so that the canvas gets its real size, then sets the document and
  // selects its layer, which is the one the stroke is to change. The zoom comes last, once the
  // viewport knows the size of the canvas.
  WarpWindow() {
    window.show();
    QApplication::setActiveWindow(&window);
    ImageLayer layer;
    layer.id = layerID;
    layer.name = "Stripes";
    ImportedImage asset;
    asset.image = PixelImage(stripes(400, 300));
    asset.thumbnail = asset.image;
    asset.name = layer.name;
    layer.asset = asset;
    // The same size as the picture and the document, so one layer pixel covers one document pixel.
    layer.transform.size = QSizeF(400, 300);
    CanvasDocument document;
    document.id = QUuid::createUuid();
    document.width = 400;
    document.height = 300;
    document.layers = {layer};
    session().setDocument(document);
    session().layerSelection().selectLayers({layerID}, layerID);
    // viewPoint() maps through this viewport, so the mouse events would land elsewhere if it still
    // had an older view size.
    waitUntil([&] { return session().viewport().viewport().viewSize == QSizeF(canvas().size()); });
    session().viewport().setZoom(1);
  }
  EditorSession& session() const { return workspace.selectedTab().session(); }
  ContentView& content() const { return window.workspaceView().contentView(); }
  CanvasView& canvas() const { return content().canvasArea().canvas(); }
  // Needs a document that holds the layer. Call it again after a stroke or an undo rather than
  // keeping the reference, as the document may have changed.
  const ImageLayer& layer() const { return *session().document()->layer(layerID); }
  /// The button titled `title` of the option bar's blur mode row, once shown.
  QToolButton* modeButton(const char* title) const {
    // Stays null when the row or the button does not show up before the wait ends, so callers
    // check it before clicking.
    QToolButton* found = nullptr;
    waitUntil([&] {
      const auto* row = window.findChild<QWidget*>(QStringLiteral("blurMode"));
      if (!row || !row->isVisible())
        return false;
      for (QToolButton* button : row->findChildren<QToolButton*>())
        if (button->text() == QLatin1String(title))
          found = button;
      return found != nullptr;
    });
    return found;
  }
  /// The view point over document point `d`.
  QPoint viewPoint(QPointF d) const {
    const CanvasViewport& viewport = session().viewport().viewport();
    return viewport.viewPoint(d, 400, 300).toPoint();
  }

  QUuid layerID = QUuid::createUuid();
  // Declared before the window, which is built on it, so that the window is destroyed first.
  ProjectWorkspace workspace;
  EditorWindow window{workspace};
};

} // namespace

// The blur tool chosen on the rail, in its Liquify mode, pushes the stripes
// along a drag on the canvas as one "Liquify" step; Ctrl+Z puts them back.
TEST_F(WarpStrokeWindowTest, ADragLiquifiesTheLayerAndUndoPutsItBack) {
  WarpWindow w;
  QTest::mouseClick(w.content().toolRail().shownStack().button(NavigationTool::blur),
                    Qt::LeftButton);
  ASSERT_EQ(w.session().toolSettings().tool(), NavigationTool::blur);
  // The mode comes from the option bar's row: Smudge, then back to Liquify.
  for (const auto& [title, mode] :
       {std::pair{"Smudge", BlurToolMode::smudge}, std::pair{"Liquify", BlurToolMode::liquify}}) {
    QToolButton* button = w.modeButton(title);
    ASSERT_TRUE(button) << title;
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(w.session().toolSettings().blurMode(), mode) << title;
  }
  // Held by value, as the picture from before the stroke is compared with the layer twice: after
  // the drag and after the undo.
  const PixelImage before = w.layer().asset->image;

  QTest::mousePress(&w.canvas(), Qt::LeftButton, {}, w.viewPoint({150, 150}));
  // The stroke exists only from press to release: it is there now, gathers points while the mouse
  // moves, and is gone after the release.
  ASSERT_TRUE(w.session().paint().warpStroke);
  // Ten moves, from x = 160 to x = 250, which together must leave a single step in the history.
  for (int x = 160; x <= 250; x += 10)
    QTest::mouseMove(&w.canvas(), w.viewPoint({double(x), 152}));
  EXPECT_FALSE(w.session().paint().warpStroke->points.empty());
  QTest::mouseRelease(&w.canvas(), Qt::LeftButton, {}, w.viewPoint({250, 152}));

  EXPECT_FALSE(w.session().paint().warpStroke);
  ASSERT_EQ(w.session().history().past().size(), 1);
  EXPECT_EQ(w.session().history().past().back().name, "Liquify");
  EXPECT_FALSE(sameBytes(w.layer().asset->image.image(), before.image()));
  // The drag runs between y = 150 and y = 152, so rows 0 to 99 are more than 50 pixels above it
  // and must keep each byte.
  EXPECT_TRUE(sameBytes(w.layer().asset->image.image().copy(0, 0, 400, 100),
                        before.image().copy(0, 0, 400, 100)))
      << "far from the drag";

  w.window.menus().refresh();
  w.canvas().setFocus();
  QTest::keyClick(&w.canvas(), Qt::Key_Z, Qt::ControlModifier);
  EXPECT_TRUE(w.session().history().past().isEmpty());
  // The whole picture is compared this time, so the undo must also restore the pixels under the
  // drag.
  EXPECT_TRUE(sameBytes(w.layer().asset->image.image(), before.image()));
}
