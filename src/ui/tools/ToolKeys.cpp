/*
 * Turns a key press into a change of the session's tool settings. The pressed key is compared with
 * the built-in chords of the shortcut table's canvas group, and the title of the matching row
 * decides the action: one of three special rows, or an entry of toolRows that gives a tool and
 * perhaps a brush mode. The titles here must equal those of the shortcut table, since a row with
 * an unknown title is passed over.
 */
#include "ui/tools/ToolKeys.h"

#include "model/tools/BrushToolMode.h"
#include "model/tools/NavigationTool.h"
#include "session/core/EditorSession.h"
#include "session/tools/TextDraftController.h"
#include "session/tools/ToolSettingsController.h"
#include "ui/shortcuts/ShortcutChord.h"
#include "ui/shortcuts/ShortcutDefinition.h"

#include <QKeyEvent>

#include <cstring>
#include <optional>

namespace velmora {

namespace {

/// What a tool row of the shortcut table does, by the row's title.
struct ToolRow {
  const char* title;
  NavigationTool tool;
  // Set for the two rows that share the brush tool; empty leaves the brush mode as it is.
  std::optional<BrushToolMode> brushMode;
  /// A held key's auto-repeats do nothing.
  bool ignoresRepeat = false;
};

constexpr const char* cycleModeTitle = "Cycle tool mode";
constexpr const char* swapColorsTitle = "Swap foreground/background";
constexpr const char* resetColorsTitle = "Reset colors";
constexpr const char* shapeTitle = "Shape tool";

const ToolRow toolRows[] = {
    {"Select tool", NavigationTool::idle, std::nullopt},
    {"Move / Transform tool", NavigationTool::move, std::nullopt},
    {"Hand tool", NavigationTool::hand, std::nullopt},
    {"Zoom tool", NavigationTool::zoom, std::nullopt},
    {"Brush tool", NavigationTool::brush, BrushToolMode::paint},
    {"Eraser", NavigationTool::brush, BrushToolMode::erase},
    {"Spot Healing", NavigationTool::spotHealing, std::nullopt},
    {"Clone Stamp", NavigationTool::cloneStamp, std::nullopt},
    {"Type tool", NavigationTool::type, std::nullopt},
    {"Gradient tool", NavigationTool::gradient, std::nullopt},
    {shapeTitle, NavigationTool::shape, std::nullopt},
    {"Eyedropper tool", NavigationTool::eyedropper, std::nullopt},
    {"Marquee / cycle shape", NavigationTool::marquee, std::nullopt, true},
    {"Magic", NavigationTool::wand, std::nullopt, true},
    {"Lasso / cycle mode", NavigationTool::lasso, std::nullopt, true},
    {"Blur / Smudge / Liquify", NavigationTool::blur, std::nullopt},
    {"Crop tool", NavigationTool::crop, std::nullopt},
};

// The result points into the static table and stays valid; it is null for a title that selects no
// tool.
const ToolRow* rowTitled(const QString& title) {
  for (const ToolRow& row : toolRows)
    if (title == QLatin1String(row.title))
      return &row;
  return nullptr;
}

} // namespace

bool performToolKey(EditorSession& session, const QKeyEvent& event) {
  const ShortcutChord pressed = ShortcutChord::fromEvent(event);
  if (pressed.key.isEmpty())
    return false;
  constexpr int commandModifiers =
      ShortcutChord::command | ShortcutChord::option | ShortcutChord::control;
  // Shift is left out of the mask, so it passes here and is looked at row by row below.
  if (pressed.modifiers & commandModifiers)
    return false;
  const bool shift = pressed.modifiers & ShortcutChord::shift;
  const QString canvas = QString::fromLatin1(ShortcutDefinition::canvasGroup);
  ToolSettingsController& tools = session.toolSettings();
  for (const ShortcutDefinition& definition : ShortcutDefinition::all()) {
    // Only the key is compared with the pressed chord, so Shift with a tool's key still finds the
    // tool's row.
    if (definition.group != canvas || definition.original.modifiers != 0 ||
        definition.original.key != pressed.key)
      continue;
    if (definition.title == QLatin1String(cycleModeTitle)) {
      // Returning false, not going on to the next row, leaves the key to the view, so it can still
      // reach an open text draft.
      if (shift || session.textDrafts().textDraft())
        return false;
      tools.cycleToolMode();
      return true;
    }
    if (definition.title == QLatin1String(swapColorsTitle)) {
      tools.swapColors();
      return true;
    }
    if (definition.title == QLatin1String(resetColorsTitle)) {
      tools.resetColors();
      return true;
    }
    const ToolRow* row = rowTitled(definition.title);
    if (!row)
      continue;
    // An ignored repeat still counts as handled, so the view does not pass it on.
    if (row->ignoresRepeat && event.isAutoRepeat())
      return true;
    // From another tool, Shift with this key falls through and selects the shape tool; the kind is
    // cycled only once that tool is the current one.
    if (shift && std::strcmp(row->title, shapeTitle) == 0 &&
        tools.tool() == NavigationTool::shape) {
      tools.cycleShapeKind();
      return true;
    }
    tools.selectTool(row->tool);
    if (row->brushMode)
      tools.setBrushMode(*row->brushMode);
    return true;
  }
  return false;
}

} // namespace velmora
