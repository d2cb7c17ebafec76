/*
 * Picks one line of usage help from the active tool and, for tools that behave in several ways,
 * from that tool's mode. The choice is made on plain English literals that are only marked for
 * translation, so it depends on nothing but its arguments. toolHint gathers those arguments from
 * the settings, and translates the chosen literal as the last step. The English text is the lookup
 * key, so rewording a hint also changes the key its translation is found by.
 */
#include "ui/chrome/ToolHint.h"

#include "platform/Localization.h"
#include "session/tools/ToolSettingsController.h"

namespace velmora {

const char* englishToolHint(NavigationTool tool, const ToolHintModes& modes) {
  // The switches here have no default, so a compiler that checks enum switches can point out an
  // enumerator added without a hint. The returned pointer is to a string literal, which the caller
  // must not free.
  switch (tool) {
  case NavigationTool::move:
    return VELMORA_TR_NOOP("Drag to move · Handles to resize · Circle to rotate · Space to pan");
  case NavigationTool::marquee:
    // Only the ellipse is tested for; every other LassoKind gets the rectangle's hint, since the
    // marquee shares its enum with the lasso.
    if (modes.marqueeKind == LassoKind::ellipse)
      return VELMORA_TR_NOOP(
          "Drag an ellipse · Shift add · Alt subtract · Shift again mid-drag circle · Drag "
          "inside to move · Delete clears · Ctrl+D deselect");
    return VELMORA_TR_NOOP(
        "Drag a rectangle · Shift add · Alt subtract · Shift again mid-drag square · Drag "
        "inside "
        "to move · Ctrl-drag moves pixels · Delete clears · Ctrl+D deselect");
  case NavigationTool::lasso:
    // Freehand closes by itself on release and edits like a selection; any other kind gets the
    // hint for placing corners one by one.
    if (modes.lassoKind == LassoKind::freehand)
      return VELMORA_TR_NOOP(
          "Drag to select · Drag inside to move · Shift add · Alt subtract · Delete clears · "
          "Alt+Backspace/Ctrl+Backspace fill · Ctrl+D deselect");
    return VELMORA_TR_NOOP(
        "Click corners · Click start, double-click or Enter to close · Delete removes corner · "
        "Escape cancel");
  case NavigationTool::wand:
    // Each of the two hints names the other mode as the one Tab leads to, so they have to be
    // changed together.
    if (modes.wandMode == WandMode::object)
      return VELMORA_TR_NOOP(
          "Click an object to select its outline · Tab for Wand · Shift add · Alt subtract · "
          "Drag inside to move · Ctrl-drag moves pixels · Delete clears · Ctrl+D deselect");
    return VELMORA_TR_NOOP(
        "Click to select similar colors · Tab for Object · Shift add · Alt subtract · Drag "
        "inside to move · Ctrl-drag moves pixels · Delete clears · Ctrl+D deselect");
  case NavigationTool::crop:
    return VELMORA_TR_NOOP("Drag to crop · Enter apply · Escape cancel · Space to pan");
  case NavigationTool::brush:
    if (modes.brushMode == BrushToolMode::erase)
      return VELMORA_TR_NOOP(
          "Drag to erase · [ ] size · Shift-[ ] hardness · 1–0 opacity · Escape cancel · Space "
          "to pan");
    return VELMORA_TR_NOOP(
        "Drag to paint · [ ] size · Shift-[ ] hardness · 1–0 opacity · Escape cancel · Space to "
        "pan");
  case NavigationTool::spotHealing:
    return VELMORA_TR_NOOP(
        "Drag over blemishes to heal · [ ] size · Shift-[ ] hardness · Escape cancel · Space to "
        "pan");
  case NavigationTool::cloneStamp:
    return VELMORA_TR_NOOP(
        "Alt-click to set the source · Drag to clone · [ ] size · Shift-[ ] hardness · 1–0 "
        "opacity · Space to pan");
  case NavigationTool::blur:
    switch (modes.blurMode) {
    case BlurToolMode::blur:
      return VELMORA_TR_NOOP(
          "Drag to soften · [ ] size · Shift-[ ] hardness · 1–0 strength · Space to pan");
    case BlurToolMode::smudge:
      return VELMORA_TR_NOOP(
          "Drag to smudge · [ ] size · Shift-[ ] hardness · 1–0 strength · Space to pan");
    // Liquify leaves the inner switch for the return below it, so that control never runs on into
    // the gradient case.
    case BlurToolMode::liquify:
      break;
    }
    return VELMORA_TR_NOOP(
        "Drag to push pixels · [ ] size · Shift-[ ] hardness · 1–0 strength · Space to pan");
  case NavigationTool::gradient:
    return VELMORA_TR_NOOP(
        "Drag to draw · Drag ends to adjust · Shift 45° · 1–0 opacity · Enter apply · Escape "
        "cancel");
  case NavigationTool::shape:
    // The three hints differ in what Shift does: 45° steps for a line, a circle for an ellipse, a
    // square for a rectangle. The rectangle breaks out to the return after the switch.
    switch (modes.shapeKind) {
    case ShapeKind::line:
      return VELMORA_TR_NOOP(
          "Drag to draw a shape on a new layer · Shift 45° · Alt from center · Shift-U or Tab "
          "for the next shape · Escape cancel · Space to pan");
    case ShapeKind::ellipse:
      return VELMORA_TR_NOOP(
          "Drag to draw a shape on a new layer · Shift circle · Alt from center · Shift-U or "
          "Tab for the next shape · Escape cancel · Space to pan");
    case ShapeKind::rectangle:
      break;
    }
    return VELMORA_TR_NOOP(
        "Drag to draw a shape on a new layer · Shift square · Alt from center · Shift-U or Tab "
        "for the next shape · Escape cancel · Space to pan");
  case NavigationTool::type:
    return VELMORA_TR_NOOP(
        "Drag a text box · Click text to edit · Drag box handles to resize · Ctrl+Return finish "
        "· Escape cancel");
  case NavigationTool::eyedropper:
    return VELMORA_TR_NOOP("Click or drag to pick the foreground color · Space to pan");
  case NavigationTool::zoom:
    return VELMORA_TR_NOOP(
        "Click to zoom in · Alt-click to zoom out · Drag right or left to zoom smoothly · Space "
        "to pan");
  case NavigationTool::hand:
    return VELMORA_TR_NOOP("Drag to pan · Pinch to zoom");
  // Idle shares the final return, which also gives any value outside the enumerators a valid
  // string.
  case NavigationTool::idle:
    break;
  }
  return VELMORA_TR_NOOP("No tool selected · Press a tool's key to pick one · Space to pan");
}

QString toolHint(const ToolSettingsController& settings) {
  // Filled by position, so the order must match the fields of ToolHintModes. The first two are
  // both LassoKind: swapping them would still compile, but the marquee would then follow the
  // lasso's kind.
  const ToolHintModes modes{settings.marqueeKind(), settings.lassoKind(), settings.wandMode(),
                            settings.brushMode(),   settings.blurMode(),  settings.shapeKind()};
  return localized(englishToolHint(settings.tool(), modes));
}

} // namespace velmora
