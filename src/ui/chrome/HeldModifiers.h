// HeldModifiers: which of Shift, Ctrl, Alt and Meta are held right now, for views to follow.
#pragma once

#include <QObject>

namespace velmora {

/// The modifier keys held now, published so that views redraw on them
/// without each watching the keyboard. One application-wide event filter,
/// installed at the first use of `shared` and kept for the rest of the run,
/// reads them from every left-button press and release and every key press
/// and release; leaving the application clears them, coming back and
/// closing a menu read the keyboard again. While a text field has the
/// keyboard focus, no modifier is reported. Main thread only.
class HeldModifiers : public QObject {
  Q_OBJECT

public:
  /// The held keys that can be reported.
  static constexpr Qt::KeyboardModifiers reported =
      Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier;

  /// The one instance, made on first use; never released.
  static HeldModifiers& shared();

  Qt::KeyboardModifiers flags() const { return flags_; }

  /// Sets `flags` from the modifiers an event reports (or the keyboard's
  /// state): only the four reported keys count, and none while text is
  /// being edited. Notifies only on a change.
  void update(Qt::KeyboardModifiers held);
  /// `update` from the keyboard's state now.
  void refresh();

signals:
  void flagsChanged();

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  HeldModifiers();
  void assign(Qt::KeyboardModifiers flags);

  Qt::KeyboardModifiers flags_;
};

} // namespace velmora
