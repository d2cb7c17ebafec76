#include "ui/chrome/FittedFieldWidth.h"

#include <QLineEdit>
#include <QStyle>
#include <QStyleOptionFrame>

namespace velmora {

int fittedFieldWidth(const QLineEdit& field, const QString& widest) {
  // A line edit keeps two pixels between its text and its contents on either
  // side, and draws the cursor one pixel wide after the last character.
  constexpr int lineEditTextMargin = 2;
  constexpr int cursorWidth = 1;
  const QMargins text = field.textMargins();
  const QMargins contents = field.contentsMargins();
  const QFontMetrics metrics = field.fontMetrics();
  const int inner = metrics.horizontalAdvance(widest) + 2 * lineEditTextMargin + cursorWidth +
                    text.left() + text.right() + contents.left() + contents.right();
  QStyleOptionFrame option;
  option.initFrom(&field);
  option.lineWidth = field.hasFrame()
                         ? field.style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, &field)
                         : 0;
  option.midLineWidth = 0;
  option.state |= QStyle::State_Sunken;
  const QSize size(inner, metrics.height());
  return field.style()->sizeFromContents(QStyle::CT_LineEdit, &option, size, &field).width();
}

} // namespace velmora
