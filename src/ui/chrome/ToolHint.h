// toolHint: the status strip's short line on how to use the active tool.
#pragma once

#include "model/shapes/ShapeKind.h"
#include "model/tools/BrushToolMode.h"
#include "model/tools/NavigationTool.h"
#include "session/paint/BlurToolMode.h"
#include "session/selection/LassoKind.h"
#include "session/selection/WandMode.h"

#include <QString>

namespace velmora {

class ToolSettingsController;

/// The modes that choose among the hints of one tool; each is read only
/// for the tool that uses it.
struct ToolHintModes {
  LassoKind marqueeKind = LassoKind::rectangle;
  LassoKind lassoKind = LassoKind::freehand;
  WandMode wandMode = WandMode::wand;
  BrushToolMode brushMode = BrushToolMode::paint;
  BlurToolMode blurMode = BlurToolMode::liquify;
  ShapeKind shapeKind = ShapeKind::rectangle;
};

/// The English hint for `tool` in `modes`, the key of its translation.
const char* englishToolHint(NavigationTool tool, const ToolHintModes& modes);

/// The hint for the active tool and mode of `settings`, in the interface
/// language.
QString toolHint(const ToolSettingsController& settings);

} // namespace velmora
