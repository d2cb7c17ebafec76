// CanvasRulerCorner: the square where the two rulers meet.
#pragma once

#include <QWidget>

namespace velmora {

/// 18 × 18 points of ruler grey with a faint diagonal line.
class CanvasRulerCorner : public QWidget {
  Q_OBJECT

public:
  explicit CanvasRulerCorner(QWidget* parent = nullptr);

protected:
  void paintEvent(QPaintEvent* event) override;
};

} // namespace velmora
