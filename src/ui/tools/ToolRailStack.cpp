/*
 * Lays out the tool buttons with the colour controls beneath and keeps the buttons in step with
 * the session. Control runs in a circle: a click asks the tool settings for a tool, their change
 * signals call follow, and follow gives the buttons their icon and mark from the current settings.
 */
#include "ui/tools/ToolRailStack.h"

#include "session/core/EditorSession.h"
#include "session/tools/ToolSettingsController.h"
#include "ui/tools/ColorPaletteControls.h"
#include "ui/tools/ToolRailButton.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace velmora {

ToolRailStack::ToolRailStack(EditorSession& session, int columns, QWidget* parent)
    : QWidget(parent), session_(session), columns_(columns) {
  setObjectName(columns < 2 ? QStringLiteral("toolRailStack1") : QStringLiteral("toolRailStack2"));
  const bool two = columns >= 2;
  const int perRow = two ? 2 : 1;
  setFixedWidth(two ? 92 : 56);

  auto* stack = new QVBoxLayout(this);
  stack->setContentsMargins(0, 16, 0, 12);
  stack->setSpacing(10);
  ToolSettingsController& tools = session_.toolSettings();
  const std::vector<NavigationTool>& tools15 = railTools();
  // Goes from row start to row start: with fifteen tools in pairs, first runs 0, 2 and so on to
  // 14, and the last row holds index 14 alone.
  for (std::size_t first = 0; first < tools15.size(); first += perRow) {
    auto* row = new QWidget(this);
    // 80 is two 36-point buttons and the 8 points between them. The fixed width keeps a short row
    // as wide as the others; otherwise centring would move its single button to the middle.
    row->setFixedWidth(two ? 80 : ToolRailButton::side);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(8);
    QList<ToolRailButton*> members;
    for (std::size_t i = first; i < std::min(first + perRow, tools15.size()); ++i) {
      const NavigationTool tool = tools15[i];
      auto* button = new ToolRailButton(tool, row);
      // The tool is captured by value, because the loop's variable is gone by the time of a click.
      connect(button, &QAbstractButton::clicked, this, [this, tool] {
        session_.toolSettings().selectTool(tool);
        // A refused or repeated choice changes no property: show the session's tool again.
        follow();
      });
      line->addWidget(button, 0, Qt::AlignVCenter);
      members.append(button);
      buttons_.append(button);
    }
    // A short last row keeps its button at the leading edge.
    line->addStretch(1);
    rows_.append(members);
    stack->addWidget(row, 0, Qt::AlignHCenter);
  }
  // The colour controls' square, 8 points of padding above it.
  auto* padded = new QWidget(this);
  auto* padding = new QVBoxLayout(padded);
  padding->setContentsMargins(0, 8, 0, 0);
  colorSlot_ = new QWidget(padded);
  colorSlot_->setObjectName(QStringLiteral("colorControlsSlot"));
  colorSlot_->setFixedSize(24 + 12, 24 + 12);
  padding->addWidget(colorSlot_);
  stack->addWidget(padded, 0, Qt::AlignHCenter);
  colorControls_ = new ColorPaletteControls(session_, *colorSlot_);

  // It does not matter which signal fired, as follow reads the tool and all modes afresh.
  for (const auto signal :
       {&ToolSettingsController::toolChanged, &ToolSettingsController::marqueeKindChanged,
        &ToolSettingsController::lassoKindChanged, &ToolSettingsController::wandModeChanged,
        &ToolSettingsController::brushModeChanged})
    connect(&tools, signal, this, &ToolRailStack::follow);
  // The buttons start without an icon, and no signal has come yet to give them one.
  follow();
}

// Null for a tool without a button in this stack.
ToolRailButton* ToolRailStack::button(NavigationTool tool) const {
  for (ToolRailButton* button : buttons_)
    if (button->tool() == tool)
      return button;
  return nullptr;
}

// Goes through all buttons because a change of tool alters two marks, the old tool's and the new
// one's.
void ToolRailStack::follow() {
  const ToolSettingsController& tools = session_.toolSettings();
  for (ToolRailButton* button : buttons_)
    button->showIcon(ToolRailIcon::of(button->tool(), tools), button->tool() == tools.tool());
}

} // namespace velmora
