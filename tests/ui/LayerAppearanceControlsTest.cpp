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

#include <QLineEdit>
#include <QSlider>
#include <QTest>

#include <gtest/gtest.h>

namespace velmora {
namespace {

using namespace test;

struct AppearanceFixture : testing::Test {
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
  for (int value = 900; value >= 400; value -= 100)
    slider.setValue(value);
  slider.setSliderDown(false);
  emit slider.sliderReleased();
  EXPECT_DOUBLE_EQ(opacity(), 0.4);
  EXPECT_EQ(session.history().past().size(), before + 1);
  session.undoRedo().undo();
  EXPECT_DOUBLE_EQ(opacity(), 1);
}

TEST_F(AppearanceFixture, ChangesForALayerNoLongerActiveAreDropped) {
  LayerAppearanceControls controls(session, idOf("B"));
  session.layerSelection().activateLayer(idOf("A"));
  controls.applyPercentage(20);
  EXPECT_DOUBLE_EQ(opacity(), 1);
  EXPECT_DOUBLE_EQ(session.document()->layer(idOf("A"))->opacity, 1);
}

TEST_F(AppearanceFixture, TheRowsFollowTheGates) {
  session.layerSelection().activateLayer(idOf("F"));
  LayerAppearanceControls folder(session, idOf("F"));
  EXPECT_TRUE(folder.isEnabled());
  EXPECT_FALSE(folder.blendPicker().isEnabled()) << "a folder has no blend mode";
  session.layerSelection().selectLayers(idSetOf({"A", "B"}), idOf("B"));
  LayerAppearanceControls two(session, idOf("B"));
  EXPECT_FALSE(two.isEnabled());
  session.layerSelection().activateLayer(std::nullopt);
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
  EXPECT_EQ(session.opacityBlend().blendPreview()->second, LayerBlendMode::screen);
  picker.highlight(1);
  EXPECT_EQ(session.opacityBlend().blendPreview()->second, LayerBlendMode::screen)
      << "a separator keeps the last preview";
  const qsizetype before = session.history().past().size();
  picker.hidePopup();
  QTest::qWait(1);
  EXPECT_FALSE(session.opacityBlend().blendPreview()) << "closing brings the own mode back";
  EXPECT_EQ(session.history().past().size(), before);

  picker.showPopup();
  picker.highlight(picker.indexOfMode(LayerBlendMode::screen));
  picker.hidePopup();
  picker.choose(picker.indexOfMode(LayerBlendMode::screen));
  QTest::qWait(1);
  EXPECT_EQ(session.document()->layer(idOf("B"))->blendMode, LayerBlendMode::screen);
  EXPECT_EQ(session.history().undoName(), "Layer Blend Mode");
  EXPECT_FALSE(session.opacityBlend().blendPreview());
  EXPECT_EQ(picker.currentIndex(), picker.indexOfMode(LayerBlendMode::screen));
}

} // namespace
} // namespace velmora
