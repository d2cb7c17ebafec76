#include "ui/tools/ToolRail.h"

#include "session/color/ColorPickerController.h"
#include "session/color/ColorPickerState.h"
#include "session/core/EditorSession.h"
#include "ui/chrome/IndicatorlessScrollView.h"
#include "ui/tools/ColorPickerPanelController.h"
#include "ui/tools/ToolRailStack.h"

#include <QResizeEvent>

namespace velmora {

ToolRail::ToolRail(EditorSession& session, QWidget* parent)
    : QWidget(parent), session_(session), single_(new ToolRailStack(session, 1, this)),
      double_(new ToolRailStack(session, 2)), scroll_(new IndicatorlessScrollView(double_, this)) {
  setObjectName(QStringLiteral("toolRail"));
  setAutoFillBackground(true);
  scroll_->setFixedWidth(92);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Ignored);
  choose();
  shownPicker_ = session.colorPicking().colorPicker();
  connect(&session.colorPicking(), &ColorPickerController::colorPickerChanged, this,
          &ToolRail::syncPickerPanel);
}

void ToolRail::syncPickerPanel() {
  const std::shared_ptr<ColorPickerState>& picker = session_.colorPicking().colorPicker();
  ColorPickerPanelController& panel = ColorPickerPanelController::shared();
  if (!picker) {
    shownPicker_.reset();
    panel.dismiss();
    return;
  }
  if (picker == shownPicker_.lock())
    return;
  shownPicker_ = picker;
  panel.present(picker, session_);
}

} // namespace velmora
