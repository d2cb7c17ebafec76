// ShortcutChord: one keyboard shortcut, a key and a set of modifier bits.
#pragma once

#include <QKeySequence>
#include <QString>

#include <memory>
#include <optional>

class QJsonObject;
class QKeyEvent;

namespace velmora {

/// One key with its modifiers. The key is one character: letters in lower
/// case, the special keys as the characters below; empty means no shortcut.
/// The modifier bits keep the stored form's numbering; on Linux Command is
/// Ctrl, Option is Alt and Control is Meta.
struct ShortcutChord {
  enum Modifier : int { command = 1, option = 2, control = 4, shift = 8 };

  static constexpr char16_t deleteKey = 0x7F;
  static constexpr char16_t returnKey = 0x0D;
  static constexpr char16_t escapeKey = 0x1B;
  static constexpr char16_t tabKey = 0x09;
  static constexpr char16_t spaceKey = 0x20;
  static constexpr char16_t upArrow = 0xF700;
  static constexpr char16_t downArrow = 0xF701;
  static constexpr char16_t leftArrow = 0xF702;
  static constexpr char16_t rightArrow = 0xF703;

  QString key;
  int modifiers = 0;

  ShortcutChord() = default;
  ShortcutChord(QString chordKey, int chordModifiers)
      : key(std::move(chordKey)), modifiers(chordModifiers) {}
  ShortcutChord(char16_t chordKey, int chordModifiers)
      : key(QChar(chordKey)), modifiers(chordModifiers) {}

  /// The chord of a key event: the special keys by their Qt key code, any
  /// other key by its character (lower case, shifted brackets, plus and
  /// underscore folded to their base key); Ctrl, Alt, Meta and Shift give
  /// the modifier bits, every other modifier is ignored.
  static ShortcutChord fromEvent(const QKeyEvent& event);

  /// A key event that carries this chord: the Qt key and text of its key
  /// (the shifted symbol when Shift is held on a bracket, "=" or "-"),
  /// exactly its modifiers, and the type and repeat flag of `like`.
  std::unique_ptr<QKeyEvent> keyEvent(const QKeyEvent& like) const;

  /// How the interface shows the chord: "None" for no key, otherwise the
  /// modifiers in the fixed order Ctrl, Alt, Shift, Meta and the key's name.
  QString displayString() const;

  /// The chord as a key sequence for menus and buttons; empty for no key.
  QKeySequence keySequence() const;

  /// The JSON object {"key", "modifiers"}; decoding requires both members
  /// with their exact types and refuses anything else.
  QJsonObject toJSON() const;
  static std::optional<ShortcutChord> fromJSON(const QJsonObject& object);

  /// The Qt key code of a chord key character (0 when there is none).
  static int qtKeyOf(const QString& key);

  bool operator==(const ShortcutChord&) const = default;
};

} // namespace velmora
