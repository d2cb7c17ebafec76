// Whether a line edit shows its whole text, as a user reads it.
#pragma once

#include <QLineEdit>
#include <QStyle>
#include <QStyleOptionFrame>

namespace velmora::test {

/// The whole text of `box` fits in the part of the box that shows text.
inline bool showsTextWhole(const QLineEdit& box) {
  QStyleOptionFrame option;
  option.initFrom(&box);
  option.lineWidth =
      box.hasFrame() ? box.style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, &box) : 0;
  const QRect shown = box.style()
                          ->subElementRect(QStyle::SE_LineEditContents, &option, &box)
                          .marginsRemoved(box.textMargins());
  // A line edit keeps two pixels on either side of its text.
  return box.fontMetrics().horizontalAdvance(box.text()) + 4 <= shown.width();
}

} // namespace velmora::test
