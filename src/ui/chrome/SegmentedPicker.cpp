/*
 * Builds a row of checkable buttons inside one exclusive group, through which the owner reads and
 * sets the choice.
 */
#include "ui/chrome/SegmentedPicker.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QToolButton>

namespace velmora {

SegmentedPicker::SegmentedPicker(const QStringList& titles, QWidget* parent)
    : QWidget(parent), group_(new QButtonGroup(this)) {
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  // Checking one button unchecks the previous one. None is checked here, so the group's
  // checkedId() is -1 until a choice is made.
  group_->setExclusive(true);
  // Only the chosen state is styled; the other segments keep the window
  // style's own button look.
  setStyleSheet(QStringLiteral("QToolButton:checked { background: palette(highlight); "
                               "color: palette(highlighted-text); border: 1px solid "
                               "palette(highlight); border-radius: 4px; padding: 2px 6px; }"));
  for (int i = 0; i < titles.size(); ++i) {
    auto* button = new QToolButton(this);
    button->setText(titles[i]);
    button->setCheckable(true);
    button->setToolButtonStyle(Qt::ToolButtonTextOnly);
    // The explicit id ties a button to its title's index; without it the group would hand out
    // negative ids.
    group_->addButton(button, i);
    layout->addWidget(button);
  }
}

} // namespace velmora
