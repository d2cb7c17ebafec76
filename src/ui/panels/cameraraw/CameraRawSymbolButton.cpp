/*
 * Paints one named symbol in a square centred in a widget of fixed size. The symbol and the ink
 * are plain state: a setter that changes one asks for a repaint, and painting picks the ink by
 * whether the button is enabled.
 */
#include "ui/panels/cameraraw/CameraRawSymbolButton.h"

#include "ui/chrome/BundledSymbol.h"
#include "ui/layers/LayerSymbols.h"

#include <QPainter>

namespace velmora {

CameraRawSymbolButton::CameraRawSymbolButton(QString symbol, QColor ink, int side, QWidget* parent)
    : QAbstractButton(parent), symbol_(std::move(symbol)), ink_(ink), side_(side) {
  setFocusPolicy(Qt::NoFocus);
  setCursor(Qt::ArrowCursor);
  setFixedSize(sizeHint());
}

void CameraRawSymbolButton::setSymbol(const QString& symbol) {
  if (symbol == symbol_)
    return;
  symbol_ = symbol;
  update();
}

void CameraRawSymbolButton::setInk(const QColor& ink) {
  if (ink == ink_)
    return;
  ink_ = ink;
  update();
}

void CameraRawSymbolButton::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QColor ink = isEnabled() ? ink_ : palette().color(QPalette::Disabled, QPalette::Text);
  const QRectF square((width() - side_) / 2.0, (height() - side_) / 2.0, side_, side_);
  // The bundled drawing is used only when paintSymbol answers false, so paintSymbol takes
  // precedence for a name.
  if (!paintSymbol(painter, symbol_, square, ink))
    paintBundledSymbol(painter, symbol_, square, ink);
}

} // namespace velmora
