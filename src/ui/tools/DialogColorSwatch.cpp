/*
 * Draws a dialog's colour as a small button and links it to the session's colour picker. A click
 * opens the picker with a callback that ends in colorChanged. When the controller announces a
 * picker change, the swatch attaches itself to the open dialog state, and from then on each hsb
 * change asks the controller to apply the colour to the dialog.
 */
#include "ui/tools/DialogColorSwatch.h"

#include "session/color/ColorPickerController.h"
#include "session/color/ColorPickerState.h"
#include "session/core/EditorSession.h"

#include <QPainter>
#include <QPainterPath>

namespace velmora {

static QColor swatchColorOf(const PaletteColor& color) {
  return QColor::fromRgbF(float(color.red), float(color.green), float(color.blue));
}

DialogColorSwatch::DialogColorSwatch(const QString& title, EditorSession& session, QWidget* parent)
    : QAbstractButton(parent), session_(session) {
  setAccessibleName(title);
  setCursor(Qt::PointingHandCursor);
  setFocusPolicy(Qt::TabFocus);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  connect(this, &QAbstractButton::clicked, this, &DialogColorSwatch::openPicker);
  connect(&session.colorPicking(), &ColorPickerController::colorPickerChanged, this,
          &DialogColorSwatch::followPicker);
}

DialogColorSwatch::~DialogColorSwatch() {
  // The owner may be half gone by now: nothing goes back to it.
  colorChanged = nullptr;
  finishPicker(true);
}

void DialogColorSwatch::setColor(const PaletteColor& color) {
  if (color == color_)
    return;
  color_ = color;
  update();
}

// Gives null for a picker that is open on any other kind of target, so finishPicker leaves such a
// picker running.
ColorPickerState* DialogColorSwatch::picker() const {
  ColorPickerState* open = session_.colorPicking().colorPicker().get();
  return open && open->target.as<ColorPickerTarget::Dialog>() ? open : nullptr;
}

void DialogColorSwatch::openPicker() {
  // The callback is handed to the controller and could be called after the swatch is destroyed;
  // the weak pointer turns that into a no-op.
  QPointer<DialogColorSwatch> self(this);
  session_.colorPicking().openDialogColorPicker(accessibleName(), color_,
                                                [self](const PaletteColor& color) {
                                                  if (self)
                                                    self->deliver(color);
                                                });
}

void DialogColorSwatch::followPicker() {
  // Dropped first, so that a second announcement of the same picker does not leave two connections
  // applying each change twice. Disconnecting an empty handle does nothing.
  disconnect(hsbConnection_);
  ColorPickerState* open = picker();
  if (!open)
    return;
  ColorPickerController& picking = session_.colorPicking();
  hsbConnection_ = connect(open, &ColorPickerState::hsbChanged, this,
                           [&picking] { picking.applyPickerColorToDialog(); });
  // The dialog's colour is on the 8-bit grid from the start.
  picking.applyPickerColorToDialog();
}

void DialogColorSwatch::finishPicker(bool apply) {
  if (picker())
    session_.colorPicking().finishColorPicker(apply);
}

// Leaves color_ as it is: the swatch shows a new colour only once setColor is called with it.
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
  painter.fillPath(shape, swatchColorOf(color_));
  // A white ring just inside a black edge keeps any colour visible.
  painter.setPen(QPen(Qt::white, 1));
  painter.drawRoundedRect(outer.adjusted(1, 1, -1, -1), 3, 3);
  painter.setPen(QPen(isEnabled() ? Qt::black : Qt::gray, 1));
  painter.drawRoundedRect(outer, 4, 4);
  // Drawn last and on the same path as the edge, so the 1.5-wide highlight covers the 1-wide line
  // beneath it.
  if (hasFocus()) {
    painter.setPen(QPen(palette().color(QPalette::Highlight), 1.5));
    painter.drawRoundedRect(outer, 4, 4);
  }
}

} // namespace velmora
