// CameraRawSymbolButton: a borderless button showing one line symbol in a chosen ink.
#pragma once

#include <QAbstractButton>
#include <QColor>

namespace velmora {

/// A borderless, focusless button drawing the symbol `symbol` ("eye",
/// "eye.slash", "chevron.down", "arrow.counterclockwise", "eyedropper",
/// "triangle.fill" …) in `ink` centred in a square of `side` points; a
/// disabled button draws it in the palette's disabled text colour.
/// Main thread only.
class CameraRawSymbolButton : public QAbstractButton {
  Q_OBJECT

public:
  CameraRawSymbolButton(QString symbol, QColor ink, int side, QWidget* parent = nullptr);

  const QString& symbol() const { return symbol_; }
  const QColor& ink() const { return ink_; }
  void setSymbol(const QString& symbol);
  void setInk(const QColor& ink);

  QSize sizeHint() const override { return {side_ + 4, side_ + 4}; }

protected:
  void paintEvent(QPaintEvent* event) override;

private:
  QString symbol_;
  QColor ink_;
  int side_;
};

} // namespace velmora
