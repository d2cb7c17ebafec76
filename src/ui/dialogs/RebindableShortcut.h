// RebindableShortcut: a dialog button's keyboard chord that follows the user's shortcut table.
#pragma once

#include "ui/shortcuts/ShortcutChord.h"

#include <QKeySequence>
#include <QList>
#include <QObject>

#include <functional>

class QAbstractButton;
class QShortcut;
class QWidget;

namespace velmora {

class ShortcutSettings;

/// Gives a button (or a toggle) the chord the user has bound to the command
/// of the shortcut table, outside "Menus", whose default chord is the
/// button's default: rebinding "Cancel current canvas operation" rebinds
/// every Cancel button declared with Escape, rebinding "Apply current canvas
/// operation" every confirming button declared with Return. A cleared chord
/// leaves the button without a shortcut. The chord is looked up again
/// whenever the overrides change, so a button on screen follows the
/// shortcut editor at once. The chord clicks the button only while it is
/// visible and enabled. Owned by the button; main thread only.
class RebindableShortcut : public QObject {
  Q_OBJECT

public:
  /// By default the chord works anywhere in the button's window; with a
  /// `scope` it works only while the focus is inside `scope`.
  RebindableShortcut(QAbstractButton& button, const ShortcutChord& defaultChord,
                     const ShortcutSettings& settings, QWidget* scope = nullptr);
  /// For a form without a button to click: the chord calls `activate` while
  /// the focus is inside `scope` and `scope` is visible. Owned by `scope`.
  RebindableShortcut(QWidget& scope, const ShortcutChord& defaultChord,
                     const ShortcutSettings& settings, std::function<void()> activate);

  /// The chord the button answers to now; an empty key for none.
  ShortcutChord chord() const { return chord_; }
  /// The key sequences of the chord: Return also answers to the keypad's
  /// Enter; no sequence for an empty key.
  static QList<QKeySequence> keySequences(const ShortcutChord& chord);

private:
  void refresh();

  std::function<void()> activate_;
  ShortcutChord default_;
  const ShortcutSettings& settings_;
  QShortcut* shortcut_;
  ShortcutChord chord_;
};

/// Attaches a `RebindableShortcut` with `defaultChord` to `button`, over the
/// process's shortcut settings unless `settings` is given.
RebindableShortcut* rebindableKeyboardShortcut(QAbstractButton& button,
                                               const ShortcutChord& defaultChord,
                                               const ShortcutSettings* settings = nullptr,
                                               QWidget* scope = nullptr);

/// Attaches a `RebindableShortcut` with `defaultChord` that calls `activate`
/// while the focus is inside the visible `scope`, over the process's
/// shortcut settings.
RebindableShortcut* rebindableKeyboardAction(QWidget& scope, const ShortcutChord& defaultChord,
                                             std::function<void()> activate);

/// The default chords of the confirming and cancelling buttons.
ShortcutChord confirmChord();
ShortcutChord cancelChord();

} // namespace velmora
