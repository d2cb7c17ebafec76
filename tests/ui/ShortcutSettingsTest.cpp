/*
 * Checks keyboard shortcuts from end to end: the table of commands with their built-in chords, the
 * conversion between chords and key events, the settings that load, validate and save overrides,
 * and the filter that serves the views. An override maps a command's identifier to the chord that
 * now triggers it. The matchers swap a rebound key for an event carrying the command's built-in
 * chord, so a view needs to know only the defaults. Settings are backed by an INI file in a
 * temporary folder, and loading that file a second time shows what was really stored.
 */
#include "ui/shortcuts/ShortcutSettings.h"
#include "support/TemporaryFiles.h"
#include "ui/shortcuts/AsciiKeyLayout.h"
#include "ui/shortcuts/ShortcutChord.h"
#include "ui/shortcuts/ShortcutDefinition.h"
#include "ui/shortcuts/ShortcutKeyFilter.h"

#include <QApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QKeyEvent>
#include <QSettings>
#include <QWidget>

#include <gtest/gtest.h>

#include <set>

using namespace velmora;

namespace {

// Modifiers are bits that add up: command is 1, option 2 and shift 8, while 4 is the Meta key. The
// tables below mix these names with plain numbers, so 11 is Ctrl+Alt+Shift (1 + 2 + 8) and 15 is
// all four.
constexpr int cmd = ShortcutChord::command;
constexpr int opt = ShortcutChord::option;
constexpr int shift = ShortcutChord::shift;

// A settings store of its own in a private folder.
struct ShortcutStore {
  velmora::testing::TemporaryFiles files;
  // Built from files, so it must stay declared after it: members are initialised in the order of
  // declaration.
  QString path = files.dir.filePath(QStringLiteral("settings.ini"));

  // Each call makes a separate QSettings on the same path. Within one process Qt shows a change
  // made through one such object to the others at once, so a test can look at what a live
  // ShortcutSettings has stored.
  std::unique_ptr<QSettings> open() const {
    return std::make_unique<QSettings>(path, QSettings::IniFormat);
  }
  void store(const QVariant& value) const {
    // The temporary QSettings ends with this statement and writes its pending change to the file
    // as it is destroyed.
    open()->setValue(QLatin1String(ShortcutSettings::storageKey), value);
  }
  std::unique_ptr<ShortcutSettings> load() const {
    auto settings = std::make_unique<ShortcutSettings>(open());
    // Without a layout, matching goes by the event's own key, whatever keyboard the test machine
    // has. A test that needs a layout sets one itself.
    settings->setKeyLayout(nullptr);
    return settings;
  }
};

QKeyEvent press(int key, Qt::KeyboardModifiers modifiers = {}, const QString& text = {},
                quint32 scanCode = 0) {
  // The two zeros are the native virtual key and the native modifiers, which these tests leave
  // unset. The scan code is the part that a key layout looks up.
  return QKeyEvent(QEvent::KeyPress, key, modifiers, scanCode, 0, 0, text);
}

// What a matcher did, in a form a table can state.
std::string outcome(const KeyMatch& match) {
  // Consumed is tested first, so a swallowed key reads as "nothing" whether or not a replacement
  // is set. A match with neither means that the view gets its event unchanged.
  if (match.consumed)
    return "nothing";
  if (!match.replacement)
    return "itself";
  // Key code and text are listed beside the chord because a view may read any of them. A plain B
  // gives "B text=b key=66", 66 being Qt::Key_B.
  const QKeyEvent& e = *match.replacement;
  return ShortcutChord::fromEvent(e).displayString().toStdString() +
         " text=" + e.text().toStdString() + " key=" + std::to_string(e.key());
}

} // namespace

// Pins the size, order and identifiers of the table. Overrides are stored under these identifiers
// and loading drops the ones it does not know, so renaming a command loses the shortcut a user
// gave it.
TEST(ShortcutDefinitionTest, TableHasItsGroupsOrderAndDistinctDefaults) {
  const auto& table = ShortcutDefinition::all();
  // Fatal on a mismatch, because the rows below index the table up to position 113.
  ASSERT_EQ(table.size(), 114u);
  std::map<QString, int> groups;
  std::set<QString> ids;
  std::vector<ShortcutChord> defaults;
  for (const ShortcutDefinition& d : table) {
    ++groups[d.group];
    EXPECT_TRUE(ids.insert(d.id()).second) << d.id().toStdString();
    // Commands without a built-in chord stay out of the duplicate check, as their empty chords
    // would equal one another.
    if (d.original.key.isEmpty())
      continue;
    for (const ShortcutChord& other : defaults)
      EXPECT_FALSE(other == d.original) << d.id().toStdString();
    defaults.push_back(d.original);
  }
  EXPECT_EQ(groups[QStringLiteral("Menus")], 51);
  EXPECT_EQ(groups[QStringLiteral("Canvas & Layers")], 54);
  EXPECT_EQ(groups[QStringLiteral("Text Editing")], 9);
  // 114 rows less 112 defaults leaves two commands with no built-in chord.
  EXPECT_EQ(defaults.size(), 112u);
  // An empty draft holds the table itself to the rules for overrides: no clash, no reserved chord
  // and no text-editing key without a modifier.
  EXPECT_FALSE(ShortcutSettings::validate({}));

  // An identifier is the group, a colon and the title. The rows of a group need not be adjacent:
  // position 113 is back in Canvas & Layers after the Text Editing rows.
  struct Row {
    std::size_t position;
    const char* id;
    ShortcutChord original;
  } rows[] = {
      {0, "Menus:Undo", {QStringLiteral("z"), cmd}},
      {21, "Menus:Fill with Foreground", {ShortcutChord::deleteKey, opt}},
      {49, "Menus:CMYK Proof Colors", {}},
      {56, "Canvas & Layers:Brush tool", {QStringLiteral("b"), 0}},
      {78, "Canvas & Layers:Opacity digit 0 (type two for exact %)", {QStringLiteral("0"), 0}},
      {91, "Canvas & Layers:Move selected pixels Left 10 px", {ShortcutChord::leftArrow, 9}},
      {104, "Text Editing:Finish editing text", {ShortcutChord::returnKey, cmd}},
      {106, "Text Editing:Decrease tracking by 10", {ShortcutChord::leftArrow, 10}},
      {113, "Canvas & Layers:Toggle Levels preview", {QStringLiteral("p"), opt}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.id);
    EXPECT_EQ(table[r.position].id(), QString::fromUtf8(r.id));
    EXPECT_EQ(table[r.position].original, r.original);
    // Compares addresses, so find has to return the table's own entry and not a copy.
    EXPECT_EQ(ShortcutDefinition::find(QString::fromUtf8(r.id)), &table[r.position]);
  }
  EXPECT_EQ(table[106].displayedTitle(), QStringLiteral("Decrease tracking by 10"));
}

// Modifiers are written as Ctrl, Alt, Shift, Meta, which is not the order of their values: Meta is
// 4 and shift 8, yet 15 ends in Shift+Meta. Letters are kept in lower case and shown in upper
// case.
TEST(ShortcutChordTest, DisplayStrings) {
  struct Case {
    ShortcutChord chord;
    const char* shown;
  } cases[] = {
      {{}, "None"},
      {{QStringLiteral("s"), 11}, "Ctrl+Alt+Shift+S"},
      {{ShortcutChord::deleteKey, opt}, "Alt+Delete"},
      {{QStringLiteral("["), cmd}, "Ctrl+["},
      {{QStringLiteral("x"), 15}, "Ctrl+Alt+Shift+Meta+X"},
      {{ShortcutChord::leftArrow, 0}, "←"},
      {{ShortcutChord::escapeKey, 0}, "Esc"},
      {{ShortcutChord::spaceKey, 0}, "Space"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shown);
    EXPECT_EQ(c.chord.displayString(), QString::fromUtf8(c.shown));
  }
}

TEST(ShortcutChordTest, EventsBecomeChordsAndChordsEvents) {
  // Qt reports a shifted symbol by the character it types, so Shift-[ arrives as Key_BraceLeft.
  // The chord goes back to the unshifted key for [ and =, but not for digits: Shift-9 stays ( and
  // cannot be taken for the digit 9. The keypad flag is dropped, which makes Enter equal to
  // Return. In the last row the press has no modifier flags, so the shift bit comes from the key
  // itself.
  struct ToChord {
    const char* name;
    int key;
    Qt::KeyboardModifiers modifiers;
    ShortcutChord chord;
  } toChord[] = {
      {"Return", Qt::Key_Return, {}, {ShortcutChord::returnKey, 0}},
      {"keypad Enter is Return", Qt::Key_Enter, Qt::KeypadModifier, {ShortcutChord::returnKey, 0}},
      {"Backspace is Delete", Qt::Key_Backspace, {}, {ShortcutChord::deleteKey, 0}},
      {"Delete", Qt::Key_Delete, Qt::ControlModifier, {ShortcutChord::deleteKey, cmd}},
      {"Shift-[ reads as [", Qt::Key_BraceLeft, Qt::ShiftModifier, {QStringLiteral("["), shift}},
      {"Shift-= reads as =", Qt::Key_Plus, Qt::ShiftModifier, {QStringLiteral("="), shift}},
      {"Shift-9 keeps its (", Qt::Key_ParenLeft, Qt::ShiftModifier, {QStringLiteral("("), shift}},
      {"letters in lower case",
       Qt::Key_S,
       Qt::ControlModifier | Qt::AltModifier,
       {QStringLiteral("s"), cmd | opt}},
      {"Meta is Control", Qt::Key_F, Qt::MetaModifier, {QStringLiteral("f"), 4}},
      {"a lone modifier has no key", Qt::Key_Shift, {}, {QString(), shift}},
  };
  for (const ToChord& c : toChord) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ShortcutChord::fromEvent(press(c.key, c.modifiers)), c.chord);
  }

  // The way back has to produce the key code and text of the real press: = with shift becomes
  // Key_Plus and "+". Arrows carry no text.
  struct ToEvent {
    ShortcutChord chord;
    int key;
    Qt::KeyboardModifiers modifiers;
    const char* text;
  } toEvent[] = {
      {{QStringLiteral("b"), 0}, Qt::Key_B, {}, "b"},
      {{QStringLiteral("="), shift}, Qt::Key_Plus, Qt::ShiftModifier, "+"},
      {{QStringLiteral("]"), shift | cmd},
       Qt::Key_BraceRight,
       Qt::ShiftModifier | Qt::ControlModifier,
       "}"},
      {{ShortcutChord::escapeKey, 0}, Qt::Key_Escape, {}, "\x1b"},
      {{ShortcutChord::leftArrow, opt}, Qt::Key_Left, Qt::AltModifier, ""},
  };
  // The event type is meant to carry over from this pattern. Its key, keypad flag and text are
  // not, and since they differ from the rows above, a leak of one of them fails a comparison
  // below.
  const QKeyEvent like = press(Qt::Key_K, Qt::KeypadModifier, QStringLiteral("k"));
  for (const ToEvent& c : toEvent) {
    SCOPED_TRACE(c.chord.displayString().toStdString());
    const auto made = c.chord.keyEvent(like);
    EXPECT_EQ(made->type(), QEvent::KeyPress);
    EXPECT_EQ(made->key(), c.key);
    EXPECT_EQ(made->modifiers(), c.modifiers);
    EXPECT_EQ(made->text(), QString::fromUtf8(c.text));
    EXPECT_EQ(ShortcutChord::fromEvent(*made), c.chord) << "round trip";
  }
}

TEST(ShortcutSettingsTest, LoadingDropsEachBadEntryAlone) {
  // Takes JSON values rather than a string and a number, so that the table can also write entries
  // of the wrong type, such as a numeric key.
  const auto chord = [](const QJsonValue& key, const QJsonValue& modifiers) {
    return QJsonObject{{QStringLiteral("key"), key}, {QStringLiteral("modifiers"), modifiers}};
  };
  const QJsonObject brushK = chord(QStringLiteral("k"), 0);
  // QJsonObject keeps its keys sorted, so of the two tools on K, Brush tool is reached before Hand
  // tool and wins although it is written second here. Modifiers must be whole numbers no greater
  // than 15, so 16 and 1.5 both fail. An empty key is not an error: it is kept as an override to
  // no chord, whereas a missing entry leaves the default in force.
  struct Case {
    const char* name;
    QJsonObject stored;
    ShortcutSettings::Overrides expected;
  } cases[] = {
      {"an identifier of no command",
       {{QStringLiteral("Menus:Teleport"), brushK},
        {QStringLiteral("Canvas & Layers:Brush tool"), brushK}},
       {{QStringLiteral("Canvas & Layers:Brush tool"), {QStringLiteral("k"), 0}}}},
      {"Eraser on Ctrl+Z meets Undo first",
       {{QStringLiteral("Canvas & Layers:Eraser"), chord(QStringLiteral("z"), 1)}},
       {}},
      {"two tools on one key: the entry sorted first is kept",
       {{QStringLiteral("Canvas & Layers:Hand tool"), brushK},
        {QStringLiteral("Canvas & Layers:Brush tool"), brushK}},
       {{QStringLiteral("Canvas & Layers:Brush tool"), {QStringLiteral("k"), 0}}}},
      {"two-character key", {{QStringLiteral("Menus:Save"), chord(QStringLiteral("ss"), 1)}}, {}},
      {"modifiers out of range",
       {{QStringLiteral("Menus:Save"), chord(QStringLiteral("s"), 16)}},
       {}},
      {"text editing with Shift alone",
       {{QStringLiteral("Text Editing:Decrease tracking"), chord(QStringLiteral("q"), 8)}},
       {}},
      {"reserved chords",
       {{QStringLiteral("Menus:Save"), chord(QStringLiteral("q"), 1)},
        {QStringLiteral("Menus:Paste"), chord(QStringLiteral(","), 1)},
        {QStringLiteral("Menus:Copy"), chord(QStringLiteral("m"), 3)}},
       {}},
      {"an empty key removes the shortcut",
       {{QStringLiteral("Menus:Undo"), chord(QString(), 0)}},
       {{QStringLiteral("Menus:Undo"), {}}}},
      {"malformed entries go, the good one stays",
       {{QStringLiteral("Menus:Save"), chord(7, 1)},
        {QStringLiteral("Menus:Copy"), QJsonObject{{QStringLiteral("key"), QStringLiteral("c")}}},
        {QStringLiteral("Menus:Paste"), QStringLiteral("v")},
        {QStringLiteral("Menus:Cut"), chord(QStringLiteral("x"), 1.5)},
        {QStringLiteral("Canvas & Layers:Brush tool"), brushK}},
       {{QStringLiteral("Canvas & Layers:Brush tool"), {QStringLiteral("k"), 0}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ShortcutStore store;
    store.store(QJsonDocument(c.stored).toJson());
    EXPECT_EQ(store.load()->overrides(), c.expected);
    EXPECT_EQ(store.open()->value(QLatin1String(ShortcutSettings::storageKey)).toByteArray(),
              QJsonDocument(c.stored).toJson())
        << "the stored data is left as it was";
  }

  // Here the value fails as a whole: text that breaks off, valid JSON whose root is not an object,
  // and a value that is no JSON text. Each leaves the built-in shortcuts in force.
  const std::pair<const char*, QVariant> unreadable[] = {
      {"not JSON", QByteArray("{\"Menus:Undo\":")},
      {"a JSON array", QByteArray("[1,2]")},
      {"a number", 42},
  };
  for (const auto& [name, value] : unreadable) {
    SCOPED_TRACE(name);
    ShortcutStore store;
    store.store(value);
    EXPECT_TRUE(store.load()->overrides().isEmpty());
  }
}

// The rules apply to the chords that would be in force, which are the defaults with the draft laid
// over them. So Brush tool on H clashes with Hand tool, which the draft does not mention, and
// Eraser may take Ctrl+Z once Undo has moved to Ctrl+Alt+U. A removed shortcut has an empty key
// and takes no part in the search for clashes.
TEST(ShortcutSettingsTest, ValidationNamesTheFirstBrokenRule) {
  // For text-editing commands shift does not count as a modifier: Return with 8 is refused,
  // because Shift is also held in normal typing.
  struct Case {
    const char* name;
    ShortcutSettings::Overrides draft;
    const char* message; // empty: valid
  } cases[] = {
      {"defaults", {}, ""},
      {"two keys",
       {{QStringLiteral("Menus:Save"), {QStringLiteral("ab"), 1}}},
       "Choose a single key with optional modifiers."},
      {"negative modifiers",
       {{QStringLiteral("Menus:Save"), {QStringLiteral("s"), -1}}},
       "Choose a single key with optional modifiers."},
      {"text editing needs a modifier",
       {{QStringLiteral("Text Editing:Finish editing text"), {ShortcutChord::returnKey, 8}}},
       "Text-editing shortcuts need Ctrl, Alt, or Meta so they do not replace normal typing."},
      {"reserved",
       {{QStringLiteral("Menus:Save"), {QStringLiteral("q"), 1}}},
       "Ctrl+Q is reserved by the system."},
      {"the earlier row is named first",
       {{QStringLiteral("Canvas & Layers:Brush tool"), {QStringLiteral("h"), 0}}},
       "H is assigned to both Hand tool and Brush tool."},
      {"a moved default frees its chord",
       {{QStringLiteral("Menus:Undo"), {QStringLiteral("u"), 3}},
        {QStringLiteral("Canvas & Layers:Eraser"), {QStringLiteral("z"), 1}}},
       ""},
      {"a removed shortcut conflicts with nothing",
       {{QStringLiteral("Canvas & Layers:Hand tool"), {}},
        {QStringLiteral("Canvas & Layers:Brush tool"), {QStringLiteral("h"), 0}}},
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto message = ShortcutSettings::validate(c.draft);
    EXPECT_EQ(message.value_or(QString()), QString::fromUtf8(c.message));
  }
}

TEST(ShortcutSettingsTest, SavingStoresValidDraftsAndNotifiesOnChange) {
  ShortcutStore store;
  auto settings = store.load();
  int changes = 0;
  QObject::connect(settings.get(), &ShortcutSettings::overridesChanged, [&changes] { ++changes; });
  const ShortcutSettings::Overrides draft{
      {QStringLiteral("Menus:Undo"), {QStringLiteral("y"), cmd}},
      {QStringLiteral("Menus:CMYK Proof Colors"), {QStringLiteral("y"), cmd | shift}}};

  // Ctrl+Q is reserved, so the draft is refused as a whole, in memory and in the file.
  settings->save({{QStringLiteral("Menus:Undo"), {QStringLiteral("q"), cmd}}});
  EXPECT_TRUE(settings->overrides().isEmpty()) << "an invalid draft changes nothing";
  EXPECT_FALSE(store.open()->contains(QLatin1String(ShortcutSettings::storageKey)));

  settings->save(draft);
  EXPECT_EQ(settings->overrides(), draft);
  EXPECT_EQ(changes, 1);
  // A second ShortcutSettings on the same file proves that the draft was written and not just kept
  // in memory.
  EXPECT_EQ(store.load()->overrides(), draft) << "read back";

  settings->save(draft);
  EXPECT_EQ(changes, 1) << "the same overrides notify nobody";

  // Lookups follow the overrides at once.
  EXPECT_EQ(settings->menuShortcut(ShortcutChord(QStringLiteral("z"), cmd)),
            ShortcutChord(QStringLiteral("y"), cmd));
  // This lookup takes a built-in chord and gives the one in force. 13 is command, Meta and shift
  // (1 + 4 + 8).
  EXPECT_EQ(settings->menuShortcut(ShortcutChord(QStringLiteral("k"), 13)),
            ShortcutChord(QStringLiteral("k"), 13))
      << "a chord of no row is its own";
  // A command with no built-in chord cannot be looked up by chord, so it is found by its title.
  // The result is empty while it has no override either, as the next line shows.
  EXPECT_EQ(settings->menuShortcut(QStringLiteral("CMYK Proof Colors")),
            ShortcutChord(QStringLiteral("y"), cmd | shift));
  EXPECT_FALSE(settings->menuShortcut(QStringLiteral("CMYK Gamut Warning")));
  EXPECT_EQ(settings->dialogShortcut(ShortcutChord(ShortcutChord::escapeKey, 0)),
            ShortcutChord(ShortcutChord::escapeKey, 0));

  // An empty draft takes the last overrides away, which is a change and so brings the count from 1
  // to 2.
  settings->save({});
  EXPECT_TRUE(store.load()->overrides().isEmpty()) << "restoring the defaults";
  EXPECT_EQ(changes, 2);
}

// A press is turned into a chord and compared with the chords in force. A hit is replaced by the
// command's built-in chord. A built-in chord whose command has moved away is swallowed, or the old
// key would go on working beside the new one. Other presses pass through unchanged.
TEST(ShortcutSettingsTest, CanvasAndTextMatchersTranslateReboundKeys) {
  ShortcutStore store;
  auto settings = store.load();
  const QString brush = QStringLiteral("Canvas & Layers:Brush tool");
  const QString cancel = QStringLiteral("Canvas & Layers:Cancel current canvas operation");
  const QString undo = QStringLiteral("Menus:Undo");
  const QString digit = QStringLiteral("Canvas & Layers:Opacity digit 9 (type two for exact %)");

  EXPECT_EQ(outcome(settings->remapCanvasKeyEvent(press(Qt::Key_B, {}, QStringLiteral("b")))),
            "itself")
      << "no overrides";

  settings->setOverrides({{brush, {QStringLiteral("k"), 0}},
                          {cancel, {QStringLiteral("."), cmd}},
                          {undo, {QStringLiteral("u"), cmd | opt}},
                          {digit, {QStringLiteral("q"), 0}}});
  // The canvas matcher also knows the menu commands, so Ctrl+Z is swallowed there once Undo has
  // moved, while the text matcher lets it pass. The cancel command counts in both: Ctrl+. becomes
  // Esc and Esc itself is dropped. A rebound tool key keeps an added Shift, so Shift-K arrives as
  // Shift-B. Shift-9 gets no such treatment although digit 9 has moved to Q, because that press
  // reads as (.
  struct Case {
    const char* name;
    QKeyEvent event;
    std::string canvas;
    std::string text;
  } cases[] = {
      {"K reaches the canvas as B", press(Qt::Key_K, {}, QStringLiteral("k")), "B text=b key=66",
       "itself"},
      {"B does nothing", press(Qt::Key_B, {}, QStringLiteral("b")), "nothing", "itself"},
      {"Shift-K is Shift-B", press(Qt::Key_K, Qt::ShiftModifier, QStringLiteral("K")),
       "Shift+B text=b key=66", "itself"},
      {"Shift-B does nothing", press(Qt::Key_B, Qt::ShiftModifier, QStringLiteral("B")), "nothing",
       "itself"},
      {"Ctrl+Z moved away", press(Qt::Key_Z, Qt::ControlModifier), "nothing", "itself"},
      {"Ctrl+. is the canvas's Esc", press(Qt::Key_Period, Qt::ControlModifier),
       "Esc text=\x1b key=" + std::to_string(Qt::Key_Escape),
       "Esc text=\x1b key=" + std::to_string(Qt::Key_Escape)},
      {"Esc itself does nothing", press(Qt::Key_Escape), "nothing", "nothing"},
      {"Shift-9 is ( and not the digit", press(Qt::Key_ParenLeft, Qt::ShiftModifier), "itself",
       "itself"},
      {"an unbound key", press(Qt::Key_N, {}, QStringLiteral("n")), "itself", "itself"},
      {"no key at all", press(Qt::Key_unknown), "itself", "itself"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(outcome(settings->remapCanvasKeyEvent(c.event)), c.canvas);
    EXPECT_EQ(outcome(settings->matchTextEditingKey(c.event)), c.text);
  }

  // The built-in chord of this command is Alt+←. Ctrl+Alt+J therefore arrives as Key_Left with
  // empty text, and a real Alt+← is swallowed.
  settings->setOverrides(
      {{QStringLiteral("Text Editing:Decrease tracking"), {QStringLiteral("j"), cmd | opt}}});
  EXPECT_EQ(outcome(settings->matchTextEditingKey(
                press(Qt::Key_J, Qt::ControlModifier | Qt::AltModifier))),
            "Alt+← text= key=" + std::to_string(Qt::Key_Left));
  EXPECT_EQ(outcome(settings->matchTextEditingKey(press(Qt::Key_Left, Qt::AltModifier))),
            "nothing");
}

// With a Russian layout active, a key event carries a Cyrillic key code that no Latin chord can
// match. The canvas matcher then asks the layout what the same physical key types in ASCII, finds
// it by scan code, and goes on with that character.
TEST(ShortcutSettingsTest, KeysOfASecondLayoutFindTheirCommands) {
  const auto layout = AsciiKeyLayout::fromLayouts(QStringLiteral("ru,us"));
  ASSERT_TRUE(layout) << "the keyboard data compiles";
  // XKB keycodes of the keys labelled B and K on a U.S. keyboard; the Russian
  // layout types и and л on them.
  constexpr quint32 keyB = 56;
  // XKB keycodes are the Linux input codes plus 8: B is 48 + 8 = 56 and K is 37 + 8 = 45.
  constexpr quint32 keyK = 45;
  EXPECT_EQ(layout->asciiText(keyB, false), QStringLiteral("b"));
  // The second argument stands for Shift.
  EXPECT_EQ(layout->asciiText(keyB, true), QStringLiteral("B"));

  ShortcutStore store;
  auto settings = store.load();
  settings->setKeyLayout(layout);
  // For such letters Qt's key code is the Unicode value of the capital, here 0x418 for И and 0x41B
  // for Л, even when the text is the small letter.
  const QKeyEvent cyrillicI = press(0x418, {}, QStringLiteral("и"), keyB);
  const QKeyEvent cyrillicL = press(0x41B, {}, QStringLiteral("л"), keyK);
  EXPECT_EQ(outcome(settings->remapCanvasKeyEvent(cyrillicI)), "B text=b key=66")
      << "re-typed without overrides";
  EXPECT_EQ(outcome(settings->matchTextEditingKey(cyrillicI)), "itself")
      << "text keeps its letters";
  // The release has the same key and scan code as the press above, yet it is not re-typed.
  const QKeyEvent release(QEvent::KeyRelease, 0x418, {}, keyB, 0, 0, QStringLiteral("и"));
  EXPECT_EQ(outcome(settings->remapCanvasKeyEvent(release)), "itself") << "key-up";

  settings->setOverrides(
      {{QStringLiteral("Canvas & Layers:Brush tool"), {QStringLiteral("k"), 0}}});
  // The layout comes first and the override second. Л lies on K, K now means Brush tool, and its
  // built-in key is B. И lies on B, whose command has moved, so that press is swallowed.
  EXPECT_EQ(outcome(settings->remapCanvasKeyEvent(cyrillicL)), "B text=b key=66");
  EXPECT_EQ(outcome(settings->remapCanvasKeyEvent(cyrillicI)), "nothing");
  // The same letter as before, but with scan code 0: the layout is searched by physical key and
  // not by letter.
  EXPECT_EQ(outcome(settings->remapCanvasKeyEvent(press(0x418, {}, QStringLiteral("и"), 0))),
            "itself")
      << "a key with no ASCII text on any layout is left alone";
}

namespace {

// A view that notes the keys its own handling receives.
class KeyLog : public QWidget {
public:
  // Chords in order of arrival, after any filter has acted. A swallowed key leaves no entry.
  QStringList keys;

protected:
  // QWidget's own handler would ignore the event. It is not called here, so the event stays
  // accepted and goes no further.
  void keyPressEvent(QKeyEvent* event) override {
    keys.append(ShortcutChord::fromEvent(*event).displayString());
  }
};

} // namespace

TEST(ShortcutKeyFilterTest, AViewReceivesTheBuiltInChordsOfReboundKeys) {
  ShortcutStore store;
  auto settings = store.load();
  settings->setOverrides(
      {{QStringLiteral("Canvas & Layers:Brush tool"), {QStringLiteral("k"), 0}},
       {QStringLiteral("Text Editing:Decrease tracking"), {QStringLiteral("j"), cmd | opt}}});
  // Declared after the settings, so both views are destroyed, along with the filters they own,
  // while the settings still exist.
  KeyLog canvas;
  KeyLog text;
  ShortcutKeyFilter::install(canvas, ShortcutKeyFilter::Matcher::canvas, *settings);
  // The filter is a child of its view, and a repeated install hands back that same child.
  EXPECT_EQ(ShortcutKeyFilter::install(canvas, ShortcutKeyFilter::Matcher::canvas, *settings),
            canvas.findChild<ShortcutKeyFilter*>())
      << "installed once";
  ShortcutKeyFilter::install(text, ShortcutKeyFilter::Matcher::textEditing, *settings);
  // On the canvas the three keys show the three outcomes: K is swapped for B, B is swallowed and N
  // passes, which logs B, N. The text view receives all three as they are, since its matcher
  // leaves tool keys alone.
  for (KeyLog* view : {&canvas, &text})
    for (int key : {int(Qt::Key_K), int(Qt::Key_B), int(Qt::Key_N)}) {
      QKeyEvent event = press(key);
      QApplication::sendEvent(view, &event);
    }
  QKeyEvent tracking = press(Qt::Key_J, Qt::ControlModifier | Qt::AltModifier);
  QApplication::sendEvent(&text, &tracking);
  EXPECT_EQ(canvas.keys, (QStringList{QStringLiteral("B"), QStringLiteral("N")}));
  EXPECT_EQ(text.keys, (QStringList{QStringLiteral("K"), QStringLiteral("B"), QStringLiteral("N"),
                                    QStringLiteral("Alt+←")}));
}
