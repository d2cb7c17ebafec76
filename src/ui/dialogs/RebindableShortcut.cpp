/*
 * Ties a key chord to a button's click or to a function, and keeps it in step with the user's
 * settings. Both constructors store a guarded action and a default chord, then call refresh(),
 * which runs again whenever the overrides change. The object is a child of its button or scope
 * widget and goes away with it, so callers of the factory functions needn't delete it.
 */
#include "ui/dialogs/RebindableShortcut.h"

#include "ui/shortcuts/ShortcutSettings.h"

#include <QAbstractButton>
#include <QShortcut>

namespace velmora {

RebindableShortcut::RebindableShortcut(QAbstractButton& button, const ShortcutChord& defaultChord,
                                       const ShortcutSettings& settings, QWidget* scope)
    : QObject(&button), activate_([&button] {
        // A shortcut with a wider scope can fire while its button is hidden or disabled, so both
        // are checked at the key press.
        if (button.isVisible() && button.isEnabled())
          button.click();
      }),
      default_(defaultChord), settings_(settings),
      shortcut_(new QShortcut(scope ? scope : &button)) {
  // With a scope, the focus must be in that widget or its children; without one, the keys work
  // throughout the button's window.
  shortcut_->setContext(scope ? Qt::WidgetWithChildrenShortcut : Qt::WindowShortcut);
  // Holding the key down triggers the action once, not repeatedly.
  shortcut_->setAutoRepeat(false);
  connect(shortcut_, &QShortcut::activated, this, [this] { activate_(); });
  connect(&settings_, &ShortcutSettings::overridesChanged, this, &RebindableShortcut::refresh);
  refresh();
}

RebindableShortcut::RebindableShortcut(QWidget& scope, const ShortcutChord& defaultChord,
                                       const ShortcutSettings& settings,
                                       std::function<void()> activate)
    : QObject(&scope), activate_([&scope, activate = std::move(activate)] {
        // An empty function is tolerated; calling it would throw.
        if (scope.isVisible() && activate)
          activate();
      }),
      default_(defaultChord), settings_(settings), shortcut_(new QShortcut(&scope)) {
  shortcut_->setContext(Qt::WidgetWithChildrenShortcut);
  shortcut_->setAutoRepeat(false);
  connect(shortcut_, &QShortcut::activated, this, [this] { activate_(); });
  connect(&settings_, &ShortcutSettings::overridesChanged, this, &RebindableShortcut::refresh);
  refresh();
}

QList<QKeySequence> RebindableShortcut::keySequences(const ShortcutChord& chord) {
  const QKeySequence sequence = chord.keySequence();
  if (sequence.isEmpty())
    return {};
  QList<QKeySequence> sequences{sequence};
  // Qt tells Return from the keypad's Enter, so a Return chord gets both with the same modifiers:
  // Ctrl+Return also answers to Ctrl+Enter.
  if (chord.key == QString(QChar(ShortcutChord::returnKey)))
    sequences.append(QKeySequence(QKeyCombination(sequence[0].keyboardModifiers(), Qt::Key_Enter)));
  return sequences;
}

void RebindableShortcut::refresh() {
  // Looked up from the default each time, not from the last chord, so removing an override brings
  // the default back.
  chord_ = settings_.dialogShortcut(default_);
  const QList<QKeySequence> sequences = keySequences(chord_);
  shortcut_->setKeys(sequences);
  // A chord without keys turns the shortcut off until a later refresh finds some.
  shortcut_->setEnabled(!sequences.isEmpty());
}

RebindableShortcut* rebindableKeyboardShortcut(QAbstractButton& button,
                                               const ShortcutChord& defaultChord,
                                               const ShortcutSettings* settings, QWidget* scope) {
  return new RebindableShortcut(button, defaultChord,
                                settings ? *settings : ShortcutSettings::shared(), scope);
}

RebindableShortcut* rebindableKeyboardAction(QWidget& scope, const ShortcutChord& defaultChord,
                                             std::function<void()> activate) {
  return new RebindableShortcut(scope, defaultChord, ShortcutSettings::shared(),
                                std::move(activate));
}

ShortcutChord confirmChord() {
  return ShortcutChord(ShortcutChord::returnKey, 0);
}

ShortcutChord cancelChord() {
  return ShortcutChord(ShortcutChord::escapeKey, 0);
}

} // namespace velmora
