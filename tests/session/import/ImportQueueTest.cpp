/*
 * Drives picture import through an editor session and checks what ends up in the document, the
 * undo history and the error text. Each test builds an ImportSession, writes small files into its
 * temporary folder and hands their URLs to the import controller. Importing through the queue is
 * asynchronous, so the tests spin the event loop until the completion callback runs before they
 * look at the session. The placement tests skip the queue and call the placing step directly. A
 * few tests change process-wide state (the pixel budget, the default locale, TMPDIR) and put it
 * back at the end.
 */
#include "io/import/ImageImportError.h"
#include "io/import/ImageImporter.h"
#include "model/pixels/DocumentPixelBudget.h"
#include "model/project/ProjectCapacity.h"
#include "render/composite/DownsampleCache.h"
#include "session/core/EditorSession.h"
#include "session/import/ImportController.h"
#include "session/layers/LayerSelectionController.h"
#include "session/transform/TransformController.h"
#include "session/view/ViewportController.h"

#include "session/SignalCounter.h"
#include "support/EXRTestFile.h"
#include "support/EventLoopWait.h"
#include "support/GIFTestFile.h"
#include "support/LayerFixtures.h"
#include "support/PDFTestFile.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLocale>
#include <QSemaphore>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstring>

using namespace velmora;
using namespace velmora::test;
using velmora::testing::exrFile;

namespace {

/// A session that imports files written into a folder of its own, with CMYK
/// profiles kept out of the user's folders.
struct ImportSession {
  // Declared first because the `imports` reference below is initialised from it, and members are
  // built in declaration order. For the same reason it is destroyed last, after both temporary
  // folders.
  EditorSession session;
  ImportController& imports = session.imports();
  QTemporaryDir dir;
  QTemporaryDir profiles;

  // The locations have to be in place before the first import, so they are set here rather than in
  // each test.
  ImportSession() {
    CMYKProfileLocations locations;
    locations.userFolder = profiles.path();
    locations.settingsFile = profiles.filePath("settings.ini");
    imports.profileLocations = locations;
  }

  // Writes `bytes` under the session's folder and returns the file's URL. `name` may hold a
  // subfolder, as in "F/b.png", because the parent path is created first. The QFile closes when
  // the function returns, so the bytes are on disk before the caller can import them.
  QUrl write(const QString& name, const QByteArray& bytes) {
    const QString path = dir.filePath(name);
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    return QUrl::fromLocalFile(path);
  }

  // Encodes a one-colour picture in memory and leaves the writing to write(). The tests tell
  // pictures apart by name and size, so the content does not matter.
  QUrl png(const QString& name, int width, int height) {
    QImage image(width, height, QImage::Format_RGBA8888);
    image.fill(Qt::darkCyan);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    EXPECT_TRUE(image.save(&buffer, "PNG"));
    return write(name, bytes);
  }

  // Blocks until the request's callback has run. The callback captures the local `done` by
  // reference, which is why this must not return while the import is still going.
  void importAndWait(const QList<QUrl>& urls, std::optional<QPointF> point = std::nullopt) {
    bool done = false;
    imports.importImages(urls, point, [&] { done = true; });
    waitUntil([&] { return done; });
  }

  // Names in document order, the bottom layer first. Gives an empty list when there is no
  // document, so a test can call it after an import that failed.
  QStringList layerNames() const {
    QStringList names;
    if (session.document())
      for (const ImageLayer& layer : session.document()->layers)
        names.append(layer.name);
    return names;
  }

  // Finds a layer by name. A missing name marks the test as failed but does not stop it; the first
  // layer is returned just to have something to refer to, so the document must exist and hold at
  // least one layer.
  const ImageLayer& layerNamed(const QString& name) const {
    for (const ImageLayer& layer : session.document()->layers)
      if (layer.name == name)
        return layer;
    ADD_FAILURE() << "no layer " << name.toStdString();
    return session.document()->layers.front();
  }

  // Names of the steps that can be undone, oldest first, so back() is the latest one.
  QStringList undoNames() const {
    QStringList names;
    for (const DocumentHistory::Entry& entry : session.history().past())
      names.append(entry.name);
    return names;
  }
};

/// The JPEG `jpeg` with an EXIF block giving `orientation` right after its SOI.
QByteArray withExifOrientation(const QByteArray& jpeg, int orientation) {
  // A big-endian TIFF header ("MM", then 42) whose last four bytes place the first directory at
  // offset 8, straight after it. The lengths are passed explicitly here and below because the
  // literals contain NUL bytes, at which QByteArray would otherwise stop.
  QByteArray tiff("MM\x00\x2A\x00\x00\x00\x08", 8);
  tiff += QByteArray("\x00\x01", 2);                         // one entry
  tiff += QByteArray("\x01\x12\x00\x03\x00\x00\x00\x01", 8); // Orientation, SHORT, 1
  // The value field is four bytes wide and a SHORT sits in its first two, high byte first.
  // Orientation 6 is therefore stored as 00 06, followed by two bytes of padding.
  tiff += char(0);
  tiff += char(orientation);
  tiff += QByteArray(2, '\0');
  tiff += QByteArray(4, '\0'); // no next IFD
  const QByteArray body = QByteArray("Exif\0\0", 6) + tiff;
  QByteArray segment("\xFF\xE1", 2);
  // The segment length counts its own two bytes but not the FF E1 marker. The TIFF part is 26
  // bytes and the Exif prefix 6, so the body is 32 and the length written is 34, as 00 22.
  segment += char((body.size() + 2) >> 8);
  segment += char((body.size() + 2) & 0xFF);
  segment += body;
  return jpeg.left(2) + segment + jpeg.mid(2);
}

/// Keeps the document pixel budget at 200,000,000 for a test.
struct BudgetOf200Megapixels {
  // The budget comes out at one pixel for each 16 bytes of memory, so 3,200,000,000 bytes give
  // 200,000,000 pixels whatever machine runs the test.
  BudgetOf200Megapixels() { setPhysicalMemoryBytesForTesting(std::uint64_t(16) * 200'000'000); }
  // The memory figure is global, so it is handed back to the real machine for the tests that
  // follow.
  ~BudgetOf200Megapixels() { setPhysicalMemoryBytesForTesting(std::nullopt); }
};

} // namespace

// ---- Placing ----

TEST(ImportPlacementTest, CentresThePictureOnThePointOrTheDocument) {
  // The expected origins are whole pixels, with fractions rounded down. (200 - 101) / 2 = 49.5
  // gives 49 and (100 - 51) / 2 = 24.5 gives 24; the drop at 10.7 less half of 4 is 8.7, which
  // gives 8. A picture larger than the canvas gets a negative origin: (80 - 400) / 2 = -160.
  struct Case {
    const char* name;
    QSize document;
    QSize picture;
    std::optional<QPointF> point;
    QPointF origin;
  } cases[] = {
      {"101 x 51 into 200 x 100", {200, 100}, {101, 51}, std::nullopt, {49, 24}},
      {"4 x 4 dropped at (10.7, 20.2)", {200, 100}, {4, 4}, QPointF(10.7, 20.2), {8, 18}},
      {"larger than the canvas hangs over equally",
       {80, 60},
       {400, 300},
       std::nullopt,
       {-160, -120}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ImportSession s;
    s.session.setDocument(testDocument({}, c.document.width(), c.document.height()));
    // Places the asset at once, without the queue, and returns the new layer's id, so there is
    // nothing to wait for.
    const QUuid id = s.imports.placeImportedImage(
        testAsset(c.picture.width(), c.picture.height(), "pic"), c.point);
    const ImageLayer* layer = s.session.document()->layer(id);
    ASSERT_TRUE(layer);
    EXPECT_EQ(layer->transform.origin, c.origin);
    EXPECT_EQ(layer->transform.size, QSizeF(c.picture));
    EXPECT_EQ(layer->transform.sampling, LayerSampling::high);
    EXPECT_EQ(s.session.document()->width, c.document.width()) << "the canvas never resizes";
    EXPECT_EQ(s.session.layerSelection().activeLayerID(), id);
    EXPECT_EQ(s.session.layerSelection().selectedLayerIDs(), QSet<QUuid>{id});
    EXPECT_EQ(s.undoNames(), QStringList{"Import"});
  }
}

TEST(ImportPlacementTest, WithoutADocumentThePictureMakesOne) {
  ImportSession s;
  // The new document takes the picture's size, yet the point is still honoured: half of 192 x 108
  // is 96 x 54, which puts the origin at (-91, -49), partly off the canvas.
  const QUuid id = s.imports.placeImportedImage(testAsset(192, 108, "photo"), QPointF(5, 5));
  ASSERT_TRUE(s.session.document());
  const CanvasDocument& document = *s.session.document();
  EXPECT_EQ(document.width, 192);
  EXPECT_EQ(document.height, 108);
  EXPECT_EQ(document.resolution, 72);
  ASSERT_EQ(document.layers.size(), 1);
  EXPECT_EQ(document.layers[0].id, id);
  EXPECT_EQ(document.layers[0].name, "photo");
  EXPECT_EQ(document.layers[0].transform.origin, QPointF(5 - 96, 5 - 54))
      << "the point still centres it";
  EXPECT_FALSE(s.session.viewport().viewport().fitEnlarges);
  EXPECT_TRUE(s.undoNames().isEmpty()) << "no step leads back to no document";
}

TEST(ImportPlacementTest, TheLayerJoinsTheFolderTheUserWorksIn) {
  // `active` names the layer that is active before the import and `expectedParent` the folder the
  // new layer should land in; nullopt stands for no active layer and for the top level.
  struct Case {
    const char* name;
    std::optional<const char*> active;
    std::optional<const char*> expectedParent;
  } cases[] = {
      {"an active folder, closed", "Folder", "Folder"},
      {"a layer inside a folder", "Inner", "Folder"},
      {"a top-level layer", "Top", std::nullopt},
      {"no active layer", std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ImportSession s;
    s.session.setDocument(testDocument(
        {folderLayer("Folder"), pixelLayer("Inner", idOf("Folder")), pixelLayer("Top")}));
    // The folder starts out closed in all four cases, so the last check can tell whether the
    // import opened it. It should stay closed when the new layer goes to the top level.
    s.session.layerSelection().setCollapsedGroupIDs({idOf("Folder")});
    s.session.layerSelection().setActiveLayerID(c.active ? std::optional(idOf(*c.active))
                                                         : std::nullopt);
    const QUuid id = s.imports.placeImportedImage(testAsset(4, 4, "new"), std::nullopt);
    const CanvasDocument& document = *s.session.document();
    EXPECT_EQ(document.layers.back().id, id) << "added above every other layer";
    EXPECT_EQ(document.layer(id)->parentID,
              c.expectedParent ? std::optional(idOf(*c.expectedParent)) : std::nullopt);
    EXPECT_EQ(s.session.layerSelection().collapsedGroupIDs().contains(idOf("Folder")),
              !c.expectedParent)
        << "the receiving folder opens";
  }
}

// ---- The queue ----

TEST(ImportQueueTest, KeepsOrderAndGoesOnAfterAFailingFile) {
  ImportSession s;
  s.session.setDocument(testDocument({}, 300, 200));
  // The unreadable file sits between two good ones, so the result shows both that the queue goes
  // on after a failure and that the order is kept.
  const QUrl a = s.png("a.png", 10, 10);
  const QUrl broken = s.write("broken.png", "not a picture");
  const QUrl c = s.png("c.png", 20, 10);
  SignalCounter importing(&s.imports, &ImportController::isImportingChanged);
  s.importAndWait({a, broken, c});

  EXPECT_EQ(s.layerNames(), (QStringList{"a", "c"}));
  EXPECT_EQ(s.imports.importError(), "broken.png: " + ImageImportError::unreadable().message());
  EXPECT_EQ(s.undoNames(), QStringList{"Import"}) << "one step for the whole request";
  // One change to true when the queue starts and one to false when it ends, with nothing in
  // between for the separate files.
  EXPECT_EQ(importing.count(), 2);
  EXPECT_FALSE(s.imports.isImporting());
  EXPECT_TRUE(s.imports.pendingImports().isEmpty());
}

TEST(ImportQueueTest, TwoCallsAreImportedInOneDrainAndReportedTogether) {
  ImportSession s;
  const QUrl first = s.png("first.png", 30, 20);
  const QUrl second = s.png("second.png", 8, 8);
  const QUrl bad1 = s.write("bad1.jpg", "x");
  const QUrl bad2 = s.write("bad2.tif", "y");
  SignalCounter importing(&s.imports, &ImportController::isImportingChanged);
  std::vector<int> finished;
  // Both calls are made before the event loop runs again, so the second request joins a queue that
  // has already started. The callbacks push their number to record the order in which the requests
  // finish.
  s.imports.importImages({bad1, first}, std::nullopt, [&] { finished.push_back(1); });
  s.imports.importImages({second, bad2}, QPointF(0, 0), [&] { finished.push_back(2); });
  waitUntil([&] { return finished.size() == 2; });

  EXPECT_EQ(finished, (std::vector<int>{1, 2}));
  EXPECT_EQ(importing.count(), 2) << "true once, false once";
  EXPECT_EQ(s.layerNames(), (QStringList{"first", "second"}));
  EXPECT_EQ(s.session.document()->width, 30) << "the first picture made the document";
  const QString unreadable = ImageImportError::unreadable().message();
  EXPECT_EQ(s.imports.importError(), "bad1.jpg: " + unreadable + "\n\nbad2.tif: " + unreadable);
  // An 8 x 8 picture centred on (0, 0) starts at (-4, -4).
  EXPECT_EQ(s.layerNamed("second").transform.origin, QPointF(-4, -4))
      << "the second request had a document, so its point applies";
}

TEST(ImportQueueTest, EveryFileFailingLeavesTheHistoryAlone) {
  ImportSession s;
  s.session.setDocument(testDocument({pixelLayer("Base")}, 100, 100));
  const CanvasDocument before = *s.session.document();
  // Three different failures: bytes that are no picture, a URL that is not a local file, and a PSD
  // that has a valid signature and version 1 but zeros after them. Its height and width are thus
  // read as 0, which breaks the side limit rather than making the file unreadable.
  s.importAndWait({s.write("one.png", "?"), QUrl("https://example.com/two.png"),
                   s.write("three.psd", QByteArray("8BPS\x00\x01", 6) + QByteArray(30, '\0'))});
  EXPECT_EQ(*s.session.document(), before);
  EXPECT_TRUE(s.undoNames().isEmpty());
  EXPECT_EQ(s.imports.importError(),
            "one.png: " + ImageImportError::unreadable().message() +
                "\n\ntwo.png: " + ImageImportError::unsupported().message() +
                "\n\nthree.psd: " + ImageImportError::sideLimit(0, 0).message());
}

TEST(ImportQueueTest, ExifOrientationTurnsThePictureUpright) {
  ImportSession s;
  QImage stored(4000, 3000, QImage::Format_RGB32);
  stored.fill(Qt::gray);
  QByteArray jpeg;
  QBuffer buffer(&jpeg);
  buffer.open(QIODevice::WriteOnly);
  ASSERT_TRUE(stored.save(&buffer, "JPEG", 30));
  // Orientation 6 means the stored picture needs a quarter turn, so 4000 x 3000 becomes 3000 x
  // 4000, for the new document as well as for the layer.
  s.importAndWait({s.write("turned.jpg", withExifOrientation(jpeg, 6))});
  ASSERT_TRUE(s.session.document()) << s.imports.importError().value_or("").toStdString();
  EXPECT_EQ(s.session.document()->width, 3000);
  EXPECT_EQ(s.session.document()->height, 4000);
  EXPECT_EQ(s.layerNamed("turned").transform.size, QSizeF(3000, 4000));
}

// A JPEG opened to be shown at fit brings the halved copy its reduced view
// draws: the downsample cache holds it for the layer's picture, as the
// cache itself would halve it.
TEST(ImportQueueTest, AnOpenedJPEGBringsItsHalvedCopy) {
  ImportSession s;
  QImage stored(1200, 900, QImage::Format_RGB32);
  // Neighbouring pixels differ in every channel, so a copy that was halved in another way or
  // shifted would not match byte for byte.
  for (int y = 0; y < stored.height(); ++y)
    for (int x = 0; x < stored.width(); ++x)
      stored.setPixel(x, y, qRgb(x % 256, y % 256, (x + y) % 256));
  QByteArray jpeg;
  QBuffer buffer(&jpeg);
  buffer.open(QIODevice::WriteOnly);
  ASSERT_TRUE(stored.save(&buffer, "JPEG", 80));
  s.importAndWait({s.write("opened.jpg", jpeg)});
  ASSERT_TRUE(s.session.document()) << s.imports.importError().value_or("").toStdString();
  const PixelImage picture = s.layerNamed("opened").asset->image;
  // Checked before the level is asked for, so that the copy is known to come from the import and
  // not from this test's own request.
  ASSERT_EQ(DownsampleCache::shared().cachedLevels(picture), 1);
  const QImage held = DownsampleCache::shared().imageAtLevel(picture, 1).image.image();
  const QImage halved = DownsampleCache::halve(picture)->image();
  ASSERT_EQ(held.size(), halved.size());
  // Compares row by row, four bytes a pixel, because the two images may pad their scan lines
  // differently.
  for (int y = 0; y < held.height(); ++y)
    ASSERT_EQ(
        std::memcmp(held.constScanLine(y), halved.constScanLine(y), std::size_t(held.width()) * 4),
        0)
        << "row " << y;
}

TEST(ImportQueueTest, AnOpenEXRLayerHoldsOnlyThePixelsOfItsDataWindow) {
  // A 16,000² display window of which the file holds one pixel: the
  // document takes the display window's size, the layer the one pixel, where
  // it lies in the picture.
  ImportSession s;
  const QUrl url =
      s.write("tiny.exr", exrFile(QRect(0, 0, 16000, 16000), QRect(12345, 6789, 1, 1)));
  s.importAndWait({url});
  ASSERT_TRUE(s.session.document());
  EXPECT_EQ(s.session.document()->width, 16000);
  EXPECT_EQ(s.session.document()->height, 16000);
  ASSERT_EQ(s.session.document()->layers.size(), 1);
  // A reference into the document, so it is read here, before the second import changes the
  // layers.
  const ImageLayer& first = s.session.document()->layers[0];
  ASSERT_TRUE(first.asset);
  EXPECT_EQ(first.asset->image.image().size(), QSize(1, 1));
  ASSERT_TRUE(first.asset->deep);
  EXPECT_EQ(first.asset->deep->image().size(), QSize(1, 1));
  EXPECT_EQ(first.transform.origin, QPointF(12345, 6789));
  EXPECT_EQ(first.transform.size, QSizeF(1, 1));

  // Into an open document the picture is centred on the point as a whole.
  s.importAndWait({url}, QPointF(100, 100));
  ASSERT_EQ(s.session.document()->layers.size(), 2);
  // The whole 16,000 x 16,000 picture is centred, not the single pixel: its corner falls at 100 -
  // 8000 = -7900, and adding the pixel's place inside the picture gives (4445, -1111).
  EXPECT_EQ(s.session.document()->layers[1].transform.origin,
            QPointF(100 - 8000 + 12345, 100 - 8000 + 6789));
  EXPECT_EQ(s.session.document()->width, 16000);
}

TEST(ImportQueueTest, TooLargeAPictureGivesTheExactMessage) {
  // Declared before the session so that the budget outlasts it.
  BudgetOf200Megapixels budget;
  const QLocale previous;
  // The expected text has "30,000" with a comma, which depends on the default locale. `previous`
  // holds the locale that was in force and is put back at the end.
  QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
  ImportSession s;
  // Both pictures are one pixel high and far below the pixel budget, so it is the side limit alone
  // that turns down the first.
  s.importAndWait({s.png("wide.png", 30001, 1), s.png("fits.png", 30000, 1)});
  EXPECT_EQ(s.imports.importError(),
            "wide.png: This import exceeds the current 200-megapixel document budget or "
            "30,000-pixel side limit.");
  EXPECT_EQ(s.layerNames(), QStringList{"fits"}) << "a side of exactly 30,000 passes";
  QLocale::setDefault(previous);
}

TEST(ImportQueueTest, FoldersStandForTheirFilesAndEmptyOnesAreReported) {
  ImportSession s;
  s.session.setDocument(testDocument({}, 100, 100));
  // b.png is written before a.png, yet the layers come out as a, b: a folder's files are taken by
  // name. notes.txt is left out without a report, since the folder does have pictures.
  s.png("F/b.png", 2, 2);
  s.png("F/a.png", 2, 2);
  s.write("F/notes.txt", "text");
  const QUrl c = s.png("c.png", 2, 2);
  QDir(s.dir.path()).mkpath("Holiday");
  QDir(s.dir.path()).mkpath("Empty");
  s.imports.setImportError(QStringLiteral("T"));
  const QUrl folder = QUrl::fromLocalFile(s.dir.filePath("F"));
  s.importAndWait({QUrl::fromLocalFile(s.dir.filePath("Holiday")), folder, c,
                   QUrl::fromLocalFile(s.dir.filePath("Empty"))});
  EXPECT_EQ(s.layerNames(), (QStringList{"a", "b", "c"}));
  EXPECT_EQ(s.imports.importError(), "T\n\n“Holiday” has no images to import.\n“Empty” has no "
                                     "images to import.")
      << "the empty-folder report keeps the text before it";
}

TEST(ImportQueueTest, OnlyEmptyFoldersQueueNothing) {
  ImportSession s;
  QDir(s.dir.path()).mkpath("Holiday");
  SignalCounter importing(&s.imports, &ImportController::isImportingChanged);
  bool done = false;
  // With nothing to queue, the callback runs before importImages returns. That is why no wait is
  // needed and why the importing flag does not change. An empty list of URLs, below, behaves the
  // same way.
  s.imports.importImages({QUrl::fromLocalFile(s.dir.filePath("Holiday"))}, std::nullopt,
                         [&] { done = true; });
  EXPECT_TRUE(done) << "returns at once";
  EXPECT_EQ(importing.count(), 0);
  EXPECT_EQ(s.imports.importError(), "“Holiday” has no images to import.");
  done = false;
  s.imports.importImages({}, std::nullopt, [&] { done = true; });
  EXPECT_TRUE(done);
}

TEST(ImportQueueTest, ATransformInProgressBecomesAStepOfItsOwnFirst) {
  ImportSession s;
  s.session.setDocument(testDocument({pixelLayer("Base")}, 100, 100));
  s.session.layerSelection().setActiveLayerID(idOf("Base"));
  TransformEdit edit;
  edit.layerID = idOf("Base");
  edit.draft = placement(10, 10, 10, 10);
  s.session.transform().setTransformEdit(edit);
  s.session.transform().setCropRect(QRectF(0, 0, 5, 5));
  s.importAndWait({s.png("p.png", 4, 4)});
  EXPECT_FALSE(s.session.transform().transformEdit());
  EXPECT_FALSE(s.session.transform().cropRect());
  // The pending transform is applied as one step and the import follows as another. The crop
  // rectangle is cleared as well, but with just two steps in the history it has none of its own.
  ASSERT_EQ(s.undoNames().size(), 2);
  EXPECT_EQ(s.undoNames().back(), "Import");
}

TEST(ImportQueueTest, ASessionClosedWhileItsFileIsReadIsLeftAlone) {
  // The shared reader is held up, so the session is gone before its file is read.
  QSemaphore gate;
  // Occupies the shared reader until the gate opens. The gate and `finished` live outside the
  // inner block because they are used after the session has gone.
  const QFuture<void> holdUp = ImageImporter::shared().run([&] { gate.acquire(); });
  bool finished = false;
  {
    ImportSession s;
    const QUrl pdf = s.write("wide.pdf", velmora::testing::makePDF({{72, 72}, {7201, 10}}));
    s.imports.importImages({pdf, s.png("next.png", 2, 2)}, std::nullopt, [&] { finished = true; });
    // The pending list empties once the queue has taken up the request, while isImporting stays
    // true because the read is still waiting behind the gate. Leaving the block at this point
    // destroys the session in the middle of an import.
    waitUntil([&] { return s.imports.pendingImports().isEmpty(); });
    EXPECT_TRUE(s.imports.isImporting());
  }
  // The file is read now; its result, meant for the closed session, is dropped.
  gate.release();
  // An empty task, waited for, shows that the reader has got past the earlier work. The gate has
  // to be released first or this would never return. processEvents then delivers whatever was
  // posted to this thread, so a callback that was still going to run would do so before the
  // checks.
  ImageImporter::shared().run([] {}).waitForFinished();
  QCoreApplication::processEvents();
  EXPECT_TRUE(holdUp.isFinished());
  EXPECT_FALSE(finished);
}

// ---- Kinds ----

TEST(ImportKindsTest, ALetterPDFMakesADocumentAtThreeHundredPixelsPerInch) {
  ImportSession s;
  s.importAndWait({s.write("letter.pdf", velmora::testing::makePDF({{612, 792}}))});
  ASSERT_TRUE(s.session.document()) << s.imports.importError().value_or("").toStdString();
  // PDF sizes are in points, 72 to the inch: 612 / 72 x 300 = 2550 and 792 / 72 x 300 = 3300.
  EXPECT_EQ(s.session.document()->width, 2550);
  EXPECT_EQ(s.session.document()->height, 3300);
  EXPECT_EQ(s.session.document()->resolution, 300);
  EXPECT_EQ(s.layerNames(), QStringList{"letter"});
  EXPECT_EQ(s.layerNamed("letter").transform.origin, QPointF(0, 0));
}

TEST(ImportKindsTest, PDFPagesArePlacedLastFirstAndFittedIntoAnOpenDocument) {
  ImportSession s;
  s.session.setDocument(testDocument({}, 1000, 1000));
  s.importAndWait(
      {s.write("pages.pdf", velmora::testing::makePDF({{612, 792}, {100, 100}, {50, 50}}))});
  // Adding the last page first leaves page 1 on top, where it also becomes the active layer.
  EXPECT_EQ(s.layerNames(), (QStringList{"Page 3", "Page 2", "Page 1"}));
  const ImageLayer& first = s.layerNamed("Page 1");
  // At 300 pixels per inch page 1 is 2550 x 3300. Fitting its height to 1000 makes the width
  // 772.7, rounded to 773, and centring gives (1000 - 773) / 2 = 113.5, rounded down to 113.
  EXPECT_EQ(first.transform.size, QSizeF(773, 1000));
  EXPECT_EQ(first.transform.origin, QPointF(113, 0));
  EXPECT_EQ(s.session.layerSelection().activeLayerID(), first.id);
  EXPECT_EQ(s.undoNames(), QStringList{"Import"});
}

TEST(ImportKindsTest, APageTooWideAddsNothing) {
  ImportSession s;
  // 7201 points come to about 30,004 pixels, just over the 30,000 limit that 7200 points would
  // meet exactly. The first page would fit by itself, but one bad page refuses the whole file.
  s.importAndWait({s.write("wide.pdf", velmora::testing::makePDF({{72, 72}, {7201, 10}}))});
  EXPECT_FALSE(s.session.document());
  EXPECT_EQ(s.imports.importError(), "wide.pdf: " + ImageImportError::tooLarge().message());
}

TEST(ImportKindsTest, LayersStopAtWhatTheProjectCanStore) {
  ImportSession s;
  // A layer placed from a 2 × 2 PNG, as the folder below places them.
  s.session.setDocument(testDocument({}, 100, 100));
  s.importAndWait({s.png("file000000.png", 2, 2)});
  ASSERT_EQ(s.session.document()->layers.size(), 1);
  // A copy, not a reference, because setDocument replaces the document below.
  const ImageLayer placed = s.session.document()->layers[0];
  // Copies of it up to where two more fit in the manifest and the room the
  // queue counts for a new layer (its widest record) lets both in, but no
  // third.
  const std::int64_t share = manifestRecordBytes(placed);
  const std::int64_t widest = manifestRecordBytes(QStringLiteral("file000003"));
  LayerList layers = {placed};
  // `left` is the room remaining in the manifest. The loop ends with at least widest + share but
  // less than widest + 2 x share. With a share of 10 and a widest of 15, say, it might stop at 34:
  // a first layer needs 15 and leaves 24, a second leaves 14, and a third no longer fits.
  for (std::int64_t left = manifestByteLimit - manifestBytes(layers);
       left - share >= widest + share; left -= share) {
    layers.append(placed);
    // Each copy needs an id of its own, since layers are looked up by id.
    layers.editLast().id = QUuid::createUuid();
  }
  // The room is counted in widest records, so it can read 1 although two real layers fit. Either
  // way it stays below the three pages of the PDF that follows.
  ASSERT_GE(projectLayerRoom(layers, QStringLiteral("Page 10000")), 1);
  ASSERT_LE(projectLayerRoom(layers, QStringLiteral("Page 10000")), 2);
  s.session.setDocument(testDocument(layers, 100, 100));
  const qsizetype before = layers.size();

  // A PDF whose pages would pass the limit is refused whole.
  s.importAndWait({s.write("many.pdf", velmora::testing::makePDF({{10, 10}, {10, 10}, {10, 10}}))});
  EXPECT_EQ(s.session.document()->layers.size(), before);
  // The message names the layer limit, not the pixel budget.
  const QString layerLimit = ImageImportError::layerLimit().message();
  EXPECT_NE(layerLimit, ImageImportError::tooLarge().message());
  EXPECT_TRUE(layerLimit.contains(QStringLiteral("layer limit"))) << layerLimit.toStdString();
  EXPECT_EQ(s.imports.importError(), "many.pdf: " + layerLimit);

  // A folder places what fits and reports the rest.
  // (Names as long as "Page 10000", so each new layer takes the same room.)
  for (const char* name :
       {"F/file000001.png", "F/file000002.png", "F/file000003.png", "F/file000004.png"})
    s.png(name, 2, 2);
  s.importAndWait({QUrl::fromLocalFile(s.dir.filePath("F"))});
  const LayerList& after = s.session.document()->layers;
  EXPECT_EQ(after.size(), before + 2);
  // The names have ten characters, like the one used for the filling above, so the two new layers
  // take exactly one share each and leave too little for another widest record.
  EXPECT_EQ(projectLayerRoom(after, QStringLiteral("file000003")), 0);
  EXPECT_TRUE(fitsInProject(after));
  EXPECT_EQ(s.imports.importError(),
            "file000003.png: " + layerLimit + "\n\nfile000004.png: " + layerLimit);
}

TEST(ImportKindsTest, SVGKeepsItsSizeOrFitsTheDocument) {
  ImportSession s;
  const QByteArray drawing = "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 80 40\">"
                             "<rect width=\"80\" height=\"40\" fill=\"blue\"/></svg>";
  s.importAndWait({s.write("first.svg", drawing)});
  ASSERT_TRUE(s.session.document()) << s.imports.importError().value_or("").toStdString();
  EXPECT_EQ(s.session.document()->width, 80);
  EXPECT_EQ(s.session.document()->height, 40);
  // The text "80 40" occurs just in the viewBox, so the replacement makes the drawing 8 x 8 and
  // leaves the rectangle alone. It works on a copy because replace() edits in place. Fitted into
  // 80 x 40, the drawing grows five times, to 40 x 40.
  s.importAndWait({s.write("second.svg", QByteArray(drawing).replace("80 40", "8 8"))});
  EXPECT_EQ(s.layerNamed("second").transform.size, QSizeF(40, 40)) << "enlarged to fit";
}

TEST(ImportKindsTest, AOneFrameGIFBecomesAnAnimatedLayer) {
  ImportSession s;
  const QByteArray gif =
      velmora::testing::makeGIF(6, 4, velmora::testing::basicGIFPalette(),
                                {velmora::testing::solidGIFFrame(QRect(0, 0, 6, 4), 1)});
  s.importAndWait({s.write("loop.gif", gif), s.write("fake.gif", "not a gif at all")});
  // Asserted, so that the lookup by name below has a layer to find. The second file fails without
  // disturbing the first.
  ASSERT_EQ(s.layerNames(), QStringList{"loop"});
  const ImageLayer& layer = s.layerNamed("loop");
  ASSERT_TRUE(layer.gifAnimation);
  EXPECT_EQ(layer.gifAnimation->fileFrameCount(), 1);
  EXPECT_EQ(layer.gifAnimation->timing.mode, GIFDelayMode::perFrame);
  EXPECT_EQ(s.imports.importError(), "fake.gif: " + ImageImportError::unreadable().message());
}

// ---- Drops ----

TEST(DropImportTest, PictureDataIsImportedFromAPrivateCopyRemovedAfterwards) {
  ImportSession s;
  QTemporaryDir temporary;
  const QByteArray previousTemp = qgetenv("TMPDIR");
  // Points the temporary folder at an empty one of this test's own, so whatever appears in it was
  // put there by the import. `temporary` is created before the change and the old value is
  // restored once the import is done.
  qputenv("TMPDIR", temporary.path().toLocal8Bit());

  QImage picture(6, 3, QImage::Format_RGBA8888);
  picture.fill(Qt::red);
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  picture.save(&buffer, "PNG");
  const QUrl onDisk = s.png("disk.png", 2, 2);

  // Look at the copy while the import reads it.
  QStringList seen;
  // The document changes while the dropped copy still exists, so this is the moment to list it.
  // Each entry is the file name, then the folder's and the file's permissions in hex.
  QObject::connect(&s.session, &EditorSession::documentChanged, [&] {
    for (const QFileInfo& folder :
         QDir(temporary.path()).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot))
      for (const QFileInfo& file : QDir(folder.filePath()).entryInfoList(QDir::Files))
        seen.append(file.fileName() + QStringLiteral(" %1 %2")
                                          .arg(int(folder.permissions()), 0, 16)
                                          .arg(int(file.permissions()), 0, 16));
  });

  s.imports.setImportError(QStringLiteral("earlier"));
  bool done = false;
  // Three kinds of item: data offered in two formats, where the PNG is taken although the TIFF
  // comes first; text with no picture in it, which leads to the note; and a file on disk, which is
  // imported like any other file.
  s.imports.importDroppedItems(
      {{std::nullopt, {{"public.tiff", "tiff", "red.tiff"}, {"public.png", png, "red.png"}}},
       {std::nullopt, {{"public.plain-text", "just words", ""}}},
       {QUrl::fromLocalFile(onDisk.toLocalFile()), {}}},
      std::nullopt, [&] { done = true; });
  waitUntil([&] { return done; });
  qputenv("TMPDIR", previousTemp);

  EXPECT_EQ(s.layerNames(), (QStringList{"red", "disk"}));
  ASSERT_FALSE(seen.isEmpty());
  // Qt's permission digits stand for owner, user, group and others. 7700 is read, write and enter
  // for the owner, 6600 is read and write, and the zeros shut out everyone else.
  EXPECT_EQ(seen.front(), "red.png 7700 6600") << "owner-only folder and file";
  EXPECT_TRUE(QDir(temporary.path()).isEmpty()) << "the copy is gone once the import ended";
  EXPECT_EQ(s.imports.importError(),
            "earlier\n\nSome dropped items couldn’t be read. Drag JPEG, PNG, GIF, HEIC, HEIF, "
            "TIFF, WebP, or PDF files from your file manager.");
}

TEST(DropImportTest, NothingDroppedAddsNoNote) {
  ImportSession s;
  bool done = false;
  // An empty drop is not the same as one with unreadable items: the callback runs before the call
  // returns and no error text is set.
  s.imports.importDroppedItems({}, std::nullopt, [&] { done = true; });
  EXPECT_TRUE(done);
  EXPECT_FALSE(s.imports.importError());
}
