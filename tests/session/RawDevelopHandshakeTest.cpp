/*
 * Checks how a camera raw file passes through the develop dialog, first as a bare question and
 * answer, then as part of a whole import. developRaw opens the dialog with proposed settings and
 * keeps the caller waiting until completeRawDevelop answers with settings or with none.
 * importCameraRaw puts its checks before that exchange and the developing and placing after it,
 * and reports the end through a callback. That end comes by way of the event loop, so the tests
 * start an import, answer the dialog and then wait for the outcome to be finished.
 */
#include "io/ImageImportError.h"
#include "io/RawImporter.h"
#include "session/EditorSession.h"
#include "session/ImportController.h"

#include "SignalCounter.h"
#include "support/DNGTestFile.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace velmora;

namespace {

struct RawSession {
  EditorSession session;
  // Refers into the session above, so it must stay declared after it.
  ImportController& imports = session.imports();
  QTemporaryDir dir;

  QUrl write(const QString& name, const DNGTestFile& dng = DNGTestFile()) {
    const QString path = dir.filePath(name);
    // A failed write is reported here, but the URL is still returned and the test goes on.
    EXPECT_TRUE(dng.write(path));
    return QUrl::fromLocalFile(path);
  }

  /// Runs the event loop until `done` holds (at most 20 s).
  template <typename Done> void waitUntil(Done done) {
    // The limit turns a callback that never comes into a failed test instead of a hang.
    QDeadlineTimer deadline(20000);
    while (!done() && !deadline.hasExpired())
      QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    // A failed ASSERT leaves only this helper, not the test that called it.
    ASSERT_TRUE(done());
  }

  // What an import has reported so far. An empty failure is not proof of success: it is also empty
  // while the import runs and after a cancel, so read it together with finished and placed.
  struct Outcome {
    bool finished = false;
    std::optional<QString> failure;
    std::vector<ImportedImage> placed;
  };

  /// Starts the camera-raw route; the outcome fills in as it runs.
  std::shared_ptr<Outcome> importRaw(const QUrl& url, std::int64_t budget = 1'000'000'000) {
    // Both callbacks hold a share of the outcome, because they can run after this function has
    // returned.
    auto outcome = std::make_shared<Outcome>();
    imports.importCameraRaw(
        url, budget,
        [outcome](const ImportedImage& asset) {
          // Only notes the asset and answers with a fresh id, as if a layer had been made; no
          // document is involved.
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
  // The outer optional tells whether the callback has run, the inner one whether it brought
  // settings. A cancel is thus a set outer value with an empty inner one.
  std::optional<std::optional<RawDevelopSettings>> answer;
  s.imports.developRaw(url, [&](std::optional<RawDevelopSettings> a) { answer = a; });

  EXPECT_TRUE(s.imports.showsRawDevelop());
  EXPECT_EQ(shows.count(), 1);
  ASSERT_TRUE(s.imports.rawDevelop());
  EXPECT_EQ(s.imports.rawDevelop()->url, url);
  // The proposal must match what the importer reads from the file itself, here from the unequal
  // neutral values written above.
  EXPECT_EQ(s.imports.rawDevelop()->settings, *RawImporter::asShotSettings(url.toLocalFile()));
  EXPECT_FALSE(answer);

  RawDevelopSettings chosen = s.imports.rawDevelop()->settings;
  chosen.exposure = 0.5f;
  // The waiting caller is answered within this call, so no event loop is needed before the checks.
  // The dialog stays open because developing is expected to follow.
  s.imports.completeRawDevelop(chosen, true);
  ASSERT_TRUE(answer);
  EXPECT_EQ(*answer, chosen);
  EXPECT_TRUE(s.imports.rawImporting());
  EXPECT_TRUE(s.imports.rawOpensCameraRaw);
  EXPECT_TRUE(s.imports.showsRawDevelop()) << "the dialog shows progress while developing";
  EXPECT_FALSE(s.imports.rawContinuation);

  // A second answer finds no waiting caller and closes the dialog.
  s.imports.completeRawDevelop(chosen, false);
  // The first answer still stands, since the continuation was used up and the callback did not run
  // again.
  EXPECT_EQ(answer->has_value(), true);
  EXPECT_FALSE(s.imports.showsRawDevelop());
  EXPECT_FALSE(s.imports.rawImporting());
  EXPECT_FALSE(s.imports.rawDevelop());
}

TEST(RawDevelopHandshakeTest, UnopenableFileProposesTheFallbackAndCancelCloses) {
  RawSession s;
  const QString path = s.dir.filePath("broken.cr2");
  {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("not a raw file at all");
  }
  std::optional<std::optional<RawDevelopSettings>> answer;
  s.imports.developRaw(QUrl::fromLocalFile(path),
                       [&](std::optional<RawDevelopSettings> a) { answer = a; });
  ASSERT_TRUE(s.imports.rawDevelop());
  const RawDevelopSettings& proposed = s.imports.rawDevelop()->settings;
  EXPECT_EQ(proposed, RawDevelopSettings::fallback());
  EXPECT_EQ(proposed.temperature, 5000);
  EXPECT_EQ(proposed.tint, 0);
  EXPECT_EQ(proposed.boost, 1);
  EXPECT_FALSE(proposed.supportsNoiseReduction || proposed.supportsLensCorrection ||
               proposed.supportsHighlightRecovery);

  // The flag asks for Camera Raw afterwards, but without settings nothing gets developed, so it
  // must not stick.
  s.imports.completeRawDevelop(std::nullopt, true);
  ASSERT_TRUE(answer);
  // The callback has run, as the line above shows, and what it brought is empty: a cancel.
  EXPECT_FALSE(*answer);
  EXPECT_FALSE(s.imports.rawOpensCameraRaw) << "no filter without settings";
  EXPECT_FALSE(s.imports.showsRawDevelop());
  EXPECT_FALSE(s.imports.rawDevelop());
}

TEST(RawDevelopHandshakeTest, ClosingTheDialogEmptiesTheQueueCache) {
  RawSession s;
  const QUrl url = s.write("cached.dng");
  auto& queue = RawImporter::Queue::shared();
  // Waiting for this preview's result fills the cache of the shared queue, so that there is
  // something for the closing to empty.
  ASSERT_FALSE(queue.preview(url.toLocalFile(), RawDevelopSettings::fallback()).result().isNull());
  ASSERT_EQ(queue.cachedFile().result(), url.toLocalFile());
  s.imports.closeRawDevelopSheet();
  // The cache is emptied some time after the call returns, hence the polling.
  s.waitUntil([&] { return !queue.cachedFile().result().has_value(); });
}

TEST(RawImportRouteTest, ConfirmedDevelopPlacesADeepLayerAndClosesTheDialog) {
  RawSession s;
  const QUrl url = s.write("IMG_0001.dng");
  auto outcome = s.importRaw(url);
  ASSERT_TRUE(s.imports.showsRawDevelop());
  // The true asks for Camera Raw after the import. On success that wish moves from
  // rawOpensCameraRaw to cameraRawAfterImport, as checked below.
  s.imports.completeRawDevelop(s.imports.rawDevelop()->settings, true);
  s.waitUntil([&] { return outcome->finished; });

  EXPECT_FALSE(outcome->failure);
  ASSERT_EQ(outcome->placed.size(), 1u);
  const ImportedImage& asset = outcome->placed.front();
  // The file name without its extension becomes the asset's name.
  EXPECT_EQ(asset.name, "IMG_0001");
  ASSERT_TRUE(asset.deep);
  EXPECT_EQ(asset.deep->format(), QImage::Format_RGBA64_Premultiplied);
  EXPECT_EQ(asset.image.width(), 32);
  EXPECT_TRUE(s.imports.cameraRawAfterImport);
  EXPECT_FALSE(s.imports.rawOpensCameraRaw);
  EXPECT_FALSE(s.imports.showsRawDevelop());
  EXPECT_FALSE(s.imports.rawImporting());
}

TEST(RawImportRouteTest, RefusedFilesNeverShowTheDialog) {
  RawSession s;
  DNGTestFile wide;
  // One past the side limit of 30000. The file has only 30001 × 24 = 720,024 pixels, far below its
  // budget of 1,000,000,000, so the side alone refuses it.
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
    // What the import may still use up. The last case gives 32 × 32 - 1 = 1023, one less than the
    // normal file needs.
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
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto outcome = s.importRaw(c.url, c.budget);
    // Checked before the event loop runs, and no test code answers a dialog here: the import must
    // come to its end without one.
    EXPECT_FALSE(s.imports.showsRawDevelop());
    s.waitUntil([&] { return outcome->finished; });
    // The message starts with the file's name, so that a failure can be matched to its file.
    EXPECT_EQ(outcome->failure, c.file + ": " + c.expected.message());
    EXPECT_TRUE(outcome->placed.empty());
  }
}

TEST(RawImportRouteTest, CancelSkipsSilentlyAndAFailedDevelopIsReported) {
  RawSession s;
  auto cancelled = s.importRaw(s.write("cancelled.dng"));
  s.imports.completeRawDevelop(std::nullopt, false);
  s.waitUntil([&] { return cancelled->finished; });
  // A cancel is the user's choice and no error, so the import ends without a message.
  EXPECT_FALSE(cancelled->failure);
  EXPECT_TRUE(cancelled->placed.empty());

  DNGTestFile dng;
  dng.width = 256;
  dng.height = 256;
  const QUrl cut = s.write("cut.dng", dng);
  // Cuts the pixel data but leaves the headers readable. The dialog therefore still opens, and the
  // failure comes only while developing.
  ASSERT_TRUE(truncateDNGStrip(cut.toLocalFile()));
  auto failed = s.importRaw(cut);
  ASSERT_TRUE(s.imports.showsRawDevelop());
  s.imports.completeRawDevelop(s.imports.rawDevelop()->settings, true);
  s.waitUntil([&] { return failed->finished; });
  EXPECT_EQ(failed->failure, "cut.dng: " + ImageImportError::unreadable().message());
  EXPECT_TRUE(failed->placed.empty());
  EXPECT_FALSE(s.imports.showsRawDevelop());
  EXPECT_FALSE(s.imports.rawImporting());
  // Camera Raw was asked for, but with no layer placed the wish must not be carried over.
  EXPECT_FALSE(s.imports.cameraRawAfterImport);
}
