// The Photoshop route of the file import step: reading, the conversion question, artboards, the
// flat road, and placing the converted layers.
#include "session/import/ImportController.h"

#include "io/import/ImageImportError.h"
#include "io/import/ImageImporter.h"
#include "io/psd/PSDDocument.h"
#include "io/psd/PSDImportProgress.h"
#include "io/psd/PSDReader.h"
#include "io/psd/PSDRecordConversion.h"
#include "model/project/ProjectCapacity.h"
#include "platform/Localization.h"
#include "platform/UserError.h"
#include "session/core/SessionCore.h"
#include "session/import/ImportRequestRun.h"
#include "session/layers/LayerChoice.h"
#include "session/view/ViewportController.h"

#include <QFile>
#include <QFileInfo>
#include <QPointer>

#include <cmath>

namespace velmora {

/// What the project's limits say of a Photoshop file's converted layers
/// alone, measured on the worker that converted them, and the very list
/// measured (shared with the conversion until something changes it).
struct PSDLayersMeasure {
  QList<ImageLayer> layers;
  std::optional<ProjectLimit> passed;
};

namespace {

/// The most layers a document holds, folders included.
constexpr qsizetype documentLayerLimit = 10000;

/// Reads the file at `path` (mapped where the file system allows) within `budget` pixels.
std::shared_ptr<const PSDDocument> readPhotoshopFile(const QString& path, std::int64_t budget,
                                                     const CMYKProfileLocations& at,
                                                     PSDImportProgress* progress) {
  QFile file(path);
  if (!QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly))
    throw ImageImportError::unreadable();
  const qint64 size = file.size();
  if (size <= 0)
    throw ImageImportError::unreadable();
  if (uchar* mapped = file.map(0, size)) {
    auto document = std::make_shared<PSDDocument>(
        PSDReader::read(QByteArrayView(mapped, size), budget, at, progress));
    file.unmap(mapped);
    return document;
  }
  const QByteArray bytes = file.readAll();
  if (bytes.size() != size)
    throw ImageImportError::unreadable();
  return std::make_shared<PSDDocument>(PSDReader::read(bytes, budget, at, progress));
}

/// A completion that runs exactly once: when called, or when dropped uncalled.
class CalledOnce {
public:
  explicit CalledOnce(std::function<void()> done) : done_(std::move(done)) {}
  ~CalledOnce() { call(); }
  CalledOnce(const CalledOnce&) = delete;
  CalledOnce& operator=(const CalledOnce&) = delete;
  void call() {
    if (auto done = std::exchange(done_, nullptr))
      done();
  }

private:
  std::function<void()> done_;
};

/// The layer assets and the conversion of `document`, on the worker that
/// runs it: text is drawn and masks fitted there, never on the main thread.
std::shared_ptr<PSDConvertedDocument> convertOnWorker(const PSDDocument& document,
                                                      PSDImportProgress* progress) {
  const PSDRecordAssets assets = document.recordThumbnails(progress);
  return std::make_shared<PSDConvertedDocument>(convertPSDRecords(document, assets, progress));
}

/// A conversion, and when it is to become a document of its own, its
/// layers measured against the project's limits where they were converted.
struct MeasuredPSDConversion {
  std::shared_ptr<PSDConvertedDocument> converted;
  std::shared_ptr<const PSDLayersMeasure> measure;
};

/// convertOnWorker, then (`measures`) the limits measured there too: a
/// document of thousands of layers measures its records off the main thread.
MeasuredPSDConversion convertAndMeasureOnWorker(const PSDDocument& document,
                                                PSDImportProgress* progress, bool measures) {
  MeasuredPSDConversion result{convertOnWorker(document, progress), nullptr};
  if (!measures)
    return result;
  const QList<ImageLayer>& layers = result.converted->layers;
  result.measure = std::make_shared<const PSDLayersMeasure>(
      PSDLayersMeasure{layers, passedProjectLimit(LayerList(layers.cbegin(), layers.cend()))});
  return result;
}

QRectF placementRect(const ImageLayer& layer) {
  return QRectF(layer.transform.origin, layer.transform.size);
}

/// How many folders of `document` enclose a layer whose parent is `parent`
/// (counted up to one past the nesting limit).
int enclosingFolders(const CanvasDocument& document, std::optional<QUuid> parent) {
  int depth = 0;
  for (; parent && depth <= projectFolderNestingLimit; ++depth) {
    const ImageLayer* layer = document.layer(*parent);
    parent = layer ? layer->parentID : std::nullopt;
  }
  return depth;
}

/// The folder that a Photoshop file's layers arrive in when `document` is
/// open: named `name`, covering the canvas, beside the active layer or inside
/// the active folder, lifted out of enclosing folders while it would lie
/// deeper than a project nests folders.
ImageLayer placementFolder(const CanvasDocument& document, const std::optional<QUuid>& activeID,
                           const QString& name) {
  ImageLayer folder;
  folder.id = QUuid::createUuid();
  folder.transform.origin = QPointF(0, 0);
  folder.transform.size = QSizeF(document.width, document.height);
  folder.transform.sampling = LayerSampling::high;
  folder.name = name;
  folder.isGroup = true;
  folder.effects = LayerEffects();
  if (const ImageLayer* active = activeID ? document.layer(*activeID) : nullptr)
    folder.parentID = active->isGroup ? std::optional(active->id) : active->parentID;
  while (folder.parentID &&
         enclosingFolders(document, folder.parentID) > projectFolderNestingLimit - 1) {
    const ImageLayer* parent = document.layer(*folder.parentID);
    folder.parentID = parent ? parent->parentID : std::nullopt;
  }
  return folder;
}

/// Moves `layers` so the box of their non-folder layers is centred on
/// `point`; nothing when that box is empty or not finite.
void centreOn(QList<ImageLayer>& layers, QPointF point) {
  QRectF united;
  bool any = false;
  for (const ImageLayer& layer : layers) {
    if (layer.isGroup)
      continue;
    united = any ? united.united(placementRect(layer)) : placementRect(layer);
    any = true;
  }
  const bool usable = any && !united.isEmpty() && std::isfinite(united.left()) &&
                      std::isfinite(united.top()) && std::isfinite(united.width()) &&
                      std::isfinite(united.height());
  if (!usable)
    return;
  const QPointF shift = point - united.center();
  for (ImageLayer& layer : layers)
    layer.transform.origin += shift;
}

/// Places `converted` as importPhotoshopFile places it into `document`
/// (centred on `point` when given, inside a folder named `name`) and brings its layers within what
/// the project then holds, each change noted for the conversion sheet. Nothing without a document:
/// the conversion already fitted a document of its own.
void fitIntoOpenDocument(PSDConvertedDocument& converted,
                         const std::optional<CanvasDocument>& document,
                         const std::optional<QUuid>& activeID, std::optional<QPointF> point,
                         const QString& name) {
  if (!document)
    return;
  const ImageLayer folder = placementFolder(*document, activeID, name);
  if (point)
    centreOn(converted.layers, *point);
  fitPSDLayersInProject(converted.layers, converted.conversions,
                        document->layers + LayerList{folder},
                        enclosingFolders(*document, folder.parentID) + 1);
}

} // namespace

void ImportController::importPhotoshop(const std::shared_ptr<RequestRun>& run, const QString& path,
                                       std::int64_t budget) {
  const QFileInfo info(path);
  requestPSDConversion(localized("Open “%1”?").arg(info.fileName()), localized("Import"));
  const CMYKProfileLocations at = profileLocations;
  // Reading and converting run on the shared importer; the sheet shows how
  // far they have come, and its Cancel stops them at the next layer.
  auto progress = std::make_shared<PSDImportProgress>();
  followPSDProgress(progress);
  const auto skipIfCancelled = [this, run, progress] {
    if (!progress->isCancelled())
      return false;
    followPSDProgress(nullptr);
    closePSDConversionIfUnanswered();
    finishFile(run, std::nullopt);
    return true;
  };
  ImageImporter::shared().run(
      [path, budget, at, progress] { return readPhotoshopFile(path, budget, at, progress.get()); },
      this,
      [this, run, path, budget, progress,
       skipIfCancelled](QFuture<std::shared_ptr<const PSDDocument>> read) {
        if (skipIfCancelled())
          return;
        std::shared_ptr<const PSDDocument> document;
        if (const std::optional<QString> failure = failureOf([&] { document = read.result(); })) {
          followPSDProgress(nullptr);
          closePSDConversionIfUnanswered();
          finishFile(run, failureLine(run->request.files[run->file].url, *failure));
          return;
        }
        std::optional<std::vector<PSDArtboard>> artboards = processPSDRecords(*document);
        if (artboards && !artboards->empty() && opensArtboard) {
          followPSDProgress(nullptr);
          closePSDConversionIfUnanswered();
          auto list = std::make_shared<
              std::vector<std::pair<QString, std::shared_ptr<const PSDDocument>>>>();
          for (PSDArtboard& artboard : *artboards)
            list->emplace_back(artboard.name,
                               std::make_shared<const PSDDocument>(std::move(artboard.document)));
          document.reset();
          handOverArtboards(run, std::move(list), 0);
          return;
        }
        const std::optional<CMYKProfile> profile = document->cmykProfile;
        if (document->layers.empty()) {
          followPSDProgress(nullptr);
          closePSDConversionIfUnanswered();
          importPhotoshopFlat(run, path, budget, profile);
          return;
        }
        const bool measures = !core_.document();
        ImageImporter::shared().run(
            [document, progress, measures] {
              return convertAndMeasureOnWorker(*document, progress.get(), measures);
            },
            this,
            [this, run, profile, skipIfCancelled](QFuture<MeasuredPSDConversion> made) {
              if (skipIfCancelled())
                return;
              followPSDProgress(nullptr);
              const QUrl url = run->request.files[run->file].url;
              MeasuredPSDConversion measured;
              if (const std::optional<QString> failure =
                      failureOf([&] { measured = made.result(); })) {
                closePSDConversionIfUnanswered();
                finishFile(run, failureLine(url, *failure), profile);
                return;
              }
              const std::shared_ptr<PSDConvertedDocument> kept = measured.converted;
              const std::shared_ptr<const PSDLayersMeasure> measure = measured.measure;
              // Placed now, so the sheet lists what the open document's
              // project limits drop; the import below then moves nothing.
              fitIntoOpenDocument(*kept, core_.document(), layers_.activeLayerID(), run->point,
                                  QFileInfo(url.toLocalFile()).completeBaseName());
              finishPSDReading(kept->conversions, [this, run, kept, measure, profile,
                                                   url](bool proceed) {
                // Answered on the main thread, possibly inside a click: the
                // file goes on on a later turn.
                QMetaObject::invokeMethod(
                    this,
                    [this, run, kept, measure, profile, url, proceed] {
                      if (!proceed) {
                        finishFile(run, std::nullopt, profile);
                        return;
                      }
                      const std::optional<QString> failure = failureOf([&] {
                        placePhotoshopFile(*kept, QFileInfo(url.toLocalFile()).completeBaseName(),
                                           std::nullopt, measure.get());
                      });
                      finishFile(run,
                                 failure ? std::optional(failureLine(url, *failure)) : std::nullopt,
                                 profile);
                    },
                    Qt::QueuedConnection);
              });
            });
      });
}

void ImportController::handOverArtboards(
    const std::shared_ptr<RequestRun>& run,
    std::shared_ptr<std::vector<std::pair<QString, std::shared_ptr<const PSDDocument>>>> artboards,
    std::size_t next) {
  if (next >= artboards->size() || !opensArtboard) {
    finishFile(run, std::nullopt);
    return;
  }
  const auto& [name, document] = (*artboards)[next];
  opensArtboard(
      document, name, [this, guard = QPointer<ImportController>(this), run, artboards, next] {
        if (!guard)
          return;
        QMetaObject::invokeMethod(
            this, [this, run, artboards, next] { handOverArtboards(run, artboards, next + 1); },
            Qt::QueuedConnection);
      });
}

void ImportController::importPhotoshopFlat(const std::shared_ptr<RequestRun>& run,
                                           const QString& path, std::int64_t budget,
                                           std::optional<CMYKProfile> profile) {
  ImageImporter::shared().run(
      [path, budget] { return ImageImporter::shared().decodeImage(path, true, budget).asset; },
      this,
      [this, run, profile](QFuture<ImportedImage> decoded) {
        const std::optional<QString> failure =
            failureOf([&] { placeImportedImage(decoded.result(), run->point); });
        if (failure)
          closePSDConversionIfUnanswered();
        finishFile(run,
                   failure ? std::optional(failureLine(run->request.files[run->file].url, *failure))
                           : std::nullopt,
                   profile);
      });
}

void ImportController::openPhotoshopDocument(std::shared_ptr<const PSDDocument> document,
                                             const QString& name, std::function<void()> done) {
  // `done` runs once: when the question is settled, or else when the last
  // step that could settle it is dropped (this session going first).
  auto finished = std::make_shared<CalledOnce>(std::move(done));
  const auto finish = [finished] { finished->call(); };
  const auto report = [this, name](const QString& message) {
    const QString line = name + QStringLiteral(": ") + message;
    setImportError(importError_ ? *importError_ + QStringLiteral("\n\n") + line : line);
  };
  requestPSDConversion(localized("Open “%1”?").arg(name), localized("Import"));
  auto progress = std::make_shared<PSDImportProgress>();
  progress->expect(2 * std::int64_t(document->layers.size()));
  followPSDProgress(progress);
  const std::optional<CMYKProfile> profile = document->cmykProfile;
  const bool measures = !core_.document();
  ImageImporter::shared().run(
      [document, progress, measures] {
        return convertAndMeasureOnWorker(*document, progress.get(), measures);
      },
      this,
      [this, name, profile, progress, finish, report](QFuture<MeasuredPSDConversion> made) {
        followPSDProgress(nullptr);
        if (progress->isCancelled()) {
          closePSDConversionIfUnanswered();
          finish();
          return;
        }
        MeasuredPSDConversion measured;
        if (const std::optional<QString> failure = failureOf([&] { measured = made.result(); })) {
          closePSDConversionIfUnanswered();
          report(*failure);
          finish();
          return;
        }
        const std::shared_ptr<PSDConvertedDocument> kept = measured.converted;
        const std::shared_ptr<const PSDLayersMeasure> measure = measured.measure;
        fitIntoOpenDocument(*kept, core_.document(), layers_.activeLayerID(), std::nullopt, name);
        finishPSDReading(
            kept->conversions, [this, kept, measure, name, profile, finish, report](bool proceed) {
              QMetaObject::invokeMethod(
                  this,
                  [this, kept, measure, name, profile, finish, report, proceed] {
                    if (proceed) {
                      const bool hadDocument = core_.document().has_value();
                      const std::optional<QString> failure = failureOf(
                          [&] { placePhotoshopFile(*kept, name, std::nullopt, measure.get()); });
                      if (failure)
                        report(*failure);
                      else if (!hadDocument && profile)
                        viewport_.setProofProfile(CMYKProfile::adopt(*profile, profileLocations));
                    }
                    finish();
                  },
                  Qt::QueuedConnection);
            });
      });
}

void ImportController::importPhotoshopFile(const PSDConvertedDocument& converted,
                                           const QString& name, std::optional<QPointF> point) {
  placePhotoshopFile(converted, name, point, nullptr);
}

void ImportController::placePhotoshopFile(const PSDConvertedDocument& converted,
                                          const QString& name, std::optional<QPointF> point,
                                          const PSDLayersMeasure* measured) {
  // A placement of which nothing fits adds nothing, not an empty folder.
  if (core_.document() && converted.layers.isEmpty())
    return;
  const EditGroup group(core_, localized("Import Photoshop File"));
  const std::optional<CanvasDocument>& current = core_.document();
  const qsizetype count =
      converted.layers.size() + (current ? 1 + current->layers.size() : qsizetype(0));
  if (count > documentLayerLimit)
    throw ImageImportError::tooLarge();

  const LayerList convertedLayers(converted.layers.cbegin(), converted.layers.cend());
  if (!current) {
    const std::optional<ProjectLimit> passed =
        measured && measured->layers.isSharedWith(converted.layers)
            ? measured->passed
            : passedProjectLimit(convertedLayers);
    if (passed)
      throw UserError(projectLimitRefusal(localized("Import Photoshop File"), *passed));
    CanvasDocument document;
    document.id = QUuid::createUuid();
    document.width = converted.width;
    document.height = converted.height;
    document.resolution = converted.resolution;
    document.layers = convertedLayers;
    // Fitted first, so the canvas works out the new document's picture once,
    // at the zoom it shows it at.
    fitView(converted.width, converted.height);
    core_.setDocument(std::move(document));
    std::optional<QUuid> active;
    for (qsizetype i = converted.layers.size() - 1; i >= 0 && !active; --i)
      if (!converted.layers[i].parentID)
        active = converted.layers[i].id;
    if (!active && !converted.layers.isEmpty())
      active = converted.layers.back().id;
    layers_.setActiveLayerID(active);
    return;
  }

  ImageLayer folder = placementFolder(*current, layers_.activeLayerID(), name);
  QList<ImageLayer> layers = converted.layers;
  if (point)
    centreOn(layers, *point);
  for (ImageLayer& layer : layers)
    if (!layer.parentID)
      layer.parentID = folder.id;

  // Layers placed past what the project holds (a placement not fitted for
  // the conversion sheet) are refused whole.
  if (const std::optional<ProjectLimit> passed = passedProjectLimit(
          current->layers + LayerList{folder} + LayerList(layers.cbegin(), layers.cend())))
    throw UserError(projectLimitRefusal(localized("Import Photoshop File"), *passed));

  const QUuid folderID = folder.id;
  const std::optional<QUuid> parent = folder.parentID;
  // The folder and its layers arrive in one change: the document is worked
  // out again (the canvas's picture, the panel's rows) once, not twice.
  core_.modifyDocument([&](CanvasDocument& changed) {
    changed.layers.append(std::move(folder));
    for (ImageLayer& layer : layers)
      changed.layers.append(std::move(layer));
  });
  if (parent)
    layers_.unfoldFolder(*parent);
  layers_.unfoldFolder(folderID);
  layers_.setActiveLayerID(folderID);
}

} // namespace velmora
