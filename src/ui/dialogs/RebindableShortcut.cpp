#include "ui/dialogs/RebindableShortcut.h"

#include "ui/shortcuts/ShortcutSettings.h"

#include <QAbstractButton>
#include <QShortcut>

namespace velmora {

RebindableShortcut::RebindableShortcut(QAbstractButton& button, const ShortcutChord& defaultChord,
                                       const ShortcutSettings& settings, QWidget* scope)
    : QObject(&button), button_(button), default_(defaultChord), settings_(settings),
      shortcut_(new QShortcut(scope ? scope : &button)) {
  shortcut_->setContext(scope ? Qt::WidgetWithChildrenShortcut : Qt::WindowShortcut);
  shortcut_->setAutoRepeat(false);
  connect(shortcut_, &QShortcut::activated, this, [this] {
    if (button_.isVisible() && button_.isEnabled())
      button_.click();
  });
  connect(&settings_, &ShortcutSettings::overridesChanged, this, &RebindableShortcut::refresh);
  refresh();
}

QList<QKeySequence> RebindableShortcut::keySequences(const ShortcutChord& chord) {
  const QKeySequence sequence = chord.keySequence();
  if (sequence.isEmpty())
    return {};
  QList<QKeySequence> sequences{sequence};
  if (chord.key == QString(QChar(ShortcutChord::returnKey)))
    sequences.append(QKeySequence(QKeyCombination(sequence[0].keyboardModifiers(), Qt::Key_Enter)));
  return sequences;
}

void RebindableShortcut::refresh() {
  chord_ = settings_.dialogShortcut(default_);
  const QList<QKeySequence> sequences = keySequences(chord_);
  shortcut_->setKeys(sequences);
  shortcut_->setEnabled(!sequences.isEmpty());
}

RebindableShortcut* rebindableKeyboardShortcut(QAbstractButton& button,
                                               const ShortcutChord& defaultChord,
                                               const ShortcutSettings* settings, QWidget* scope) {
  return new RebindableShortcut(button, defaultChord,
                                settings ? *settings : ShortcutSettings::shared(), scope);
}

ShortcutChord confirmChord() {
  return ShortcutChord(ShortcutChord::returnKey, 0);
}

ShortcutChord cancelChord() {
  return ShortcutChord(ShortcutChord::escapeKey, 0);
}

} // namespace velmora
