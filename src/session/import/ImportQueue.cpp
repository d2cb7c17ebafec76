// The import queue of a session: requests, the drain and the file import step.
#include "session/import/ImportController.h"
#include "session/import/ImportRequestRun.h"

#include "io/import/ImageImportError.h"
#include "io/import/ImageImporter.h"
#include "io/import/ImportFileKind.h"
#include "model/gif/AnimationMemory.h"
#include "model/layers/LayerStackEdits.h"
#include "model/pixels/DocumentPixelBudget.h"
#include "model/project/ProjectCapacity.h"
#include "platform/Localization.h"
#include "session/core/BusyStateController.h"
#include "session/core/SessionCore.h"
#include "session/history/OpenEdits.h"
#include "session/layers/LayerChoice.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

namespace velmora {

/// The failure line of the current file of `run` for `message`, if any.
template <typename Run>
static std::optional<QString> lineOf(const Run& run, const std::optional<QString>& message) {
  if (!message)
    return std::nullopt;
  // Reads the file index of the run, so it must be called before finishFile moves that index on.
  // The callers here pass its result as an argument of finishFile, which keeps that order.
  return failureLine(run.request.files[run.file].url, *message);
}

/// The layers of the session's document, or none.
static LayerList documentLayers(const SessionCore& core) {
  return core.document() ? core.document()->layers : LayerList();
}

// ---- Requests ----

void ImportController::importImages(const QList<QUrl>& urls, std::optional<QPointF> point,
                                    std::function<void()> done) {
  QList<ImportRequest::File> files;
  QStringList emptyFolders;
  for (const QUrl& url : urls) {
    const QString path = url.isLocalFile() ? url.toLocalFile() : QString();
    const QFileInfo info(path);
    // A directory with the suffix "tess" is passed on as a single file instead of being listed. A
    // URL that is not local has an empty path, counts as no folder, and is refused later in
    // importFile.
    const bool isFolder = !path.isEmpty() && info.suffix().toLower() != u"tess" && info.isDir();
    if (!isFolder) {
      files.append({url, false});
      continue;
    }
    // The folder's files take its place in the list, so the order of the given URLs is kept. A
    // folder that lists nothing adds no file, only a message.
    const QStringList listed = ImageImporter::importableFiles(path);
    if (listed.isEmpty())
      emptyFolders.append(QDir(path).dirName());
    for (const QString& file : listed)
      files.append({QUrl::fromLocalFile(file), false});
  }

  if (!emptyFolders.isEmpty()) {
    QStringList messages;
    for (const QString& name : emptyFolders)
      messages.append(localized("“%1” has no images to import.").arg(name));
    const QString joined = messages.join(u'\n');
    setImportError(importError_ ? *importError_ + QStringLiteral("\n\n") + joined : joined);
  }
  // With nothing to queue, `done` runs inside this call; for a queued request it runs on a later
  // turn. Callers must cope with both.
  if (files.isEmpty()) {
    if (done)
      done();
    return;
  }

  // Settle what runs on the canvas: the crop is dropped, a free transform
  // becomes a step of its own ahead of the import's.
  edits_.clearCropRect();
  if (edits_.transformEdit())
    edits_.commitTransform();

  busy_.waitForProjectAccess([this, files, point, done = std::move(done)] {
    enqueueImport(ImportRequest{files, point, done});
  });
}

// Appends the request and starts a drain only if none is running. The flag is set before the first
// step is queued, so a second request arriving in between joins the same drain instead of starting
// another. Failures are cleared only at that start, so they add up over all requests of the drain.
void ImportController::enqueueImport(ImportRequest request) {
  QList<ImportRequest> pending = pendingImports_;
  pending.append(std::move(request));
  setPendingImports(std::move(pending));
  if (isImporting_)
    return;
  setImporting(true);
  drainFailures_.clear();
  QMetaObject::invokeMethod(this, &ImportController::importNextRequest, Qt::QueuedConnection);
}

// Takes the oldest request and opens one edit around all its files; finishRequest closes it. The
// run is kept alive by the callbacks of its steps, as currentRun_ holds it only weakly for
// endImports.
void ImportController::importNextRequest() {
  if (pendingImports_.isEmpty()) {
    finishDrain();
    return;
  }
  QList<ImportRequest> pending = pendingImports_;
  auto run = std::make_shared<RequestRun>();
  run->request = pending.takeFirst();
  currentRun_ = run;
  setPendingImports(std::move(pending));

  const QList<ImportRequest::File>& files = run->request.files;
  // all_of is true for an empty list, but importImages never queues a request without files. One
  // file of another kind is enough for the general name.
  const bool allPhotoshop = std::all_of(files.begin(), files.end(), [](const auto& file) {
    return file.url.isLocalFile() && isPhotoshopFile(file.url.toLocalFile());
  });
  core_.beginEdit(allPhotoshop ? localized("Import Photoshop File") : localized("Import"));
  // Without a document the requested point is dropped, so each picture is centred on the canvas
  // that the first placed one creates.
  run->point = core_.document() ? run->request.point : std::nullopt;
  importFile(run);
}

// The completion is queued while the next request starts directly, so after the last request
// finishDrain has run before the completion does.
void ImportController::finishRequest(const std::shared_ptr<RequestRun>& run) {
  core_.endEdit();
  if (run->request.completion)
    QMetaObject::invokeMethod(this, run->request.completion, Qt::QueuedConnection);
  importNextRequest();
}

void ImportController::finishDrain() {
  setImporting(false);
  if (!drainFailures_.isEmpty())
    setImportError(drainFailures_.join(QStringLiteral("\n\n")));
  drainFailures_.clear();
  // The exchange empties the field, so a later drain does not open the filter again. The layer is
  // looked up because it may no longer be in the document.
  if (const std::optional<QUuid> layerID = std::exchange(cameraRawAfterImport, std::nullopt))
    if (core_.document() && core_.document()->layer(*layerID)) {
      layers_.activateLayer(*layerID);
      emit cameraRawFilterRequested();
    }
}

// ---- Ending ----

bool ImportController::waitsForAnswer() const {
  return rawContinuation || conversionContinuation || (showsRawDevelop_ && !rawImporting_) ||
         showsConversionSheet_;
}

// Stops the queue without breaking off the file in progress. The current run is only marked: if
// its second of five files is being decoded, that file is still placed, and the next importFile
// call then finishes the request and closes its edit. Dropped requests still get their
// completions, which may have copies to remove.
void ImportController::endImports() {
  if (const std::shared_ptr<RequestRun> run = currentRun_.lock())
    run->ended = true;
  if (!pendingImports_.isEmpty()) {
    // Kept in a local list, because the setter empties the member before the completions are
    // queued.
    const QList<ImportRequest> dropped = pendingImports_;
    setPendingImports({});
    for (const ImportRequest& request : dropped)
      if (request.completion)
        QMetaObject::invokeMethod(this, request.completion, Qt::QueuedConnection);
  }
  // An open question is answered with no, since the run goes on only through its answer and would
  // otherwise never reach finishRequest.
  if (rawContinuation || (showsRawDevelop_ && !rawImporting_))
    completeRawDevelop(std::nullopt, false);
  if (conversionContinuation || showsConversionSheet_)
    answerPSDConversion(false);
}

// ---- The file import step ----

void ImportController::finishFile(const std::shared_ptr<RequestRun>& run,
                                  std::optional<QString> failure,
                                  std::optional<CMYKProfile> profile) {
  // The URL, like createdDocument, belongs to the file just ended, so both are used before the
  // index moves on. An empty `failure` adds no line; it stands for success and for a cancelled
  // file alike.
  const QUrl url = run->request.files[run->file].url;
  if (failure)
    drainFailures_.append(*failure);
  adoptImportedProfile(run->createdDocument, profile, url);
  ++run->file;
  // A later turn, so a long run of files that fail at once never nests.
  QMetaObject::invokeMethod(
      this, [this, run] { importFile(run); }, Qt::QueuedConnection);
}

// Starts one file and returns; its route must end in exactly one finishFile call, which queues
// this method for the next file. Without that call the queue would stand still, and a second one
// would skip a file.
void ImportController::importFile(const std::shared_ptr<RequestRun>& run) {
  if (run->ended || run->file >= run->request.files.size()) {
    finishRequest(run);
    return;
  }
  const QUrl url = run->request.files[run->file].url;
  // Noted anew for each file, before anything is placed: in a request that began without a
  // document, files after the one that created it see false and leave its profile alone.
  run->createdDocument = !core_.document();
  const auto fail = [&](const ImageImportError& error) {
    finishFile(run, failureLine(url, error.message()));
  };
  if (!url.isLocalFile()) {
    fail(ImageImportError::unsupported());
    return;
  }
  const QString path = url.toLocalFile();
  const LayerList layers = documentLayers(core_);
  // Worked out per file, so pictures placed earlier in the request count. With a limit of 100
  // million pixels and 30 million in the document, this file may use 70 million.
  const std::int64_t budget = documentPixelBudget() - documentImagePixels(layers);
  const ImportFileKind kind = importFileKind(path);

  // Every kind adds at least one layer; the project format must be able to
  // store it. PDF files check all their pages against this below.
  if (projectLayerRoom(layers, QFileInfo(path).completeBaseName()) < 1) {
    fail(ImageImportError::layerLimit());
    return;
  }

  switch (kind) {
  case ImportFileKind::cameraRaw: {
    const std::optional<QPointF> point = run->point;
    importCameraRaw(
        url, budget,
        [this, point](const ImportedImage& asset) -> std::optional<QUuid> {
          return placeImportedImage(asset, point);
        },
        [this, run](std::optional<QString> failure) { finishFile(run, std::move(failure)); });
    return;
  }
  case ImportFileKind::svg:
    importSVG(run, path, budget);
    return;
  case ImportFileKind::gif:
    importGIF(run, path, budget);
    return;
  case ImportFileKind::pdf:
    importPDF(run, path, budget);
    return;
  case ImportFileKind::photoshop:
    importPhotoshop(run, path, budget);
    return;
  case ImportFileKind::still:
    importStillImage(run, path, budget);
    return;
  }
}

void ImportController::importStillImage(const std::shared_ptr<RequestRun>& run, const QString& path,
                                        std::int64_t budget) {
  ImageImporter::shared().run(
      // The picture is placed and drawn at once: its halved copies for the
      // reduced views are made while it decodes.
      [path, budget] { return ImageImporter::shared().decodeImage(path, false, budget, true); },
      this,
      [this, run](QFuture<ImageImporter::Still> decoded) {
        // result() throws again what the worker threw, so decoding errors and placing errors both
        // end up in the one failure line.
        const std::optional<QString> failure = failureOf([&] {
          const ImageImporter::Still still = decoded.result();
          // The frame's corner is the negated offset: a picture at (10, 5) inside its frame gives
          // a rectangle at (-10, -5), which placeImportedImage subtracts again to put the picture
          // back at (10, 5) in the centred frame.
          placeImportedImage(still.asset, run->point, std::nullopt,
                             QRect(-still.offset, still.frame));
        });
        finishFile(run, lineOf(*run, failure));
      });
}

void ImportController::importSVG(const std::shared_ptr<RequestRun>& run, const QString& path,
                                 std::int64_t budget) {
  const std::optional<CanvasDocument>& document = core_.document();
  // Copied to plain numbers here, so the worker never reads the session's document. Without a
  // document the sizes are 0 and keepsNaturalSize is true.
  const double fitWidth = document ? document->width : 0;
  const double fitHeight = document ? document->height : 0;
  const bool keepsNaturalSize = !document;
  ImageImporter::shared().run(
      [=] {
        return ImageImporter::rasterizeSVG(path, fitWidth, fitHeight, keepsNaturalSize, budget);
      },
      this,
      [this, run](QFuture<ImportedImage> drawn) {
        const std::optional<QString> failure =
            failureOf([&] { placeImportedImage(drawn.result(), run->point); });
        finishFile(run, lineOf(*run, failure));
      });
}

void ImportController::importGIF(const std::shared_ptr<RequestRun>& run, const QString& path,
                                 std::int64_t budget) {
  ImageImporter::shared().run([=] { return ImageImporter::importGIFFile(path, budget); }, this,
                              [this, run](QFuture<ImageImporter::GIFImport> read) {
                                const std::optional<QString> failure = failureOf([&] {
                                  const ImageImporter::GIFImport gif = read.result();
                                  // A trial layer, never added to the session: it lets the memory
                                  // of all animations be measured with this one included. The
                                  // check comes before placing, so a refusal leaves the document
                                  // unchanged.
                                  ImageLayer trial = makePixelLayer(gif.asset, 0, 0);
                                  trial.gifAnimation = gif.animation;
                                  LayerList layers = documentLayers(core_);
                                  layers.append(std::move(trial));
                                  if (!animationMemoryFits(layers))
                                    throw ImageImportError::tooLarge();
                                  placeImportedImage(gif.asset, run->point, gif.animation);
                                });
                                finishFile(run, lineOf(*run, failure));
                              });
}

void ImportController::importPDF(const std::shared_ptr<RequestRun>& run, const QString& path,
                                 std::int64_t budget) {
  const std::optional<CanvasDocument>& document = core_.document();
  const std::optional<QSizeF> documentSize =
      document ? std::optional(QSizeF(document->width, document->height)) : std::nullopt;
  // Pages are named after the file or "Page n": room for the longer of the two.
  const QString fileName = QFileInfo(path).completeBaseName();
  const QString pageName = localized("Page %1").arg(maximumLayerCount);
  // The longer name is used for every page, so the limit holds whichever name a page gets. A file
  // called "scan" is shorter than any "Page n", so the page name counts.
  const qsizetype pageLimit = projectLayerRoom(
      documentLayers(core_), fileName.size() > pageName.size() ? fileName : pageName);
  ImageImporter::shared().run(
      [=] { return ImageImporter::pdfPages(path, documentSize, budget, pageLimit); }, this,
      [this, run](QFuture<QList<ImportedImage>> rendered) {
        const std::optional<QString> failure =
            failureOf([&] { placePDFPages(rendered.result(), run->point); });
        finishFile(run, lineOf(*run, failure));
      });
}

void ImportController::placePDFPages(const QList<ImportedImage>& pages,
                                     std::optional<QPointF> point) {
  if (pages.isEmpty())
    return;
  // The canvas is made from page 1 here because the loop places the last page first; left to
  // placeImportedImage, the canvas would take the last page's size and a resolution of 72.
  if (!core_.document()) {
    CanvasDocument document;
    document.id = QUuid::createUuid();
    document.width = pages.front().image.width();
    document.height = pages.front().image.height();
    document.resolution = 300;
    core_.setDocument(document);
    fitView(document.width, document.height);
  }
  // The last page first, so page 1 ends on top and active.
  for (qsizetype page = pages.size() - 1; page >= 0; --page)
    placeImportedImage(pages[page], point);
}

} // namespace velmora
