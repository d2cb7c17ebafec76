/*
 * Lays two buttons over a scroll area and keeps them in step with its horizontal scroll bar, which
 * holds the position even when it is not shown. Clicks go through step, which only moves the bar.
 * The bar's own signals then lead to follow, the one place where the arrows are placed, shown or
 * hidden. Resizing or showing the area leads there too.
 */
#include "ui/chrome/SidewaysOverflowArrows.h"

#include "platform/Localization.h"

#include <QEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>

#include <algorithm>

namespace velmora {

/// The width of an arrow, in points.
static constexpr int overflowArrowWidth = 18;

SidewaysOverflowArrows& SidewaysOverflowArrows::attach(QScrollArea& area) {
  // The arrows object is a direct child of its area, so looking there finds an earlier attachment
  // and avoids a second pair of buttons.
  if (auto* existing =
          area.findChild<SidewaysOverflowArrows*>(QString(), Qt::FindDirectChildrenOnly))
    return *existing;
  return *new SidewaysOverflowArrows(area);
}

SidewaysOverflowArrows::SidewaysOverflowArrows(QScrollArea& area)
    : QObject(&area), area_(area), left_(new QToolButton(&area)), right_(new QToolButton(&area)) {
  const auto make = [this](QToolButton* arrow, const QString& text, const QString& help,
                           bool rightwards) {
    arrow->setObjectName(rightwards ? QStringLiteral("overflowRight")
                                    : QStringLiteral("overflowLeft"));
    arrow->setText(text);
    arrow->setToolTip(help);
    arrow->setAccessibleName(help);
    arrow->setAutoRaise(true);
    // Drawn over the row's cut-off end, hiding it.
    arrow->setAutoFillBackground(true);
    // Clicking an arrow leaves the keyboard focus where it was.
    arrow->setFocusPolicy(Qt::NoFocus);
    arrow->setFixedWidth(overflowArrowWidth);
    arrow->hide();
    connect(arrow, &QToolButton::clicked, this, [this, rightwards] { step(rightwards); });
  };
  make(left_, QStringLiteral("‹"), localized("Show the options to the left"), false);
  make(right_, QStringLiteral("›"), localized("Show the options to the right"), true);
  QScrollBar* sideways = area.horizontalScrollBar();
  connect(sideways, &QScrollBar::rangeChanged, this, &SidewaysOverflowArrows::follow);
  connect(sideways, &QScrollBar::valueChanged, this, &SidewaysOverflowArrows::follow);
  area.installEventFilter(this);
  // The signals report only later changes, so the present state is read once here.
  follow();
}

void SidewaysOverflowArrows::step(bool rightwards) {
  QScrollBar* sideways = area_.horizontalScrollBar();
  // Most of what shows between the arrows, so the item cut at the edge comes whole.
  const int page = std::max(area_.viewport()->width() - 3 * overflowArrowWidth, overflowArrowWidth);
  // The scroll bar limits the value to its range, so a step past either end stops at that end.
  sideways->setValue(sideways->value() + (rightwards ? page : -page));
}

bool SidewaysOverflowArrows::eventFilter(QObject* watched, QEvent* event) {
  if (watched == &area_ && (event->type() == QEvent::Resize || event->type() == QEvent::Show))
    follow();
  return QObject::eventFilter(watched, event);
}

void SidewaysOverflowArrows::follow() {
  const QScrollBar* sideways = area_.horizontalScrollBar();
  const int height = area_.height();
  left_->setGeometry(0, 0, overflowArrowWidth, height);
  right_->setGeometry(area_.width() - overflowArrowWidth, 0, overflowArrowWidth, height);
  // When the row fits, minimum and maximum are equal and both arrows are hidden.
  left_->setVisible(sideways->value() > sideways->minimum());
  right_->setVisible(sideways->value() < sideways->maximum());
  // Keeps the arrows above the viewport, which is a child of the same area and would otherwise be
  // able to cover them.
  left_->raise();
  right_->raise();
}

} // namespace velmora
