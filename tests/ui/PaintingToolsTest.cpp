// The painting tools through the editor window: a drag on the canvas paints the layer as one
// undoable step, the bracket and digit keys set the tip, the option bar's fields store by their
// rules, and the clone stamp previews its source inside the brush outline.
#include "canvas/BrushCursorOverlay.h"
#include "canvas/CanvasPointer.h"
#include "canvas/CanvasView.h"
#include "model/document/CanvasDocument.h"
#include "platform/Clock.h"
#include "session/color/ColorPickerController.h"
#include "session/core/EditorSession.h"
#include "session/history/DocumentHistory.h"
#include "session/history/UndoController.h"
#include "session/layers/LayerSelectionController.h"
#include "session/paint/PaintController.h"
#include "session/tools/ToolSettingsController.h"
#include "session/view/ViewportController.h"
#include "support/EditorWindowFixture.h"
#include "support/EventLoopWait.h"
#include "support/LayerFixtures.h"
#include "ui/CanvasArea.h"
#include "ui/ContentView.h"
#include "ui/EditorWindow.h"
#include "ui/ProjectWorkspaceView.h"
#include "ui/ToolOptionsBar.h"
#include "ui/chrome/PenInput.h"
#include "ui/floating/FloatingPanelController.h"
#include "ui/layers/LayerTableView.h"
#include "ui/layers/LayersPanel.h"
#include "ui/options/BrushControls.h"
#include "ui/tools/ColorPickerPanelController.h"
#include "ui/tools/ColorPickerSheet.h"
#include "ui/tools/ToolRail.h"
#include "ui/tools/ToolRailButton.h"
#include "ui/tools/ToolRailStack.h"
#include "workspace/ProjectTab.h"
#include "workspace/ProjectWorkspace.h"

#include <QButtonGroup>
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

#include <chrono>

using namespace velmora;
using namespace velmora::test;

namespace {

class PaintingToolsTest : public WindowTest {};

/// The editor window on a 400 × 300 document with one white layer "A" at
/// zoom 1, its canvas in step.
struct PaintWindow : EditorWindowFixture {
  PaintWindow() : EditorWindowFixture(whiteLayerDocument(400, 300)) {}
  BrushControls& bar() const {
    auto* bar = window.findChild<BrushControls*>();
    EXPECT_TRUE(bar);
    return *bar;
  }
  void typeInto(QLineEdit& field, const QString& text) const {
    field.setFocus();
    field.selectAll();
    QTest::keyClicks(&field, text);
    QTest::keyClick(&field, Qt::Key_Return);
  }
};

} // namespace

// The brush chosen on the rail paints a drag across the canvas into the
// layer as one "Brush Stroke" step, which undo takes back bit for bit.
TEST_F(PaintingToolsTest, ADragPaintsTheLayerAndUndoTakesItBack) {
  PaintWindow w;
  w.choose(NavigationTool::brush);
  ASSERT_EQ(w.session().toolSettings().tool(), NavigationTool::brush);
  BrushSettings brush = w.session().toolSettings().brushSettings();
  brush.diameter = 10;
  brush.hardness = 1;
  w.session().toolSettings().setBrushSettings(brush);
  const QImage before = w.pixels();

  QTest::mousePress(&w.canvas(), Qt::LeftButton, Qt::NoModifier, w.viewPoint({100, 150}));
  EXPECT_EQ(w.canvas().pointer().lastRoute(), PointerRoute::brushStroke);
  EXPECT_TRUE(w.session().paint().brushStroke);
  for (int x = 110; x <= 300; x += 10)
    QTest::mouseMove(&w.canvas(), w.viewPoint({double(x), 150}));
  QTest::mouseRelease(&w.canvas(), Qt::LeftButton, Qt::NoModifier, w.viewPoint({300, 150}));

  EXPECT_FALSE(w.session().paint().brushStroke);
  ASSERT_EQ(w.session().history().past().size(), 1);
  EXPECT_EQ(w.session().history().past().last().name, QString("Brush Stroke"));
  for (int x = 102; x <= 298; x += 4)
    ASSERT_EQ(w.pixels().pixelColor(x, 150), QColor(Qt::black)) << x;
  EXPECT_EQ(w.pixels().pixelColor(200, 100), QColor(Qt::white));

  w.session().undoRedo().undo();
  EXPECT_EQ(w.pixels(), before);

  // Escape during a drag drops the stroke: nothing painted, no step.
  QTest::mousePress(&w.canvas(), Qt::LeftButton, Qt::NoModifier, w.viewPoint({100, 50}));
  QTest::mouseMove(&w.canvas(), w.viewPoint({200, 50}));
  ASSERT_TRUE(w.session().paint().brushStroke);
  QTest::keyClick(&w.canvas(), Qt::Key_Escape);
  EXPECT_FALSE(w.session().paint().brushStroke);
  QTest::mouseRelease(&w.canvas(), Qt::LeftButton, Qt::NoModifier, w.viewPoint({200, 50}));
  EXPECT_TRUE(w.session().history().past().isEmpty());
  EXPECT_EQ(w.pixels(), before);
}

// A press with no layer to paint on is refused aloud: a beep when there is
// nothing to explain, the reason when there is, and never a step.
TEST_F(PaintingToolsTest, ARefusedStrokeBeepsOrSaysWhy) {
  PaintWindow w;
  w.choose(NavigationTool::brush);
  int beeps = 0;
  w.session().paint().beep = [&beeps] { ++beeps; };
  const QImage before = w.pixels();

  w.session().layerSelection().selectLayers({}, std::nullopt);
  ASSERT_FALSE(w.session().layerSelection().activeLayerID());
  QTest::mouseClick(&w.canvas(), Qt::LeftButton, Qt::NoModifier, w.viewPoint({100, 150}));
  EXPECT_EQ(beeps, 1) << "no active layer";
  EXPECT_FALSE(w.session().paint().brushError());

  // A hidden layer has its message, and no beep.
  w.session().layerSelection().selectLayers({idOf("A")}, idOf("A"));
  CanvasDocument hidden = *w.session().document();
  hidden.layers.edit(0).isVisible = false;
  w.session().setDocument(hidden);
  QTest::mouseClick(&w.canvas(), Qt::LeftButton, Qt::NoModifier, w.viewPoint({100, 150}));
  EXPECT_EQ(beeps, 1);
  EXPECT_TRUE(w.session().paint().brushError());
  w.session().paint().setBrushError(std::nullopt);

  EXPECT_TRUE(w.session().history().past().isEmpty());
  EXPECT_EQ(w.pixels(), before);
}

// The bracket keys step the size, with Shift the hardness; digit keys set
// the opacity, two within 0.6 s on the session's clock an exact percent.
TEST_F(PaintingToolsTest, KeysSetTheTip) {
  PaintWindow w;
  ManualClock clock;
  w.session().setClock(clock);
  w.choose(NavigationTool::brush);
  BrushSettings brush = w.session().toolSettings().brushSettings();
  brush.diameter = 10;
  brush.hardness = 0.5;
  w.session().toolSettings().setBrushSettings(brush);
  w.canvas().setFocus();
  QTest::keyClick(&w.canvas(), Qt::Key_BracketRight);
  EXPECT_DOUBLE_EQ(w.session().toolSettings().brushSettings().diameter, 12);
  QTest::keyClick(&w.canvas(), Qt::Key_BracketLeft);
  EXPECT_DOUBLE_EQ(w.session().toolSettings().brushSettings().diameter, 10);
  QTest::keyClick(&w.canvas(), Qt::Key_BraceRight, Qt::ShiftModifier);
  EXPECT_DOUBLE_EQ(w.session().toolSettings().brushSettings().hardness, 0.75);

  QTest::keyClick(&w.canvas(), Qt::Key_2);
  clock.skip(std::chrono::milliseconds(300));
  QTest::keyClick(&w.canvas(), Qt::Key_5);
  EXPECT_DOUBLE_EQ(w.session().toolSettings().brushSettings().opacity, 0.25);
  clock.skip(std::chrono::milliseconds(700));
  QTest::keyClick(&w.canvas(), Qt::Key_7);
  clock.skip(std::chrono::milliseconds(700));
  QTest::keyClick(&w.canvas(), Qt::Key_5);
  EXPECT_DOUBLE_EQ(w.session().toolSettings().brushSettings().opacity, 0.5);
  w.session().setClock(systemClock());
}

// Digits typed while the layers list has the keyboard act as on the canvas:
// a painting tool's opacity (two within 0.6 s on the session's clock an exact
// percent), the selected layers' opacity as one step with the move tool, and
// nothing with a tool that takes no opacity.
TEST_F(PaintingToolsTest, DigitsTypedInTheLayersListSetTheOpacity) {
  PaintWindow w;
  ManualClock clock;
  w.session().setClock(clock);
  LayerTableView& list = w.content().layersPanel().list();
  struct Case {
    const char* name;
    NavigationTool tool;
    std::vector<Qt::Key> keys;
    double brushOpacity;
    double layerOpacity;
    const char* step;
  };
  const Case cases[] = {
      {"brush", NavigationTool::brush, {Qt::Key_5}, 0.5, 1, nullptr},
      {"brush, two digits", NavigationTool::brush, {Qt::Key_0, Qt::Key_5}, 0.05, 1, nullptr},
      {"clone stamp", NavigationTool::cloneStamp, {Qt::Key_2, Qt::Key_5}, 0.25, 1, nullptr},
      {"blur", NavigationTool::blur, {Qt::Key_4}, 0.4, 1, nullptr},
      {"move", NavigationTool::move, {Qt::Key_3}, 1, 0.3, "Layer Opacity"},
      {"hand", NavigationTool::hand, {Qt::Key_7}, 1, 1, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BrushSettings brush = w.session().toolSettings().brushSettings();
    brush.opacity = 1;
    w.session().toolSettings().setBrushSettings(brush);
    w.session().toolSettings().selectTool(c.tool);
    clock.skip(std::chrono::seconds(1)); // no digit pending from the case before
    list.setFocus();
    ASSERT_TRUE(list.hasFocus());
    for (const Qt::Key key : c.keys)
      QTest::keyClick(&list, key);
    EXPECT_DOUBLE_EQ(w.session().toolSettings().brushSettings().opacity, c.brushOpacity);
    EXPECT_DOUBLE_EQ(w.session().document()->layer(idOf("A"))->opacity, c.layerOpacity);
    if (c.step) {
      ASSERT_EQ(w.session().history().past().size(), 1);
      EXPECT_EQ(w.session().history().past().last().name, QString(c.step));
      w.session().undoRedo().undo();
    }
    EXPECT_TRUE(w.session().history().past().isEmpty());
  }
  w.session().setClock(systemClock());
}

// The bar's colour swatch opens the floating colour picker on the foreground
// colour; its OK makes the picked colour the one the brush paints with, and
// the swatch shows it.
TEST_F(PaintingToolsTest, TheSwatchOpensThePickerOnTheForeground) {
  PaintWindow w;
  w.choose(NavigationTool::brush);
  const PaletteColor start{0.123, 0.456, 0.789};
  w.session().toolSettings().setPaletteColor(false, start);
  auto* swatch = w.bar().findChild<QToolButton*>("foregroundSwatch");
  ASSERT_TRUE(swatch);
  QTest::mouseClick(swatch, Qt::LeftButton);

  ColorPickerPanelController& panel = ColorPickerPanelController::shared();
  ASSERT_TRUE(w.session().colorPicking().colorPicker());
  ASSERT_TRUE(panel.panel().isVisible());
  EXPECT_EQ(panel.panel().panel()->windowTitle(), "Color Picker (Foreground Color)");
  ColorPickerSheet* sheet = panel.sheet();
  ASSERT_TRUE(sheet);
  EXPECT_EQ(sheet->hexField().text(), "1F74C9");
  // Top right of the square: full saturation and brightness at the hue.
  QTest::mouseClick(&sheet->square(), Qt::LeftButton, Qt::NoModifier, QPoint(255, 0));
  const PaletteColor picked = sheet->currentColor();
  ASSERT_NE(picked, start);
  QTest::mouseClick(&sheet->okButton(), Qt::LeftButton);

  EXPECT_FALSE(w.session().colorPicking().colorPicker());
  EXPECT_FALSE(panel.panel().isVisible());
  const BrushSettings& brush = w.session().toolSettings().brushSettings();
  EXPECT_EQ((PaletteColor{brush.red, brush.green, brush.blue}), picked);
  const QColor shown =
      swatch->grab().toImage().pixelColor(swatch->width() / 2, swatch->height() / 2);
  const QColor expected =
      QColor::fromRgbF(float(picked.red), float(picked.green), float(picked.blue));
  EXPECT_LE(std::abs(shown.red() - expected.red()), 1);
  EXPECT_LE(std::abs(shown.green() - expected.green()), 1);
  EXPECT_LE(std::abs(shown.blue() - expected.blue()), 1);
}

// The option bar's fields store what is typed by their rules and hand the
// keyboard back to the canvas on Return.
TEST_F(PaintingToolsTest, TheBarsFieldsStoreByTheirRules) {
  PaintWindow w;
  w.choose(NavigationTool::brush);
  BrushControls& bar = w.bar();
  struct Case {
    BrushControls::Setting setting;
    const char* typed;
    double stored;
  };
  const Case cases[] = {
      {BrushControls::Setting::size, "5000", 2000},   {BrushControls::Setting::size, "0", 1},
      {BrushControls::Setting::opacity, "0.5", 0.01}, {BrushControls::Setting::opacity, "0", 0.01},
      {BrushControls::Setting::opacity, "250", 1},    {BrushControls::Setting::hardness, "-20", 0},
      {BrushControls::Setting::hardness, "150", 1},   {BrushControls::Setting::smoothing, "30", 30},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    w.typeInto(bar.field(c.setting), QString::fromLatin1(c.typed));
    const BrushSettings& brush = w.session().toolSettings().brushSettings();
    const double value = c.setting == BrushControls::Setting::size       ? brush.diameter
                         : c.setting == BrushControls::Setting::opacity  ? brush.opacity
                         : c.setting == BrushControls::Setting::hardness ? brush.hardness
                                                                         : brush.smoothing;
    EXPECT_DOUBLE_EQ(value, c.stored);
  }
  EXPECT_EQ(bar.field(BrushControls::Setting::opacity).text(), QString("100"));
  EXPECT_TRUE(w.canvas().hasFocus());
  // Unparsable text changes nothing; a diameter set elsewhere is held to 2000.
  w.typeInto(bar.field(BrushControls::Setting::size), "abc");
  EXPECT_DOUBLE_EQ(w.session().toolSettings().brushSettings().diameter, 1);
  BrushSettings brush = w.session().toolSettings().brushSettings();
  brush.diameter = 3000;
  w.session().toolSettings().setBrushSettings(brush);
  EXPECT_DOUBLE_EQ(w.session().toolSettings().brushSettings().diameter, 2000);
  // Down arrow at 1 % stays at 1 %.
  bar.field(BrushControls::Setting::opacity).setFocus();
  brush = w.session().toolSettings().brushSettings();
  brush.opacity = 0.01;
  w.session().toolSettings().setBrushSettings(brush);
  QTest::keyClick(&bar.field(BrushControls::Setting::opacity), Qt::Key_Down);
  EXPECT_DOUBLE_EQ(w.session().toolSettings().brushSettings().opacity, 0.01);

  // The blur tool: Radius 35 stored, its slider at the right end (20).
  w.choose(NavigationTool::blur);
  w.session().toolSettings().setBlurMode(BlurToolMode::blur);
  BrushControls& blurBar = w.bar();
  w.typeInto(blurBar.field(BrushControls::Setting::radius), "35");
  EXPECT_DOUBLE_EQ(w.session().toolSettings().brushSettings().blurRadius, 35);
  auto* slider = blurBar.findChild<QSlider*>("radiusSlider");
  ASSERT_TRUE(slider);
  EXPECT_EQ(slider->value(), slider->maximum());
  EXPECT_EQ(slider->maximum(), 200);
  w.typeInto(blurBar.field(BrushControls::Setting::radius), "2.5");
  EXPECT_EQ(blurBar.field(BrushControls::Setting::radius).text(), QString("2.5"));
}

// What the bar shows follows the tool, its mode, the mask and the clone source.
TEST_F(PaintingToolsTest, TheBarFollowsTheTool) {
  PaintWindow w;
  w.choose(NavigationTool::brush);
  const auto shown = [&](const char* name) {
    QWidget* item = w.bar().findChild<QWidget*>(QString::fromLatin1(name));
    EXPECT_TRUE(item) << name;
    return item && item->isVisibleTo(&w.bar());
  };
  const auto title = [&] { return w.bar().findChild<QLabel*>("brushTitle")->text(); };
  EXPECT_EQ(title(), QString("Brush"));
  EXPECT_TRUE(shown("foregroundSwatch"));
  EXPECT_TRUE(shown("smoothingField"));
  // The pressure toggles show once a pen was seen in this run.
  EXPECT_EQ(shown("pressureSize"), PenInput::shared().seen());
  w.session().toolSettings().setBrushMode(BrushToolMode::erase);
  EXPECT_EQ(title(), QString("Eraser"));
  EXPECT_TRUE(shown("foregroundSwatch"));

  w.choose(NavigationTool::blur);
  w.session().toolSettings().setBlurMode(BlurToolMode::blur);
  EXPECT_EQ(title(), QString("Smear"));
  EXPECT_EQ(w.bar().findChild<QLabel*>("opacityLabel")->text(), QString("Strength"));
  EXPECT_FALSE(shown("foregroundSwatch"));
  EXPECT_TRUE(shown("radiusField"));
  w.session().toolSettings().setBlurMode(BlurToolMode::smudge);
  EXPECT_FALSE(shown("radiusField"));

  w.choose(NavigationTool::cloneStamp);
  EXPECT_EQ(title(), QString("Clone Stamp"));
  EXPECT_TRUE(shown("cloneSourceHint"));
  w.session().paint().setCloneSource({10, 10});
  EXPECT_FALSE(shown("cloneSourceHint"));

  CanvasDocument document = *w.session().document();
  LayerMask mask;
  mask.asset = testMaskAsset(400, 300);
  document.layers.edit(0).mask = mask;
  w.session().setDocument(document);
  w.session().layerSelection().setMaskSelected(true);
  EXPECT_TRUE(shown("maskPaint"));
  EXPECT_TRUE(shown("maskHint"));
}

// With the clone stamp and a source, the brush outline shows the source's
// pixels cut to the tip; the same request gives the same picture, a
// fraction of a pixel further on a new one, and Alt hides it.
TEST_F(PaintingToolsTest, TheCloneStampPreviewsItsSource) {
  PaintWindow w;
  w.choose(NavigationTool::cloneStamp);
  BrushSettings brush = w.session().toolSettings().brushSettings();
  brush.diameter = 100;
  w.session().toolSettings().setBrushSettings(brush);
  w.session().viewport().setZoom(2);
  QTest::mouseClick(&w.canvas(), Qt::LeftButton, Qt::AltModifier, w.viewPoint({50, 50}));
  ASSERT_TRUE(w.session().toolSettings().cloneSource());
  EXPECT_NEAR(w.session().toolSettings().cloneSource()->x(), 50, 0.5);
  EXPECT_NEAR(w.session().toolSettings().cloneSource()->y(), 50, 0.5);
  QTest::keyRelease(&w.canvas(), Qt::Key_Alt);
  w.hover({200, 150});
  const BrushCursorOverlay::Shape& shape = w.canvas().brushCursor().shape();
  ASSERT_FALSE(shape.preview.isNull());
  const double scale = w.session().viewport().viewport().zoom;
  EXPECT_EQ(shape.preview.width(), int(std::ceil(100 * scale)));
  EXPECT_FALSE(shape.tip.isNull());

  const CanvasDocument& document = *w.session().document();
  const QImage first = w.canvas().clonePreview(document, {50, 50}, 100);
  EXPECT_EQ(w.canvas().clonePreview(document, {50, 50}, 100).cacheKey(), first.cacheKey());
  EXPECT_NE(w.canvas().clonePreview(document, {50.25, 50}, 100).cacheKey(), first.cacheKey());
  EXPECT_TRUE(w.canvas().clonePreview(document, {50, 50}, 0).isNull());
  w.session().viewport().setZoom(32);
  EXPECT_EQ(w.canvas().clonePreview(document, {50, 50}, 100).width(), 1024);
  EXPECT_EQ(w.canvas().cloneTipMask(1.5, 1).size(), QSize(2, 2));
  // The source area is white: the preview is the layer's white.
  EXPECT_EQ(first.pixelColor(first.width() / 2, first.height() / 2), QColor(Qt::white));
}
