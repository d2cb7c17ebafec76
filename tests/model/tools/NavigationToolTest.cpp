/*
 * Checks the fixed facts about each navigation tool: its place in the order, stored name, title,
 * symbol, and whether it counts as a brush or a selection tool. A single table drives the lookups
 * in both directions, from tool to name and back. The rail is tested as that same order without
 * idle, and toolSymbol as the plain symbol with the brush mode taken into account.
 */
#include "model/tools/NavigationTool.h"

#include <gtest/gtest.h>

using namespace velmora;

TEST(NavigationToolTest, TableInCaseOrder) {
  struct Case {
    NavigationTool tool;
    const char* raw;
    const char* title;
    const char* symbol;
    bool brush;
    bool selection;
  };
  // Rows must stand in the order of allNavigationTools(), since one index reads both. A new tool
  // needs its row at the matching place. Brush, spot healing, clone stamp and blur count as brush
  // tools, marquee, lasso and wand as selection tools, and no tool is both.
  const std::vector<Case> cases = {
      {NavigationTool::move, "move", "Move / Transform (V)", "arrow.up.left.and.arrow.down.right",
       false, false},
      {NavigationTool::marquee, "marquee", "Marquee (M)", "rectangle.dashed", false, true},
      {NavigationTool::lasso, "lasso", "Lasso (L)", "lasso", false, true},
      {NavigationTool::wand, "wand", "Magic (W) · Tab switches Wand and Object", "wand.and.stars",
       false, true},
      {NavigationTool::crop, "crop", "Crop (C)", "crop", false, false},
      {NavigationTool::brush, "brush", "Brush (B) · Eraser (E)", "paintbrush.pointed", true, false},
      {NavigationTool::spotHealing, "spotHealing", "Spot Healing Brush (J)", "bandage", true,
       false},
      {NavigationTool::cloneStamp, "cloneStamp", "Clone Stamp (S) · Alt-click sets the source",
       "seal", true, false},
      {NavigationTool::blur, "blur", "Smear (R)", "drop", true, false},
      {NavigationTool::gradient, "gradient", "Gradient (G)", "square.bottomhalf.filled", false,
       false},
      {NavigationTool::shape, "shape", "Shape (U) · Shift-U switches Rectangle/Ellipse",
       "square.on.circle", false, false},
      {NavigationTool::type, "type", "Type (T)", "textformat", false, false},
      {NavigationTool::eyedropper, "eyedropper", "Eyedropper (I)", "eyedropper", false, false},
      {NavigationTool::hand, "hand", "Hand (H)", "hand.raised", false, false},
      {NavigationTool::zoom, "zoom", "Zoom (Z)", "magnifyingglass", false, false},
      {NavigationTool::idle, "idle", "", "", false, false},
  };
  // Stops the test on a mismatch, because the loop would otherwise read past the end of a shorter
  // list.
  ASSERT_EQ(allNavigationTools().size(), cases.size());
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.raw);
    EXPECT_EQ(allNavigationTools()[i], c.tool);
    EXPECT_EQ(rawValue(c.tool), QString::fromUtf8(c.raw));
    EXPECT_EQ(navigationToolFromRawValue(QString::fromUtf8(c.raw)), c.tool);
    // Both sides are C strings, so this compares their characters, where EXPECT_EQ would compare
    // pointers.
    EXPECT_STREQ(englishTitle(c.tool), c.title);
    EXPECT_EQ(title(c.tool), QString::fromUtf8(c.title)); // no translation loaded
    EXPECT_EQ(symbol(c.tool), QString::fromUtf8(c.symbol));
    EXPECT_EQ(isBrushTool(c.tool), c.brush);
    EXPECT_EQ(isSelectionTool(c.tool), c.selection);
  }
}

TEST(NavigationToolTest, RailListsEveryToolButIdle) {
  const std::vector<NavigationTool>& rail = railTools();
  ASSERT_EQ(rail.size(), 15u);
  // Dropping the last element removes idle only because idle ends the order. A tool added after it
  // would break this expectation. With 16 tools in all, the rail has 15.
  const std::vector<NavigationTool> expected(allNavigationTools().begin(),
                                             allNavigationTools().end() - 1);
  EXPECT_EQ(rail, expected);
  EXPECT_EQ(rail.front(), NavigationTool::move);
  EXPECT_EQ(rail.back(), NavigationTool::zoom);
}

TEST(NavigationToolTest, FromRawValueRejectsOtherStrings) {
  // A title is not a stored name, and case and spaces count. The empty string is refused too,
  // although idle has an empty title and symbol. "eraser" is only the icon of the erasing brush,
  // not a tool.
  for (const char* text : {"Spot Healing Brush (J)", "Smear (R)", "SpotHealing", "Move", " move",
                           "eraser", "", "idle "}) {
    SCOPED_TRACE(text);
    EXPECT_EQ(navigationToolFromRawValue(QString::fromUtf8(text)), std::nullopt);
  }
}

TEST(NavigationToolTest, SessionIconShowsEraserForErasingBrush) {
  struct Case {
    const char* name;
    NavigationTool tool;
    BrushToolMode mode;
    const char* icon;
  };
  // Only the brush changes its icon when erasing. Blur and clone stamp are brush tools as well but
  // keep their own symbols, so a check on isBrushTool would be too broad here. Idle stays without
  // an icon in both modes.
  const std::vector<Case> cases = {
      {"brush painting", NavigationTool::brush, BrushToolMode::paint, "paintbrush.pointed"},
      {"brush erasing", NavigationTool::brush, BrushToolMode::erase, "eraser"},
      {"smear ignores erase mode", NavigationTool::blur, BrushToolMode::erase, "drop"},
      {"clone stamp ignores erase mode", NavigationTool::cloneStamp, BrushToolMode::erase, "seal"},
      {"idle has no icon", NavigationTool::idle, BrushToolMode::paint, ""},
      {"idle has no icon in erase mode either", NavigationTool::idle, BrushToolMode::erase, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(toolSymbol(c.tool, c.mode), QString::fromUtf8(c.icon));
  }
}
