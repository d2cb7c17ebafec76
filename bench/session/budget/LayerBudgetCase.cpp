// The layer budget of a project, through the commands a user runs: Duplicate Layers over every
// layer of a document of plain layers, or the import of a Photoshop file of many layers; each
// followed by the encoding of the package a save writes.
//
//   velmora_layer_budget_case duplicate LAYERS
//   velmora_layer_budget_case import LAYERS
//
// Prints the layers the document holds after the command and whether the save's encoding
// accepts them. Run under /usr/bin/time -v for time and peak memory.
#include "project/ProjectImageCoding.h"
#include "project/ProjectStore.h"
#include "session/core/EditorSession.h"
#include "session/import/ImportController.h"
#include "session/import/ProjectSnapshotController.h"
#include "session/layers/LayerCommandsController.h"
#include "session/layers/LayerSelectionController.h"
#include "session/paint/PaintController.h"
#include "support/PSDTestFile.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QUrl>

#include <cstdio>
#include <cstring>
#include <exception>
#include <string>

using namespace velmora;
using namespace velmora::testing;

namespace {

/// A pixel layer of 1 × 1 white pixels named `name`, placed like a pasted picture.
ImageLayer smallPixelLayer(const QString& name, int index) {
  QImage picture(1, 1, QImage::Format_RGBA8888_Premultiplied);
  picture.fill(Qt::white);
  ImageLayer layer = makeBlankLayer(name, 1, 1);
  layer.asset = ImportedImage{PixelImage(picture), PixelImage(picture), name, nullptr, {}};
  // Integer division lays the layers out in rows of 500: index 1234 lands at (234, 2).
  layer.transform.origin = QPointF(index % 500, index / 500);
  layer.effects = LayerEffects();
  return layer;
}

// The session must hold a document, as it is dereferenced unchecked. A refusal arrives as an
// exception from the encoding and is printed as a result, leaving the exit code alone.
void reportSave(const EditorSession& session) {
  std::printf("layers after: %lld\n", (long long)session.document()->layers.size());
  try {
    const std::vector<PackageEntry> entries =
        ProjectStore::encodePackage(*session.projectSnapshots().makeProjectSnapshot(), std::nullopt,
                                    ProjectEncoders::standard());
    for (const PackageEntry& entry : entries)
      if (entry.name == QLatin1String("manifest.json"))
        std::printf("save: accepted, manifest %lld bytes\n", (long long)entry.bytes.size());
  } catch (const std::exception& error) {
    std::printf("save: refused: %s\n", error.what());
  }
}

// Builds the stack directly in a document and pastes all its layers in one command. Returns 0 even
// when the command is refused, since the printed lines carry the outcome.
int duplicate(int count) {
  EditorSession session;
  CanvasDocument document;
  document.id = QUuid::createUuid();
  document.width = 1000;
  document.height = 1000;
  QList<QUuid> ids;
  for (int i = 0; i < count; ++i) {
    document.layers.append(smallPixelLayer(QStringLiteral("Layer %1").arg(i + 1), i));
    ids.append(document.layers.last().id);
  }
  // The document is moved away here, so the code below works from the ids gathered in the loop.
  session.setDocument(std::move(document));
  session.layerSelection().setActiveLayerID(ids.last());
  const bool done = session.layerCommands().pasteLayers(ids, QStringLiteral("Duplicate Layer"));
  std::printf("duplicate: %s\n", done ? "accepted" : "refused");
  if (const std::optional<QString>& message = session.paint().brushError())
    std::printf("message: %s\n", qPrintable(*message));
  reportSave(session);
  return 0;
}

// Writes a layered file to a temporary folder, imports it by its path and pumps events until the
// import calls back. Returns 1 only if the file can't be opened for writing.
int importFile(int count) {
  PSDTestFile file;
  file.width = 64;
  file.height = 64;
  file.imageData = QByteArray();
  for (int i = 0; i < count; ++i) {
    PSDTestLayer layer;
    // Keeps each 2 × 2 layer inside the 64 × 64 canvas: the largest offset, 59, ends at 61.
    layer.top = i % 60;
    layer.left = i % 60;
    layer.bottom = layer.top + 2;
    layer.right = layer.left + 2;
    // In a Photoshop file channel -1 is the layer's transparency and 0 to 2 are red, green and
    // blue; the 4 matches the 2 × 2 pixels.
    for (const int channel : {-1, 0, 1, 2})
      layer.channels.push_back(solidRawChannel(channel, 4, 255));
    layer.name = QStringLiteral("Layer %1").arg(i + 1).toUtf8();
    file.layers.push_back(layer);
  }
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("layers.psd"));
  QFile out(path);
  if (!out.open(QIODevice::WriteOnly))
    return 1;
  out.write(file.bytes());
  // Closing flushes the buffered bytes, so the import, which opens the file by its path, finds it
  // whole.
  out.close();

  EditorSession session;
  ImportController& imports = session.imports();
  bool done = false;
  imports.importImages({QUrl::fromLocalFile(path)}, std::nullopt, [&] { done = true; });
  // Ten minutes in milliseconds. On expiry the loop just ends, and the report covers whatever the
  // session holds by then.
  QDeadlineTimer deadline(600'000);
  while (!done && !deadline.hasExpired()) {
    // Nobody is there to answer the conversion question, so it is accepted here. Its lines are
    // printed first, while the request is still pending.
    if (imports.conversionContinuation) {
      for (const PSDConversion& line : imports.conversionRequest()->conversions)
        std::printf("sheet: %s: %s\n", qPrintable(line.layerName), qPrintable(line.message));
      imports.answerPSDConversion(true);
    }
    // Unlike a wait for more events, this returns when none are pending, so the deadline and the
    // conversion question keep being checked.
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  }
  if (const std::optional<QString>& error = imports.importError())
    std::printf("import error: %s\n", qPrintable(*error));
  // Must come before the report, which dereferences the document.
  if (!session.document()) {
    std::printf("no document\n");
    return 0;
  }
  reportSave(session);
  return 0;
}

} // namespace

// Exit code 2 means a wrong command line. The application object is made first and outlives the
// sessions, which live inside the two functions called below.
int main(int argc, char** argv) {
  QGuiApplication app(argc, argv);
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s duplicate|import LAYERS\n", argv[0]);
    return 2;
  }
  const int count = std::atoi(argv[2]);
  if (std::strcmp(argv[1], "duplicate") == 0)
    return duplicate(count);
  if (std::strcmp(argv[1], "import") == 0)
    return importFile(count);
  return 2;
}
