// Photoshop files imported into a session: the layer limit, the folder and
// drop placement of an import into a document, and the whole route through
// the conversion question.
#include "io/import/ImageImportError.h"
#include "io/import/ImageImporter.h"
#include "io/psd/PSDConvertedDocument.h"
#include "io/psd/PSDDocument.h"
#include "io/psd/PSDImportProgress.h"
#include "model/project/ProjectCapacity.h"
#include "platform/UserError.h"
#include "project/ProjectImageCoding.h"
#include "project/ProjectStore.h"
#include "session/core/EditorSession.h"
#include "session/history/UndoController.h"
#include "session/import/ImportController.h"
#include "session/import/ProjectSnapshotController.h"
#include "session/layers/LayerSelectionController.h"
#include "support/EventLoopWait.h"
#include "support/LayerFixtures.h"
#include "support/PSDHeavyFiles.h"
#include "support/PSDTestFile.h"

#include <QCoreApplication>
#include <QFile>
#include <QLocale>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <atomic>

#include <gtest/gtest.h>

using namespace velmora;
using namespace velmora::test;
using namespace velmora::testing;

namespace {

ImageLayer converted(const QString& name, QRectF rect) {
  ImageLayer layer = makeBlankLayer(name, rect.width(), rect.height());
  layer.transform.origin = rect.topLeft();
  return layer;
}

PSDConvertedDocument convertedOf(int count) {
  PSDConvertedDocument document;
  document.width = 300;
  document.height = 200;
  document.resolution = 144;
  for (int i = 0; i < count; ++i)
    document.layers.append(converted(QStringLiteral("L%1").arg(i), QRectF(0, 0, 10, 10)));
  return document;
}

LayerList manyLayers(int count) {
  LayerList layers;
  for (int i = 0; i < count; ++i)
    layers.append(makeBlankLayer(QStringLiteral("Old %1").arg(i), 4, 4));
  return layers;
}

/// A PSD of 40 × 30 with two opaque layers; the second has the blend key `key`.
QByteArray twoLayerFile(const QByteArray& key) {
  PSDTestFile file;
  file.width = 40;
  file.height = 30;
  for (const char* name : {"Bottom", "Top"}) {
    PSDTestLayer layer;
    layer.top = 2;
    layer.left = 4;
    layer.bottom = 12;
    layer.right = 24;
    for (const int channel : {-1, 0, 1, 2})
      layer.channels.push_back(solidRawChannel(channel, 200, 255));
    layer.name = name;
    if (QByteArray(name) == "Top")
      layer.blendKey = key;
    file.layers.push_back(layer);
  }
  return file.bytes();
}

/// A layer of `name` with 2 × 2 opaque pixels at (left, top).
PSDTestLayer smallLayer(const QByteArray& name, std::int32_t left = 0, std::int32_t top = 0) {
  PSDTestLayer layer;
  layer.top = top;
  layer.left = left;
  layer.bottom = top + 2;
  layer.right = left + 2;
  for (const int channel : {-1, 0, 1, 2})
    layer.channels.push_back(solidRawChannel(channel, 4, 255));
  layer.name = name;
  return layer;
}

/// Imports the Photoshop file `bytes` into `session` as the import command
/// (or a drop at `point`) does, answering the conversion sheet with Import;
/// the sheet's lines.
QList<PSDConversion> importThroughSheet(EditorSession& session, const QByteArray& bytes,
                                        std::optional<QPointF> point = std::nullopt) {
  QTemporaryDir dir;
  const QString path = dir.filePath("file.psd");
  QFile file(path);
  EXPECT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(bytes);
  file.close();
  ImportController& imports = session.imports();
  bool done = false;
  imports.importImages({QUrl::fromLocalFile(path)}, point, [&] { done = true; });
  QList<PSDConversion> lines;
  waitUntil([&] { return done || imports.conversionContinuation != nullptr; });
  if (!done) {
    lines = imports.conversionRequest()->conversions;
    imports.answerPSDConversion(true);
  }
  waitUntil([&] { return done; });
  return lines;
}

/// Whether `lines` hold one that says `words`.
bool saysAnywhere(const QList<PSDConversion>& lines, const QString& words) {
  return std::any_of(lines.cbegin(), lines.cend(),
                     [&](const PSDConversion& line) { return line.message.contains(words); });
}

/// The manifest a save of `session`'s document writes; throws as the save does.
QByteArray savedManifest(const EditorSession& session) {
  // The pictures are not compressed: a few bytes stand for each.
  ProjectEncoders encoders = ProjectEncoders::standard();
  encoders.png = encoders.exr = [](const QImage&) { return QByteArray("picture"); };
  const std::vector<PackageEntry> entries = ProjectStore::encodePackage(
      *session.projectSnapshots().makeProjectSnapshot(), std::nullopt, encoders);
  for (const PackageEntry& entry : entries)
    if (entry.name == QLatin1String("manifest.json"))
      return entry.bytes;
  return {};
}

} // namespace

TEST(PhotoshopImportTest, TheLayerLimitCountsTheFolder) {
  enum class Outcome { imported, pastLayerCount, pastManifest };
  struct Case {
    const char* name;
    int existing; // -1: no document
    int imported;
    Outcome outcome;
  };
  // Ten thousand records never fit in a project's manifest: a document
  // within the layer count is refused by its manifest size instead.
  const Case cases[] = {
      {"100 + 9 + folder", 100, 9, Outcome::imported},
      {"no document, 100", -1, 100, Outcome::imported},
      {"9,990 + 9 + folder", 9990, 9, Outcome::pastManifest},
      {"9,990 + 10 + folder", 9990, 10, Outcome::pastLayerCount},
      {"no document, 10,000", -1, 10000, Outcome::pastManifest},
      {"no document, 10,001", -1, 10001, Outcome::pastLayerCount},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EditorSession session;
    if (c.existing >= 0)
      session.setDocument(testDocument(manyLayers(c.existing), 300, 200));
    const std::optional<CanvasDocument> before = session.document();
    const auto import = [&] {
      session.imports().importPhotoshopFile(convertedOf(c.imported), "File", std::nullopt);
    };
    switch (c.outcome) {
    case Outcome::imported:
      EXPECT_NO_THROW(import());
      EXPECT_EQ(session.document()->layers.size(),
                c.existing >= 0 ? c.existing + c.imported + 1 : c.imported);
      continue;
    case Outcome::pastLayerCount:
      EXPECT_THROW(import(), ImageImportError);
      break;
    case Outcome::pastManifest:
      try {
        import();
        ADD_FAILURE() << "imported";
      } catch (const UserError& error) {
        EXPECT_TRUE(error.message().contains(QLatin1String("4 MiB")))
            << error.message().toStdString();
      }
      break;
    }
    EXPECT_EQ(session.document(), before);
    EXPECT_FALSE(session.undoRedo().canUndo());
  }
}

TEST(PhotoshopImportTest, IntoADocumentTheLayersArriveInAFolderAroundTheDrop) {
  EditorSession session;
  const ImageLayer outer = folderLayer("Outer");
  session.setDocument(testDocument({outer, pixelLayer("Inside", outer.id)}, 1000, 800));
  session.layerSelection().setActiveLayerID(idOf("Inside"));
  session.layerSelection().setCollapsedGroupIDs({outer.id});

  PSDConvertedDocument document = convertedOf(0);
  ImageLayer group = converted("Group", QRectF(0, 0, 300, 200));
  group.isGroup = true;
  ImageLayer child = converted("Child", QRectF(0, 0, 200, 100));
  child.parentID = group.id;
  document.layers = {child, group, converted("Loose", QRectF(50, 50, 10, 10))};
  session.imports().importPhotoshopFile(document, "Poster", QPointF(500, 400));

  const CanvasDocument& after = *session.document();
  ASSERT_EQ(after.layers.size(), 6);
  const ImageLayer& folder = after.layers[2];
  EXPECT_EQ(folder.name, "Poster");
  EXPECT_TRUE(folder.isGroup);
  EXPECT_EQ(folder.parentID, outer.id);
  EXPECT_EQ(folder.transform.size, QSizeF(1000, 800));
  EXPECT_EQ(session.layerSelection().activeLayerID(), folder.id);
  EXPECT_FALSE(session.layerSelection().collapsedGroupIDs().contains(outer.id));
  // The non-folder rectangles unite to (0, 0, 200, 100): all move by (400, 350).
  EXPECT_EQ(after.layer(child.id)->transform.origin, QPointF(400, 350));
  EXPECT_EQ(after.layer(child.id)->parentID, group.id);
  EXPECT_EQ(after.layer(group.id)->transform.origin, QPointF(400, 350));
  EXPECT_EQ(after.layer(group.id)->parentID, folder.id);
  EXPECT_EQ(after.layers[5].transform.origin, QPointF(450, 400));

  // One undo removes the import.
  ASSERT_TRUE(session.undoRedo().canUndo());
  session.undoRedo().undo();
  EXPECT_EQ(session.document()->layers.size(), 2);
}

TEST(PhotoshopImportTest, AFileWithNotesAsksAndImportsOnlyOnImport) {
  QTemporaryDir dir;
  const QString path = dir.filePath("poster.psd");
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(twoLayerFile("dsor"));
  file.close();

  for (const bool proceed : {false, true}) {
    SCOPED_TRACE(proceed ? "Import" : "Cancel");
    EditorSession session;
    session.setDocument(testDocument({pixelLayer("Existing")}, 100, 100));
    ImportController& imports = session.imports();
    bool done = false;
    imports.importImages({QUrl::fromLocalFile(path)}, std::nullopt, [&] { done = true; });
    waitUntil([&] { return imports.showsConversionSheet(); });
    EXPECT_EQ(imports.conversionRequest()->title, "Open “poster.psd”?");
    EXPECT_EQ(imports.conversionRequest()->confirmTitle, "Import");
    waitUntil([&] { return imports.conversionContinuation != nullptr; });
    ASSERT_FALSE(imports.conversionRequest()->isReading);
    ASSERT_EQ(imports.conversionRequest()->conversions.size(), 1);
    EXPECT_EQ(imports.conversionRequest()->conversions[0].layerName, "Top");
    imports.answerPSDConversion(proceed);
    waitUntil([&] { return done; });
    EXPECT_FALSE(imports.importError());
    EXPECT_FALSE(imports.showsConversionSheet());
    QStringList names;
    for (const ImageLayer& layer : session.document()->layers)
      names.append(layer.name);
    EXPECT_EQ(names, proceed ? (QStringList{"Existing", "poster", "Bottom", "Top"})
                             : QStringList{"Existing"});
  }
}

TEST(PhotoshopImportTest, CancelWhileReadingImportsNothingAndDamagedFilesFail) {
  QTemporaryDir dir;
  const QString good = dir.filePath("plain.psd");
  const QString damaged = dir.filePath("cut.psd");
  const QByteArray bytes = twoLayerFile("norm");
  for (const auto& [path, content] :
       {std::pair(good, bytes), std::pair(damaged, bytes.first(60))}) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content);
  }

  EditorSession session;
  ImportController& imports = session.imports();
  // The shared importer is serial: a task that waits keeps the read from
  // starting until the sheet has been cancelled.
  std::atomic<bool> release = false;
  ImageImporter::shared().run([&release] {
    while (!release)
      QThread::msleep(1);
    return 0;
  });
  bool done = false;
  imports.importImages({QUrl::fromLocalFile(good)}, std::nullopt, [&] { done = true; });
  waitUntil([&] { return imports.showsConversionSheet(); });
  ASSERT_TRUE(imports.conversionRequest()->isReading);
  imports.answerPSDConversion(false);
  EXPECT_FALSE(imports.showsConversionSheet());
  release = true;
  waitUntil([&] { return done; });
  EXPECT_FALSE(session.document());
  EXPECT_FALSE(imports.importError());

  done = false;
  imports.importImages({QUrl::fromLocalFile(damaged)}, std::nullopt, [&] { done = true; });
  waitUntil([&] { return done; });
  EXPECT_FALSE(imports.showsConversionSheet());
  EXPECT_EQ(imports.importError(),
            "cut.psd: The Photoshop file could not be read. It may be damaged or incomplete.");

  // Without notes the file imports without asking: the document's own size.
  done = false;
  imports.setImportError(std::nullopt);
  imports.importImages({QUrl::fromLocalFile(good)}, std::nullopt, [&] { done = true; });
  waitUntil([&] { return done; });
  ASSERT_TRUE(session.document());
  EXPECT_EQ(session.document()->width, 40);
  EXPECT_EQ(session.document()->layers.size(), 2);
}

// A tab closed while its Photoshop file is read or converted stops that work.
TEST(PhotoshopImportTest, ClosingTheSessionCancelsTheReadingUnderWay) {
  auto progress = std::make_shared<PSDImportProgress>();
  {
    EditorSession session;
    session.imports().followPSDProgress(progress);
    EXPECT_FALSE(progress->isCancelled());
  }
  EXPECT_TRUE(progress->isCancelled());
}

TEST(PhotoshopImportTest, AnArtboardsSessionAnswersItsCallerOnceWhateverHappens) {
  PSDDocument board;
  board.width = 30;
  board.height = 20;
  PSDRecord layer;
  layer.id = QUuid::createUuid();
  layer.name = "Odd";
  layer.blendKey = "dsor";
  layer.bounds = QRectF(1, 2, 3, 4);
  layer.image = QImage(3, 4, QImage::Format_RGBA8888_Premultiplied);
  layer.image.fill(Qt::blue);
  board.layers.push_back(layer);
  const auto document = std::make_shared<const PSDDocument>(board);

  struct Case {
    const char* name;
    int ending; // 0: Import, 1: Cancel, 2: the session goes while asking
  };
  for (const Case& c : {Case{"Import", 0}, Case{"Cancel", 1}, Case{"session gone", 2}}) {
    SCOPED_TRACE(c.name);
    auto session = std::make_unique<EditorSession>();
    int calls = 0;
    session->imports().openPhotoshopDocument(document, "Board", [&] { ++calls; });
    EXPECT_EQ(session->imports().conversionRequest()->title, "Open “Board”?");
    waitUntil([&] { return session->imports().conversionContinuation != nullptr; });
    if (c.ending == 2) {
      session.reset();
    } else {
      session->imports().answerPSDConversion(c.ending == 0);
    }
    waitUntil([&] { return calls > 0; });
    QCoreApplication::processEvents();
    EXPECT_EQ(calls, 1);
    if (session) {
      EXPECT_EQ(session->document().has_value(), c.ending == 0);
      if (c.ending == 0) {
        EXPECT_EQ(session->document()->width, 30);
        EXPECT_EQ(session->document()->layers.front().transform.origin, QPointF(1, 2));
      }
    }
  }
}

TEST(PhotoshopImportTest, AnImportAtTheLayerLimitSaves) {
  // Ten thousand layers whose records, as a save writes them, pass the
  // manifest long before the layer count.
  PSDTestFile file;
  file.width = 64;
  file.height = 64;
  file.imageData = QByteArray();
  // Most of them empty, so the save encodes few pictures.
  for (int i = 0; i < 10'000; ++i) {
    const QByteArray name =
        QStringLiteral("Layer with a rather long name %1").arg(i, 5, 10, QLatin1Char('0')).toUtf8();
    PSDTestLayer empty;
    empty.name = name;
    file.layers.push_back(i % 100 == 0 ? smallLayer(name, i % 60, i % 60) : empty);
  }
  EditorSession session;
  const QList<PSDConversion> lines = importThroughSheet(session, file.bytes());
  ASSERT_TRUE(session.document());
  const qsizetype kept = session.document()->layers.size();
  EXPECT_GT(kept, 5'000);
  EXPECT_LT(kept, 10'000);
  EXPECT_TRUE(saysAnywhere(lines, QStringLiteral("%1 layers beyond what a project can hold")
                                      .arg(QLocale().toString(10'000 - kept))));
  QByteArray manifest;
  ASSERT_NO_THROW(manifest = savedManifest(session));
  EXPECT_LE(manifest.size(), manifestByteLimit);
  // The rule keeps no more than what a save writes, and not far less than
  // it allows beside the room it keeps for the document's own fields and
  // guides.
  EXPECT_GE(manifest.size(), manifestByteLimit - manifestBytes(LayerList()) - 100'000);
}

TEST(PhotoshopImportTest, APlacementNearTheLimitPlacesWhatTheSheetSaid) {
  // An open document with room for about 1 MB of records, and a file of
  // more layers than that: each placed record gains the folder it goes in,
  // which the sheet counts as the import's check does.
  LayerList layers;
  for (std::int64_t used = manifestBytes(layers); manifestByteLimit - used > 1'000'000;) {
    layers.append(detailedCurvesLayer(qPrintable(QStringLiteral("Curves %1").arg(layers.size()))));
    used += manifestRecordBytes(layers.last());
  }
  PSDTestFile file;
  file.width = 64;
  file.height = 64;
  file.imageData = QByteArray();
  constexpr int count = 1'500;
  for (int i = 0; i < count; ++i) {
    PSDTestLayer empty;
    empty.name = QStringLiteral("Placed layer %1").arg(i, 5, 10, QLatin1Char('0')).toUtf8();
    file.layers.push_back(empty);
  }
  EditorSession session;
  session.setDocument(testDocument(layers, 100, 100));
  session.layerSelection().setActiveLayerID(layers.last().id);
  const QList<PSDConversion> lines = importThroughSheet(session, file.bytes());
  EXPECT_FALSE(session.imports().importError())
      << session.imports().importError().value_or(QString()).toStdString();
  const qsizetype placed = session.document()->layers.size() - layers.size() - 1;
  EXPECT_GT(placed, 1'000);
  EXPECT_LT(placed, count);
  EXPECT_TRUE(saysAnywhere(
      lines, QStringLiteral("%1 layers beyond what a project can hold").arg(count - placed)));
  QByteArray manifest;
  ASSERT_NO_THROW(manifest = savedManifest(session));
  EXPECT_LE(manifest.size(), manifestByteLimit);
}

TEST(PhotoshopImportTest, APlacedFileIsBroughtWithinTheProjectLimits) {
  // 64 folders, each inside the one before, around one small layer: a
  // document of its own holds them; placed in a folder of an open document
  // the innermost would lie 65 deep.
  PSDTestFile nested;
  nested.width = 40;
  nested.height = 40;
  for (int g = 0; g < 64; ++g) {
    PSDTestLayer end;
    end.name = "</Layer group>";
    end.blocks = {{"lsct", psdSectionBlock(3)}};
    nested.layers.push_back(end);
  }
  nested.layers.push_back(smallLayer("Inner", 4, 4));
  for (int g = 0; g < 64; ++g) {
    PSDTestLayer folder;
    folder.name = QStringLiteral("Group %1").arg(64 - g).toUtf8();
    folder.blocks = {{"lsct", psdSectionBlock(1)}};
    nested.layers.push_back(folder);
  }
  // Two layers far apart: centred on a drop point far left, the left one
  // would move past 1,000,000 pixels from the canvas.
  PSDTestFile wide;
  wide.width = 40;
  wide.height = 40;
  wide.layers = {smallLayer("Left", 0, 0), smallLayer("Right", 999'000, 0)};
  const struct {
    const char* name;
    QByteArray bytes;
    std::optional<QPointF> point;
    const char* line;
  } cases[] = {
      {"64 nested folders", nested.bytes(), std::nullopt, "Folders nested more than 64 deep"},
      {"moved by the drop", wide.bytes(), QPointF(-600'000, 20), "more than 1,000,000 pixels"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EditorSession session;
    session.setDocument(testDocument({pixelLayer("Existing")}, 100, 100));
    session.layerSelection().setActiveLayerID(idOf("Existing"));
    const QList<PSDConversion> lines = importThroughSheet(session, c.bytes, c.point);
    EXPECT_FALSE(session.imports().importError());
    EXPECT_TRUE(saysAnywhere(lines, QString::fromUtf8(c.line)));
    EXPECT_GT(session.document()->layers.size(), 2) << "the file's layers came in";
    EXPECT_EQ(passedProjectLimit(session.document()->layers), std::nullopt);
    EXPECT_NO_THROW(savedManifest(session));
  }
}

TEST(PhotoshopImportTest, APlacementPastTheLimitsIsRefusedWhole) {
  // Placed without the sheet's pass: the layers would lie past the reach.
  EditorSession session;
  session.setDocument(testDocument({pixelLayer("Existing")}, 100, 100));
  const CanvasDocument before = *session.document();
  PSDConvertedDocument document = convertedOf(0);
  document.layers = {converted("Near", QRectF(0, 0, 10, 10)),
                     converted("Far", QRectF(999'000, 0, 10, 10))};
  try {
    session.imports().importPhotoshopFile(document, "Wide", QPointF(-600'000, 0));
    ADD_FAILURE() << "placed";
  } catch (const UserError& error) {
    EXPECT_TRUE(error.message().contains(QLatin1String("1,000,000 pixels")))
        << error.message().toStdString();
  }
  EXPECT_EQ(*session.document(), before);
  EXPECT_FALSE(session.undoRedo().canUndo());
}

TEST(PhotoshopImportTest, LayersAProjectCannotHoldAreOneLineAndAPlacementOfNothingAddsNoFolder) {
  // The conversion cuts a file whose layers' records pass what a project
  // holds, and the placement into an open document cuts again below that:
  // the sheet says both in one line, on the lowest layer left out. When
  // nothing fits, the document is left as it was, without an empty folder.
  // A document with room for one plain layer named after the file, not for
  // the folder and a layer in it.
  LayerList full;
  const std::int64_t plainRecord = manifestRecordBytes(QStringLiteral("file"));
  std::int64_t used = manifestBytes(full);
  while (manifestByteLimit - used > 2 * plainRecord + 5000) {
    full.append(makeBlankLayer(QStringLiteral("Old %1").arg(full.size()), 4, 4));
    used += manifestRecordBytes(full.last());
  }
  ImageLayer filler = makeBlankLayer("Filler", 4, 4);
  filler.name =
      QString(int(manifestByteLimit - used - manifestRecordBytes(filler) - plainRecord * 3 / 2),
              QLatin1Char('f'));
  full.append(filler);
  ASSERT_EQ(projectLayerRoom(full, QStringLiteral("file")), 1);
  const struct {
    const char* name;
    LayerList documentLayers;
    int fileLayers;
  } cases[] = {
      {"a file past the limit placed beside 100 layers", manyLayers(100), 10'000},
      {"a small file placed into a full document", full, 30},
  };
  const auto layerName = [](qsizetype index) {
    return QStringLiteral("Layer with a rather long name %1").arg(index, 5, 10, QLatin1Char('0'));
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PSDTestFile file;
    file.width = 64;
    file.height = 64;
    file.imageData = QByteArray();
    for (int i = 0; i < c.fileLayers; ++i) {
      PSDTestLayer empty;
      empty.name = layerName(i).toUtf8();
      file.layers.push_back(empty);
    }
    EditorSession session;
    session.setDocument(testDocument(c.documentLayers, 100, 100));
    const CanvasDocument before = *session.document();
    const QList<PSDConversion> lines = importThroughSheet(session, file.bytes());
    EXPECT_FALSE(session.imports().importError())
        << session.imports().importError().value_or(QString()).toStdString();
    const qsizetype added = session.document()->layers.size() - before.layers.size();
    // The folder the layers arrive in, and what fitted.
    const qsizetype placed = std::max<qsizetype>(added - 1, 0);
    QList<PSDConversion> cuts;
    for (const PSDConversion& line : lines)
      if (line.message.contains(QLatin1String("beyond what a project can hold")))
        cuts.append(line);
    ASSERT_EQ(cuts.size(), 1);
    EXPECT_EQ(cuts[0].message, QStringLiteral("%1 layers beyond what a project can hold were not "
                                              "imported, from this one up.")
                                   .arg(QLocale().toString(c.fileLayers - placed)));
    EXPECT_EQ(cuts[0].layerName, layerName(placed));
    if (placed == 0) {
      EXPECT_EQ(*session.document(), before);
      EXPECT_FALSE(session.undoRedo().canUndo());
    } else {
      EXPECT_GT(placed, 5'000);
      EXPECT_EQ(passedProjectLimit(session.document()->layers), std::nullopt);
    }
  }
}
