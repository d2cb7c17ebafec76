/*
 * Drives ProjectController's document size and grid commands on an editor session, with scripted
 * answers in place of dialogs. A test builds a CommandFixture, queues answers in its
 * ScriptedPrompts, runs a command until its callback reports, then compares the document, history,
 * view, busy state or stored settings. Answers must be queued before the sheet is answered, since
 * a sheet without one counts as cancelled.
 */
#include "workspace/ProjectController.h"

#include "ProjectTestSupport.h"
#include "session/core/BusyStateController.h"
#include "session/history/DocumentHistory.h"
#include "session/history/UndoController.h"
#include "session/import/ProjectSnapshotController.h"
#include "session/tools/ToolPreferences.h"
#include "session/tools/ToolSettingsController.h"
#include "session/view/ViewportController.h"
#include "support/EventLoopWait.h"

#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace velmora;
using namespace velmora::test;

namespace {

/// A 6 × 4 project whose one layer is opaque only at x 2 … 4, y 1 … 2; with
/// `empty` every pixel is transparent.
ProjectSnapshot framedProject(bool empty = false) {
  ProjectSnapshot s;
  s.manifest = emptyManifest();
  s.manifest.width = 6;
  s.manifest.height = 4;
  s.manifest.layers.append(pixelRecord(projectID(1), "Framed", 6, 4));
  s.manifest.activeLayerID = projectID(1);
  const QImage image = eightBitImage(6, 4, [empty](int x, int y) {
    // Both bounds are inclusive, so the content is 3 × 2 pixels with its top left at (2, 1). The
    // trim test's size and layer origin follow from these numbers.
    const bool inside = !empty && x >= 2 && x <= 4 && y >= 1 && y <= 2;
    return inside ? Pixel8{200, 100, 50, 255} : Pixel8{0, 0, 0, 0};
  });
  // The key must be the ID of the layer record above, which is also the active layer.
  s.images.insert(projectID(1),
                  {PixelImage(image), PixelImage(image), "Framed", nullptr, std::nullopt});
  return s;
}

/// One controller with scripted prompts over a session that keeps its tool
/// preferences in a private file, showing `project` zoomed in and panned;
/// `before` and `viewBefore` are the document and view it opened with.
struct CommandFixture {
  // The order of the members matters: the path needs the folder, the session the path and the
  // controller the session. Destruction runs backwards, so the controller goes before the prompts
  // it points to, and the folder goes last of these.
  QTemporaryDir dir;
  QString settingsPath = dir.filePath("settings.ini");
  ScriptedPrompts prompts;
  std::shared_ptr<EditorSession> session = std::make_shared<EditorSession>(
      std::make_unique<QSettings>(settingsPath, QSettings::IniFormat), false);
  ProjectController controller{session};

  explicit CommandFixture(const ProjectSnapshot& project = smallProject("A")) {
    controller.setPrompts(&prompts);
    session->projectSnapshots().restoreSnapshot(project, QUrl());
    // Zoom 3, a pan of (5, 7) and no fit differ from what a fit or a reset pan would leave, so a
    // command that touches the view is noticed.
    CanvasViewport view = session->viewport().viewport();
    view.viewSize = QSizeF(400, 300);
    view.zoom = 3;
    view.pan = QSizeF(5, 7);
    view.followsFit = false;
    session->viewport().setViewport(view);
    // Taken last, once the project and view are in place; otherwise expectUnchanged would compare
    // with the state before the set-up.
    before = document();
    viewBefore = session->viewport().viewport();
  }

  /// Runs a command to its end and gives its answer.
  bool run(void (ProjectController::*command)(ProjectController::Done)) {
    // Taking a member pointer lets the tests keep commands in tables and run them in loops.
    return runToEnd([&](ProjectController::Done done) { (controller.*command)(std::move(done)); });
  }
  bool isBusy() const { return session->busyState().isProjectBusy(); }
  // Needs an open document, so it must not be called after clearDocument.
  const CanvasDocument& document() const { return *session->document(); }
  /// Checks that the document, the history and the view are as they opened
  /// and that the command let go of the busy state.
  void expectUnchanged() const {
    EXPECT_EQ(document(), before);
    // The fixture's own set-up must leave no undo step, or this would fail before a command had
    // run.
    EXPECT_TRUE(session->history().past().isEmpty());
    EXPECT_EQ(session->viewport().viewport(), viewBefore);
    EXPECT_FALSE(isBusy());
  }
  QVariant storedSetting(const QString& key) const {
    // QSettings objects on the same file within one process share their values, so this sees what
    // the session wrote even before it reaches the disk. A key that was not stored gives an
    // invalid QVariant.
    return QSettings(settingsPath, QSettings::IniFormat).value(key);
  }

  CanvasDocument before;
  CanvasViewport viewBefore;
};

using Command = void (ProjectController::*)(ProjectController::Done);

// The commands that share the rules on cancelling, prompts and the busy guard. Grid settings leave
// the document alone and have tests of their own.
const std::pair<const char*, Command> documentSizeCommands[] = {
    {"canvas size", &ProjectController::canvasSize},
    {"image size", &ProjectController::imageSize},
    {"trim", &ProjectController::trim},
};

CanvasSizeOptions canvasOptions(int width, int height, int anchor = 4) {
  CanvasSizeOptions options;
  options.width = width;
  options.height = height;
  options.anchor = anchor;
  return options;
}

ImageSizeOptions imageOptions(int width, int height, double resolution,
                              LayerSampling sampling = LayerSampling::high) {
  ImageSizeOptions options;
  options.width = width;
  options.height = height;
  options.resolution = resolution;
  options.sampling = sampling;
  return options;
}

} // namespace

TEST(DocumentSizeCommandsTest, CanvasAndImageSizeAreOneUndoStepKeepingTheZoom) {
  struct Case {
    const char* name;
    Command command;
    std::function<void(ScriptedPrompts&)> answer;
    int width;
    int height;
    double resolution;
    const char* undoName;
  };
  // Each case widens the 4 × 4 project and lowers its height, so swapped sides would show. Image
  // size also takes the resolution from 72 to 144.
  const Case cases[] = {
      {"canvas size", &ProjectController::canvasSize,
       [](ScriptedPrompts& p) { p.canvasSizeAnswers.push_back(canvasOptions(7, 3, 0)); }, 7, 3, 72,
       "Canvas Size"},
      {"image size", &ProjectController::imageSize,
       [](ScriptedPrompts& p) {
         p.imageSizeAnswers.push_back(imageOptions(8, 2, 144, LayerSampling::nearest));
       },
       8, 2, 144, "Image Size"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new fixture for each case keeps the history count below at this one command.
    CommandFixture f;
    c.answer(f.prompts);
    EXPECT_TRUE(f.run(c.command));
    // The sheet and the undo step bear the same name, so one field serves both checks.
    EXPECT_EQ(f.prompts.asked, QStringList({QStringLiteral("sheet: ") + c.undoName}));
    EXPECT_EQ(f.document().width, c.width);
    EXPECT_EQ(f.document().height, c.height);
    EXPECT_EQ(f.document().resolution, c.resolution);
    EXPECT_EQ(f.session->history().past().size(), 1);
    EXPECT_EQ(f.session->history().undoName(), c.undoName);
    const CanvasViewport& view = f.session->viewport().viewport();
    EXPECT_EQ(view.zoom, 3);
    // The pan of (5, 7) is reset while the zoom of 3 stays, so the view is recentred but not
    // fitted again.
    EXPECT_EQ(view.pan, QSizeF(0, 0));
    EXPECT_FALSE(view.followsFit);
    EXPECT_FALSE(f.isBusy());
    EXPECT_TRUE(f.prompts.errors.isEmpty());

    f.session->undoRedo().undo();
    // The whole document is compared, so undo must restore the resolution and layers as well as
    // the size.
    EXPECT_EQ(f.document(), f.before);
  }
}

TEST(DocumentSizeCommandsTest, RequestsBeyondTheLimitsAlertAndChangeNothing) {
  struct Case {
    const char* name;
    Command command;
    std::function<void(ScriptedPrompts&)> answer;
    const char* title;
  };
  // Most cases lie just outside a limit, such as 30001 or 9601. The 20000 × 15000 image keeps both
  // sides under 30000 but has 300,000,000 pixels, so it must be refused for its area.
  const Case cases[] = {
      {"canvas side past 30000", &ProjectController::canvasSize,
       [](ScriptedPrompts& p) { p.canvasSizeAnswers.push_back(canvasOptions(30001, 4)); },
       "Couldn’t change canvas size"},
      {"canvas side of 0", &ProjectController::canvasSize,
       [](ScriptedPrompts& p) { p.canvasSizeAnswers.push_back(canvasOptions(0, 4)); },
       "Couldn’t change canvas size"},
      {"image side past 30000", &ProjectController::imageSize,
       [](ScriptedPrompts& p) { p.imageSizeAnswers.push_back(imageOptions(30001, 4, 72)); },
       "Couldn’t resize the image"},
      {"image of 300 megapixels", &ProjectController::imageSize,
       [](ScriptedPrompts& p) { p.imageSizeAnswers.push_back(imageOptions(20000, 15000, 72)); },
       "Couldn’t resize the image"},
      {"resolution past 9600", &ProjectController::imageSize,
       [](ScriptedPrompts& p) { p.imageSizeAnswers.push_back(imageOptions(4, 4, 9601)); },
       "Couldn’t resize the image"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CommandFixture f;
    c.answer(f.prompts);
    EXPECT_FALSE(f.run(c.command));
    // Asserted because the lines below read the first entry.
    ASSERT_EQ(f.prompts.errors.size(), 1);
    // The titles contain a curly apostrophe, so they are decoded as UTF-8 before the comparison.
    EXPECT_TRUE(f.prompts.errors[0].startsWith(QString::fromUtf8(c.title) + ": "))
        << f.prompts.errors[0].toStdString();
    // The 2 is the length of ": ", so anything longer means the message after it is not empty.
    EXPECT_GT(f.prompts.errors[0].size(), QString::fromUtf8(c.title).size() + 2)
        << "the alert carries the error's message";
    f.expectUnchanged();
  }
}

TEST(DocumentSizeCommandsTest, TrimCropsToTheContentAndFitsTheView) {
  CommandFixture f(framedProject());
  f.prompts.trimAnswers.push_back(TrimOptions{});
  EXPECT_TRUE(f.run(&ProjectController::trim));
  EXPECT_EQ(f.prompts.asked, QStringList({"sheet: Trim"}));
  // The values the sheet opened with, not the answer: transparent pixels, with all four sides
  // chosen.
  EXPECT_EQ(f.prompts.trimStart,
            (TrimOptions{TrimBasedOn::transparentPixels, true, true, true, true, 0}));
  EXPECT_EQ(f.document().width, 3);
  EXPECT_EQ(f.document().height, 2);
  ASSERT_EQ(f.document().layers.size(), 1);
  // The layer moves by (−2, −1), which brings the content's top left from (2, 1) to the corner of
  // the smaller canvas.
  EXPECT_EQ(f.document().layers[0].transform.origin, QPointF(-2, -1));
  EXPECT_EQ(f.session->history().undoName(), "Trim");
  const CanvasViewport& view = f.session->viewport().viewport();
  // A 3 × 2 document would fit the 400 × 300 view at more than 100 times its size, so a zoom of 1
  // shows the cap.
  EXPECT_EQ(view.zoom, 1) << "fitted without enlarging";
  EXPECT_TRUE(view.followsFit);
  EXPECT_FALSE(f.isBusy());

  f.session->undoRedo().undo();
  EXPECT_EQ(f.document(), f.before);
}

TEST(DocumentSizeCommandsTest, ATrimThatFindsNothingToCutChangesNothing) {
  struct Case {
    const char* name;
    ProjectSnapshot project;
    TrimOptions options;
  };
  TrimOptions noSide;
  noSide.top = noSide.bottom = noSide.left = noSide.right = false;
  // Three ways to have nothing to cut: no visible pixel to measure, content bounds equal to the
  // canvas, and margins that exist but may not be removed.
  const Case cases[] = {
      {"no content", framedProject(true), TrimOptions{}},
      {"content up to every side", smallProject("Opaque"), TrimOptions{}},
      {"no side chosen", framedProject(), noSide},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CommandFixture f(c.project);
    f.prompts.trimAnswers.push_back(c.options);
    // The answer is ignored on purpose of the check: what counts is that nothing changes and no
    // alert appears.
    f.run(&ProjectController::trim);
    f.expectUnchanged();
    EXPECT_TRUE(f.prompts.errors.isEmpty());
  }
}

TEST(DocumentSizeCommandsTest, ImageSizeOpensWithTheDocumentsOwnValues) {
  CommandFixture f;
  // No answer is queued, so the sheet records its starting values and is then cancelled.
  f.run(&ProjectController::imageSize);
  ASSERT_TRUE(f.prompts.imageSizeStart);
  ImageSizeSheetStart expected;
  expected.width = 4;
  expected.height = 4;
  expected.resolution = 72;
  expected.lastResolution = 72;
  expected.locked = true;
  expected.resample = true;
  expected.unit = "Pixels";
  expected.sampling = LayerSampling::high;
  expected.units = QStringList({"Pixels", "Percent", "Inches", "Centimeters"});
  EXPECT_EQ(*f.prompts.imageSizeStart, expected);
}

TEST(DocumentSizeCommandsTest, CancellingLeavesEverythingAndEndsTheBusyState) {
  for (const auto& [name, command] : documentSizeCommands) {
    SCOPED_TRACE(name);
    // The framed project has margins to cut, so a trim that ran despite the cancel would change
    // the document.
    CommandFixture f(framedProject());
    EXPECT_FALSE(f.run(command));
    EXPECT_EQ(f.prompts.asked.size(), 1);
    f.expectUnchanged();
  }
}

TEST(DocumentSizeCommandsTest, TheCommandsNeedPromptsADocumentAndTheGuard) {
  for (const auto& [name, command] : documentSizeCommands) {
    SCOPED_TRACE(name);
    {
      CommandFixture f;
      f.controller.setPrompts(nullptr);
      bool becameBusy = false;
      // Listening for the signal catches a busy state that is taken and released again before the
      // command returns; isBusy() afterwards would miss it.
      QObject::connect(&f.session->busyState(), &BusyStateController::isProjectBusyChanged,
                       [&] { becameBusy = true; });
      EXPECT_FALSE(f.run(command));
      EXPECT_FALSE(becameBusy) << "without a window the guard is not even taken";
    }
    {
      CommandFixture f;
      f.session->projectSnapshots().clearDocument();
      EXPECT_FALSE(f.run(command));
      EXPECT_TRUE(f.prompts.asked.isEmpty());
      EXPECT_FALSE(f.isBusy());
    }
    {
      CommandFixture f;
      // The test holds the guard itself, as another running operation would.
      ASSERT_TRUE(f.controller.beginBusyOperation());
      // If canvas size ran all the same, this answer would widen the document from 4 to 8.
      f.prompts.canvasSizeAnswers.push_back(canvasOptions(8, 8));
      EXPECT_FALSE(f.run(command));
      EXPECT_TRUE(f.prompts.asked.isEmpty());
      EXPECT_TRUE(f.prompts.errors.isEmpty());
      EXPECT_EQ(f.document().width, 4);
      // The refused command must leave the guard to its holder, so the test releases it here.
      f.controller.endBusyOperation();
    }
  }
}

TEST(DocumentSizeCommandsTest, TheBusyStateCoversTheDialog) {
  CommandFixture f;
  // The sheet stays open until answerSheet, which lets the test look at the state in the middle of
  // a command.
  f.prompts.holdsSheets = true;
  f.prompts.canvasSizeAnswers.push_back(canvasOptions(5, 5));
  std::optional<bool> answer;
  // Called directly, because run() would wait for an end that cannot come while the sheet is held.
  // The optional tells "not answered yet" from an answer of false.
  f.controller.canvasSize([&](bool result) { answer = result; });
  EXPECT_TRUE(f.isBusy());
  EXPECT_FALSE(f.controller.canRunFileCommands());
  EXPECT_FALSE(f.run(&ProjectController::imageSize)) << "a second command is refused";
  // The refused command must not have opened a second sheet.
  EXPECT_EQ(f.prompts.asked, QStringList({"sheet: Canvas Size"}));

  f.prompts.answerSheet();
  // The callback may arrive through the event loop after the sheet closes, so the test waits
  // before it reads the answer.
  ASSERT_TRUE(waitUntil([&] { return answer.has_value(); }));
  EXPECT_TRUE(*answer);
  EXPECT_EQ(f.document().width, 5);
  EXPECT_FALSE(f.isBusy());
}

TEST(DocumentSizeCommandsTest, GridSettingsPreviewLiveAndKeepOnlyAConfirmedChoice) {
  struct Case {
    const char* name;
    bool confirms;
  };
  const Case cases[] = {{"cancel", false}, {"confirm", true}};
  // These values must differ from the session's initial ones, or the cancel case could not tell a
  // restored grid from a kept preview.
  LayoutGrid shownGrid{32, 4};
  GridAppearance shownAppearance;
  shownAppearance.preset = GridAppearance::Preset::cyan;
  shownAppearance.style = GridAppearance::Style::dots;
  shownAppearance.opacity = 80;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CommandFixture f;
    ToolSettingsController& tools = f.session->toolSettings();
    // Copies, not references, because the preview overwrites the controller's values while the
    // sheet is open.
    const LayoutGrid grid = tools.layoutGrid();
    const GridAppearance appearance = tools.gridAppearance();
    // The grid must start hidden; only then does finding it hidden at the end show that the
    // command put it back.
    ASSERT_FALSE(tools.showsGrid());
    f.prompts.holdsSheets = true;
    // The scripted sheet sends this preview as it opens, before any answer is given.
    f.prompts.gridPreviews = {{shownGrid, shownAppearance}};
    if (c.confirms)
      f.prompts.gridAnswers.push_back(std::pair(shownGrid, shownAppearance));
    std::optional<bool> answer;
    f.controller.gridSettings([&](bool result) { answer = result; });
    EXPECT_EQ(f.prompts.asked, QStringList({"sheet: Grid"}));
    EXPECT_TRUE(tools.showsGrid()) << "the grid shows while it is edited";
    EXPECT_EQ(tools.layoutGrid(), shownGrid);
    EXPECT_EQ(tools.gridAppearance(), shownAppearance);

    f.prompts.answerSheet();
    // Not waited for, unlike canvas size: the callback must have run by the time answerSheet
    // returns. An optional without a value equals neither true nor false, so a missing callback
    // fails too.
    ASSERT_EQ(answer, c.confirms);
    EXPECT_FALSE(tools.showsGrid());
    EXPECT_EQ(tools.layoutGrid(), c.confirms ? shownGrid : grid);
    EXPECT_EQ(tools.gridAppearance(), c.confirms ? shownAppearance : appearance);
    EXPECT_TRUE(f.session->history().past().isEmpty()) << "grid settings are not undoable";
    const LayoutGrid& kept = tools.layoutGrid();
    // Checked after a cancel as well, so the grid shown for the preview must not remain in the
    // stored settings.
    EXPECT_EQ(f.storedSetting("tool.grid").toString(), "false");
    // What is stored must agree with what the controller now holds: the preview's spacing of 32
    // after a confirm, the earlier one after a cancel.
    EXPECT_EQ(f.storedSetting("tool.gridSpacing").toInt(), kept.spacing);
    EXPECT_EQ(f.storedSetting("tool.gridSubdivisions").toInt(), kept.subdivisions);
    EXPECT_EQ(f.storedSetting("tool.gridStyle").toString(),
              c.confirms ? "Dots" : gridStyleName(appearance.style));
    EXPECT_EQ(f.storedSetting("tool.gridColor").toString(),
              c.confirms ? "Cyan" : gridPresetTitle(appearance.preset));
    EXPECT_EQ(f.storedSetting("tool.gridOpacity").toInt(), tools.gridAppearance().opacity);
    EXPECT_TRUE(f.storedSetting("tool.gridCustomColor").isValid());
  }
}

TEST(DocumentSizeCommandsTest, ConfirmingUnchangedGridSettingsStoresThemQuietly) {
  CommandFixture f;
  ToolSettingsController& tools = f.session->toolSettings();
  // The answer repeats the current values, so there is something to confirm but nothing to change.
  f.prompts.gridAnswers.push_back(std::pair(tools.layoutGrid(), tools.gridAppearance()));
  int changes = 0;
  QObject::connect(&tools, &ToolSettingsController::layoutGridChanged, [&] { ++changes; });
  QObject::connect(&tools, &ToolSettingsController::gridAppearanceChanged, [&] { ++changes; });
  EXPECT_TRUE(f.run(&ProjectController::gridSettings));
  EXPECT_EQ(changes, 0);
  // A missing key would read as 0, so a match with a spacing above 0 shows that the values were
  // written although no change was signalled.
  EXPECT_EQ(f.storedSetting("tool.gridSpacing").toInt(), tools.layoutGrid().spacing);
  EXPECT_EQ(f.storedSetting("tool.gridOpacity").toInt(), tools.gridAppearance().opacity);
}

TEST(DocumentSizeCommandsTest, GridSettingsNeedAWindowWithoutASheet) {
  CommandFixture f;
  ToolSettingsController& tools = f.session->toolSettings();
  // Stands for a window that already shows a sheet; the command must refuse instead of opening
  // another.
  f.prompts.sheetAttached = true;
  EXPECT_FALSE(f.run(&ProjectController::gridSettings));
  f.controller.setPrompts(nullptr);
  EXPECT_FALSE(f.run(&ProjectController::gridSettings));
  EXPECT_TRUE(f.prompts.asked.isEmpty());
  EXPECT_FALSE(tools.showsGrid());
  // The key is absent, not merely "false": a refused command must write nothing.
  EXPECT_FALSE(f.storedSetting("tool.grid").isValid());
}
