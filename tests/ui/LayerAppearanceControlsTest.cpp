// The active layer's blend mode and opacity controls: typed percentages, drags as one step,
// and the blend list's live preview.
#include "ui/layers/LayerAppearanceControls.h"
#include "model/document/CanvasDocument.h"
#include "session/core/EditorSession.h"
#include "session/history/DocumentHistory.h"
#include "session/history/UndoController.h"
#include "session/layers/LayerSelectionController.h"
#include "session/layers/OpacityBlendController.h"
#include "session/view/ViewportController.h"
#include "support/LayerFixtures.h"
#include "ui/layers/BlendModePicker.h"

#include <QApplication>
#include <QLineEdit>
#include <QSlider>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

namespace velmora {
namespace {

using namespace test;

// A session with two pixel layers and a folder, B being the active layer. The opacity helper reads
// B whichever layer is active, so tests can change the selection and still see whether B was
// touched.
struct AppearanceFixture : ::testing::Test {
  AppearanceFixture() {
    session.setDocument(testDocument({pixelLayer("A"), pixelLayer("B"), folderLayer("F")}));
    session.layerSelection().activateLayer(idOf("B"));
  }
  double opacity() const { return session.document()->layer(idOf("B"))->opacity; }
  EditorSession session;
};

TEST_F(AppearanceFixture, TypedPercentagesApplyWhenTheFieldIsLeft) {
  LayerAppearanceControls controls(session, idOf("B"));
  controls.show();
  struct Case {
    const char* typed;
    double opacity;
    const char* shown;
  };
  // The stored opacity keeps the fraction while the field shows whole percent: 49.6 is stored as
  // 0.496 and shown as 50. Numbers outside 0 to 100 are held to the nearest limit. Text that is
  // not a finite number as a whole counts as 0, so a percent sign or a leading space is enough to
  // refuse 50, whereas 1e1 is a number and gives 10.
  const Case cases[] = {
      {"50", 0.5, "50"}, {"49.6", 0.496, "50"}, {"150", 1, "100"},
      {"-5", 0, "0"},    {"abc", 0, "0"},       {"50%", 0, "0"},
      {" 50", 0, "0"},   {"inf", 0, "0"},       {"1e1", 0.1, "10"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    QLineEdit& field = controls.percentageField();
    field.setFocus();
    field.setText(c.typed);
    // Setting the text changes nothing in the document; Return is what applies it and rewrites the
    // field in its normal form.
    QTest::keyClick(&field, Qt::Key_Return);
    EXPECT_DOUBLE_EQ(opacity(), c.opacity);
    EXPECT_EQ(field.text(), c.shown);
  }
  EXPECT_EQ(session.history().undoName(), "Layer Opacity");
  EXPECT_GT(session.viewport().canvasFocusRequest(), 0) << "Return hands the focus to the canvas";
}

TEST_F(AppearanceFixture, ASliderDragIsOneStep) {
  LayerAppearanceControls controls(session, idOf("B"));
  QSlider& slider = controls.slider();
  const qsizetype before = session.history().past().size();
  slider.setSliderDown(true);
  emit slider.sliderPressed();
  // The slider counts in thousandths, so 400 is an opacity of 0.4. All six values arrive while the
  // slider is held down, which is what joins them into a single undo step.
  for (int value = 900; value >= 400; value -= 100)
    slider.setValue(value);
  slider.setSliderDown(false);
  emit slider.sliderReleased();
  EXPECT_DOUBLE_EQ(opacity(), 0.4);
  EXPECT_EQ(session.history().past().size(), before + 1);
  // One undo has to skip the values in between and return straight to full opacity.
  session.undoRedo().undo();
  EXPECT_DOUBLE_EQ(opacity(), 1);
}

TEST_F(AppearanceFixture, ChangesForALayerNoLongerActiveAreDropped) {
  LayerAppearanceControls controls(session, idOf("B"));
  session.layerSelection().activateLayer(idOf("A"));
  // The controls were built for B, but A is active by now. The 20 percent must not reach either of
  // them: B is no longer the target and A was never meant.
  controls.applyPercentage(20);
  EXPECT_DOUBLE_EQ(opacity(), 1);
  EXPECT_DOUBLE_EQ(session.document()->layer(idOf("A"))->opacity, 1);
}

TEST_F(AppearanceFixture, TheRowsFollowTheGates) {
  session.layerSelection().activateLayer(idOf("F"));
  LayerAppearanceControls folder(session, idOf("F"));
  EXPECT_TRUE(folder.isEnabled());
  EXPECT_FALSE(folder.blendPicker().isEnabled()) << "a folder has no blend mode";
  // With two layers selected the controls as a whole are disabled, even though B is still the
  // active one.
  session.layerSelection().selectLayers(idSetOf({"A", "B"}), idOf("B"));
  LayerAppearanceControls two(session, idOf("B"));
  EXPECT_FALSE(two.isEnabled());
  session.layerSelection().activateLayer(std::nullopt);
  // Without a layer there is nothing to read, so the controls show the neutral values 100 and
  // Normal.
  LayerAppearanceControls none(session, std::nullopt);
  EXPECT_EQ(none.percentageField().text(), "100");
  EXPECT_EQ(none.blendPicker().currentText(), "Normal");
}

TEST_F(AppearanceFixture, TheBlendListPreviewsAndCommits) {
  BlendModePicker picker(session);
  EXPECT_EQ(picker.count(), 29) << "24 modes and 5 separators";
  EXPECT_FALSE(picker.modeAt(1)) << "a separator";
  picker.showPopup();
  picker.highlight(picker.indexOfMode(LayerBlendMode::multiply));
  picker.highlight(picker.indexOfMode(LayerBlendMode::screen));
  ASSERT_TRUE(session.opacityBlend().blendPreview());
  // The preview is a pair whose second part is the mode. Moving from Multiply to Screen replaces
  // it, so only the last highlighted mode counts.
  EXPECT_EQ(session.opacityBlend().blendPreview()->second, LayerBlendMode::screen);
  picker.highlight(1);
  EXPECT_EQ(session.opacityBlend().blendPreview()->second, LayerBlendMode::screen)
      << "a separator keeps the last preview";
  const qsizetype before = session.history().past().size();
  picker.hidePopup();
  // The preview is withdrawn from the event loop and not inside hidePopup, so the loop has to run
  // once before the check.
  QTest::qWait(1);
  EXPECT_FALSE(session.opacityBlend().blendPreview()) << "closing brings the own mode back";
  EXPECT_EQ(session.history().past().size(), before);

  picker.showPopup();
  picker.highlight(picker.indexOfMode(LayerBlendMode::screen));
  picker.hidePopup();
  // The list is closed before the choice is made. The delayed end of the preview must therefore
  // not undo the mode chosen in between.
  picker.choose(picker.indexOfMode(LayerBlendMode::screen));
  QTest::qWait(1);
  EXPECT_EQ(session.document()->layer(idOf("B"))->blendMode, LayerBlendMode::screen);
  EXPECT_EQ(session.history().undoName(), "Layer Blend Mode");
  EXPECT_FALSE(session.opacityBlend().blendPreview());
  EXPECT_EQ(picker.currentIndex(), picker.indexOfMode(LayerBlendMode::screen));
}

// Steps with the list closed gather into one preview, and the way the run ends decides whether it
// is committed. Separators are passed over: although index 1 is one, the first step down from
// Normal reaches Darken, the second Multiply and the third Color Burn.
TEST_F(AppearanceFixture, TheWheelAndArrowKeysPreviewARunAndCommitItAsOneStep) {
  enum class End { pointerLeaves, returnKey, escapeKey, clickElsewhere };
  struct Case {
    const char* name;
    QList<int> steps; // +1: wheel down or Down arrow; -1: up
    bool wheel;
    End end;
    // Normal stands for no change, since B starts with that mode in each case.
    LayerBlendMode committed;
  } cases[] = {
      {"two notches down, then the pointer moves on",
       {1, 1},
       true,
       End::pointerLeaves,
       LayerBlendMode::multiply},
      {"three arrows down and Return", {1, 1, 1}, false, End::returnKey, LayerBlendMode::colorBurn},
      {"down and back up is no change", {1, -1}, false, End::returnKey, LayerBlendMode::normal},
      {"Escape withdraws the run", {1, 1}, false, End::escapeKey, LayerBlendMode::normal},
      {"a click elsewhere ends it", {1}, true, End::clickElsewhere, LayerBlendMode::darken},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QWidget window;
    // Both widgets belong to the window and are deleted with it at the end of the case.
    auto* picker = new BlendModePicker(session, &window);
    auto* elsewhere = new QLineEdit(&window);
    // Moved down so that it does not cover the picker and can be clicked on its own.
    elsewhere->move(0, 60);
    window.show();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    // The wheel works under the pointer, the keys where the focus is.
    (c.wheel ? static_cast<QWidget*>(elsewhere) : picker)->setFocus();
    // A full copy to compare with later, since a preview must leave the document itself untouched.
    const CanvasDocument before = *session.document();
    const auto steps = session.history().past().size();
    for (const int each : c.steps) {
      if (c.wheel) {
        const QPointF at(5, 5);
        // 120 is the angle of one wheel notch and negative values turn downwards, so a step of +1
        // is sent as -120.
        QWheelEvent wheel(at, picker->mapToGlobal(at), QPoint(), QPoint(0, -120 * each),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(picker, &wheel);
      } else {
        QTest::keyClick(picker, each > 0 ? Qt::Key_Down : Qt::Key_Up);
      }
    }
    EXPECT_TRUE(*session.document() == before) << "previewed, not yet changed";
    EXPECT_EQ(session.history().past().size(), steps);
    switch (c.end) {
    case End::pointerLeaves: {
      // Sent by hand, because the wheel events above did not move the real pointer and no leave
      // event would follow by itself.
      QEvent leave(QEvent::Leave);
      QApplication::sendEvent(picker, &leave);
      break;
    }
    case End::returnKey:
      QTest::keyClick(picker, Qt::Key_Return);
      break;
    case End::escapeKey:
      QTest::keyClick(picker, Qt::Key_Escape);
      break;
    case End::clickElsewhere:
      QTest::mouseClick(elsewhere, Qt::LeftButton);
      break;
    }
    EXPECT_FALSE(picker->isStepping());
    EXPECT_FALSE(session.opacityBlend().blendPreview());
    EXPECT_EQ(session.document()->layer(idOf("B"))->blendMode, c.committed);
    const bool changed = c.committed != LayerBlendMode::normal;
    // Two or three steps still give one history entry, and a run that returns to Normal or is
    // withdrawn gives none.
    EXPECT_EQ(session.history().past().size(), steps + (changed ? 1 : 0)) << "one step at most";
    if (changed)
      EXPECT_EQ(session.history().undoName(), "Layer Blend Mode");
    EXPECT_EQ(picker->currentIndex(), picker->indexOfMode(c.committed))
        << "the picker shows the layer's own mode";
    // The session is shared by all cases, so a committed mode is undone to let the next case start
    // from Normal again.
    if (changed)
      session.undoRedo().undo();
  }
}

} // namespace
} // namespace velmora
