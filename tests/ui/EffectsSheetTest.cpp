// The layer effects dialog driven through the editor window: opening it from the layers panel,
// its number rows, one step per drag, the colour picker and every way it ends.
#include "ui/panels/EffectsSheet.h"

#include "model/document/CanvasDocument.h"
#include "session/color/ColorPickerController.h"
#include "session/color/ColorPickerState.h"
#include "session/color/PickerHSB.h"
#include "session/core/EditorSession.h"
#include "session/effects/EffectsController.h"
#include "session/history/DocumentHistory.h"
#include "session/history/UndoController.h"
#include "session/layers/LayerSelectionController.h"
#include "support/EventLoopWait.h"
#include "support/LayerFixtures.h"
#include "ui/ContentView.h"
#include "ui/EditorWindow.h"
#include "ui/ProjectWorkspaceView.h"
#include "ui/layers/LayerCell.h"
#include "ui/layers/LayerTableView.h"
#include "ui/layers/LayersPanel.h"
#include "ui/layers/NativeLayerListCoordinator.h"
#include "workspace/ProjectTab.h"
#include "workspace/ProjectWorkspace.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QSlider>
#include <QStyle>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace velmora;
using namespace velmora::test;

namespace {

class EffectsSheetTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(settingsFolder.isValid());
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settingsFolder.path());
    QSettings().clear();
  }
  QTemporaryDir settingsFolder;
};

/// The editor window on one layer "A" with a stroke of size 35 and a drop
/// shadow of opacity 0.5, angle 90, distance 300 and blur 20.
struct EffectsWindow {
  EffectsWindow() {
    window.show();
    QApplication::setActiveWindow(&window);
    ImageLayer layer = pixelLayer("A");
    layer.effects = LayerEffects{};
    layer.effects->stroke = StrokeEffect{std::nullopt, 35, 1, 0, 0, 1, false};
    layer.effects->shadow = ShadowEffect{std::nullopt, 90, 300, 20, 0, 0, 0, 0.5};
    session().setDocument(testDocument({layer}, 400, 300));
    session().layerSelection().selectLayers({idOf("A")}, idOf("A"));
  }
  EditorSession& session() const { return workspace.selectedTab().session(); }
  const LayerEffects& effects() const { return *session().document()->layer(idOf("A"))->effects; }
  LayerTableView& list() const { return window.workspaceView().contentView().layersPanel().list(); }
  /// Double-clicks the effect row `index` of layer "A" in the layers panel.
  void doubleClickEffectRow(int index) {
    NativeLayerListCoordinator& rows = list().coordinator();
    // The panel lists the layer's effect rows once it has caught up.
    ASSERT_TRUE(waitUntil([&] {
      const int at = rows.rowOf(idOf("A"));
      return rows.isValidRow(at) && rows.cell(at).effectRows.size() > index &&
             list().visualRect(rows.index(at)).height() > 0;
    }));
    const int row = rows.rowOf(idOf("A"));
    const LayerCellLayout layout(rows.cell(row), QRectF(list().visualRect(rows.index(row))));
    QTest::mouseDClick(list().viewport(), Qt::LeftButton, {},
                       layout.effectRows[index].center().toPoint() + QPoint(60, 0));
  }
  /// The dialog on screen, once shown.
  EffectsSheet* sheet() const {
    EffectsSheet* found = nullptr;
    waitUntil([&] {
      found = window.findChild<EffectsSheet*>();
      return found && found->isVisible();
    });
    return found;
  }
  /// Makes the dialog's panel the active window, as a click on it would.
  void activatePanel() const {
    QWidget* panel = sheet()->window();
    QApplication::setActiveWindow(panel);
    waitUntil([&] { return QApplication::activeWindow() == panel; });
  }
  /// Types `text` over the field named `name` and leaves it with Tab.
  void type(const char* name, const char* text) const {
    QLineEdit* field = part<QLineEdit>(name);
    ASSERT_TRUE(field);
    activatePanel();
    field->setFocus();
    ASSERT_TRUE(waitUntil([&] { return field->hasFocus(); }));
    field->selectAll();
    QTest::keyClicks(field, QString::fromLatin1(text));
    QTest::keyClick(field, Qt::Key_Tab);
  }
  /// Presses `key` in the field named `name`, which takes the focus first.
  void press(const char* name, Qt::Key key, Qt::KeyboardModifiers modifiers = {}) const {
    QLineEdit* field = part<QLineEdit>(name);
    ASSERT_TRUE(field);
    activatePanel();
    field->setFocus();
    ASSERT_TRUE(waitUntil([&] { return field->hasFocus(); }));
    QTest::keyClick(field, key, modifiers);
  }
  template <typename T> T* part(const char* name) const {
    EffectsSheet* shown = sheet();
    return shown ? shown->findChild<T*>(QString::fromLatin1(name)) : nullptr;
  }
  QStringList stepNames() const {
    QStringList names;
    for (const auto& entry : session().history().past())
      names.append(entry.name);
    return names;
  }

  ProjectWorkspace workspace;
  EditorWindow window{workspace};
};

} // namespace

// A double-click on the Drop Shadow row opens its dialog beside the canvas,
// showing the stored values; the sliders stop at their own ends.
TEST_F(EffectsSheetTest, ADoubleClickOnAnEffectRowOpensItsDialog) {
  EffectsWindow w;
  w.doubleClickEffectRow(1);
  ASSERT_EQ(w.session().effects().effectsEditing(),
            (LayerEffectSelection{idOf("A"), LayerEffectKind::shadow}));
  EffectsSheet* sheet = w.sheet();
  ASSERT_TRUE(sheet);
  EXPECT_EQ(sheet->kind(), LayerEffectKind::shadow);
  EXPECT_EQ(sheet->window()->objectName(), "effectsPanel");
  EXPECT_EQ(sheet->window()->windowTitle(), "Drop Shadow");
  EXPECT_EQ(sheet->width(), 340);
  struct Shown {
    const char* field;
    const char* text;
    const char* slider;
    int position;
  } shown[] = {
      {"opacityField", "50", "opacitySlider", 50},
      {"angleField", "90", "angleSlider", 90},
      {"distanceField", "300", "distanceSlider", 100},
      {"blurField", "20", "blurSlider", 20},
  };
  for (const Shown& s : shown) {
    SCOPED_TRACE(s.field);
    ASSERT_TRUE(w.part<QLineEdit>(s.field));
    EXPECT_EQ(w.part<QLineEdit>(s.field)->text(), s.text);
    EXPECT_EQ(w.part<QSlider>(s.slider)->value(), s.position);
  }
  EXPECT_TRUE(w.part<QAbstractButton>("effectColorSwatch")->isVisible());
  EXPECT_EQ(w.part<QAbstractButton>("effectColorSwatch")->toolTip(), "Drop Shadow color");

  // Return keeps the edit: no "Cancel" step, the panel goes.
  w.activatePanel();
  QTest::keyClick(sheet->window(), Qt::Key_Return);
  EXPECT_FALSE(w.session().effects().effectsEditing());
  EXPECT_FALSE(w.window.findChild<QWidget*>("effectsPanel")->isVisible());
  EXPECT_TRUE(w.session().history().past().isEmpty());
}

// Typed entries are held to the field's range and stored as typed; arrow
// keys step by one, by ten with Shift, within the same range.
TEST_F(EffectsSheetTest, TypedValuesAndArrowStepsAreHeldToTheFieldRange) {
  struct Case {
    const char* name;
    LayerEffectKind kind;
    const char* field;
    const char* typed;
    std::optional<Qt::KeyboardModifiers> arrowUp;
    double (*stored)(const LayerEffects&);
    double expected;
    const char* shown;
  };
  const auto strokeSize = [](const LayerEffects& e) { return e.stroke->size; };
  const auto angle = [](const LayerEffects& e) { return e.shadow->angle; };
  const auto opacity = [](const LayerEffects& e) { return e.shadow->opacity; };
  const Case cases[] = {
      {"600 is held at 500",
       LayerEffectKind::stroke,
       "sizeField",
       "600",
       {},
       strokeSize,
       500,
       "500"},
      {"-3 is held at 0", LayerEffectKind::stroke, "sizeField", "-3", {}, strokeSize, 0, "0"},
      {"a fraction is kept",
       LayerEffectKind::stroke,
       "sizeField",
       "12.25",
       {},
       strokeSize,
       12.25,
       "12"},
      {"text that is no number",
       LayerEffectKind::stroke,
       "sizeField",
       "abc",
       {},
       strokeSize,
       35,
       "35"},
      {"angle 270 is held at 180",
       LayerEffectKind::shadow,
       "angleField",
       "270",
       {},
       angle,
       180,
       "180"},
      {"angle -400 is held at -180",
       LayerEffectKind::shadow,
       "angleField",
       "-400",
       {},
       angle,
       -180,
       "-180"},
      {"opacity 37 is 0.37",
       LayerEffectKind::shadow,
       "opacityField",
       "37",
       {},
       opacity,
       0.37,
       "37"},
      {"Up at 499", LayerEffectKind::stroke, "sizeField", "499", Qt::NoModifier, strokeSize, 500,
       "500"},
      {"Shift-Up at 495", LayerEffectKind::stroke, "sizeField", "495", Qt::ShiftModifier,
       strokeSize, 500, "500"},
      {"Shift-Up at 20", LayerEffectKind::stroke, "sizeField", "20", Qt::ShiftModifier, strokeSize,
       30, "30"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EffectsWindow w;
    w.doubleClickEffectRow(c.kind == LayerEffectKind::stroke ? 0 : 1);
    w.type(c.field, c.typed);
    if (c.arrowUp)
      w.press(c.field, Qt::Key_Up, *c.arrowUp);
    EXPECT_DOUBLE_EQ(c.stored(w.effects()), c.expected);
    EXPECT_EQ(w.part<QLineEdit>(c.field)->text(), c.shown);
    // Each accepted value is its own step.
    for (const QString& name : w.stepNames())
      EXPECT_EQ(name, QStringLiteral("Edit %1").arg(title(c.kind)));
  }
}

// The stroke's Size slider covers 0…20: a stored 35 puts it at its end, and
// moving it stores the slider's value; Down at 0 stays at 0.
TEST_F(EffectsSheetTest, TheStrokeSizeSliderEndsAtTwenty) {
  EffectsWindow w;
  w.doubleClickEffectRow(0);
  QSlider* slider = w.part<QSlider>("sizeSlider");
  ASSERT_TRUE(slider);
  EXPECT_EQ(slider->maximum(), 20);
  EXPECT_EQ(slider->value(), 20);
  EXPECT_EQ(w.part<QLineEdit>("sizeField")->text(), "35");
  slider->setFocus();
  QTest::keyClick(slider, Qt::Key_Left);
  EXPECT_EQ(w.effects().stroke->size, 19);

  w.type("sizeField", "0");
  w.press("sizeField", Qt::Key_Down);
  EXPECT_EQ(w.effects().stroke->size, 0);

  // Choosing Inside is one "Edit Stroke" step.
  const auto steps = w.session().history().past().size();
  QTest::mouseClick(w.part<QToolButton>("positionInside"), Qt::LeftButton);
  EXPECT_TRUE(w.effects().stroke->inside);
  EXPECT_EQ(w.session().history().past().size(), steps + 1);
  EXPECT_EQ(w.session().history().undoName(), "Edit Stroke");
}

// However many values a drag writes, it is one undo step from press to
// release, for the slider and for the scrub label alike.
TEST_F(EffectsSheetTest, OneDragIsOneUndoStep) {
  EffectsWindow w;
  w.doubleClickEffectRow(1);
  QSlider* slider = w.part<QSlider>("blurSlider");
  ASSERT_TRUE(slider);
  const int y = slider->height() / 2;
  // The press lands on the knob, at 20 of 0…100.
  const int knob = slider->style()->pixelMetric(QStyle::PM_SliderLength, nullptr, slider);
  const int at = QStyle::sliderPositionFromValue(0, 100, 20, slider->width() - knob) + knob / 2;
  QTest::mousePress(slider, Qt::LeftButton, {}, QPoint(at, y));
  for (int x = at + 10; x < slider->width() - 4; x += 10)
    QTest::mouseMove(slider, QPoint(x, y));
  QTest::mouseRelease(slider, Qt::LeftButton, {}, QPoint(slider->width() - 5, y));
  EXPECT_GT(w.effects().shadow->blur, 60);
  EXPECT_EQ(w.stepNames(), QStringList({"Edit Drop Shadow"}));
  EXPECT_FALSE(w.session().effects().isEffectDragOpen());

  QLabel* label = w.part<QLabel>("angleLabel");
  ASSERT_TRUE(label);
  const QPoint start = label->rect().center();
  QTest::mousePress(label, Qt::LeftButton, {}, start);
  for (int dx = 5; dx <= 40; dx += 5)
    QTest::mouseMove(label, start + QPoint(dx, 0));
  QTest::mouseRelease(label, Qt::LeftButton, {}, start + QPoint(40, 0));
  EXPECT_EQ(w.effects().shadow->angle, 130);
  EXPECT_EQ(w.stepNames(), QStringList({"Edit Drop Shadow", "Edit Drop Shadow"}));

  // Undo takes the whole scrub back at once.
  w.session().undoRedo().undo();
  EXPECT_EQ(w.effects().shadow->angle, 90);
  EXPECT_GT(w.effects().shadow->blur, 60);
}

// Live colour changes from the picker, then Cancel: colour and values come
// back as one "Cancel" step, and the picker closes without applying.
TEST_F(EffectsSheetTest, CancelAfterLivePickerChangesRestoresColourAndValues) {
  EffectsWindow w;
  w.doubleClickEffectRow(1);
  w.type("distanceField", "40");
  ASSERT_EQ(w.effects().shadow->distance, 40);

  QTest::mouseClick(w.part<QAbstractButton>("effectColorSwatch"), Qt::LeftButton);
  const std::shared_ptr<ColorPickerState> picker = w.session().colorPicking().colorPicker();
  ASSERT_TRUE(picker);
  ASSERT_EQ(picker->target.effectKind(), LayerEffectKind::shadow);
  picker->setHsb(PickerHSB{}.fromRGB(1, 0, 0));
  EXPECT_EQ(w.effects().shadow->red, 1) << "the effect follows the picker live";
  picker->setHsb(PickerHSB{}.fromRGB(0, 0, 1));
  EXPECT_EQ(w.effects().shadow->blue, 1);
  EXPECT_EQ(w.effects().shadow->red, 0);

  QTest::mouseClick(w.part<QPushButton>("cancelButton"), Qt::LeftButton);
  EXPECT_FALSE(w.session().colorPicking().colorPicker());
  EXPECT_FALSE(w.session().effects().effectsEditing());
  EXPECT_EQ(*w.effects().shadow, (ShadowEffect{std::nullopt, 90, 300, 20, 0, 0, 0, 0.5}));
  EXPECT_EQ(w.session().history().undoName(), "Cancel Drop Shadow");
  EXPECT_EQ(w.effects().stroke->size, 35) << "the other effect is untouched";
}

// A picker opened for the foreground colour while the dialog is open
// changes nothing in the effect.
TEST_F(EffectsSheetTest, AForegroundPickerLeavesTheEffectAlone) {
  EffectsWindow w;
  w.doubleClickEffectRow(1);
  ASSERT_TRUE(w.sheet());
  w.session().colorPicking().openPaletteColorPicker(false);
  const std::shared_ptr<ColorPickerState> picker = w.session().colorPicking().colorPicker();
  ASSERT_TRUE(picker);
  picker->setHsb(PickerHSB{}.fromRGB(0, 1, 0));
  EXPECT_EQ(w.effects().shadow->green, 0);
  EXPECT_TRUE(w.session().history().past().isEmpty());
  w.session().colorPicking().finishColorPicker(false);
}

// Escape, the panel's close button and closing the tab cancel; an effect
// removed in the layers panel closes the dialog without a "Cancel" step.
TEST_F(EffectsSheetTest, EveryWayOutAnswersTheEdit) {
  struct Case {
    const char* name;
    std::function<void(EffectsWindow&)> leave;
    const char* lastStep;
  } cases[] = {
      {"Escape",
       [](EffectsWindow& w) {
         w.activatePanel();
         QTest::keyClick(w.sheet()->window(), Qt::Key_Escape);
       },
       "Cancel Drop Shadow"},
      {"close button", [](EffectsWindow& w) { w.sheet()->window()->close(); },
       "Cancel Drop Shadow"},
      {"effect removed",
       [](EffectsWindow& w) {
         w.session().effects().setEffectSelection(
             LayerEffectSelection{idOf("A"), LayerEffectKind::shadow});
         w.session().effects().removeEffect();
       },
       "Remove Drop Shadow"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EffectsWindow w;
    w.doubleClickEffectRow(1);
    w.type("blurField", "70");
    ASSERT_EQ(w.effects().shadow->blur, 70);
    c.leave(w);
    EXPECT_FALSE(w.session().effects().effectsEditing());
    EXPECT_FALSE(w.window.findChild<QWidget*>("effectsPanel")->isVisible());
    EXPECT_EQ(w.session().history().undoName(), c.lastStep);
    if (w.effects().shadow)
      EXPECT_EQ(w.effects().shadow->blur, 20);
  }

  // Closing the tab cancels the edit before the tab goes.
  EffectsWindow w;
  w.doubleClickEffectRow(1);
  std::shared_ptr<EditorSession> kept = w.workspace.selectedTab().sharedSession();
  w.type("blurField", "70");
  // Without prompts the question about saving refuses, and the tab stays.
  w.workspace.setPrompts(nullptr);
  w.workspace.closeTab(w.workspace.selectedTab().id());
  EXPECT_FALSE(kept->effects().effectsEditing());
  EXPECT_EQ(kept->history().undoName(), "Cancel Drop Shadow");
}

// The stroke's Outside / Inside control fills the chosen side with the
// highlight, as every segmented control does, and follows undo.
TEST_F(EffectsSheetTest, TheStrokePositionFillsTheChosenSide) {
  EffectsWindow w;
  w.doubleClickEffectRow(0);
  QAbstractButton* outside = w.part<QAbstractButton>("positionOutside");
  QAbstractButton* inside = w.part<QAbstractButton>("positionInside");
  ASSERT_TRUE(outside && inside);
  const QColor highlight = outside->palette().color(QPalette::Highlight);
  // A point inside the segment's edge, clear of its text.
  const auto filled = [&](QAbstractButton* button) {
    return button->grab().toImage().pixelColor(3, button->height() / 2).rgb() == highlight.rgb();
  };
  struct Expected {
    const char* after;
    bool inside;
  };
  const auto check = [&](const Expected& e) {
    SCOPED_TRACE(e.after);
    EXPECT_EQ(w.effects().stroke->inside, e.inside);
    EXPECT_EQ(inside->isChecked(), e.inside);
    EXPECT_EQ(outside->isChecked(), !e.inside);
    EXPECT_EQ(filled(inside), e.inside);
    EXPECT_EQ(filled(outside), !e.inside);
  };
  check({"opening", false});
  QTest::mouseClick(inside, Qt::LeftButton);
  check({"choosing Inside", true});
  QTest::mouseClick(outside, Qt::LeftButton);
  check({"choosing Outside", false});
  w.session().undoRedo().undo();
  check({"undo", true});
}
