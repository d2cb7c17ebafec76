// DialogColorSwatch: the colour swatch button of dialogs, which edits its colour in the session's
// colour picker.
#pragma once

#include "model/tools/PaletteColor.h"

#include <QAbstractButton>
#include <QPointer>

#include <functional>

namespace velmora {

class ColorPickerState;
class EditorSession;

/// A 34 × 18 point swatch of an opaque colour with a white inner and a black
/// outer border. Clicking it opens the session's colour picker on its colour
/// for the dialog colour named `title` (its accessible name), unless some
/// picker is open already; the dialog beside it stays usable. While a
/// dialog colour is picked, every change of the picker's colour (rounded to
/// the 8-bit grid, the opening included) is handed over through
/// `colorChanged`; the picker's OK keeps the colour, its Cancel hands back the
/// colour it started from. A dialog that answers while the picker is open
/// finishes it first, keeping its colour; a swatch that goes away finishes
/// it the same way, without handing anything to its half-gone owner. Main
/// thread only; the session must outlive the swatch.
class DialogColorSwatch : public QAbstractButton {
  Q_OBJECT

public:
  DialogColorSwatch(const QString& title, EditorSession& session, QWidget* parent = nullptr);
  ~DialogColorSwatch() override;

  /// Hears every colour the picker hands over; the swatch shows what the
  /// owner then gives `setColor`.
  std::function<void(const PaletteColor&)> colorChanged;

  const PaletteColor& color() const { return color_; }
  void setColor(const PaletteColor& color);

  /// Opens the session's picker on the swatch's colour; nothing while any
  /// picker is open.
  void openPicker();
  /// The session's open picker while it edits a dialog colour; null otherwise.
  ColorPickerState* picker() const;
  /// Finishes an open dialog colour picker, handing over its colour
  /// (`apply`) or the colour it started from; nothing without one.
  void finishPicker(bool apply);

  QSize sizeHint() const override;

protected:
  void paintEvent(QPaintEvent* event) override;

private:
  void deliver(const PaletteColor& color);
  /// Follows a new picker of the session: hands over its colour now and at
  /// every change while it edits a dialog colour.
  void followPicker();

  EditorSession& session_;
  PaletteColor color_;
  QMetaObject::Connection hsbConnection_;
};

} // namespace velmora
