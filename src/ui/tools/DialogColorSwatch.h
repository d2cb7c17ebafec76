// DialogColorSwatch: the colour swatch button of dialogs and the colour picker it opens.
#pragma once

#include "model/tools/PaletteColor.h"

#include <QAbstractButton>
#include <QPointer>

#include <functional>

class QColorDialog;

namespace velmora {

/// A 34 × 18 point swatch of an opaque colour with a white inner and a black
/// outer border. Clicking it opens a colour picker window titled after the
/// swatch (its accessible name), unless one is open already; the dialog
/// beside it stays usable. The picker hands over its colour, each channel
/// rounded to a multiple of 1/255, as soon as it opens and at every change,
/// through `colorChanged`. Its OK keeps the colour, its Cancel hands back the
/// colour it started from. A dialog that answers while the picker is open
/// finishes it first, keeping its colour; a swatch that goes away closes it
/// without handing anything over. Main thread only.
class DialogColorSwatch : public QAbstractButton {
  Q_OBJECT

public:
  DialogColorSwatch(const QString& title, QWidget* parent = nullptr);
  ~DialogColorSwatch() override;

  /// Hears every colour the picker hands over; the swatch shows what the
  /// owner then gives `setColor`.
  std::function<void(const PaletteColor&)> colorChanged;

  const PaletteColor& color() const { return color_; }
  void setColor(const PaletteColor& color);

  /// Opens the picker on the swatch's colour; nothing while it is open.
  void openPicker();
  /// The open picker, or none.
  QColorDialog* picker() const;
  /// Closes an open picker, handing over its colour (`apply`) or the colour
  /// it started from; nothing without one.
  void finishPicker(bool apply);

  /// `color` with each channel rounded to a multiple of 1/255.
  static PaletteColor rounded(const QColor& color);

  QSize sizeHint() const override;

protected:
  void paintEvent(QPaintEvent* event) override;

private:
  void deliver(const PaletteColor& color);

  PaletteColor color_;
  PaletteColor original_;
  QPointer<QColorDialog> picker_;
};

} // namespace velmora
