/*
 * Drives the keyboard shortcuts sheet through its buttons and synthetic key presses, and checks
 * what reaches the settings. A click on a row's recorder starts recording, the next usable key
 * goes into the sheet's draft, and the draft is validated as a whole. Only Save copies a valid
 * draft to the overrides in the settings; Cancel leaves them as they were. Which rows appear
 * depends on what has been offered to the settings, so offers are made before a sheet is built.
 */
#include "ui/shortcuts/KeyboardShortcutsSheet.h"
#include "support/TemporaryFiles.h"
#include "ui/floating/FloatingPanelController.h"
#include "ui/shortcuts/ShortcutDefinition.h"
#include "ui/shortcuts/ShortcutRecorder.h"
#include "ui/shortcuts/ShortcutSettings.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace velmora;

namespace {

// Rows are addressed by an id made of group and title joined by a colon, so renaming either one
// changes the id.
const QString brush = QStringLiteral("Canvas & Layers:Brush tool");
const QString save = QStringLiteral("Menus:Save");

// Settings stored in a temporary file, with refused keys counted instead of sounded. The member
// order matters: the directory must exist before the settings open their file in it and must
// outlive them.
struct ShortcutsSheetFixture {
  velmora::testing::TemporaryFiles files;
  ShortcutSettings settings{std::make_unique<QSettings>(
      files.dir.filePath(QStringLiteral("settings.ini")), QSettings::IniFormat)};
  int beeps = 0;

  /// Every row is answered unless `offerAll` is false.
  explicit ShortcutsSheetFixture(bool offerAll = true) {
    settings.setKeyLayout(nullptr);
    // The callback holds a pointer to this fixture, so the fixture must stay where it was built.
    settings.beep = [this] { ++beeps; };
    if (offerAll)
      for (const ShortcutDefinition& definition : ShortcutDefinition::all())
        settings.offer(definition.id());
  }

  // A key pressed on a recorder, as the window delivers it.
  static void type(ShortcutRecorder& recorder, int key, Qt::KeyboardModifiers modifiers = {},
                   const QString& text = {}) {
    // Sent straight to the recorder, so neither focus nor a visible window is needed, and the key
    // has been handled by the time the call returns.
    QKeyEvent event(QEvent::KeyPress, key, modifiers, text);
    QApplication::sendEvent(&recorder, &event);
  }
};

} // namespace

TEST(KeyboardShortcutsSheetTest, RecordsAChordIntoTheDraftOnly) {
  ShortcutsSheetFixture f;
  KeyboardShortcutsSheet sheet(f.settings);
  ShortcutRecorder& recorder = *sheet.recorder(brush);
  EXPECT_EQ(recorder.text(), QStringLiteral("B"));

  recorder.click();
  EXPECT_EQ(sheet.recording(), brush);
  EXPECT_EQ(recorder.text(), QStringLiteral("Press keys…"));
  EXPECT_FALSE(sheet.saveButton().isEnabled()) << "no save while recording";

  // Shift on its own may be the start of a chord, so recording goes on without a beep. The F1
  // press below also leaves the row recording, but it is refused with a beep.
  ShortcutsSheetFixture::type(recorder, Qt::Key_Shift, Qt::ShiftModifier);
  EXPECT_EQ(sheet.recording(), brush) << "a lone modifier is waited past";
  ShortcutsSheetFixture::type(recorder, Qt::Key_F1);
  EXPECT_EQ(f.beeps, 1) << "a key without a character is refused";
  EXPECT_EQ(sheet.recording(), brush);

  ShortcutsSheetFixture::type(recorder, Qt::Key_K, {}, QStringLiteral("k"));
  EXPECT_FALSE(sheet.recording());
  // The chord pairs the lower-case character with its modifiers, 0 meaning none; the row shows it
  // in capitals.
  EXPECT_EQ(sheet.draft().value(brush), ShortcutChord(QStringLiteral("k"), 0));
  EXPECT_EQ(recorder.text(), QStringLiteral("K"));
  EXPECT_TRUE(sheet.saveButton().isEnabled());
  EXPECT_TRUE(f.settings.overrides().isEmpty()) << "nothing applies before Save";

  sheet.saveButton().click();
  EXPECT_EQ(f.settings.overrides().value(brush), ShortcutChord(QStringLiteral("k"), 0));
}

TEST(KeyboardShortcutsSheetTest, CapturedChordsAreJudgedByTheValidation) {
  // An empty message stands for a valid draft, and the checks on the Save button and the stored
  // overrides are derived from it.
  struct Case {
    const char* name;
    QString row;
    int key;
    Qt::KeyboardModifiers modifiers;
    const char* message;
  } cases[] = {
      {"a reserved chord is captured and named", save, Qt::Key_Q, Qt::ControlModifier,
       "Ctrl+Q is reserved by the system."},
      {"Esc is captured, not a cancel",
       save,
       Qt::Key_Escape,
       {},
       "Esc is assigned to both Save and Cancel current canvas operation."},
      {"a chord in use names the earlier row first",
       brush,
       Qt::Key_H,
       {},
       "H is assigned to both Hand tool and Brush tool."},
      {"a plain letter for text editing",
       QStringLiteral("Text Editing:Increase leading"),
       Qt::Key_L,
       {},
       "Text-editing shortcuts need Ctrl, Alt, or Meta so they do not replace normal typing."},
      {"the default again is fine", save, Qt::Key_S, Qt::ControlModifier, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new fixture for each case, so that a chord saved by one cannot clash with the next.
    ShortcutsSheetFixture f;
    KeyboardShortcutsSheet sheet(f.settings);
    sheet.recorder(c.row)->click();
    // No text is passed with the key here, so the character has to be worked out from the key
    // code.
    ShortcutsSheetFixture::type(*sheet.recorder(c.row), c.key, c.modifiers);
    EXPECT_FALSE(sheet.recording());
    EXPECT_TRUE(sheet.draft().contains(c.row)) << "an explicit entry, even for the default";
    EXPECT_EQ(sheet.message(), QString::fromUtf8(c.message));
    EXPECT_EQ(sheet.saveButton().isEnabled(), *c.message == 0);
    // A click on a disabled button does nothing in Qt, so the same line serves both outcomes. In
    // the valid case the override is stored even though it equals the default, which is why the
    // overrides are then not empty.
    sheet.saveButton().click();
    EXPECT_EQ(f.settings.overrides().isEmpty(), *c.message != 0)
        << "an invalid draft is never saved";
  }
}

TEST(KeyboardShortcutsSheetTest, RemovesRestoresAndCancels) {
  ShortcutsSheetFixture f;
  // Saved before the sheet is built, because the sheet takes its draft from the overrides.
  f.settings.save({{brush, {QStringLiteral("k"), 0}}});
  KeyboardShortcutsSheet sheet(f.settings);
  EXPECT_EQ(sheet.recorder(brush)->text(), QStringLiteral("K")) << "starts from the saved ones";
  // isHidden is asked instead of isVisible because this sheet is never shown, and isVisible would
  // be false for all its children.
  EXPECT_TRUE(sheet.removeButton(save)->isHidden()) << "no ⊗ on a row that is not recording";

  sheet.recorder(save)->click();
  EXPECT_FALSE(sheet.removeButton(save)->isHidden());
  sheet.removeButton(save)->click();
  // An empty chord means the command has no key. value() would return the same for a missing
  // entry, so the text None on the row is what shows that the default was really taken away.
  EXPECT_EQ(sheet.draft().value(save), ShortcutChord());
  EXPECT_EQ(sheet.recorder(save)->text(), QStringLiteral("None"));
  sheet.recorder(save)->click();
  EXPECT_TRUE(sheet.removeButton(save)->isHidden()) << "nothing to remove";

  sheet.restoreButton().click();
  EXPECT_FALSE(sheet.recording());
  // Defaults are expressed as the absence of overrides, so restoring them empties the draft and
  // Brush goes from K back to B.
  EXPECT_TRUE(sheet.draft().isEmpty());
  EXPECT_EQ(sheet.recorder(brush)->text(), QStringLiteral("B"));
  sheet.cancelButton().click();
  EXPECT_EQ(f.settings.overrides().value(brush), ShortcutChord(QStringLiteral("k"), 0))
      << "Restore Defaults then Cancel keeps the saved overrides";
}

TEST(KeyboardShortcutsSheetTest, OnlyOneRowRecordsAtATime) {
  ShortcutsSheetFixture f;
  KeyboardShortcutsSheet sheet(f.settings);
  sheet.recorder(brush)->click();
  // Starting the second row ends the first one's recording without a key, so Brush shows its old
  // chord again.
  sheet.recorder(save)->click();
  EXPECT_EQ(sheet.recording(), save);
  EXPECT_FALSE(sheet.recorder(brush)->isRecording());
  EXPECT_EQ(sheet.recorder(brush)->text(), QStringLiteral("B"));
}

TEST(KeyboardShortcutsSheetTest, SearchFiltersRowsByTitle) {
  ShortcutsSheetFixture f;
  KeyboardShortcutsSheet sheet(f.settings);
  // Typed in capitals to show that case is ignored. The match may be anywhere in the title, as in
  // Decrease brush size.
  sheet.searchField().setText(QStringLiteral("BRUSH"));
  std::vector<QString> shown;
  for (const ShortcutDefinition& d : ShortcutDefinition::all())
    if (sheet.showsRow(d.id()))
      shown.push_back(d.title);
  EXPECT_EQ(shown, (std::vector<QString>{QStringLiteral("Brush tool"),
                                         QStringLiteral("Decrease brush size"),
                                         QStringLiteral("Increase brush size")}));
  sheet.searchField().clear();
  EXPECT_TRUE(sheet.showsRow(save));
}

TEST(KeyboardShortcutsSheetTest, ListsOnlyTheRowsTheProgramAnswers) {
  ShortcutsSheetFixture f(false);
  f.settings.offer(save);
  f.settings.offer(QStringLiteral("Menus:No Such Command"));
  // Offers a command by its group and default chord instead of its id; a plain F in the canvas
  // group finds the fullscreen row expected below.
  f.settings.offerDefault(ShortcutDefinition::canvasGroup, ShortcutChord('f', 0));
  KeyboardShortcutsSheet sheet(f.settings);
  std::vector<QString> shown;
  for (const ShortcutDefinition& d : ShortcutDefinition::all())
    if (sheet.showsRow(d.id()))
      shown.push_back(d.id());
  EXPECT_EQ(shown, (std::vector<QString>{
                       save, QStringLiteral("Canvas & Layers:Toggle Fullscreen: the canvas alone "
                                            "on black (Esc also leaves)")}));
  // Group headings have no names of their own to look up, so they are told apart from other labels
  // by their bold font.
  QStringList headings;
  for (const QLabel* label : sheet.findChildren<QLabel*>())
    if (label->font().bold())
      headings.append(label->text());
  EXPECT_FALSE(headings.contains(QStringLiteral("Text Editing"))) << "no key of it works yet";
  EXPECT_TRUE(headings.contains(QStringLiteral("Menus")));
}

TEST(KeyboardShortcutsSheetTest, EditorOpensFreshInItsPanelAndSavingClosesIt) {
  ShortcutsSheetFixture f;
  f.settings.showEditor();
  ASSERT_TRUE(f.settings.panel().isVisible());
  EXPECT_EQ(f.settings.panel().panel()->objectName(), QStringLiteral("keyboardShortcuts"));
  auto* sheet = f.settings.panel().panel()->findChild<KeyboardShortcutsSheet*>();
  ASSERT_TRUE(sheet);
  sheet->recorder(brush)->click();
  ShortcutsSheetFixture::type(*sheet->recorder(brush), Qt::Key_K);
  sheet->saveButton().click();
  EXPECT_FALSE(f.settings.panel().isVisible());
  EXPECT_EQ(f.settings.overrides().value(brush), ShortcutChord(QStringLiteral("k"), 0));

  // The sheet is looked up again because the earlier pointer may not outlive the closed panel. Its
  // draft must now equal the saved overrides, including the K just recorded.
  f.settings.showEditor();
  sheet = f.settings.panel().panel()->findChild<KeyboardShortcutsSheet*>();
  ASSERT_TRUE(sheet);
  EXPECT_FALSE(sheet->recording());
  EXPECT_EQ(sheet->draft(), f.settings.overrides());
  f.settings.panel().dismiss();
}
