// The shape tool through the editor window: a drag with the rail's shape tool makes a shape layer
// as one step, Shift and Alt constrain it, Escape drops it mid-drag, and the option bar sets the
// kind, the line and the corners, and opens the colour picker on the fill.
#include "canvas/CanvasPointer.h"
#include "canvas/CanvasView.h"
#include "session/color/ColorPickerController.h"
#include "session/core/BusyStateController.h"
#include "session/core/EditorSession.h"
#include "session/history/DocumentHistory.h"
#include "session/history/UndoController.h"
#include "session/layers/LayerSelectionController.h"
#include "session/tools/ShapeController.h"
#include "session/tools/TextDraftController.h"
#include "session/tools/ToolSettingsController.h"
#include "session/transform/TransformController.h"
#include "session/view/ViewportController.h"
#include "support/EditorWindowFixture.h"
#include "ui/options/ShapeControls.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QSlider>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>

using namespace velmora;
using namespace velmora::test;

namespace {

class ShapeToolTest : public WindowTest {};

/// The placement is within `tolerance` pixels of `rect` on every side.
void expectNear(const LayerTransform& placement, const QRectF& rect, double tolerance) {
  EXPECT_NEAR(placement.origin.x(), rect.x(), tolerance);
  EXPECT_NEAR(placement.origin.y(), rect.y(), tolerance);
  EXPECT_NEAR(placement.size.width(), rect.width(), tolerance);
  EXPECT_NEAR(placement.size.height(), rect.height(), tolerance);
}

/// The editor window on a 400 × 300 white layer "A" at zoom 1, with the
/// rail's shape tool chosen.
struct ShapeWindow : EditorWindowFixture {
  ShapeWindow() : EditorWindowFixture(whiteLayerDocument(400, 300)) {
    choose(NavigationTool::shape);
  }
  ShapeControls& bar() const {
    auto* bar = window.findChild<ShapeControls*>();
    EXPECT_TRUE(bar);
    return *bar;
  }
  /// Clicks segment `index` of the bar's kind picker.
  void chooseKind(int index) const {
    auto* picker = bar().findChild<QWidget*>(QStringLiteral("shapeKind"));
    ASSERT_TRUE(picker);
    QList<QAbstractButton*> buttons = picker->findChildren<QAbstractButton*>();
    ASSERT_EQ(buttons.size(), 3);
    std::sort(buttons.begin(), buttons.end(),
              [](QAbstractButton* a, QAbstractButton* b) { return a->x() < b->x(); });
    QTest::mouseClick(buttons[index], Qt::LeftButton);
  }
  /// The left button held down and moved to document point `d` with `keys`.
  void moveWith(QPointF d, Qt::KeyboardModifiers keys) const {
    const QPointF v = viewPoint(d);
    QMouseEvent move(QEvent::MouseMove, v, canvas().mapToGlobal(v), Qt::NoButton, Qt::LeftButton,
                     keys);
    QApplication::sendEvent(&canvas(), &move);
  }
  /// A press, a move halfway, a move to `to` and the release there, all with `keys`.
  void dragWith(QPointF from, QPointF to, Qt::KeyboardModifiers keys) const {
    QTest::mousePress(&canvas(), Qt::LeftButton, keys, viewPoint(from));
    moveWith((from + to) / 2, keys);
    moveWith(to, keys);
    QTest::mouseRelease(&canvas(), Qt::LeftButton, keys, viewPoint(to));
  }
  /// Types `text` into `field` and presses Return.
  static void type(QLineEdit& field, const char* text) {
    field.setFocus();
    field.selectAll();
    QTest::keyClicks(&field, QString::fromLatin1(text));
    QTest::keyClick(&field, Qt::Key_Return);
  }
  const ImageLayer& active() const { return *session().layerSelection().activeLayer(); }
  qsizetype steps() const { return session().history().past().size(); }
  ToolSettingsController& tools() const { return session().toolSettings(); }
};

} // namespace

// Each drag with the rail's tool makes one layer of the chosen kind as one
// step named after it; the kind picker switches between them.
TEST_F(ShapeToolTest, DragsMakeRectangleEllipseAndLineLayers) {
  ShapeWindow w;
  ASSERT_EQ(w.tools().tool(), NavigationTool::shape);
  w.drag({50, 40}, {150, 90});
  EXPECT_EQ(w.canvas().pointer().lastRoute(), PointerRoute::shape);
  EXPECT_FALSE(w.session().textDrafts().shapeDraft());
  ASSERT_EQ(w.steps(), 1);
  EXPECT_EQ(w.session().history().undoName(), QStringLiteral("Rectangle"));
  EXPECT_EQ(w.active().name, QStringLiteral("Rectangle 1"));
  // A view point lands within a pixel of the document point it was made from.
  expectNear(w.active().transform, {50, 40, 100, 50}, 1);
  ASSERT_TRUE(w.active().shape);
  EXPECT_EQ(w.active().shape->image, w.active().asset->image);

  w.chooseKind(1);
  EXPECT_EQ(w.tools().shapeKind(), ShapeKind::ellipse);
  w.drag({200, 100}, {260, 140});
  EXPECT_EQ(w.active().name, QStringLiteral("Ellipse 1"));
  EXPECT_EQ(w.active().shape->style.kind, ShapeKind::ellipse);

  w.chooseKind(2);
  w.bar().styleMenu().setCurrentIndex(1);
  emit w.bar().styleMenu().activated(1);
  EXPECT_EQ(w.tools().shapeLineStyle(), ShapeLineStyle::dotted);
  w.drag({20, 200}, {220, 200});
  EXPECT_EQ(w.active().name, QStringLiteral("Line 1"));
  EXPECT_EQ(w.active().shape->style.lineStyle, ShapeLineStyle::dotted);
  EXPECT_EQ(w.steps(), 3);

  w.session().undoRedo().undo();
  EXPECT_EQ(w.session().document()->layers.size(), 3);
}

// Shift makes a square and Alt grows it about the press; Escape drops a
// shape being dragged, so the release makes nothing.
TEST_F(ShapeToolTest, ShiftAltAndEscape) {
  ShapeWindow w;
  // Corners land where the pointer is: the second shape starts 10 pixels
  // from the first one's edge, within the snapping's reach.
  w.tools().setSnapEnabled(false);
  w.dragWith({100, 100}, {140, 110}, Qt::ShiftModifier);
  expectNear(w.active().transform, {100, 100, 40, 40}, 1);
  EXPECT_EQ(w.active().transform.size.width(), w.active().transform.size.height()) << "a square";
  w.dragWith({200, 150}, {220, 160}, Qt::ShiftModifier | Qt::AltModifier);
  expectNear(w.active().transform, {180, 130, 40, 40}, 2);
  EXPECT_EQ(w.active().transform.size.width(), w.active().transform.size.height());
  EXPECT_NEAR(w.active().transform.center().x(), 200, 1) << "about the press";
  EXPECT_EQ(w.steps(), 2);

  QTest::mousePress(&w.canvas(), Qt::LeftButton, Qt::NoModifier, w.viewPoint({10, 10}));
  QTest::mouseMove(&w.canvas(), w.viewPoint({60, 60}));
  ASSERT_TRUE(w.session().textDrafts().shapeDraft());
  QTest::keyClick(&w.canvas(), Qt::Key_Escape);
  EXPECT_FALSE(w.session().textDrafts().shapeDraft());
  QTest::mouseRelease(&w.canvas(), Qt::LeftButton, Qt::NoModifier, w.viewPoint({60, 60}));
  EXPECT_EQ(w.steps(), 2);

  // Choosing a kind drops a pending draft rather than committing it.
  QTest::mousePress(&w.canvas(), Qt::LeftButton, Qt::NoModifier, w.viewPoint({10, 10}));
  QTest::mouseMove(&w.canvas(), w.viewPoint({60, 60}));
  w.chooseKind(1);
  EXPECT_FALSE(w.session().textDrafts().shapeDraft());
  QTest::mouseRelease(&w.canvas(), Qt::LeftButton, Qt::NoModifier, w.viewPoint({60, 60}));
  EXPECT_EQ(w.steps(), 2);
}

// The press and the drag place the shape's corners through the snapping the
// marquee uses: within 10 view points of a guide (or an edge) a corner lands
// on it, the snap line shows while the drag runs, and the committed layer
// keeps the snapped corner. Meta turns the snapping off.
TEST_F(ShapeToolTest, AShapesCornersSnapToGuidesUnlessMetaIsHeld) {
  struct Case {
    const char* name;
    QPointF from;
    QPointF to;
    Qt::KeyboardModifiers keys;
    /// The corners placed, where they snap; none: where the pointer was.
    std::optional<QPointF> start;
    std::optional<QPointF> end;
  };
  const Case cases[] = {
      {"the press lands on the guides' crossing", {94, 76}, {196, 146}, {}, QPointF(100, 80), {}},
      {"the drag lands on the guides' crossing", {30, 30}, {105, 86}, {}, {}, QPointF(100, 80)},
      {"Meta: the press stays off the guides", {94, 76}, {196, 146}, Qt::MetaModifier, {}, {}},
      {"Meta: the drag stays off the guides", {30, 30}, {105, 86}, Qt::MetaModifier, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ShapeWindow w;
    CanvasDocument document = *w.session().document();
    document.guides = {{QUuid::createUuid(), CanvasGuide::Axis::vertical, 100},
                       {QUuid::createUuid(), CanvasGuide::Axis::horizontal, 80}};
    w.session().setDocument(document);
    // Corners land on whole pixels.
    const auto whole = [](QPointF p) { return QPointF(std::round(p.x()), std::round(p.y())); };
    const QPointF start = c.start.value_or(whole(w.at(c.from)));
    const QPointF end = c.end.value_or(whole(w.at(c.to)));

    QTest::mousePress(&w.canvas(), Qt::LeftButton, c.keys, w.viewPoint(c.from));
    w.moveWith((c.from + c.to) / 2, c.keys);
    w.moveWith(c.to, c.keys);
    const std::optional<ShapeDraft>& draft = w.session().textDrafts().shapeDraft();
    ASSERT_TRUE(draft);
    EXPECT_EQ(draft->rect, QRectF(start, end).normalized());
    const TransformController::SnapLines& lines = w.session().transform().snapGuides;
    EXPECT_EQ(lines.xs.contains(100.0), c.end.has_value()) << "the line the corner snapped to";
    QTest::mouseRelease(&w.canvas(), Qt::LeftButton, c.keys, w.viewPoint(c.to));
    ASSERT_EQ(w.steps(), 1);
    EXPECT_EQ(w.active().transform.origin, start);
    EXPECT_EQ(w.active().transform.origin +
                  QPointF(w.active().transform.size.width(), w.active().transform.size.height()),
              end);
  }
}

// The bar shows the groups of the chosen kind, stores typed numbers by its
// rules and gives the keyboard back to the canvas on Return and Escape.
TEST_F(ShapeToolTest, TheBarShowsTheKindsSettingsAndStoresTypedNumbers) {
  ShapeWindow w;
  ShapeControls& bar = w.bar();
  // A bar's items are shown on the next turn of the event loop: hidden is what counts.
  EXPECT_FALSE(bar.rectangleGroup().isHidden());
  EXPECT_TRUE(bar.lineGroup().isHidden());
  w.chooseKind(1);
  EXPECT_TRUE(bar.rectangleGroup().isHidden()) << "an ellipse has only the kind and the fill";
  EXPECT_TRUE(bar.lineGroup().isHidden());
  EXPECT_FALSE(bar.fillSwatch().isHidden());
  w.chooseKind(2);
  EXPECT_FALSE(bar.lineGroup().isHidden());

  struct Case {
    const char* typed;
    double width;
  } const widths[] = {{"120", 120}, {"0", 1},     {"9999", 5000},
                      {"inf", 4},   {"2.5", 2.5}, {"abc", 2.5}};
  for (const Case& c : widths) {
    SCOPED_TRACE(c.typed);
    ShapeWindow::type(bar.widthField(), c.typed);
    EXPECT_DOUBLE_EQ(w.tools().shapeLineWidth(), c.width);
  }
  ShapeWindow::type(bar.widthField(), "120");
  EXPECT_EQ(bar.widthSlider().value(), 50) << "the slider stops at 50";
  bar.widthSlider().setValue(7);
  EXPECT_EQ(w.tools().shapeLineWidth(), 7);

  w.chooseKind(0);
  const Case radii[] = {{"-5", 0}, {"nan", 0}, {"7000", 5000}, {"12", 12}};
  for (const Case& c : radii) {
    SCOPED_TRACE(c.typed);
    ShapeWindow::type(bar.radiusField(), c.typed);
    EXPECT_DOUBLE_EQ(w.tools().shapeCornerRadius(), c.width);
  }
  EXPECT_TRUE(bar.smoothCorners().isEnabled());
  QTest::mouseClick(&bar.smoothCorners(), Qt::LeftButton);
  EXPECT_TRUE(w.tools().shapeSmoothing());
  ShapeWindow::type(bar.radiusField(), "0");
  EXPECT_FALSE(bar.smoothCorners().isEnabled());
  EXPECT_TRUE(bar.smoothCorners().isChecked()) << "keeps its stored value";
  EXPECT_EQ(bar.smoothCorners().toolTip(),
            QStringLiteral("Set a radius above 0 to use smooth corners."));

  const int requests = w.session().viewport().canvasFocusRequest();
  ShapeWindow::type(bar.radiusField(), "3");
  EXPECT_EQ(w.session().viewport().canvasFocusRequest(), requests + 1);
  bar.radiusField().setFocus();
  QTest::keyClick(&bar.radiusField(), Qt::Key_Escape);
  EXPECT_EQ(w.session().viewport().canvasFocusRequest(), requests + 2);

  w.session().busyState().setShowsBusy(true);
  EXPECT_FALSE(bar.isEnabled());
  w.session().busyState().setShowsBusy(false);
  EXPECT_TRUE(bar.isEnabled());
}

// With neither the line's nor the corners' settings, the kind picker and the
// fill keep their widths side by side at the start of a wide bar.
TEST_F(ShapeToolTest, InEllipseModeTheItemsStayTogetherAtTheStart) {
  ShapeWindow w;
  w.window.resize(1400, 900);
  w.chooseKind(1);
  ShapeControls& bar = w.bar();
  auto* picker = bar.findChild<QWidget*>(QStringLiteral("shapeKind"));
  ASSERT_TRUE(picker);
  ASSERT_TRUE(waitUntil([&] { return bar.width() > 1000 && bar.fillSwatch().isVisible(); }));
  QApplication::processEvents();
  EXPECT_EQ(picker->width(), picker->sizeHint().width());
  const QWidget& swatch = bar.fillSwatch();
  EXPECT_LE(swatch.mapTo(&bar, QPoint()).x() - picker->mapTo(&bar, QPoint(picker->width(), 0)).x(),
            12)
      << "the fill swatch drifted away from the kinds";
}

// The fill swatch shows the foreground colour and opens the colour picker
// on it; its menus' pictures are drawn once for every bar.
TEST_F(ShapeToolTest, TheSwatchOpensThePickerAndPicturesAreDrawnOnce) {
  ShapeWindow w;
  w.tools().setBrushColor(PaletteColor{1, 0, 0});
  EXPECT_TRUE(w.bar().fillSwatch().styleSheet().contains(QStringLiteral("#ff0000")));
  QTest::mouseClick(&w.bar().fillSwatch(), Qt::LeftButton);
  ASSERT_TRUE(w.session().colorPicking().colorPicker());
  w.session().colorPicking().finishColorPicker(false);

  const int drawn = ShapeControls::drawnImageCount();
  EXPECT_GE(drawn, 6);
  w.choose(NavigationTool::brush);
  w.choose(NavigationTool::shape);
  EXPECT_EQ(ShapeControls::drawnImageCount(), drawn) << "a new bar reuses the pictures";
  const QImage dotted = ShapeControls::styleImage(ShapeLineStyle::dotted);
  EXPECT_EQ(dotted.size(), QSize(168, 20));
  EXPECT_GT(qAlpha(dotted.pixel(4, 10)), 200) << "a dot on the start";
  EXPECT_EQ(qAlpha(dotted.pixel(8, 10)), 0) << "a gap after it (dots every 4 points)";
}
