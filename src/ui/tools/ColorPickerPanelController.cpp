/*
 * Puts a picker state on screen in one reused floating panel and routes its ending back to the
 * session. Each presentation swaps in a new sheet and a new close handler, both reaching the
 * session through a weak pointer. The sheet's callback finishes the picker first and only then
 * decides whether the panel should hide.
 */
#include "ui/tools/ColorPickerPanelController.h"

#include "session/color/ColorPickerController.h"
#include "session/color/ColorPickerState.h"
#include "session/core/EditorSession.h"
#include "ui/floating/FloatingPanelController.h"
#include "ui/tools/ColorPickerSheet.h"

namespace velmora {

const QString ColorPickerPanelController::panelIdentifier = QStringLiteral("colorPickerPanel");

ColorPickerPanelController::ColorPickerPanelController(QObject* parent)
    : QObject(parent), panel_(new FloatingPanelController(panelIdentifier, this)) {}

ColorPickerPanelController& ColorPickerPanelController::shared() {
  // Kept for the life of the process, its panel with it.
  static ColorPickerPanelController* instance = new ColorPickerPanelController(nullptr);
  return *instance;
}

EditorSession* ColorPickerPanelController::session() const {
  return session_.data();
}

ColorPickerSheet* ColorPickerPanelController::sheet() const {
  return qobject_cast<ColorPickerSheet*>(panel_->content());
}

void ColorPickerPanelController::present(const std::shared_ptr<ColorPickerState>& state,
                                         EditorSession& session) {
  session_ = &session;
  QPointer<EditorSession> weak(&session);
  panel_->onClose = [weak] {
    // Closing ends the picker as Cancel does, and only while one is open.
    if (weak && weak->colorPicking().colorPicker())
      weak->colorPicking().finishColorPicker(false);
  };
  QPointer<ColorPickerPanelController> self(this);
  auto* sheet = new ColorPickerSheet(state, [weak, self](bool apply) {
    if (weak) {
      weak->colorPicking().finishColorPicker(apply);
      // Finishing may open another picker or end the session, hence the second test of the
      // pointer; a picker open at this point keeps the panel up.
      if (weak && weak->colorPicking().colorPicker())
        return;
    }
    if (self)
      self->dismiss();
  });
  panel_->present(sheet, state->target.windowTitle());
}

void ColorPickerPanelController::dismiss() {
  panel_->dismiss();
}

} // namespace velmora
