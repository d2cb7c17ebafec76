/*
 * Checks the texts and rows that follow the editor's state: the hint for each tool, the pixel size
 * of a selection, the status strip and the tool options bar. The widget tests build a session
 * first and then the strip or bar on it, change the session through its controllers, and read the
 * widget back at once. No refresh call stands between the two, so the widgets have to follow the
 * session by themselves. The hint and the selection size are also tested as plain functions, apart
 * from the strip.
 */
#include "model/document/CanvasDocument.h"
#include "session/core/BusyStateController.h"
#include "session/core/EditorSession.h"
#include "session/import/ImportController.h"
#include "session/layers/LayerSelectionController.h"
#include "session/selection/SelectionEditController.h"
#include "session/selection/SelectionPixelSize.h"
#include "session/tools/ToolSettingsController.h"
#include "session/view/ViewportController.h"
#include "ui/StatusStrip.h"
#include "ui/ToolOptionsBar.h"
#include "ui/chrome/ToolHint.h"
#include "ui/options/OptionRow.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QEvent>
#include <QFrame>
#include <QLocale>
#include <QPointer>

#include <gtest/gtest.h>

using namespace velmora;

namespace {

CanvasDocument statusDocumentOf(int width, int height) {
  CanvasDocument document;
  document.width = width;
  document.height = height;
  return document;
}

// Takes the document by value and returns the changed copy. QPainterPath ignores a null rectangle,
// so an empty box gives a document that has a selection whose path is empty.
CanvasDocument withSelection(CanvasDocument document, const QRectF& box) {
  QPainterPath path;
  path.addRect(box);
  document.selection = DocumentSelection{path};
  return document;
}

// The corners run around the rectangle from the start of the drag: (0, 0) to (5, 5) gives (0, 0),
// (5, 0), (5, 5), (0, 5).
LassoDraft marqueeDraft(QPointF from, QPointF to) {
  LassoDraft draft;
  draft.points = {from, QPointF(to.x(), from.y()), to, QPointF(from.x(), to.y())};
  return draft;
}

} // namespace

// Only the beginning of each hint is compared, so the wording after it may change. The shape rows
// run on as far as the Shift part, because the words before it are the same for all three kinds.
// Among the lasso kinds freehand alone has its own hint; the others ask for corners.
TEST(ToolHintTest, EachToolAndModeHasItsHint) {
  struct Case {
    NavigationTool tool;
    ToolHintModes modes;
    const char* begins;
  } cases[] = {
      {NavigationTool::move, {}, "Drag to move · Handles to resize"},
      {NavigationTool::marquee, {.marqueeKind = LassoKind::ellipse}, "Drag an ellipse"},
      {NavigationTool::marquee, {.marqueeKind = LassoKind::rectangle}, "Drag a rectangle"},
      {NavigationTool::lasso, {.lassoKind = LassoKind::freehand}, "Drag to select"},
      {NavigationTool::lasso, {.lassoKind = LassoKind::polygonal}, "Click corners"},
      {NavigationTool::lasso, {.lassoKind = LassoKind::rectangle}, "Click corners"},
      {NavigationTool::lasso, {.lassoKind = LassoKind::ellipse}, "Click corners"},
      {NavigationTool::wand, {.wandMode = WandMode::object}, "Click an object"},
      {NavigationTool::wand, {.wandMode = WandMode::wand}, "Click to select similar colors"},
      {NavigationTool::crop, {}, "Drag to crop · Enter apply"},
      {NavigationTool::brush, {.brushMode = BrushToolMode::erase}, "Drag to erase"},
      {NavigationTool::brush, {.brushMode = BrushToolMode::paint}, "Drag to paint"},
      {NavigationTool::spotHealing, {}, "Drag over blemishes to heal"},
      {NavigationTool::cloneStamp, {}, "Alt-click to set the source"},
      {NavigationTool::blur, {.blurMode = BlurToolMode::blur}, "Drag to soften"},
      {NavigationTool::blur, {.blurMode = BlurToolMode::smudge}, "Drag to smudge"},
      {NavigationTool::blur, {.blurMode = BlurToolMode::liquify}, "Drag to push pixels"},
      {NavigationTool::gradient, {}, "Drag to draw · Drag ends to adjust"},
      {NavigationTool::shape,
       {.shapeKind = ShapeKind::line},
       "Drag to draw a shape on a new layer · Shift 45°"},
      {NavigationTool::shape,
       {.shapeKind = ShapeKind::rectangle},
       "Drag to draw a shape on a new layer · Shift square"},
      {NavigationTool::shape,
       {.shapeKind = ShapeKind::ellipse},
       "Drag to draw a shape on a new layer · Shift circle"},
      {NavigationTool::type, {}, "Drag a text box"},
      {NavigationTool::eyedropper, {}, "Click or drag to pick the foreground color"},
      {NavigationTool::zoom, {}, "Click to zoom in"},
      {NavigationTool::hand, {}, "Drag to pan · Pinch to zoom"},
      {NavigationTool::idle, {}, "No tool selected"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.begins);
    EXPECT_TRUE(
        QString::fromUtf8(englishToolHint(c.tool, c.modes)).startsWith(QString::fromUtf8(c.begins)))
        << englishToolHint(c.tool, c.modes);
  }
  // A mode counts only for its own tool.
  EXPECT_STREQ(englishToolHint(NavigationTool::crop, {.marqueeKind = LassoKind::ellipse}),
               englishToolHint(NavigationTool::crop, {}));
  EXPECT_STRNE(englishToolHint(NavigationTool::eyedropper, {}),
               englishToolHint(NavigationTool::zoom, {}));
}

TEST(SelectionPixelSizeTest, DraftOrSelectionCutToTheCanvasInWholePixels) {
  // A marquee drag is rounded, a selection is widened. The drag from y 4 to 20.4 is 16 high, where
  // widening would give 17. The selection from x 10.5 to 30.5 covers pixels 10 to 31, so 21, and
  // from y 10.5 to 19.7 covers 10 to 20, so 10. Cutting to the canvas comes on top: x from -10 to
  // 40 leaves 40, and y from 70 to 120 leaves 10 of the 80 rows.
  struct Case {
    const char* name;
    std::optional<CanvasDocument> document;
    std::optional<LassoDraft> draft;
    // Tells whether the draft is a marquee. Its points cannot, since a lasso draft may have four
    // points too, and then the size comes from the selection.
    bool marquee;
    std::optional<QSize> expected;
  } cases[] = {
      {"no document", std::nullopt, marqueeDraft({0, 0}, {5, 5}), true, std::nullopt},
      {"no selection", statusDocumentOf(100, 80), std::nullopt, true, std::nullopt},
      {"a marquee drag, rounded", statusDocumentOf(100, 80), marqueeDraft({10.2, 4}, {60.7, 20.4}),
       true, QSize(51, 16)},
      {"four lasso points are no marquee", withSelection(statusDocumentOf(100, 80), {1, 1, 2, 2}),
       marqueeDraft({0, 0}, {50, 50}), false, QSize(2, 2)},
      {"widened to whole pixels", withSelection(statusDocumentOf(100, 80), {10.5, 10.5, 20, 9.2}),
       std::nullopt, true, QSize(21, 10)},
      {"cut to the canvas", withSelection(statusDocumentOf(100, 80), {-10, 70, 50, 50}),
       std::nullopt, false, QSize(40, 10)},
      {"wholly outside", withSelection(statusDocumentOf(100, 80), {200, 10, 5, 5}), std::nullopt,
       false, std::nullopt},
      {"an empty path", withSelection(statusDocumentOf(100, 80), {}), std::nullopt, false,
       std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(selectionPixelSize(c.document, c.draft, c.marquee), c.expected);
  }
}

TEST(StatusStripTest, TheLeftSideTellsTheDocumentsState) {
  // The C locale writes 4000 without a thousands separator, so the expected texts hold on any
  // machine.
  QLocale::setDefault(QLocale::c());
  EditorSession session;
  StatusStrip strip(session);
  EXPECT_EQ(strip.leftTexts(), QStringList{QStringLiteral("Ready when you are")});
  EXPECT_EQ(strip.rightText(),
            QString::fromUtf8(englishToolHint(session.toolSettings().tool(), {})));

  session.setDocument(statusDocumentOf(4000, 3000));
  // The zoom is changed on a local copy, so it reaches the session only through setViewport.
  CanvasViewport viewport = session.viewport().viewport();
  viewport.zoom = 0.25;
  session.viewport().setViewport(viewport);
  EXPECT_EQ(strip.leftTexts(),
            (QStringList{QStringLiteral("25%"), QString::fromUtf8("4000 × 3000 px"),
                         QString::fromUtf8("sRGB · Transparent")}));

  session.toolSettings().setTool(NavigationTool::marquee);
  // The marquee tool is chosen before this, as four points drawn with the lasso are not measured.
  // 199.6 by 150.2 rounds to 200 by 150.
  session.selectionEdits().setLassoDraft(marqueeDraft({0, 0}, {199.6, 150.2}));
  // On a list that is too short, value gives an empty string, so a missing entry fails the
  // comparison without stopping the test.
  EXPECT_EQ(strip.leftTexts().value(2), QString::fromUtf8("Selection 200 × 150 px"));
  // The draft goes first, so that the sizes below come from the document's selection. The box from
  // 3900 to 4200 and from 2900 to 3200 is cut at 4000 and 3000, which leaves 100 by 100.
  session.selectionEdits().setLassoDraft(std::nullopt);
  session.setDocument(withSelection(statusDocumentOf(4000, 3000), {3900, 2900, 300, 300}));
  EXPECT_EQ(strip.leftTexts().value(2), QString::fromUtf8("Selection 100 × 100 px"));
  session.setDocument(withSelection(statusDocumentOf(4000, 3000), {5000, 10, 30, 30}));
  EXPECT_EQ(strip.leftTexts().size(), 3) << "a selection outside the canvas shows no size";
}

TEST(StatusStripTest, BusyAndImportingComeBeforeTheHint) {
  EditorSession session;
  StatusStrip strip(session);
  session.toolSettings().setTool(NavigationTool::marquee);
  EXPECT_TRUE(strip.rightText().startsWith(QStringLiteral("Drag a rectangle")));
  session.toolSettings().setMarqueeKind(LassoKind::ellipse);
  EXPECT_TRUE(strip.rightText().startsWith(QStringLiteral("Drag an ellipse")));
  EXPECT_FALSE(strip.showsBusyIndicator());

  session.imports().setImporting(true);
  EXPECT_EQ(strip.rightText(), QString::fromUtf8("Importing images…"));
  EXPECT_TRUE(strip.showsBusyIndicator());
  // Busy outranks importing, so ending the import while busy changes nothing. Once both flags are
  // off, the hint is back with the ellipse chosen earlier.
  session.busyState().setShowsBusy(true);
  EXPECT_EQ(strip.rightText(), QString::fromUtf8("Working…"));
  session.imports().setImporting(false);
  EXPECT_EQ(strip.rightText(), QString::fromUtf8("Working…"));
  session.busyState().setShowsBusy(false);
  EXPECT_TRUE(strip.rightText().startsWith(QStringLiteral("Drag an ellipse")));
  EXPECT_FALSE(strip.showsBusyIndicator());
}

TEST(ToolOptionsBarTest, EveryToolShowsExactlyOneRow) {
  using Row = ToolOptionsBar::Row;
  struct Case {
    NavigationTool tool;
    Row row;
  } cases[] = {
      {NavigationTool::move, Row::transformInspector},
      {NavigationTool::marquee, Row::lassoControls},
      {NavigationTool::lasso, Row::lassoControls},
      {NavigationTool::wand, Row::lassoControls},
      {NavigationTool::crop, Row::cropControls},
      {NavigationTool::brush, Row::brushControls},
      {NavigationTool::spotHealing, Row::brushControls},
      {NavigationTool::cloneStamp, Row::brushControls},
      {NavigationTool::blur, Row::brushControls},
      {NavigationTool::gradient, Row::gradientControls},
      {NavigationTool::shape, Row::shapeControls},
      {NavigationTool::type, Row::typeControls},
      {NavigationTool::eyedropper, Row::eyedropper},
      {NavigationTool::hand, Row::navigationHeader},
      {NavigationTool::zoom, Row::navigationHeader},
      {NavigationTool::idle, Row::noTool},
  };
  EditorSession session;
  ToolOptionsBar bar(session);
  for (const auto& c : cases) {
    SCOPED_TRACE(rawValue(c.tool).toStdString());
    // The static mapping is checked apart from the bar, which tells a wrong mapping from a row
    // that was not switched.
    EXPECT_EQ(ToolOptionsBar::row(c.tool), c.row);
    session.toolSettings().setTool(c.tool);
    EXPECT_EQ(bar.shownRow(), c.row);
    // A row discarded with deleteLater stays a child of the bar until its delete event is handled.
    // No event loop runs here, so those events are sent by hand before counting.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    int rows = 0;
    // Frames among the bar's children are not rows and are left out. The bar is never shown, so
    // isVisible would be false for each child; isHidden tells whether a child was hidden on
    // purpose.
    for (QWidget* child : bar.findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
      rows += !qobject_cast<QFrame*>(child) && !child->isHidden();
    EXPECT_EQ(rows, 1);
  }
}

TEST(ToolOptionsBarTest, IdleAndEyedropperRows) {
  EditorSession session;
  ToolOptionsBar bar(session);
  session.toolSettings().setTool(NavigationTool::idle);
  auto* row = qobject_cast<OptionRow*>(&bar.rowWidget());
  ASSERT_TRUE(row);
  EXPECT_EQ(row->title(), QStringLiteral("Select a tool"));
  EXPECT_FALSE(row->findChild<QCheckBox*>());
  EXPECT_EQ(row->height(), 42);

  session.toolSettings().setTool(NavigationTool::eyedropper);
  // The row is fetched again because a change of tool replaces it, and the earlier pointer must
  // not be used after that. The cast gives null for a row of another type, which the next line
  // turns into a fatal failure.
  row = qobject_cast<OptionRow*>(&bar.rowWidget());
  ASSERT_TRUE(row);
  EXPECT_EQ(row->title(), QStringLiteral("Eyedropper"));
  auto* ring = row->findChild<QCheckBox*>(QStringLiteral("sampleRing"));
  ASSERT_TRUE(ring);
  EXPECT_EQ(ring->text(), QStringLiteral("Sample Ring"));
  EXPECT_TRUE(ring->isChecked());
  // The box and the session follow each other: ticking it sets the session's flag, and setting the
  // flag from outside changes the box.
  ring->setChecked(false);
  EXPECT_FALSE(session.viewport().showsSampleRing());
  ring->setChecked(true);
  EXPECT_TRUE(session.viewport().showsSampleRing());
  session.viewport().setShowsSampleRing(false);
  EXPECT_FALSE(ring->isChecked());
}

TEST(ToolOptionsBarTest, RowsAreMadeAnewOnlyWhenTheirGroupChanges) {
  using Row = ToolOptionsBar::Row;
  // Counts the rows made by the three factories below. They belong to the class and not to one
  // bar, so they are set before the bar exists, as its constructor already makes the first row.
  int made = 0;
  for (Row row : {Row::brushControls, Row::cropControls, Row::transformInspector})
    ToolOptionsBar::setRowFactory(row, [&made](EditorSession&, QWidget* parent) {
      ++made;
      return new QWidget(parent);
    });
  EditorSession session;
  session.toolSettings().setTool(NavigationTool::brush);
  ToolOptionsBar bar(session);
  EXPECT_EQ(made, 1);
  // QPointer turns null when its widget is deleted, so the later comparisons never rest on a
  // dangling pointer.
  QPointer<QWidget> brushRow = &bar.rowWidget();
  session.toolSettings().setTool(NavigationTool::blur);
  EXPECT_EQ(&bar.rowWidget(), brushRow.data()) << "the four painting tools share one row";

  // Leaving the crop tool and choosing it again starts its row afresh.
  session.toolSettings().setTool(NavigationTool::crop);
  QPointer<QWidget> cropRow = &bar.rowWidget();
  // The eyedropper has no counting factory, so this step leaves the count at 2 and the return to
  // the crop tool makes it 3.
  session.toolSettings().setTool(NavigationTool::eyedropper);
  session.toolSettings().setTool(NavigationTool::crop);
  EXPECT_NE(&bar.rowWidget(), cropRow.data());
  EXPECT_EQ(made, 3);

  // With the move tool, another active layer makes a new inspector.
  session.toolSettings().setTool(NavigationTool::move);
  EXPECT_EQ(made, 4);
  // The tool stays the same here; the new layer alone makes the fifth row.
  session.layerSelection().setActiveLayerID(QUuid::createUuid());
  EXPECT_EQ(made, 5);
  session.toolSettings().setTool(NavigationTool::brush);
  // Choosing the brush made the sixth row. A new layer after that adds none.
  session.layerSelection().setActiveLayerID(QUuid::createUuid());
  EXPECT_EQ(made, 6) << "only the move tool's row follows the active layer";
  // The factories hold a reference to the local counter, so they have to be cleared before it goes
  // out of scope, or a bar in a later test would call them.
  for (Row row : {Row::brushControls, Row::cropControls, Row::transformInspector})
    ToolOptionsBar::setRowFactory(row, {});
}
