/*
 * Sizes and paints a capsule holding a plus icon and a short title, with one flag, targeted_,
 * choosing between its resting and highlighted look. setTargeted changes the flag and schedules
 * the repaint; sizeHint and paintEvent share the same measures and font, so the title fits the
 * space reserved for it.
 */
#include "ui/tabs/NewTabDropSlot.h"

#include "platform/Localization.h"
#include "ui/chrome/SymbolIcon.h"
#include "ui/tabs/TabStripLayout.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

namespace velmora {

static constexpr double insets = 14;
static constexpr double iconSide = 11;
static constexpr double iconGap = 4;

static QFont titleFont() {
  QFont font = QApplication::font();
  font.setPixelSize(12);
  font.setWeight(QFont::Medium);
  return font;
}

NewTabDropSlot::NewTabDropSlot(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("newTabDropSlot"));
  setToolTip(localized("Drop to open in a new canvas"));
  setAccessibleName(localized("Drop into new canvas"));
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize NewTabDropSlot::sizeHint() const {
  const double title = std::ceil(QFontMetricsF(titleFont()).horizontalAdvance(localized("New")));
  // The fixed parts come to 2 × 14 + 11 + 4 = 43, so a title measured at 24.3 is raised to 25 and
  // gives a width of 68.
  return QSize(int(std::ceil(2 * insets + iconSide + iconGap + title)), int(tabstrip::itemHeight));
}

void NewTabDropSlot::setTargeted(bool targeted) {
  if (targeted_ == targeted)
    return;
  targeted_ = targeted;
  update();
}

void NewTabDropSlot::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QColor accent = palette().color(QPalette::Highlight);
  QColor fill = accent;
  fill.setAlphaF(0.3f);
  if (!targeted_) {
    fill = Qt::white;
    fill.setAlphaF(0.04f);
  }
  const double line = targeted_ ? 2 : 1;
  painter.setPen(Qt::NoPen);
  painter.setBrush(fill);
  painter.drawRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
  QPen border(targeted_ ? accent : palette().color(QPalette::Disabled, QPalette::WindowText), line);
  // Qt counts dash lengths in pen widths, so the wanted lengths are divided by the width.
  if (!targeted_)
    border.setDashPattern({4.0 / line, 3.0 / line});
  painter.setPen(border);
  painter.setBrush(Qt::NoBrush);
  // A pen draws centred on its path, so the path moves in by half the line: 1 for the 2-wide
  // border, which keeps the stroke inside the widget.
  const QRectF capsule = QRectF(rect()).adjusted(line / 2, line / 2, -line / 2, -line / 2);
  painter.drawRoundedRect(capsule, capsule.height() / 2, capsule.height() / 2);

  const QRectF icon(insets, (height() - iconSide) / 2, iconSide, iconSide);
  symbolIcon(QStringLiteral("plus")).paint(&painter, icon.toRect());
  painter.setFont(titleFont());
  painter.setPen(palette().color(QPalette::WindowText));
  painter.drawText(QRectF(icon.right() + iconGap, 0, width(), height()),
                   Qt::AlignLeft | Qt::AlignVCenter, localized("New"));
}

} // namespace velmora
