/*
 * Checks how an editor session loads its tool and view settings from an INI file and writes them
 * back. The tests make a Preferences, store keys by hand where they need input, build a session on
 * that file, and then read the file again through a separate QSettings. The file is the state both
 * sides share, so keys meant as input must be stored before the session is made. Later tests turn
 * to side effects of the setters: canvas refreshes, dropped snap lines, and the choice of a CMYK
 * profile when proofing is switched on.
 */
#include "io/cmyk/CMYKProfile.h"
#include "session/core/EditorSession.h"
#include "session/tools/ToolSettingsController.h"
#include "session/transform/TransformController.h"
#include "session/view/ViewportController.h"

#include "session/SignalCounter.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace velmora;

namespace {

/// A settings file in a folder of its own and sessions made on it.
struct Preferences {
  // Declared before the file path, whose initializer uses it. The folder is deleted with this
  // object, so a session is declared after its Preferences and is destroyed first.
  QTemporaryDir dir;
  QString file = dir.filePath("settings.ini");

  // Opens the file anew for each call. QSettings objects on the same file in one process see each
  // other's changes at once, so a session's writes show up here without a sync or the session's
  // end.
  QSettings stored() const { return QSettings(file, QSettings::IniFormat); }
  void store(const QString& key, const QVariant& value) const { stored().setValue(key, value); }
  // A key that is absent gives an invalid QVariant, which differs from a stored false.
  QVariant value(const QString& key) const { return stored().value(key); }
  // The flag switches off reading and writing of the tool keys for the session, as a run under a
  // test harness does.
  std::unique_ptr<EditorSession> session(bool toolDefaultsDisabled = false) const {
    auto made = std::make_unique<EditorSession>(
        std::make_unique<QSettings>(file, QSettings::IniFormat), toolDefaultsDisabled);
    // Proofing chooses among the profiles of an empty folder alone, and reads
    // the profile in use from the same settings.
    CMYKProfileLocations& at = made->viewport().profileLocations;
    // Profiles installed on the machine would otherwise take part in the choice and make the
    // result depend on where the test runs.
    at.installedFolders.clear();
    // This only names the folder. It does not exist until a test creates it.
    at.userFolder = dir.filePath("profiles");
    at.genericProfileFile.clear();
    at.settingsFile = file;
    return made;
  }
};

} // namespace

// Pins the default of each setting, and also that building a session and asking for its values
// leaves the file without a single key. A default written on load would fail the last check.
TEST(SessionPreferencesTest, EmptySettingsGiveTheDefaultsAndNothingIsWritten) {
  Preferences p;
  const std::unique_ptr<EditorSession> session = p.session();
  const ToolSettingsController& t = session->toolSettings();
  const ViewportController& v = session->viewport();
  EXPECT_FALSE(t.transformAutoSelect());
  EXPECT_TRUE(t.showsTransformControls());
  EXPECT_TRUE(v.showsPixelGrid());
  EXPECT_FALSE(t.showsGrid());
  EXPECT_EQ(t.layoutGrid(), (LayoutGrid{64, 8}));
  EXPECT_EQ(t.gridAppearance(), GridAppearance{});
  EXPECT_TRUE(t.guidesOn());
  EXPECT_FALSE(v.showsRulers());
  EXPECT_TRUE(t.snapEnabled());
  EXPECT_TRUE(t.snapToGuides());
  EXPECT_FALSE(t.snapToGrid());
  EXPECT_TRUE(t.snapToLayers());
  EXPECT_TRUE(t.snapToDocumentBounds());
  EXPECT_FALSE(t.locksGuides());
  EXPECT_FALSE(v.proofProfile());
  EXPECT_FALSE(t.extrasHideGuides());
  EXPECT_FALSE(v.canvasOnly());
  EXPECT_FALSE(v.proofsColors());
  EXPECT_FALSE(v.showsGamutWarning());
  EXPECT_TRUE(p.stored().allKeys().isEmpty());
}

// Mixes usable values with ones that must be replaced or limited while loading, so that one bad
// key is seen not to disturb the others.
TEST(SessionPreferencesTest, ASessionStartsWithTheStoredValues) {
  Preferences p;
  p.store("tool.autoSelect", true);
  p.store("tool.pixelGrid", false);
  p.store("tool.rulers", true);
  p.store("tool.grid", "yes"); // a text: the default
  p.store("tool.snap", false);
  p.store("tool.lockGuides", true);
  p.store("tool.gridSpacing", 20);
  // More subdivisions than the spacing of 20 allows: the session comes up with 20, not 100.
  p.store("tool.gridSubdivisions", 100);
  p.store("tool.gridColor", "Custom");
  // The short form doubles each digit, so a, b and c become AA, BB and CC, or 170, 187 and 204 out
  // of 255.
  p.store("tool.gridCustomColor", "#abc");
  p.store("tool.gridStyle", "Dots");
  p.store("tool.gridOpacity", 250);
  p.store("cmykProfile", "Somewhere");

  const std::unique_ptr<EditorSession> session = p.session();
  const ToolSettingsController& t = session->toolSettings();
  EXPECT_TRUE(t.transformAutoSelect());
  EXPECT_FALSE(session->viewport().showsPixelGrid());
  EXPECT_TRUE(session->viewport().showsRulers());
  EXPECT_FALSE(t.showsGrid());
  EXPECT_FALSE(t.snapEnabled());
  EXPECT_TRUE(t.locksGuides());
  EXPECT_EQ(t.layoutGrid(), (LayoutGrid{20, 20}));
  EXPECT_EQ(t.gridAppearance().preset, GridAppearance::Preset::custom);
  EXPECT_EQ(t.gridAppearance().customColor,
            (PaletteColor{0xAA / 255.0, 0xBB / 255.0, 0xCC / 255.0}));
  EXPECT_EQ(t.gridAppearance().style, GridAppearance::Style::dots);
  EXPECT_EQ(t.gridAppearance().opacity, 250);
  // The session never reads the proof profile itself.
  EXPECT_FALSE(session->viewport().proofProfile());
}

// Runs the same three assignments for each boolean setting on a settings file of its own: the
// default, its opposite, and the default again from a second session.
TEST(SessionPreferencesTest, EveryAssignmentWritesItsKeyAndOnlyAChangeNotifies) {
  struct Case {
    const char* key;
    std::function<void(EditorSession&, bool)> assign;
    bool initial;
  };
  // Wraps a setter of one controller so that settings of both controllers fit the same table. The
  // member pointer is captured by value because the returned lambda outlives this call.
  const auto tools = [](void (ToolSettingsController::*set)(bool)) {
    return [set](EditorSession& s, bool value) { (s.toolSettings().*set)(value); };
  };
  const auto view = [](void (ViewportController::*set)(bool)) {
    return [set](EditorSession& s, bool value) { (s.viewport().*set)(value); };
  };
  const Case cases[] = {
      {"tool.autoSelect", tools(&ToolSettingsController::setTransformAutoSelect), false},
      {"tool.transformControls", tools(&ToolSettingsController::setShowsTransformControls), true},
      {"tool.pixelGrid", view(&ViewportController::setShowsPixelGrid), true},
      {"tool.grid", tools(&ToolSettingsController::setShowsGrid), false},
      {"tool.guides", tools(&ToolSettingsController::setGuidesOn), true},
      {"tool.rulers", view(&ViewportController::setShowsRulers), false},
      {"tool.snap", tools(&ToolSettingsController::setSnapEnabled), true},
      {"tool.snapGuides", tools(&ToolSettingsController::setSnapToGuides), true},
      {"tool.snapGrid", tools(&ToolSettingsController::setSnapToGrid), false},
      {"tool.snapLayers", tools(&ToolSettingsController::setSnapToLayers), true},
      {"tool.snapBounds", tools(&ToolSettingsController::setSnapToDocumentBounds), true},
      {"tool.lockGuides", tools(&ToolSettingsController::setLocksGuides), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    Preferences p;
    const std::unique_ptr<EditorSession> session = p.session();
    // Assigns the value the session already has. The key must appear all the same, so a setter may
    // not return early on an equal value before it has written.
    c.assign(*session, c.initial);
    EXPECT_EQ(p.value(c.key), QVariant(c.initial));
    c.assign(*session, !c.initial);
    EXPECT_EQ(p.value(c.key), QVariant(!c.initial));
    // A new session reads what the last assignment wrote.
    c.assign(*p.session(), c.initial);
    EXPECT_EQ(p.value(c.key), QVariant(c.initial));
  }
  {
    SCOPED_TRACE("an equal value does not notify");
    Preferences p;
    const std::unique_ptr<EditorSession> session = p.session();
    // Writing and notifying are separate: the grid is off by default, so switching it off again
    // stores the key but emits no signal.
    SignalCounter changes(&session->toolSettings(), &ToolSettingsController::showsGridChanged);
    session->toolSettings().setShowsGrid(false);
    EXPECT_EQ(changes.count(), 0);
    EXPECT_EQ(p.value("tool.grid"), QVariant(false));
  }
}

// Out-of-range numbers go to the file as they were given, and limits are applied on the next load.
// With 5000 and 0 the file holds 5000 and 0, while a new session reports 4096 and 1.
TEST(SessionPreferencesTest, GridValuesWriteEachOfTheirKeysUnclamped) {
  Preferences p;
  const std::unique_ptr<EditorSession> session = p.session();
  session->toolSettings().setLayoutGrid(LayoutGrid{5000, 0});
  GridAppearance appearance;
  appearance.preset = GridAppearance::Preset::lightBlue;
  // Written as six hex digits without a leading #: 1 becomes FF, 0 becomes 00 and 128/255 becomes
  // 80. It is stored even though the chosen preset is not the custom one.
  appearance.customColor = PaletteColor{1, 0, 0x80 / 255.0};
  appearance.style = GridAppearance::Style::dashedLines;
  appearance.opacity = 250;
  session->toolSettings().setGridAppearance(appearance);

  EXPECT_EQ(p.value("tool.gridSpacing").toInt(), 5000);
  EXPECT_EQ(p.value("tool.gridSubdivisions").toInt(), 0);
  EXPECT_EQ(p.value("tool.gridColor"), QVariant("Light Blue"));
  EXPECT_EQ(p.value("tool.gridCustomColor"), QVariant("FF0080"));
  EXPECT_EQ(p.value("tool.gridStyle"), QVariant("Dashed Lines"));
  EXPECT_EQ(p.value("tool.gridOpacity").toInt(), 250);
  // The next session clamps what it reads.
  EXPECT_EQ(p.session()->toolSettings().layoutGrid(), (LayoutGrid{4096, 1}));
  // The full round trip: preset and style names, colour and opacity must parse back to an equal
  // value.
  EXPECT_EQ(p.session()->toolSettings().gridAppearance(), appearance);
}

TEST(SessionPreferencesTest, UnderATestHarnessToolKeysAreNeitherReadNorWritten) {
  Preferences p;
  // Both stored values differ from the defaults, which are no grid and a spacing of 64, so reading
  // them by mistake would show in the checks below.
  p.store("tool.grid", true);
  p.store("tool.gridSpacing", 10);
  const std::unique_ptr<EditorSession> session = p.session(true);
  EXPECT_FALSE(session->toolSettings().showsGrid());
  EXPECT_EQ(session->toolSettings().layoutGrid().spacing, 64);

  // The stored value is true, so a write of false would be noticed. The other setters cover a key
  // that is absent and one of the view controller's.
  session->toolSettings().setShowsGrid(false);
  session->toolSettings().setSnapEnabled(false);
  session->toolSettings().setLayoutGrid(LayoutGrid{8, 2});
  session->viewport().setShowsRulers(true);
  EXPECT_EQ(p.value("tool.grid"), QVariant(true));
  EXPECT_EQ(p.value("tool.gridSpacing").toInt(), 10);
  EXPECT_FALSE(p.stored().contains("tool.snap"));
  EXPECT_FALSE(p.stored().contains("tool.rulers"));

  // The proof profile is stored all the same.
  const std::optional<CMYKProfile> generic =
      CMYKProfile::fromICC(CMYKProfile::genericName, defaultCMYKProfile());
  // Without a system profile there is nothing to assign. The checks on the tool keys have already
  // run by then.
  if (!generic)
    GTEST_SKIP() << "no system CMYK profile";
  session->viewport().setProofProfile(generic);
  EXPECT_EQ(p.value("cmykProfile"), QVariant(CMYKProfile::genericName));
}

TEST(SessionPreferencesTest, SwitchingSnappingRefreshesAndOffDropsTheSnapLines) {
  Preferences p;
  const std::unique_ptr<EditorSession> session = p.session();
  int refreshes = 0;
  session->viewport().refreshCanvasPreview = [&] { ++refreshes; };
  TransformController& transform = session->transform();
  // Two vertical positions and one horizontal, standing in for the lines shown while a layer is
  // being dragged.
  transform.snapGuides = {{10, 20}, {30}};

  // Snapping is on by default, so this changes nothing, yet it still refreshes the preview and
  // leaves the lines alone.
  session->toolSettings().setSnapEnabled(true);
  EXPECT_EQ(refreshes, 1);
  EXPECT_EQ(transform.snapGuides.xs.size(), 2);

  session->toolSettings().setSnapEnabled(false);
  EXPECT_EQ(refreshes, 2);
  EXPECT_TRUE(transform.snapGuides.xs.isEmpty());
  EXPECT_TRUE(transform.snapGuides.ys.isEmpty());
  EXPECT_EQ(p.value("tool.snap"), QVariant(false));
}

TEST(SessionPreferencesTest, ShowingGuidesBringsThemBackFromTheHiddenExtras) {
  Preferences p;
  const std::unique_ptr<EditorSession> session = p.session();
  ToolSettingsController& t = session->toolSettings();
  // Guides can be out of sight for two reasons, being off themselves or being hidden with the
  // extras. Both are set here, and setGuidesVisible(true) must undo both.
  t.setGuidesOn(false);
  t.setExtrasHideGuides(true);
  // Attached after the setup so that hiding the extras is not counted. take() also resets the
  // count, which the final check for zero relies on.
  SignalCounter extras(&t, &ToolSettingsController::extrasHideGuidesChanged);
  t.setGuidesVisible(true);
  EXPECT_TRUE(t.guidesOn());
  EXPECT_FALSE(t.extrasHideGuides());
  EXPECT_EQ(extras.take(), 1);
  EXPECT_EQ(p.value("tool.guides"), QVariant(true));
  t.setGuidesVisible(true);
  EXPECT_EQ(extras.count(), 0);
}

TEST(SessionPreferencesTest, ProofingWithoutAProfileTakesTheSelectedOne) {
  {
    SCOPED_TRACE("no profile at all");
    Preferences p;
    // Names a profile that is not in the empty folder. Switching proofing on finds nothing to use
    // and removes the key, but the brush revision still rises.
    p.store("cmykProfile", "Gone");
    const std::unique_ptr<EditorSession> session = p.session();
    const int revision = session->viewport().brushRevision();
    session->viewport().setProofsColors(true);
    EXPECT_FALSE(session->viewport().proofProfile());
    EXPECT_FALSE(p.stored().contains("cmykProfile"));
    EXPECT_GT(session->viewport().brushRevision(), revision);
  }
  {
    SCOPED_TRACE("the first available profile");
    Preferences p;
    const std::unique_ptr<EditorSession> session = p.session();
    if (defaultCMYKProfile().isEmpty())
      GTEST_SKIP() << "no system CMYK profile";
    const QString folder = session->viewport().profileLocations.userFolder;
    ASSERT_TRUE(QDir().mkpath(folder));
    // Put in place after the session was made, so the folder has to be searched when proofing is
    // switched on. The profile is named after the file, without its extension.
    QFile file(QDir(folder).filePath("Press.icc"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(defaultCMYKProfile());
    file.close();
    // The gamut warning needs a profile just as proofing colours does, so either switch triggers
    // the choice.
    session->viewport().setShowsGamutWarning(true);
    ASSERT_TRUE(session->viewport().proofProfile());
    EXPECT_EQ(session->viewport().proofProfile()->name(), "Press");
    EXPECT_EQ(p.value("cmykProfile"), QVariant("Press"));
    // Switching proofing off keeps the profile.
    const int revision = session->viewport().brushRevision();
    session->viewport().setShowsGamutWarning(false);
    EXPECT_TRUE(session->viewport().proofProfile());
    EXPECT_EQ(session->viewport().brushRevision(), revision + 1);
  }
}
