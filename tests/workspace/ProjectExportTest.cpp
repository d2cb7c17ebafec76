/*
 * Runs the export commands of a project controller with scripted prompts and checks the answer,
 * the questions asked, the files left on disk and the busy state. A test builds a snapshot, shows
 * it in a fixture, queues the user's answers and runs a command to its end. The queues must be
 * filled before the command starts, because a dialog or panel that finds no queued answer counts
 * as cancelled. Written files are decoded again to compare their size with the 4 × 4 canvas, so a
 * file with the right name but broken content fails too.
 */
#include "workspace/ProjectController.h"

#include "ProjectTestSupport.h"
#include "io/import/ImageSource.h"
#include "session/core/BusyStateController.h"
#include "session/import/ImportController.h"
#include "session/import/ProjectSnapshotController.h"
#include "session/layers/LayerSelectionController.h"
#include "support/EventLoopWait.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace velmora;
using namespace velmora::test;

namespace {

/// A layer record of `name` over an opaque 4 × 4 picture, or a transparent
/// one.
void addPixelLayer(ProjectSnapshot& s, int n, const QString& name, bool opaque = true) {
  // The record and the pictures are tied by projectID(n), so the same n must be used for both, and
  // later to select the layer.
  s.manifest.layers.append(pixelRecord(projectID(n), name));
  const QImage image = eightBitImage(4, 4, [opaque, n](int x, int y) {
    // The blue value tells layers apart: layer 3 gets 60 in every pixel. Red and green run 0, 50,
    // 100, 150 along x and y. The factors stay inside 8 bits for a 4 × 4 picture and n up to 12.
    return opaque ? Pixel8{std::uint8_t(x * 50), std::uint8_t(y * 50), std::uint8_t(n * 20), 255}
                  : Pixel8{0, 0, 0, 0};
  });
  s.images.insert(projectID(n),
                  {PixelImage(image), PixelImage(image), name, nullptr, std::nullopt});
}

/// Layers 1 "Sky", 2 "Sky", 3 "sky" (bottom to top) with pixels on a 4 × 4
/// canvas.
ProjectSnapshot skyProject() {
  // The three names differ at most in case, so exporting them together must number two of them.
  // The top layer goes first: layer 3 becomes "sky.png", layer 2 "Sky 2.png" and layer 1 "Sky
  // 3.png".
  ProjectSnapshot s;
  s.manifest = emptyManifest();
  addPixelLayer(s, 1, "Sky");
  addPixelLayer(s, 2, "Sky");
  addPixelLayer(s, 3, "sky");
  // Tests that select nothing export this layer, unless they set another active one.
  s.manifest.activeLayerID = projectID(1);
  return s;
}

/// One controller alone with scripted prompts and a folder to export into.
struct ExportFixture : LoneController {
  /// Shows `snapshot` as the project "Poster.tess", or as a document never
  /// saved.
  void show(const ProjectSnapshot& snapshot, bool saved = true) {
    // The URL just gives the document a name, from which the panels suggest "Poster.png". No
    // project file is written, so the folder holds nothing but what a test or an export puts
    // there.
    session->projectSnapshots().restoreSnapshot(snapshot,
                                                QUrl::fromLocalFile(dir.filePath("Poster.tess")));
    // The URL is taken away after the restore, which has just set it.
    if (!saved)
      session->setProjectURL(std::nullopt);
  }
  void select(std::initializer_list<int> layers) {
    // The numbers are those given to addPixelLayer. They end up in a set, so their order in the
    // call has no effect on the order of export.
    QSet<QUuid> ids;
    for (int n : layers)
      ids.insert(projectID(n));
    session->layerSelection().setSelectedLayerIDs(ids);
  }
  /// Runs a command to its end and gives its answer.
  template <typename Command> bool run(Command command) { return runToEnd(std::move(command)); }
  bool exportLayers() {
    // The controller takes layers and names from the session, so select() or the active layer must
    // be set before this call.
    return run([this](auto done) { controller.exportLayersAsPNG(done); });
  }
  // Folders are left out, which matters where a test puts a folder in the place of a PNG. The
  // order is case-sensitive, so "Sky 3.png" comes before "sky.png". A missing "out" gives an empty
  // list.
  QStringList files() const { return QDir(dir.filePath("out")).entryList(QDir::Files, QDir::Name); }
};

/// The size of the first picture of the file at `path` (of a PDF: its page
/// in points); invalid when it cannot be decoded.
QSize decodedSize(const QString& path) {
  QFile file(path);
  // peek leaves the read position at the start, so readAll below still returns the whole PDF. A
  // file that cannot be opened falls through to the image reader.
  if (file.open(QIODevice::ReadOnly) && file.peek(5) == "%PDF-") {
    // Matches just a page box that starts at 0 0 and has whole-number sides. "/MediaBox [0 0 4 4]"
    // gives 4 × 4; fractional sides would give the invalid size.
    const QRegularExpressionMatch page =
        QRegularExpression(R"(/MediaBox \[0 0 (\d+) (\d+)\])").match(file.readAll());
    return page.hasMatch() ? QSize(page.captured(1).toInt(), page.captured(2).toInt()) : QSize();
  }
  const std::unique_ptr<ImageSource> source = ImageSource::open(path);
  if (!source)
    return {};
  // A source can open and still fail to decode. The exception is turned into an invalid size, so
  // the caller's comparison fails instead of the test being torn down.
  try {
    return source->createImage(0).size();
  } catch (...) {
    return {};
  }
}

// Fills in the name alone, which is what the file name tests vary; the other fields keep their
// defaults.
ProjectLayerRecord named(const QString& name) {
  ProjectLayerRecord record;
  record.name = name;
  return record;
}

} // namespace

TEST(ExportFormatTest, NamesTypesAndExtensions) {
  struct Case {
    ExportFormat format;
    const char* name;
    const char* extension;
  };
  // The order of the rows matters, since the loop compares row i with entry i of allExportFormats.
  // A new format needs a row at the same position.
  const Case cases[] = {
      {ExportFormat::png, "PNG", "png"},
      {ExportFormat::jpeg, "JPEG", "jpg"},
      {ExportFormat::tiff, "TIFF", "tif"},
      {ExportFormat::pdf, "PDF", "pdf"},
      {ExportFormat::gif, "GIF", "gif"},
      {ExportFormat::exr, "EXR", "exr"},
      {ExportFormat::channelPack, "Channel Pack", "png"},
  };
  // Stops the test on a mismatch, because the loop would otherwise index allExportFormats past its
  // end.
  ASSERT_EQ(std::size(cases), allExportFormats.size());
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.name);
    EXPECT_EQ(allExportFormats[i], c.format) << "listed in declaration order";
    EXPECT_EQ(rawValue(c.format), c.name);
    EXPECT_EQ(exportFormatFromRawValue(c.name), c.format);
    EXPECT_EQ(exportFileExtension(c.format), c.extension);
  }
  // Channel packs are PNG files too, so the content type and the extension cannot tell the two
  // formats apart; the raw value does.
  EXPECT_EQ(exportContentType(ExportFormat::channelPack), exportContentType(ExportFormat::png));
  EXPECT_EQ(exportFormatFromRawValue("png"), std::nullopt) << "raw values are exact";
  EXPECT_EQ(exportFormatFromRawValue("ChannelPack"), std::nullopt);
}

TEST(ProjectExportTest, ExportPNGWritesTheFlattenedDocument) {
  ExportFixture f;
  f.show(skyProject());
  const QString target = f.dir.filePath("Flat.png");
  // Stands for the user choosing this path in the save panel. Without it the panel would count as
  // cancelled.
  f.prompts.exportLocations.push_back(target);
  EXPECT_TRUE(f.run([&](auto done) { f.controller.exportPNG(done); }));
  EXPECT_EQ(f.prompts.asked, QStringList({"export: Export PNG [Poster.png] (png)"}));
  EXPECT_EQ(decodedSize(target), QSize(4, 4));
  EXPECT_TRUE(f.prompts.errors.isEmpty());
  EXPECT_FALSE(f.isBusy());
}

TEST(ProjectExportTest, AnUnsavedDocumentSuggestsUntitled) {
  ExportFixture f;
  f.show(skyProject(), false);
  // No export location is queued, so the panel is cancelled and the command answers false.
  EXPECT_FALSE(f.run([&](auto done) { f.controller.exportPNG(done); }));
  EXPECT_EQ(f.prompts.asked, QStringList({"export: Export PNG [Untitled.png] (png)"}));
  EXPECT_FALSE(f.isBusy()) << "a cancelled panel ends the busy state";
}

TEST(ProjectExportTest, ExportAsWritesEachFormatAtTheCanvasSize) {
  ExportFixture f;
  // A copy is changed before it is shown; the controller sees the snapshot as it is at show().
  ProjectSnapshot project = skyProject();
  // A half-float layer makes the dialog offer EXR.
  const QImage deep = halfFloatImage(4, 4, [](int, int) { return PixelF{2, 0.5, 0.25, 1}; });
  // Adds the deep picture to layer 2 and leaves its 8-bit pictures in place, so the formats
  // without deep pixels still have something to draw from.
  project.images[projectID(2)].deep = PixelImage(deep);
  f.show(project);
  for (ExportFormat format : allExportFormats) {
    SCOPED_TRACE(rawValue(format).toStdString());
    // PNG and Channel Pack both give "out.png". Channel Pack comes last in the list, so its export
    // replaces the file the PNG round wrote.
    const QString target = f.dir.filePath("out." + exportFileExtension(format));
    // Cleared in each round so that index 0 is again the format dialog and index 1 the save panel.
    f.prompts.asked.clear();
    // One answer per prompt: the format for the dialog, then the path for the panel. Leaving out
    // either would cancel the export.
    f.prompts.sheetAnswers.push_back(format);
    f.prompts.exportLocations.push_back(target);
    EXPECT_TRUE(f.run([&](auto done) { f.controller.exportAs(std::nullopt, done); }));
    EXPECT_EQ(f.prompts.asked.value(1),
              QStringLiteral("export: Export %1 [Poster.%2] (%2)")
                  .arg(exportFormatTitle(format), exportFileExtension(format)));
    EXPECT_EQ(f.controller.lastExportFormat(), format);
    EXPECT_EQ(decodedSize(target), QSize(4, 4));
  }
  // Holds what the last dialog was given. It is asserted first because the next lines dereference
  // it.
  ASSERT_TRUE(f.prompts.sheetInput);
  EXPECT_TRUE(f.prompts.sheetInput->deepRaster);
  EXPECT_TRUE(f.prompts.sheetInput->hdrRaster);
  EXPECT_TRUE(f.prompts.errors.isEmpty()) << f.prompts.errors.join("\n").toStdString();
  EXPECT_FALSE(f.isBusy());
}

TEST(ProjectExportTest, ExportAsRemembersTheConfirmedFormatAndRendersWhatTheDocumentNeeds) {
  ExportFixture f;
  ProjectSnapshot project = skyProject();
  f.show(project);
  // The dialog gets an answer but the save panel gets none, so the command stops between the two.
  f.prompts.sheetAnswers.push_back(ExportFormat::tiff);
  EXPECT_FALSE(f.run([&](auto done) { f.controller.exportAs(std::nullopt, done); }))
      << "the save panel was cancelled";
  EXPECT_EQ(f.prompts.asked.value(0), "export as: PNG") << "a new tab starts on PNG";
  EXPECT_EQ(f.controller.lastExportFormat(), ExportFormat::tiff)
      << "confirming the dialog remembers the format even when the panel is cancelled";
  ASSERT_TRUE(f.prompts.sheetInput);
  EXPECT_FALSE(f.prompts.sheetInput->deepRaster);
  EXPECT_FALSE(f.prompts.sheetInput->hdrRaster);

  f.prompts.asked.clear();
  // Here the dialog has no answer left. JPEG is what it starts on, and since it was never
  // confirmed, TIFF stays the remembered format.
  EXPECT_FALSE(f.run([&](auto done) { f.controller.exportAs(ExportFormat::jpeg, done); }));
  EXPECT_EQ(f.prompts.asked, QStringList({"export as: JPEG"}))
      << "a cancelled dialog asks nothing more";
  EXPECT_EQ(f.controller.lastExportFormat(), ExportFormat::tiff);

  EXPECT_FALSE(f.isBusy());

  // A second fixture brings a new controller and new prompts, so the dialog input checked below
  // cannot be left over from the runs above.
  ExportFixture deep;
  project.images[projectID(1)].deep = PixelImage(sixteenBitImage(4, 4, noisyPixel16));
  deep.show(project);
  // The answer is ignored: with nothing queued the dialog is cancelled, and the test needs just
  // the input it was shown.
  deep.run([&](auto done) { deep.controller.exportAs(std::nullopt, done); });
  ASSERT_TRUE(deep.prompts.sheetInput);
  ASSERT_TRUE(deep.prompts.sheetInput->deepRaster);
  EXPECT_EQ(deep.prompts.sheetInput->deepRaster->kind(), ExportRasterKind::sixteenBit);
  EXPECT_FALSE(deep.prompts.sheetInput->hdrRaster) << "16-bit layers give no HDR raster";
}

TEST(ProjectExportTest, ExportAsWithoutPromptsDoesNothing) {
  ExportFixture f;
  f.show(skyProject());
  f.controller.setPrompts(nullptr);
  // With no dialog to ask there is no format to export, so the command must answer false and leave
  // no busy state behind.
  EXPECT_FALSE(f.run([&](auto done) { f.controller.exportAs(std::nullopt, done); }));
  EXPECT_FALSE(f.isBusy());
}

TEST(ProjectExportTest, FailuresAlertAndLeaveTheTargetAsItWas) {
  // The two flags pick the command and the way it fails; the title is the start of the expected
  // alert, which is more specific for the PNG command.
  struct Case {
    const char* name;
    bool exportAs;
    bool tooLarge;
    const char* title;
  };
  const Case cases[] = {
      {"PNG into a missing folder", false, false, "Couldn’t export PNG"},
      {"PNG of a canvas beyond the limits", false, true, "Couldn’t export PNG"},
      {"Export As into a missing folder", true, false, "Couldn’t export"},
      {"Export As of a canvas beyond the limits", true, true, "Couldn’t export"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ExportFixture f;
    ProjectSnapshot project = skyProject();
    if (c.tooLarge)
      project.manifest.width = 30001;
    f.show(project);
    // An existing file stays as it was; a target in a missing folder gets
    // nothing, not even a temporary file.
    const QString existing = f.dir.filePath("Kept.png");
    {
      QFile file(existing);
      ASSERT_TRUE(file.open(QIODevice::WriteOnly));
      file.write("old");
    }
    // Each failure gets the target that shows most. The oversized canvas aims at the existing
    // file, which must keep its "old" bytes; the other aims into a folder that does not exist and
    // must not be created.
    const QString target = c.tooLarge ? existing : f.dir.filePath("missing/Flat.png");
    f.prompts.exportLocations.push_back(target);
    // Used by Export As. The plain PNG command shows no format dialog, so for it this answer stays
    // in the queue.
    f.prompts.sheetAnswers.push_back(ExportFormat::png);
    const bool written = f.run([&](auto done) {
      if (c.exportAs)
        f.controller.exportAs(std::nullopt, done);
      else
        f.controller.exportPNG(done);
    });
    EXPECT_FALSE(written);
    // Asserted, since the next line reads errors[0]. Exactly one alert may appear per failed
    // command.
    ASSERT_EQ(f.prompts.errors.size(), 1);
    EXPECT_TRUE(f.prompts.errors[0].startsWith(QString(c.title) + ": "))
        << f.prompts.errors[0].toStdString();
    QFile kept(existing);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), "old");
    // Lists files and folders alike, so a "missing" folder made on the way or a leftover temporary
    // file would show up here.
    EXPECT_EQ(QDir(f.dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
              QStringList({"Kept.png"}));
    EXPECT_FALSE(f.isBusy());
  }
}

TEST(ProjectExportTest, CommandsAreRefusedWhileBusyOrWithoutADocument) {
  ExportFixture f;
  // The unary plus turns each lambda into a plain function pointer. Without it the three lambdas
  // have three different types and the list type could not be deduced.
  const auto commands = {
      +[](ProjectController& c, ProjectController::Done d) { c.exportPNG(d); },
      +[](ProjectController& c, ProjectController::Done d) { c.exportAs(std::nullopt, d); },
      +[](ProjectController& c, ProjectController::Done d) { c.exportLayersAsPNG(d); },
  };
  for (const auto& command : commands) {
    EXPECT_FALSE(f.run([&](auto done) { command(f.controller, done); })) << "no document";
  }
  f.show(skyProject());
  // Takes the guard as another running command would. The test holds it through the loop and must
  // give it back itself with endBusyOperation.
  ASSERT_TRUE(f.controller.beginBusyOperation());
  for (const auto& command : commands)
    EXPECT_FALSE(f.run([&](auto done) { command(f.controller, done); }));
  EXPECT_TRUE(f.prompts.asked.isEmpty()) << "refusals are silent";
  EXPECT_TRUE(f.isBusy()) << "a refused command leaves the other command's guard alone";
  f.controller.endBusyOperation();
}

TEST(ProjectExportTest, LayerFileNamesAreUniqueAndSafe) {
  struct Case {
    const char* name;
    QStringList layers;
    QStringList files;
  };
  // Each é takes two bytes in UTF-8, so the name is 600 bytes long while having 300 characters. A
  // limit counted in characters would let too long a file name through.
  const QString longName(300, u'é');
  const Case cases[] = {
      {"duplicates", {"Sky", "Sky", "Sky"}, {"Sky.png", "Sky 2.png", "Sky 3.png"}},
      {"case", {"sky", "Sky", "SKY 2"}, {"sky.png", "Sky 2.png", "SKY 2 2.png"}},
      {"separators", {"a/b:c", "/", "../x"}, {"a-b-c.png", "-.png", "Layer..-x.png"}},
      {"blank and dotted",
       {"   ", "", ".sketch", " \n.."},
       {"Layer.png", "Layer 2.png", "Layer.sketch.png", "Layer...png"}},
      {"control characters",
       {QString("a") + QChar(0) + "b", "tab\there"},
       {"a-b.png", "tab-here.png"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Carries the names already taken from one call to the next, which is what makes "Sky" become
    // "Sky 2". It starts empty for each case. The comparison ignores case: after "sky" and "Sky
    // 2", the layer "SKY 2" is taken as well and becomes "SKY 2 2".
    QSet<QString> used;
    QStringList files;
    for (const QString& layer : c.layers)
      files.append(ProjectController::layerFileName(named(layer), used));
    EXPECT_EQ(files, c.files);
  }
  QSet<QString> used;
  const QString first = ProjectController::layerFileName(named(longName), used);
  const QString second = ProjectController::layerFileName(named(longName), used);
  // The limit is checked on the whole name, with its extension and, for the second name, its
  // number.
  EXPECT_LE(first.toUtf8().size(), 255);
  EXPECT_LE(second.toUtf8().size(), 255);
  EXPECT_NE(first, second);
  // The name has to be shortened before the number is added; cutting afterwards could lose the "
  // 2" and make both names equal again.
  EXPECT_TRUE(second.endsWith(" 2.png"));
}

TEST(ProjectExportTest, SeveralLayersGoIntoTheChosenFolder) {
  ExportFixture f;
  ProjectSnapshot project = skyProject();
  addPixelLayer(project, 4, "Empty", false);
  // A name that looks like a path. The slashes become dashes and the leading dot gets "Layer" in
  // front, giving "Layer..-..-escape.png". The layer borrows the pictures of layer 1.
  project.manifest.layers.append(pixelRecord(projectID(5), "../../escape"));
  project.images.insert(projectID(5), project.images.value(projectID(1)));
  f.show(project);
  f.select({1, 2, 3, 4, 5});
  const QString out = f.dir.filePath("out");
  QDir().mkpath(out);
  f.prompts.exportFolders.push_back(out);
  EXPECT_TRUE(f.exportLayers());
  // The panel counts the five selected layers, the transparent one included. That one is found to
  // be empty later and yields a notice instead of a file, so four files remain.
  EXPECT_EQ(f.prompts.asked, QStringList({"folder: Export 5 Layers as PNGs / Choose a folder for "
                                          "the layers’ PNGs. / Export"}));
  // The top layer first: "../../escape", "Empty", "sky", "Sky", "Sky".
  EXPECT_EQ(f.files(), QStringList({"Layer..-..-escape.png", "Sky 2.png", "Sky 3.png", "sky.png"}));
  EXPECT_EQ(QDir(f.dir.path()).entryList(QDir::Files), QStringList()) << "nothing escapes";
  for (const QString& file : f.files())
    EXPECT_EQ(decodedSize(out + "/" + file), QSize(4, 4)) << file.toStdString();
  EXPECT_EQ(f.prompts.notices,
            QStringList({"“Empty” has nothing to export / A layer with no visible pixels, such "
                         "as an adjustment layer, isn’t saved as a PNG."}));
  EXPECT_FALSE(f.isBusy());
}

TEST(ProjectExportTest, ExistingFilesAreReplacedOnlyWhenTheUserAgrees) {
  for (bool replace : {false, true}) {
    SCOPED_TRACE(replace ? "Replace" : "Cancel");
    ExportFixture f;
    f.show(skyProject());
    f.select({1, 2, 3});
    const QString out = f.dir.filePath("out");
    QDir().mkpath(out);
    // Two of the three names this export will use are taken. One question covers both, and "Sky
    // 2.png" is not counted.
    for (const char* name : {"sky.png", "Sky 3.png"}) {
      QFile file(out + "/" + name);
      ASSERT_TRUE(file.open(QIODevice::WriteOnly));
      file.write("old");
    }
    f.prompts.exportFolders.push_back(out);
    f.prompts.replaceAnswers.push_back(replace);
    // The answer to the replace question is also the answer of the command here: agreeing writes
    // the files, refusing writes nothing.
    EXPECT_EQ(f.exportLayers(), replace);
    EXPECT_EQ(f.prompts.asked.value(1),
              "replace: 2 of these files already exist in “out”. Replace them?");
    EXPECT_EQ(f.files().size(), replace ? 3 : 2) << "Cancel writes none of the three";
    // The text "old" is no picture, so the size becomes valid just when the export has replaced
    // the file.
    EXPECT_EQ(decodedSize(out + "/sky.png").isValid(), replace);
    EXPECT_FALSE(f.isBusy());
  }
}

TEST(ProjectExportTest, OneLayerGoesThroughASavePanel) {
  ExportFixture f;
  ProjectSnapshot project = skyProject();
  LayerAdjustment invert;
  invert.kind = AdjustmentKind::invert;
  // The record gets no entry in the snapshot's images: an adjustment has no pixels of its own,
  // which is what leads to the notice further down.
  ProjectLayerRecord adjustment;
  adjustment.id = projectID(6);
  adjustment.name = "Invert";
  adjustment.transform = placedAt(4, 4);
  adjustment.adjustment = invert;
  project.manifest.layers.append(adjustment);
  f.show(project);
  f.select({});
  f.session->layerSelection().setActiveLayerID(projectID(3));
  // Cleared after the active layer is set, so the command finds an empty selection whatever the
  // call before did to it.
  f.session->layerSelection().setSelectedLayerIDs({});
  const QString target = f.dir.filePath("Chosen.png");
  f.prompts.exportLocations.push_back(target);
  EXPECT_TRUE(f.exportLayers());
  EXPECT_EQ(f.prompts.asked, QStringList({"export: Export Layer as PNG [sky.png] (png)"}))
      << "without a selection the active layer is exported";
  EXPECT_EQ(decodedSize(target), QSize(4, 4));

  // An adjustment layer alone: the panel first, then the notice.
  f.session->layerSelection().setActiveLayerID(projectID(6));
  f.session->layerSelection().setSelectedLayerIDs({});
  f.prompts.asked.clear();
  f.prompts.exportLocations.push_back(f.dir.filePath("Invert.png"));
  // A path was chosen, but nothing was written, so the answer is false. Compare the export of
  // several layers, where one empty layer among others still gives true.
  EXPECT_FALSE(f.exportLayers());
  EXPECT_EQ(f.prompts.asked, QStringList({"export: Export Layer as PNG [Invert.png] (png)"}));
  ASSERT_EQ(f.prompts.notices.size(), 1);
  EXPECT_TRUE(f.prompts.notices[0].startsWith("“Invert” has nothing to export"));
  EXPECT_FALSE(QFile::exists(f.dir.filePath("Invert.png")));
  EXPECT_FALSE(f.isBusy());
}

TEST(ProjectExportTest, AWriteErrorStopsTheLayerExport) {
  ExportFixture f;
  f.show(skyProject());
  f.select({1, 2, 3});
  const QString out = f.dir.filePath("out");
  // A folder cannot be replaced by a PNG, so the second write fails after "sky.png" is done.
  QDir().mkpath(out + "/Sky 2.png"); // a folder where the second file goes
  f.prompts.exportFolders.push_back(out);
  // Agrees to a replace question about the taken name, so that the export reaches the write.
  f.prompts.replaceAnswers.push_back(true);
  // True means that at least one file was written, not that the export was complete; the alert
  // reports the rest.
  EXPECT_TRUE(f.exportLayers()) << "the first file was written";
  EXPECT_EQ(f.files(), QStringList({"sky.png"}));
  EXPECT_FALSE(QFile::exists(out + "/Sky 3.png")) << "later layers are not exported";
  ASSERT_EQ(f.prompts.errors.size(), 1);
  EXPECT_TRUE(f.prompts.errors[0].startsWith("Couldn’t export layers: "));
  EXPECT_FALSE(f.isBusy());
}

TEST(ProjectExportTest, TheSessionHookRunsTheLayerExportWhileTheControllerLives) {
  std::shared_ptr<EditorSession> session = EditorSession::makeShared();
  // Declared outside the block so that the prompts outlive the controller that holds a pointer to
  // them.
  ScriptedPrompts prompts;
  {
    ProjectController controller(session);
    controller.setPrompts(&prompts);
    session->projectSnapshots().restoreSnapshot(skyProject(), QUrl());
    ASSERT_TRUE(session->imports().exportsLayers);
    // The hook takes no callback, so the test waits for the busy state to end instead. No location
    // is queued: the panel is cancelled, but the question is recorded.
    session->imports().exportsLayers();
    EXPECT_TRUE(waitUntil([&] { return !session->busyState().isProjectBusy(); }));
    EXPECT_EQ(prompts.asked, QStringList({"export: Export Layer as PNG [Sky.png] (png)"}));
  }
  // The session outlives the controller, so the hook must be empty again by now; a call through it
  // would otherwise reach a destroyed object.
  EXPECT_FALSE(session->imports().exportsLayers);
}

TEST(ProjectExportTest, ADestinationWithDotDotAfterALinkedFolderIsWrittenWhereTheKernelTakesIt) {
  // home/link leads to data/x, so home/link/../out is data/out; the text
  // with its ".." removed would name home/out instead.
  enum class Command { flat, oneLayer, layers };
  const struct {
    const char* name;
    Command command;
    QStringList written;
  } cases[] = {
      {"Export PNG", Command::flat, {"Flat.png"}},
      {"one layer", Command::oneLayer, {"Flat.png"}},
      {"layers into a folder", Command::layers, {"Sky 2.png", "Sky 3.png", "sky.png"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ExportFixture f;
    f.show(skyProject());
    QDir root(f.dir.path());
    // Both candidate folders exist, so a path resolved the wrong way would be written without an
    // error. The check that home/out stays empty is what catches it.
    ASSERT_TRUE(root.mkpath("home/out") && root.mkpath("data/x") && root.mkpath("data/out"));
    // The relative target is read from the folder of the link: from home, "../data/x" leads to
    // data/x.
    ASSERT_TRUE(QFile::link("../data/x", f.dir.filePath("home/link")));
    // The ".." has to reach the controller as it is, so the path must not be cleaned here.
    const QString given = f.dir.filePath("home/link/../out");
    bool done = false;
    switch (c.command) {
    case Command::flat:
      f.prompts.exportLocations.push_back(given + "/Flat.png");
      done = f.run([&](auto finished) { f.controller.exportPNG(finished); });
      break;
    case Command::oneLayer:
      // A single selected layer takes the save panel, so the file has the name chosen there and
      // not the layer's name.
      f.select({3});
      f.prompts.exportLocations.push_back(given + "/Flat.png");
      done = f.exportLayers();
      break;
    case Command::layers:
      f.select({1, 2, 3});
      f.prompts.exportFolders.push_back(given);
      done = f.exportLayers();
      break;
    }
    EXPECT_TRUE(done);
    EXPECT_TRUE(f.prompts.errors.isEmpty()) << f.prompts.errors.join("; ").toStdString();
    EXPECT_EQ(QDir(f.dir.filePath("data/out")).entryList(QDir::Files, QDir::Name), c.written);
    EXPECT_EQ(QDir(f.dir.filePath("home/out")).entryList(QDir::Files), QStringList());
    for (const QString& file : c.written)
      EXPECT_EQ(decodedSize(f.dir.filePath("data/out/" + file)), QSize(4, 4));
  }
}
