/*
 * Exercises the editor's menu bar against live sessions: when items are enabled, what their
 * titles, shortcuts and ticks show, and what choosing them does to the document, history and view.
 * The shared fixture builds a workspace with menus over it and replaces the file dialog, quit and
 * minimize with callbacks a test can steer or count. A test changes the session, refreshes the
 * menus so that the actions catch up, then reads or triggers an action found by its path. The path
 * is a fixed key, while the shown title may change with the state. Further tests cover display
 * titles and the Escape key that leaves canvas-only mode.
 */
#include "ui/menus/EditorMenus.h"
#include "../io/CMYKTestProfiles.h"
#include "io/cmyk/CMYKProfileLocations.h"
#include "model/adjustments/LayerAdjustment.h"
#include "model/document/CanvasDocument.h"
#include "model/effects/LayerEffectKind.h"
#include "model/layers/LayerAlignment.h"
#include "model/layers/LayerDistribution.h"
#include "model/selection/DocumentSelection.h"
#include "model/transform/TransformEdit.h"
#include "session/adjustments/AdjustmentEditController.h"
#include "session/core/BusyStateController.h"
#include "session/core/EditorSession.h"
#include "session/effects/EffectsController.h"
#include "session/history/DocumentHistory.h"
#include "session/history/UndoController.h"
#include "session/import/ImportController.h"
#include "session/layers/LayerSelectionController.h"
#include "session/selection/SelectionController.h"
#include "session/selection/SelectionEditController.h"
#include "session/tools/ToolSettingsController.h"
#include "session/transform/TransformController.h"
#include "session/view/GuideController.h"
#include "session/view/ViewportController.h"
#include "support/LayerFixtures.h"
#include "support/TemporaryFiles.h"
#include "ui/menus/CanvasOnlyEscape.h"
#include "ui/shortcuts/ShortcutSettings.h"
#include "workspace/ExportFormat.h"
#include "workspace/ProjectTab.h"
#include "workspace/ProjectWorkspace.h"
#include "workspace/RecentProjects.h"

#include <QApplication>
#include <QDir>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QSettings>

#include <gtest/gtest.h>

using namespace velmora;

namespace {

// The menu bar of a workspace, with settings, recent list and shortcut
// overrides of its own.
struct MenuFixture {
  // Member order matters. The temporary folder must exist before settingsPath is derived from it,
  // and members are destroyed in reverse, so menus goes before the workspace, the bar and the
  // stores it was given.
  velmora::testing::TemporaryFiles files;
  QString settingsPath = files.dir.filePath(QStringLiteral("settings.ini"));
  ProjectWorkspace workspace;
  QMenuBar bar;
  QSettings settings{settingsPath, QSettings::IniFormat};
  // The recent list and the shortcuts each own a QSettings object, yet both open the same
  // temporary ini file as settings above. Keys written by one therefore share a file with the
  // others, and the user's real settings are not touched.
  RecentProjects recent{std::make_unique<QSettings>(settingsPath, QSettings::IniFormat)};
  ShortcutSettings shortcuts{std::make_unique<QSettings>(settingsPath, QSettings::IniFormat)};
  // Held by pointer because the menus can be built only in the constructor body, once the services
  // are filled in.
  std::unique_ptr<EditorMenus> menus;
  int quits = 0;
  int minimizes = 0;
  /// What the profile file dialog answers.
  QString profileToLoad;

  // The callbacks capture this, so the fixture has to stay where it was built. Quit and minimize
  // just count their calls, which lets a test check them without ending the test program.
  MenuFixture() {
    MenuServices services;
    services.chooseProfileFile = [this] { return profileToLoad; };
    services.recent = &recent;
    services.shortcuts = &shortcuts;
    services.settings = &settings;
    services.quit = [this] { ++quits; };
    services.minimize = [this] { ++minimizes; };
    menus = std::make_unique<EditorMenus>(workspace, bar, std::move(services));
  }

  // Looks up the selected tab on each call, so the result follows selectTab(). A reference kept
  // from an earlier call stays with the session it was taken from.
  EditorSession& session() const { return workspace.selectedTab().session(); }

  // Finds an action by its menu path, read as UTF-8 because paths hold characters such as … and °.
  // It does not refresh, so callers do that first if the session has changed. An unknown path
  // records a failure and yields a shared blank action, so the test goes on instead of
  // dereferencing null.
  QAction& action(const char* path) const {
    QAction* found = menus->action(QString::fromUtf8(path));
    EXPECT_TRUE(found) << path;
    static QAction none;
    return found ? *found : none;
  }

  // Refreshes before asking, because an action keeps the enabled state of the last refresh and the
  // session may have changed since.
  bool enabled(const char* path) const {
    menus->refresh();
    return action(path).isEnabled();
  }

  // Chooses the item at `path` as the user would, once the menus have
  // caught up with the project.
  void trigger(const char* path) const {
    // The refresh also decides whether the trigger has any effect: an action just disabled ignores
    // trigger(). Tests use this to show that an item refuses to run.
    menus->refresh();
    action(path).trigger();
  }

  // A document of one selected 20 × 10 picture layer.
  void openDocument() const {
    // The layer is built and later selected by the same name, so "Picture" must match in both
    // calls for idOf to find it. Tests with several layers use that name to get back to this one.
    session().setDocument(
        test::testDocument({test::pixelLayer("Picture", std::nullopt, 0, 0, 20, 10)}, 20, 10));
    session().layerSelection().selectLayers({test::idOf("Picture")}, test::idOf("Picture"));
    // A failed ASSERT returns from this helper alone, not from the calling test, which would carry
    // on without a document.
    ASSERT_TRUE(session().document());
  }
};

} // namespace

// Runs one table of items through three states of the same fixture, in an order that matters: the
// empty tab has to be checked before openDocument(), and the busy state is laid over the opened
// document.
TEST(EditorMenusTest, EveryItemIsEnabledExactlyWhenItCanRun) {
  struct Row {
    const char* path;
    // Expected answers for no document, for one selected layer, and for that layer while the
    // project is busy. Edit/Undo is false, false, true: there is no step to undo at first, but the
    // busy state hands the key to text. Items needing more than one plain layer, such as Move
    // Layer Up or Distribute, stay off even with the document open.
    bool emptyTab, withDocument, busy;
  } rows[] = {
      {"File/New Canvas…", true, true, false},
      {"File/Open Project…", true, true, false},
      {"File/Open…", true, true, true},
      {"File/Open Recent", true, true, false},
      {"File/Open Recent/Clear Menu", false, false, false},
      {"File/Import…", true, true, true},
      {"File/Copy Layers from Project…", true, true, false},
      {"File/Save", false, true, false},
      {"File/Save As…", false, true, false},
      {"File/Export JPEG…", false, true, false},
      {"File/Export PNG…", false, true, false},
      {"File/Export As…", false, true, false},
      {"File/Close Project", true, true, false},
      {"File/Quit Velmora", true, true, true},
      {"Edit/Undo", false, false, true},
      {"Edit/Redo", false, false, true},
      {"Edit/Cut", true, true, true},
      {"Edit/Copy", true, true, true},
      {"Edit/Copy Merged", false, true, false},
      {"Edit/Paste", true, true, true},
      {"Edit/Keyboard Shortcuts…", true, true, true},
      {"Edit/Fill with Foreground Color", false, true, false},
      {"Edit/Fill with Background Color", false, true, false},
      {"Edit/Clear Selection Pixels", false, false, false},
      {"View/Toggle Fullscreen", false, true, true},
      {"View/Fit Canvas", false, true, true},
      {"View/Actual Pixels", false, true, true},
      {"View/Zoom In", false, true, true},
      {"View/Zoom Out", false, true, true},
      {"View/Navigator (300% and above)", true, true, true},
      {"View/Pixel Grid (800% and above)", true, true, true},
      {"View/Show Transform Controls", false, true, true},
      {"View/CMYK/Proof Colors", false, true, true},
      {"View/CMYK/Gamut Warning", false, true, true},
      {"View/CMYK/Profile/Load Profile…", true, true, true},
      {"View/Show/Grid", false, true, true},
      {"View/Show/Guides", false, true, true},
      {"View/Grid Settings…", false, true, true},
      {"View/Rulers", false, true, true},
      {"View/Snap", false, true, true},
      {"View/Snap To/Guides", false, true, true},
      {"View/Snap To/Grid", false, true, true},
      {"View/Snap To/Layers", false, true, true},
      {"View/Snap To/Document Bounds", false, true, true},
      {"View/Lock Guides", false, true, true},
      {"View/Clear Guides", false, true, true},
      {"Velmora/Hide Velmora", true, true, true},
      {"Image/Canvas Size…", false, true, false},
      {"Image/Image Size…", false, true, false},
      {"Image/Trim…", false, true, false},
      {"Image/Rotate Canvas 90° Clockwise", false, true, false},
      {"Image/Rotate Canvas 90° Counterclockwise", false, true, false},
      {"Image/Flip Canvas Horizontal", false, true, false},
      {"Image/Flip Canvas Vertical", false, true, false},
      {"Layer/New Adjustment Layer", false, true, false},
      {"Layer/Edit Adjustment…", false, false, false},
      {"Layer/Transform Selection", false, true, false},
      {"Layer/Duplicate Layer", false, true, false},
      {"Layer/Rename Layer…", false, true, false},
      {"Layer/Group Selected Layers", false, true, false},
      {"Layer/Ungroup Layers", false, false, false},
      {"Layer/Move Out of Folder", false, false, false},
      {"Layer/New Blank Layer", false, true, false},
      {"Layer/Move Layer Up", false, false, false},
      {"Layer/Move Layer Down", false, false, false},
      {"Layer/Convert to 16-Bit", false, true, false},
      {"Layer/Flip Layer Horizontal", false, true, false},
      {"Layer/Flip Layer Vertical", false, true, false},
      {"Layer/Align", false, true, false},
      {"Layer/Distribute", false, false, false},
      {"Layer/Delete Layer", false, true, false},
  };
  MenuFixture f;
  for (const Row& row : rows) {
    // Adds the item's path to a failure message, which would otherwise not tell which row of the
    // table went wrong.
    SCOPED_TRACE(row.path);
    EXPECT_EQ(f.enabled(row.path), row.emptyTab) << "empty tab";
  }
  f.openDocument();
  for (const Row& row : rows) {
    SCOPED_TRACE(row.path);
    EXPECT_EQ(f.enabled(row.path), row.withDocument) << "with a document";
  }
  // The document stays open here, so the differences from the previous pass come from the busy
  // flag alone.
  f.session().busyState().setProjectBusy(true);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.path);
    EXPECT_EQ(f.enabled(row.path), row.busy) << "while a project operation runs";
  }
  f.session().busyState().setProjectBusy(false);
  // Busy undo and redo hand their keys to text: plain titles, enabled.
  f.session().busyState().setProjectBusy(true);
  // action() does not refresh by itself, so without this the title would be read from before the
  // last change of the busy flag.
  f.menus->refresh();
  EXPECT_EQ(f.action("Edit/Undo").text(), QStringLiteral("Undo"));
}

// Both tabs get an equal one-layer document, so the layer counts show which of them an item acted
// on. The same new layer is then followed through undo, redo and a refused trigger.
TEST(EditorMenusTest, ItemsActOnTheActiveTabAndNameTheirSteps) {
  MenuFixture f;
  f.openDocument();
  ProjectTab& second = f.workspace.openTab(false);
  // Selected explicitly, since openDocument() fills whichever tab is selected and would otherwise
  // depend on what openTab() leaves selected.
  f.workspace.selectTab(second.id());
  f.openDocument();
  EditorSession& first = f.workspace.tabs().front()->session();
  // If both tabs shared a session, the counts below could not tell them apart, so the test stops
  // here in that case.
  ASSERT_NE(&first, &second.session());

  f.trigger("Layer/New Blank Layer");
  EXPECT_EQ(second.session().document()->layers.size(), 2u);
  EXPECT_EQ(first.document()->layers.size(), 1u) << "the other tab is left alone";
  EXPECT_EQ(second.session().history().undoName(), QStringLiteral("New Blank Layer"));

  f.menus->refresh();
  // The title carries the name of the step that would be undone. Redo has no step yet, so it shows
  // the bare word and is disabled.
  EXPECT_EQ(f.action("Edit/Undo").text(), QStringLiteral("Undo New Blank Layer"));
  EXPECT_TRUE(f.action("Edit/Undo").isEnabled());
  EXPECT_EQ(f.action("Edit/Redo").text(), QStringLiteral("Redo"));
  EXPECT_FALSE(f.action("Edit/Redo").isEnabled());
  EXPECT_TRUE(f.enabled("Layer/Move Layer Down")) << "two layers now";

  // Undoing takes the count from 2 back to 1 and moves the step's name from the Undo title to the
  // Redo title. The redo below brings the second layer back.
  f.trigger("Edit/Undo");
  EXPECT_EQ(second.session().document()->layers.size(), 1u);
  f.menus->refresh();
  EXPECT_EQ(f.action("Edit/Undo").text(), QStringLiteral("Undo"));
  EXPECT_FALSE(f.action("Edit/Undo").isEnabled());
  EXPECT_EQ(f.action("Edit/Redo").text(), QStringLiteral("Redo New Blank Layer"));
  f.trigger("Edit/Redo");
  EXPECT_EQ(second.session().document()->layers.size(), 2u);

  // A disabled item refuses its shortcut's trigger too.
  f.session().busyState().setProjectBusy(true);
  // The count would become 3 if the item still ran. It stays at 2 because the refresh inside
  // trigger() has disabled the action.
  f.trigger("Layer/New Blank Layer");
  EXPECT_EQ(second.session().document()->layers.size(), 2u);
  f.session().busyState().setProjectBusy(false);

  f.trigger("File/Quit Velmora");
  EXPECT_EQ(f.quits, 1);
}

// The menu adds a condition of its own to the history's: canUndo() stays true while the effects
// are being edited, yet the Undo item is off. Loosening either check alone would hide a regression
// in the other.
TEST(EditorMenusTest, UndoWaitsWhileAFloatingPanelEditsTheDocument) {
  MenuFixture f;
  f.openDocument();
  f.trigger("Layer/New Blank Layer");
  ASSERT_TRUE(f.enabled("Edit/Undo"));
  // Relies on an active layer being present, which New Blank Layer leaves behind; the optional is
  // dereferenced without a check.
  const QUuid layer = *f.session().layerSelection().activeLayerID();
  f.session().effects().setEffectsEditing(LayerEffectSelection{layer, LayerEffectKind::stroke});
  ASSERT_TRUE(f.session().effects().effectsEditing());
  ASSERT_TRUE(f.session().undoRedo().canUndo()) << "the history itself would step";
  EXPECT_FALSE(f.enabled("Edit/Undo")) << "the effects panel is open";
  EXPECT_FALSE(f.enabled("Edit/Redo"));
  // Being disabled is not enough, so the item is also triggered. An undo that slipped through
  // would drop the count from 2 to 1 while the panel works on that layer.
  f.trigger("Edit/Undo");
  EXPECT_EQ(f.session().document()->layers.size(), 2u) << "the history did not move";
  // Ending the edit is all it takes to get Undo back; no new step is made in between.
  f.session().effects().setEffectsEditing(std::nullopt);
  EXPECT_TRUE(f.enabled("Edit/Undo"));
}

// Checks the default chords first, then an accepted set of overrides, then a refused one. The last
// part depends on the accepted set still being in force.
TEST(EditorMenusTest, ShortcutsFollowTheUsersOverrides) {
  MenuFixture f;
  f.menus->refresh();
  EXPECT_EQ(f.action("File/Save").shortcut(), QKeySequence(Qt::CTRL | Qt::Key_S));
  EXPECT_EQ(f.action("File/Export JPEG…").shortcut(),
            QKeySequence(Qt::CTRL | Qt::ALT | Qt::SHIFT | Qt::Key_S));
  EXPECT_EQ(f.action("Layer/Move Layer Up").shortcut(),
            QKeySequence(Qt::CTRL | Qt::Key_BracketRight));
  EXPECT_TRUE(f.action("View/CMYK/Proof Colors").shortcut().isEmpty());
  EXPECT_EQ(f.action("View/Toggle Fullscreen").shortcut(), QKeySequence(Qt::Key_F));

  // Overrides are keyed by a "Menus:" name that differs from the menu path: "Menus:CMYK Proof
  // Colors" belongs to View/CMYK/Proof Colors. Each value is a lower-case key with a number for
  // its modifiers, so y with 3 is expected back as Ctrl+Alt+Y and p with 9 as Ctrl+Shift+P.
  f.shortcuts.save({{QStringLiteral("Menus:Save"), {QStringLiteral("y"), 3}},
                    {QStringLiteral("Menus:Undo"), {}},
                    {QStringLiteral("Menus:CMYK Proof Colors"), {QStringLiteral("p"), 9}}});
  f.menus->refresh();
  EXPECT_EQ(f.action("File/Save").shortcut(), QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_Y));
  EXPECT_TRUE(f.action("Edit/Undo").shortcut().isEmpty()) << "an empty key removes it";
  EXPECT_EQ(f.action("View/CMYK/Proof Colors").shortcut(),
            QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_P));
  // Redo was not in the saved set, so it keeps its default. Saving some overrides leaves the other
  // items alone.
  EXPECT_EQ(f.action("Edit/Redo").shortcut(), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z));

  // Save keeps the Ctrl+Alt+Y of the accepted set. Falling back to the default Ctrl+S would also
  // be a failure, since a refused draft has to leave the earlier one in force.
  f.shortcuts.save({{QStringLiteral("Menus:Save"), {QStringLiteral("z"), 1}}});
  f.menus->refresh();
  EXPECT_EQ(f.action("File/Save").shortcut(), QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_Y))
      << "a conflicting draft is never saved";
}

// Poster is noted first and Tom & Jerry second, and the menu is expected to list them the other
// way round, newest on top. Titles are the file names without folder and extension.
TEST(EditorMenusTest, OpenRecentListsTheProjectsAndClearsThem) {
  MenuFixture f;
  const QString poster = f.files.dir.filePath(QStringLiteral("Poster.tess"));
  const QString other = f.files.dir.filePath(QStringLiteral("b/Tom & Jerry.tess"));
  // Both projects are created as folders, and mkpath() makes the parent folder b of the second one
  // along the way.
  ASSERT_TRUE(QDir().mkpath(poster) && QDir().mkpath(other));
  f.recent.note(QUrl::fromLocalFile(poster));
  f.recent.note(QUrl::fromLocalFile(other));
  // The test does not open the submenu, so it asks for the entries to be rebuilt itself, here and
  // again after clearing.
  f.menus->rebuildEntries(QStringLiteral("File/Open Recent"));
  // Reads the submenu afresh on each call, so one helper serves before and after clearing.
  // Separators become a dash, which lets the comparison check their position too.
  const auto titles = [&f] {
    QStringList shown;
    for (QAction* action : f.menus->menu(QStringLiteral("File/Open Recent"))->actions())
      shown.append(action->isSeparator() ? QStringLiteral("—") : action->text());
    return shown;
  };
  // The ampersand is doubled, so the menu shows it instead of taking it for a mnemonic.
  EXPECT_EQ(titles(), (QStringList{QStringLiteral("Tom && Jerry"), QStringLiteral("Poster"),
                                   QStringLiteral("—"), QStringLiteral("Clear Menu")}));
  EXPECT_TRUE(f.enabled("File/Open Recent/Clear Menu"));
  f.trigger("File/Open Recent/Clear Menu");
  EXPECT_TRUE(f.recent.urls().isEmpty());
  f.menus->rebuildEntries(QStringLiteral("File/Open Recent"));
  // With no projects left, the separator and Clear Menu remain, and the item is disabled as there
  // is nothing to clear.
  EXPECT_EQ(titles(), (QStringList{QStringLiteral("—"), QStringLiteral("Clear Menu")}));
  EXPECT_FALSE(f.enabled("File/Open Recent/Clear Menu"));
}

// Proofing is a matter of view: both toggles must leave the document equal and the history as long
// as before.
TEST(EditorMenusTest, ProofingTogglesChangeTheCanvasPageOnly) {
  MenuFixture f;
  f.openDocument();
  // Replaces the locations the viewport started with by default-constructed ones, so the toggles
  // run from a known starting point.
  f.session().viewport().profileLocations = CMYKProfileLocations{};
  // A full copy of the document, not a reference, since comparing the live document with itself
  // would prove nothing.
  const CanvasDocument before = *f.session().document();
  const auto steps = f.session().history().past().size();
  f.trigger("View/CMYK/Proof Colors");
  f.trigger("View/CMYK/Gamut Warning");
  // Both are checked after both triggers, so this also shows that turning on the gamut warning
  // does not turn proofing off.
  EXPECT_TRUE(f.session().viewport().proofsColors());
  EXPECT_TRUE(f.session().viewport().showsGamutWarning());
  f.menus->refresh();
  EXPECT_TRUE(f.action("View/CMYK/Proof Colors").isChecked());
  EXPECT_TRUE(*f.session().document() == before);
  EXPECT_EQ(f.session().history().past().size(), steps) << "no undo step";
  f.trigger("View/CMYK/Proof Colors");
  EXPECT_FALSE(f.session().viewport().proofsColors());
}

// Follows a picked file from the dialog's answer to the user's profile folder, the stored setting
// and the viewport. The failing cases must leave those three untouched and report through
// importError() instead.
TEST(EditorMenusTest, LoadProfileCopiesTheProfileOrSaysWhyNot) {
  struct Case {
    const char* name;
    QByteArray data;
    bool folderBlocked;
    // Compared as the start of the message, not the whole: "The folder " is followed by text the
    // table does not spell out.
    const char* error; // null: loaded
  } cases[] = {
      {"a CMYK output profile", velmora::testing::makeCMYKProfile(QStringLiteral("Press")), false,
       nullptr},
      {"an RGB profile", velmora::testing::makeRGBProfile(), false,
       "That profile isn’t a CMYK output profile."},
      {"a folder that cannot be made", velmora::testing::makeCMYKProfile(QStringLiteral("Press")),
       true, "The folder "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new fixture for each case, so that an error or a loaded profile from one case cannot be
    // mistaken for the result of the next.
    MenuFixture f;
    const QDir dir(f.files.dir.path());
    CMYKProfileLocations locations;
    // A file apart from the fixture's settings.ini, inside the same temporary folder, so that
    // whatever is stored here comes from the profile code.
    locations.settingsFile = dir.filePath(QStringLiteral("profiles.ini"));
    locations.userFolder = dir.filePath(QStringLiteral("CMYK Profiles"));
    if (c.folderBlocked) {
      // A file where the folder should be: the folder cannot be made.
      QFile blocker(dir.filePath(QStringLiteral("blocker")));
      // Opening for writing is enough to create the empty file. It closes when blocker leaves this
      // scope.
      ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
      locations.userFolder = dir.filePath(QStringLiteral("blocker/CMYK Profiles"));
    }
    // Has to be set before the item is triggered, or the copy and the setting would go to the
    // session's own locations.
    f.session().viewport().profileLocations = locations;
    // The extension is in capitals on purpose: such a file must be accepted, and its copy is
    // expected under the very same name.
    f.profileToLoad = dir.filePath(QStringLiteral("Press.ICM"));
    QFile picked(f.profileToLoad);
    ASSERT_TRUE(picked.open(QIODevice::WriteOnly));
    picked.write(c.data);
    // Closing flushes the data. Without it the menu item could read an empty or partial profile.
    picked.close();

    f.trigger("View/CMYK/Profile/Load Profile…");
    const QSettings stored(locations.settingsFile, QSettings::IniFormat);
    const QString copy = QDir(locations.userFolder).filePath(QStringLiteral("Press.ICM"));
    if (!c.error) {
      EXPECT_FALSE(f.session().imports().importError());
      ASSERT_TRUE(f.session().viewport().proofProfile());
      EXPECT_EQ(f.session().viewport().proofProfile()->name(), QStringLiteral("Press"));
      EXPECT_TRUE(QFile::exists(copy));
      EXPECT_EQ(stored.value(QStringLiteral("cmykProfile")).toString(), QStringLiteral("Press"));
      // The checks below expect the opposite outcome, so a loaded profile must not reach them.
      continue;
    }
    // Must hold before the message is read, as the next check dereferences the optional.
    ASSERT_TRUE(f.session().imports().importError());
    EXPECT_TRUE(f.session().imports().importError()->startsWith(QString::fromUtf8(c.error)))
        << f.session().imports().importError()->toStdString();
    // No profile was in use in this fresh fixture, so a failed load has to leave the viewport with
    // none.
    EXPECT_FALSE(f.session().viewport().proofProfile()) << "the profile in use stays";
    EXPECT_FALSE(stored.contains(QStringLiteral("cmykProfile"))) << "nothing is saved";
    EXPECT_FALSE(QFile::exists(copy));
  }
}

// While the New Canvas dialog is up, Undo behaves as in the busy state: a plain title and an
// enabled item, although a New Blank Layer step is waiting in the history. Choosing it must not
// touch that step, so the count stays at 2.
TEST(EditorMenusTest, TextOwnsUndoWhileTheNewCanvasDialogIsUp) {
  MenuFixture f;
  f.openDocument();
  f.trigger("Layer/New Blank Layer");
  f.session().imports().setShowsNewDocument(true);
  f.menus->refresh();
  EXPECT_EQ(f.action("Edit/Undo").text(), QStringLiteral("Undo"));
  EXPECT_TRUE(f.action("Edit/Undo").isEnabled());
  f.trigger("Edit/Undo");
  EXPECT_EQ(f.session().document()->layers.size(), 2u) << "the project history stays";
  f.session().imports().setShowsNewDocument(false);
}

// Selects the rectangle (x, y, w, h) of the canvas as one step.
void selectRect(EditorSession& session, double x, double y, double w, double h) {
  QPainterPath path;
  path.addRect(QRectF(x, y, w, h));
  session.selection().commitSelection(DocumentSelection{path, true, 0}, QStringLiteral("Select"));
}

// One session is carried through the whole test, and later stages build on earlier ones. The layer
// count runs 1, 2 after the Curves layer, 3 after the duplicate and 4 after the copy of selected
// pixels, so a stage added in between shifts the numbers after it.
TEST(EditorMenusTest, TheLayerMenuCreatesCopiesTransformsAndRenamesLayers) {
  MenuFixture f;
  f.openDocument();
  EditorSession& s = f.session();
  QStringList kinds;
  for (QAction* action : f.menus->menu(QStringLiteral("Layer/New Adjustment Layer"))->actions())
    kinds.append(action->isSeparator() ? QStringLiteral("—") : action->text());
  // Titles are compared as the action holds them, so Black && White has its ampersand doubled to
  // keep it from becoming a mnemonic. Invert is the one entry without an ellipsis.
  EXPECT_EQ(kinds, (QStringList{"Curves…",
                                "Levels…",
                                "Hue/Saturation…",
                                "Black && White…",
                                "Color Balance…",
                                "Exposure…",
                                "Gradient Map…",
                                "Grain…",
                                "Invert",
                                "—",
                                "Gaussian Blur…",
                                "Motion Blur…",
                                "Progressive Blur…",
                                "Sharpen…",
                                "Reduce Noise…",
                                "Add Noise…",
                                "Vignette…",
                                "Bloom / Glow…",
                                "RGB Split…",
                                "Lens Effects…",
                                "Tonal Contrast…"}));

  f.trigger("Layer/New Adjustment Layer/Curves…");
  ASSERT_EQ(s.document()->layers.size(), 2);
  // The new layer becomes the active one, which is how the test gets hold of it and why the Edit
  // Adjustment and Rename items below act on it.
  const ImageLayer* added = s.layerSelection().activeLayer();
  ASSERT_TRUE(added && added->adjustment);
  EXPECT_EQ(added->adjustment->kind, AdjustmentKind::curves);
  EXPECT_EQ(s.history().undoName(), QStringLiteral("New Curves Adjustment"));
  EXPECT_EQ(s.adjustmentEdits().adjustmentEditingID(), added->id) << "its settings open next";
  EXPECT_FALSE(f.enabled("Layer/Edit Adjustment…")) << "one request at a time";
  // The assertion does the work as well as checking it: withdrawing the request frees the Edit
  // Adjustment item, so the call cannot be dropped. The same holds for the one after the next
  // trigger.
  ASSERT_TRUE(s.adjustmentEdits().withdrawAdjustmentRequest());
  EXPECT_TRUE(f.enabled("Layer/Edit Adjustment…"));
  f.trigger("Layer/Edit Adjustment…");
  EXPECT_EQ(s.adjustmentEdits().adjustmentEditingID(), added->id);
  ASSERT_TRUE(s.adjustmentEdits().withdrawAdjustmentRequest());

  f.trigger("Layer/Rename Layer…");
  EXPECT_EQ(s.layerSelection().renamingLayerID(), added->id);
  // The item just marks the layer as being renamed and leaves its name alone. No name is entered
  // here, so the mark is cleared by hand.
  s.layerSelection().setRenamingLayerID(std::nullopt);

  // The Curves layer is still active at this point, so the picture must be chosen again before it
  // can be duplicated.
  s.layerSelection().selectLayers({test::idOf("Picture")}, test::idOf("Picture"));
  f.menus->refresh();
  EXPECT_EQ(f.action("Layer/Duplicate Layer").text(), QStringLiteral("Duplicate Layer"));
  EXPECT_EQ(f.action("Layer/Duplicate Layer").shortcut(), QKeySequence(QStringLiteral("Ctrl+J")));
  f.trigger("Layer/Duplicate Layer");
  EXPECT_EQ(s.document()->layers.size(), 3);
  EXPECT_EQ(s.history().undoName(), QStringLiteral("Duplicate Layer"));

  // With a selection the item copies the selected pixels into a layer of
  // their own; the transform lifts them.
  s.layerSelection().selectLayers({test::idOf("Picture")}, test::idOf("Picture"));
  // The rectangle spans x 2 to 10 and y 2 to 6, well inside the 20 × 10 picture, so there are
  // pixels to copy.
  selectRect(s, 2, 2, 8, 4);
  f.menus->refresh();
  EXPECT_EQ(f.action("Layer/Duplicate Layer").text(), QStringLiteral("Layer via Copy"));
  f.trigger("Layer/Duplicate Layer");
  EXPECT_EQ(s.document()->layers.size(), 4);
  EXPECT_EQ(s.history().undoName(), QStringLiteral("Layer via Copy"));
  EXPECT_FALSE(s.document()->selection);
  s.layerSelection().selectLayers({test::idOf("Picture")}, test::idOf("Picture"));
  // Layer via Copy has dropped the selection, as checked above, so the transform needs a new one
  // to work on.
  selectRect(s, 2, 2, 8, 4);
  f.menus->refresh();
  EXPECT_EQ(f.action("Layer/Transform Selection").text(), QStringLiteral("Transform Selection"));
  EXPECT_EQ(f.action("Layer/Transform Selection").shortcut(),
            QKeySequence(QStringLiteral("Ctrl+T")));
  f.trigger("Layer/Transform Selection");
  ASSERT_TRUE(s.transform().transformEdit());
  EXPECT_FALSE(f.enabled("Layer/Transform Selection")) << "one transform at a time";
  EXPECT_FALSE(f.enabled("Layer/New Adjustment Layer"));
  // Lifted pixels committed where they were make no step; moved, one step.
  TransformEdit moved = *s.transform().transformEdit();
  // The shift by (3, 1) is what makes the commit count as a step. Without it the last step would
  // still be the selection made above, and the name check would fail.
  moved.draft.origin += QPointF(3, 1);
  s.transform().setTransformEdit(moved);
  s.transform().commitTransform();
  EXPECT_EQ(s.history().undoName(), QStringLiteral("Transform Selection"));
  // The item's title depends on there being a selection, so removing it brings back the wording
  // for a whole layer.
  s.selection().deselect();
  f.menus->refresh();
  EXPECT_EQ(f.action("Layer/Transform Selection").text(), QStringLiteral("Transform Layer"));
}

// One menu item serves two purposes depending on the tool. With the marquee it governs the
// selection edges and guides, and with the move tool the transform box, while its path stays the
// same.
TEST(EditorMenusTest, ShowExtrasHidesTheSelectionEdgesAndGuides) {
  MenuFixture f;
  f.openDocument();
  EditorSession& s = f.session();
  s.toolSettings().setTool(NavigationTool::marquee);
  selectRect(s, 1, 1, 5, 5);
  f.menus->refresh();
  // The reference is kept across refreshes, which update this same action in place; its title and
  // tick are read again after each change.
  QAction& extras = f.action("View/Show Transform Controls");
  EXPECT_EQ(extras.text(), QStringLiteral("Show Extras"));
  EXPECT_TRUE(extras.isEnabled());
  EXPECT_TRUE(extras.isChecked());

  f.trigger("View/Show Transform Controls");
  f.menus->refresh();
  EXPECT_FALSE(extras.isChecked());
  EXPECT_FALSE(s.showsSelectionEdges());
  EXPECT_TRUE(s.toolSettings().extrasHideGuides());
  // What is remembered is the hidden selection itself, not a flag. The rectangle at (1, 1) is
  // hidden, so the one at (2, 2) chosen next does not match it and shows its edges.
  EXPECT_EQ(s.selectionEdits().hiddenSelectionEdges(), s.document()->selection);

  // Another selection shows its edges; the guides stay hidden with the item unticked.
  selectRect(s, 2, 2, 5, 5);
  f.menus->refresh();
  EXPECT_TRUE(s.showsSelectionEdges());
  EXPECT_FALSE(extras.isChecked());

  // The item is unticked, so choosing it turns the extras on: the guides come back and the
  // remembered selection is forgotten.
  f.trigger("View/Show Transform Controls");
  f.menus->refresh();
  EXPECT_TRUE(extras.isChecked());
  EXPECT_FALSE(s.toolSettings().extrasHideGuides());
  EXPECT_FALSE(s.selectionEdits().hiddenSelectionEdges());

  // With the move tool the item is the transform box's switch.
  s.toolSettings().setTool(NavigationTool::move);
  f.menus->refresh();
  EXPECT_EQ(extras.text(), QStringLiteral("Show Transform Controls"));
  // Compared with the tool setting instead of a fixed value, so the check holds whatever the
  // setting starts as.
  EXPECT_EQ(extras.isChecked(), s.toolSettings().showsTransformControls());
}

// Titles are part of what the user sees, so changing the wording or the order of the submenus has
// to be matched here.
TEST(EditorMenusTest, EnumerationsHaveTheirDisplayTitles) {
  const std::vector<std::pair<QString, const char*>> cases = {
      {title(LayerEffectKind::stroke), "Stroke"},
      {title(LayerEffectKind::shadow), "Drop Shadow"},
      {title(LayerEffectKind::colorOverlay), "Color Overlay"},
      {title(LayerEffectKind::innerShadow), "Inner Shadow"},
      {title(LayerEffectKind::outerGlow), "Outer Glow"},
      {title(LayerEffectKind::innerGlow), "Inner Glow"},
      {layerAlignmentTitle(LayerAlignment::left), "Left Edges"},
      {layerAlignmentTitle(LayerAlignment::horizontalCenter), "Horizontal Centers"},
      {layerAlignmentTitle(LayerAlignment::right), "Right Edges"},
      {layerAlignmentTitle(LayerAlignment::top), "Top Edges"},
      {layerAlignmentTitle(LayerAlignment::verticalCenter), "Vertical Centers"},
      {layerAlignmentTitle(LayerAlignment::bottom), "Bottom Edges"},
      {exportFormatTitle(ExportFormat::png), "PNG"},
      {exportFormatTitle(ExportFormat::jpeg), "JPEG"},
      {exportFormatTitle(ExportFormat::tiff), "TIFF"},
      {exportFormatTitle(ExportFormat::pdf), "PDF"},
      {exportFormatTitle(ExportFormat::gif), "GIF"},
      {exportFormatTitle(ExportFormat::exr), "EXR"},
      {exportFormatTitle(ExportFormat::channelPack), "Channel Pack"},
  };
  for (const auto& [shown, expected] : cases)
    EXPECT_EQ(shown, QString::fromUtf8(expected));

  // The Align and Distribute submenus list every case in declaration order.
  MenuFixture f;
  // The fixture has no document open: both submenus are filled even while their items cannot run.
  QStringList align;
  for (QAction* action : f.menus->menu(QStringLiteral("Layer/Align"))->actions())
    align.append(action->text());
  EXPECT_EQ(align, (QStringList{"Left Edges", "Horizontal Centers", "Right Edges", "Top Edges",
                                "Vertical Centers", "Bottom Edges"}));
  QStringList distribute;
  for (QAction* action : f.menus->menu(QStringLiteral("Layer/Distribute"))->actions())
    distribute.append(action->text());
  EXPECT_EQ(distribute, (QStringList{"Horizontal Centers", "Vertical Centers", "Horizontal Spacing",
                                     "Vertical Spacing"}));
}

// Escape must leave the mode only when it is pressed without modifiers, the mode is on, and no
// text field has the focus. The three other rows each break one of these conditions.
TEST(CanvasOnlyEscapeTest, PlainEscapeInTheEditorWindowLeavesCanvasOnlyMode) {
  struct Case {
    const char* name;
    Qt::KeyboardModifiers modifiers;
    bool canvasOnly, focusText;
    bool leaves;
  } cases[] = {
      {"plain Escape", {}, true, false, true},
      {"Shift+Escape passes on", Qt::ShiftModifier, true, false, false},
      {"not in canvas-only mode", {}, false, false, false},
      {"a text field keeps its Escape", {}, true, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MenuFixture f;
    f.openDocument();
    // Declared before the escape handler, so the handler is destroyed first. The field and the
    // canvas are children of the window and are deleted with it.
    QWidget window;
    auto* field = new QLineEdit(&window);
    auto* canvas = new QWidget(&window);
    // A plain QWidget has no focus policy by default, so it is given one before it is asked to
    // take the focus.
    canvas->setFocusPolicy(Qt::StrongFocus);
    window.show();
    // The application's focus widget belongs to its active window, so the window has to be active
    // for setFocus() to count.
    QApplication::setActiveWindow(&window);
    CanvasOnlyEscape escape(f.workspace, window);
    (c.focusText ? static_cast<QWidget*>(field) : canvas)->setFocus();
    f.session().viewport().setCanvasOnly(c.canvasOnly);
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, c.modifiers);
    // Sent to the focused widget as a real key press would be, or to the canvas if nothing has the
    // focus. sendEvent() returns after delivery, so the mode can be read right away and the event
    // may live on the stack.
    QApplication::sendEvent(QApplication::focusWidget() ? QApplication::focusWidget() : canvas,
                            &press);
    // The mode is on afterwards if it was on and this press does not leave it. Plain Escape gives
    // true and not true, so off; Shift+Escape gives true and not false, so still on.
    EXPECT_EQ(f.session().viewport().canvasOnly(), c.canvasOnly && !c.leaves);
  }
}

// Checks the chords first, then flips simple switches there and back, and then treats the guides
// apart, because their tick depends on more than one setting.
TEST(EditorMenusTest, ShowAndSnapItemsSwitchTheSessionAndCarryTheirChords) {
  MenuFixture f;
  f.openDocument();
  f.menus->refresh();
  struct Chord {
    const char* path;
    QKeySequence keys;
  } chords[] = {
      {"View/Show/Grid", QKeySequence(Qt::CTRL | Qt::Key_Apostrophe)},
      {"View/Show/Guides", QKeySequence(Qt::CTRL | Qt::Key_Semicolon)},
      {"View/Rulers", QKeySequence(Qt::CTRL | Qt::Key_R)},
      {"View/Snap", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Semicolon)},
      {"View/Lock Guides", QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_Semicolon)},
      {"Velmora/Hide Velmora", QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_H)},
  };
  for (const Chord& c : chords) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(f.action(c.path).shortcut(), c.keys);
  }

  ToolSettingsController& tools = f.session().toolSettings();
  struct Switch {
    const char* path;
    // Reads the setting from the session, so that the tick on the action is compared with the real
    // state and not with itself.
    std::function<bool()> read;
  } switches[] = {
      {"View/Show/Grid", [&] { return tools.showsGrid(); }},
      {"View/Rulers", [&] { return f.session().viewport().showsRulers(); }},
      {"View/Snap", [&] { return tools.snapEnabled(); }},
      {"View/Snap To/Guides", [&] { return tools.snapToGuides(); }},
      {"View/Snap To/Grid", [&] { return tools.snapToGrid(); }},
      {"View/Snap To/Layers", [&] { return tools.snapToLayers(); }},
      {"View/Snap To/Document Bounds", [&] { return tools.snapToDocumentBounds(); }},
      {"View/Lock Guides", [&] { return tools.locksGuides(); }},
  };
  for (const Switch& s : switches) {
    SCOPED_TRACE(s.path);
    // Starts from the present value, so the table need not know the defaults and a changed default
    // does not break the test.
    const bool before = s.read();
    f.menus->refresh();
    EXPECT_EQ(f.action(s.path).isChecked(), before);
    f.trigger(s.path);
    EXPECT_EQ(s.read(), !before);
    f.menus->refresh();
    EXPECT_EQ(f.action(s.path).isChecked(), !before);
    // The second trigger puts the switch back, so the following rows and the guide checks start
    // from the defaults.
    f.trigger(s.path);
  }

  // Guides hidden with the extras show unchecked; choosing the item shows them.
  f.session().setShowsExtras(false);
  f.menus->refresh();
  EXPECT_FALSE(f.action("View/Show/Guides").isChecked());
  // The item is unticked because the extras hide the guides, so choosing it has to lift that
  // hiding and have the guides on. From there the next choice turns the guides themselves off.
  f.trigger("View/Show/Guides");
  EXPECT_TRUE(tools.guidesOn());
  EXPECT_FALSE(tools.extrasHideGuides());
  f.trigger("View/Show/Guides");
  EXPECT_FALSE(tools.guidesOn());

  // Clear Guides is one step, also with the guides locked.
  CanvasDocument document = *f.session().document();
  // The guide is added to a copy that is then set as the document, giving Clear Guides something
  // to remove: one vertical guide at 5.
  document.guides = {{test::idOf("g"), CanvasGuide::Axis::vertical, 5}};
  f.session().setDocument(document);
  // Locked beforehand to show that the lock does not stop Clear Guides from emptying the list.
  tools.setLocksGuides(true);
  f.trigger("View/Clear Guides");
  EXPECT_TRUE(f.session().document()->guides.isEmpty());
  EXPECT_EQ(f.session().history().undoName(), QStringLiteral("Clear Guides"));
  tools.setLocksGuides(false);

  // Hiding goes through the minimize callback, which the fixture counts, so no window is needed to
  // see that it ran once.
  f.trigger("Velmora/Hide Velmora");
  EXPECT_EQ(f.minimizes, 1);
}
