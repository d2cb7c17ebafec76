// SidewaysOverflowArrows: the arrows at the ends of a sideways-scrolling row that is cut off.
#pragma once

#include <QObject>

class QScrollArea;
class QToolButton;

namespace velmora {

/// Two small arrow buttons laid over the left and right ends of `area`, a
/// row that scrolls sideways without scroll bars: each shows while the row
/// is cut off at its end, and a click scrolls the row that way by most of
/// its visible width, so that items beyond the window's edge can be reached
/// with the pointer alone. The row keeps its items' widths; a row that fits
/// shows no arrow. Owned by `area`. Main thread only.
class SidewaysOverflowArrows : public QObject {
  Q_OBJECT

public:
  /// Attaches the arrows to `area` (once; a second call gives the first's).
  static SidewaysOverflowArrows& attach(QScrollArea& area);

  QToolButton& leftArrow() const { return *left_; }
  QToolButton& rightArrow() const { return *right_; }
  /// Scrolls one step towards the right end (or the left one).
  void step(bool rightwards);

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  explicit SidewaysOverflowArrows(QScrollArea& area);
  /// Places the arrows at the area's ends and shows those with a hidden part beyond them.
  void follow();

  QScrollArea& area_;
  QToolButton* left_;
  QToolButton* right_;
};

} // namespace velmora
