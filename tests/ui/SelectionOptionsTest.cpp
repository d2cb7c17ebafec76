// The selection tools' option bar and the selection amount dialog, in the editor window.
#include "model/document/CanvasDocument.h"
#include "session/core/EditorSession.h"
#include "session/layers/LayerSelectionController.h"
#include "session/selection/SelectionController.h"
#include "session/selection/SelectionEditController.h"
#include "session/tools/ToolSettingsController.h"
#include "session/view/ViewportController.h"
#include "support/EventLoopWait.h"
#include "support/SelectionPaths.h"
#include "ui/ContentView.h"
#include "ui/EditorWindow.h"
#include "ui/ProjectWorkspaceView.h"
#include "ui/menus/EditorMenus.h"
#include "ui/options/LassoControls.h"
#include "ui/options/SelectionAmountSheet.h"
#include "workspace/ProjectTab.h"
#include "workspace/ProjectWorkspace.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace velmora;
using namespace velmora::test;

namespace {

using Number = LassoControls::Number;
using Operation = SelectionEditController::SelectionAmountOperation;

// SetUp runs before each test body, so the settings are already cleared and pointed at this folder
// when a test builds its OptionsWindow. QSettings::setPath affects QSettings objects made after
// the call, which is why it comes before the clear.
class SelectionOptionsTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(settingsFolder.isValid());
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settingsFolder.path());
    QSettings().clear();
  }
  // Removed with the fixture object. GoogleTest makes a fresh fixture for each test, so no folder
  // is shared between two tests.
  QTemporaryDir settingsFolder;
};

// One editor window on a 200 by 100 document whose single grey layer is selected. The helpers look
// widgets up again on each call instead of keeping pointers, because the visible row may change
// with the tool.
struct OptionsWindow {
  // The window is shown and made active before anything else, since keyboard focus in Qt goes to a
  // widget of the active window. The tool comes last, once there is a document and a selected
  // layer for it to act on.
  explicit OptionsWindow(NavigationTool tool = NavigationTool::marquee) {
    window.show();
    QApplication::setActiveWindow(&window);
    ImageLayer layer;
    layer.id = QUuid::createUuid();
    layer.name = "Paper";
    QImage pixels(200, 100, QImage::Format_RGBA8888_Premultiplied);
    // Opaque mid grey. The three colour bytes are equal, so the channel order of the pixel format
    // does not matter to the raw value.
    pixels.fill(0xff808080u);
    ImportedImage asset;
    asset.image = PixelImage(pixels);
    asset.thumbnail = asset.image;
    layer.asset = asset;
    layer.transform.size = QSizeF(200, 100);
    CanvasDocument document;
    document.id = QUuid::createUuid();
    document.width = 200;
    document.height = 100;
    document.layers = {layer};
    session().setDocument(document);
    session().layerSelection().selectLayers({layer.id}, layer.id);
    session().toolSettings().selectTool(tool);
  }
  EditorSession& session() const { return workspace.selectedTab().session(); }
  // Polls until a row is visible, and gives null if none is by the end of the wait. With several
  // visible rows the last one found wins.
  LassoControls* bar() const {
    LassoControls* found = nullptr;
    waitUntil([&] {
      for (LassoControls* row : window.findChildren<LassoControls*>())
        if (row->isVisible())
          found = row;
      return found != nullptr;
    });
    return found;
  }
  // Finds a control by object name at any depth below the visible row. The result is null without
  // a row or a match, and most callers dereference it directly, so a renamed control shows up as a
  // crash, not as a failed expectation.
  template <typename T> T* child(const char* name) const {
    LassoControls* row = bar();
    return row ? row->findChild<T*>(QString::fromLatin1(name)) : nullptr;
  }
  // Matches the button by its label, so the titles in the tests must equal the shown text exactly.
  // Null means that the holder or the label was not found.
  QAbstractButton* segment(const char* box, const char* title) const {
    if (QWidget* holder = child<QWidget>(box))
      for (QToolButton* button : holder->findChildren<QToolButton*>())
        if (button->text() == QLatin1String(title))
          return button;
    return nullptr;
  }
  // Puts a rectangle in place without dragging on the canvas. The values after the path include a
  // feather of 0, so a later feather can be told apart from the start state.
  void selectRect(QRectF rect) {
    session().selection().commitSelection(
        DocumentSelection{polygonPath({rectLoop(rect.x(), rect.y(), rect.width(), rect.height())}),
                          true, 0},
        "Select");
  }
  // Sends real key events, since QLineEdit reports typed edits differently from setText. Selecting
  // all first makes the text replace the old number, and Return commits it.
  void type(Number number, const QString& text) {
    QLineEdit& field = bar()->field(number);
    field.setFocus();
    field.selectAll();
    QTest::keyClicks(&field, text);
    QTest::keyClick(&field, Qt::Key_Return);
  }
  // Searches all top-level widgets because the dialog is not looked for below the editor window.
  // Gives null if no sheet becomes visible during the wait.
  SelectionAmountSheet* sheet() const {
    SelectionAmountSheet* found = nullptr;
    waitUntil([&] {
      for (QWidget* top : QApplication::topLevelWidgets())
        if (auto* made = top->findChild<SelectionAmountSheet*>(); made && made->isVisible())
          found = made;
      return found != nullptr;
    });
    // The panel comes up as the active window, as it does on screen.
    if (found)
      QApplication::setActiveWindow(found->window());
    return found;
  }
  // The menus are refreshed first so that the enabled state matches the current selection. A
  // failed ASSERT leaves just this helper and the test runs on, which is why callers also assert
  // the sheet. The names need UTF-8 for their ellipsis.
  void openAmount(const char* item) {
    window.menus().refresh();
    QAction* action = window.menus().action(QString::fromUtf8(item));
    ASSERT_TRUE(action && action->isEnabled()) << item;
    action->trigger();
  }

  // Must stay declared before the window: members are built in this order and destroyed in
  // reverse, so the workspace outlives the window that refers to it.
  ProjectWorkspace workspace;
  EditorWindow window{workspace};
};

} // namespace

TEST_F(SelectionOptionsTest, RowsFollowTheToolAndItsKind) {
  OptionsWindow w;
  ASSERT_TRUE(w.bar());
  EXPECT_EQ(w.child<QLabel>("lassoTitle")->text(), "Marquee");
  EXPECT_FALSE(w.child<QCheckBox>("antialias")->isVisible());
  // Clicking the segment has to reach the stored tool setting as well as the row, so both are
  // checked.
  QTest::mouseClick(w.segment("marqueeShape", "Ellipse"), Qt::LeftButton);
  EXPECT_EQ(w.session().toolSettings().marqueeKind(), LassoKind::ellipse);
  EXPECT_TRUE(w.child<QCheckBox>("antialias")->isVisible());
  // The kind key and the bar show the same value.
  w.session().toolSettings().cycleMarqueeKind();
  EXPECT_TRUE(w.segment("marqueeShape", "Rectangle")->isChecked());

  w.session().toolSettings().selectTool(NavigationTool::wand);
  // Object mode swaps one group of rows for the other, and the shared antialias box takes a
  // tooltip of its own.
  QTest::mouseClick(w.segment("wandMode", "Object"), Qt::LeftButton);
  EXPECT_EQ(w.child<QLabel>("lassoTitle")->text(), "Magic");
  EXPECT_EQ(w.child<QCheckBox>("antialias")->toolTip(),
            "Smooth the detected object outline; turn off for the raw pixel mask");
  EXPECT_TRUE(w.child<QWidget>("objectRows")->isVisible());
  EXPECT_FALSE(w.child<QWidget>("wandRows")->isVisible());
}

TEST_F(SelectionOptionsTest, ChoosingTheLassoKindAgainDropsAPolygon) {
  OptionsWindow w(NavigationTool::lasso);
  w.session().toolSettings().setLassoKind(LassoKind::polygonal);
  w.session().selection().beginLassoDraft(SelectionMode::replace, {10, 10});
  w.session().selection().addLassoPoint({50, 10});
  ASSERT_TRUE(w.session().selectionEdits().lassoDraft());
  // The clicked kind is already the chosen one, so no setting changes. The draft must go because
  // of the click itself; a handler that reacted just to a changed value would leave it.
  QTest::mouseClick(w.segment("lassoKind", "Polygonal"), Qt::LeftButton);
  EXPECT_FALSE(w.session().selectionEdits().lassoDraft());
  EXPECT_EQ(w.session().toolSettings().lassoKind(), LassoKind::polygonal);
}

// Two values are at play: the mode held by a key, which the picker shows while the key is down,
// and the stored choice, which it shows otherwise.
TEST_F(SelectionOptionsTest, TheModePickerShowsTheHeldModeAndStoresTheChoice) {
  OptionsWindow w;
  // Shift is held as a user holds it: its key goes down, and the click made
  // meanwhile carries it, whatever keys the tests before left held.
  QTest::keyPress(&w.window, Qt::Key_Shift, Qt::ShiftModifier);
  EXPECT_EQ(w.session().toolSettings().heldSelectionMode(), SelectionMode::add);
  EXPECT_TRUE(w.segment("selectionMode", "Add")->isChecked());
  QTest::mouseClick(w.segment("selectionMode", "Subtract"), Qt::LeftButton, Qt::ShiftModifier);
  EXPECT_EQ(w.session().toolSettings().selectionModeChoice(), SelectionMode::subtract);
  EXPECT_TRUE(w.segment("selectionMode", "Add")->isChecked()) << "Shift is still held";
  // With the key up the held mode is empty, and the picker falls back to the choice that was
  // stored during the hold.
  QTest::keyRelease(&w.window, Qt::Key_Shift, Qt::ShiftModifier);
  EXPECT_EQ(w.session().toolSettings().heldSelectionMode(), std::nullopt);
  EXPECT_TRUE(w.segment("selectionMode", "Subtract")->isChecked());
}

TEST_F(SelectionOptionsTest, TypedNumbersAreKeptInRange) {
  struct Case {
    Number number;
    double typed;
    std::optional<int> stored;
  };
  // Out-of-range numbers move to the nearest limit, as 900 does to 500 and -30 to -10, and
  // fractions are cut, not rounded, so 2.9 gives 2. Not-a-number gives 2 for feather and no value
  // at all for contract.
  const Case cases[] = {
      {Number::expand, 0, 1},
      {Number::expand, 900, 500},
      {Number::edge, -3, -3},
      {Number::edge, -30, -10},
      {Number::tolerance, 300, 255},
      {Number::feather, 2.9, 2},
      {Number::feather, 0, 1},
      {Number::feather, 400, 250},
      {Number::feather, std::nan(""), 2},
      {Number::contract, std::nan(""), std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << int(c.number) << " " << c.typed);
    EXPECT_EQ(LassoControls::typedValue(c.number, c.typed), c.stored);
  }
  // Through the fields themselves; text that is no number changes nothing.
  OptionsWindow w(NavigationTool::wand);
  w.type(Number::tolerance, "300");
  EXPECT_EQ(w.session().toolSettings().wandSettings().tolerance, 255);
  // The stored feather is 2 before and after, so the rejected text must neither clear it nor set a
  // limit value.
  w.type(Number::feather, "abc");
  EXPECT_EQ(w.session().toolSettings().selectionFeatherAmount(), 2);
  w.type(Number::feather, "7");
  EXPECT_EQ(w.session().toolSettings().selectionFeatherAmount(), 7);
  EXPECT_EQ(w.bar()->field(Number::feather).text(), "7");
}

TEST_F(SelectionOptionsTest, TheSelectionGroupAndTheCommandsFollowTheSelection) {
  OptionsWindow w;
  ASSERT_TRUE(w.bar());
  EXPECT_FALSE(w.child<QPushButton>("deselect")->isVisible());
  EXPECT_FALSE(w.child<QWidget>("expandGroup")->isEnabled());
  // The feather field stays open without a selection; its button does not.
  EXPECT_TRUE(w.bar()->field(Number::feather).isEnabled());
  EXPECT_FALSE(w.child<QPushButton>("featherButton")->isEnabled());

  // Expanding by 5 moves each side outwards: 50 - 5 = 45 and 20 - 5 = 15 for the corner, 40 + 2 *
  // 5 = 50 for the sides. The feather button then uses the starting amount of 2.
  w.selectRect(QRectF(50, 20, 40, 40));
  w.type(Number::expand, "5");
  QTest::mouseClick(w.child<QPushButton>("expandButton"), Qt::LeftButton);
  EXPECT_EQ(w.session().document()->selection->path.boundingRect(), QRectF(45, 15, 50, 50));
  QTest::mouseClick(w.child<QPushButton>("featherButton"), Qt::LeftButton);
  EXPECT_EQ(w.session().document()->selection->feather, 2);
  EXPECT_EQ(w.session().history().undoName(), "Feather Selection");

  // An empty selection is not the same as none: the optional holds a value whose path is empty. It
  // can be deselected, but there is no outline to contract.
  w.session().selection().commitSelection(DocumentSelection{}, "Select");
  EXPECT_TRUE(w.child<QLabel>("emptySelection")->isVisible());
  EXPECT_TRUE(w.child<QPushButton>("deselect")->isEnabled());
  EXPECT_FALSE(w.child<QWidget>("contractGroup")->isEnabled());
  QTest::mouseClick(w.child<QPushButton>("deselect"), Qt::LeftButton);
  EXPECT_FALSE(w.session().document()->selection);

  // The amount dialog holds the bar's commands back.
  w.selectRect(QRectF(50, 20, 40, 40));
  // Setting the operation directly stands for an open dialog. The selection is still there, so the
  // disabled buttons can be put down to the operation alone.
  w.session().selectionEdits().setSelectionAmountOperation(Operation::feather);
  EXPECT_FALSE(w.child<QPushButton>("featherButton")->isEnabled());
  EXPECT_FALSE(w.child<QPushButton>("deselect")->isEnabled());
  w.session().selectionEdits().setSelectionAmountOperation(std::nullopt);
}

TEST_F(SelectionOptionsTest, TheAmountParserTakesSignedWholeNumbersInRange) {
  struct Case {
    const char* text;
    int limit;
    std::optional<int> amount;
  };
  // Unlike the bar's fields, the parser refuses out-of-range input instead of clamping it. Outer
  // spaces and a plus sign pass; units, separators and fractions do not. The range runs from 1 to
  // the limit, so 251 fails against 250 and passes against 500, and a number too long for an int
  // gives no value.
  const Case cases[] = {
      {" 12 ", 500, 12},           {"+12", 500, 12},
      {"12px", 500, std::nullopt}, {"1,000", 500, std::nullopt},
      {"2.5", 500, std::nullopt},  {"0", 500, std::nullopt},
      {"-3", 500, std::nullopt},   {"251", 250, std::nullopt},
      {"251", 500, 251},           {"501", 500, std::nullopt},
      {"", 500, std::nullopt},     {"99999999999999999999", 500, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(SelectionAmountSheet::parsedAmount(QString::fromUtf8(c.text), c.limit), c.amount);
  }
}

TEST_F(SelectionOptionsTest, TheAmountDialogAppliesOnOKAndForgetsOnCancel) {
  OptionsWindow w;
  w.selectRect(QRectF(50, 20, 40, 40));
  w.openAmount("Select/Feather…");
  SelectionAmountSheet* sheet = w.sheet();
  ASSERT_TRUE(sheet);
  EXPECT_EQ(sheet->field().text(), "2");
  EXPECT_TRUE(waitUntil([&] { return sheet->field().hasFocus(); }));
  // One past the feather limit of 250. The text stays as entered, OK is disabled and the slider
  // rests at 1 until the amount is valid.
  sheet->field().setText("251");
  EXPECT_FALSE(sheet->okButton().isEnabled());
  // isVisibleTo asks whether the hint would show inside the sheet, without depending on the state
  // of the windows above it.
  EXPECT_TRUE(sheet->hint().isVisibleTo(sheet));
  EXPECT_EQ(sheet->hint().text(), "Enter a whole number from 1 to 250 px.");
  EXPECT_EQ(sheet->slider().value(), 1);
  // Return does nothing while the amount is not valid.
  QTest::keyClick(&sheet->field(), Qt::Key_Return);
  EXPECT_TRUE(w.session().selectionEdits().selectionAmountOperation());
  QTest::mouseClick(&sheet->cancelButton(), Qt::LeftButton);
  EXPECT_FALSE(w.session().selectionEdits().selectionAmountOperation());
  EXPECT_EQ(w.session().toolSettings().selectionFeatherAmount(), 2);

  w.openAmount("Select/Contract…");
  sheet = w.sheet();
  ASSERT_TRUE(sheet);
  EXPECT_EQ(sheet->field().text(), "1");
  // A valid amount moves the slider along, and Return applies it. Contracting by 8 takes the
  // corner from 50, 20 to 58, 28 and the sides from 40 to 40 - 2 * 8 = 24.
  sheet->field().setText("8");
  EXPECT_EQ(sheet->slider().value(), 8);
  QTest::keyClick(&sheet->field(), Qt::Key_Return);
  EXPECT_FALSE(w.session().selectionEdits().selectionAmountOperation());
  EXPECT_EQ(w.session().toolSettings().selectionContractAmount(), 8);
  EXPECT_EQ(w.session().history().undoName(), "Contract Selection");
  EXPECT_EQ(w.session().document()->selection->path.boundingRect(), QRectF(58, 28, 24, 24));

  // Reopening starts from the remembered amount; Escape cancels.
  w.openAmount("Select/Contract…");
  sheet = w.sheet();
  ASSERT_TRUE(sheet);
  EXPECT_EQ(sheet->field().text(), "8");
  // The link also runs from slider to field. The 40 is dropped by Escape, so the remembered amount
  // is still 8.
  sheet->slider().setValue(40);
  EXPECT_EQ(sheet->field().text(), "40");
  QTest::keyClick(&sheet->field(), Qt::Key_Escape);
  EXPECT_FALSE(w.session().selectionEdits().selectionAmountOperation());
  EXPECT_EQ(w.session().toolSettings().selectionContractAmount(), 8);
}
