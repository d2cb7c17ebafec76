// CameraRawSwatchButton: a round colour swatch of the develop panel's colour mixer.
#pragma once

#include <QAbstractButton>
#include <QColor>

namespace velmora {

/// A borderless button drawing a filled circle of `side` points in its
/// colour, ringed in white (line width 2) while selected; with no colour it
/// draws a "+" in a thin circle instead. Main thread only.
class CameraRawSwatchButton : public QAbstractButton {
  Q_OBJECT

public:
  CameraRawSwatchButton(int side, QWidget* parent = nullptr);

  /// The fill; an invalid colour draws the "+".
  void setColor(const QColor& color);
  const QColor& color() const { return color_; }
  void setSelected(bool selected);
  bool isSelected() const { return selected_; }

  QSize sizeHint() const override { return {side_ + 4, side_ + 4}; }

protected:
  void paintEvent(QPaintEvent* event) override;

private:
  int side_;
  QColor color_;
  bool selected_ = false;
};

} // namespace velmora
