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
  // A click on the rail leaves the keyboard where it was (the canvas), so the
  // tool keys go on working; the rail scrolls by the wheel alone.
  scroll_->setFocusPolicy(Qt::NoFocus);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Ignored);
  choose();
  shownPicker_ = session.colorPicking().colorPicker();
  connect(&session.colorPicking(), &ColorPickerController::colorPickerChanged, this,
          &ToolRail::syncPickerPanel);
}

ToolRailStack& ToolRail::shownStack() const {
  return single_->isHidden() ? *double_ : *single_;
}

int ToolRail::columns() const {
  return shownStack().columns();
}

void ToolRail::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  choose();
}

void ToolRail::choose() {
  const int natural = single_->sizeHint().height();
  const bool fits = height() >= natural;
  single_->setVisible(fits);
  scroll_->setVisible(!fits);
  const int width = fits ? single_->width() : scroll_->width();
  if (minimumWidth() != width || maximumWidth() != width)
    setFixedWidth(width);
  // Either candidate stands at the top; the scroll view takes the whole height.
  single_->setGeometry(0, 0, single_->width(), natural);
  scroll_->setGeometry(0, 0, scroll_->width(), height());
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
