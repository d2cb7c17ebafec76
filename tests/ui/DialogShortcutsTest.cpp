/*
 * Checks which key chords press the confirm and cancel buttons of dialogs, and how overrides in
 * the shortcut settings change that. The first group of tests hands a button its own settings
 * object, loaded from a temporary ini file, and looks at the resulting chord, its key sequences
 * and the clicks it causes. The second group puts overrides into the process-wide settings, builds
 * real sheets, sends them a key and reads the outcome from their callbacks. Since that second
 * group shares state, the overrides are scoped to a single pass of the case loop and removed at
 * its end.
 */
#include "ui/dialogs/RebindableShortcut.h"

#include "model/document/CanvasDocument.h"
#include "session/core/EditorSession.h"
#include "support/EventLoopWait.h"
#include "support/TemporaryFiles.h"
#include "ui/CanvasSizeSheet.h"
#include "ui/GridSettingsSheet.h"
#include "ui/ImageSizeSheet.h"
#include "ui/NewCanvasSheet.h"
#include "ui/TrimSheet.h"
#include "ui/shortcuts/ShortcutSettings.h"

#include <QApplication>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSettings>
#include <QTest>

#include <gtest/gtest.h>

using namespace velmora;

namespace {

constexpr int cmd = ShortcutChord::command;
constexpr int opt = ShortcutChord::option;

// These strings are the keys of the override map: a group, a colon and the row's title, the same
// form as "Menus:Undo" further down. They must match the row names exactly, or the override would
// not reach the button under test.
const QString cancelRow = QStringLiteral("Canvas & Layers:Cancel current canvas operation");
const QString applyRow = QStringLiteral("Canvas & Layers:Apply current canvas operation");
const QString levelsRow = QStringLiteral("Canvas & Layers:Toggle Levels preview");

/// Shortcut settings over a store of their own.
struct ShortcutStore {
  // Must stay above `path`, whose initializer reads `files.dir`; members are initialized in the
  // order they are declared.
  velmora::testing::TemporaryFiles files;
  QString path = files.dir.filePath(QStringLiteral("settings.ini"));

  // Each call opens a new settings object on the same ini file, so what one object saves can be
  // read back through the next.
  std::unique_ptr<ShortcutSettings> load() const {
    auto settings =
        std::make_unique<ShortcutSettings>(std::make_unique<QSettings>(path, QSettings::IniFormat));
    settings->setKeyLayout(nullptr);
    return settings;
  }
};

/// The process's own overrides, put back to none when the test ends.
struct SharedOverrides {
  explicit SharedOverrides(ShortcutSettings::Overrides overrides) {
    // `validate` gives a value that tests false when the overrides are acceptable. It has to run
    // before the move below empties the map, and it is an EXPECT because gtest's ASSERT macros
    // return from the function, which a constructor does not allow.
    EXPECT_FALSE(ShortcutSettings::validate(overrides));
    ShortcutSettings::shared().setOverrides(std::move(overrides));
  }
  // The shared settings outlive the test, so overrides left in place would change the keys of the
  // cases that run after it in the same process.
  ~SharedOverrides() { ShortcutSettings::shared().setOverrides({}); }
};

// Qt delivers window shortcuts to the active window, so a key sent before activation could go
// unanswered. A failed ASSERT here leaves only this helper; the calling test goes on.
void showDialogActive(QWidget& window) {
  window.show();
  QApplication::setActiveWindow(&window);
  ASSERT_TRUE(waitUntil([&] { return window.isActiveWindow(); }));
}

// Objects passed to `deleteLater` normally wait for the event loop to come round. A null receiver
// with this event type carries out the pending deletions of all objects in this thread at once.
void deleteClosedDialogs() {
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

CanvasDocument dialogDocumentOf(int width, int height) {
  CanvasDocument document;
  document.width = width;
  document.height = height;
  document.resolution = 72;
  return document;
}

// `dir` comes before `session` because the session's settings file lies in it. Destruction runs
// the other way round, so the session is gone before the directory is removed.
struct DialogSessionFixture {
  QTemporaryDir dir;
  EditorSession session{std::make_unique<QSettings>(dir.filePath("s.ini"), QSettings::IniFormat),
                        true};
};

} // namespace

// The declared chord selects the row, and that row's override replaces it. For example, Alt+"p" is
// the default of the Levels row, so an override of Alt+"l" gives the button Alt+"l". A declared
// "P" differs in case, matches no row and stays as it is. An override with an empty chord counts
// too and leaves the button with none.
TEST(RebindableShortcutTest, ButtonsTakeTheChordOfTheFirstTableRowWithTheirDefault) {
  struct Case {
    const char* name;
    ShortcutSettings::Overrides overrides;
    ShortcutChord declared;
    ShortcutChord expected;
  };
  const ShortcutChord esc = cancelChord();
  const ShortcutChord ret = confirmChord();
  const Case cases[] = {
      {"Cancel with no overrides", {}, esc, esc},
      {"confirm with no overrides", {}, ret, ret},
      {"Cancel rebound", {{cancelRow, {"k", cmd}}}, esc, {"k", cmd}},
      {"confirm rebound", {{applyRow, {"k", cmd}}}, ret, {"k", cmd}},
      {"confirm cleared", {{applyRow, {}}}, ret, {}},
      {"Levels preview", {}, {"p", opt}, {"p", opt}},
      {"Levels preview rebound", {{levelsRow, {"l", opt}}}, {"p", opt}, {"l", opt}},
      {"keys compare case and all", {{levelsRow, {"l", opt}}}, {"P", opt}, {"P", opt}},
      {"a chord of no row stays", {}, {"k", cmd | opt}, {"k", cmd | opt}},
      {"menu rows never rebind a button",
       {{QStringLiteral("Menus:Undo"), {"y", cmd}}},
       {"z", cmd},
       {"z", cmd}},
  };
  ShortcutStore store;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_FALSE(ShortcutSettings::validate(c.overrides));
    auto settings = store.load();
    settings->setOverrides(c.overrides);
    // Declared after `settings`, so the button is destroyed first, while the settings it was bound
    // to still exist.
    QPushButton button;
    EXPECT_EQ(rebindableKeyboardShortcut(button, c.declared, settings.get())->chord(), c.expected);
  }
}

// One chord may give several sequences or none: Qt has separate codes for the main Return key and
// the keypad's Enter, so confirm needs both, while a chord without a key gives an empty list.
TEST(RebindableShortcutTest, ChordsBecomeKeySequences) {
  struct Case {
    const char* name;
    ShortcutChord chord;
    QList<QKeySequence> expected;
  };
  const Case cases[] = {
      {"Escape", cancelChord(), {QKeySequence(Qt::Key_Escape)}},
      {"Return, also from the keypad",
       confirmChord(),
       {QKeySequence(Qt::Key_Return), QKeySequence(Qt::Key_Enter)}},
      {"the delete character",
       {QChar(ShortcutChord::deleteKey), 0},
       {QKeySequence(Qt::Key_Backspace)}},
      {"a letter with modifiers",
       {"k", cmd | ShortcutChord::shift},
       {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_K)}},
      {"no key", {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(RebindableShortcut::keySequences(c.chord), c.expected);
  }
}

TEST(RebindableShortcutTest, AReboundChordClicksTheButtonAndPersists) {
  ShortcutStore store;
  // This settings object dies at the end of the statement, so the load below starts from a new one
  // over the same path.
  store.load()->save({{cancelRow, {"k", cmd}}});
  // Read back from the store, as at the next start.
  auto settings = store.load();
  ASSERT_EQ(settings->overrides().value(cancelRow), ShortcutChord("k", cmd));

  QWidget window;
  auto* button = new QPushButton(QStringLiteral("Cancel"), &window);
  // A running total: each check below states the sum so far, so a key that should do nothing must
  // leave it unchanged.
  int clicks = 0;
  QObject::connect(button, &QPushButton::clicked, [&clicks] { ++clicks; });
  rebindableKeyboardShortcut(*button, cancelChord(), settings.get());
  showDialogActive(window);

  QTest::keyClick(&window, Qt::Key_Escape);
  EXPECT_EQ(clicks, 0) << "Escape no longer cancels";
  QTest::keyClick(&window, Qt::Key_K, Qt::ControlModifier);
  EXPECT_EQ(clicks, 1);

  button->setEnabled(false);
  QTest::keyClick(&window, Qt::Key_K, Qt::ControlModifier);
  EXPECT_EQ(clicks, 1) << "a disabled button ignores its chord";
  button->setEnabled(true);

  // A change in the shortcut editor reaches the button on screen.
  settings->setOverrides({});
  QTest::keyClick(&window, Qt::Key_K, Qt::ControlModifier);
  EXPECT_EQ(clicks, 1);
  QTest::keyClick(&window, Qt::Key_Escape);
  EXPECT_EQ(clicks, 2);

  // An entry with an empty chord is not the same as no entry. The empty map above brought Escape
  // back as the default, while this one takes the shortcut away.
  settings->setOverrides({{cancelRow, {}}});
  QTest::keyClick(&window, Qt::Key_Escape);
  EXPECT_EQ(clicks, 2) << "a cleared chord leaves the button without a shortcut";
}

namespace {

/// One sheet of each kind, and what its answer was.
struct AnyAnswer {
  int calls = 0;
  bool confirmed = false;
  // The sheets answer with different option types, so the callback is made per type and keeps only
  // whether a value came; an empty optional means cancelled. It captures `this`, so the AnyAnswer
  // must outlive the sheet.
  template <typename Options> typename SheetDialog<Options>::Finish finish() {
    return [this](std::optional<Options> answer) {
      ++calls;
      confirmed = answer.has_value();
    };
  }
};

// The numbers follow the order of `kinds` in the test below, with `default` standing for 3, the
// grid sheet. The sheets get no parent, so the caller has to delete them.
QDialog* makeSheet(int kind, DialogSessionFixture& f, AnyAnswer& answer) {
  switch (kind) {
  case 0:
    return new CanvasSizeSheet(dialogDocumentOf(40, 30), f.session,
                               answer.finish<CanvasSizeOptions>());
  case 1: {
    ImageSizeSheetStart start;
    start.width = 40;
    start.height = 30;
    start.unit = "Pixels";
    start.units = QStringList({"Pixels", "Percent", "Inches", "Centimeters"});
    return new ImageSizeSheet(dialogDocumentOf(40, 30), start, answer.finish<ImageSizeOptions>());
  }
  case 2:
    return new TrimSheet(TrimOptions{}, answer.finish<TrimOptions>());
  default:
    return new GridSettingsSheet(f.session, {},
                                 answer.finish<std::pair<LayoutGrid, GridAppearance>>(),
                                 LayoutGrid{64, 8}, GridAppearance{});
  }
}

} // namespace

// `calls` tells a cancelled sheet (1, not confirmed) from one that ignored the key (0, not
// confirmed). A plain QDialog rejects on Escape and clicks its default button on Return by itself,
// so the rows expecting 0 also check that this built-in handling gives no answer once the chord
// has moved or been cleared.
TEST(SheetShortcutsTest, EscapeAndReturnAnswerEverySheetUnlessRebound) {
  struct Case {
    const char* name;
    ShortcutSettings::Overrides overrides;
    QKeyCombination key;
    int calls;
    bool confirmed;
  };
  const QKeyCombination escape(Qt::Key_Escape), enter(Qt::Key_Return);
  const QKeyCombination ctrlK(Qt::ControlModifier, Qt::Key_K);
  const Case cases[] = {
      {"Escape cancels", {}, escape, 1, false},
      {"Return confirms", {}, enter, 1, true},
      {"the keypad's Enter confirms",
       {},
       QKeyCombination(Qt::KeypadModifier, Qt::Key_Enter),
       1,
       true},
      {"Escape after Cancel moved", {{cancelRow, {"k", cmd}}}, escape, 0, false},
      {"Cancel's new chord", {{cancelRow, {"k", cmd}}}, ctrlK, 1, false},
      {"Return after the confirm chord was cleared", {{applyRow, {}}}, enter, 0, false},
      {"the confirm chord's new key", {{applyRow, {"k", cmd}}}, ctrlK, 1, true},
  };
  const char* const kinds[] = {"Canvas Size", "Image Size", "Trim", "Grid"};
  for (const Case& c : cases) {
    SharedOverrides overrides(c.overrides);
    for (int kind = 0; kind < 4; ++kind) {
      SCOPED_TRACE(std::string(c.name) + " in " + kinds[kind]);
      DialogSessionFixture f;
      AnyAnswer answer;
      // The QPointer turns null if the sheet is deleted in the meantime, which makes the `delete`
      // below harmless in that case.
      QPointer<QDialog> sheet = makeSheet(kind, f, answer);
      showDialogActive(*sheet);
      QTest::keyClick(sheet, c.key.key(), c.key.keyboardModifiers());
      EXPECT_EQ(answer.calls, c.calls);
      EXPECT_EQ(answer.confirmed, c.confirmed);
      delete sheet;
      deleteClosedDialogs();
    }
  }
}

// The key goes to the spin box, not the sheet, so the typed text must have become the box's value
// by the time the sheet answers.
TEST(SheetShortcutsTest, ReturnWhileTypingAnswersWithTheTypedValue) {
  DialogSessionFixture f;
  std::optional<CanvasSizeOptions> answer;
  auto* sheet =
      new CanvasSizeSheet(dialogDocumentOf(1920, 1080), f.session,
                          [&](std::optional<CanvasSizeOptions> chosen) { answer = chosen; });
  showDialogActive(*sheet);
  auto* width = sheet->findChild<QDoubleSpinBox*>("width");
  width->setFocus();
  // With the old text selected, the typed digits replace 1920 instead of being added to it.
  width->selectAll();
  QTest::keyClicks(width, "3000");
  QTest::keyClick(width, Qt::Key_Return);
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->width, 3000);
  EXPECT_EQ(answer->height, 1080);
  deleteClosedDialogs();
}

// The key is sent to the focused width field, so the chord has to work while the user is typing
// there.
TEST(SheetShortcutsTest, TheNewCanvasFormCreatesOnItsConfirmChord) {
  struct Case {
    const char* name;
    ShortcutSettings::Overrides overrides;
    QKeyCombination key;
    bool creates;
  };
  const Case cases[] = {
      {"Return", {}, QKeyCombination(Qt::Key_Return), true},
      {"Return after the chord moved",
       {{applyRow, {"k", cmd}}},
       QKeyCombination(Qt::Key_Return),
       false},
      {"the new chord",
       {{applyRow, {"k", cmd}}},
       QKeyCombination(Qt::ControlModifier, Qt::Key_K),
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SharedOverrides overrides(c.overrides);
    DialogSessionFixture f;
    QWidget window;
    auto* form = new NewCanvasSheet(f.session, {}, &window);
    int created = 0;
    form->onCreate = [&](int, int, std::optional<QColor>, double) { ++created; };
    showDialogActive(window);
    auto* width = form->findChild<QLineEdit*>("widthInput");
    ASSERT_TRUE(width);
    width->setFocus();
    QTest::keyClick(width, c.key.key(), c.key.keyboardModifiers());
    EXPECT_EQ(created, c.creates ? 1 : 0);
    // A width of 0 makes the form invalid, so the same key must not raise the count: a case that
    // created once stays at 1, the others at 0.
    form->setTexts("0", "10");
    QTest::keyClick(width, c.key.key(), c.key.keyboardModifiers());
    EXPECT_EQ(created, c.creates ? 1 : 0) << "never while a side is invalid";
  }
}

// The counterpart for leaving: the chord is pressed inside the width field again, and `onDismiss`
// is counted in place of `onCreate`.
TEST(SheetShortcutsTest, TheNewCanvasFormLeavesOnItsCancelChord) {
  struct Case {
    const char* name;
    ShortcutSettings::Overrides overrides;
    QKeyCombination key;
    bool leaves;
  };
  const Case cases[] = {
      {"Escape", {}, QKeyCombination(Qt::Key_Escape), true},
      {"Escape after the chord moved",
       {{cancelRow, {"k", cmd}}},
       QKeyCombination(Qt::Key_Escape),
       false},
      {"the new chord",
       {{cancelRow, {"k", cmd}}},
       QKeyCombination(Qt::ControlModifier, Qt::Key_K),
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Declared before the window, so the form is destroyed before the shared overrides are put
    // back to none.
    SharedOverrides overrides(c.overrides);
    DialogSessionFixture f;
    QWidget window;
    auto* form = new NewCanvasSheet(f.session, {}, &window);
    int left = 0;
    form->onDismiss = [&] { ++left; };
    showDialogActive(window);
    auto* width = form->findChild<QLineEdit*>("widthInput");
    ASSERT_TRUE(width);
    width->setFocus();
    QTest::keyClick(width, c.key.key(), c.key.keyboardModifiers());
    EXPECT_EQ(left, c.leaves ? 1 : 0);
  }
}
