// The foreground and background colours of a session: reading, setting, swapping and resetting.
#include "model/document/CanvasDocument.h"
#include "render/paint/BrushStroke.h"
#include "session/core/BusyStateController.h"
#include "session/core/EditorSession.h"
#include "session/layers/LayerSelectionController.h"
#include "session/paint/PaintController.h"
#include "session/tools/TextDraftController.h"
#include "session/tools/ToolSettingsController.h"
#include "support/LayerFixtures.h"

#include "../SignalCounter.h"

#include <gtest/gtest.h>

using namespace velmora;
using namespace velmora::test;

namespace {

const PaletteColor white{1, 1, 1};
const PaletteColor black{0, 0, 0};

/// A session on one layer with a mask, the layer's pixels the paint target.
struct ColourSession {
  ColourSession() {
    // The layer gets a mask so that selectMask(true) runs on a layer that has one to paint.
    ImageLayer layer = pixelLayer("A");
    LayerMask mask;
    mask.asset = testMaskAsset(10, 10);
    layer.mask = mask;
    session.setDocument(testDocument({layer}));
    // Selecting comes after setDocument because the selection names a layer by its id in the open
    // document.
    session.layerSelection().selectLayers({idOf("A")}, idOf("A"));
  }
  ToolSettingsController& tools() { return session.toolSettings(); }
  void selectMask(bool selected) { session.layerSelection().setMaskSelected(selected); }
  EditorSession session;
};

} // namespace

TEST(PaintingColoursTest, ANewSessionPaintsBlackOnWhite) {
  ColourSession s;
  // The argument of paletteColor and setPaletteColor picks the side: false is the foreground, true
  // the background.
  EXPECT_EQ(s.tools().paletteColor(false), black);
  EXPECT_EQ(s.tools().paletteColor(true), white);
  EXPECT_FALSE(s.tools().maskPaintWhite());
}

TEST(PaintingColoursTest, AMaskPaintsWhiteOrBlackAsTheFlagSaysAndLeavesTheRGBPairAlone) {
  // In mask mode a colour is reduced to one flag. A foreground sets it only when it is exactly
  // white, so {1, 1, 0.999} counts as black. A background works the other way round: exact white
  // clears the flag and anything else, red included, sets it, because the foreground then becomes
  // the opposite, white.
  const struct {
    const char* name;
    bool background;
    PaletteColor set;
    bool maskPaintWhite;
  } cases[] = {
      {"white foreground", false, white, true},
      {"grey foreground", false, {0.5, 0.5, 0.5}, false},
      {"almost white foreground", false, {1, 1, 0.999}, false},
      {"white background", true, white, false},
      {"black background", true, black, true},
      {"red background", true, {1, 0, 0}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ColourSession s;
    // Six different values that are neither black nor white go in before the mask is selected. If
    // mask mode wrote to the RGB pair at any point, the last two checks would show it.
    s.tools().setPaletteColor(false, {0.2, 0.3, 0.4});
    s.tools().setPaletteColor(true, {0.6, 0.7, 0.8});
    s.selectMask(true);
    s.tools().setPaletteColor(c.background, c.set);
    EXPECT_EQ(s.tools().maskPaintWhite(), c.maskPaintWhite);
    // While the mask is selected both colours are read from the flag, so they are always
    // opposites: one white, the other black.
    EXPECT_EQ(s.tools().paletteColor(false), c.maskPaintWhite ? white : black);
    EXPECT_EQ(s.tools().paletteColor(true), c.maskPaintWhite ? black : white);
    // Both calls run while the mask is still selected and so may only act on the flag. The pair
    // read back after deselecting must be the one set at the start.
    s.tools().swapColors();
    s.tools().resetColors();
    s.selectMask(false);
    EXPECT_EQ(s.tools().paletteColor(false), (PaletteColor{0.2, 0.3, 0.4}));
    EXPECT_EQ(s.tools().paletteColor(true), (PaletteColor{0.6, 0.7, 0.8}));
  }
}

TEST(PaintingColoursTest, SwapTwiceRestoresBothAndResetGivesBlackOnWhite) {
  ColourSession s;
  // Values such as 0.30001 and 0.123456789 fall between the 8-bit levels, so rounding anywhere in
  // set or swap would break the exact comparisons below.
  const PaletteColor fg{0.30001, 0.2, 0.1}, bg{0.9, 0.8, 0.123456789};
  s.tools().setPaletteColor(false, fg);
  s.tools().setPaletteColor(true, bg);
  EXPECT_EQ(s.tools().paletteColor(false), fg) << "stored as given, not rounded";
  s.tools().swapColors();
  EXPECT_EQ(s.tools().paletteColor(false), bg);
  EXPECT_EQ(s.tools().paletteColor(true), fg);
  s.tools().swapColors();
  EXPECT_EQ(s.tools().paletteColor(false), fg);
  EXPECT_EQ(s.tools().paletteColor(true), bg);
  s.tools().resetColors();
  EXPECT_EQ(s.tools().paletteColor(false), black);
  EXPECT_EQ(s.tools().paletteColor(true), white);

  // In mask mode swap inverts the flag, notifying every time; reset clears it.
  s.selectMask(true);
  // The flag is still false here, since the swaps above were made with the RGB pair as the target.
  // take() returns the count and starts it again from zero, which is why the reset below is
  // measured alone.
  SignalCounter flag(&s.tools(), &ToolSettingsController::maskPaintWhiteChanged);
  s.tools().swapColors();
  EXPECT_TRUE(s.tools().maskPaintWhite());
  s.tools().swapColors();
  EXPECT_FALSE(s.tools().maskPaintWhite());
  EXPECT_EQ(flag.take(), 2);
  s.tools().resetColors();
  EXPECT_EQ(flag.take(), 0) << "already false";
}

TEST(PaintingColoursTest, BusyOrPaintingRefusesEveryChange) {
  // Two separate states must block colour changes: the project's busy flag and a brush stroke in
  // progress. An empty stroke is enough, since its presence is what counts.
  const struct {
    const char* name;
    std::function<void(EditorSession&)> hold;
  } holds[] = {
      {"busy", [](EditorSession& s) { s.busyState().setProjectBusy(true); }},
      {"stroke", [](EditorSession& s) { s.paint().brushStroke = std::make_shared<BrushStroke>(); }},
  };
  for (const auto& h : holds) {
    SCOPED_TRACE(h.name);
    ColourSession s;
    // This colour is set before the hold begins and must survive it. The background is left at its
    // initial white, so a swap or a background change that got through would show there too.
    s.tools().setPaletteColor(false, {0.1, 0.2, 0.3});
    h.hold(s.session);
    s.tools().setPaletteColor(false, {1, 0, 0});
    s.tools().setPaletteColor(true, {0, 1, 0});
    s.tools().swapColors();
    s.tools().resetColors();
    EXPECT_EQ(s.tools().paletteColor(false), (PaletteColor{0.1, 0.2, 0.3}));
    EXPECT_EQ(s.tools().paletteColor(true), white);
    s.selectMask(true);
    // An accepted swap would turn the flag from false to true, so the refusal also holds for the
    // mask's side of the colours.
    s.tools().swapColors();
    EXPECT_FALSE(s.tools().maskPaintWhite());
  }
}

TEST(PaintingColoursTest, ABackgroundOfTheSameColourNotifiesNobody) {
  ColourSession s;
  // The background of a new session is already white, so the first assignment below is an equal
  // one and the second a real change.
  SignalCounter background(&s.tools(), &ToolSettingsController::backgroundColorChanged);
  s.tools().setPaletteColor(true, white);
  EXPECT_EQ(background.take(), 0);
  s.tools().setPaletteColor(true, {0.5, 0.5, 0.5});
  EXPECT_EQ(background.take(), 1);
}

TEST(PaintingColoursTest, WhileTypingTheForegroundColoursTheSelectedText) {
  ColourSession s;
  s.tools().setTool(NavigationTool::type);
  TextDraft draft;
  draft.style.content = QStringLiteral("Hello");
  // This is the base colour of the whole text. It differs from both colours applied later, so a
  // change that hit the base instead of the selection would show.
  draft.style.red = 0.2;
  draft.selection = {1, 3};
  s.session.textDrafts().setTextDraft(draft);
  s.tools().setPaletteColor(false, {0, 0, 1});
  // The later checks fetch the draft again instead of reading through this reference, because a
  // setter may replace the draft it points into.
  const LayerTextStyle& style = s.session.textDrafts().textDraft()->style;
  // ASSERT stops the test here if no run was made, since the next line dereferences the optional.
  ASSERT_TRUE(style.colorRuns);
  EXPECT_EQ(*style.colorRuns, (std::vector<LayerTextColorRun>{{1, 3, 0, 0, 1}}));
  EXPECT_EQ(style.red, 0.2) << "the rest keeps its colour";

  // Reset makes the selection black as well.
  s.tools().resetColors();
  // There is still exactly one run: recolouring the same selection replaces its run and does not
  // stack a second one on top.
  EXPECT_EQ(*s.session.textDrafts().textDraft()->style.colorRuns,
            (std::vector<LayerTextColorRun>{{1, 3, 0, 0, 0}}));
  // The background never touches the text.
  s.tools().setPaletteColor(true, {0, 1, 0});
  EXPECT_EQ(*s.session.textDrafts().textDraft()->style.colorRuns,
            (std::vector<LayerTextColorRun>{{1, 3, 0, 0, 0}}));
}
