// PanelResizeEdge: the separator line beside a side panel that the user drags to resize it.
#pragma once

#include <QWidget>

#include <functional>
#include <optional>

namespace velmora {

/// A vertical separator line with an 8-point strip that takes the drag. The
/// panel lies to the right of the edge: dragging right narrows it. Each
/// change of a drag writes width = clamp(round(start − translation)) through
/// `setWidth`, `start` being the width read when the drag began.
class PanelResizeEdge : public QWidget {
  Q_OBJECT

public:
  static constexpr int stripWidth = 8;

  PanelResizeEdge(std::function<double()> width, std::function<void(double)> setWidth,
                  double minimum, double maximum, QWidget* parent = nullptr);

  /// The width a drag of `translation` points from `start` writes.
  static double draggedWidth(double start, double translation, double minimum, double maximum);

protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

private:
  std::function<double()> width_;
  std::function<void(double)> setWidth_;
  double minimum_;
  double maximum_;
  std::optional<double> pressX_;
  std::optional<double> startWidth_;
};

} // namespace velmora
