/*
 * Checks the command palette from its scoring up to its window. The model tests run on hand-made
 * entries and an in-memory menu, while the window tests trigger the real menu command, type into
 * the search field and read the list. Menu entries look up their item again when they run, and
 * session entries hold their session weakly, so some tests change or destroy the target between
 * collecting and performing. The beep hook and the palette controller are shared between tests, so
 * the fixtures put the hook back and close the palette.
 */
#include "model/document/CanvasDocument.h"
#include "model/tools/NavigationTool.h"
#include "session/core/BusyStateController.h"
#include "session/core/EditorSession.h"
#include "session/layers/LayerSelectionController.h"
#include "session/layers/MaskController.h"
#include "session/tools/ToolSettingsController.h"
#include "support/LayerFixtures.h"
#include "support/TemporaryFiles.h"
#include "ui/menus/EditorMenus.h"
#include "ui/palette/CommandMenu.h"
#include "ui/palette/CommandPaletteController.h"
#include "ui/palette/CommandPaletteModel.h"
#include "ui/palette/CommandPaletteView.h"
#include "ui/palette/PalettePanel.h"
#include "ui/palette/WidgetCommandMenu.h"
#include "ui/shortcuts/ShortcutSettings.h"
#include "workspace/ProjectTab.h"
#include "workspace/ProjectWorkspace.h"
#include "workspace/RecentProjects.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QSettings>
#include <QTest>

#include <gtest/gtest.h>

using namespace velmora;

namespace {

// Includes the spaces around the sign, so "File" and "Save" join to "File › Save", 11 characters
// long. The expected scores depend on that length.
const QString sep = CommandPaletteModel::pathSeparator.toString();

// A menu built in code: each item a command that counts its runs, a
// separator or a submenu.
class FakeMenu : public CommandMenu {
public:
  // The item as the palette reads it, with a count of how often it was performed. Tests also edit
  // or erase rows directly to change the menu after a walk.
  struct Row {
    CommandMenuItem item;
    int runs = 0;
  };
  std::vector<Row> rows;
  // Held by pointer so that a child keeps its address when the vector grows. The `submenu`
  // pointers in the rows and the references handed to the tests depend on that.
  std::vector<std::unique_ptr<FakeMenu>> children;
  int updates = 0;

  // Returns this menu, so calls can be chained to add rows in order.
  FakeMenu& command(const QString& title, bool enabled = true, const QString& key = {},
                    int modifiers = 0) {
    CommandMenuItem item;
    item.title = title;
    item.isEnabled = enabled;
    item.keyEquivalent = key;
    item.keyModifiers = modifiers;
    rows.push_back({item});
    return *this;
  }
  FakeMenu& separator() {
    CommandMenuItem item;
    item.isSeparator = true;
    rows.push_back({item});
    return *this;
  }
  FakeMenu& hiddenCommand(const QString& title) {
    // Adds an ordinary row first and then hides it; `back()` is that new row.
    command(title);
    rows.back().item.isHidden = true;
    return *this;
  }
  // Returns the new child and not this menu, so commands chained after it land inside the submenu.
  // The child lives as long as its parent.
  FakeMenu& submenu(const QString& title) {
    children.push_back(std::make_unique<FakeMenu>());
    CommandMenuItem item;
    item.title = title;
    item.submenu = children.back().get();
    rows.push_back({item});
    return *children.back();
  }
  int runsOf(int index) const { return rows[static_cast<std::size_t>(index)].runs; }

  void update() override { ++updates; }
  int itemCount() const override { return static_cast<int>(rows.size()); }
  // Hands out a copy: a change made to a row later does not reach an item that was already read.
  CommandMenuItem item(int index) const override {
    return rows[static_cast<std::size_t>(index)].item;
  }
  // Counts the run even for a disabled row. Keeping disabled commands from running is left to the
  // caller.
  void performItem(int index) override { ++rows[static_cast<std::size_t>(index)].runs; }
};

// Walks from the root with an empty path. The same menu fills both menu arguments, as nothing has
// been descended into yet.
std::vector<CommandPaletteEntry> walk(FakeMenu& root) {
  // Starts empty for each walk, so the numbers added to equal titles do not carry over from an
  // earlier one.
  QHash<QString, int> duplicates;
  return CommandPaletteModel::menuEntries(root, root, {}, CommandPaletteModel::excludedMenuTitles(),
                                          duplicates);
}

// The id equals the title and no action is set, so these entries serve for filtering and selection
// but not for running.
CommandPaletteEntry entry(const char* title, bool enabled = true) {
  CommandPaletteEntry made;
  made.id = made.title = QString::fromUtf8(title);
  made.isEnabled = enabled;
  return made;
}

// The pointers lead into the entries that were filtered, so those must outlive the list passed in
// here.
QStringList titles(const std::vector<const CommandPaletteEntry*>& entries) {
  QStringList out;
  for (const CommandPaletteEntry* e : entries)
    out << e->title;
  return out;
}

// At namespace scope, so the hook can count without capturing anything.
int beeps = 0;

// Replaces the shared beep hook for the lifetime of the object. `saved` is initialised before the
// constructor body runs, so it holds the earlier hook and the destructor can put it back.
struct BeepCounter {
  std::function<void()> saved = CommandPaletteModel::beep;
  BeepCounter() {
    beeps = 0;
    CommandPaletteModel::beep = [] { ++beeps; };
  }
  ~BeepCounter() { CommandPaletteModel::beep = saved; }
};

} // namespace

// ---- Scores ----

TEST(CommandPaletteModelTest, ScoresFollowTheTiersAndTheLengthTerm) {
  // Each tier starts at a round million, and the title's length divided by 4, rounded down, is
  // taken off. "File › Save" has 11 characters and loses 2: 5,000,000 becomes 4,999,998.
  // Subsequence points count a hundredfold: "lm" finds two word starts, 18 points, so 1,000,000 +
  // 1,800 - 5 (22 characters) gives 1,001,795.
  struct Case {
    const char* query;
    QString title;
    std::optional<int> score;
  } cases[] = {
      // The trimmed query at a word start: the top tier.
      {"zo", QStringLiteral("Tool") + sep + QStringLiteral("Zoom"), 4'999'998},
      {"save", QStringLiteral("File") + sep + QStringLiteral("Save"), 4'999'998},
      {"SaVe", QStringLiteral("File") + sep + QStringLiteral("Save"), 4'999'998},
      {"  save\t", QStringLiteral("File") + sep + QStringLiteral("Save"), 4'999'998},
      // Every word at a word start, in order.
      {"file save", QStringLiteral("File") + sep + QStringLiteral("Save"), 3'999'998},
      // Contained, but not at a word start.
      {"ave", QStringLiteral("File") + sep + QStringLiteral("Save"), 2'999'998},
      // Contained once the title's spaces are gone.
      {"omi", QStringLiteral("Zoom In"), 1'999'999},
      // A loose subsequence: 9 per word start, 1 otherwise, +5 when adjacent.
      {"lm", QStringLiteral("Layer") + sep + QStringLiteral("Add Layer Mask"), 1'001'795},
      {"ab", QStringLiteral("a-xb"), 1'000'999},
      {"ab", QStringLiteral("a-b"), 1'001'800},
      // A digit before a character is no word start for the subsequence.
      {"ab", QStringLiteral("a1b"), 1'001'000},
      // A query of no letters matches everything with 0.
      {"", QStringLiteral("Anything"), 0},
      {"   ", QStringLiteral("Anything"), 0},
      // A missing or out-of-order character: no match.
      {"zx", QStringLiteral("Tool") + sep + QStringLiteral("Zoom"), std::nullopt},
      {"mz", QStringLiteral("Zoom"), std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.query) + " / " + c.title.toStdString());
    EXPECT_EQ(CommandPaletteModel::matchScore(QString::fromUtf8(c.query), c.title), c.score);
  }
}

TEST(CommandPaletteModelTest, WordStartsAreOccurrencesAfterNoLetter) {
  struct Case {
    // Words are looked up in order, each after the hit of the one before. In "layer" the first
    // "la" uses up the only occurrence, so a second "la" fails. Unlike the subsequence score, this
    // check takes a digit as a boundary.
    QStringList words;
    const char* text;
    bool matches;
  } cases[] = {
      {{"mask"}, "layer mask", true},
      {{"ask"}, "layer mask", false},
      {{"x"}, "2x", true},    // a digit before counts as a word start
      {{"x"}, "a-x", true},   // so does a symbol
      {{}, "anything", true}, // no words: true
      {{"la", "ma"}, "layer mask", true},
      {{"ma", "la"}, "layer mask", false},
      {{"b"}, "ab b", true}, // the search goes on after a mid-word hit
      {{"la", "la"}, "layer", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.words.join(u',').toStdString() + " in " + c.text);
    EXPECT_EQ(CommandPaletteModel::matchesWordStarts(c.words, QString::fromUtf8(c.text)),
              c.matches);
  }
}

TEST(CommandPaletteModelTest, EnabledFirstThenHigherScoreThenCollectionOrder) {
  // For "zoom" the length term gives "Zoom Out" (8) and "Tool › Zoom" (11) the same 4,999,998, and
  // "Zoom In Again" (13) 4,999,997. "Zoom In" (7) scores highest with 4,999,999 but is disabled,
  // so it still comes last.
  const std::vector<CommandPaletteEntry> entries = {entry("Zoom Out"), entry("Zoom In", false),
                                                    entry("Tool › Zoom"), entry("Fit Canvas"),
                                                    entry("Zoom In Again")};
  // Empty query: everything, enabled in collection order, then disabled.
  EXPECT_EQ(titles(CommandPaletteModel::filteredEntries(entries, {})),
            (QStringList{"Zoom Out", "Tool › Zoom", "Fit Canvas", "Zoom In Again", "Zoom In"}));
  // Spaces only are a query too, but every score is 0: collection order.
  EXPECT_EQ(titles(CommandPaletteModel::filteredEntries(entries, QStringLiteral("  "))),
            (QStringList{"Zoom Out", "Tool › Zoom", "Fit Canvas", "Zoom In Again", "Zoom In"}));
  // "zoom": all at a word start, the shorter title first; equal lengths keep
  // their order; the disabled match last; Fit Canvas is gone.
  EXPECT_EQ(titles(CommandPaletteModel::filteredEntries(entries, QStringLiteral("zoom"))),
            (QStringList{"Zoom Out", "Tool › Zoom", "Zoom In Again", "Zoom In"}));
  // With no match the result is empty; it does not fall back to the full list.
  EXPECT_TRUE(CommandPaletteModel::filteredEntries(entries, QStringLiteral("qq")).empty());
}

TEST(CommandPaletteModelTest, SelectionWrapsAndResetsWithTheQuery) {
  CommandPaletteModel model({entry("Alpha"), entry("Beta"), entry("Gamma")});
  int selectionSignals = 0;
  QObject::connect(&model, &CommandPaletteModel::selectionChanged,
                   [&selectionSignals] { ++selectionSignals; });
  EXPECT_EQ(model.selectedEntry()->title, QStringLiteral("Alpha"));
  // From the first of three rows, one step up lands on index 2, and the next step down returns to
  // 0.
  model.moveSelection(-1);
  EXPECT_EQ(model.selection(), 2);
  model.moveSelection(1);
  EXPECT_EQ(model.selection(), 0);
  model.moveSelection(1);
  // One signal for each of the three moves, from 0 to 2, to 0 and to 1.
  EXPECT_EQ(selectionSignals, 3);
  model.setQuery(QStringLiteral("a"));
  EXPECT_EQ(model.selection(), 0);
  model.setQuery(QStringLiteral("a")); // the same query changes nothing
  // The new query moved the selection from 1 back to 0, the fourth signal. Setting the same query
  // again adds none.
  EXPECT_EQ(selectionSignals, 4);
  model.setQuery(QStringLiteral("zz"));
  EXPECT_EQ(model.selectedEntry(), nullptr);
  // An index may be set even when no row matches. The next move then settles on 0, so no stale
  // index survives.
  model.setSelection(3);
  model.moveSelection(1);
  EXPECT_EQ(model.selection(), 0);
  model.setQuery({});
  // An index past the end is accepted too, and reading the selected entry gives null instead of a
  // row out of range.
  model.setSelection(7);
  EXPECT_EQ(model.selectedEntry(), nullptr);
}

// ---- The menu walk ----

TEST(CommandPaletteModelTest, MenuWalkSkipsTheApplicationMenuAndTheExcludedTitles) {
  FakeMenu root;
  // The first submenu stands for the application menu. Its command must not turn up, and its
  // update count must stay 0.
  root.submenu(QStringLiteral("Velmora")).command(QStringLiteral("Check for Updates…"));
  FakeMenu& file = root.submenu(QStringLiteral("File"));
  // Of these six rows only "Save" and "Close" become entries. The separator, the hidden row, the
  // row without a title and the palette's own command are passed over, while a disabled command is
  // kept.
  file.command(QStringLiteral("Save"), true, QStringLiteral("s"), 1)
      .separator()
      .hiddenCommand(QStringLiteral("Secret"))
      .command(QString())
      .command(QStringLiteral("Search Commands…"))
      .command(QStringLiteral("Close"), false);
  // An excluded title is skipped at any depth, not just in the bar, so "Manual" is not collected
  // either.
  file.submenu(QStringLiteral("Help")).command(QStringLiteral("Manual"));
  root.submenu(QStringLiteral("Window")).command(QStringLiteral("Minimize"));
  root.submenu(QStringLiteral("Services")).command(QStringLiteral("Anything"));
  root.command(QStringLiteral("Top"));
  // Set before the walk, because an entry takes over its item's state when it is collected.
  file.rows[0].item.isOn = true;

  const auto entries = walk(root);
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[0].id, QStringLiteral("File") + sep + QStringLiteral("Save"));
  // Modifier value 1 on the item is read as the chord's command modifier.
  EXPECT_EQ(entries[0].shortcut, ShortcutChord(u's', ShortcutChord::command).displayString());
  EXPECT_TRUE(entries[0].isOn);
  EXPECT_EQ(entries[1].title, QStringLiteral("File") + sep + QStringLiteral("Close"));
  EXPECT_FALSE(entries[1].isEnabled);
  EXPECT_FALSE(entries[1].shortcut);
  // A command right in the bar is collected.
  EXPECT_EQ(entries[2].title, QStringLiteral("Top"));
  // Every walked menu was brought up to date first; the skipped ones not.
  EXPECT_EQ(file.updates, 1);
  EXPECT_EQ(root.children[0]->updates, 0);
}

TEST(CommandPaletteModelTest, EqualTitlesGetNumberedIdsAndRunTheirOwnItems) {
  FakeMenu root;
  // An empty first menu takes the application menu's place, so that both "Edit" menus are walked.
  root.submenu(QStringLiteral("App"));
  FakeMenu& edit = root.submenu(QStringLiteral("Edit"));
  edit.command(QStringLiteral("Copy")).command(QStringLiteral("Copy"));
  // A second "Edit" menu with the same command: the same joined title.
  FakeMenu& again = root.submenu(QStringLiteral("Edit"));
  again.command(QStringLiteral("Copy"));

  const auto entries = walk(root);
  ASSERT_EQ(entries.size(), 3u);
  const QString joined = QStringLiteral("Edit") + sep + QStringLiteral("Copy");
  EXPECT_EQ(entries[0].id, joined);
  // The first entry keeps the plain title as its id and numbering starts at 2. The count runs on
  // across menus, so the copy in the second "Edit" gets 3.
  EXPECT_EQ(entries[1].id, joined + QStringLiteral(" (2)"));
  EXPECT_EQ(entries[2].id, joined + QStringLiteral(" (3)"));
  for (const auto& e : entries)
    EXPECT_EQ(e.title, joined);

  // The second item of one menu runs by its ordinal. Resolution follows the
  // first submenu of a title, so the third entry reaches the first menu too
  // (as choosing it by path would).
  entries[1].perform();
  // The first "Copy" must stay untouched: with equal titles, running by title alone would have hit
  // it.
  EXPECT_EQ(edit.runsOf(0), 0);
  EXPECT_EQ(edit.runsOf(1), 1);
  entries[0].perform();
  EXPECT_EQ(edit.runsOf(0), 1);
}

TEST(CommandPaletteModelTest, AMenuEntryWhoseItemOrMenuIsGoneBeeps) {
  BeepCounter counter;
  auto root = std::make_unique<FakeMenu>();
  root->submenu(QStringLiteral("App"));
  FakeMenu& file = root->submenu(QStringLiteral("File"));
  file.command(QStringLiteral("Open")).command(QStringLiteral("Close"));
  // Collected before the menu changes below, so the entries describe a menu that no longer looks
  // the same when they run.
  const auto entries = walk(*root);
  ASSERT_EQ(entries.size(), 2u);

  // The item is found again at run time: one moved up still runs.
  file.rows.erase(file.rows.begin());
  entries[1].perform();
  // "Close" was at index 1 when it was collected and is at 0 now, so the run is counted on row 0.
  EXPECT_EQ(file.runsOf(0), 1);
  EXPECT_EQ(beeps, 0);
  entries[0].perform(); // "Open" is gone
  EXPECT_EQ(beeps, 1);
  // Destroys the root and with it all submenus. The entries have to notice that by themselves, and
  // `file` must not be used from here on.
  root.reset();
  entries[1].perform(); // the whole menu is gone
  EXPECT_EQ(beeps, 2);
}

TEST(CommandPaletteModelTest, ShortcutTextOfAMenuItem) {
  // An upper-case key stands for the lower-case one plus the modifier 8, so "S" with 1 shows the
  // same chord as "s" with 1 | 8. The backspace character maps to the delete key. Without a key
  // there is no text, even if modifiers are set.
  struct Case {
    QString key;
    int modifiers;
    std::optional<QString> shown;
  } cases[] = {
      {QStringLiteral("s"), 1, ShortcutChord(u's', 1).displayString()},
      {QStringLiteral("S"), 1, ShortcutChord(u's', 1 | 8).displayString()},
      {QStringLiteral("z"), 1 | 8, ShortcutChord(u'z', 1 | 8).displayString()},
      {QString(QChar(0x08)), 2, ShortcutChord(ShortcutChord::deleteKey, 2).displayString()},
      {QStringLiteral("]"), 1, ShortcutChord(u']', 1).displayString()},
      {QString(), 1, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key.toStdString());
    CommandMenuItem item;
    item.keyEquivalent = c.key;
    item.keyModifiers = c.modifiers;
    EXPECT_EQ(CommandPaletteModel::menuShortcutText(item), c.shown);
  }
}

// ---- Layer-mask and tool entries ----

namespace {

// A workspace without a window, enough for the entries that are built from a session and not from
// menus.
struct PaletteSession {
  ProjectWorkspace workspace;
  EditorSession& session() const { return workspace.selectedTab().session(); }

  void openDocument() const {
    session().setDocument(
        test::testDocument({test::pixelLayer("Picture", std::nullopt, 0, 0, 20, 10)}, 20, 10));
    // The mask entries act on the active layer, so opening the document is not enough: the layer
    // has to be selected as well.
    session().layerSelection().selectLayers({test::idOf("Picture")}, test::idOf("Picture"));
  }
};

// Gives null when no entry has the id. The pointer leads into the vector and is no longer valid
// once that vector is assigned anew.
const CommandPaletteEntry* find(const std::vector<CommandPaletteEntry>& entries, const char* id) {
  for (const auto& e : entries)
    if (e.id == QString::fromUtf8(id))
      return &e;
  return nullptr;
}

} // namespace

TEST(CommandPaletteModelTest, LayerMaskEntriesFollowTheSelectionAndTheActiveLayer) {
  PaletteSession fixture;
  auto entries = CommandPaletteModel::layerEntries(fixture.session());
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].id, QStringLiteral("Layer › Add Layer Mask"));
  EXPECT_EQ(entries[1].id, QStringLiteral("Layer › Add Layer Mask (Hide All)"));
  EXPECT_FALSE(entries[0].isEnabled); // no document

  fixture.openDocument();
  // Works on a copy and sets it back as a whole, so the new selection reaches the session through
  // setDocument. The layer is then selected again for the new document.
  CanvasDocument document = *fixture.session().document();
  document.selection = DocumentSelection{};
  document.selection->path.addRect(0, 0, 5, 5);
  fixture.session().setDocument(document);
  fixture.session().layerSelection().selectLayers({test::idOf("Picture")}, test::idOf("Picture"));
  // Titles and the enabled flag are fixed when entries are collected, so they have to be fetched
  // again after each change to the session.
  entries = CommandPaletteModel::layerEntries(fixture.session());
  EXPECT_EQ(entries[0].id, QStringLiteral("Layer › Add Layer Mask from Selection"));
  EXPECT_EQ(entries[1].id, QStringLiteral("Layer › Add Layer Mask Hiding Selection"));
  ASSERT_TRUE(entries[0].isEnabled);

  entries[1].perform();
  const ImageLayer* active = fixture.session().layerSelection().activeLayer();
  ASSERT_TRUE(active && active->mask);
  // With a mask in place both entries are disabled.
  entries = CommandPaletteModel::layerEntries(fixture.session());
  EXPECT_FALSE(entries[0].isEnabled);
  EXPECT_FALSE(entries[1].isEnabled);
}

TEST(CommandPaletteModelTest, ToolEntriesPickTheToolAndItsMode) {
  PaletteSession fixture;
  auto entries = CommandPaletteModel::toolEntries(fixture.session());
  // The exact count of tool entries, which has to change together with the list of tools and
  // modes.
  ASSERT_EQ(entries.size(), 23u);
  EXPECT_EQ(entries.front().id, QStringLiteral("Tool › Move / Transform"));
  EXPECT_EQ(entries.back().id, QStringLiteral("Tool › Zoom"));
  EXPECT_EQ(entries.back().shortcut, QStringLiteral("Z"));
  EXPECT_FALSE(entries.front().isEnabled); // no document

  fixture.openDocument();
  entries = CommandPaletteModel::toolEntries(fixture.session());
  ToolSettingsController& tools = fixture.session().toolSettings();
  // `modeSet` reads the settings when it is called, after the entry ran. Eraser comes before Brush
  // on purpose of the check: both use the brush tool, so the second row shows that the mode goes
  // back from erase to paint.
  struct Case {
    const char* id;
    NavigationTool tool;
    std::function<bool()> modeSet;
  } cases[] = {
      {"Tool › Eraser", NavigationTool::brush,
       [&] { return tools.brushMode() == BrushToolMode::erase; }},
      {"Tool › Brush", NavigationTool::brush,
       [&] { return tools.brushMode() == BrushToolMode::paint; }},
      {"Tool › Elliptical Marquee", NavigationTool::marquee,
       [&] { return tools.marqueeKind() == LassoKind::ellipse; }},
      {"Tool › Polygonal Lasso", NavigationTool::lasso,
       [&] { return tools.lassoKind() == LassoKind::polygonal; }},
      {"Tool › Object Selection", NavigationTool::wand,
       [&] { return tools.wandMode() == WandMode::object; }},
      {"Tool › Smudge", NavigationTool::blur,
       [&] { return tools.blurMode() == BlurToolMode::smudge; }},
      {"Tool › Line", NavigationTool::shape, [&] { return tools.shapeKind() == ShapeKind::line; }},
      {"Tool › Hand", NavigationTool::hand, [] { return true; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    const CommandPaletteEntry* e = find(entries, c.id);
    ASSERT_TRUE(e);
    EXPECT_TRUE(e->isEnabled);
    e->perform();
    EXPECT_EQ(tools.tool(), c.tool);
    EXPECT_TRUE(c.modeSet());
  }

  // A refused switch sets no mode.
  fixture.session().busyState().setProjectBusy(true);
  // The loop ended on the hand tool with the shape kind left at line. A switch refused while the
  // project is busy must leave both alone, so neither the shape tool nor the ellipse may appear.
  find(entries, "Tool › Ellipse")->perform();
  EXPECT_EQ(tools.tool(), NavigationTool::hand);
  EXPECT_NE(tools.shapeKind(), ShapeKind::ellipse);
  fixture.session().busyState().setProjectBusy(false);
}

TEST(CommandPaletteModelTest, EntriesHoldTheSessionWeakly) {
  auto workspace = std::make_unique<ProjectWorkspace>();
  const auto entries = CommandPaletteModel::toolEntries(workspace->selectedTab().session());
  const auto masks = CommandPaletteModel::layerEntries(workspace->selectedTab().session());
  // The entries outlive the workspace here, so running them shows that they neither keep the
  // session alive nor reach into a destroyed one.
  workspace.reset();
  entries.back().perform(); // nothing happens, no crash
  masks.front().perform();
}

// ---- The menu bar and the window ----

namespace {

// A window with the real editor menus and the palette. Member order matters: `settingsPath` is
// built from `files`, and the three settings objects read that path, so these two have to come
// first.
struct WindowFixture {
  velmora::testing::TemporaryFiles files;
  QString settingsPath = files.dir.filePath(QStringLiteral("settings.ini"));
  ProjectWorkspace workspace;
  QMainWindow window;
  QSettings settings{settingsPath, QSettings::IniFormat};
  RecentProjects recent{std::make_unique<QSettings>(settingsPath, QSettings::IniFormat)};
  ShortcutSettings shortcuts{std::make_unique<QSettings>(settingsPath, QSettings::IniFormat)};
  EditorMenus* menus = nullptr;
  // Counts beeps from the start of each window test and restores the hook when the fixture goes.
  BeepCounter counter;

  WindowFixture() {
    MenuServices services;
    services.recent = &recent;
    services.shortcuts = &shortcuts;
    services.settings = &settings;
    // Connects the menu command to the shared controller, so triggering it takes the same way as a
    // user's choice from the menu.
    services.toggleCommandPalette = [this](const MenuContext& c) {
      CommandPaletteController::shared().toggle(c.session, &window);
    };
    menus = new EditorMenus(workspace, *window.menuBar(), std::move(services), &window);
    // A fixed size and place, since a test compares the palette's position with the window's
    // centre.
    window.setGeometry(100, 120, 900, 600);
    window.show();
  }
  // Runs before any member is destroyed, so the palette closes while its window and session still
  // exist and does not stay open for the next test.
  ~WindowFixture() { CommandPaletteController::shared().close(); }

  EditorSession& session() const { return workspace.selectedTab().session(); }
  void openDocument() const {
    session().setDocument(
        test::testDocument({test::pixelLayer("Picture", std::nullopt, 0, 0, 20, 10)}, 20, 10));
    session().layerSelection().selectLayers({test::idOf("Picture")}, test::idOf("Picture"));
  }
  std::vector<CommandPaletteEntry> menuEntries() const {
    QHash<QString, int> duplicates;
    WidgetCommandMenu& bar = WidgetCommandMenu::of(*window.menuBar());
    return CommandPaletteModel::menuEntries(bar, bar, {}, CommandPaletteModel::excludedMenuTitles(),
                                            duplicates);
  }
  // Refreshes the menus first and then triggers the command by its path. The command toggles:
  // called while the palette is open, this hides it.
  void search() const {
    menus->refresh();
    menus->action(QStringLiteral("View/Search Commands…"))->trigger();
  }
  // Dereferences the controller's view, so the palette must have been opened with search() before.
  CommandPaletteView& view() const { return *CommandPaletteController::shared().view(); }
};

} // namespace

TEST(CommandPaletteWindowTest, MenuEntriesComeFromTheMenuBarWithTheirStates) {
  WindowFixture fixture;
  // Taken before a document is open, which is why "Save" is listed but disabled.
  auto entries = fixture.menuEntries();
  const CommandPaletteEntry* save = find(entries, "File › Save");
  ASSERT_TRUE(save);
  EXPECT_FALSE(save->isEnabled); // no document yet
  EXPECT_EQ(save->shortcut, ShortcutChord(u's', ShortcutChord::command).displayString());
  EXPECT_TRUE(find(entries, "File › Save As…"));
  EXPECT_TRUE(find(entries, "View › CMYK › Proof Colors"));
  // The palette's own command is never offered.
  EXPECT_FALSE(find(entries, "View › Search Commands…"));
  // Items of a disabled submenu cannot run.
  const CommandPaletteEntry* align = nullptr;
  // Keeps the last match, and any item of the submenu will do, as they are all blocked by their
  // disabled parent.
  for (const auto& e : entries)
    if (e.id.startsWith(QStringLiteral("Layer › Align › ")))
      align = &e;
  ASSERT_TRUE(align);
  EXPECT_FALSE(align->isEnabled);

  fixture.openDocument();
  entries = fixture.menuEntries();
  // A title holding an ampersand shows it as it is, not as a mnemonic.
  EXPECT_TRUE(find(entries, "Image › Black & White…"));
  EXPECT_TRUE(find(entries, "Layer › New Adjustment Layer › Black & White…"));
  const CommandPaletteEntry* blank = find(entries, "Layer › New Blank Layer");
  ASSERT_TRUE(blank && blank->isEnabled);
  // Read before the run, so the check does not depend on how many layers the test document starts
  // with.
  const auto layersBefore = fixture.session().document()->layers.size();
  blank->perform();
  EXPECT_EQ(fixture.session().document()->layers.size(), layersBefore + 1);
}

TEST(CommandPaletteWindowTest, SearchCommandsShowsAFreshPaletteOverTheWindowAndHidesIt) {
  WindowFixture fixture;
  fixture.search();
  CommandPaletteController& palette = CommandPaletteController::shared();
  ASSERT_TRUE(palette.isShowing());
  PalettePanel& panel = *palette.panel();
  EXPECT_EQ(panel.size(), QSize(460, 290));
  // Half of 460 × 290 is 230 × 145, so the palette sits centred on the window, frame included.
  EXPECT_EQ(panel.pos(), fixture.window.frameGeometry().center() - QPoint(230, 145));
  EXPECT_TRUE(fixture.view().searchField().text().isEmpty());
  fixture.view().searchField().setText(QStringLiteral("zoom"));
  // Qt sends textEdited only for input by the user and not for setText, so the signal is emitted
  // by hand to pass the query to the model.
  emit fixture.view().searchField().textEdited(QStringLiteral("zoom"));
  EXPECT_EQ(palette.model()->query(), QStringLiteral("zoom"));

  fixture.search(); // again: hidden
  EXPECT_FALSE(palette.isShowing());
  fixture.search(); // a third time: fresh and empty
  ASSERT_TRUE(palette.isShowing());
  EXPECT_TRUE(palette.model()->query().isEmpty());
  EXPECT_EQ(palette.model()->selection(), 0);
  EXPECT_EQ(&panel, palette.panel()); // the panel is reused
}

TEST(CommandPaletteWindowTest, TypingFiltersArrowsMoveReturnRunsEscapeCloses) {
  WindowFixture fixture;
  // With a document open the tool entries are enabled, so the one found below can be run.
  fixture.openDocument();
  fixture.search();
  CommandPaletteController& palette = CommandPaletteController::shared();
  CommandPaletteView& view = fixture.view();
  QLineEdit& field = view.searchField();
  const int all = view.list().count();
  // The 23 tool entries and the 2 mask entries make only 25, so more than 30 rows means that menu
  // commands are in the list too.
  EXPECT_GT(all, 30);

  QTest::keyClicks(&field, QStringLiteral("eras"));
  EXPECT_EQ(palette.model()->query(), QStringLiteral("eras"));
  ASSERT_GE(view.list().count(), 1);
  EXPECT_LT(view.list().count(), all);
  EXPECT_EQ(view.list().item(0)->text(), QStringLiteral("Tool › Eraser"));
  EXPECT_TRUE(view.emptyLabel().isHidden());

  // Up from the first row wraps to the last; Down back to the first.
  const int rows = view.list().count();
  QTest::keyClick(&field, Qt::Key_Up);
  EXPECT_EQ(palette.model()->selection(), rows - 1);
  QTest::keyClick(&field, Qt::Key_Down);
  EXPECT_EQ(palette.model()->selection(), 0);

  QTest::keyClick(&field, Qt::Key_Return);
  EXPECT_FALSE(palette.isShowing());
  // The command runs on a later turn, once the palette is gone.
  EXPECT_NE(fixture.session().toolSettings().brushMode(), BrushToolMode::erase);
  // The run is queued, so the event loop gets a turn before the tool and its mode are checked.
  QTest::qWait(0);
  QCoreApplication::processEvents();
  EXPECT_EQ(fixture.session().toolSettings().tool(), NavigationTool::brush);
  EXPECT_EQ(fixture.session().toolSettings().brushMode(), BrushToolMode::erase);

  fixture.search();
  // The view is fetched again here, as `view` and `field` were taken from the first opening.
  QTest::keyClicks(&fixture.view().searchField(), QStringLiteral("qqqq"));
  EXPECT_EQ(fixture.view().list().count(), 0);
  EXPECT_FALSE(fixture.view().emptyLabel().isHidden());
  EXPECT_EQ(fixture.view().emptyLabel().text(), QStringLiteral("No commands match"));
  // With an empty list Return neither runs a command nor closes the palette.
  QTest::keyClick(&fixture.view().searchField(), Qt::Key_Return); // nothing to run
  EXPECT_TRUE(palette.isShowing());
  QTest::keyClick(&fixture.view().searchField(), Qt::Key_Escape);
  EXPECT_FALSE(palette.isShowing());
}

TEST(CommandPaletteWindowTest, ADisabledEntryBeepsAndThePaletteStays) {
  WindowFixture fixture; // no document: every tool entry is disabled
  fixture.search();
  CommandPaletteController& palette = CommandPaletteController::shared();
  QTest::keyClicks(&fixture.view().searchField(), QStringLiteral("tool hand"));
  ASSERT_TRUE(palette.model()->selectedEntry());
  // Disabled entries sort last but are still listed and can be selected. With no enabled match for
  // "tool hand", this one is the first row.
  EXPECT_EQ(palette.model()->selectedEntry()->id, QStringLiteral("Tool › Hand"));
  QTest::keyClick(&fixture.view().searchField(), Qt::Key_Return);
  // The run is refused with a single beep, and the palette keeps its query so that the user can go
  // on typing.
  EXPECT_EQ(beeps, 1);
  EXPECT_TRUE(palette.isShowing());
  EXPECT_EQ(palette.model()->query(), QStringLiteral("tool hand"));
}

TEST(CommandPaletteWindowTest, AClickRunsItsRowAndTheToggleKeyHides) {
  WindowFixture fixture;
  fixture.openDocument();
  CommandPaletteController& palette = CommandPaletteController::shared();
  // The controller is shared, so this hook stays set beyond the fixture and is cleared again at
  // the end of the test.
  palette.toggleShortcut = [] { return QKeySequence(Qt::CTRL | Qt::Key_F); };
  fixture.search();
  QTest::keyClicks(&fixture.view().searchField(), QStringLiteral("tool zoom"));
  QListWidget& list = fixture.view().list();
  ASSERT_GE(list.count(), 1);
  const QRect row = list.visualItemRect(list.item(0));
  // visualItemRect gives viewport coordinates, so the click goes to the viewport and not to the
  // list widget itself.
  QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, row.center());
  EXPECT_FALSE(palette.isShowing());
  // Like a run by Return, the clicked row's command waits for the event loop.
  QCoreApplication::processEvents();
  EXPECT_EQ(fixture.session().toolSettings().tool(), NavigationTool::zoom);

  fixture.search();
  // The key goes to the search field, which has to recognise the toggle shortcut and hide the
  // palette instead of treating it as input.
  QTest::keyClick(&fixture.view().searchField(), Qt::Key_F, Qt::ControlModifier);
  EXPECT_FALSE(palette.isShowing());
  palette.toggleShortcut = nullptr;
}
