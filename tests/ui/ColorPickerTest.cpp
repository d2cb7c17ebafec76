// The painting colours, the colour picker panel and the eyedropper, driven through the editor
// window.
#include "canvas/CanvasView.h"
#include "canvas/SampleRingOverlay.h"
#include "model/document/CanvasDocument.h"
#include "session/color/ColorPickerController.h"
#include "session/color/ColorPickerState.h"
#include "session/core/EditorSession.h"
#include "session/layers/LayerSelectionController.h"
#include "session/tools/ToolSettingsController.h"
#include "session/view/ViewportController.h"
#include "support/EditorWindowFixture.h"
#include "support/EventLoopWait.h"
#include "support/LayerFixtures.h"
#include "ui/CanvasArea.h"
#include "ui/ContentView.h"
#include "ui/EditorWindow.h"
#include "ui/ProjectWorkspaceView.h"
#include "ui/floating/FloatingPanelController.h"
#include "ui/tools/ColorPaletteControls.h"
#include "ui/tools/ColorPickerPanelController.h"
#include "ui/tools/ColorPickerSheet.h"
#include "ui/tools/ToolKeys.h"
#include "ui/tools/ToolRail.h"
#include "ui/tools/ToolRailStack.h"
#include "workspace/ProjectTab.h"
#include "workspace/ProjectWorkspace.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace velmora;
using namespace velmora::test;

namespace {

// Adds nothing to the base fixture. Each test builds its own PickerWindow, but the picker panel
// controller behind it is shared, so a test that opens the picker also sees it closed before the
// end.
class ColorPickerTest : public WindowTest {};

/// An 800 × 600 document of one opaque red layer "A" (0, 0, 400 × 300)
/// with a mask.
CanvasDocument maskedRedLayerDocument() {
  // The layer covers only the top-left quarter of the canvas: document point (100, 100) lies on
  // red, (600, 500) on transparent canvas. The sampling tests rely on both.
  ImageLayer layer = pixelLayer("A", std::nullopt, 0, 0, 400, 300);
  LayerMask mask;
  mask.asset = testMaskAsset(400, 300);
  layer.mask = mask;
  return testDocument({layer}, 800, 600);
}

/// The editor window on that document at zoom 1.
struct PickerWindow : EditorWindowFixture {
  PickerWindow() : EditorWindowFixture(maskedRedLayerDocument()) {}
  // Looked up anew on each call, so it follows the rail stack that is shown at that moment.
  ColorPaletteControls& swatches() const {
    return content().toolRail().shownStack().colorControls();
  }
  ToolSettingsController& tools() const { return session().toolSettings(); }
  ColorPickerPanelController& panel() const { return ColorPickerPanelController::shared(); }
  // Null while the panel is hidden, so asserting on the result also asserts that the panel is on
  // screen.
  ColorPickerSheet* sheet() const {
    return panel().panel().isVisible() ? panel().sheet() : nullptr;
  }
  /// The view point of document point `d`.
  QPoint viewPoint(QPointF d) const {
    // Inverts the viewport's mapping by search: view pixels are mapped to the document, column by
    // column, and the first one that rounds to the same whole point as `d` wins.
    const CanvasViewport& v = session().viewport().viewport();
    for (int x = 0; x < canvas().width(); ++x)
      for (int y = 0; y < canvas().height(); ++y)
        if (v.documentPoint(QPointF(x, y), 800, 600).toPoint() == d.toPoint())
          return {x, y};
    // No view pixel shows the point. The result is then (0, 0), which looks like a real position,
    // so `d` must lie in the visible part of the canvas.
    return {};
  }
  // Without a position QTest clicks the middle of the widget. With a mask selected the same click
  // opens the mask colour chooser instead of the picker panel.
  void openForeground() const { QTest::mouseClick(&swatches().foregroundSwatch(), Qt::LeftButton); }
};

/// `key` pressed in the hex field, from where it goes up to the sheet.
void typeInHex(ColorPickerSheet& sheet, Qt::Key key) {
  // sendEvent delivers the press before it returns, so the event can live on the stack and the
  // caller can check the outcome at once. The field needs no keyboard focus for this.
  QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
  QApplication::sendEvent(&sheet.hexField(), &press);
}

} // namespace

TEST_F(ColorPickerTest, TheEyedropperSetsTheForegroundAndShowsTheRingWhileSampling) {
  PickerWindow w;
  QTest::keyClick(&w.canvas(), Qt::Key_I);
  ASSERT_EQ(w.tools().tool(), NavigationTool::eyedropper);
  // The flag selects the colour: false is the foreground, true the background. Blue differs from
  // the red layer, so the ring's original and sampled colours can be told apart.
  w.tools().setPaletteColor(false, {0, 0, 1});
  const QPoint onRed = w.viewPoint({100, 100});
  const SampleRingOverlay& ring = w.canvas().sampleRing();
  EXPECT_FALSE(ring.isVisible());
  QTest::mousePress(&w.canvas(), Qt::LeftButton, Qt::NoModifier, onRed);
  // The button is still down here: the press alone sets the colour, without waiting for the
  // release.
  EXPECT_EQ(w.tools().paletteColor(false), (PaletteColor{1, 0, 0}));
  EXPECT_TRUE(ring.isVisible());
  // Half of 116 is 58, so the ring is centred on the pointer: a press at (200, 150) puts its
  // top-left corner at (142, 92).
  EXPECT_EQ(ring.geometry(), QRect(onRed - QPoint(58, 58), QSize(116, 116)));
  EXPECT_EQ(ring.sampled(), (PaletteColor{1, 0, 0}));
  EXPECT_EQ(ring.original(), (PaletteColor{0, 0, 1})) << "the colour before the press";
  // Clicks pass through the ring to the canvas.
  EXPECT_EQ(w.canvas().childAt(onRed), nullptr);
  // A drag off the layer, onto transparent canvas, keeps the colour and moves the ring.
  const QPoint offLayer = w.viewPoint({600, 500});
  QTest::mouseMove(&w.canvas(), offLayer);
  EXPECT_EQ(w.tools().paletteColor(false), (PaletteColor{1, 0, 0}));
  // A QRect of even size has its centre rounded down, here one pixel above and left of `offLayer`,
  // so the expected centre is taken from an equal rectangle and not from the pointer.
  EXPECT_EQ(ring.geometry().center(), QRect(offLayer - QPoint(58, 58), QSize(116, 116)).center());
  // The original stays the colour from before the press for the whole drag, although the
  // foreground itself is red by now.
  EXPECT_EQ(ring.original(), (PaletteColor{0, 0, 1}));
  QTest::mouseRelease(&w.canvas(), Qt::LeftButton, Qt::NoModifier, offLayer);
  EXPECT_FALSE(ring.isVisible());

  // Without the ring the sample still lands.
  w.session().viewport().setShowsSampleRing(false);
  // The first sample left the foreground red. Without going back to blue, the check after the next
  // press would pass even if nothing were sampled.
  w.tools().setPaletteColor(false, {0, 0, 1});
  QTest::mousePress(&w.canvas(), Qt::LeftButton, Qt::NoModifier, onRed);
  EXPECT_FALSE(ring.isVisible());
  EXPECT_EQ(w.tools().paletteColor(false), (PaletteColor{1, 0, 0}));
  QTest::mouseRelease(&w.canvas(), Qt::LeftButton, Qt::NoModifier, onRed);
}

TEST_F(ColorPickerTest, XSwapsAndDResetsFromTheCanvasTheListAndTheRail) {
  PickerWindow w;
  // The background is still the default white, which the swap brings to the front.
  w.tools().setPaletteColor(false, {0.2, 0.4, 0.6});
  QTest::keyClick(&w.canvas(), Qt::Key_X);
  EXPECT_EQ(w.tools().paletteColor(false), (PaletteColor{1, 1, 1}));
  EXPECT_EQ(w.tools().paletteColor(true), (PaletteColor{0.2, 0.4, 0.6}));
  QTest::keyClick(&w.canvas(), Qt::Key_D);
  EXPECT_EQ(w.tools().paletteColor(false), (PaletteColor{0, 0, 0}));
  EXPECT_EQ(w.tools().paletteColor(true), (PaletteColor{1, 1, 1}));
  QTest::mouseClick(&w.swatches().swapButton(), Qt::LeftButton);
  EXPECT_EQ(w.tools().paletteColor(false), (PaletteColor{1, 1, 1}));
  EXPECT_EQ(w.swatches().swapButton().toolTip(), "Swap foreground and background (X)");
  QTest::mouseClick(&w.swatches().defaultsButton(), Qt::LeftButton);
  EXPECT_EQ(w.tools().paletteColor(false), (PaletteColor{0, 0, 0}));
  EXPECT_EQ(w.swatches().defaultsButton().toolTip(), "Default colors (D)");
  // Ctrl-X is no colour key: it goes on to the menus.
  const QKeyEvent cut(QEvent::KeyPress, Qt::Key_X, Qt::ControlModifier, QStringLiteral("x"));
  // Called directly to read the result: false means the key was not used. The foreground is black
  // and the background white at this point, so an unwanted swap would show as a white foreground.
  EXPECT_FALSE(performToolKey(w.session(), cut));
  EXPECT_EQ(w.tools().paletteColor(false), (PaletteColor{0, 0, 0}));
}

TEST_F(ColorPickerTest, ThePanelsOKAppliesAndCancelEscapeAndCloseRestore) {
  PickerWindow w;
  // None of these channels falls on a whole byte step. A restore that went through the hex text
  // would bring back 31/255, about 0.1216, in place of 0.123.
  const PaletteColor start{0.123, 0.456, 0.789};
  w.tools().setPaletteColor(false, start);
  // One row for each way to end the picker; `applies` tells whether the picked colour or the
  // starting one must remain.
  const struct {
    const char* name;
    std::function<void(ColorPickerSheet&, PickerWindow&)> finish;
    bool applies;
  } cases[] = {
      {"OK",
       [](ColorPickerSheet& s, PickerWindow&) { QTest::mouseClick(&s.okButton(), Qt::LeftButton); },
       true},
      {"Return", [](ColorPickerSheet& s, PickerWindow&) { typeInHex(s, Qt::Key_Return); }, true},
      {"Cancel",
       [](ColorPickerSheet& s, PickerWindow&) {
         QTest::mouseClick(&s.cancelButton(), Qt::LeftButton);
       },
       false},
      {"Escape", [](ColorPickerSheet& s, PickerWindow&) { typeInHex(s, Qt::Key_Escape); }, false},
      {"the close button",
       [](ColorPickerSheet&, PickerWindow& w) { w.panel().panel().panel()->close(); }, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    w.openForeground();
    ColorPickerSheet* sheet = w.sheet();
    ASSERT_TRUE(sheet);
    EXPECT_EQ(w.panel().panel().panel()->objectName(), "colorPickerPanel");
    EXPECT_EQ(w.panel().panel().panel()->windowTitle(), "Color Picker (Foreground Color)");
    ASSERT_TRUE(sheet->hint());
    EXPECT_EQ(sheet->hint()->text(), "Click the canvas to sample");
    // The channels are scaled to 255 and rounded: 0.123 gives 31 (1F), 0.456 gives 116 (74) and
    // 0.789 gives 201 (C9).
    EXPECT_EQ(sheet->hexField().text(), "1F74C9");
    // Top right of the square: full saturation and brightness at the hue.
    QTest::mouseClick(&sheet->square(), Qt::LeftButton, Qt::NoModifier, QPoint(255, 0));
    // Copied before `finish` runs, because the picker has ended by the time the result is
    // compared.
    const PaletteColor picked = sheet->currentColor();
    EXPECT_EQ(w.tools().paletteColor(false), start) << "the swatch changes only on OK";
    c.finish(*sheet, w);
    EXPECT_FALSE(w.session().colorPicking().colorPicker());
    EXPECT_FALSE(w.panel().panel().isVisible());
    EXPECT_EQ(w.tools().paletteColor(false), c.applies ? picked : start);
    // The applying rows leave the picked colour behind, while the next round expects to open on
    // `start` and its hex text.
    w.tools().setPaletteColor(false, start);
  }
}

TEST_F(ColorPickerTest, TheSquareTheStripAndTheFieldsKeepToTheirRanges) {
  PickerWindow w;
  w.openForeground();
  ColorPickerSheet* sheet = w.sheet();
  ASSERT_TRUE(sheet);
  // A reference to the live state, so the reads below follow the drags without fetching it again.
  ColorPickerState& state = *sheet->state();
  EXPECT_EQ(sheet->size(), QSize(538, 296));
  // Just past the top-left corner (QTest reads (0, 0) as the centre).
  QTest::mouseClick(&sheet->square(), Qt::LeftButton, Qt::NoModifier, QPoint(-1, -1));
  EXPECT_EQ(state.hsb().saturation, 0);
  EXPECT_EQ(state.hsb().brightness, 1);
  // Dragged past the right and bottom edges.
  QTest::mousePress(&sheet->square(), Qt::LeftButton, Qt::NoModifier, QPoint(100, 100));
  // The drag goes on outside the widget, and the position is held at the nearest edge: full
  // saturation on the right, no brightness at the bottom.
  QTest::mouseMove(&sheet->square(), QPoint(400, 400));
  EXPECT_EQ(state.hsb().saturation, 1);
  EXPECT_EQ(state.hsb().brightness, 0);
  QTest::mouseRelease(&sheet->square(), Qt::LeftButton, Qt::NoModifier, QPoint(400, 400));
  // The strip above its top is 360, below its bottom 0.
  QTest::mousePress(&sheet->hueStrip(), Qt::LeftButton, Qt::NoModifier, QPoint(17, 10));
  QTest::mouseMove(&sheet->hueStrip(), QPoint(17, -20));
  // The top end stays 360 and does not wrap to 0, though both are the same red, so the strip's two
  // ends remain distinct values.
  EXPECT_EQ(state.hsb().hue, 360);
  EXPECT_EQ(sheet->hueStrip().accessibleDescription(), "360 degrees");
  QTest::mouseMove(&sheet->hueStrip(), QPoint(17, 300));
  EXPECT_EQ(state.hsb().hue, 0);
  QTest::mouseRelease(&sheet->hueStrip(), Qt::LeftButton, Qt::NoModifier, QPoint(17, 300));

  // 300 in R shows 255, −4 in G shows 0.
  const struct {
    // Channels 0, 1 and 2 are red, green and blue. The square was left at brightness 0, so all
    // three start from black and blue still shows 0 after "abc".
    int channel;
    const char* typed;
    const char* shown;
  } fields[] = {{0, "300", "255"}, {1, "-4", "0"}, {2, "abc", "0"}};
  for (const auto& c : fields) {
    SCOPED_TRACE(c.typed);
    QLineEdit& field = sheet->channelField(c.channel);
    field.setFocus();
    field.selectAll();
    QTest::keyClicks(&field, QString::fromLatin1(c.typed));
    // Emitting the signal commits the field without a focus change or a Return key.
    emit field.editingFinished();
    EXPECT_EQ(field.text(), QString::fromLatin1(c.shown));
  }
  EXPECT_EQ(sheet->currentColor(), (PaletteColor{1, 0, 0}));

  // Hex: a grey keeps the hue; "zzz" reverts to the colour on show.
  state.setHsb({200, 0.5, 0.5});
  QLineEdit& hex = sheet->hexField();
  // Surrounding spaces are dropped and three digits are doubled, so " abc " becomes AABBCC. Four
  // digits are no colour, so "1234" leaves AABBCC from the row before; the order of the rows
  // matters.
  const struct {
    const char* typed;
    const char* shown;
  } hexes[] = {{"#808080", "808080"}, {"zzz", "808080"}, {" abc ", "AABBCC"}, {"1234", "AABBCC"}};
  for (const auto& c : hexes) {
    SCOPED_TRACE(c.typed);
    // Setting the text from code does not count as an edit in Qt, hence the explicit commit on the
    // next line.
    hex.setText(QString::fromLatin1(c.typed));
    sheet->commitHex();
    EXPECT_EQ(hex.text(), QString::fromLatin1(c.shown));
    if (QLatin1String(c.typed) == "#808080")
      EXPECT_EQ(state.hsb(), (PickerHSB{200, 0, 128.0 / 255}));
  }
  QTest::mouseClick(&sheet->cancelButton(), Qt::LeftButton);
}

TEST_F(ColorPickerTest, AClickOnTheCanvasSamplesIntoTheOpenPicker) {
  PickerWindow w;
  // With the move tool chosen, a sample can only come from the open picker and not from the
  // eyedropper.
  w.tools().selectTool(NavigationTool::move);
  w.openForeground();
  ColorPickerSheet* sheet = w.sheet();
  ASSERT_TRUE(sheet);
  const QPoint onRed = w.viewPoint({50, 50});
  QTest::mousePress(&w.canvas(), Qt::LeftButton, Qt::NoModifier, onRed);
  EXPECT_EQ(sheet->currentColor(), (PaletteColor{1, 0, 0}));
  EXPECT_EQ(sheet->hexField().text(), "FF0000");
  EXPECT_EQ(w.canvas().sampleRing().sampled(), (PaletteColor{1, 0, 0}));
  QTest::mouseRelease(&w.canvas(), Qt::LeftButton, Qt::NoModifier, onRed);
  EXPECT_EQ(w.tools().paletteColor(false), (PaletteColor{0, 0, 0})) << "until OK";
  QTest::mouseClick(&sheet->okButton(), Qt::LeftButton);
  EXPECT_EQ(w.tools().paletteColor(false), (PaletteColor{1, 0, 0}));
}

TEST_F(ColorPickerTest, WithAMaskSelectedTheSwatchesOpenThePopover) {
  PickerWindow w;
  w.openForeground();
  ASSERT_TRUE(w.session().colorPicking().colorPicker());
  // The document's layer carries a mask for this step; selecting it must end a picker that is
  // already open.
  w.session().layerSelection().setMaskSelected(true);
  EXPECT_FALSE(w.session().colorPicking().colorPicker()) << "a mask cancels the picker";
  EXPECT_FALSE(w.panel().panel().isVisible());

  QTest::mouseClick(&w.swatches().backgroundSwatch(), Qt::LeftButton, Qt::NoModifier,
                    QPoint(20, 20));
  // The chooser exists only while it is open. Once a colour is picked the accessor gives null, so
  // this pointer is not used after the click on white.
  QFrame* chooser = w.swatches().maskColorChooser();
  ASSERT_TRUE(chooser);
  EXPECT_FALSE(w.session().colorPicking().colorPicker());
  EXPECT_TRUE(chooser->findChild<QLabel*>()->text() == "Mask background");
  QTest::mouseClick(chooser->findChild<QPushButton*>("maskWhite"), Qt::LeftButton);
  EXPECT_FALSE(w.swatches().maskColorChooser());
  EXPECT_EQ(w.tools().paletteColor(true), (PaletteColor{1, 1, 1}));
  EXPECT_EQ(w.tools().paletteColor(false), (PaletteColor{0, 0, 0}));

  // The mask is still selected, so this click brings up the chooser and not the picker panel.
  w.openForeground();
  ASSERT_TRUE(w.swatches().maskColorChooser());
  w.session().layerSelection().setMaskSelected(false);
  EXPECT_FALSE(w.swatches().maskColorChooser()) << "closed without a change";
  EXPECT_FALSE(w.swatches().choosingMaskBackground());
}
