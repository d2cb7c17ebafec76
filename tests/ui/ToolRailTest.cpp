// The tool rail, the tool keys and the canvas's pointer road, driven through the editor window.
#include "ui/tools/ToolRail.h"
#include "canvas/CanvasPointer.h"
#include "canvas/CanvasView.h"
#include "model/document/CanvasDocument.h"
#include "session/adjustments/AdjustmentEditController.h"
#include "session/adjustments/LevelsEdit.h"
#include "session/core/BusyStateController.h"
#include "session/core/EditorSession.h"
#include "session/history/DocumentHistory.h"
#include "session/import/ImportController.h"
#include "session/layers/LayerSelectionController.h"
#include "session/selection/LassoDraft.h"
#include "session/selection/SelectionEditController.h"
#include "session/tools/TextDraftController.h"
#include "session/tools/ToolSettingsController.h"
#include "session/transform/TransformController.h"
#include "session/view/ViewportController.h"
#include "support/EventLoopWait.h"
#include "support/LayerFixtures.h"
#include "ui/CanvasArea.h"
#include "ui/ContentView.h"
#include "ui/EditorWindow.h"
#include "ui/ProjectWorkspaceView.h"
#include "ui/chrome/BundledSymbol.h"
#include "ui/chrome/IndicatorlessScrollView.h"
#include "ui/layers/LayerTableView.h"
#include "ui/layers/LayersPanel.h"
#include "ui/palette/CommandPaletteModel.h"
#include "ui/shortcuts/ShortcutSettings.h"
#include "ui/tools/DrawnToolIcons.h"
#include "ui/tools/ToolRailButton.h"
#include "ui/tools/ToolRailStack.h"
#include "workspace/ProjectTab.h"
#include "workspace/ProjectWorkspace.h"

#include <QApplication>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QPointingDevice>
#include <QScrollBar>
#include <QSettings>
#include <QSignalSpy>
#include <QTabletEvent>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <cmath>

using namespace velmora;
using namespace velmora::test;

namespace {

// Gives each test an empty settings store of its own. The folder is a member, so it outlives the
// windows that a test body creates.
class ToolRailTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(settingsFolder.isValid());
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settingsFolder.path());
    // Runs after the path is changed, so that it empties the store in use from here on.
    QSettings().clear();
  }
  QTemporaryDir settingsFolder;
};

/// An 800 × 600 document: A (0, 0, 400 × 300) under B (300, 200, 400 × 300).
CanvasDocument twoLayers() {
  CanvasDocument document;
  document.id = QUuid::createUuid();
  document.width = 800;
  document.height = 600;
  // The list runs from the bottom up, so B covers A where they overlap, at 300 to 400 across and
  // 200 to 300 down.
  document.layers = {pixelLayer("A", std::nullopt, 0, 0, 400, 300),
                     pixelLayer("B", std::nullopt, 300, 200, 400, 300)};
  return document;
}

/// The editor window with a document open at zoom 1, its canvas in step.
struct RailWindow {
  // The window is shown first to give the canvas a size, and the zoom is set last, once the
  // viewport has taken that size over. Tests can then convert between view and document points
  // without the layout moving under them.
  RailWindow() {
    window.show();
    session().setDocument(twoLayers());
    // A starts as the active layer, which lets the move tool test see a change to B.
    session().layerSelection().selectLayers({idOf("A")}, idOf("A"));
    waitUntil([&] { return session().viewport().viewport().viewSize == QSizeF(canvas().size()); });
    session().viewport().setZoom(1);
  }
  EditorSession& session() const { return workspace.selectedTab().session(); }
  ContentView& content() const { return window.workspaceView().contentView(); }
  ToolRail& rail() const { return content().toolRail(); }
  CanvasView& canvas() const { return content().canvasArea().canvas(); }
  CanvasPointer& pointer() const { return canvas().pointer(); }
  NavigationTool tool() const { return session().toolSettings().tool(); }
  const CanvasViewport& viewport() const { return session().viewport().viewport(); }
  // 800 and 600 are the size of the document from twoLayers and must change along with it.
  QPointF documentPoint(QPointF at) const { return viewport().documentPoint(at, 800, 600); }
  // Clicks in the stack that is showing, since the rail holds two and the other may be hidden.
  void click(NavigationTool tool) const {
    QTest::mouseClick(rail().shownStack().button(tool), Qt::LeftButton);
  }
  /// Press, move through `path` and release with the left button.
  void drag(QPoint from, std::initializer_list<QPoint> path,
            Qt::KeyboardModifiers modifiers = Qt::NoModifier) const {
    // The modifiers go with the press and the release; the moves carry none.
    QTest::mousePress(&canvas(), Qt::LeftButton, modifiers, from);
    for (QPoint at : path)
      QTest::mouseMove(&canvas(), at);
    // With an empty path the release falls on the press point, which makes the drag a plain click.
    const QPoint last = path.size() ? *(path.end() - 1) : from;
    QTest::mouseRelease(&canvas(), Qt::LeftButton, modifiers, last);
  }

  // Declared before the window that refers to it, so it is built first and destroyed last.
  ProjectWorkspace workspace;
  EditorWindow window{workspace};
};

/// The tools whose buttons show as current.
QList<NavigationTool> highlighted(const ToolRailStack& stack) {
  // Collects a list and not a single tool, so two buttons checked at once would show up as a
  // failure.
  QList<NavigationTool> current;
  for (ToolRailButton* button : stack.buttons())
    if (button->isChecked())
      current.append(button->tool());
  return current;
}

/// The leftmost column of `image` holding ink; -1 for none.
int firstInkedColumn(const QImage& image) {
  // Works in image pixels, not points. The threshold of 64 skips the faintest antialiased edges,
  // which would otherwise shift the column.
  for (int x = 0; x < image.width(); ++x)
    for (int y = 0; y < image.height(); ++y)
      if (qAlpha(image.pixel(x, y)) > 64)
        return x;
  return -1;
}

} // namespace

TEST_F(ToolRailTest, FifteenToolsInOneColumnOrSevenRowsOfTwoAndTheZoomAlone) {
  EditorSession session;
  ToolRailStack one(session, 1);
  ToolRailStack two(session, 2);
  // The positions checked below exist only after a layout, hence the sizing and showing.
  for (ToolRailStack* stack : {&one, &two}) {
    stack->adjustSize();
    stack->show();
  }
  EXPECT_EQ(one.width(), 56);
  EXPECT_EQ(two.width(), 92);
  ASSERT_EQ(one.rows().size(), 15);
  // Seven pairs and the zoom tool make 15 buttons in 8 rows.
  ASSERT_EQ(two.rows().size(), 8);
  // Reading row by row must give the rail's own order, so pairs fill from left to right and then
  // downwards.
  QList<NavigationTool> order;
  for (const QList<ToolRailButton*>& row : two.rows()) {
    for (ToolRailButton* button : row)
      order.append(button->tool());
    // Two buttons and their gap: 36 + 8 + 36 = 80. The last row has the same width although it
    // holds one button.
    EXPECT_EQ(row.front()->parentWidget()->width(), 80);
  }
  EXPECT_EQ(order, QList<NavigationTool>(railTools().begin(), railTools().end()));
  EXPECT_EQ(one.rows().front().front()->parentWidget()->width(), 36);
  // The zoom button alone at the leading edge of the last row.
  ASSERT_EQ(two.rows().back().size(), 1);
  ToolRailButton* zoom = two.rows().back().front();
  EXPECT_EQ(zoom->tool(), NavigationTool::zoom);
  EXPECT_EQ(zoom->mapTo(&two, QPoint()).x(),
            two.button(NavigationTool::move)->mapTo(&two, QPoint()).x());
  // Rows 10 points apart, the first 16 points down, buttons 8 apart in a row.
  EXPECT_EQ(two.button(NavigationTool::move)->mapTo(&two, QPoint()).y(), 16);
  EXPECT_EQ(two.button(NavigationTool::lasso)->mapTo(&two, QPoint()).y(), 16 + 36 + 10);
  EXPECT_EQ(two.button(NavigationTool::marquee)->mapTo(&two, QPoint()).x() -
                two.button(NavigationTool::move)->mapTo(&two, QPoint()).x(),
            36 + 8);
  // The colour swatches' square closes the stack, 12 points above its foot.
  const QWidget& slot = two.colorControlsSlot();
  EXPECT_EQ(slot.size(), QSize(36, 36));
  EXPECT_EQ(two.sizeHint().height() - (slot.mapTo(&two, QPoint()).y() + 36), 12);
  // Top margin 16, buttons 540, gaps 140, then 10 + 8 before the swatches, the swatches 36 and the
  // foot 12: 762 in total.
  EXPECT_EQ(one.sizeHint().height(), 16 + 15 * 36 + 14 * 10 + 10 + 8 + 36 + 12);
}

TEST_F(ToolRailTest, TheRailTakesTwoColumnsWhenOneDoesNotFitAndBackAgain) {
  EditorSession session;
  // Inside a window of its own, so that only the rail's height decides.
  QWidget host;
  host.resize(200, 1200);
  // The host owns the rail as its child and deletes it.
  ToolRail& rail = *new ToolRail(session, &host);
  // The height at which one column just fits; the steps below go to either side of it.
  const int natural = rail.singleColumn().sizeHint().height();
  rail.resize(56, natural);
  host.show();
  EXPECT_EQ(rail.columns(), 1);
  EXPECT_EQ(rail.width(), 56);
  // One point less is enough to switch. The rail then sets its own width to 92, so later resizes
  // pass on the current width.
  rail.resize(rail.width(), natural - 1);
  EXPECT_EQ(rail.columns(), 2);
  EXPECT_EQ(rail.width(), 92);
  EXPECT_TRUE(rail.scrollView().isVisible());
  // The two columns live in a scroll view whose bar stays hidden, even though the content can
  // scroll.
  EXPECT_FALSE(rail.scrollView().verticalScrollBar()->isVisible());
  EXPECT_EQ(rail.scrollView().height(), natural - 1);
  rail.resize(rail.width(), 300);
  EXPECT_TRUE(rail.scrollView().bouncesVertically()) << "too short for the two columns: it scrolls";
  // Growing again must restore the single column and also bring the width back from 92 to 56.
  rail.resize(rail.width(), natural + 40);
  EXPECT_EQ(rail.columns(), 1);
  EXPECT_EQ(rail.width(), 56);
  EXPECT_EQ(rail.singleColumn().y(), 0) << "at the top";

  // In the window: the rail stands left of the canvas, and shows the two
  // columns at the window's first height, shorter than the one column.
  RailWindow w;
  EXPECT_TRUE(w.rail().isVisible());
  EXPECT_LT(w.rail().mapTo(&w.window, QPoint()).x(), w.canvas().mapTo(&w.window, QPoint()).x());
  // Worked out from the height the rail really gets, so the check does not depend on the window's
  // starting size.
  EXPECT_EQ(w.rail().columns(), w.rail().height() >= natural ? 1 : 2);
}

TEST_F(ToolRailTest, TheHighlightFollowsTheToolChosenByClickKeyOrPalette) {
  RailWindow w;
  // Looks up the shown stack on each call, because the rail may swap stacks during the test.
  const auto shown = [&] { return highlighted(w.rail().shownStack()); };
  EXPECT_EQ(shown(), QList<NavigationTool>{NavigationTool::move});

  w.click(NavigationTool::hand);
  EXPECT_EQ(w.tool(), NavigationTool::hand);
  EXPECT_EQ(shown(), QList<NavigationTool>{NavigationTool::hand});
  // Clicking the current tool again changes nothing.
  w.click(NavigationTool::hand);
  EXPECT_EQ(shown(), QList<NavigationTool>{NavigationTool::hand});

  QTest::keyClick(&w.canvas(), Qt::Key_Z);
  EXPECT_EQ(w.tool(), NavigationTool::zoom);
  EXPECT_EQ(shown(), QList<NavigationTool>{NavigationTool::zoom});

  // If no entry had this id nothing would run, and the check after the loop would still find the
  // zoom tool.
  for (const CommandPaletteEntry& entry : CommandPaletteModel::toolEntries(w.session()))
    if (entry.id == QStringLiteral("Tool › Polygonal Lasso"))
      entry.perform();
  EXPECT_EQ(shown(), QList<NavigationTool>{NavigationTool::lasso});
  // The entry sets the lasso's kind as well as the tool, and the button's icon follows the kind.
  EXPECT_EQ(w.rail().shownStack().button(NavigationTool::lasso)->icon().drawn,
            ToolRailIcon::Drawn::polygonalLasso);
  // Both stacks follow, whichever shows.
  EXPECT_EQ(highlighted(w.rail().singleColumn()), QList<NavigationTool>{NavigationTool::lasso});
  EXPECT_EQ(highlighted(w.rail().doubleColumn()), QList<NavigationTool>{NavigationTool::lasso});

  // A refused switch keeps the highlight where the session keeps the tool.
  w.session().busyState().setProjectBusy(true);
  w.click(NavigationTool::crop);
  EXPECT_EQ(shown(), QList<NavigationTool>{NavigationTool::lasso});
  // A plain checkable Qt button checks itself when clicked, so the refused click must leave this
  // one checkable yet unchecked.
  EXPECT_TRUE(w.rail().shownStack().button(NavigationTool::crop)->isCheckable());
  EXPECT_FALSE(w.rail().shownStack().button(NavigationTool::crop)->isChecked());
  w.session().busyState().setProjectBusy(false);

  // The idle tool has no button, so none shows as current.
  w.session().toolSettings().setTool(NavigationTool::idle);
  EXPECT_TRUE(shown().isEmpty());
  // Asking for a tool that has no button gives null, so callers must check for it.
  EXPECT_EQ(w.rail().shownStack().button(NavigationTool::idle), nullptr);
}

TEST_F(ToolRailTest, ButtonsNameTheirToolAndShowTheirMode) {
  RailWindow w;
  const ToolRailStack& stack = w.rail().shownStack();
  for (ToolRailButton* button : stack.buttons()) {
    SCOPED_TRACE(rawValue(button->tool()).toStdString());
    EXPECT_EQ(button->toolTip(), title(button->tool()));
    EXPECT_EQ(button->accessibleName(), title(button->tool()));
    EXPECT_EQ(button->size(), QSize(36, 36));
    // The hand is the one icon drawn mirrored.
    EXPECT_EQ(button->icon().mirrored, button->tool() == NavigationTool::hand);
    // An icon is either a bundled symbol or a drawn one; an empty symbol name means drawn, so
    // there is nothing to look up.
    if (!button->icon().symbol.isEmpty()) {
      EXPECT_TRUE(hasBundledSymbol(button->icon().symbol)) << button->icon().symbol.toStdString();
    }
  }
  // This tooltip carries a hint about its modifier as well as the name and key.
  EXPECT_EQ(stack.button(NavigationTool::cloneStamp)->toolTip(),
            QStringLiteral("Clone Stamp (S) · Alt-click sets the source"));

  ToolSettingsController& tools = w.session().toolSettings();
  using D = ToolRailIcon::Drawn;
  struct Case {
    const char* name;
    // Puts the settings in the state whose icon is then read from the tool's button.
    std::function<void()> set;
    NavigationTool tool;
    QString symbol;
    D drawn;
  };
  // The settings carry over from case to case, so the order matters. The polygonal marquee follows
  // the ellipse and the ellipse lasso follows the polygonal one: falling back to the rectangle and
  // the freehand icon is then a visible change, not a leftover.
  const Case cases[] = {
      {"rectangle marquee", [&] { tools.setMarqueeKind(LassoKind::rectangle); },
       NavigationTool::marquee, "rectangle.dashed", D::none},
      {"ellipse marquee", [&] { tools.setMarqueeKind(LassoKind::ellipse); },
       NavigationTool::marquee, "circle.dashed", D::none},
      {"a polygonal marquee kind is still a rectangle",
       [&] { tools.setMarqueeKind(LassoKind::polygonal); }, NavigationTool::marquee,
       "rectangle.dashed", D::none},
      {"freehand lasso", [&] { tools.setLassoKind(LassoKind::freehand); }, NavigationTool::lasso,
       "lasso", D::none},
      {"polygonal lasso", [&] { tools.setLassoKind(LassoKind::polygonal); }, NavigationTool::lasso,
       "", D::polygonalLasso},
      {"ellipse lasso kind", [&] { tools.setLassoKind(LassoKind::ellipse); }, NavigationTool::lasso,
       "lasso", D::none},
      {"magic wand", [&] { tools.setWandMode(WandMode::wand); }, NavigationTool::wand,
       "wand.and.stars", D::none},
      {"object selection", [&] { tools.setWandMode(WandMode::object); }, NavigationTool::wand, "",
       D::objectSelection},
      {"brush", [&] { tools.setBrushMode(BrushToolMode::paint); }, NavigationTool::brush,
       "paintbrush.pointed", D::none},
      {"eraser", [&] { tools.setBrushMode(BrushToolMode::erase); }, NavigationTool::brush, "eraser",
       D::none},
      {"clone stamp", [] {}, NavigationTool::cloneStamp, "", D::cloneStamp},
      {"gradient", [] {}, NavigationTool::gradient, "", D::gradient},
      {"hand", [] {}, NavigationTool::hand, "hand.raised", D::none},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.set();
    // Read straight after the setter with no wait, so the button has to update at once.
    const ToolRailIcon& icon = stack.button(c.tool)->icon();
    EXPECT_EQ(icon.symbol, c.symbol);
    EXPECT_EQ(icon.drawn, c.drawn);
  }
}

TEST_F(ToolRailTest, SymbolsAreDrawnAtTheScreensPixelRatioAndIconsOnTheirGrid) {
  // Every symbol a button can show, drawn in its ink at ratios 1 and 2.
  for (const char* name :
       {"arrow.up.left.and.arrow.down.right", "rectangle.dashed", "circle.dashed", "lasso",
        "wand.and.stars", "crop", "paintbrush.pointed", "eraser", "bandage", "drop",
        "square.on.circle", "textformat", "eyedropper", "hand.raised", "magnifyingglass"}) {
    SCOPED_TRACE(name);
    for (const double ratio : {1.0, 2.0}) {
      const QImage image = bundledSymbolImage(QString::fromLatin1(name), 20, ratio, Qt::white);
      ASSERT_FALSE(image.isNull());
      // The size is in points: 20 points make 20 pixels at ratio 1 and 40 at ratio 2.
      EXPECT_EQ(image.width(), 20 * ratio);
      EXPECT_DOUBLE_EQ(image.devicePixelRatio(), ratio);
      const int column = firstInkedColumn(image);
      // A blank image gives -1 and stops here, before the column is used to read pixels.
      ASSERT_GE(column, 0);
      // The ink is the colour asked for.
      for (int y = 0; y < image.height(); ++y)
        if (image.pixelColor(column, y).alpha() > 64) {
          // Alpha is masked off because an edge pixel may be partly transparent; its colour must
          // still be pure white.
          EXPECT_EQ(image.pixelColor(column, y).rgb() & 0xffffff, 0xffffffu);
          break;
        }
    }
  }
  // An unknown name, a name that contains a path and a size that is not a number each give a null
  // image.
  EXPECT_TRUE(bundledSymbolImage(QStringLiteral("no.such.symbol"), 20, 1, Qt::white).isNull());
  EXPECT_TRUE(bundledSymbolImage(QStringLiteral("../translations/x"), 20, 1, Qt::white).isNull());
  EXPECT_TRUE(bundledSymbolImage(QStringLiteral("lasso"), std::nan(""), 1, Qt::white).isNull());

  // The drawn icons at ten times the rail's 18-point frame: the polygonal
  // outline starts 1.2 units in (less half its 1.4-unit line), the object
  // icon's corner marks 2 units in (less half of 1.6).
  struct Case {
    const char* name;
    void (*paint)(QPainter&, const QRectF&, const QColor&);
    int firstColumn;
  };
  // With 10 pixels to the unit the expected columns are (1.2 - 0.7) × 10 = 5 and (2 - 0.8) × 10 =
  // 12.
  const Case icons[] = {{"polygonal lasso", paintPolygonalLassoToolIcon, 5},
                        {"object selection", paintObjectSelectionToolIcon, 12}};
  for (const Case& c : icons) {
    SCOPED_TRACE(c.name);
    QImage image(180, 180, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    c.paint(painter, QRectF(0, 0, 180, 180), Qt::black);
    // Painting has to end before the image is read, so that the strokes are in its pixels.
    painter.end();
    // Antialiasing can move the first column over the threshold by a pixel.
    EXPECT_NEAR(firstInkedColumn(image), c.firstColumn, 1);
  }
  // The dithered ramp: the first column never set, the last always, and
  // each half of the row roughly as dark as the ramp there.
  const GradientIconPattern& pattern = gradientIconPattern();
  int left = 0;
  int right = 0;
  for (const auto& row : pattern) {
    EXPECT_FALSE(row[0]);
    EXPECT_TRUE(row[15]);
    for (int column = 0; column < 16; ++column)
      (column < 8 ? left : right) += row[column];
  }
  // The ramp at column c is c / 15. Columns 0 to 7 average 3.5 / 15, about 30 of 128 cells;
  // columns 8 to 15 average 11.5 / 15, about 98.
  EXPECT_NEAR(left, 16 * 8 * (3.5 / 15), 8);
  EXPECT_NEAR(right, 16 * 8 * (11.5 / 15), 8);
}

TEST_F(ToolRailTest, ToolKeysComeFromTheShortcutTableOnTheCanvasAndTheLayerList) {
  RailWindow w;
  CanvasView& canvas = w.canvas();
  // E and B choose the same tool in different modes, so the mode and the icon are checked as well
  // as the tool.
  QTest::keyClick(&canvas, Qt::Key_E);
  EXPECT_EQ(w.tool(), NavigationTool::brush);
  EXPECT_EQ(w.session().toolSettings().brushMode(), BrushToolMode::erase);
  EXPECT_EQ(w.rail().shownStack().button(NavigationTool::brush)->icon().symbol,
            QStringLiteral("eraser"));
  QTest::keyClick(&canvas, Qt::Key_B);
  EXPECT_EQ(w.session().toolSettings().brushMode(), BrushToolMode::paint);

  struct Case {
    const char* name;
    Qt::Key key;
    NavigationTool tool;
  };
  // Each key chooses a tool other than the one before it, so a key that did nothing would fail its
  // case.
  const Case keys[] = {
      {"V", Qt::Key_V, NavigationTool::move},       {"M", Qt::Key_M, NavigationTool::marquee},
      {"L", Qt::Key_L, NavigationTool::lasso},      {"W", Qt::Key_W, NavigationTool::wand},
      {"C", Qt::Key_C, NavigationTool::crop},       {"J", Qt::Key_J, NavigationTool::spotHealing},
      {"S", Qt::Key_S, NavigationTool::cloneStamp}, {"R", Qt::Key_R, NavigationTool::blur},
      {"G", Qt::Key_G, NavigationTool::gradient},   {"U", Qt::Key_U, NavigationTool::shape},
      {"T", Qt::Key_T, NavigationTool::type},       {"I", Qt::Key_I, NavigationTool::eyedropper},
      {"H", Qt::Key_H, NavigationTool::hand},       {"Z", Qt::Key_Z, NavigationTool::zoom},
      {"A", Qt::Key_A, NavigationTool::idle}};
  for (const Case& c : keys) {
    SCOPED_TRACE(c.name);
    QTest::keyClick(&canvas, c.key);
    EXPECT_EQ(w.tool(), c.tool);
  }

  // A held M does not choose the marquee again on every repeat.
  w.session().toolSettings().selectTool(NavigationTool::move);
  // Built by hand because keyClick sends fresh presses; the last argument marks the event as an
  // auto-repeat.
  QKeyEvent repeat(QEvent::KeyPress, Qt::Key_M, Qt::NoModifier, QStringLiteral("m"), true);
  QApplication::sendEvent(&canvas, &repeat);
  EXPECT_EQ(w.tool(), NavigationTool::move);
  // Shift-U with the shape tool cycles the shape; with another tool it chooses the shape tool.
  QTest::keyClick(&canvas, Qt::Key_U, Qt::ShiftModifier);
  EXPECT_EQ(w.tool(), NavigationTool::shape);
  // Read after the first Shift-U, which chose the tool, so that the second one alone has to change
  // the kind.
  const ShapeKind kind = w.session().toolSettings().shapeKind();
  QTest::keyClick(&canvas, Qt::Key_U, Qt::ShiftModifier);
  EXPECT_NE(w.session().toolSettings().shapeKind(), kind);
  // Tab steps the tool's mode.
  w.session().toolSettings().selectTool(NavigationTool::wand);
  QTest::keyClick(&canvas, Qt::Key_Tab);
  EXPECT_EQ(w.session().toolSettings().wandMode(), WandMode::object);

  // The layer list takes the same keys.
  QWidget& list = w.content().layersPanel().list();
  QTest::keyClick(&list, Qt::Key_H);
  EXPECT_EQ(w.tool(), NavigationTool::hand);

  // With the brush moved to Q, B chooses nothing and Q chooses the brush.
  ShortcutSettings& shortcuts = ShortcutSettings::shared();
  ShortcutSettings::Overrides rebound;
  // An override is found by its group and its title joined with a colon; the 0 stands for no
  // modifiers.
  rebound.insert(QStringLiteral("Canvas & Layers:Brush tool"),
                 ShortcutChord(QStringLiteral("q"), 0));
  shortcuts.setOverrides(rebound);
  QTest::keyClick(&canvas, Qt::Key_B);
  // The hand is still the tool chosen from the layer list, so the old key must fall through in
  // both places.
  EXPECT_EQ(w.tool(), NavigationTool::hand);
  QTest::keyClick(&list, Qt::Key_B);
  EXPECT_EQ(w.tool(), NavigationTool::hand);
  QTest::keyClick(&canvas, Qt::Key_Q);
  EXPECT_EQ(w.tool(), NavigationTool::brush);
  shortcuts.setOverrides({});

  // With Levels open letters choose nothing.
  w.session().adjustmentEdits().setLevels(std::make_shared<LevelsEdit>());
  QTest::keyClick(&canvas, Qt::Key_V);
  EXPECT_EQ(w.tool(), NavigationTool::brush);
  // Closes the edit, which ends the hold on the keys.
  w.session().adjustmentEdits().setLevels(nullptr);
}

TEST_F(ToolRailTest, ToolKeysWorkAfterARailClickAndWithNothingFocused) {
  RailWindow w;
  // Key events without a target widget depend on an active window, so the test waits until the
  // window is one.
  QApplication::setActiveWindow(&w.window);
  ASSERT_TRUE(QTest::qWaitForWindowActive(&w.window));
  // A key goes where Qt delivers it: the focused view, else the window.
  const auto press = [](Qt::Key key) { QTest::keyClick(static_cast<QWidget*>(nullptr), key); };

  // A tall window shows one column, a short one two in their scroll view.
  for (const int height : {1300, 420}) {
    SCOPED_TRACE(height);
    w.window.resize(w.window.width(), height);
    // Lets the layout pass the new height down to the rail before a button is clicked.
    waitUntil([&] { return w.rail().height() <= height; });
    // The canvas takes the keyboard first. If the rail click stole the focus, B would no longer
    // reach the canvas.
    w.canvas().setFocus();
    w.click(NavigationTool::hand);
    // Confirms that the click worked, so that the change to the brush must come from the key.
    ASSERT_EQ(w.tool(), NavigationTool::hand);
    press(Qt::Key_B);
    EXPECT_EQ(w.tool(), NavigationTool::brush) << "the rail took the keyboard";
  }
  EXPECT_EQ(w.rail().columns(), 2);

  // Right after launch nothing in the window has the keyboard.
  if (QWidget* focused = QApplication::focusWidget())
    focused->clearFocus();
  // Without this check the keys below might still reach a focused view and prove nothing about the
  // window's own handling.
  ASSERT_EQ(QApplication::focusWidget(), nullptr);
  press(Qt::Key_V);
  EXPECT_EQ(w.tool(), NavigationTool::move);
  press(Qt::Key_E);
  EXPECT_EQ(w.tool(), NavigationTool::brush);
  EXPECT_EQ(w.session().toolSettings().brushMode(), BrushToolMode::erase);

  // A text field keeps its letters.
  QLineEdit* field = nullptr;
  // Takes the first field that can be typed in; which one it is does not matter.
  for (QLineEdit* candidate : w.window.findChildren<QLineEdit*>())
    if (!field && candidate->isVisible() && candidate->isEnabled() && !candidate->isReadOnly())
      field = candidate;
  ASSERT_TRUE(field);
  field->setFocus();
  ASSERT_EQ(QApplication::focusWidget(), field);
  press(Qt::Key_V);
  // The brush chosen by E stays, so V went to the field as text.
  EXPECT_EQ(w.tool(), NavigationTool::brush);
}

TEST_F(ToolRailTest, TheHandAndSpacePanByTheDragWithTheClosedHandHeld) {
  RailWindow w;
  w.click(NavigationTool::hand);
  // A copy taken before the press, since the later checks measure the travel from here.
  const QSizeF pan = w.viewport().pan;
  QTest::mousePress(&w.canvas(), Qt::LeftButton, {}, QPoint(300, 200));
  EXPECT_EQ(w.pointer().lastRoute(), PointerRoute::pan);
  EXPECT_EQ(w.canvas().cursor().shape(), Qt::ClosedHandCursor);
  QTest::mouseMove(&w.canvas(), QPoint(320, 210));
  QTest::mouseMove(&w.canvas(), QPoint(340, 230));
  // The pan follows the whole travel from the press, (340 - 300, 230 - 200), however many moves it
  // took.
  EXPECT_EQ(w.viewport().pan, pan + QSizeF(40, 30));
  // A pan by hand releases the view from fitting the window.
  EXPECT_FALSE(w.viewport().followsFit);
  EXPECT_EQ(w.canvas().cursor().shape(), Qt::ClosedHandCursor);
  QTest::mouseRelease(&w.canvas(), Qt::LeftButton, {}, QPoint(340, 230));
  EXPECT_FALSE(w.pointer().hasGesture());
  EXPECT_EQ(w.canvas().cursor().shape(), Qt::OpenHandCursor);

  // Space turns the brush into the hand: the press pans and paints nothing.
  w.click(NavigationTool::brush);
  // A full copy, so that any stroke painted by the drag would show up as a difference.
  const CanvasDocument before = *w.session().document();
  // Pressed and not clicked: Space has to stay down for the whole drag.
  QTest::keyPress(&w.canvas(), Qt::Key_Space);
  EXPECT_EQ(w.canvas().cursor().shape(), Qt::OpenHandCursor);
  const QSizeF start = w.viewport().pan;
  w.drag(QPoint(200, 200), {QPoint(150, 180)});
  EXPECT_EQ(w.pointer().lastRoute(), PointerRoute::pan);
  EXPECT_EQ(w.viewport().pan, start + QSizeF(-50, -20));
  QTest::keyRelease(&w.canvas(), Qt::Key_Space);
  EXPECT_EQ(*w.session().document(), before);
  EXPECT_FALSE(w.pointer().hasGesture());

  // Escape mid-pan ends it where it is; later moves pan no more.
  w.click(NavigationTool::hand);
  // The button stays down through the Escape, so the moves after it belong to a press that has
  // already ended.
  QTest::mousePress(&w.canvas(), Qt::LeftButton, {}, QPoint(300, 200));
  QTest::mouseMove(&w.canvas(), QPoint(310, 200));
  QTest::keyClick(&w.canvas(), Qt::Key_Escape);
  EXPECT_FALSE(w.pointer().hasGesture());
  EXPECT_EQ(w.canvas().cursor().shape(), Qt::OpenHandCursor);
  const QSizeF stopped = w.viewport().pan;
  QTest::mouseMove(&w.canvas(), QPoint(330, 200));
  QTest::mouseRelease(&w.canvas(), Qt::LeftButton, {}, QPoint(330, 200));
  // Had the pan gone on, the move to x = 330 would have added another 20 points.
  EXPECT_EQ(w.viewport().pan, stopped);
}

TEST_F(ToolRailTest, TheZoomToolClicksByTwoAboutThePointAndScrubsSmoothly) {
  RailWindow w;
  QTest::keyClick(&w.canvas(), Qt::Key_Z);
  const QPoint at(250, 180);
  // The document point under the pointer at the start; zooming must keep it there in each step.
  const QPointF under = w.documentPoint(at);
  struct Step {
    const char* name;
    Qt::KeyboardModifiers modifiers;
    std::initializer_list<QPoint> path;
    // The zoom after the step, which is where the next step starts.
    double zoom;
  };
  // The steps build on each other: 1, 2, 1, 2, 4, 2, 8, 8. A scrub multiplies the press's zoom by
  // 2 to the power of travel / 100, so 200 points turn 2 into 8. In the last step the travel is 0
  // again, which keeps 8; had it counted as a click, the result would be 16.
  const Step steps[] = {
      {"a click doubles", Qt::NoModifier, {}, 2},
      {"an Alt-click halves", Qt::AltModifier, {}, 1},
      {"2 points of travel is still a click", Qt::NoModifier, {at + QPoint(2, 0)}, 2},
      {"100 points right double the press's zoom", Qt::NoModifier, {at + QPoint(100, 0)}, 4},
      {"100 points left halve it", Qt::NoModifier, {at + QPoint(-100, 0)}, 2},
      {"200 points right quadruple it, back and forth ends where it stops",
       Qt::NoModifier,
       {at + QPoint(50, 0), at + QPoint(300, 0), at + QPoint(200, 0)},
       8},
      {"once moved, coming back to the press keeps the press's zoom",
       Qt::NoModifier,
       {at + QPoint(10, 0), at},
       8},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    w.drag(at, step.path, step.modifiers);
    EXPECT_EQ(w.pointer().lastRoute(), PointerRoute::zoom);
    EXPECT_NEAR(w.viewport().zoom, step.zoom, 1e-9);
    // Maps the first point back through the new zoom and pan; it must land on the pointer again,
    // which shows that the pan is adjusted along with the zoom.
    const QPointF still = w.viewport().viewPoint(under, 800, 600);
    EXPECT_NEAR(still.x(), at.x(), 1e-6);
    EXPECT_NEAR(still.y(), at.y(), 1e-6);
    EXPECT_FALSE(w.pointer().hasGesture());
  }
}

TEST_F(ToolRailTest, TheMoveToolPicksTheLayerUnderThePointer) {
  RailWindow w;
  // With auto-select on a plain click picks a layer; Ctrl reverses that for one click.
  w.session().toolSettings().setTransformAutoSelect(true);
  w.click(NavigationTool::move);
  // B lies over A at document (350, 250).
  const QPointF onB = w.viewport().viewPoint({350, 250}, 800, 600);
  QTest::mouseClick(&w.canvas(), Qt::LeftButton, {}, onB.toPoint());
  EXPECT_EQ(w.pointer().lastRoute(), PointerRoute::move);
  // Both layers cover this point and the upper one wins, although A was active.
  EXPECT_EQ(w.session().layerSelection().activeLayerID(), idOf("B"));
  // Ctrl with auto-select on leaves the active layer.
  const QPointF onA = w.viewport().viewPoint({50, 50}, 800, 600);
  QTest::mouseClick(&w.canvas(), Qt::LeftButton, Qt::ControlModifier, onA.toPoint());
  EXPECT_EQ(w.session().layerSelection().activeLayerID(), idOf("B"));
  // Shift-Ctrl toggles the layer under the pointer into the selection.
  QTest::mouseClick(&w.canvas(), Qt::LeftButton, Qt::ControlModifier | Qt::ShiftModifier,
                    onA.toPoint());
  // A joins B in the selection instead of replacing it.
  EXPECT_EQ(w.session().layerSelection().selectedLayerIDs(), idSetOf({"A", "B"}));
  EXPECT_FALSE(w.pointer().hasGesture());
}

TEST_F(ToolRailTest, ToolsWithoutTheirEngineYetLeaveNoRecordLockOrStep) {
  RailWindow w;
  struct Case {
    NavigationTool tool;
    PointerRoute route;
  };
  // The marquee and the lasso draw outlines (SelectionToolsWindowTest), the
  // wand selects by colour (WandAndColorRangeWindowTest), the shape tool
  // makes shape layers (ShapeToolTest), the crop tool draws its frame
  // (CropAndGuidesTest).
  const Case cases[] = {
      {NavigationTool::eyedropper, PointerRoute::colorSample},
      {NavigationTool::idle, PointerRoute::idle},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(rawValue(c.tool).toStdString());
    w.session().toolSettings().selectTool(c.tool);
    // These are copies taken before the press, so the comparisons after the release see any change
    // to the document, the frame, the view or the history.
    const CanvasDocument document = *w.session().document();
    const std::optional<QRectF> crop = w.session().transform().cropRect();
    const CanvasViewport viewport = w.viewport();
    const qsizetype steps = w.session().history().past().size();
    const int depth = w.session().history().depth();
    QTest::mousePress(&w.canvas(), Qt::LeftButton, {}, QPoint(200, 150));
    EXPECT_EQ(w.pointer().lastRoute(), c.route);
    // A real drag of 60 by 40 points, so the tool cannot get by merely because the press was
    // short.
    QTest::mouseMove(&w.canvas(), QPoint(260, 190));
    // A closed hand would mean that the press had turned into a pan.
    EXPECT_NE(w.canvas().cursor().shape(), Qt::ClosedHandCursor);
    QTest::mouseRelease(&w.canvas(), Qt::LeftButton, {}, QPoint(260, 190));
    EXPECT_FALSE(w.pointer().hasGesture());
    EXPECT_FALSE(w.pointer().isDown());
    EXPECT_EQ(*w.session().document(), document);
    EXPECT_EQ(w.session().history().past().size(), steps);
    EXPECT_EQ(w.session().history().depth(), depth);
    EXPECT_EQ(w.session().transform().cropRect(), crop);
    EXPECT_EQ(w.viewport(), viewport);
    // The drafts are session state outside the document, so comparing documents would not reveal
    // one left behind.
    EXPECT_FALSE(w.session().selectionEdits().lassoDraft());
    EXPECT_FALSE(w.session().textDrafts().shapeDraft());
    EXPECT_FALSE(w.session().textDrafts().textDraft());
  }

  // Alt-click with the clone stamp sets its source and starts nothing.
  w.click(NavigationTool::cloneStamp);
  const QPoint at(200, 150);
  QTest::mouseClick(&w.canvas(), Qt::LeftButton, Qt::AltModifier, at);
  EXPECT_EQ(w.pointer().lastRoute(), PointerRoute::cloneSource);
  // Stops the test before the source is read if none was set.
  ASSERT_TRUE(w.session().toolSettings().cloneSource());
  // The source is kept in document coordinates, so it does not depend on the later zoom or pan.
  EXPECT_EQ(*w.session().toolSettings().cloneSource(), w.documentPoint(at));
}

TEST_F(ToolRailTest, PressesThatFindNothingToDoLeaveNothing) {
  RailWindow w;
  // The hand would pan at this press, so an unchanged viewport proves that the press was refused.
  w.click(NavigationTool::hand);
  struct Case {
    const char* name;
    std::function<void()> set;
    std::function<void()> unset;
  };
  const Case cases[] = {
      {"busy", [&] { w.session().busyState().setProjectBusy(true); },
       [&] { w.session().busyState().setProjectBusy(false); }},
      {"importing", [&] { w.session().imports().setImporting(true); },
       [&] { w.session().imports().setImporting(false); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.set();
    const CanvasViewport viewport = w.viewport();
    w.drag(QPoint(300, 200), {QPoint(350, 250)});
    EXPECT_EQ(w.pointer().lastRoute(), PointerRoute::none);
    EXPECT_EQ(w.viewport(), viewport);
    EXPECT_FALSE(w.pointer().hasGesture());
    // Undone inside the loop, so the next case is tested with its own state alone.
    c.unset();
  }

  // Levels open: a brush press is ignored, the hand still pans and the zoom tool zooms.
  w.session().adjustmentEdits().setLevels(std::make_shared<LevelsEdit>());
  w.session().toolSettings().setTool(NavigationTool::brush);
  w.drag(QPoint(300, 200), {QPoint(350, 250)});
  // The press has a route of its own while Levels is open, which differs from the none of a busy
  // session.
  EXPECT_EQ(w.pointer().lastRoute(), PointerRoute::levels);
  w.session().toolSettings().setTool(NavigationTool::hand);
  const QSizeF pan = w.viewport().pan;
  w.drag(QPoint(300, 200), {QPoint(310, 200)});
  EXPECT_EQ(w.viewport().pan, pan + QSizeF(10, 0));
  w.session().toolSettings().setTool(NavigationTool::zoom);
  const double zoom = w.viewport().zoom;
  // An empty path makes this a click, which doubles the zoom.
  w.drag(QPoint(300, 200), {});
  EXPECT_DOUBLE_EQ(w.viewport().zoom, zoom * 2);
  w.session().adjustmentEdits().setLevels(nullptr);

  // Without a document nothing happens at all.
  w.session().setDocument(std::nullopt);
  // The zoom tool is still chosen here, so the missing document is what stops the press.
  w.drag(QPoint(300, 200), {QPoint(350, 250)});
  EXPECT_EQ(w.pointer().lastRoute(), PointerRoute::none);
  EXPECT_FALSE(w.pointer().hasGesture());
}

TEST_F(ToolRailTest, AMarqueeDragScrollsAtTheEdgeOnlyWhileItLasts) {
  RailWindow w;
  w.click(NavigationTool::marquee);
  // Sent directly and not through drag, because the button has to stay down while the timer runs.
  QTest::mousePress(&w.canvas(), Qt::LeftButton, {}, QPoint(200, 150));
  // The marquee being drawn, as the selection tools leave it.
  LassoDraft draft;
  draft.kind = LassoKind::rectangle;
  draft.points = {w.documentPoint({200, 150})};
  // Scrolling at the edge depends on an outline being drawn, so the draft is put in place before
  // the first move.
  w.session().selectionEdits().setLassoDraft(draft);
  QTest::mouseMove(&w.canvas(), QPoint(100, 150));
  EXPECT_FALSE(w.pointer().autoscrolls()) << "away from the edges";
  QTest::mouseMove(&w.canvas(), QPoint(2, 150));
  ASSERT_TRUE(w.pointer().autoscrolls());
  const QSizeF before = w.viewport().pan;
  // The timer is fetched after the check above, since it exists only while the canvas scrolls. No
  // event loop runs between reading the pan and attaching the spy, so no tick goes uncounted.
  QSignalSpy ticks(w.pointer().autoscrollTimer(), &QTimer::timeout);
  ASSERT_TRUE(waitUntil([&] { return !ticks.isEmpty(); }));
  // 10 points into the 12-point band: 0.4 × 10 + 2 points a tick, to the right.
  EXPECT_NEAR(w.viewport().pan.width() - before.width(), 6 * ticks.size(), 1e-9);
  // At the left edge the view moves sideways alone; y = 150 is away from the top and bottom.
  EXPECT_EQ(w.viewport().pan.height(), before.height());
  // Back inside, the timer stops; at the edge again it runs until the release.
  QTest::mouseMove(&w.canvas(), QPoint(100, 150));
  EXPECT_FALSE(w.pointer().autoscrolls());
  QTest::mouseMove(&w.canvas(), QPoint(2, 150));
  EXPECT_TRUE(w.pointer().autoscrolls());
  QTest::mouseRelease(&w.canvas(), Qt::LeftButton, {}, QPoint(2, 150));
  EXPECT_FALSE(w.pointer().autoscrolls());
  // The release removes the timer altogether, where moving back inside had merely to stop the
  // scrolling.
  EXPECT_EQ(w.pointer().autoscrollTimer(), nullptr);
  // Clears the finished marquee before the lasso part puts in its own draft.
  w.session().selectionEdits().setLassoDraft(std::nullopt);

  // A polygonal lasso's rubber band follows the drag.
  w.session().toolSettings().setLassoKind(LassoKind::polygonal);
  w.click(NavigationTool::lasso);
  draft.kind = LassoKind::polygonal;
  // The draft already has its first corner, so the drag continues an outline that is under way.
  w.session().selectionEdits().setLassoDraft(draft);
  w.drag(QPoint(200, 150), {QPoint(240, 170)});
  ASSERT_TRUE(w.session().selectionEdits().lassoDraft());
  // Converted with the view as it is now, after the earlier scrolling, which is also the view the
  // drag used.
  EXPECT_EQ(w.session().selectionEdits().lassoDraft()->cursor, w.documentPoint({240, 170}));
}

TEST_F(ToolRailTest, ThePenTakesTheMouseRoadWithItsPressure) {
  RailWindow w;
  w.click(NavigationTool::hand);
  // A device that reports pressure; without that capability the events would not describe a real
  // pen.
  const QPointingDevice pen(
      QStringLiteral("pen"), 7, QInputDevice::DeviceType::Stylus, QPointingDevice::PointerType::Pen,
      QInputDevice::Capability::Position | QInputDevice::Capability::Pressure, 1, 3);
  // Returns whether the canvas took the event. Calling through QObject reaches the canvas's
  // handler, because event is public there and protected in QWidget. A move names no changed
  // button, just the ones held.
  const auto send = [&](QEvent::Type type, QPointF at, double pressure, Qt::MouseButtons held) {
    QTabletEvent event(type, &pen, at, w.canvas().mapToGlobal(at), pressure, 0, 0, 0, 0, 0,
                       Qt::NoModifier, type == QEvent::TabletMove ? Qt::NoButton : Qt::LeftButton,
                       held);
    // Events start out accepted, so the flag is cleared first; otherwise the result would be true
    // even if nobody handled it.
    event.setAccepted(false);
    // Straight to the canvas's own handling of the event.
    static_cast<QObject&>(w.canvas()).event(&event);
    return event.isAccepted();
  };
  const QSizeF pan = w.viewport().pan;
  EXPECT_TRUE(send(QEvent::TabletPress, {300, 200}, 0.25, Qt::LeftButton));
  EXPECT_EQ(w.pointer().lastRoute(), PointerRoute::pan);
  EXPECT_EQ(w.pointer().lastPressure(), 0.25);
  EXPECT_TRUE(send(QEvent::TabletMove, {330, 220}, 0.75, Qt::LeftButton));
  // Each move replaces the pressure of the press, so a stroke can vary along its way.
  EXPECT_EQ(w.pointer().lastPressure(), 0.75);
  EXPECT_TRUE(send(QEvent::TabletRelease, {330, 220}, 0, Qt::NoButton));
  // The pen's travel from (300, 200) to (330, 220) pans as the mouse would.
  EXPECT_EQ(w.viewport().pan, pan + QSizeF(30, 20));
  EXPECT_FALSE(w.pointer().hasGesture());
  // A mouse press has no pressure.
  QTest::mouseClick(&w.canvas(), Qt::LeftButton, {}, QPoint(300, 200));
  // The value is empty and not 0, so a mouse press can be told from a very light pen and does not
  // keep the pen's last reading.
  EXPECT_FALSE(w.pointer().lastPressure());
}
