// ShortcutSettings: the user's shortcut overrides and every lookup of an effective chord.
#pragma once

#include "ui/shortcuts/ShortcutChord.h"

#include <QMap>
#include <QObject>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QKeyEvent;
class QSettings;

namespace velmora {

class AsciiKeyLayout;
class FloatingPanelController;
struct ShortcutDefinition;

/// What a key matcher makes of a key press.
struct KeyMatch {
  /// The key press does nothing.
  bool consumed = false;
  /// The event to handle in place of the original; none: the original.
  std::unique_ptr<QKeyEvent> replacement;
};

/// The user's chords for the commands of the shortcut table, stored as JSON
/// under "keyboardShortcuts.v1", and the lookups every menu, button and key
/// handler makes at the moment it needs a chord (nothing is cached, so a save
/// applies at once). Main thread only.
class ShortcutSettings : public QObject {
  Q_OBJECT

public:
  /// Definition identifier → chord; an empty key removes the shortcut.
  using Overrides = QMap<QString, ShortcutChord>;

  static constexpr const char* storageKey = "keyboardShortcuts.v1";

  /// The one instance, over the application's settings; made on first use.
  static ShortcutSettings& shared();

  /// Loads the stored overrides strictly: data that is no JSON object gives
  /// none; an entry that is no chord, names no command of the table or breaks
  /// a rule given the entries sorted before it is dropped alone.
  explicit ShortcutSettings(std::unique_ptr<QSettings> settings, QObject* parent = nullptr);
  ~ShortcutSettings() override;

  const Overrides& overrides() const { return overrides_; }
  /// Notifies `overridesChanged` unless `overrides` equals the current ones.
  void setOverrides(Overrides overrides);

  /// The override stored for `definition`, else its default.
  ShortcutChord chord(const ShortcutDefinition& definition) const;
  /// The effective chord of the first "Menus" row whose default is
  /// `defaultChord`, or `defaultChord` itself when no row has it.
  ShortcutChord menuShortcut(const ShortcutChord& defaultChord) const;
  /// The same over the rows outside "Menus": dialog buttons with Return or
  /// Esc follow the canvas's Apply and Cancel.
  ShortcutChord dialogShortcut(const ShortcutChord& defaultChord) const;
  /// The effective chord of the "Menus" row without a default titled `title`;
  /// none when there is no such row or it has no shortcut.
  std::optional<ShortcutChord> menuShortcut(const QString& title) const;

  /// The first broken rule of `candidate` in table order, or none.
  static std::optional<QString> validate(const Overrides& candidate);
  /// Stores a valid `draft`, makes it current and closes the editor; an
  /// invalid draft changes nothing.
  void save(const Overrides& draft);

  /// The rows some part of the program answers: the editor lists only
  /// these, so that every key it shows works. Each key handler offers the
  /// rows it answers when it is made.
  bool offers(const QString& id) const { return offered_.contains(id); }
  void offer(const QString& id);
  /// Offers the row of `group` whose default is `defaultChord`, if any.
  void offerDefault(const char* group, const ShortcutChord& defaultChord);

  /// Shows a fresh shortcut editor in the "keyboardShortcuts" panel.
  void showEditor();
  FloatingPanelController& panel() const { return *panel_; }

  /// The canvas's and layer table's translation of a key press: re-typed
  /// through the ASCII layout, a rebound chord becomes its command's built-in
  /// chord and a built-in chord whose command moved away does nothing.
  KeyMatch remapCanvasKeyEvent(const QKeyEvent& event) const;
  /// The canvas text editor's translation (no re-typing): the text-editing
  /// rows and the canvas's Cancel.
  KeyMatch matchTextEditingKey(const QKeyEvent& event) const;

  /// The layout non-ASCII keys are re-typed through; by default the
  /// desktop's, made on first need. None: no re-typing.
  void setKeyLayout(std::shared_ptr<const AsciiKeyLayout> layout);

  /// The system beep, for refused recordings; replaceable in tests.
  std::function<void()> beep;

signals:
  void overridesChanged();

private:
  const AsciiKeyLayout* keyLayout() const;

  std::unique_ptr<QSettings> settings_;
  Overrides overrides_;
  QSet<QString> offered_;
  FloatingPanelController* panel_;
  mutable std::shared_ptr<const AsciiKeyLayout> keyLayout_;
  mutable bool keyLayoutChosen_ = false;
};

} // namespace velmora
