/*
 * Drives the import controller through its two questions to the user, how to develop a camera-raw
 * file and whether to convert a Photoshop file, with the test playing the user. One fixture owns
 * the session and a temporary folder, writes the input files there and starts either a whole
 * import request or just the camera-raw route. A test then waits for the question, answers it or
 * ends the imports, and checks what the waiting caller received and which controller flags were
 * reset. Answers must come after the question is open. Work that finishes later is awaited by
 * running the event loop until a condition holds.
 */
#include "io/import/ImageImportError.h"
#include "io/raw/RawImporter.h"
#include "session/adjustments/AdjustmentEditController.h"
#include "session/adjustments/FilterController.h"
#include "session/adjustments/FilterEdit.h"
#include "session/core/EditorSession.h"
#include "session/history/UndoController.h"
#include "session/import/ImportController.h"
#include "session/layers/LayerSelectionController.h"

#include "session/SignalCounter.h"
#include "support/DNGTestFile.h"
#include "support/EventLoopWait.h"

#include <QCoreApplication>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace velmora;

namespace {

// Members initialise in declaration order, so session must stay above imports, which binds to it.
// Destruction runs in reverse: the temporary folder goes first, then the session.
struct RawSession {
  EditorSession session;
  ImportController& imports = session.imports();
  QTemporaryDir dir;

  // A failed write is recorded by EXPECT_TRUE but does not stop the test, so the URL may then name
  // a missing or incomplete file.
  QUrl write(const QString& name, const DNGTestFile& dng = DNGTestFile()) {
    const QString path = dir.filePath(name);
    EXPECT_TRUE(dng.write(path));
    return QUrl::fromLocalFile(path);
  }

  // The file name matters beyond the path: an imported layer is named after it without the suffix,
  // so "after.png" becomes the layer "after".
  QUrl png(const QString& name) {
    QImage image(6, 4, QImage::Format_RGBA8888);
    image.fill(Qt::darkCyan);
    const QString path = dir.filePath(name);
    EXPECT_TRUE(image.save(path));
    return QUrl::fromLocalFile(path);
  }

  // Names come in document order, with a newly imported layer last. Without a document the list is
  // empty, so a comparison fails cleanly instead of dereferencing null.
  QStringList layerNames() const {
    QStringList names;
    if (session.document())
      for (const ImageLayer& layer : session.document()->layers)
        names.append(layer.name);
    return names;
  }

  /// Imports `urls` as one request; the flag turns true once it is done.
  std::shared_ptr<bool> startImport(const QList<QUrl>& urls) {
    // The callback holds its own reference to the flag, so the flag stays valid for the test even
    // when the session is destroyed before the request ends.
    auto done = std::make_shared<bool>(false);
    imports.importImages(urls, std::nullopt, [done] { *done = true; });
    return done;
  }

  // Once finished is true, the other two fields tell the endings apart: a placed image and no
  // failure is success, a failure text is an error, and neither of them is a cancel.
  struct Outcome {
    bool finished = false;
    std::optional<QString> failure;
    std::vector<ImportedImage> placed;
  };

  /// Starts the camera-raw route; the outcome fills in as it runs.
  std::shared_ptr<Outcome> importRaw(const QUrl& url, std::int64_t budget = 1'000'000'000) {
    // Both callbacks share ownership of the outcome. The placing callback only records the image
    // and returns a fresh ID, so this route runs without adding a layer to a document.
    auto outcome = std::make_shared<Outcome>();
    imports.importCameraRaw(
        url, budget,
        [outcome](const ImportedImage& asset) {
          outcome->placed.push_back(asset);
          return std::optional<QUuid>(QUuid::createUuid());
        },
        [outcome](std::optional<QString> failure) {
          outcome->finished = true;
          outcome->failure = std::move(failure);
        });
    return outcome;
  }
};

} // namespace

TEST(RawDevelopHandshakeTest, ProposesAsShotValuesAndAnswersTheConfirmedSettings) {
  RawSession s;
  DNGTestFile dng;
  dng.asShotNeutral = {0.5f, 1.0f, 0.75f};
  const QUrl url = s.write("shot.dng", dng);
  SignalCounter shows(&s.imports, &ImportController::showsRawDevelopChanged);
  // The outer optional tells whether the callback ran at all; the inner one is empty when the user
  // cancelled. A single optional could not separate "not answered yet" from "cancelled".
  std::optional<std::optional<RawDevelopSettings>> answer;
  s.imports.developRaw(url, [&](std::optional<RawDevelopSettings> a) { answer = a; });

  EXPECT_TRUE(s.imports.showsRawDevelop());
  EXPECT_EQ(shows.count(), 1);
  ASSERT_TRUE(s.imports.rawDevelop());
  EXPECT_EQ(s.imports.rawDevelop()->url, url);
  EXPECT_EQ(s.imports.rawDevelop()->settings, *RawImporter::asShotSettings(url.toLocalFile()));
  EXPECT_FALSE(answer);

  RawDevelopSettings chosen = s.imports.rawDevelop()->settings;
  // The answer is made to differ from the proposal, so the check below proves that the confirmed
  // settings reach the caller and not the proposed ones.
  chosen.exposure = 0.5f;
  s.imports.completeRawDevelop(chosen, true);
  ASSERT_TRUE(answer);
  EXPECT_EQ(*answer, chosen);
  EXPECT_TRUE(s.imports.rawImporting());
  EXPECT_TRUE(s.imports.rawOpensCameraRaw);
  EXPECT_TRUE(s.imports.showsRawDevelop()) << "the dialog shows progress while developing";
  EXPECT_FALSE(s.imports.rawContinuation);

  // A second answer finds no waiting caller and closes the dialog.
  s.imports.completeRawDevelop(chosen, false);
  EXPECT_EQ(answer->has_value(), true);
  EXPECT_FALSE(s.imports.showsRawDevelop());
  EXPECT_FALSE(s.imports.rawImporting());
  EXPECT_FALSE(s.imports.rawDevelop());
}

TEST(RawDevelopHandshakeTest, UnopenableFileProposesTheFallbackAndCancelCloses) {
  RawSession s;
  const QString path = s.dir.filePath("broken.cr2");
  {
    // The inner scope closes the file, which flushes its bytes to disk before the controller reads
    // it.
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("not a raw file at all");
  }
  std::optional<std::optional<RawDevelopSettings>> answer;
  s.imports.developRaw(QUrl::fromLocalFile(path),
                       [&](std::optional<RawDevelopSettings> a) { answer = a; });
  ASSERT_TRUE(s.imports.rawDevelop());
  // This refers to settings held by the open proposal, so it must not be read after
  // completeRawDevelop below, which clears the proposal.
  const RawDevelopSettings& proposed = s.imports.rawDevelop()->settings;
  EXPECT_EQ(proposed, RawDevelopSettings::fallback());
  EXPECT_EQ(proposed.temperature, 5000);
  EXPECT_EQ(proposed.tint, 0);
  EXPECT_EQ(proposed.boost, 1);
  EXPECT_FALSE(proposed.supportsNoiseReduction || proposed.supportsLensCorrection ||
               proposed.supportsHighlightRecovery);

  // The second argument asks for the filter although there are no settings; the cancel has to win
  // over it.
  s.imports.completeRawDevelop(std::nullopt, true);
  ASSERT_TRUE(answer);
  EXPECT_FALSE(*answer);
  EXPECT_FALSE(s.imports.rawOpensCameraRaw) << "no filter without settings";
  EXPECT_FALSE(s.imports.showsRawDevelop());
  EXPECT_FALSE(s.imports.rawDevelop());
}

TEST(RawDevelopHandshakeTest, ClosingTheDialogEmptiesTheQueueCache) {
  RawSession s;
  const QUrl url = s.write("cached.dng");
  auto& queue = RawImporter::Queue::shared();
  // The preview is what puts the file in the cache, so its result is taken before the cache is
  // checked. The queue is shared rather than owned by this session.
  ASSERT_FALSE(queue.preview(url.toLocalFile(), RawDevelopSettings::fallback()).result().isNull());
  ASSERT_EQ(queue.cachedFile().result(), url.toLocalFile());
  s.imports.closeRawDevelopSheet();
  // The cache may still hold the file when closeRawDevelopSheet returns, so this polls instead of
  // checking once.
  waitUntil([&] { return !queue.cachedFile().result().has_value(); });
}

TEST(RawImportRouteTest, ConfirmedDevelopPlacesADeepLayerAndClosesTheDialog) {
  RawSession s;
  const QUrl url = s.write("IMG_0001.dng");
  auto outcome = s.importRaw(url);
  ASSERT_TRUE(s.imports.showsRawDevelop());
  s.imports.completeRawDevelop(s.imports.rawDevelop()->settings, true);
  waitUntil([&] { return outcome->finished; });

  EXPECT_FALSE(outcome->failure);
  ASSERT_EQ(outcome->placed.size(), 1u);
  const ImportedImage& asset = outcome->placed.front();
  EXPECT_EQ(asset.name, "IMG_0001");
  ASSERT_TRUE(asset.deep);
  // This format stores 16 bits per channel, so it shows that the developed image kept more than
  // 8-bit depth.
  EXPECT_EQ(asset.deep->format(), QImage::Format_RGBA64_Premultiplied);
  EXPECT_EQ(asset.image.width(), 32);
  // On this route the wish for the filter is only recorded and stays set. A full import request
  // uses it up, as the request tests below check.
  EXPECT_TRUE(s.imports.cameraRawAfterImport);
  EXPECT_FALSE(s.imports.rawOpensCameraRaw);
  EXPECT_FALSE(s.imports.showsRawDevelop());
  EXPECT_FALSE(s.imports.rawImporting());
}

TEST(RawImportRouteTest, RefusedFilesNeverShowTheDialog) {
  RawSession s;
  DNGTestFile wide;
  // 30001 × 24 is 720,024 pixels, far below the budget of 1,000,000,000 used for this file, so
  // only the limit on a side can refuse it. The normal file has the opposite problem: its 32 × 32
  // = 1024 pixels exceed a budget of 1023 by one.
  wide.width = 30001;
  wide.height = 24;
  const QUrl tooWide = s.write("wide.dng", wide);
  const QUrl normal = s.write("normal.dng");
  const QString garbage = s.dir.filePath("garbage.nef");
  {
    QFile f(garbage);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(2048, 'x'));
  }
  struct Case {
    const char* name;
    QUrl url;
    std::int64_t budget;
    ImageImportError expected;
    QString file;
  } cases[] = {
      {"no size in the headers", QUrl::fromLocalFile(garbage), 1'000'000,
       ImageImportError::unreadable(), "garbage.nef"},
      {"a side over 30000", tooWide, 1'000'000'000, ImageImportError::tooLarge(), "wide.dng"},
      {"over the remaining budget", normal, 32 * 32 - 1, ImageImportError::tooLarge(),
       "normal.dng"},
  };
  // The cases share one session, so each also relies on the previous refusal having left no dialog
  // open.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto outcome = s.importRaw(c.url, c.budget);
    EXPECT_FALSE(s.imports.showsRawDevelop());
    waitUntil([&] { return outcome->finished; });
    EXPECT_EQ(outcome->failure, c.file + ": " + c.expected.message());
    EXPECT_TRUE(outcome->placed.empty());
  }
}

TEST(RawImportRouteTest, CancelSkipsSilentlyAndAFailedDevelopIsReported) {
  RawSession s;
  auto cancelled = s.importRaw(s.write("cancelled.dng"));
  s.imports.completeRawDevelop(std::nullopt, false);
  waitUntil([&] { return cancelled->finished; });
  EXPECT_FALSE(cancelled->failure);
  EXPECT_TRUE(cancelled->placed.empty());

  DNGTestFile dng;
  dng.width = 256;
  dng.height = 256;
  const QUrl cut = s.write("cut.dng", dng);
  // The cut leaves the headers readable, so the dialog still opens and the failure appears only
  // once the confirmed develop runs.
  ASSERT_TRUE(truncateDNGStrip(cut.toLocalFile()));
  auto failed = s.importRaw(cut);
  ASSERT_TRUE(s.imports.showsRawDevelop());
  s.imports.completeRawDevelop(s.imports.rawDevelop()->settings, true);
  waitUntil([&] { return failed->finished; });
  EXPECT_EQ(failed->failure, "cut.dng: " + ImageImportError::unreadable().message());
  EXPECT_TRUE(failed->placed.empty());
  EXPECT_FALSE(s.imports.showsRawDevelop());
  EXPECT_FALSE(s.imports.rawImporting());
  EXPECT_FALSE(s.imports.cameraRawAfterImport);
}

// ---- The develop question inside an import request ----

TEST(RawImportRequestTest, CancelSkipsTheFileAndTheRequestGoesOn) {
  RawSession s;
  auto done = s.startImport({s.write("skipped.dng"), s.png("after.png")});
  // Inside a request the dialog opens some time after startImport returns, so it must be awaited
  // before answering. The direct route above has it open as soon as the call returns.
  waitUntil([&] { return s.imports.showsRawDevelop(); });
  EXPECT_FALSE(s.session.isIdle()) << "the import waits for the answer";
  s.imports.completeRawDevelop(std::nullopt, false);
  waitUntil([&] { return *done && s.session.isIdle(); });
  EXPECT_EQ(s.layerNames(), QStringList({"after"}));
  EXPECT_FALSE(s.imports.importError()) << "a cancel is no failure";
}

TEST(RawImportRequestTest, ImportPlacesTheDevelopedLayerAsOneUndoStep) {
  struct Case {
    const char* name;
    bool opensCameraRaw;
  };
  for (const Case c : {Case{"Import", false}, Case{"Camera Raw…", true}}) {
    SCOPED_TRACE(c.name);
    RawSession s;
    s.imports.newCanvas(64, 64, true, Qt::white, 72);
    // Counted after the canvas is made, so the later steps + 1 covers the import alone.
    const int steps = int(s.session.history().past().size());
    auto done = s.startImport({s.write("IMG_0002.dng")});
    waitUntil([&] { return s.imports.showsRawDevelop(); });
    s.imports.completeRawDevelop(s.imports.rawDevelop()->settings, c.opensCameraRaw);
    EXPECT_TRUE(s.imports.rawImporting());
    waitUntil([&] { return *done && s.session.isIdle(); });
    EXPECT_FALSE(s.imports.showsRawDevelop());
    EXPECT_EQ(s.layerNames(), QStringList({"Background", "IMG_0002"}));
    EXPECT_EQ(int(s.session.history().past().size()), steps + 1);
    EXPECT_EQ(s.session.history().undoName(), "Import");
    // The new layer is active either way; "Camera Raw…" also asked for the
    // camera-raw filter, which makes it active after the whole request.
    EXPECT_EQ(s.session.layerSelection().activeLayerID(), s.session.document()->layers.back().id);
    EXPECT_FALSE(s.imports.cameraRawAfterImport);
    // "Camera Raw…" then opens the filter on that layer.
    const std::shared_ptr<FilterEdit>& edit = s.session.adjustmentEdits().filterEdit();
    EXPECT_EQ(edit != nullptr, c.opensCameraRaw);
    if (edit) {
      EXPECT_EQ(edit->kind, FilterKind::cameraRaw);
      EXPECT_EQ(edit->layerID, s.session.document()->layers.back().id);
      // The filter edit is closed before undoing, so in both cases the undo starts with no edit
      // open and takes back the import.
      s.session.filters().cancelFilterEdit();
    }
    s.session.undoRedo().undo();
    EXPECT_EQ(s.layerNames(), QStringList({"Background"}));
  }
}

TEST(RawImportRequestTest, EndingImportsAnswersTheQuestionAndDropsTheRest) {
  RawSession s;
  // No fill colour is given here, and the first layer is called "Layer 1"; the white canvas in the
  // test above starts with "Background".
  s.imports.newCanvas(20, 20, true, std::nullopt, 72);
  auto first = s.startImport({s.png("before.png"), s.write("asked.dng"), s.png("never.png")});
  auto queued = s.startImport({s.png("queued.png")});
  waitUntil([&] { return s.imports.showsRawDevelop(); });
  // Created after the dialog has opened, so the single change it counts is the closing.
  SignalCounter closes(&s.imports, &ImportController::showsRawDevelopChanged);

  s.imports.endImports();
  EXPECT_FALSE(s.imports.rawContinuation) << "the question was answered";
  EXPECT_FALSE(s.imports.showsRawDevelop());
  EXPECT_EQ(closes.count(), 1);
  EXPECT_TRUE(s.imports.pendingImports().isEmpty());
  // Both flags must turn true even though never.png and the whole second request are dropped:
  // ending imports still reports completion to each caller.
  waitUntil([&] { return *first && *queued && s.session.isIdle(); });
  EXPECT_EQ(s.layerNames(), QStringList({"Layer 1", "before"}));
  EXPECT_FALSE(s.imports.importError());
  // Undo and further imports work again.
  EXPECT_TRUE(s.session.undoRedo().canUndo());
  auto again = s.startImport({s.png("again.png")});
  waitUntil([&] { return *again; });
  EXPECT_EQ(s.layerNames(), QStringList({"Layer 1", "before", "again"}));
}

TEST(RawImportRequestTest, EndingImportsLetsADevelopUnderWayFinish) {
  RawSession s;
  auto done = s.startImport({s.write("developing.dng"), s.png("never.png")});
  waitUntil([&] { return s.imports.showsRawDevelop(); });
  s.imports.completeRawDevelop(s.imports.rawDevelop()->settings, false);
  // Ending imports declines a question that is still open. Here it is already answered, so the
  // running develop completes and places its layer, while never.png is dropped.
  EXPECT_FALSE(s.imports.waitsForAnswer()) << "the dialog only shows the develop";
  s.imports.endImports();
  EXPECT_TRUE(s.imports.rawImporting());
  waitUntil([&] { return *done && s.session.isIdle(); });
  EXPECT_EQ(s.layerNames(), QStringList({"developing"}));
  EXPECT_FALSE(s.imports.showsRawDevelop());
}

TEST(RawImportRequestTest, ASessionGoneWhileItAsksLeavesNothingBehind) {
  // Held by pointer so that the session can be destroyed in the middle of the test, while the
  // question is open.
  auto s = std::make_unique<RawSession>();
  auto done = s->startImport({s->write("orphan.dng")});
  waitUntil([&] { return s->imports.showsRawDevelop(); });
  s.reset();
  // Nothing may run on the session after it went.
  runEventsFor(50);
  EXPECT_FALSE(*done);
}

// ---- The Photoshop conversion handshake ----

TEST(PSDConversionHandshakeTest, TheAnswerReachesTheWaitingReadOnce) {
  RawSession s;
  const QList<PSDConversion> notes = {PSDConversion{QUuid::createUuid(), "Text", "rasterised"}};
  std::vector<bool> answers;
  // Answers are collected in a list rather than a flag, so a second call would show up as an extra
  // entry.
  const auto record = [&](bool proceed) { answers.push_back(proceed); };

  s.imports.requestPSDConversion("Convert “a.psd”?", "Convert");
  EXPECT_TRUE(s.imports.showsConversionSheet());
  ASSERT_TRUE(s.imports.conversionRequest());
  EXPECT_TRUE(s.imports.conversionRequest()->isReading);
  s.imports.finishPSDReading(notes, record);
  EXPECT_TRUE(answers.empty()) << "the read waits for the user";
  EXPECT_TRUE(s.imports.waitsForAnswer());
  EXPECT_FALSE(s.imports.conversionRequest()->isReading);
  EXPECT_EQ(s.imports.conversionRequest()->conversions, notes);
  s.imports.answerPSDConversion(true);
  // The first answer used up the waiting callback. If this one got through as well, the list would
  // be {true, false}.
  s.imports.answerPSDConversion(false);
  EXPECT_EQ(answers, std::vector<bool>({true}));
  EXPECT_FALSE(s.imports.showsConversionSheet());
  EXPECT_FALSE(s.imports.conversionRequest());

  // Nothing to convert: on at once, without asking.
  answers.clear();
  s.imports.requestPSDConversion("Convert “b.psd”?", "Convert");
  s.imports.finishPSDReading({}, record);
  EXPECT_EQ(answers, std::vector<bool>({true}));
  EXPECT_FALSE(s.imports.showsConversionSheet());

  // Cancelled while still reading: the read's end answers false.
  answers.clear();
  s.imports.requestPSDConversion("Convert “c.psd”?", "Convert");
  // No read is waiting yet, so there is nobody to answer. The cancel is remembered in
  // conversionCancelled, and finishPSDReading then answers false despite the notes it brings.
  s.imports.answerPSDConversion(false);
  EXPECT_TRUE(s.imports.conversionCancelled);
  s.imports.finishPSDReading(notes, record);
  EXPECT_EQ(answers, std::vector<bool>({false}));
  EXPECT_FALSE(s.imports.conversionContinuation);
}

TEST(PSDConversionHandshakeTest, EndingImportsDeclinesAWaitingConversion) {
  RawSession s;
  std::optional<bool> answer;
  s.imports.requestPSDConversion("Convert?", "Convert");
  s.imports.finishPSDReading({PSDConversion{QUuid::createUuid(), "Layer", "dropped"}},
                             [&](bool proceed) { answer = proceed; });
  ASSERT_FALSE(answer);
  s.imports.endImports();
  // The callback has run by the time endImports returns, so no waiting is needed.
  EXPECT_EQ(answer, false);
  EXPECT_FALSE(s.imports.waitsForAnswer());
  EXPECT_TRUE(s.session.isIdle());
}

TEST(PSDConversionHandshakeTest, ARefusedPhotoshopFileClosesTheSheetAndFails) {
  RawSession s;
  const QString path = s.dir.filePath("layers.psd");
  {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The explicit length of 6 is needed because the literal contains a zero byte; without it the
    // array would end after the four letters. With the 64 zeros the file has 70 bytes.
    f.write(QByteArray("8BPS\x00\x01", 6) + QByteArray(64, '\0'));
  }
  auto done = s.startImport({QUrl::fromLocalFile(path)});
  waitUntil([&] { return *done; });
  EXPECT_FALSE(s.imports.showsConversionSheet());
  EXPECT_FALSE(s.imports.waitsForAnswer());
  ASSERT_TRUE(s.imports.importError());
  // A header of 0 × 0 pixels is outside the side limit, and the line says so.
  EXPECT_EQ(*s.imports.importError(), "layers.psd: " + ImageImportError::sideLimit(0, 0).message());
}
