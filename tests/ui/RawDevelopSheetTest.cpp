/*
 * Tests the dialog that asks how to develop a raw photo, first alone and then inside an editor
 * window. Alone, a sheet is built on an AskingSession, which has a DNG waiting for an answer and
 * records that answer; ScriptedPreviews can replace the renderer, so that a test decides when and
 * in which order previews come back. In a window the sheet appears after workspace.open, and the
 * tests follow the opened files through import, cancel, closing the tab, quitting and the loss of
 * the window. Much of this finishes in the event loop, so a test waits for a condition before it
 * checks the rest.
 */
#include "ui/RawDevelopSheet.h"

#include "io/raw/RawImporter.h"
#include "session/core/EditorSession.h"
#include "session/history/UndoController.h"
#include "session/import/ImportController.h"
#include "support/DNGTestFile.h"
#include "support/EventLoopWait.h"
#include "ui/EditorWindow.h"
#include "ui/ProjectWorkspaceView.h"
#include "ui/tabs/ProjectTabButton.h"
#include "ui/tabs/ProjectTabStrip.h"
#include "workspace/ProjectController.h"
#include "workspace/ProjectTab.h"
#include "workspace/ProjectWorkspace.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QMenuBar>
#include <QMessageBox>
#include <QPointer>
#include <QPromise>
#include <QPushButton>
#include <QSettings>
#include <QSlider>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

#include <deque>

using namespace velmora;

namespace {

/// The previews a sheet asked for, each answered when the test says so.
struct ScriptedPreviews {
  // The settings one preview was asked with, and the promise behind the future the sheet received.
  // QPromise cannot be copied; the shared pointer lets the lambda and the queue hold the same one.
  struct Request {
    RawDevelopSettings settings;
    std::shared_ptr<QPromise<QImage>> promise;
  };
  // Answered requests stay in the queue, so an index keeps its meaning for the whole test: 0 is
  // the pass made at opening, 1 the next one.
  std::deque<Request> requests;

  RawDevelopSheet::PreviewSource source() {
    // Captures `this`, so the ScriptedPreviews has to outlive the sheet; the tests declare it
    // first. A call records the request and returns an unfinished future, which keeps the sheet
    // working until the test answers.
    return [this](const QString&, const RawDevelopSettings& settings) {
      auto promise = std::make_shared<QPromise<QImage>>();
      promise->start();
      requests.push_back({settings, promise});
      return promise->future();
    };
  }

  /// Answers request `index` with a picture of `width` pixels.
  void answer(std::size_t index, int width) {
    // The width tells the pictures apart: a test reads it back from the preview to see which
    // request is shown. The height plays no part.
    QImage image(width, 10, QImage::Format_RGBA8888_Premultiplied);
    image.fill(Qt::gray);
    requests.at(index).promise->addResult(image);
    // Finishing comes last, because a finished promise takes no more results.
    requests.at(index).promise->finish();
  }
};

/// A session asking how to develop a small DNG, and what it was answered.
struct AskingSession {
  // Declared before the session, so the folder and the file in it are removed after the session is
  // gone.
  QTemporaryDir dir;
  EditorSession session;
  ImportController& imports = session.imports();
  QUrl url;
  // Two levels: the outer one is empty until the session is answered, the inner one is empty when
  // that answer was a cancel. Tests check `answer` first and `*answer` after it.
  std::optional<std::optional<RawDevelopSettings>> answer;

  explicit AskingSession(const QString& name = "shot.dng") {
    const QString path = dir.filePath(name);
    // EXPECT rather than ASSERT, since ASSERT returns from the function and a constructor does not
    // allow that.
    EXPECT_TRUE(DNGTestFile().write(path));
    url = QUrl::fromLocalFile(path);
    // The callback captures `this`, so the object has to stay where it was built. The call also
    // leaves the proposed settings in rawDevelop(), where makeSheet reads them.
    imports.developRaw(url, [this](std::optional<RawDevelopSettings> a) { answer = a; });
  }

  RawDevelopSheet* makeSheet(RawDevelopSheet::PreviewSource source = {}) {
    // The sheet gets no parent, so the caller owns it: a unique_ptr where it is never closed, a
    // QPointer where closing makes it delete itself. With an empty source it renders the file
    // instead of asking the test.
    return new RawDevelopSheet(imports, url, imports.rawDevelop()->settings, nullptr,
                               std::move(source));
  }
};

QString readoutOf(const RawDevelopSheet& sheet, const char* row) {
  // The label is found by its object name, "exposureReadout" for the row "exposure", so the row
  // has to exist in the sheet.
  return sheet.findChild<QLabel*>(QString::fromLatin1(row) + "Readout")->text();
}

QPushButton* sheetButton(const QWidget& sheet, const char* name) {
  return sheet.findChild<QPushButton*>(QString::fromLatin1(name));
}

void sendSheetKey(QWidget* widget, int key) {
  // Sent straight to the widget, so the result does not depend on which window has the keyboard
  // focus.
  QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
  QApplication::sendEvent(widget, &press);
}

/// Keeps the settings the window reads and writes in a folder of its own.
class RawDevelopWindowTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(settingsFolder.isValid());
    // The path applies to QSettings objects made after this call, so it has to be set before a
    // test builds its window.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settingsFolder.path());
    QSettings().clear();
  }

  QUrl dng(const QString& name) {
    const QString path = files.filePath(name);
    EXPECT_TRUE(DNGTestFile().write(path));
    return QUrl::fromLocalFile(path);
  }
  QUrl png(const QString& name) {
    QImage image(6, 4, QImage::Format_RGBA8888);
    image.fill(Qt::red);
    const QString path = files.filePath(name);
    EXPECT_TRUE(image.save(path));
    return QUrl::fromLocalFile(path);
  }
  static QStringList layerNames(const EditorSession& session) {
    QStringList names;
    // A session without a document gives an empty list, the same as one without layers.
    if (session.document())
      for (const ImageLayer& layer : session.document()->layers)
        names.append(layer.name);
    return names;
  }
  /// Answers the save-changes alert with `text` once it shows; the flag
  /// turns true then.
  static std::shared_ptr<bool> answerSaveAlertWith(QWidget& window, const QString& text) {
    auto answered = std::make_shared<bool>(false);
    // An alert may hold the test in an event loop of its own, so the answer comes from a timer
    // that was started before the alert is raised. As a child of the window, the timer goes away
    // with it.
    auto* timer = new QTimer(&window);
    QObject::connect(timer, &QTimer::timeout, [timer, text, answered] {
      auto* alert = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      // Other modal widgets, the develop sheet among them, are passed over, and the timer looks
      // again 10 ms later.
      if (!alert || alert->objectName() != "saveChangesAlert")
        return;
      for (QAbstractButton* each : alert->buttons())
        if (each->text() == text) {
          // Stopped before the click, so that this timer cannot also answer another alert the
          // click may lead to.
          timer->stop();
          timer->deleteLater();
          *answered = true;
          each->click();
        }
    });
    timer->start(10);
    return answered;
  }

  QTemporaryDir settingsFolder;
  QTemporaryDir files;
};

} // namespace

// ---- The dialog ----

TEST(RawDevelopSheetTest, OpensAtTheFileValuesWithResetDisabled) {
  AskingSession s;
  std::unique_ptr<RawDevelopSheet> sheet(s.makeSheet());
  const RawDevelopSettings& proposed = s.imports.rawDevelop()->settings;
  EXPECT_EQ(sheet->settings(), proposed);
  EXPECT_EQ(sheet->revision(), 0);
  EXPECT_TRUE(sheet->isWorking()) << "the first pass starts at once";
  EXPECT_FALSE(sheetButton(*sheet, "reset")->isEnabled());
  EXPECT_EQ(readoutOf(*sheet, "exposure"), "0.00 EV");
  EXPECT_EQ(readoutOf(*sheet, "boost"), "1.00");
  EXPECT_EQ(readoutOf(*sheet, "temperature"),
            RawDevelopSheet::readout(proposed.asShotTemperature, 0, " K"));
  EXPECT_EQ(readoutOf(*sheet, "tint"), RawDevelopSheet::readout(proposed.asShotTint, 0, ""));
  bool titled = false;
  for (const QLabel* label : sheet->findChildren<QLabel*>())
    titled = titled || label->text() == QString::fromUtf8("Develop “shot.dng”");
  EXPECT_TRUE(titled);
  EXPECT_TRUE(sheetButton(*sheet, "import")->isDefault());
  EXPECT_EQ(sheetButton(*sheet, "cameraRaw")->toolTip(), "Import, then open the Camera Raw Filter");

  // LibRaw cannot correct lenses: the toggle is off and says why.
  auto* lens = sheet->findChild<QCheckBox*>("lensCorrection");
  EXPECT_FALSE(lens->isEnabled());
  EXPECT_EQ(lens->toolTip(), "This file has no lens profile");
  auto* highlights = sheet->findChild<QCheckBox*>("highlightRecovery");
  EXPECT_TRUE(highlights->isEnabled());
  EXPECT_EQ(highlights->toolTip(), "Brings back detail in bright areas the camera partly clipped");

  ASSERT_TRUE(waitUntil([&] { return !sheet->isWorking(); }));
  // No scripted source is used here: the picture is rendered from the DNG, which is 32 pixels
  // wide.
  EXPECT_EQ(sheet->preview().width(), 32) << "a small file previews at its own size";
}

TEST(RawDevelopSheetTest, AFileWithoutAsShotValuesOffersNoOptionalChoice) {
  AskingSession s;
  // Built without makeSheet, to pass the fallback settings instead of those proposed for the file.
  // The sheet is never opened, so the test deletes it itself.
  QPointer sheet = new RawDevelopSheet(s.imports, s.url, RawDevelopSettings::fallback());
  EXPECT_EQ(readoutOf(*sheet, "temperature"), "5000 K");
  EXPECT_FALSE(sheetButton(*sheet, "reset")->isEnabled());
  // The state and its reason sit on the whole row, the slider's parent, and not on the slider.
  QWidget* noiseRow = sheet->findChild<QSlider*>("noiseReduction")->parentWidget();
  EXPECT_FALSE(noiseRow->isEnabled());
  EXPECT_EQ(noiseRow->toolTip(), "Not available for this camera");
  EXPECT_EQ(sheet->findChild<QCheckBox*>("lensCorrection")->toolTip(),
            "This file has no lens profile");
  EXPECT_FALSE(sheet->findChild<QCheckBox*>("highlightRecovery")->isEnabled());
  EXPECT_EQ(sheet->findChild<QCheckBox*>("highlightRecovery")->toolTip(),
            "Not available for this camera");
  delete sheet;
}

TEST(RawDevelopSheetTest, ReadoutsPrintTheRowDecimalsAndUnit) {
  struct Case {
    double value;
    int decimals;
    const char* unit;
    const char* expected;
  } cases[] = {
      {-1.5, 2, " EV", "-1.50 EV"}, {5000, 0, " K", "5000 K"}, {12.4, 0, "", "12"},
      {1, 2, "", "1.00"},           {0.25, 2, "", "0.25"},     {12000, 0, " K", "12000 K"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    EXPECT_EQ(RawDevelopSheet::readout(c.value, c.decimals, QString::fromUtf8(c.unit)),
              QString::fromUtf8(c.expected));
  }
}

TEST(RawDevelopSheetTest, ASliderMovedBackToItsResetValueDisablesResetAgain) {
  AskingSession s;
  ScriptedPreviews previews;
  std::unique_ptr<RawDevelopSheet> sheet(s.makeSheet(previews.source()));
  auto* temperature = sheet->findChild<QSlider*>("temperature");
  const int start = temperature->value();
  temperature->setValue(start + 500);
  EXPECT_TRUE(sheetButton(*sheet, "reset")->isEnabled());
  EXPECT_EQ(sheet->revision(), 1);
  temperature->setValue(start);
  // The slider moves in whole steps, yet its start position has to give back exactly the as-shot
  // temperature. Reset could not be disabled again if a small difference were left.
  EXPECT_EQ(sheet->settings().temperature, sheet->settings().asShotTemperature);
  EXPECT_FALSE(sheetButton(*sheet, "reset")->isEnabled());

  // 0 is the slider's position, not the exposure: it is the low end of the row and stands for -3
  // EV.
  sheet->findChild<QSlider*>("exposure")->setValue(0);
  EXPECT_EQ(sheet->settings().exposure, -3);
  EXPECT_EQ(readoutOf(*sheet, "exposure"), "-3.00 EV");
  sheetButton(*sheet, "reset")->click();
  // Applying the reset values to settings that were just reset must change nothing. This compares
  // all settings at once instead of row by row.
  EXPECT_EQ(sheet->settings(), RawDevelopSheet::resetValues(sheet->settings()));
  EXPECT_EQ(readoutOf(*sheet, "exposure"), "0.00 EV");
  EXPECT_FALSE(sheetButton(*sheet, "reset")->isEnabled());
  // The revision counts changes, not differences from the start: 1 for the move by 500, 2 for the
  // way back, 3 for the exposure and 4 for the reset.
  EXPECT_EQ(sheet->revision(), 4);
}

TEST(RawDevelopSheetTest, ThePreviewFollowsTheLastChoiceAndAStalePassNeverReplacesIt) {
  AskingSession s;
  ScriptedPreviews previews;
  std::unique_ptr<RawDevelopSheet> sheet(s.makeSheet(previews.source()));
  ASSERT_EQ(previews.requests.size(), 1u) << "the first pass is not delayed";
  previews.answer(0, 100);
  ASSERT_TRUE(waitUntil([&] { return !sheet->isWorking(); }));
  EXPECT_EQ(sheet->preview().width(), 100);

  // A burst of changes renders once, with the last value, after the quiet time.
  RawDevelopSettings changed = sheet->settings();
  // These values are exact in binary, so the last one can be compared for equality below.
  for (const float exposure : {0.5f, 1.0f, 1.5f}) {
    changed.exposure = exposure;
    sheet->setSettings(changed);
  }
  // Checked before the event loop runs again: the three changes themselves must not have asked for
  // a preview.
  EXPECT_EQ(previews.requests.size(), 1u);
  ASSERT_TRUE(waitUntil([&] { return previews.requests.size() == 2; }));
  EXPECT_EQ(previews.requests[1].settings.exposure, 1.5f);
  EXPECT_TRUE(sheet->isWorking());

  // A newer choice renders while the older pass is still out; the older
  // answer arrives last and is dropped.
  sheet->findChild<QCheckBox*>("highlightRecovery")->toggle();
  ASSERT_TRUE(waitUntil([&] { return previews.requests.size() == 3; }));
  EXPECT_EQ(previews.requests[2].settings.highlightRecovery,
            !previews.requests[1].settings.highlightRecovery);
  previews.answer(2, 300);
  ASSERT_TRUE(waitUntil([&] { return sheet->preview().width() == 300; }));
  previews.answer(1, 200);
  // Gives the late answer time to reach the sheet. Checked right away, the width could still be
  // 300 merely because nothing had been delivered yet.
  runEventsFor(50);
  EXPECT_EQ(sheet->preview().width(), 300);
  EXPECT_FALSE(sheet->isWorking());
  // Dropping the old answer must not lead to a further request either.
  EXPECT_EQ(previews.requests.size(), 3u);
}

TEST(RawDevelopSheetTest, APassWithoutAPictureKeepsThePreviousPreview) {
  AskingSession s;
  ScriptedPreviews previews;
  std::unique_ptr<RawDevelopSheet> sheet(s.makeSheet(previews.source()));
  previews.answer(0, 100);
  ASSERT_TRUE(waitUntil([&] { return sheet->preview().width() == 100; }));
  RawDevelopSettings changed = sheet->settings();
  changed.tint = 20;
  sheet->setSettings(changed);
  ASSERT_TRUE(waitUntil([&] { return previews.requests.size() == 2; }));
  // A null image is a pass that ended without a result. The sheet has to stop working all the
  // same, and the preview 100 pixels wide stays.
  previews.requests[1].promise->addResult(QImage());
  previews.requests[1].promise->finish();
  ASSERT_TRUE(waitUntil([&] { return !sheet->isWorking(); }));
  EXPECT_EQ(sheet->preview().width(), 100);
}

TEST(RawDevelopSheetTest, CancelAndEscapeAnswerWithoutSettings) {
  for (const bool byKey : {false, true}) {
    SCOPED_TRACE(byKey ? "Escape" : "Cancel");
    AskingSession s;
    QPointer sheet = s.makeSheet();
    // open() returns while the sheet is showing, unlike exec(), so the test can go on to press the
    // key or the button.
    sheet->open();
    if (byKey)
      sendSheetKey(sheet, Qt::Key_Escape);
    else
      sheetButton(*sheet, "cancel")->click();
    // The answer has to be there as soon as the key or click returns; the event loop is first run
    // for the deletion below.
    ASSERT_TRUE(s.answer);
    EXPECT_FALSE(*s.answer);
    EXPECT_FALSE(s.imports.showsRawDevelop());
    EXPECT_FALSE(s.imports.rawOpensCameraRaw);
    ASSERT_TRUE(waitUntil([&] { return !sheet; })) << "a closed sheet deletes itself";
  }
}

TEST(RawDevelopSheetTest, ImportLocksTheSheetUntilTheSessionClosesIt) {
  struct Case {
    const char* name;
    bool byKey;
    const char* button;
    bool opensCameraRaw;
  };
  for (const Case& c :
       {Case{"Import", false, "import", false}, Case{"Return", true, "import", false},
        Case{"Camera Raw…", false, "cameraRaw", true}}) {
    SCOPED_TRACE(c.name);
    AskingSession s;
    QPointer sheet = s.makeSheet();
    sheet->open();
    auto* exposure = sheet->findChild<QSlider*>("exposure");
    // The top end of the slider is 3 EV, a value other than the default, which shows that the
    // answer carries what was chosen in the sheet.
    exposure->setValue(exposure->maximum());
    if (c.byKey)
      sendSheetKey(sheet, Qt::Key_Return);
    else
      sheetButton(*sheet, c.button)->click();
    // Both levels are needed: an answer was given, and it holds settings rather than a cancel.
    ASSERT_TRUE(s.answer && *s.answer);
    EXPECT_EQ((*s.answer)->exposure, 3);
    EXPECT_EQ(s.imports.rawOpensCameraRaw, c.opensCameraRaw);
    EXPECT_TRUE(s.imports.rawImporting());
    EXPECT_FALSE(sheet->findChild<QWidget*>("controls")->isEnabled());
    EXPECT_TRUE(sheet->findChild<QWidget*>("importingPanel")->isVisibleTo(sheet));

    // While importing, neither Escape nor the window's close dismisses it.
    sendSheetKey(sheet, Qt::Key_Escape);
    EXPECT_FALSE(sheet->close());
    EXPECT_TRUE(sheet->isVisible());
    // The callback of AskingSession just records the answer and imports nothing, so the test
    // closes the sheet in the session's place.
    s.imports.closeRawDevelopSheet();
    ASSERT_TRUE(waitUntil([&] { return !sheet; }));
  }
}

TEST(RawDevelopSheetTest, ASheetGoneWithoutAnAnswerCancels) {
  AskingSession s;
  // Neither button nor key is used, so destroying the sheet has to give the answer; otherwise the
  // session would be left waiting for one.
  delete s.makeSheet();
  ASSERT_TRUE(s.answer);
  EXPECT_FALSE(*s.answer);
  EXPECT_FALSE(s.imports.showsRawDevelop());
}

// ---- In the editor window ----

TEST_F(RawDevelopWindowTest, OpeningARawFileShowsTheSheetAndImportPlacesTheLayer) {
  ProjectWorkspace workspace;
  EditorWindow window(workspace);
  window.show();
  bool done = false;
  // With no tab given, the file goes into the sole empty tab. The callback reports that the whole
  // call is finished, not that the sheet has appeared.
  workspace.open({dng("IMG_0100.dng")}, std::nullopt, std::nullopt, [&] { done = true; });
  ASSERT_TRUE(waitUntil([&] { return window.workspaceView().rawDevelopSheet() != nullptr; }));
  QPointer<RawDevelopSheet> sheet = window.workspaceView().rawDevelopSheet();
  EXPECT_TRUE(sheet->isVisible());
  EXPECT_EQ(sheet->windowModality(), Qt::WindowModal);
  EXPECT_EQ(sheet->parentWidget(), &window);

  sheetButton(*sheet, "import")->click();
  ASSERT_TRUE(waitUntil([&] { return done; }));
  // The sheet has to be gone by the time the call reports that it is done, hence no further wait.
  EXPECT_FALSE(sheet);
  EditorSession& session = workspace.selectedTab().session();
  // The layer takes the file's name without its extension, and the new document takes the photo's
  // width of 32.
  EXPECT_EQ(layerNames(session), QStringList({"IMG_0100"}));
  EXPECT_EQ(session.document()->width, 32);
  EXPECT_TRUE(session.isIdle());
  EXPECT_TRUE(workspace.selectedTab().controller().canRunFileCommands()) << "saving works";
  EXPECT_TRUE(window.isWindowModified());
}

TEST_F(RawDevelopWindowTest, CancelSkipsTheFileAndTheRestIsOpened) {
  ProjectWorkspace workspace;
  EditorWindow window(workspace);
  window.show();
  const QUuid tab = workspace.selectedID();
  bool done = false;
  // Both files belong to one call. Cancelling the first must not end it, and the callback comes
  // after the second.
  workspace.open({dng("skipped.dng"), png("kept.png")}, tab, std::nullopt, [&] { done = true; });
  ASSERT_TRUE(waitUntil([&] { return window.workspaceView().rawDevelopSheet() != nullptr; }));
  sheetButton(*window.workspaceView().rawDevelopSheet(), "cancel")->click();
  ASSERT_TRUE(waitUntil([&] { return done; }));
  EXPECT_EQ(layerNames(workspace.tab(tab)->session()), QStringList({"kept"}));
  EXPECT_FALSE(window.workspaceView().rawDevelopSheet());
  // Cancelling is a choice and not a failure, so no error is left that would keep the tab from
  // being left.
  EXPECT_FALSE(workspace.tab(tab)->session().imports().importError());
}

TEST_F(RawDevelopWindowTest, CancellingTheOnlyFileOfANewTabTakesTheTabAway) {
  ProjectWorkspace workspace;
  EditorWindow window(workspace);
  window.show();
  const QUuid first = workspace.selectedID();
  // With a canvas the first tab is no longer empty, so a file opened without a given tab gets a
  // new tab instead of this one.
  workspace.tab(first)->session().imports().newCanvas(20, 20, true, std::nullopt, 72);
  struct Case {
    const char* name;
    bool answerImport;
    int tabsAfter;
  } cases[] = {
      {"cancelled: the tab made for the file goes", false, 1},
      {"imported: the tab stays", true, 2},
  };
  // The order of the cases matters. The cancelled pass ends with one tab, so the next pass also
  // starts from one and reaches the two asserted below; after an imported pass a kept tab would
  // make it three.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    bool done = false;
    workspace.open({dng(QStringLiteral("new-tab.dng"))}, std::nullopt, std::nullopt,
                   [&] { done = true; });
    ASSERT_TRUE(waitUntil([&] { return window.workspaceView().rawDevelopSheet() != nullptr; }));
    ASSERT_EQ(workspace.tabs().size(), 2u);
    EXPECT_NE(workspace.selectedID(), first);
    sheetButton(*window.workspaceView().rawDevelopSheet(), c.answerImport ? "import" : "cancel")
        ->click();
    ASSERT_TRUE(waitUntil([&] { return done; }));
    EXPECT_EQ(workspace.tabs().size(), std::size_t(c.tabsAfter));
    if (!c.answerImport)
      EXPECT_EQ(workspace.selectedID(), first) << "the tab shown before is back";
  }
  // The sole empty tab a file was opened into stays, cancelled or not.
  ProjectWorkspace empty;
  EditorWindow second(empty);
  second.show();
  bool done = false;
  empty.open({dng(QStringLiteral("reused.dng"))}, std::nullopt, std::nullopt, [&] { done = true; });
  ASSERT_TRUE(waitUntil([&] { return second.workspaceView().rawDevelopSheet() != nullptr; }));
  sheetButton(*second.workspaceView().rawDevelopSheet(), "cancel")->click();
  ASSERT_TRUE(waitUntil([&] { return done; }));
  EXPECT_EQ(empty.tabs().size(), 1u);
}

TEST_F(RawDevelopWindowTest, ClosingTheTabWhileTheSheetIsUpCancelsItAndCloses) {
  ProjectWorkspace workspace;
  EditorWindow window(workspace);
  window.show();
  const QUuid first = workspace.selectedID();
  workspace.tab(first)->session().imports().newCanvas(20, 20, true, std::nullopt, 72);
  ProjectTab& second = workspace.openTab(false);
  second.session().imports().newCanvas(20, 20, true, std::nullopt, 72);
  // Kept as a value, because the close below destroys the tab that `second` refers to.
  const QUuid asked = second.id();
  bool done = false;
  // The tab is named here, so the file is opened in the second tab and closing that tab has to end
  // the pending import too.
  workspace.open({dng(QStringLiteral("asked.dng"))}, asked, std::nullopt, [&] { done = true; });
  ASSERT_TRUE(waitUntil([&] { return window.workspaceView().rawDevelopSheet() != nullptr; }));
  ProjectTabButton* button = nullptr;
  for (ProjectTabButton* each : window.tabStrip().buttons())
    if (each->tab() && each->tab()->id() == asked)
      button = each;
  ASSERT_TRUE(button);
  auto* close = button->findChild<QToolButton*>(QStringLiteral("closeProjectTab"));
  ASSERT_TRUE(close);
  // The tab cannot be left, yet its close button answers the dialog.
  EXPECT_FALSE(workspace.canLeaveSelectedTab());
  // The button may take over its state a little after the sheet has appeared, so the click waits
  // until it is enabled.
  ASSERT_TRUE(waitUntil([&] { return close->isEnabled(); }));
  // Set up before the click, since an alert raised inside the click would hold the test until
  // someone answers it.
  const std::shared_ptr<bool> answered = answerSaveAlertWith(window, "Don’t Save");
  close->click();
  ASSERT_TRUE(waitUntil([&] { return done && !workspace.tab(asked); }));
  EXPECT_FALSE(window.workspaceView().rawDevelopSheet());
  EXPECT_EQ(workspace.selectedID(), first);
}

TEST_F(RawDevelopWindowTest, QuittingWhileTheSheetIsUpEndsTheImportAndAsksToSave) {
  ProjectWorkspace workspace;
  EditorWindow window(workspace);
  window.show();
  const QUuid tab = workspace.selectedID();
  workspace.tab(tab)->session().imports().newCanvas(20, 20, true, std::nullopt, 72);
  bool done = false;
  // Puts a finished import into the tab first. Quitting may end the pending call below, but this
  // layer and its undo step have to survive it.
  workspace.open({png("first.png")}, tab, std::nullopt, [&] { done = true; });
  ASSERT_TRUE(waitUntil([&] { return done; }));
  // The flag is used again for the second call; left true, the wait after the quit could end too
  // early.
  done = false;
  workspace.open({dng("asked.dng"), png("never.png")}, tab, std::nullopt, [&] { done = true; });
  ASSERT_TRUE(waitUntil([&] { return window.workspaceView().rawDevelopSheet() != nullptr; }));

  QAction* quit = nullptr;
  // Finds the command by its text in the window's menus, so that the test goes through the same
  // action as a user.
  for (QAction* menu : window.menuBar()->actions())
    if (menu->menu())
      for (QAction* item : menu->menu()->actions())
        if (item->text() == "Quit Velmora")
          quit = item;
  ASSERT_TRUE(quit);
  const std::shared_ptr<bool> asked = answerSaveAlertWith(window, "Cancel");
  quit->trigger();
  // Three things have to settle, in whatever order they come: the open call has reported back, the
  // alert was answered, and the workspace is no longer managing anything.
  ASSERT_TRUE(waitUntil([&] { return done && *asked && !workspace.isManaging(); }));
  EditorSession& session = workspace.tab(tab)->session();
  EXPECT_TRUE(session.isIdle());
  EXPECT_TRUE(window.isVisible()) << "the user cancelled the quit";
  EXPECT_FALSE(window.workspaceView().rawDevelopSheet());
  // The second file is missing: quitting ends the whole call, whereas the sheet's Cancel button
  // goes on with the next file.
  EXPECT_EQ(layerNames(session), QStringList({"Layer 1", "first"}));
  EXPECT_TRUE(session.undoRedo().canUndo());
  EXPECT_TRUE(workspace.tab(tab)->controller().canRunFileCommands());

  // Quitting again, with nothing asked, closes the window after "Don’t Save".
  answerSaveAlertWith(window, "Don’t Save");
  // close() tells whether the window really closed, so the alert has to be answered during the
  // call. The timer started just before does that.
  EXPECT_TRUE(window.close());
}

TEST_F(RawDevelopWindowTest, TheWindowGoingWhileTheSheetIsUpEndsTheImport) {
  ProjectWorkspace workspace;
  // Held by a pointer, so that the window can be destroyed while the workspace and its pending
  // import live on.
  auto window = std::make_unique<EditorWindow>(workspace);
  window->show();
  bool done = false;
  workspace.open({dng("orphan.dng"), png("never.png")}, workspace.selectedID(), std::nullopt,
                 [&] { done = true; });
  ASSERT_TRUE(waitUntil([&] { return window->workspaceView().rawDevelopSheet() != nullptr; }));
  // The sheet is a child of the window and goes with it. A sheet gone without an answer counts as
  // cancelled, so the session stops waiting before reset() returns.
  window.reset();
  EditorSession& session = workspace.selectedTab().session();
  EXPECT_FALSE(session.imports().waitsForAnswer());
  ASSERT_TRUE(waitUntil([&] { return done && !workspace.isManaging() && session.isIdle(); }));
  // Had the call gone on after the cancel, the PNG would have given the session a document. Losing
  // the window therefore ends the rest as well, as quitting does.
  EXPECT_FALSE(session.document()) << "nothing more was imported";
}
