// FilterColorWell: the 24-point colour swatch button of the filter dialog.
#pragma once

#include "model/tools/PaletteColor.h"

#include <QAbstractButton>

namespace velmora {

/// A 24 × 24 point rounded square filled with an opaque sRGB colour, a
/// white ring 1.5 points wide one point inside a black one-point edge. A
/// click runs the owner's opener of the shared colour picker (connected to
/// `clicked`); the well holds no colour of its own beyond what the dialog
/// shows in it on each redraw. Main thread only.
class FilterColorWell : public QAbstractButton {
  Q_OBJECT

public:
  static constexpr int side = 24;

  /// `help` (already localized) is the tooltip.
  explicit FilterColorWell(const QString& help, QWidget* parent = nullptr);

  const PaletteColor& color() const { return color_; }
  void setColor(const PaletteColor& color);
  /// The fill of `color`: each channel held to 0…1.
  static QColor fillOf(const PaletteColor& color);

  QSize sizeHint() const override { return {side, side}; }

protected:
  void paintEvent(QPaintEvent* event) override;
  bool hitButton(const QPoint& pos) const override;

private:
  PaletteColor color_;
};

} // namespace velmora
