// Photoshop files imported into a session: the layer limit, the folder and
// drop placement of an import into a document, and the whole route through
// the conversion question.
#include "io/import/ImageImportError.h"
#include "io/import/ImageImporter.h"
#include "io/psd/PSDConvertedDocument.h"
#include "io/psd/PSDDocument.h"
#include "session/core/EditorSession.h"
#include "session/history/UndoController.h"
#include "session/import/ImportController.h"
#include "session/layers/LayerSelectionController.h"
#include "support/LayerFixtures.h"
#include "support/PSDTestFile.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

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

template <typename Done> void waitUntil(Done done) {
  QDeadlineTimer deadline(60000);
  while (!done() && !deadline.hasExpired())
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  ASSERT_TRUE(done());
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

} // namespace

TEST(PhotoshopImportTest, TheLayerLimitCountsTheFolder) {
  struct Case {
    const char* name;
    int existing; // -1: no document
    int imported;
    bool accepted;
  };
  const Case cases[] = {
      {"9,990 + 9 + folder", 9990, 9, true},
      {"9,990 + 10 + folder", 9990, 10, false},
      {"no document, 10,000", -1, 10000, true},
      {"no document, 10,001", -1, 10001, false},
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
    if (c.accepted) {
      EXPECT_NO_THROW(import());
      EXPECT_EQ(session.document()->layers.size(),
                c.existing >= 0 ? c.existing + c.imported + 1 : c.imported);
    } else {
      EXPECT_THROW(import(), ImageImportError);
      EXPECT_EQ(session.document(), before);
      EXPECT_FALSE(session.undoRedo().canUndo());
    }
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
