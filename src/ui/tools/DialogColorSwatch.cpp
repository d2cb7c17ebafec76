#include "ui/tools/DialogColorSwatch.h"

#include <QColorDialog>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace velmora {

static QColor qColorOf(const PaletteColor& color) {
  return QColor::fromRgbF(float(color.red), float(color.green), float(color.blue));
}

DialogColorSwatch::DialogColorSwatch(const QString& title, QWidget* parent)
    : QAbstractButton(parent) {
  setAccessibleName(title);
  setCursor(Qt::PointingHandCursor);
  setFocusPolicy(Qt::TabFocus);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  connect(this, &QAbstractButton::clicked, this, &DialogColorSwatch::openPicker);
}

DialogColorSwatch::~DialogColorSwatch() {
  // The owner may be half gone by now: the picker closes without handing
  // anything over. Dialogs finish it themselves before they answer.
  colorChanged = nullptr;
  finishPicker(true);
}

void DialogColorSwatch::setColor(const PaletteColor& color) {
  if (color == color_)
    return;
  color_ = color;
  update();
}

PaletteColor DialogColorSwatch::rounded(const QColor& color) {
  const auto channel = [](float value) {
    return std::round(double(std::clamp(value, 0.0f, 1.0f)) * 255) / 255;
  };
  return {channel(color.redF()), channel(color.greenF()), channel(color.blueF())};
}

QColorDialog* DialogColorSwatch::picker() const {
  return picker_;
}

void DialogColorSwatch::openPicker() {
  if (picker_)
    return;
  original_ = color_;
  auto* picker = new QColorDialog(qColorOf(color_), window());
  picker->setObjectName(QStringLiteral("dialogColorPicker"));
  picker->setWindowTitle(accessibleName());
  picker->setOption(QColorDialog::DontUseNativeDialog);
  picker->setWindowModality(Qt::NonModal);
  picker->setAttribute(Qt::WA_DeleteOnClose);
  picker_ = picker;
  connect(picker, &QColorDialog::currentColorChanged, this,
          [this](const QColor& color) { deliver(rounded(color)); });
  connect(picker, &QDialog::finished, this, [this, picker](int result) {
    if (picker_ != picker)
      return;
    picker_.clear();
    deliver(result == QDialog::Accepted ? rounded(picker->currentColor()) : original_);
  });
  picker->show();
  // The picker hands over its colour at once, rounded as it always is.
  deliver(rounded(picker->currentColor()));
}

void DialogColorSwatch::finishPicker(bool apply) {
  QColorDialog* picker = picker_;
  if (!picker)
    return;
  picker_.clear();
  const PaletteColor chosen = apply ? rounded(picker->currentColor()) : original_;
  picker->close();
  deliver(chosen);
}

void DialogColorSwatch::deliver(const PaletteColor& color) {
  if (colorChanged)
    colorChanged(color);
}

QSize DialogColorSwatch::sizeHint() const {
  return {34, 18};
}

void DialogColorSwatch::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QRectF outer = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  QPainterPath shape;
  shape.addRoundedRect(outer, 4, 4);
  painter.fillPath(shape, qColorOf(color_));
  // A white ring just inside a black edge keeps any colour visible.
  painter.setPen(QPen(Qt::white, 1));
  painter.drawRoundedRect(outer.adjusted(1, 1, -1, -1), 3, 3);
  painter.setPen(QPen(isEnabled() ? Qt::black : Qt::gray, 1));
  painter.drawRoundedRect(outer, 4, 4);
  if (hasFocus()) {
    painter.setPen(QPen(palette().color(QPalette::Highlight), 1.5));
    painter.drawRoundedRect(outer, 4, 4);
  }
}

} // namespace velmora
