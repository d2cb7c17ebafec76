// The painting keys: typed opacity digits, and the bracket keys stepping the brush's size and
// hardness.
#include "session/paint/PaintController.h"

#include "model/tools/NavigationTool.h"
#include "session/core/BusyStateController.h"
#include "session/history/OpenEdits.h"
#include "session/layers/OpacityBlendController.h"
#include "session/tools/ToolSettingsController.h"

#include <algorithm>
#include <cmath>

namespace velmora {

/// A second digit within this many seconds of the first makes an exact percent.
static constexpr double twoDigitWindow = 0.6;

bool PaintController::acceptsOpacityDigits() const {
  if (!f_)
    return false;
  const NavigationTool tool = f_->tools.tool();
  return isBrushTool(tool) || isSelectionTool(tool) || tool == NavigationTool::gradient ||
         tool == NavigationTool::move;
}

void PaintController::typeOpacityDigit(int digit, double seconds) {
  // An ignored digit leaves `pendingOpacityDigit_` untouched, so it neither completes nor starts a
  // pair.
  if (!acceptsOpacityDigits() || brushStroke || warpStroke || f_->busy.isProjectBusy() ||
      digit < 0 || digit > 9)
    return;
  int percent = 0;
  // "4" at 10.0 s sets 40 %, and "5" at 10.3 s then makes it 45 %. The pair clears the pending
  // digit, so a third digit starts afresh. "0" "0" would give 0 % and is raised to 1 %.
  if (pendingOpacityDigit_ && seconds - pendingOpacityDigit_->time < twoDigitWindow) {
    percent = std::max(1, 10 * pendingOpacityDigit_->digit + digit);
    pendingOpacityDigit_.reset();
  } else {
    percent = digit == 0 ? 100 : 10 * digit;
    pendingOpacityDigit_ = PendingDigit{digit, seconds};
  }
  const double opacity = percent / 100.0;
  ToolSettingsController& tools = f_->tools;
  const NavigationTool tool = tools.tool();
  if (isBrushTool(tool)) {
    BrushSettings settings = tools.brushSettings();
    settings.opacity = opacity;
    tools.setBrushSettings(settings);
    f_->opens.updateGradientPreview();
  } else if (tool == NavigationTool::gradient) {
    GradientSettings settings = tools.gradientSettings();
    settings.opacity = opacity;
    tools.setGradientSettings(settings);
    f_->opens.updateGradientPreview();
  } else {
    // Reached by the move and selection tools: here the digit changes the selected layers, not a
    // tool setting.
    f_->opacity.setSelectedLayersOpacity(opacity);
  }
}

void PaintController::stepBrushHardness(bool increase) {
  if (!f_ || brushStroke)
    return;
  BrushSettings settings = f_->tools.brushSettings();
  const double quarters = settings.hardness * 4;
  // Goes to the next quarter, also from a value between two: 0.6 is 2.4 quarters and steps up to
  // 0.75 or down to 0.5. The 0.001 absorbs rounding errors, so a value a hair below 0.5 still
  // steps up to 0.75.
  const double stepped =
      increase ? std::floor(quarters + 0.001) + 1 : std::ceil(quarters - 0.001) - 1;
  settings.hardness = std::max(std::min(stepped, 4.0) * 0.25, 0.0);
  f_->tools.setBrushSettings(settings);
  f_->opens.updateGradientPreview();
}

void PaintController::stepBrushDiameter(bool increase) {
  if (!f_ || brushStroke)
    return;
  BrushSettings settings = f_->tools.brushSettings();
  // Small sizes move by at least 1, where rounding alone would stall: 2 × 1.2 rounds back to 2, so
  // the step up gives 3, and 3 / 1.2 rounds back to 3, so the step down gives 2.
  const double d = settings.diameter;
  // std::round takes halves away from zero.
  const double stepped =
      increase ? std::max(std::round(d * 1.2), d + 1) : std::min(std::round(d / 1.2), d - 1);
  settings.diameter = std::clamp(stepped, 1.0, 2000.0);
  f_->tools.setBrushSettings(settings);
  f_->opens.updateGradientPreview();
}

} // namespace velmora
