/*
 * Answers questions about the editing tools from one constant table that holds each tool's stored
 * name, English title and symbol name. Lookups by tool index the table with the enum value, while
 * lookups by stored name scan it, and the two tool lists are built from its rows. The table must
 * therefore keep the order of the enum. The groupings at the end name their tools directly and do
 * not use the table.
 */
#include "model/tools/NavigationTool.h"

#include "platform/Localization.h"

#include <cassert>
#include <iterator>

namespace velmora {

namespace {

// The strings are literals and live as long as the program, so pointers to them can be handed out
// freely. Raw values and symbols are plain ASCII and are read as Latin-1; some titles contain "·",
// so they must not be read that way.
struct ToolInfo {
  NavigationTool tool;
  const char* rawValue;
  const char* title;
  const char* symbol;
};

// One row per tool, in declaration order.
constexpr ToolInfo toolTable[] = {
    {NavigationTool::move, "move", VELMORA_TR_NOOP("Move / Transform (V)"),
     "arrow.up.left.and.arrow.down.right"},
    {NavigationTool::marquee, "marquee", VELMORA_TR_NOOP("Marquee (M)"), "rectangle.dashed"},
    {NavigationTool::lasso, "lasso", VELMORA_TR_NOOP("Lasso (L)"), "lasso"},
    {NavigationTool::wand, "wand", VELMORA_TR_NOOP("Magic (W) · Tab switches Wand and Object"),
     "wand.and.stars"},
    {NavigationTool::crop, "crop", VELMORA_TR_NOOP("Crop (C)"), "crop"},
    {NavigationTool::brush, "brush", VELMORA_TR_NOOP("Brush (B) · Eraser (E)"),
     "paintbrush.pointed"},
    {NavigationTool::spotHealing, "spotHealing", VELMORA_TR_NOOP("Spot Healing Brush (J)"),
     "bandage"},
    {NavigationTool::cloneStamp, "cloneStamp",
     VELMORA_TR_NOOP("Clone Stamp (S) · Alt-click sets the source"), "seal"},
    {NavigationTool::blur, "blur", VELMORA_TR_NOOP("Smear (R)"), "drop"},
    {NavigationTool::gradient, "gradient", VELMORA_TR_NOOP("Gradient (G)"),
     "square.bottomhalf.filled"},
    {NavigationTool::shape, "shape",
     VELMORA_TR_NOOP("Shape (U) · Shift-U switches Rectangle/Ellipse"), "square.on.circle"},
    {NavigationTool::type, "type", VELMORA_TR_NOOP("Type (T)"), "textformat"},
    {NavigationTool::eyedropper, "eyedropper", VELMORA_TR_NOOP("Eyedropper (I)"), "eyedropper"},
    {NavigationTool::hand, "hand", VELMORA_TR_NOOP("Hand (H)"), "hand.raised"},
    {NavigationTool::zoom, "zoom", VELMORA_TR_NOOP("Zoom (Z)"), "magnifyingglass"},
    // The tool of the canvas's "Select tool" shortcut: never offered, so it has
    // neither a title nor an icon.
    {NavigationTool::idle, "idle", "", ""},
};

// A new tool needs its row at the same position as its enum entry. The assert catches a missing or
// misplaced row, but it is compiled out under NDEBUG, where the index is used as it is.
const ToolInfo& info(NavigationTool tool) {
  const auto index = static_cast<std::size_t>(tool);
  assert(index < std::size(toolTable) && toolTable[index].tool == tool &&
         "tool table out of step with NavigationTool");
  return toolTable[index];
}

} // namespace

const std::vector<NavigationTool>& allNavigationTools() {
  // Built on the first call and kept for the rest of the program, so callers may hold on to the
  // reference.
  static const std::vector<NavigationTool> tools = [] {
    std::vector<NavigationTool> all;
    for (const ToolInfo& row : toolTable)
      all.push_back(row.tool);
    return all;
  }();
  return tools;
}

const std::vector<NavigationTool>& railTools() {
  static const std::vector<NavigationTool> tools = [] {
    std::vector<NavigationTool> shown;
    for (const ToolInfo& row : toolTable) {
      // Filtering by tool rather than by position keeps `idle` out wherever its row stands.
      if (row.tool != NavigationTool::idle)
        shown.push_back(row.tool);
    }
    return shown;
  }();
  return tools;
}

QString rawValue(NavigationTool tool) {
  return QString::fromLatin1(info(tool).rawValue);
}

// Case matters, and "idle" is found like the other names although the rail does not show it. Empty
// text matches no row.
std::optional<NavigationTool> navigationToolFromRawValue(const QString& raw) {
  for (const ToolInfo& row : toolTable) {
    if (raw == QLatin1StringView(row.rawValue))
      return row.tool;
  }
  return std::nullopt;
}

const char* englishTitle(NavigationTool tool) {
  return info(tool).title;
}

QString title(NavigationTool tool) {
  const char* english = info(tool).title;
  // The empty title of `idle` is returned as an empty string without asking for a translation.
  return *english ? localized(english) : QString();
}

QString symbol(NavigationTool tool) {
  return QString::fromLatin1(info(tool).symbol);
}

QString toolSymbol(NavigationTool tool, BrushToolMode brushMode) {
  // The brush mode counts only for the brush itself; another tool keeps its own symbol even while
  // the mode is `erase`.
  if (tool == NavigationTool::brush && brushMode == BrushToolMode::erase)
    return QStringLiteral("eraser");
  return symbol(tool);
}

// A new tool that paints with a tip must be added here by hand, as the table holds no grouping.
bool isBrushTool(NavigationTool tool) {
  return tool == NavigationTool::brush || tool == NavigationTool::spotHealing ||
         tool == NavigationTool::cloneStamp || tool == NavigationTool::blur;
}

bool isSelectionTool(NavigationTool tool) {
  return tool == NavigationTool::marquee || tool == NavigationTool::lasso ||
         tool == NavigationTool::wand;
}

} // namespace velmora
