// DropFrame: the accent-coloured frame that marks where dropped pictures land.
#pragma once

#include <QWidget>

namespace velmora {

/// A rounded frame (corner radius 8, a 3-point line along the inside of its
/// edge, in the accent colour) laid 3 points inside its parent, over
/// everything there; it takes no pointer events. Hidden until shown.
class DropFrame : public QWidget {
  Q_OBJECT

public:
  static constexpr int inset = 3;

  explicit DropFrame(QWidget& over);

protected:
  void paintEvent(QPaintEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  void place();
};

} // namespace velmora
