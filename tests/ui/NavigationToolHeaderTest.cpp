// The hand and zoom tools' option row: the zoom field's formatting and parsing, arrow steps, the
// scrubbed "%" label and following the canvas.
#include "ui/options/NavigationToolHeader.h"

#include "model/document/CanvasDocument.h"
#include "session/core/BusyStateController.h"
#include "session/core/EditorSession.h"
#include "session/tools/ToolSettingsController.h"
#include "session/view/ViewportController.h"
#include "ui/ToolOptionsBar.h"
#include "ui/options/OptionRow.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using namespace velmora;

namespace {

// Tests the option row of the hand and zoom tools on a session of its own, without the editor
// window. The fixture puts a 1000 × 800 document in an 800 × 600 view, chooses the zoom tool and
// shows the row as the active window. Tests then change the zoom from one side, by keys in the
// field or a drag on the label, or from the other, through the session's viewport, and check that
// the two agree. The field holds a percentage while the session holds a factor, so 150 stands for
// 1.5.
struct HeaderFixture : ::testing::Test {
  HeaderFixture() {
    CanvasDocument document;
    document.width = 1000;
    document.height = 800;
    session.setDocument(document);
    CanvasViewport viewport;
    viewport.viewSize = QSizeF(800, 600);
    session.viewport().setViewport(viewport);
    session.toolSettings().setTool(NavigationTool::zoom);
    header = new NavigationToolHeader(session);
    header->show();
    // Only a widget in the active window gets the keyboard focus, and the helper type() depends on
    // the field having it.
    QApplication::setActiveWindow(header);
  }
  // The row is built on the session, so it is deleted here, before the session member is
  // destroyed.
  ~HeaderFixture() override { delete header; }

  double zoom() const { return session.viewport().viewport().zoom; }
  void setZoom(double value) { session.viewport().setZoom(value); }
  QLineEdit& field() const { return header->zoomField(); }
  /// Focuses the field and replaces its text as the user would.
  void type(const QString& text) {
    field().setFocus();
    // A failed assertion returns from this helper only; the calling test goes on.
    ASSERT_TRUE(field().hasFocus());
    field().selectAll();
    // Clicking the keys of an empty text would send nothing and leave the old text, so Backspace
    // deletes the selection instead.
    if (text.isEmpty())
      QTest::keyClick(&field(), Qt::Key_Backspace);
    else
      QTest::keyClicks(&field(), text);
  }

  EditorSession session;
  NavigationToolHeader* header = nullptr;
};

void sendHeaderMouse(QWidget& target, QEvent::Type type, QPointF local,
                     Qt::MouseButtons buttons = Qt::LeftButton) {
  // The global position is the local one shifted by a fixed amount, so a drag covers the same
  // distance whichever of the two is read.
  QMouseEvent event(type, local, local + QPointF(100, 100), Qt::LeftButton, buttons,
                    Qt::NoModifier);
  QApplication::sendEvent(&target, &event);
}

} // namespace

TEST(NavigationToolHeaderTest, ZoomIsShownWithAtMostTwoDecimals) {
  struct Case {
    double zoom;
    const char* shown;
  } cases[] = {{1, "100"},         {0.5, "50"},  {0.125, "12.5"},  {1.0 / 3, "33.33"},
               {2.0 / 3, "66.67"}, {1.5, "150"}, {32, "3200"},     {0.001, "0.1"},
               {10, "1000"},       {0.1, "10"},  {2.005, "200.5"}, {0.30001, "30"}};
  // Values are rounded to two decimals and then lose their trailing zeros: 2/3 gives 66.67, 0.125
  // gives 12.5, and 0.30001, which is 30.001 %, gives 30.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shown);
    EXPECT_EQ(NavigationToolHeader::formattedZoom(c.zoom), QString::fromUtf8(c.shown));
  }
}

TEST_F(HeaderFixture, TypedTextsApplyWhenTheFieldIsLeft) {
  // Spaces around the text and percent signs at its ends are accepted, but not a space between the
  // number and the sign, nor a decimal comma. Zero, negative and non-finite numbers are refused,
  // while numbers beyond the limits are clamped: 5000 gives 32 and 0.01 gives 0.001.
  struct Case {
    const char* typed;
    double zoom; // 2 when nothing applies
  } cases[] = {
      {"150%", 1.5},   {"150", 1.5},  {"  75%  ", 0.75}, {"75 %", 2},     {"12,5", 2},
      {"12.5", 0.125}, {"1e2", 1},    {"0", 2},          {"-50", 2},      {"abc", 2},
      {"", 2},         {"%", 2},      {"5000", 32},      {"0.01", 0.001}, {"inf", 2},
      {"nan", 2},      {"%50%", 0.5}, {"+50", 0.5},      {"5 0", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    // Starts from 2, a zoom that no accepted text gives, so a text that is refused can be told
    // from one that applied.
    setZoom(2);
    const int focusRequests = session.viewport().canvasFocusRequest();
    type(QString::fromUtf8(c.typed));
    QTest::keyClick(&field(), Qt::Key_Return);
    EXPECT_DOUBLE_EQ(zoom(), c.zoom);
    EXPECT_EQ(field().text(), NavigationToolHeader::formattedZoom(c.zoom))
        << "the field ends showing the zoom in force";
    EXPECT_FALSE(header->isEditingZoom());
    EXPECT_EQ(session.viewport().canvasFocusRequest(), focusRequests + 1)
        << "Return hands the keyboard to the canvas";
  }
}

TEST_F(HeaderFixture, TypedZoomKeepsTheViewCentre) {
  setZoom(1);
  const CanvasViewport before = session.viewport().viewport();
  // The point (400, 300) is the middle of the 800 × 600 view; the same document point must lie
  // under it after the zoom.
  const QPointF centre = before.documentPoint(QPointF(400, 300), 1000, 800);
  type(QStringLiteral("150%"));
  QTest::keyClick(&field(), Qt::Key_Return);
  const CanvasViewport after = session.viewport().viewport();
  EXPECT_DOUBLE_EQ(after.zoom, 1.5);
  const QPointF held = after.documentPoint(QPointF(400, 300), 1000, 800);
  EXPECT_NEAR(held.x(), centre.x(), 1e-9);
  EXPECT_NEAR(held.y(), centre.y(), 1e-9);
  EXPECT_EQ(field().text(), QStringLiteral("150"));
}

TEST_F(HeaderFixture, EscapeAndLeavingTheFieldApplyToo) {
  setZoom(1);
  type(QStringLiteral("200"));
  QTest::keyClick(&field(), Qt::Key_Escape);
  EXPECT_DOUBLE_EQ(zoom(), 2) << "Escape applies the typed value, as Return does";
  EXPECT_EQ(field().text(), QStringLiteral("200"));

  // A child of the row, hence in the same window, so that giving it the focus takes the focus from
  // the field.
  QLineEdit other(header);
  other.show();
  type(QStringLiteral("300"));
  other.setFocus();
  EXPECT_DOUBLE_EQ(zoom(), 3) << "a click elsewhere that takes the focus applies it";
}

TEST_F(HeaderFixture, FocusingAndLeavingWithoutTypingMakesNoZoomCall) {
  setZoom(1.0 / 3);
  // The spy is made after the zoom is set, so that change is not counted. The field shows 33.33;
  // applying that text would move the zoom from 1/3 to 0.3333.
  QSignalSpy changes(&session.viewport(), &ViewportController::viewportChanged);
  field().setFocus();
  EXPECT_TRUE(header->isEditingZoom());
  QTest::keyClick(&field(), Qt::Key_Return);
  EXPECT_EQ(changes.count(), 0) << "33.33 is not applied over a zoom of 1/3";
  EXPECT_DOUBLE_EQ(zoom(), 1.0 / 3);
}

TEST_F(HeaderFixture, ArrowKeysStepFromTheTypedValue) {
  struct Case {
    const char* name;
    double zoom;
    const char* text; // none: the field as the zoom shows it
    int key;
    Qt::KeyboardModifiers modifiers;
    double expected;
  } cases[] = {
      {"Up from 100", 1, nullptr, Qt::Key_Up, Qt::NoModifier, 1.01},
      {"Shift-Up from 100", 1, nullptr, Qt::Key_Up, Qt::ShiftModifier, 1.10},
      {"Down from 100", 1, nullptr, Qt::Key_Down, Qt::NoModifier, 0.99},
      {"Up at 3200", 32, nullptr, Qt::Key_Up, Qt::NoModifier, 32},
      {"Down at 0.1", 0.001, nullptr, Qt::Key_Down, Qt::NoModifier, 0.001},
      {"two points step from the zoom", 2, "1.2.3", Qt::Key_Up, Qt::NoModifier, 2.01},
      {"a typed 250 steps to 251 at once", 1, "250", Qt::Key_Up, Qt::NoModifier, 2.51},
      {"signs and letters are dropped", 1, "-4x0", Qt::Key_Up, Qt::NoModifier, 0.41},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    setZoom(c.zoom);
    if (c.text)
      type(QString::fromUtf8(c.text));
    else
      field().setFocus();
    QTest::keyClick(&field(), Qt::Key(c.key), c.modifiers);
    EXPECT_NEAR(zoom(), c.expected, 1e-12);
    EXPECT_TRUE(field().hasFocus()) << "stepping keeps the field";
    EXPECT_EQ(field().text(), NavigationToolHeader::formattedZoom(zoom()));
    // Return ends the entry; a field still being edited would not follow the zoom set for the next
    // case.
    QTest::keyClick(&field(), Qt::Key_Return);
  }
}

TEST_F(HeaderFixture, TheCanvasLeavesTypedTextAloneUntilTheFieldIsLeft) {
  setZoom(1);
  type(QStringLiteral("12"));
  setZoom(4);
  EXPECT_EQ(field().text(), QStringLiteral("12")) << "a zoom from the canvas while typing";
  // Losing the focus applies the typed 12 %, which replaces the 4 set meanwhile.
  field().clearFocus();
  EXPECT_DOUBLE_EQ(zoom(), 0.12);
  setZoom(4);
  EXPECT_EQ(field().text(), QStringLiteral("400")) << "after leaving, the text follows again";
}

TEST_F(HeaderFixture, DraggingThePercentLabelScrubsTheZoom) {
  QLabel& label = header->percentLabel();
  EXPECT_EQ(label.text(), QStringLiteral("%"));
  EXPECT_EQ(label.cursor().shape(), Qt::SizeHorCursor);
  setZoom(1);
  // The drag runs from x = 2 to x = 22, 20 points, so 100 % becomes 120 %.
  sendHeaderMouse(label, QEvent::MouseButtonPress, {2, 5});
  sendHeaderMouse(label, QEvent::MouseMove, {22, 5});
  EXPECT_DOUBLE_EQ(zoom(), 1.2) << "one point of zoom per point of travel";
  EXPECT_EQ(field().text(), QStringLiteral("120"));
  sendHeaderMouse(label, QEvent::MouseMove, {-5000, 5});
  sendHeaderMouse(label, QEvent::MouseButtonRelease, {-5000, 5}, Qt::NoButton);
  EXPECT_DOUBLE_EQ(zoom(), 0.001) << "stops at 0.1 %";
}

TEST_F(HeaderFixture, ABusyProjectKeepsItsZoom) {
  setZoom(1);
  // A busy project refuses the zoom but leaves the field enabled, so text can still be typed and
  // is then discarded. The field is disabled only by the separate flag for showing the indicator,
  // set further down.
  session.busyState().setProjectBusy(true);
  type(QStringLiteral("150"));
  QTest::keyClick(&field(), Qt::Key_Return);
  EXPECT_DOUBLE_EQ(zoom(), 1);
  EXPECT_EQ(field().text(), QStringLiteral("100")) << "the field is reset";
  // Setting the percentage directly is refused as well, so the check does not rest on the field
  // alone.
  header->setZoomPercent(300);
  EXPECT_DOUBLE_EQ(zoom(), 1);
  session.busyState().setShowsBusy(true);
  EXPECT_FALSE(field().isEnabled()) << "disabled while the busy indicator shows";
  EXPECT_TRUE(header->percentLabel().isEnabled());
}

TEST_F(HeaderFixture, WithoutADocumentTheFieldIsDisabled) {
  session.setDocument(std::nullopt);
  EXPECT_FALSE(field().isEnabled());
  EXPECT_TRUE(header->percentLabel().isEnabled()) << "the label is not disabled with the field";
  // Without a document the value is not taken up, and the field goes back to the zoom in force.
  header->setZoomPercent(250);
  EXPECT_EQ(field().text(), NavigationToolHeader::formattedZoom(zoom())) << "reset";
}

TEST(NavigationToolHeaderTest, TheOptionBarShowsOneRowForBothToolsAndDropsItForOthers) {
  EditorSession session;
  CanvasDocument document;
  document.width = 100;
  document.height = 100;
  session.setDocument(document);
  session.toolSettings().setTool(NavigationTool::hand);
  ToolOptionsBar bar(session);
  // A QPointer turns null when its widget is deleted, which lets the end of the test see that the
  // row has gone.
  QPointer<NavigationToolHeader> header = qobject_cast<NavigationToolHeader*>(&bar.rowWidget());
  ASSERT_TRUE(header);
  EXPECT_EQ(header->title(), QStringLiteral("Pan"));
  // The bar itself is never shown, so isVisible() would be false in any case; isVisibleTo() asks
  // whether the field would show along with its row.
  EXPECT_FALSE(header->zoomField().isVisibleTo(header)) << "the hand tool has no zoom field";

  session.toolSettings().setTool(NavigationTool::zoom);
  EXPECT_EQ(&bar.rowWidget(), header.data()) << "switching between them keeps the row";
  EXPECT_EQ(header->title(), QStringLiteral("Zoom"));
  EXPECT_TRUE(header->zoomField().isVisibleTo(header));
  EXPECT_EQ(header->zoomField().text(), QStringLiteral("100"));
  EXPECT_EQ(header->zoomField().placeholderText(), QStringLiteral("Zoom"));
  EXPECT_EQ(header->zoomField().accessibleName(), QStringLiteral("Zoom percentage"));
  EXPECT_EQ(header->maximumHeight(), OptionRow::rowHeight);

  session.toolSettings().setTool(NavigationTool::brush);
  // A widget released with deleteLater() goes only when its deferred delete event is handled. No
  // event loop runs here, so the event is delivered by hand before the pointer is checked.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_FALSE(header) << "another tool removes the row";
}
