/*
 * Tests three parts of the application shell. Canvas-only mode follows a flag kept in the selected
 * tab's viewport: the window hides its bars, goes full screen and shows a black frame, then must
 * return to its earlier state. The interface language is stored as a list in the settings, read
 * back strictly, turned into a translation name and offered in a menu. A changed language may lead
 * to a relaunch, which is requested first and starts the new process only when the application
 * ends, through a shell script that waits for the old process.
 */
#include "session/core/EditorSession.h"
#include "session/view/ViewportController.h"
#include "support/EventLoopWait.h"
#include "support/LayerFixtures.h"
#include "support/TemporaryFiles.h"
#include "ui/menus/EditorMenus.h"
#include "ui/shell/AppLanguage.h"
#include "ui/shell/CanvasOnlyFrame.h"
#include "ui/shell/CanvasOnlyMode.h"
#include "ui/shell/LanguageChooser.h"
#include "ui/shell/Relauncher.h"
#include "workspace/ProjectTab.h"
#include "workspace/ProjectWorkspace.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QProcess>
#include <QSettings>
#include <QTest>
#include <QToolBar>

#include <gtest/gtest.h>

using namespace velmora;

// ---- Canvas-only mode ----

namespace {

// The mode is built from the workspace and the window and is declared after both, so it is
// destroyed before them. The toolbars are children of the window, which deletes them.
struct CanvasOnlyFixture {
  ProjectWorkspace workspace;
  QMainWindow window;
  QToolBar* toolbar = new QToolBar(&window);
  QToolBar* hiddenBar = new QToolBar(&window);
  std::unique_ptr<CanvasOnlyMode> mode;
  const QRect before{40, 50, 700, 500};

  CanvasOnlyFixture() {
    window.menuBar()->addMenu(QStringLiteral("File"));
    window.addToolBar(toolbar);
    window.addToolBar(hiddenBar);
    // One bar is hidden before the mode exists, so a return that simply showed all the bars would
    // fail expectNormal.
    hiddenBar->hide();
    window.setGeometry(before);
    window.show();
    mode = std::make_unique<CanvasOnlyMode>(workspace, window);
  }

  // Looked up on each call, so it follows the selected tab instead of staying with the first one.
  ViewportController& viewport() const { return workspace.selectedTab().session().viewport(); }

  void expectNormal() const {
    EXPECT_FALSE(mode->isEntered());
    EXPECT_FALSE(window.windowState() & Qt::WindowFullScreen);
    EXPECT_EQ(window.geometry(), before);
    EXPECT_TRUE(window.menuBar()->isVisible());
    EXPECT_TRUE(toolbar->isVisible());
    EXPECT_FALSE(hiddenBar->isVisible());
    // There is no overlay until the first entry; after that it is kept and merely hidden.
    if (mode->frame())
      EXPECT_FALSE(mode->frame()->isVisible());
  }

  void expectCanvasOnly() const {
    EXPECT_TRUE(mode->isEntered());
    EXPECT_TRUE(window.windowState() & Qt::WindowFullScreen);
    EXPECT_FALSE(window.menuBar()->isVisible());
    EXPECT_FALSE(toolbar->isVisible());
    EXPECT_FALSE(hiddenBar->isVisible());
    // The assertion stops this helper before the null frame is used on the next line.
    ASSERT_TRUE(mode->frame());
    EXPECT_TRUE(mode->frame()->isVisible());
  }
};

} // namespace

TEST(CanvasOnlyModeTest, EnteringAndLeavingRestoresTheWindowExactly) {
  CanvasOnlyFixture f;
  f.expectNormal();
  f.mode->toggle();
  EXPECT_TRUE(f.viewport().canvasOnly());
  f.expectCanvasOnly();
  const QRect screen = f.window.screen()->geometry();
  CanvasOnlyFrame& frame = *f.mode->frame();
  // The overlay is part of the window's own surface, not a see-through
  // window of its own, which shows black on a desktop without compositing.
  EXPECT_FALSE(frame.isWindow());
  EXPECT_EQ(frame.parentWidget(), &f.window);
  EXPECT_FALSE(frame.testAttribute(Qt::WA_TranslucentBackground));
  // It covers the window, whenever the window takes the screen's size.
  ASSERT_TRUE(waitUntil([&] { return f.window.size() == screen.size(); }));
  EXPECT_EQ(frame.geometry(), f.window.rect());
  // The clear area is inset by 2 on each side, so both its width and height are 4 less than the
  // screen's.
  EXPECT_EQ(frame.inside(), QRectF(2, 2, screen.width() - 4, screen.height() - 4));
  // Qt passes mouse events through a widget with this attribute, so the overlay does not take them
  // from the window's contents below.
  EXPECT_TRUE(frame.testAttribute(Qt::WA_TransparentForMouseEvents));
  // Black at the edge and beyond the rounded corner, clear inside.
  const QPainterPath black = frame.blackArea();
  // x = 1 lies in the 2-wide border. (4, 4) is inside the inset rectangle but outside its rounded
  // corner, so it is black as well, while x = 3 at mid-height is just past the border and clear.
  EXPECT_TRUE(black.contains(QPointF(1, screen.height() / 2.0)));
  EXPECT_TRUE(black.contains(QPointF(4, 4)));
  EXPECT_FALSE(black.contains(QPointF(screen.width() / 2.0, screen.height() / 2.0)));
  EXPECT_FALSE(black.contains(QPointF(3, screen.height() / 2.0)));

  // Escape, the menu item and the palette all clear the flag: the window follows.
  f.viewport().setCanvasOnly(false);
  // Nothing called toggle here: clearing the viewport's flag alone must bring the window back.
  f.expectNormal();

  // A second entry reuses the overlay.
  f.mode->toggle();
  EXPECT_EQ(f.mode->frame(), &frame);
  f.mode->toggle();
  f.expectNormal();
}

// The flag belongs to a tab, while the window is shared by all of them. Switching tabs must
// therefore enter or leave the mode, and the geometry saved before the first entry must survive
// two rounds of it, since expectNormal compares the exact rectangle.
TEST(CanvasOnlyModeTest, TheWindowFollowsTheSelectedTabAndKeepsItsSavedState) {
  CanvasOnlyFixture f;
  const QUuid first = f.workspace.selectedTab().id();
  f.mode->toggle();
  f.expectCanvasOnly();
  f.workspace.openTab(false); // the new tab shows its panels: the window is back
  ASSERT_NE(f.workspace.selectedTab().id(), first);
  f.expectNormal();
  f.workspace.selectTab(first); // back to the canvas-only project
  EXPECT_TRUE(f.viewport().canvasOnly());
  f.expectCanvasOnly();
  // The first tab's flag is still set, so this toggle leaves the mode rather than entering it.
  f.mode->toggle();
  f.expectNormal();
}

// The window is full screen before the mode starts, so the mode must not claim that state as its
// own: the menu bar stays, no overlay is made, and leaving keeps the window full screen.
// expectNormal does not fit here, because it demands a window that is not full screen.
TEST(CanvasOnlyModeTest, InTheDesktopsFullScreenOnlyTheToolbarsGo) {
  CanvasOnlyFixture f;
  f.window.showFullScreen();
  f.mode->toggle();
  EXPECT_TRUE(f.mode->isEntered());
  EXPECT_FALSE(f.toolbar->isVisible());
  EXPECT_TRUE(f.window.menuBar()->isVisible());
  EXPECT_FALSE(f.mode->frame());
  f.mode->toggle();
  EXPECT_TRUE(f.toolbar->isVisible());
  EXPECT_FALSE(f.hiddenBar->isVisible());
  EXPECT_TRUE(f.window.windowState() & Qt::WindowFullScreen);
}

// ---- Interface language ----

TEST(AppLanguageTest, RawValuesRoundTripAndNothingElseIsALanguage) {
  for (const AppLanguage language : allAppLanguages())
    EXPECT_EQ(appLanguageFromRawValue(rawValue(language)), language);
  EXPECT_EQ(rawValue(AppLanguage::simplifiedChinese), QStringLiteral("zh-Hans"));
  EXPECT_EQ(rawValue(AppLanguage::traditionalChinese), QStringLiteral("zh-Hant"));
  EXPECT_EQ(rawValue(AppLanguage::system), QString());
  // Matching is exact: other letter case, a leading space, a bare language code or an underscore
  // form is refused, not mapped to the nearest language.
  for (const char* other : {"EN", "zh", "zh-hans", "fr", " en", "zh_CN"})
    EXPECT_FALSE(appLanguageFromRawValue(QString::fromUtf8(other))) << other;
  EXPECT_EQ(menuTitle(AppLanguage::english), QStringLiteral("English"));
  EXPECT_EQ(menuTitle(AppLanguage::simplifiedChinese), QStringLiteral("简体中文"));
  EXPECT_EQ(menuTitle(AppLanguage::traditionalChinese), QStringLiteral("繁體中文"));
}

// Only the first entry of the stored list decides. {"fr", "en"} reads as the system's choice
// although a known language follows, while {"zh-Hant", "en"} reads as traditional Chinese.
TEST(AppLanguageTest, TheStoredChoiceIsReadStrictlyAndRoundTrips) {
  velmora::testing::TemporaryFiles files;
  const QString path = files.dir.filePath(QStringLiteral("settings.ini"));
  QSettings settings(path, QSettings::IniFormat);
  const QString key = QString::fromLatin1(AppLanguageSetting::key);
  struct Case {
    const char* name;
    QVariant stored;
    AppLanguage read;
  } cases[] = {
      {"absent", QVariant(), AppLanguage::system},
      {"other languages first", QStringList{"fr", "en"}, AppLanguage::system},
      {"empty list", QStringList{}, AppLanguage::system},
      {"a string, not a list", QStringLiteral("en"), AppLanguage::system},
      {"a list of numbers", QVariantList{1, 2}, AppLanguage::system},
      {"english", QStringList{"en"}, AppLanguage::english},
      {"traditional", QStringList{"zh-Hant", "en"}, AppLanguage::traditionalChinese},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases share one settings object, so each must replace the previous value. An invalid
    // QVariant stands for an absent key and removes it.
    if (c.stored.isValid())
      settings.setValue(key, c.stored);
    else
      settings.remove(key);
    EXPECT_EQ(AppLanguageSetting::current(settings), c.read);
  }
  // Every choice survives being written and read back from the file.
  for (const AppLanguage language : allAppLanguages()) {
    // The answer to the relaunch question is no, and the choice must be stored all the same.
    AppLanguageSetting::choose(
        language, settings, [] { return false; }, [] {});
    // QSettings objects on the same path within one process see each other's changes at once, so
    // no sync is needed before this read.
    QSettings reread(path, QSettings::IniFormat);
    EXPECT_EQ(AppLanguageSetting::current(reread), language);
  }
  // The system's choice removes the key rather than storing an empty list.
  AppLanguageSetting::choose(
      AppLanguage::system, settings, [] { return false; }, [] {});
  EXPECT_FALSE(settings.contains(key));
}

TEST(AppLanguageTest, ChoosingAsksToRelaunchOnlyWhenTheLanguageChanges) {
  velmora::testing::TemporaryFiles files;
  QSettings settings(files.dir.filePath(QStringLiteral("settings.ini")), QSettings::IniFormat);
  int asked = 0;
  int relaunched = 0;
  bool answer = false;
  // The question returns whatever answer holds at that moment, and the counters show how often the
  // question and the relaunch callback ran.
  const auto choose = [&](AppLanguage language) {
    AppLanguageSetting::choose(
        language, settings,
        [&] {
          ++asked;
          return answer;
        },
        [&] { ++relaunched; });
  };
  choose(AppLanguage::system); // already the choice: nothing
  EXPECT_EQ(asked, 0);
  // This list reads as the system's choice, so English counts as a change. Choosing it replaces
  // the whole list with {"en"} and does not just add an entry.
  settings.setValue(QString::fromLatin1(AppLanguageSetting::key), QStringList{"fr", "en"});
  choose(AppLanguage::english); // "Later"
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(relaunched, 0);
  EXPECT_EQ(settings.value(QString::fromLatin1(AppLanguageSetting::key)).toStringList(),
            QStringList{"en"});
  // The earlier "Later" still stored English, so choosing it again changes nothing and asks
  // nothing.
  choose(AppLanguage::english);
  EXPECT_EQ(asked, 1);
  answer = true;
  choose(AppLanguage::simplifiedChinese); // "Relaunch Now"
  EXPECT_EQ(asked, 2);
  EXPECT_EQ(relaunched, 1);
}

// An explicit choice ignores the desktop's list. For the system's choice the first supported entry
// wins: de-DE is skipped and zh-HK gives zh_TW, but en-GB ahead of zh-CN gives no translation, as
// does a list without a match. Script or region selects the Chinese variant, with hyphens or
// underscores.
TEST(AppLanguageTest, TheTranslationFollowsTheChoiceOrTheDesktop) {
  struct Case {
    AppLanguage language;
    QStringList system;
    std::optional<QString> translation;
  } cases[] = {
      {AppLanguage::english, {"zh-CN"}, std::nullopt},
      {AppLanguage::simplifiedChinese, {"en-US"}, QStringLiteral("zh_CN")},
      {AppLanguage::traditionalChinese, {}, QStringLiteral("zh_TW")},
      {AppLanguage::system, {"zh-Hans-CN"}, QStringLiteral("zh_CN")},
      {AppLanguage::system, {"zh_TW"}, QStringLiteral("zh_TW")},
      {AppLanguage::system, {"zh-Hant-HK"}, QStringLiteral("zh_TW")},
      {AppLanguage::system, {"de-DE", "zh-HK", "en"}, QStringLiteral("zh_TW")},
      {AppLanguage::system, {"en-GB", "zh-CN"}, std::nullopt},
      {AppLanguage::system, {"fr"}, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.system.join(u',').toStdString());
    EXPECT_EQ(AppLanguageSetting::translationFor(c.language, c.system), c.translation);
  }
}

TEST(LanguageMenuTest, TheLanguageSubmenuChecksTheStoredChoiceAndChoosesThroughTheService) {
  velmora::testing::TemporaryFiles files;
  QSettings settings(files.dir.filePath(QStringLiteral("settings.ini")), QSettings::IniFormat);
  settings.setValue(QString::fromLatin1(AppLanguageSetting::key), QStringList{"zh-Hant"});
  ProjectWorkspace workspace;
  QMenuBar bar;
  std::vector<AppLanguage> chosen;
  MenuServices services;
  // The services hold a plain pointer to the settings, which are declared earlier and so outlive
  // the menus.
  services.languageSettings = &settings;
  services.chooseLanguage = [&](AppLanguage language) { chosen.push_back(language); };
  EditorMenus menus(workspace, bar, services);
  // The application menu comes first.
  EXPECT_EQ(bar.actions().value(0)->text(), QStringLiteral("Velmora"));
  ASSERT_TRUE(menus.action(QStringLiteral("Velmora/Check for Updates…")));
  // The menu is never opened here, so its entries are rebuilt explicitly to pick up the stored
  // choice before they are read.
  menus.rebuildEntries(QStringLiteral("Velmora/Language"));
  QStringList titles;
  QString checked;
  for (QAction* action : menus.menu(QStringLiteral("Velmora/Language"))->actions()) {
    titles << action->text();
    if (action->isChecked())
      checked = action->text();
  }
  EXPECT_EQ(titles, (QStringList{"Follow System", "English", "简体中文", "繁體中文"}));
  EXPECT_EQ(checked, QStringLiteral("繁體中文"));
  // Index 0 is "Follow System", so index 1 is English. The callback only records the language,
  // which shows that the menu hands over the choice through the service.
  menus.menu(QStringLiteral("Velmora/Language"))->actions()[1]->trigger();
  EXPECT_EQ(chosen, std::vector<AppLanguage>{AppLanguage::english});
}

// ---- Relaunch ----

TEST(RelauncherTest, TheRelaunchStartsOnlyOnceTheApplicationReallyEnds) {
  // relaunch() only asks the application to quit and remembers the request; applicationEnds()
  // starts the process if a request is pending, and quitCancelled() drops it. The start function
  // is replaced by a recorder, so no process is launched.
  int quits = 0;
  Relauncher relauncher([&] { ++quits; });
  std::vector<QStringList> started;
  relauncher.startDetached = [&](const QString& program, const QStringList& arguments) {
    started.push_back(QStringList{program} + arguments);
    return true;
  };
  relauncher.applicationEnds(); // a plain quit starts nothing
  EXPECT_TRUE(started.empty());

  relauncher.relaunch();
  EXPECT_EQ(quits, 1);
  EXPECT_TRUE(started.empty()); // the projects are being asked about
  relauncher.quitCancelled();   // the user kept a project open
  relauncher.applicationEnds();
  EXPECT_TRUE(started.empty());

  relauncher.relaunch();
  relauncher.applicationEnds();
  ASSERT_EQ(started.size(), 1u);
  EXPECT_EQ(started[0].value(0), QStringLiteral("/bin/sh"));
  // The recorder puts the program at index 0, so the script's arguments begin at 1. The first five
  // are compared with those built from this process's id, its path and its own arguments without
  // the program name.
  EXPECT_EQ(started[0].mid(1, 5),
            Relauncher::scriptArguments(QCoreApplication::applicationPid(),
                                        QCoreApplication::applicationFilePath(),
                                        QCoreApplication::arguments().mid(1))
                .mid(0, 5));
  // The first start used up the request, so a second end must not launch another copy.
  relauncher.applicationEnds(); // once only
  EXPECT_EQ(started.size(), 1u);
}

// The name holds spaces, a semicolon and a command substitution, which a shell would split or
// expand if it parsed the argument again. A file with exactly this name can exist only if the
// argument arrived as one literal word.
TEST(RelauncherTest, TheScriptWaitsForTheProcessToEndAndPassesTheArgumentsUntouched) {
  velmora::testing::TemporaryFiles files;
  const QString marker = files.dir.filePath(QStringLiteral("it ran; $(touch nope)"));
  // The old process reads its input until it is closed: it runs for as long
  // as the test wants, however slowly the machine goes.
  QProcess waiting;
  waiting.start(QStringLiteral("/bin/cat"), {});
  ASSERT_TRUE(waiting.waitForStarted());
  QProcess script;
  // touch stands in for the relaunched application: the marker file appears once the script has
  // run it.
  script.start(
      QStringLiteral("/bin/sh"),
      Relauncher::scriptArguments(waiting.processId(), QStringLiteral("/usr/bin/touch"), {marker}));
  ASSERT_TRUE(script.waitForStarted());
  // Gives a script that does not wait enough time to create the marker, so the check below would
  // catch it.
  QTest::qWait(200);
  EXPECT_FALSE(QFile::exists(marker)); // the old process still runs
  // Closing the input gives cat its end of file, and it exits.
  waiting.closeWriteChannel();
  // On Unix an ended child keeps its process id until its parent collects it, so cat is waited for
  // before the script. Both waits have no time limit.
  ASSERT_TRUE(waiting.waitForFinished(-1));
  ASSERT_TRUE(script.waitForFinished(-1));
  EXPECT_TRUE(QFile::exists(marker));
  EXPECT_FALSE(QFile::exists(files.dir.filePath(QStringLiteral("nope"))));
}
