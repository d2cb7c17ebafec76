/*
 * Converts a keyboard chord between the forms it takes: a Qt key event, a QKeySequence, a display
 * string and a JSON object. fromEvent reduces a press to one base character plus modifier bits, so
 * that keys reported under different codes can give equal chords; keyEvent goes the other way and
 * builds a press from a chord. The constant tables at the top hold the key and modifier mappings,
 * and qtKeyOf supplies the Qt code that keyEvent and keySequence need. Nothing here keeps state
 * between calls.
 */
#include "ui/shortcuts/ShortcutChord.h"

#include "platform/Localization.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QKeyEvent>

namespace velmora {

namespace {

// Read only from Qt code to character, because several codes share one character. qtKeyOf holds
// the reverse choice, so a chord read from Key_Delete is sent back as Key_Backspace.
struct SpecialKey {
  int qtKey;
  char16_t character;
};

// Keys read by their key code. Return and keypad Enter give one chord, so do
// Backspace and Delete (the Delete key of the stored form); Backtab is what
// X11 reports for Shift-Tab.
constexpr SpecialKey specialKeys[] = {
    {Qt::Key_Return, ShortcutChord::returnKey}, {Qt::Key_Enter, ShortcutChord::returnKey},
    {Qt::Key_Tab, ShortcutChord::tabKey},       {Qt::Key_Backtab, ShortcutChord::tabKey},
    {Qt::Key_Space, ShortcutChord::spaceKey},   {Qt::Key_Backspace, ShortcutChord::deleteKey},
    {Qt::Key_Delete, ShortcutChord::deleteKey}, {Qt::Key_Escape, ShortcutChord::escapeKey},
    {Qt::Key_Left, ShortcutChord::leftArrow},   {Qt::Key_Right, ShortcutChord::rightArrow},
    {Qt::Key_Down, ShortcutChord::downArrow},   {Qt::Key_Up, ShortcutChord::upArrow},
};

struct ShiftedSymbol {
  char16_t base;
  char16_t shifted;
};

// fromEvent folds the shifted symbol to its base, and keyEvent unfolds it when the shift bit is
// set. No character stands in both columns, so one pass cannot fold a key twice.
constexpr ShiftedSymbol shiftedSymbols[] = {{'[', '{'}, {']', '}'}, {'=', '+'},
                                            {'-', '_'}, {';', ':'}, {'\'', '"'}};

struct ModifierBit {
  Qt::KeyboardModifier qt;
  int bit;
};

// Serves both directions: fromEvent reads modifiers through it and qtModifiers writes them. Bits 9
// (1 + 8) become Ctrl and Shift.
constexpr ModifierBit modifierBits[] = {
    {Qt::ControlModifier, ShortcutChord::command},
    {Qt::AltModifier, ShortcutChord::option},
    {Qt::MetaModifier, ShortcutChord::control},
    {Qt::ShiftModifier, ShortcutChord::shift},
};

Qt::KeyboardModifiers qtModifiers(int bits) {
  Qt::KeyboardModifiers flags;
  for (const ModifierBit& m : modifierBits)
    if (bits & m.bit)
      flags |= m.qt;
  return flags;
}

// The character of a printable Qt key code; Qt codes printable keys by their
// upper-case code point.
QString characterOf(int qtKey) {
  // Space and control codes are left out, and Qt's codes from 0x01000000 up name keys without a
  // character. Key_A, 0x41, passes and gives "a".
  if (qtKey <= 0x20 || qtKey >= 0x01000000 || qtKey == 0x7F)
    return {};
  const char32_t code = static_cast<char32_t>(qtKey);
  return QString::fromUcs4(&code, 1).toLower();
}

// The text a real key event of a special key carries.
QString textOfSpecial(char16_t key) {
  switch (key) {
  case ShortcutChord::returnKey:
    return QStringLiteral("\r");
  case ShortcutChord::escapeKey:
    return QStringLiteral("\x1b");
  case ShortcutChord::tabKey:
    return QStringLiteral("\t");
  case ShortcutChord::spaceKey:
    return QStringLiteral(" ");
  case ShortcutChord::deleteKey:
    return QStringLiteral("\b");
  default:
    return {};
  }
}

} // namespace

int ShortcutChord::qtKeyOf(const QString& key) {
  if (key.size() != 1)
    return 0;
  const char16_t c = key.front().unicode();
  switch (c) {
  case deleteKey:
    return Qt::Key_Backspace;
  case returnKey:
    return Qt::Key_Return;
  case escapeKey:
    return Qt::Key_Escape;
  case tabKey:
    return Qt::Key_Tab;
  case spaceKey:
    return Qt::Key_Space;
  case leftArrow:
    return Qt::Key_Left;
  case rightArrow:
    return Qt::Key_Right;
  case upArrow:
    return Qt::Key_Up;
  case downArrow:
    return Qt::Key_Down;
  default:
    // The remaining control characters and lone surrogate halves have no key. 'a' (0x61) becomes
    // 0x41, which is Qt::Key_A, while '[' has no upper case and keeps its own code.
    if (c < 0x20 || (c >= 0xD800 && c < 0xE000))
      return 0;
    return static_cast<int>(QChar(c).toUpper().unicode());
  }
}

ShortcutChord ShortcutChord::fromEvent(const QKeyEvent& event) {
  ShortcutChord chord;
  for (const ModifierBit& m : modifierBits)
    if (event.modifiers() & m.qt)
      chord.modifiers |= m.bit;
  const int code = event.key();
  for (const SpecialKey& special : specialKeys)
    if (special.qtKey == code) {
      chord.key = QChar(special.character);
      return chord;
    }
  QString key = characterOf(code);
  // Without a Qt key, X11 and Wayland still report the key symbol, which is
  // the character itself for the Latin-1 keys.
  if (key.isEmpty() && (code == 0 || code == Qt::Key_unknown) && event.nativeVirtualKey() > 0x20 &&
      event.nativeVirtualKey() < 0x7F)
    key = QString(QChar(static_cast<char16_t>(event.nativeVirtualKey()))).toLower();
  // Ctrl+Shift with the "=" key can arrive as "+". It is folded back to "=" while the shift bit
  // set above stays, so the chord is "=" with modifiers 9.
  if (key.size() == 1)
    for (const ShiftedSymbol& s : shiftedSymbols)
      if (key.front() == QChar(s.shifted))
        key = QChar(s.base);
  chord.key = key;
  return chord;
}

std::unique_ptr<QKeyEvent> ShortcutChord::keyEvent(const QKeyEvent& like) const {
  QString text = key;
  if (modifiers & shift)
    for (const ShiftedSymbol& s : shiftedSymbols)
      if (key == QChar(s.base))
        text = QChar(s.shifted);
  // Taken before the text is replaced below: an arrow's text is empty and Delete's is "\b", and
  // qtKeyOf returns 0 for both.
  int qtKey = qtKeyOf(text);
  if (key.size() == 1 && (key.front().unicode() < 0x21 || key.front().unicode() >= 0xF700 ||
                          key.front().unicode() == deleteKey))
    text = textOfSpecial(key.front().unicode());
  return std::make_unique<QKeyEvent>(like.type(), qtKey, qtModifiers(modifiers), 0, 0, 0, text,
                                     like.isAutoRepeat(), 1);
}

QString ShortcutChord::displayString() const {
  if (key.isEmpty())
    return localized("None");
  QString shown;
  // The order of these tests is the order shown, not that of the bit values: modifiers 11 (1 + 2 +
  // 8) on "s" read Ctrl+Alt+Shift+S before translation.
  if (modifiers & command)
    shown += localized("Ctrl") + QLatin1Char('+');
  if (modifiers & option)
    shown += localized("Alt") + QLatin1Char('+');
  if (modifiers & shift)
    shown += localized("Shift") + QLatin1Char('+');
  if (modifiers & control)
    shown += localized("Meta") + QLatin1Char('+');
  // A key longer than one character becomes 0 here and reaches the default branch, which shows it
  // whole in upper case.
  const char16_t c = key.size() == 1 ? key.front().unicode() : 0;
  switch (c) {
  case deleteKey:
    return shown + localized("Delete");
  case returnKey:
    return shown + localized("Return");
  case escapeKey:
    return shown + localized("Esc");
  case tabKey:
    return shown + localized("Tab");
  case spaceKey:
    return shown + localized("Space");
  case leftArrow:
    return shown + QStringLiteral("←");
  case rightArrow:
    return shown + QStringLiteral("→");
  case downArrow:
    return shown + QStringLiteral("↓");
  case upArrow:
    return shown + QStringLiteral("↑");
  default:
    return shown + key.toUpper();
  }
}

QKeySequence ShortcutChord::keySequence() const {
  const int qtKey = qtKeyOf(key);
  if (qtKey == 0)
    return {};
  return QKeySequence(QKeyCombination(qtModifiers(modifiers), static_cast<Qt::Key>(qtKey)));
}

QJsonObject ShortcutChord::toJSON() const {
  return QJsonObject{{QStringLiteral("key"), key}, {QStringLiteral("modifiers"), modifiers}};
}

std::optional<ShortcutChord> ShortcutChord::fromJSON(const QJsonObject& object) {
  const QJsonValue keyValue = object.value(QStringLiteral("key"));
  const QJsonValue modifiersValue = object.value(QStringLiteral("modifiers"));
  if (!keyValue.isString() || !modifiersValue.isDouble())
    return std::nullopt;
  // The range test comes first because converting a double too large for long long is undefined;
  // it also makes the final cast to int fit. 2.5 truncates to 2, no longer equals itself and is
  // refused.
  const double number = modifiersValue.toDouble();
  // An integer is required; the range is the validation's to judge.
  if (!(number >= -1e9 && number <= 1e9) ||
      number != static_cast<double>(static_cast<long long>(number)))
    return std::nullopt;
  return ShortcutChord(keyValue.toString(), static_cast<int>(number));
}

} // namespace velmora
