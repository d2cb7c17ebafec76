// The painting keys: bracket steps of the brush's size and hardness, and typed opacity digits
// with their two-digit window.
#include "session/paint/PaintController.h"

#include "session/PixelFixtures.h"
#include "session/core/EditorSession.h"
#include "session/history/DocumentHistory.h"
#include "session/layers/LayerSelectionController.h"
#include "session/tools/ToolSettingsController.h"

#include <gtest/gtest.h>

using namespace velmora;
using namespace velmora::testing;

namespace {

// Drives the paint controller's key handlers and reads the outcome back from the tool settings,
// the layer or the history. Each case builds its own session with one 20 × 20 layer, both active
// and selected alone, so no digit or setting carries over from the case before.
struct KeySession {
  EditorSession session;
  QUuid layerID;

  explicit KeySession(NavigationTool tool) {
    const ImageLayer layer = pixelLayer("Pixels", eightBitAsset(20, 20));
    layerID = layer.id;
    session.setDocument(documentOf({layer}, 20, 20));
    session.layerSelection().setActiveLayerID(layer.id);
    session.layerSelection().setSelectedLayerIDs({layer.id});
    session.toolSettings().setTool(tool);
  }
  ToolSettingsController& tools() { return session.toolSettings(); }
  // Starts from the current settings, so opacity and the other brush fields keep their values.
  void setBrush(double diameter, double hardness) {
    BrushSettings brush = tools().brushSettings();
    brush.diameter = diameter;
    brush.hardness = hardness;
    tools().setBrushSettings(brush);
  }
};

} // namespace

TEST(PaintKeysTest, BracketsStepDiameterAndHardness) {
  struct Case {
    double diameter;
    bool increase;
    double expected;
  };
  // The step grows with the size: 3 moves by 1, 10 by 2, and 1900 reaches 2000 in one press. The
  // result stays within 1 to 2000. 2.5 going down gives 1.5, so fractions are kept, not rounded.
  const Case diameters[] = {{1, false, 1},      {1, true, 2},     {3, true, 4},
                            {10, true, 12},     {10, false, 8},   {1900, true, 2000},
                            {2000, true, 2000}, {2.5, false, 1.5}};
  for (const Case& c : diameters) {
    SCOPED_TRACE(::testing::Message() << c.diameter << (c.increase ? " up" : " down"));
    KeySession s(NavigationTool::brush);
    s.setBrush(c.diameter, 1);
    s.session.paint().stepBrushDiameter(c.increase);
    EXPECT_DOUBLE_EQ(s.tools().brushSettings().diameter, c.expected);
  }
  // Here `diameter` holds the starting hardness. Steps land on quarters: 0.3 goes up to 0.5 or
  // down to 0.25. A value a hair off a quarter counts as on it, so 0.2502 goes down to 0, not to
  // 0.25.
  const Case hardnesses[] = {{1, true, 1},      {1, false, 0.75},   {0, false, 0},
                             {0.3, true, 0.5},  {0.3, false, 0.25}, {0.25, true, 0.5},
                             {0.2502, false, 0}};
  for (const Case& c : hardnesses) {
    SCOPED_TRACE(::testing::Message() << c.diameter << (c.increase ? " up" : " down"));
    KeySession s(NavigationTool::brush);
    s.setBrush(40, c.diameter);
    s.session.paint().stepBrushHardness(c.increase);
    EXPECT_DOUBLE_EQ(s.tools().brushSettings().hardness, c.expected);
  }
}

// Digits typed at the given times (seconds) leave the brush's opacity at
// the given percent.
TEST(PaintKeysTest, TypedDigitsSetTheOpacity) {
  struct Case {
    const char* name;
    std::vector<std::pair<int, double>> keys;
    double percent;
  };
  // A lone digit means tens of percent, with 0 as 100. A second digit inside the window makes a
  // two-digit number: 0 then 5 is 5 %, while 0 0 stops at 1 %. A gap of 0.59 s still joins and 0.7
  // s does not. After 1 and 2 the pair is complete, so 3 gives 30 %.
  const Case cases[] = {
      {"5", {{5, 0}}, 50},
      {"5 5", {{5, 0}, {5, 0.3}}, 55},
      {"0", {{0, 0}}, 100},
      {"0 5", {{0, 0}, {5, 0.1}}, 5},
      {"0 0", {{0, 0}, {0, 0.1}}, 1},
      {"2, 5 0.7 s later", {{2, 0}, {5, 0.7}}, 50},
      {"2, 5 just inside", {{2, 0}, {5, 0.59}}, 25},
      {"third digit starts afresh", {{1, 0}, {2, 0.1}, {3, 0.2}}, 30},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    KeySession s(NavigationTool::brush);
    // The offset of 100 leaves the gaps unchanged, and only the gaps may matter.
    for (const auto& [digit, time] : c.keys)
      s.session.paint().typeOpacityDigit(digit, 100 + time);
    EXPECT_NEAR(s.tools().brushSettings().opacity, c.percent / 100, 1e-12);
  }
}

// Digits reach the gradient's opacity and, with the move tool, the
// selected layers' opacity as one "Layer Opacity" step; other tools and a
// running stroke ignore them.
TEST(PaintKeysTest, DigitsFollowTheTool) {
  KeySession gradient(NavigationTool::gradient);
  gradient.session.paint().typeOpacityDigit(4, 0);
  EXPECT_DOUBLE_EQ(gradient.tools().gradientSettings().opacity, 0.4);

  KeySession move(NavigationTool::move);
  move.session.paint().typeOpacityDigit(3, 0);
  EXPECT_DOUBLE_EQ(move.session.document()->layer(move.layerID)->opacity, 0.3);
  // Setting up the session must add no step of its own. Stopping here also keeps `last()` from
  // running on an empty history.
  ASSERT_EQ(move.session.history().past().size(), 1);
  EXPECT_EQ(move.session.history().past().last().name, QString("Layer Opacity"));

  // Both opacities are checked, since a stray digit could land on the brush or on the layer.
  for (const NavigationTool tool : {NavigationTool::eyedropper, NavigationTool::hand}) {
    KeySession other(tool);
    other.session.paint().typeOpacityDigit(7, 0);
    EXPECT_DOUBLE_EQ(other.tools().brushSettings().opacity, 1);
    EXPECT_DOUBLE_EQ(other.session.document()->layer(other.layerID)->opacity, 1);
  }

  KeySession painting(NavigationTool::brush);
  painting.session.paint().beginStroke({5, 5}, std::nullopt);
  // Without an open stroke the checks below would test nothing about one.
  ASSERT_TRUE(painting.session.paint().brushStroke);
  painting.session.paint().typeOpacityDigit(5, 0);
  // The bracket keys are ignored during a stroke too, so the diameter stays at its initial 40.
  painting.session.paint().stepBrushDiameter(true);
  EXPECT_DOUBLE_EQ(painting.tools().brushSettings().opacity, 1);
  EXPECT_DOUBLE_EQ(painting.tools().brushSettings().diameter, 40);
}
