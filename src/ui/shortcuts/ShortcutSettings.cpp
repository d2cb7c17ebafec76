/*
 * Turns the table of commands and a map of user overrides into effective chords, and translates
 * key presses from those chords back to the built-in ones. The constructor reads the stored JSON
 * and keeps the entries that pass validate; setOverrides swaps the map in memory and signals,
 * while save validates, swaps, writes and closes the editor panel. Lookups and both key matchers
 * read the live map through chord, so they agree with each other at any moment. Each matcher looks
 * for a command that now owns the pressed chord before it swallows a chord whose command has
 * moved.
 */
#include "ui/shortcuts/ShortcutSettings.h"

#include "platform/Localization.h"
#include "ui/floating/FloatingPanelController.h"
#include "ui/shortcuts/AsciiKeyLayout.h"
#include "ui/shortcuts/KeyboardShortcutsSheet.h"
#include "ui/shortcuts/ShortcutDefinition.h"

#include <QApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QKeyEvent>
#include <QSettings>

namespace velmora {

namespace {

bool inGroup(const ShortcutDefinition& definition, const char* group) {
  return definition.group == QLatin1String(group);
}

// The stored overrides: entries that are no chord are dropped alone, data
// that is no JSON object gives none.
ShortcutSettings::Overrides decodeStored(const QVariant& stored) {
  QByteArray data;
  // Both a byte array and a string are accepted; the string is turned into UTF-8 because the JSON
  // parser takes bytes. A value of another type counts as no overrides.
  if (stored.typeId() == QMetaType::QByteArray)
    data = stored.toByteArray();
  else if (stored.typeId() == QMetaType::QString)
    data = stored.toString().toUtf8();
  else
    return {};
  QJsonParseError error{};
  const QJsonDocument document = QJsonDocument::fromJson(data, &error);
  if (error.error != QJsonParseError::NoError || !document.isObject())
    return {};
  ShortcutSettings::Overrides decoded;
  const QJsonObject object = document.object();
  for (auto entry = object.begin(); entry != object.end(); ++entry) {
    if (!entry.value().isObject())
      continue;
    if (const auto chord = ShortcutChord::fromJSON(entry.value().toObject()))
      decoded.insert(entry.key(), *chord);
  }
  return decoded;
}

bool isReserved(const ShortcutChord& chord) {
  static const ShortcutChord reserved[] = {
      {QStringLiteral("q"), ShortcutChord::command},
      {QStringLiteral(","), ShortcutChord::command},
      {QStringLiteral("m"), ShortcutChord::command | ShortcutChord::option},
  };
  return std::find(std::begin(reserved), std::end(reserved), chord) != std::end(reserved);
}

// A null `retyped` means the view handles its original event, so callers can pass on the result of
// the re-typing without testing it.
KeyMatch keep(std::unique_ptr<QKeyEvent> retyped) {
  return KeyMatch{false, std::move(retyped)};
}

// The replacement is built from `event`, the press being translated, with the chord the view's own
// handling expects.
KeyMatch translateTo(const QKeyEvent& event, const ShortcutChord& builtIn) {
  return KeyMatch{false, builtIn.keyEvent(event)};
}

KeyMatch consume() {
  return KeyMatch{true, nullptr};
}

} // namespace

ShortcutSettings& ShortcutSettings::shared() {
  // Held by a pointer that is never deleted, so no destructor runs during static teardown, when
  // the application object may already be gone.
  static ShortcutSettings* instance = new ShortcutSettings(std::make_unique<QSettings>());
  return *instance;
}

ShortcutSettings::ShortcutSettings(std::unique_ptr<QSettings> settings, QObject* parent)
    : QObject(parent), settings_(std::move(settings)),
      panel_(new FloatingPanelController(QStringLiteral("keyboardShortcuts"), this)) {
  beep = [] { QApplication::beep(); };
  const QVariant stored = settings_->value(QLatin1String(storageKey));
  if (!stored.isValid())
    return;
  Overrides accepted;
  // QMap walks its entries sorted by identifier.
  const Overrides decoded = decodeStored(stored);
  for (auto entry = decoded.begin(); entry != decoded.end(); ++entry) {
    if (!ShortcutDefinition::find(entry.key()))
      continue;
    // Each entry is tried on a copy together with those accepted so far, while commands not yet
    // reached count with their defaults. A failed trial is thrown away and `accepted` stays as it
    // was, so overrides_ ends up holding a map that validate passes.
    Overrides tried = accepted;
    tried.insert(entry.key(), entry.value());
    if (!validate(tried))
      accepted = std::move(tried);
  }
  overrides_ = std::move(accepted);
}

// Defined here because the header only forward-declares QSettings, and destroying the unique_ptr
// needs the complete type.
ShortcutSettings::~ShortcutSettings() = default;

// Changes memory only: nothing is validated or written here, which is the work of save.
void ShortcutSettings::setOverrides(Overrides overrides) {
  if (overrides == overrides_)
    return;
  overrides_ = std::move(overrides);
  emit overridesChanged();
}

ShortcutChord ShortcutSettings::chord(const ShortcutDefinition& definition) const {
  const auto found = overrides_.constFind(definition.id());
  // An override with an empty key is still found and returned, so a removed shortcut does not fall
  // back to the default.
  return found == overrides_.constEnd() ? definition.original : *found;
}

// The result may have an empty key, when the user removed the shortcut; callers must be ready for
// that as well as for a changed chord.
ShortcutChord ShortcutSettings::menuShortcut(const ShortcutChord& defaultChord) const {
  for (const ShortcutDefinition& definition : ShortcutDefinition::all())
    if (inGroup(definition, ShortcutDefinition::menusGroup) && definition.original == defaultChord)
      return chord(definition);
  return defaultChord;
}

void ShortcutSettings::offer(const QString& id) {
  // An identifier that is not in the table is ignored, so offered_ holds only identifiers of real
  // rows.
  if (ShortcutDefinition::find(id))
    offered_.insert(id);
}

void ShortcutSettings::offerDefault(const char* group, const ShortcutChord& defaultChord) {
  for (const ShortcutDefinition& definition : ShortcutDefinition::all())
    if (inGroup(definition, group) && definition.original == defaultChord) {
      offered_.insert(definition.id());
      return;
    }
}

ShortcutChord ShortcutSettings::dialogShortcut(const ShortcutChord& defaultChord) const {
  for (const ShortcutDefinition& definition : ShortcutDefinition::all())
    if (!inGroup(definition, ShortcutDefinition::menusGroup) && definition.original == defaultChord)
      return chord(definition);
  return defaultChord;
}

std::optional<ShortcutChord> ShortcutSettings::menuShortcut(const QString& title) const {
  for (const ShortcutDefinition& definition : ShortcutDefinition::all()) {
    // Rows with a default chord are skipped even when the title matches; those are looked up by
    // their chord in the other overload.
    if (!inGroup(definition, ShortcutDefinition::menusGroup) ||
        !definition.original.key.isEmpty() || definition.title != title)
      continue;
    const ShortcutChord effective = chord(definition);
    if (effective.key.isEmpty())
      return std::nullopt;
    return effective;
  }
  return std::nullopt;
}

// Checks the whole table as it would stand under `candidate`, defaults included, so an override
// can fail by clashing with a command the user never touched. Uniqueness holds across groups: a
// canvas command and a text-editing command may not share a chord.
std::optional<QString> ShortcutSettings::validate(const Overrides& candidate) {
  struct Taken {
    ShortcutChord chord;
    QString title;
  };
  std::vector<Taken> taken;
  for (const ShortcutDefinition& definition : ShortcutDefinition::all()) {
    const auto found = candidate.constFind(definition.id());
    const ShortcutChord chord = found == candidate.constEnd() ? definition.original : *found;
    // Commands without a shortcut leave before the rules and are not recorded as taken, so any
    // number of them can have none.
    if (chord.key.isEmpty())
      continue;
    if (chord.key.size() != 1 || chord.modifiers < 0 || chord.modifiers > 15)
      return localized("Choose a single key with optional modifiers.");
    const int typingModifiers =
        ShortcutChord::command | ShortcutChord::option | ShortcutChord::control;
    // Shift alone does not count, since Shift with a letter is ordinary typing: Shift+B is refused
    // for a text-editing command, while Ctrl+Shift+B passes this rule.
    if (inGroup(definition, ShortcutDefinition::textGroup) && !(chord.modifiers & typingModifiers))
      return localized("Text-editing shortcuts need Ctrl, Alt, or Meta so they do not replace "
                       "normal typing.");
    if (isReserved(chord))
      return localized("%1 is reserved by the system.").arg(chord.displayString());
    const QString title = definition.displayedTitle();
    // Compares only with rows already passed, so a clash is reported once, at the later row, and
    // the message names the earlier one first.
    for (const Taken& earlier : taken)
      if (earlier.chord == chord)
        return localized("%1 is assigned to both %2 and %3.")
            .arg(chord.displayString(), earlier.title, title);
    taken.push_back({chord, title});
  }
  return std::nullopt;
}

void ShortcutSettings::save(const Overrides& draft) {
  if (validate(draft))
    return;
  QJsonObject encoded;
  for (auto entry = draft.begin(); entry != draft.end(); ++entry)
    encoded.insert(entry.key(), entry.value().toJSON());
  // The new map is in place and overridesChanged has gone out before the write, so listeners work
  // with the new chords without reading the settings again.
  setOverrides(draft);
  settings_->setValue(QLatin1String(storageKey),
                      QJsonDocument(encoded).toJson(QJsonDocument::Compact));
  settings_->sync();
  panel_->dismiss();
}

void ShortcutSettings::showEditor() {
  panel_->present(new KeyboardShortcutsSheet(*this), localized("Keyboard Shortcuts"));
}

void ShortcutSettings::setKeyLayout(std::shared_ptr<const AsciiKeyLayout> layout) {
  keyLayout_ = std::move(layout);
  // Recorded apart from the pointer because a null layout is a valid choice: it turns re-typing
  // off, and without the flag keyLayout would replace it with the desktop's layout.
  keyLayoutChosen_ = true;
}

// Const although it fills in the layout on first need, hence the mutable members. Later calls
// return the stored pointer, null included.
const AsciiKeyLayout* ShortcutSettings::keyLayout() const {
  if (!keyLayoutChosen_) {
    keyLayout_ = AsciiKeyLayout::current();
    keyLayoutChosen_ = true;
  }
  return keyLayout_.get();
}

KeyMatch ShortcutSettings::remapCanvasKeyEvent(const QKeyEvent& event) const {
  std::unique_ptr<QKeyEvent> retyped = asciiLayoutKeyEvent(event, keyLayout());
  // `typed` refers into `retyped` when there is one, so it must not be used after `retyped` is
  // moved into a result. The chord is read from the re-typed press, so a key from a non-ASCII
  // layout can match the table.
  const QKeyEvent& typed = retyped ? *retyped : event;
  const ShortcutChord pressed = ShortcutChord::fromEvent(typed);
  // Without overrides there is nothing to translate, but the re-typed press is still handed on.
  if (overrides_.isEmpty() || pressed.key.isEmpty())
    return keep(std::move(retyped));
  const auto& table = ShortcutDefinition::all();

  // A rebound canvas command reaches the canvas as its built-in chord.
  for (const ShortcutDefinition& definition : table) {
    // Matching on the effective chord comes before the swallowing below, so exchanged keys work.
    // If one command moved from V to B and another from B to V, pressing B finds the first and
    // gives V; testing vacated chords first would swallow both keys.
    if (!inGroup(definition, ShortcutDefinition::canvasGroup) || chord(definition) != pressed)
      continue;
    if (definition.original == pressed)
      return keep(std::move(retyped));
    return translateTo(typed, definition.original);
  }
  // A built-in chord whose command moved to another chord does nothing.
  for (const ShortcutDefinition& definition : table)
    if (!inGroup(definition, ShortcutDefinition::textGroup) && definition.original == pressed &&
        chord(definition) != definition.original)
      return consume();

  // Shift with a plain key follows the plain key's rebinding.
  if (pressed.modifiers == ShortcutChord::shift) {
    // For a command moved from V to B, Shift+B reaches the canvas as Shift+V. This step comes
    // after the exact matches, so a command bound to Shift+B itself wins.
    for (const ShortcutDefinition& definition : table) {
      if (inGroup(definition, ShortcutDefinition::menusGroup) || definition.original.modifiers != 0)
        continue;
      const ShortcutChord effective = chord(definition);
      if (effective.key == pressed.key && effective.modifiers == 0)
        return translateTo(typed, ShortcutChord(definition.original.key, ShortcutChord::shift));
    }
    // The other half of the example: Shift+V is swallowed once V has moved away and no plain
    // binding outside the menus uses V.
    for (const ShortcutDefinition& definition : table)
      if (!inGroup(definition, ShortcutDefinition::menusGroup) &&
          definition.original.modifiers == 0 && definition.original.key == pressed.key &&
          chord(definition) != definition.original)
        return consume();
  }
  return keep(std::move(retyped));
}

KeyMatch ShortcutSettings::matchTextEditingKey(const QKeyEvent& event) const {
  const ShortcutChord pressed = ShortcutChord::fromEvent(event);
  // An empty KeyMatch is neither consumed nor replaced, so the editor handles the press as it
  // came.
  if (overrides_.isEmpty() || pressed.key.isEmpty())
    return {};
  const ShortcutChord escape(ShortcutChord::escapeKey, 0);
  // Cancel is recognised by its built-in plain Escape rather than by its group, so it takes part
  // although it is no text-editing row.
  const auto isCandidate = [&escape](const ShortcutDefinition& definition) {
    return inGroup(definition, ShortcutDefinition::textGroup) || definition.original == escape;
  };
  for (const ShortcutDefinition& definition : ShortcutDefinition::all()) {
    if (!isCandidate(definition) || chord(definition) != pressed)
      continue;
    if (definition.original == pressed)
      return {};
    return translateTo(event, definition.original);
  }
  // Reached only when no candidate now owns the chord, so a vacated chord that another
  // text-editing command took over has already been translated above.
  for (const ShortcutDefinition& definition : ShortcutDefinition::all())
    if (isCandidate(definition) && definition.original == pressed && chord(definition) != pressed)
      return consume();
  return {};
}

} // namespace velmora
