// The export commands of ProjectController: flat files and one PNG per layer.
#include "workspace/ProjectController.h"

#include "io/encoders/ImageExporter.h"
#include "model/pixels/DeepImage.h"
#include "platform/Localization.h"
#include "platform/PoolFuture.h"
#include "session/core/EditorSession.h"
#include "session/import/ProjectSnapshotController.h"
#include "session/layers/LayerSelectionController.h"
#include "workspace/ExportEncoding.h"
#include "workspace/ProjectPrompts.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>

#include <climits>
#include <cstdlib>

namespace velmora {

/// `path` made absolute without editing its text: the kernel resolves a
/// ".." after a linked folder in the folder the link leads to, where the
/// text with its ".." removed would name another place.
static QString absoluteAsGiven(const QString& path) {
  QString absolute =
      QDir::isAbsolutePath(path) ? path : QDir::currentPath() + QLatin1Char('/') + path;
  while (absolute.size() > 1 && absolute.endsWith(QLatin1Char('/')))
    absolute.chop(1);
  return absolute;
}

/// The real place of the existing folder at `path` (links resolved as the
/// kernel resolves them); `path` made absolute when it cannot be found.
static QString resolvedFolder(const QString& path) {
  const QString absolute = absoluteAsGiven(path);
  char resolved[PATH_MAX];
  if (!::realpath(QFile::encodeName(absolute).constData(), resolved))
    return absolute;
  return QFile::decodeName(resolved);
}

/// The file an export to `path` writes: its name in the real folder that
/// holds it. A link at the name is left for the writer to follow.
static QString resolvedDestination(const QString& path) {
  const QString absolute = absoluteAsGiven(path);
  const qsizetype slash = absolute.lastIndexOf(QLatin1Char('/'));
  const QString name = absolute.mid(slash + 1);
  if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
    return absolute;
  const QString folder = resolvedFolder(slash <= 0 ? QStringLiteral("/") : absolute.left(slash));
  return (folder == QLatin1String("/") ? QString() : folder) + QLatin1Char('/') + name;
}

/// The longest layer name, in UTF-8 bytes, that a file name keeps: room for
/// a number and ".png" within the 255 bytes a file name may have.
static constexpr qsizetype maxFileBaseBytes = 200;

/// `text` cut to at most `maxBytes` bytes of UTF-8 without splitting a
/// character.
static QString cutToUtf8Bytes(const QString& text, qsizetype maxBytes) {
  qsizetype bytes = 0;
  qsizetype end = 0;
  while (end < text.size()) {
    const bool pair =
        text[end].isHighSurrogate() && end + 1 < text.size() && text[end + 1].isLowSurrogate();
    const qsizetype length = pair ? 2 : 1;
    const char32_t code =
        pair ? QChar::surrogateToUcs4(text[end], text[end + 1]) : char32_t(text[end].unicode());
    const qsizetype size = code < 0x80 ? 1 : code < 0x800 ? 2 : code < 0x10000 ? 3 : 4;
    if (bytes + size > maxBytes)
      break;
    bytes += size;
    end += length;
  }
  return text.left(end);
}

QString ProjectController::layerFileName(const ProjectLayerRecord& record,
                                         QSet<QString>& usedNames) {
  QString base = record.name;
  base.replace(u'/', u'-').replace(u':', u'-');
  base = base.trimmed();
  if (base.isEmpty() || base.startsWith(u'.'))
    base.prepend(QStringLiteral("Layer"));
  // Control characters (a NUL would end the name the file system sees) and
  // names too long for a file name never reach the disk.
  for (QChar& c : base)
    if (c.category() == QChar::Other_Control)
      c = u'-';
  base = cutToUtf8Bytes(base, maxFileBaseBytes);
  QString candidate = base;
  for (int number = 2; usedNames.contains(candidate.toLower()); ++number)
    candidate = base + u' ' + QString::number(number);
  usedNames.insert(candidate.toLower());
  return candidate + QStringLiteral(".png");
}

std::optional<QString> ProjectController::chooseExportURL(ExportFormat format) {
  if (!prompts_)
    return std::nullopt;
  const std::optional<QUrl>& url = session_->projectURL();
  const QString base =
      url ? QFileInfo(url->toLocalFile()).completeBaseName() : localized("Untitled");
  const QString extension = exportFileExtension(format);
  std::optional<QString> path = prompts_->chooseExportLocation(
      localized("Export %1").arg(exportFormatTitle(format)), base + u'.' + extension, extension);
  if (!path || path->isEmpty())
    return std::nullopt;
  return resolvedDestination(*path);
}

void ProjectController::exportPNG(Done done) {
  if (!session_->document() || !beginBusyOperation())
    return finish(done, false);
  std::optional<ProjectSnapshot> snapshot = session_->projectSnapshots().makeProjectSnapshot();
  if (!snapshot)
    return endCommand(done, false);
  const std::optional<QString> path = chooseExportURL(ExportFormat::png);
  if (!path)
    return endCommand(done, false);
  auto shared = std::make_shared<const ProjectSnapshot>(std::move(*snapshot));
  whenFinished(this, ImageExporter::shared().run([shared, path = *path] {
    const ExportRaster raster = ImageExporter::makeRaster(*shared, false, false);
    ImageExporter::write(ImageExporter::encodePNG(raster.image.image(), raster.resolution), path);
  }),
               [this, done](QFuture<void> written) {
                 bool result = true;
                 try {
                   written.waitForFinished();
                 } catch (...) {
                   result = false;
                   presentError(localized("Couldn’t export PNG"), std::current_exception());
                 }
                 endCommand(done, result);
               });
}

/// Whether some image of `snapshot` has deep pixels, and whether some has
/// floating-point ones.
static std::pair<bool, bool> deepImages(const ProjectSnapshot& snapshot) {
  bool deep = false;
  bool floating = false;
  for (const ImportedImage& image : snapshot.images) {
    if (!image.deep)
      continue;
    deep = true;
    floating = floating || isFloatingPointImage(image.deep->image());
  }
  return {deep, floating};
}

void ProjectController::exportAs(std::optional<ExportFormat> start, Done done) {
  if (!prompts_ || !session_->document() || !beginBusyOperation())
    return finish(done, false);
  std::optional<ProjectSnapshot> snapshot = session_->projectSnapshots().makeProjectSnapshot();
  if (!snapshot)
    return endCommand(done, false);
  auto shared = std::make_shared<const ProjectSnapshot>(std::move(*snapshot));
  const QString failure = localized("Couldn’t export");
  whenFinished(this, ImageExporter::shared().run([shared] {
    const auto [deep, floating] = deepImages(*shared);
    ExportSheetInput input;
    input.raster = ImageExporter::makeRaster(*shared, false, false);
    if (deep)
      input.deepRaster = ImageExporter::makeRaster(*shared, true, false);
    if (floating)
      input.hdrRaster = ImageExporter::makeRaster(*shared, true, true);
    input.resolution = input.raster.resolution;
    input.snapshot = shared;
    return input;
  }),
               [this, start, done, failure](QFuture<ExportSheetInput> rendered) {
                 ExportSheetInput input;
                 try {
                   input = rendered.result();
                 } catch (...) {
                   presentError(failure, std::current_exception());
                   return endCommand(done, false);
                 }
                 if (!prompts_)
                   return endCommand(done, false);
                 input.initialFormat = start.value_or(lastExportFormat_);
                 prompts_->beginExportSheet(localized("Export As"), input, *session_,
                                            [self = QPointer(this), done,
                                             failure](std::optional<ExportSheetResult> chosen) {
                                              if (self)
                                                self->writeExport(std::move(chosen), done, failure);
                                            });
               });
}

void ProjectController::writeExport(std::optional<ExportSheetResult> chosen, Done done,
                                    const QString& failure) {
  if (!chosen)
    return endCommand(done, false);
  lastExportFormat_ = chosen->format;
  const std::optional<QString> path = chooseExportURL(chosen->format);
  if (!path)
    return endCommand(done, false);
  whenFinished(this, ImageExporter::shared().run([data = std::move(chosen->data), path = *path] {
    ImageExporter::write(data, path);
  }),
               [this, done, failure](QFuture<void> written) {
                 bool result = true;
                 try {
                   written.waitForFinished();
                 } catch (...) {
                   result = false;
                   presentError(failure, std::current_exception());
                 }
                 endCommand(done, result);
               });
}

namespace {

/// One run of the layers' export: the layers in export order with their
/// destinations, and how far the writing has come.
struct LayerExport {
  std::shared_ptr<const ProjectSnapshot> snapshot;
  QList<ProjectLayerRecord> records;
  QStringList destinations;
  QStringList skipped;
  qsizetype next = 0;
  ProjectController::Done done;
};

} // namespace

/// The layers the export takes: the selected ones, else the active one, in
/// reverse manifest order (the top of the stack first).
static QList<ProjectLayerRecord> layersToExport(const EditorSession& session,
                                                const ProjectManifest& manifest) {
  QSet<QUuid> chosen = session.layerSelection().selectedLayerIDs();
  if (chosen.isEmpty() && session.layerSelection().activeLayerID())
    chosen.insert(*session.layerSelection().activeLayerID());
  QList<ProjectLayerRecord> records;
  for (auto record = manifest.layers.crbegin(); record != manifest.layers.crend(); ++record)
    if (chosen.contains(record->id))
      records.append(*record);
  return records;
}

/// The alert before files in the chosen folder are replaced; true when
/// nothing would be replaced or the user agreed.
static bool mayReplace(ProjectPrompts& prompts, const QString& folder,
                       const QStringList& destinations) {
  QStringList existing;
  for (const QString& path : destinations)
    if (QFileInfo(path).exists() || QFileInfo(path).isSymLink())
      existing.append(path);
  if (existing.isEmpty())
    return true;
  const QString message =
      existing.size() == 1
          ? localized("“%1” already exists. Replace it?").arg(QFileInfo(existing[0]).fileName())
          : localized("%1 of these files already exist in “%2”. Replace them?")
                .arg(QString::number(existing.size()), QDir(folder).dirName());
  return prompts.askReplace(message);
}

/// Renders and writes the next layer, then goes on with the one after it;
/// after the last, names the skipped layers and ends the command.
static void exportNextLayer(ProjectController* controller, std::shared_ptr<LayerExport> job) {
  if (job->next == job->records.size()) {
    ProjectPrompts* prompts = controller->prompts();
    if (!job->skipped.isEmpty() && prompts) {
      const QString message = job->skipped.size() == 1
                                  ? localized("“%1” has nothing to export").arg(job->skipped[0])
                                  : localized("%1 layers have nothing to export")
                                        .arg(QString::number(job->skipped.size()));
      prompts->showNotice(
          message,
          localized("A layer with no visible pixels, such as an adjustment layer, isn’t saved "
                    "as a PNG."));
    }
    const bool written = job->skipped.size() < job->records.size();
    return controller->endCommand(job->done, written);
  }
  const ProjectLayerRecord& record = job->records[job->next];
  whenFinished(
      controller,
      ImageExporter::shared().run(
          [snapshot = job->snapshot, id = record.id, path = job->destinations[job->next]] {
            const std::optional<QByteArray> png = ImageExporter::layerPNG(*snapshot, id);
            if (png)
              ImageExporter::write(*png, path);
            return png.has_value();
          }),
      [controller, job](QFuture<bool> exported) {
        try {
          if (!exported.result())
            job->skipped.append(job->records[job->next].name);
        } catch (...) {
          controller->presentError(localized("Couldn’t export layers"), std::current_exception());
          return controller->endCommand(job->done, job->next > qsizetype(job->skipped.size()));
        }
        ++job->next;
        exportNextLayer(controller, job);
      });
}

void ProjectController::exportLayersAsPNG(Done done) {
  if (!session_->document() || !beginBusyOperation())
    return finish(done, false);
  std::optional<ProjectSnapshot> snapshot = session_->projectSnapshots().makeProjectSnapshot();
  if (!snapshot)
    return endCommand(done, false);
  auto job = std::make_shared<LayerExport>();
  job->records = layersToExport(*session_, snapshot->manifest);
  if (job->records.isEmpty() || !prompts_)
    return endCommand(done, false);
  QSet<QString> usedNames;
  QStringList fileNames;
  for (const ProjectLayerRecord& record : job->records)
    fileNames.append(layerFileName(record, usedNames));

  if (job->records.size() == 1) {
    const std::optional<QString> path = prompts_->chooseExportLocation(
        localized("Export Layer as PNG"), fileNames[0], QStringLiteral("png"));
    if (!path || path->isEmpty())
      return endCommand(done, false);
    job->destinations.append(resolvedDestination(*path));
  } else {
    const std::optional<QString> folder = prompts_->chooseExportFolder(
        localized("Export %1 Layers as PNGs").arg(QString::number(job->records.size())),
        localized("Choose a folder for the layers’ PNGs."), localized("Export"));
    if (!folder || folder->isEmpty())
      return endCommand(done, false);
    const QDir dir(resolvedFolder(*folder));
    for (const QString& fileName : fileNames)
      job->destinations.append(dir.filePath(fileName));
    if (!mayReplace(*prompts_, dir.path(), job->destinations))
      return endCommand(done, false);
  }
  job->snapshot = std::make_shared<const ProjectSnapshot>(std::move(*snapshot));
  job->done = std::move(done);
  exportNextLayer(this, job);
}

} // namespace velmora
