/*
 * Carries out the project commands of one editor session: opening, saving, closing, resizing,
 * taking dropped files and following outside changes to the saved package. A command marks the
 * session busy, works in a worker pool and installs the result in a `whenFinished` callback,
 * releasing the session before it reports through `done`. Package writes have their own flag
 * instead, and saves and save questions that come meanwhile queue until the write ends. Opening,
 * saving and reloading each record the package's digest, which the external check loop compares
 * with the disk. With a workspace set, opening, new canvases, closing and drops go to it first.
 */
#include "workspace/ProjectController.h"

#include "io/encoders/ImageExporter.h"
#include "io/import/ImageTrim.h"
#include "model/document/CanvasDocument.h"
#include "model/document/CanvasResizer.h"
#include "model/document/CanvasUnit.h"
#include "model/pixels/ImageResizer.h"
#include "model/project/ProjectError.h"
#include "platform/Localization.h"
#include "platform/PoolFuture.h"
#include "platform/UserError.h"
#include "platform/WorkerPools.h"
#include "project/PackageTargetError.h"
#include "project/PackageUnsyncedError.h"
#include "project/ProjectStore.h"
#include "project/ProjectWatcher.h"
#include "session/core/BusyStateController.h"
#include "session/core/EditorSession.h"
#include "session/history/DocumentHistory.h"
#include "session/import/ImportController.h"
#include "session/import/ProjectSnapshotController.h"
#include "session/tools/ToolSettingsController.h"
#include "session/transform/TransformController.h"
#include "workspace/ExternalChangeState.h"
#include "workspace/ProjectPrompts.h"
#include "workspace/ProjectTab.h"
#include "workspace/ProjectWorkspace.h"
#include "workspace/RecentProjects.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFuture>
#include <QThreadPool>

#include <algorithm>
#include <cerrno>
#include <sys/stat.h>

namespace velmora {

/// The largest canvas, in pixels, that gets a preview image in its package.
static constexpr qint64 maxPreviewPixels = 50'000'000;
/// The longer side of the preview image.
static constexpr double previewSide = 1024;

/// A pool that runs one job at a time, in order, and keeps its thread.
static QThreadPool* makeSerialPool() {
  // One thread gives the order: a job starts only when the one before it has returned. The expiry
  // timeout of -1 keeps that thread alive between jobs instead of ending it after a pause.
  auto* made = new QThreadPool;
  made->setMaxThreadCount(1);
  made->setExpiryTimeout(-1);
  addWorkerPool(*made);
  return made;
}

/// The project store's worker: reads and writes go one at a time, in order.
static QThreadPool& storePool() {
  // A function-local static is made once, on first use, and is shared by every controller, so
  // reads and writes of different tabs also queue behind each other.
  static QThreadPool* pool = makeSerialPool();
  return *pool;
}

/// The canvas resizer's worker.
static QThreadPool& canvasResizerPool() {
  static QThreadPool* pool = makeSerialPool();
  return *pool;
}

/// The image resizer's worker.
static QThreadPool& imageResizerPool() {
  static QThreadPool* pool = makeSerialPool();
  return *pool;
}

// An exception_ptr can't be inspected directly, so it is thrown again and sorted by handler.
// Handlers are tried in order: a UserError gives its own message before the general `what()` text
// is considered.
static QString errorMessage(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const UserError& userError) {
    return userError.message();
  } catch (const std::exception& other) {
    return QString::fromUtf8(other.what());
  } catch (...) {
    return localized("An unknown error occurred.");
  }
}

// Completion callbacks are optional, and calling an empty std::function would throw, so results
// are reported through here.
void ProjectController::finish(const Done& done, bool result) {
  if (done)
    done(result);
}

/// Whether something stands at `path`, looked up as the kernel looks it up:
/// a ".." after a linked folder leaves the folder the link leads to, where
/// the text with its ".." removed would name another place.
static bool existsAsGiven(const QString& path) {
  // `stat` follows links, so a link whose target is gone counts as nothing there. Any other
  // failure gives false too; in `prepareSave` that means the write may not replace what it finds
  // without asking.
  struct stat status {};
  return ::stat(QFile::encodeName(path).constData(), &status) == 0;
}

/// Whether `path`, looked up as `existsAsGiven` does, is known to name
/// nothing: any other failure to look it up (an input/output error, a
/// refused permission) is left for the read to report in its own words.
/// `faults` may fail the look (PackageWriteStep::lookUpName).
static bool isAbsentAsGiven(const QString& path, const PackageFaultHook& faults) {
  struct stat status {};
  // A nonzero injected value stands in for errno and skips the real look; zero means that no fault
  // was asked for.
  const int injected = injectedFault(faults, PackageWriteStep::lookUpName);
  const int error = injected                                                    ? injected
                    : ::stat(QFile::encodeName(path).constData(), &status) == 0 ? 0
                                                                                : errno;
  // ENOTDIR belongs here as well: for "notes.txt/project", where notes.txt is a plain file,
  // nothing can stand at the path.
  return error == ENOENT || error == ENOTDIR;
}

/// The path with symbolic links resolved, or the absolute path when it does
/// not exist.
static QString resolvedPath(const QString& path) {
  // Serves to compare two paths: a link and the folder it leads to give the same text.
  // `canonicalFilePath` is empty for a path that doesn't exist, hence the fallback.
  const QFileInfo info(path);
  const QString canonical = info.canonicalFilePath();
  return canonical.isEmpty() ? info.absoluteFilePath() : canonical;
}

/// The JPEG a package shows as its preview; none for a canvas beyond
/// `maxPreviewPixels` or when the render fails.
static std::optional<QByteArray> previewImage(const ProjectSnapshot& snapshot) {
  // Widened before the multiplication, since 50,000 × 50,000 = 2,500,000,000 is more than a 32-bit
  // int holds. A canvas of 10,000 × 5,000 is exactly at the limit and still gets a preview.
  const qint64 pixels = qint64(snapshot.manifest.width) * snapshot.manifest.height;
  if (pixels > maxPreviewPixels)
    return std::nullopt;
  try {
    const ExportRaster raster = ImageExporter::makeRaster(snapshot, false, false);
    QByteArray jpeg = ImageExporter::quickLookJPEG(raster.image.image(), previewSide);
    if (jpeg.isEmpty())
      return std::nullopt;
    return jpeg;
  } catch (...) {
    // A preview is optional, so no failure to render one may stop the save that asked for it.
    return std::nullopt;
  }
}

ProjectController::ProjectController(std::shared_ptr<EditorSession> session, QObject* parent)
    : QObject(parent), session_(std::move(session)),
      externalChanges_(std::make_unique<ExternalChangeState>()) {
  // The session is shared and can outlive this controller, so the callback holds a QPointer, and
  // the destructor takes the callback out again.
  session_->imports().exportsLayers = [controller = QPointer<ProjectController>(this)] {
    if (controller)
      controller->exportLayersAsPNG();
  };
  connect(&externalChanges_->recheck, &QTimer::timeout, this,
          &ProjectController::requestExternalCheck);
}

ProjectController::~ProjectController() {
  session_->imports().exportsLayers = nullptr;
}

// Kept as a guarded pointer, as `data()` below shows. Without a workspace the controller runs as
// the only project of its window, and the commands take their own path instead of handing over.
void ProjectController::setWorkspace(ProjectWorkspace* workspace) {
  workspace_ = workspace;
}

ProjectWorkspace* ProjectController::workspace() const {
  return workspace_.data();
}

// Tells whether a command could start now, without changing anything. `beginBusyOperation` tests
// idleness again when the command really starts.
bool ProjectController::canRunFileCommands() const {
  return session_->isIdle() && (!workspace_ || !workspace_->isManaging());
}

// Takes the session for one command. On false nothing was changed and somebody else may hold the
// busy state, so the caller must report with `finish`; after true, each way out must reach
// `endBusyOperation`, usually through `endCommand`.
bool ProjectController::beginBusyOperation() {
  if (!session_->isIdle())
    return false;
  // An unfinished crop is dropped, while an unfinished transform is committed, so that the
  // snapshot a command makes next includes it. Both come before the busy flag is set.
  if (session_->transform().cropRect())
    session_->transform().setCropRect(std::nullopt);
  session_->transform().commitTransform();
  session_->busyState().setProjectBusy(true);
  return true;
}

void ProjectController::endBusyOperation() {
  session_->busyState().setProjectBusy(false);
}

// The session is released before the callback runs, so that `done` can start another command at
// once; in the other order `beginBusyOperation` would refuse it.
void ProjectController::endCommand(const Done& done, bool result) {
  endBusyOperation();
  finish(done, result);
}

// Without prompts the message is dropped, so callers report the failure through their result as
// well.
void ProjectController::presentError(const QString& title, const QString& message) {
  if (prompts_)
    prompts_->showError(title, message);
}

void ProjectController::presentError(const QString& title, const std::exception_ptr& error) {
  presentError(title, errorMessage(error));
}

void ProjectController::presentRestored(const QString& path) {
  presentError(localized("The project was restored"),
               localized("A save of “%1” was interrupted before it finished. The project "
                         "was restored as it was before that save.")
                   .arg(QFileInfo(path).fileName()));
}

// `aside` is the name of the copy beside the package. `saved` picks the wording: true after a
// write, which replaced what stood at the path, and false after a read, which left everything in
// place.
void ProjectController::presentKeptAside(const QString& path, const QString& aside, bool saved) {
  const QString name = QFileInfo(path).fileName();
  if (saved) {
    presentError(localized("The project was saved"),
                 localized("“%1” was saved. An earlier save of it was interrupted, and the project "
                           "as it was before that save is kept beside it as “%2”, because what "
                           "stood at “%1” wasn’t the project that save replaced. Open or move "
                           "that copy if you need it.")
                     .arg(name, aside));
    return;
  }
  presentError(localized("A copy of the project was kept"),
               localized("A save of “%1” was interrupted, and the project as it was before that "
                         "save is kept beside it as “%2”. What stands at “%1” now came from "
                         "elsewhere, so Velmora opened it and left that copy as it was.")
                   .arg(name, aside));
}

// Reads on the store's worker and calls `then` with either a snapshot and an empty text, or null
// and the error text. The faults and the lock wait are copied into the job, which therefore
// doesn't touch the controller from the pool's thread.
void ProjectController::readPackage(
    const QString& path, std::function<void(std::shared_ptr<ProjectSnapshot>, QString)> then) {
  struct Read {
    std::shared_ptr<ProjectSnapshot> snapshot;
    bool restored = false;
    QString keptAside;
  };
  whenFinished(this,
               runOnPool(storePool(),
                         [path, faults = readFaults, wait = lockWait] {
                           Read read;
                           ProjectStore::ReadOptions options;
                           options.faults = faults;
                           // With no override set, the store's own default wait stays in force.
                           options.lockWait = wait.value_or(options.lockWait);
                           read.snapshot = std::make_shared<ProjectSnapshot>(ProjectStore::read(
                               path, options, &read.restored, nullptr, nullptr, &read.keptAside));
                           return read;
                         }),
               [this, path, then = std::move(then)](QFuture<Read> future) {
                 Read read;
                 try {
                   // `result()` throws again here what the job threw on its thread, so one handler
                   // covers all failures of the read.
                   read = future.result();
                 } catch (...) {
                   return then(nullptr, errorMessage(std::current_exception()));
                 }
                 if (read.restored)
                   presentRestored(path);
                 if (!read.keptAside.isEmpty())
                   presentKeptAside(path, read.keptAside, false);
                 then(read.snapshot, {});
               });
}

namespace {
/// A package and its digest as read.
struct DigestedRead {
  // Made with the struct so that the job can assign the read package straight through the pointer.
  // From there on only the pointer is handed along, not the snapshot.
  std::shared_ptr<ProjectSnapshot> snapshot = std::make_shared<ProjectSnapshot>();
  std::optional<ProjectDigest> digest;
  bool restored = false;
  QString readPath;
  QString keptAside;
};
} // namespace

// Works like `readPackage`, but also returns the digest of what was read and the path the store
// found the package at. On failure the snapshot is null, the digest is none and the third argument
// holds the error text.
void ProjectController::readDigestedPackage(
    const QString& path, std::function<void(std::shared_ptr<ProjectSnapshot>,
                                            std::optional<ProjectDigest>, QString, QString)>
                             then) {
  whenFinished(
      this,
      runOnPool(storePool(),
                [path, faults = readFaults, wait = lockWait] {
                  DigestedRead read;
                  ProjectStore::ReadOptions options;
                  options.faults = faults;
                  options.lockWait = wait.value_or(options.lockWait);
                  *read.snapshot = ProjectStore::read(path, options, &read.restored, &read.digest,
                                                      &read.readPath, &read.keptAside);
                  return read;
                }),
      [this, path, then = std::move(then)](QFuture<DigestedRead> read) {
        DigestedRead result;
        try {
          result = read.result();
        } catch (...) {
          return then(nullptr, std::nullopt, errorMessage(std::current_exception()), {});
        }
        if (result.restored)
          presentRestored(path);
        if (!result.keptAside.isEmpty())
          presentKeptAside(path, result.keptAside, false);
        then(std::move(result.snapshot), std::move(result.digest), {}, std::move(result.readPath));
      });
}

// Opens in stages: choose a path, read the package, ask about unsaved changes, then install. The
// current document is replaced only in `finishOpen`, so a failed read or a cancelled question
// leaves it as it was. The session stays busy from `beginBusyOperation` until `endCommand`.
void ProjectController::openProject(std::optional<QString> path, Done done) {
  if (workspace_) {
    workspace_->openProject(std::move(path), std::move(done));
    return;
  }
  // The session was not taken, so this reports with `finish`; `endCommand` would release the busy
  // state of another command.
  if (!beginBusyOperation())
    return finish(done, false);
  if (!path && prompts_) {
    const QStringList chosen = prompts_->chooseProjectsToOpen(localized("Open Project"), false);
    if (!chosen.isEmpty())
      path = chosen.front();
  }
  if (!path || path->isEmpty())
    return endCommand(done, false);
  const QString title = localized("Couldn’t open the project");
  // A missing package alone is no reason to give up: an interrupted save may have moved it aside,
  // and the read can then restore it. Only when there is no such save either is the file reported
  // as missing.
  if (isAbsentAsGiven(*path, readFaults) && !ProjectStore::hasInterruptedSave(*path)) {
    if (recent_)
      recent_->refresh();
    presentError(title, localized("The file “%1” couldn’t be opened because there is no such file.")
                            .arg(QFileInfo(*path).fileName()));
    return endCommand(done, false);
  }
  // From here on the project is where the read found it: its real folder
  // and name, never the path's text with its ".." removed.
  readDigestedPackage(*path, [this, done, title](std::shared_ptr<ProjectSnapshot> snapshot,
                                                 std::optional<ProjectDigest> digest, QString error,
                                                 QString path) {
    if (!snapshot) {
      presentError(title, error);
      return endCommand(done, false);
    }
    // Remembers the count of finished writes before the question. If it stands at 4 here and the
    // user saves, `storeProject` makes it 5, which shows that the package read above may be out of
    // date.
    const int generation = saveGeneration_;
    confirmSaveChanges([this, path, done, title, generation, snapshot, digest](bool allowed) {
      if (!allowed)
        return endCommand(done, false);
      const std::optional<QUrl>& current = session_->projectURL();
      // Both tests are needed: the count shows that a write took place, and the paths show that it
      // went to the package being opened. After a save to another place the first read still holds
      // and is installed.
      const bool savedOverIt = generation != saveGeneration_ && current &&
                               resolvedPath(current->toLocalFile()) == resolvedPath(path);
      if (!savedOverIt)
        return finishOpen(path, snapshot, digest, done);
      // The prompt's save just rewrote the package that was read.
      readDigestedPackage(path, [this, done, title](std::shared_ptr<ProjectSnapshot> fresh,
                                                    std::optional<ProjectDigest> freshDigest,
                                                    QString error, QString freshPath) {
        if (!fresh) {
          presentError(title, error);
          return endCommand(done, false);
        }
        finishOpen(freshPath, fresh, std::move(freshDigest), done);
      });
    });
  });
}

void ProjectController::finishOpen(const QString& path, std::shared_ptr<ProjectSnapshot> snapshot,
                                   std::optional<ProjectDigest> digest, Done done) {
  const QUrl url = QUrl::fromLocalFile(path);
  // The session gets the new document together with its URL. Only then is the digest stored and
  // the watch set, so a check that the watcher asks for meets a matching pair.
  session_->projectSnapshots().restoreSnapshot(*snapshot, url);
  if (recent_)
    recent_->note(url);
  // The package as it was read is the known state: a change made since is
  // seen by the next check.
  externalChanges_->knownDigest = std::move(digest);
  watchProject(url.toLocalFile());
  endCommand(done, true);
}

// Waits for a running write, then holds the session only while the snapshot is made and the
// location is chosen. The write itself runs with the session released, so editing can go on
// meanwhile.
void ProjectController::saveFromMenu(bool saveAs, Done done) {
  if (!session_->document())
    return finish(done, false);
  whenWriteEnds([this, saveAs, done] {
    if (!beginBusyOperation())
      return finish(done, false);
    std::optional<PreparedSave> prepared = prepareSave(saveAs);
    endBusyOperation();
    if (!prepared)
      return finish(done, false);
    writeProject(std::move(*prepared), done);
  });
}

// Doesn't take the session, because the save question comes here while its command already holds
// it. Having no document counts as success, since nothing could be lost; `saveFromMenu` reports
// false in that case.
void ProjectController::saveProject(bool saveAs, Done done) {
  if (!session_->document())
    return finish(done, true);
  std::optional<PreparedSave> prepared = prepareSave(saveAs);
  if (!prepared)
    return finish(done, false);
  writeProject(std::move(*prepared), std::move(done));
}

std::optional<ProjectController::PreparedSave> ProjectController::prepareSave(bool saveAs) {
  // Marks which state of the document the snapshot holds. `storeProject` later records this
  // revision as saved, not the latest one, so edits made during the write still count as unsaved.
  const QUuid revision = session_->history().revision();
  std::optional<ProjectSnapshot> snapshot = session_->projectSnapshots().makeProjectSnapshot();
  if (!snapshot)
    return std::nullopt;
  std::optional<QString> target;
  const std::optional<QUrl>& current = session_->projectURL();
  // A plain save goes back to the package the document came from. Save As, or a document with no
  // package yet, leaves the target empty and brings up the panel.
  if (current && !saveAs)
    target = current->toLocalFile();
  if (!target) {
    if (!prompts_)
      return std::nullopt;
    const QString suggested = current ? QFileInfo(current->toLocalFile()).fileName()
                                      : localized("Untitled") + u'.' + packageExtension;
    target = prompts_->chooseProjectSaveLocation(
        saveAs ? localized("Save Project As") : localized("Save Project"), suggested);
  }
  if (!target || target->isEmpty())
    return std::nullopt;
  // The panel asks before it gives a name that is taken; a name it found
  // free may still hide a package that an interrupted save moved aside.
  const bool chosenInPanel = !current || saveAs;
  // A plain save may replace its own package. A location from the panel may be replaced only if
  // something stood there already, because only then has the panel asked. A free name gives false,
  // and the write then refuses whatever turns up there.
  const bool mayReplace = !chosenInPanel || existsAsGiven(*target);
  // Made absolute without cleaning: the write resolves the path as the
  // kernel does and gives back where the package went.
  const QString absolute =
      QDir::isAbsolutePath(*target) ? *target : QDir::currentPath() + u'/' + *target;
  return PreparedSave{std::move(*snapshot), absolute, revision, mayReplace};
}

// Sets both flags before any work is queued, so requests that come in meanwhile see the write at
// once. `finishWrite` is the one place that clears them, so every outcome of the preview and the
// store must end there.
void ProjectController::writeProject(PreparedSave prepared, Done done) {
  writing_ = true;
  externalChanges_->saving = true;
  emit isWritingChanged();
  // The preview job, the store job and a retry share this one copy. It is changed only between
  // jobs, when `storeProject` sets `mayReplace`.
  auto shared = std::make_shared<PreparedSave>(std::move(prepared));
  // The preview renders on the image exporter's worker, so a large render
  // holds up no read or write of any tab; the write then queues on the
  // store's worker.
  whenFinished(this,
               ImageExporter::shared().run([shared] { return previewImage(shared->snapshot); }),
               [this, shared, done](QFuture<std::optional<QByteArray>> rendered) {
                 std::optional<QByteArray> preview;
                 try {
                   preview = rendered.result();
                 } catch (...) {
                   // Without a preview the save goes on.
                 }
                 storeProject(shared, std::move(preview), done);
               });
}

namespace {
/// A finished write: the digest of the package written and, when it could
/// not be confirmed on the disk, what to tell the user.
struct StoredPackage {
  // Digest of the bytes written; it becomes the known digest as soon as the write is reported.
  ProjectDigest digest;
  // Empty when the write was confirmed. The text is taken on the worker, so the error object
  // itself doesn't leave the job.
  QString unsynced;
  /// The package's real path.
  QString writtenPath;
  /// A copy an interrupted save moved aside that waits beside it.
  QString keptAside;
};
} // namespace

void ProjectController::storeProject(std::shared_ptr<PreparedSave> shared,
                                     std::optional<QByteArray> preview, Done done) {
  // Queued behind every earlier read and write of the store. The job returns its findings by value
  // and leaves the session and the controller alone; they are updated in the callback below.
  const QFuture<StoredPackage> writing =
      runOnPool(storePool(), [shared, preview, faults = writeFaults, wait = lockWait] {
        ProjectStore::WriteOptions options;
        options.mayReplace = shared->mayReplace;
        options.faults = faults;
        options.lockWait = wait.value_or(options.lockWait);
        std::optional<PackageUnsyncedError> unsynced;
        StoredPackage stored;
        // A failed write throws and comes out at `result()`. An unconfirmed one returns normally
        // and fills `unsynced`, so the callback treats it as a success with a notice.
        stored.digest = ProjectStore::write(shared->snapshot, shared->path, preview, options,
                                            &unsynced, &stored.writtenPath, &stored.keptAside);
        if (unsynced)
          stored.unsynced = unsynced->message();
        return stored;
      });
  whenFinished(this, writing, [this, shared, preview, done](QFuture<StoredPackage> written) {
    StoredPackage stored;
    try {
      stored = written.result();
    } catch (const PackageTargetError& error) {
      // A package appeared under a name that was free when it was chosen,
      // most often one an interrupted save had moved aside and that is now
      // back: it is replaced only when the user says so.
      if (error.errorCase() != PackageTargetError::Case::exists || !prompts_) {
        // Reached for target errors other than a taken name, and also for a taken name when there
        // is nobody to ask.
        presentError(localized("Couldn’t save the project"), error.message());
        return finishWrite(false, done);
      }
      const QString question =
          localized("“%1” already exists. Replace it?").arg(QFileInfo(shared->path).fileName());
      if (!prompts_->askReplace(question))
        return finishWrite(false, done);
      // The user's yes is stored in the shared save, and the same snapshot and preview are written
      // again. The writing flags stay set across the retry, so no queued save slips in between,
      // and `finishWrite` runs once, at the end of the last attempt.
      shared->mayReplace = true;
      return storeProject(shared, preview, done);
    } catch (...) {
      presentError(localized("Couldn’t save the project"), errorMessage(std::current_exception()));
      return finishWrite(false, done);
    }
    const QUrl url = QUrl::fromLocalFile(stored.writtenPath);
    // The URL may be a new one after Save As. It is set along with the revision and the digest,
    // before `finishWrite` lets the checks run again, so that they compare the right package with
    // the right digest.
    session_->setProjectURL(url);
    session_->history().setSavedRevision(shared->revision);
    // Only a write that succeeded counts; `openProject` uses the number to notice a save made
    // during its question.
    ++saveGeneration_;
    if (recent_)
      recent_->note(url);
    // The package just written is the known state, so the events of this
    // write find nothing changed. Its digest comes from the bytes written.
    externalChanges_->knownDigest = std::move(stored.digest);
    watchProject(stored.writtenPath);
    // The files are the new ones, so the document counts as saved; the user
    // learns that the disk has not confirmed them yet.
    if (!stored.unsynced.isEmpty())
      presentError(localized("The project was saved"), stored.unsynced);
    if (!stored.keptAside.isEmpty())
      presentKeptAside(shared->path, stored.keptAside, true);
    finishWrite(true, done);
  });
}

// Both flags fall before `done` runs, so that the callback can start a write of its own. The
// waiters come last, and they stay queued if `done` did start one.
void ProjectController::finishWrite(bool result, Done done) {
  externalChanges_->saving = false;
  writing_ = false;
  emit isWritingChanged();
  finish(done, result);
  resumeWriteWaiters();
}

// Runs `next` at once when nothing is being written, else keeps it in order of arrival. It may
// therefore run before this call returns or much later, and must test the state of the session
// again.
void ProjectController::whenWriteEnds(std::function<void()> next) {
  if (!writing_) {
    next();
    return;
  }
  writeWaiters_.append(std::move(next));
}

void ProjectController::resumeWriteWaiters() {
  // A resumed waiter may start the next write; the rest wait for that one.
  while (!writing_ && !writeWaiters_.isEmpty())
    writeWaiters_.takeFirst()();
}

// Answers whether the current document may be discarded: true when it has no unsaved changes, was
// saved, or the user gave it up. Cancelling, a failed save, or unsaved changes with nobody to ask
// give false, and the callers then keep the document.
void ProjectController::confirmSaveChanges(Done done) {
  whenWriteEnds([this, done] {
    if (!session_->document() || !session_->history().hasUnsavedChanges())
      return finish(done, true);
    if (!prompts_)
      return finish(done, false);
    const std::optional<QUrl>& current = session_->projectURL();
    const QString name =
        current ? QFileInfo(current->toLocalFile()).fileName() : localized("Untitled");
    const ProjectPrompts::SaveChoice choice =
        prompts_->askSaveChanges(localized("Save changes to %1?").arg(name),
                                 localized("Your changes will be lost if you don’t save them."));
    switch (choice) {
    case ProjectPrompts::SaveChoice::save:
      // Goes to `saveProject` and not `saveFromMenu`: the commands here that ask this question
      // hold the session busy, so `beginBusyOperation` would refuse the save.
      return saveProject(false, done);
    case ProjectPrompts::SaveChoice::dontSave:
      return finish(done, true);
    case ProjectPrompts::SaveChoice::cancel:
      return finish(done, false);
    }
  });
}

void ProjectController::newCanvas(Done done) {
  if (workspace_) {
    // The workspace opens a tab beside the others, so no document is discarded and no save
    // question is needed; an open transform is still committed first.
    if (!workspace_->canLeaveSelectedTab())
      return finish(done, false);
    workspace_->selectedTab().session().transform().commitTransform();
    workspace_->openTab(false);
    return finish(done, true);
  }
  if (!beginBusyOperation())
    return finish(done, false);
  confirmSaveChanges([this, done](bool allowed) {
    // The session is released whatever the answer. Clearing the document and ending the watch go
    // together, because a known digest left behind would belong to a package no longer shown.
    endBusyOperation();
    if (allowed) {
      session_->projectSnapshots().clearDocument();
      stopWatchingProject();
    }
    finish(done, allowed);
  });
}

void ProjectController::closeProject(std::function<void()> closeWindow, Done done) {
  if (workspace_) {
    // A controller that the workspace doesn't list as a tab falls through to the path for a single
    // window.
    if (const std::optional<QUuid> id = workspace_->tabOf(*this)) {
      workspace_->closeTab(*id, std::move(done));
      return;
    }
  }
  if (!beginBusyOperation())
    return finish(done, false);
  // `closeWindow` runs only when the document may go, and before `done`. After a cancelled
  // question the window and the document both stay.
  confirmSaveChanges([this, done, closeWindow = std::move(closeWindow)](bool allowed) {
    endBusyOperation();
    if (allowed) {
      session_->projectSnapshots().clearDocument();
      stopWatchingProject();
      if (closeWindow)
        closeWindow();
    }
    finish(done, allowed);
  });
}

// ---- Document size and grid ----

/// One document-size command after its sheet answered: how it rebuilds the
/// snapshot, on which worker, and how the result is installed or reported.
struct ProjectController::DocumentRebuild {
  using Result = std::optional<ProjectSnapshot>;
  /// Queues the rebuild of the snapshot on its worker; none: nothing to change.
  std::function<QFuture<Result>(ProjectSnapshot)> start;
  // Name of the undo step under which the result is installed.
  QString undoName;
  // Title of the error shown when the rebuild throws.
  QString failureTitle;
  // Handed on with the result: the canvas and image size commands set it, trim doesn't.
  bool keepsZoom;
};

template <typename Options, typename RebuildFor>
std::function<void(std::optional<Options>)>
ProjectController::rebuildWhenChosen(RebuildFor rebuildFor, Done done) {
  // Makes the callback for a sheet's answer. The command took the session before the sheet opened,
  // so both answers must release it: a cancelled sheet does so here, a choice at the end of
  // `rebuildDocument`.
  return [self = QPointer(this), rebuildFor = std::move(rebuildFor),
          done = std::move(done)](std::optional<Options> options) {
    if (!self)
      return;
    if (!options)
      return self->endCommand(done, false);
    self->rebuildDocument(std::make_shared<const DocumentRebuild>(rebuildFor(*options)), done);
  };
}

void ProjectController::canvasSize(Done done) {
  // The order of the tests matters: the session is taken last, so when one of the others fails
  // there is nothing to release and `finish` is enough.
  if (!prompts_ || !session_->document() || !beginBusyOperation())
    return finish(done, false);
  const auto rebuildFor = [](const CanvasSizeOptions& options) {
    return DocumentRebuild{[options](ProjectSnapshot snapshot) {
                             // Options and snapshot are copied into the job, so it reads neither
                             // the sheet nor the live document while it runs on the worker.
                             return runOnPool(canvasResizerPool(), [options, snapshot] {
                               return std::optional(CanvasResizer::resize(snapshot, options));
                             });
                           },
                           localized("Canvas Size"), localized("Couldn’t change canvas size"),
                           true};
  };
  prompts_->beginCanvasSizeSheet(localized("Canvas Size"), *session_->document(), *session_,
                                 rebuildWhenChosen<CanvasSizeOptions>(rebuildFor, std::move(done)));
}

void ProjectController::imageSize(Done done) {
  if (!prompts_ || !session_->document() || !beginBusyOperation())
    return finish(done, false);
  // The sheet starts from the document's present size and resolution, so confirming it untouched
  // asks for the same dimensions.
  const CanvasDocument& document = *session_->document();
  ImageSizeSheetStart start;
  start.width = document.width;
  start.height = document.height;
  start.resolution = document.resolution;
  start.lastResolution = document.resolution;
  start.locked = true;
  start.resample = true;
  for (const CanvasUnit unit : allCanvasUnits)
    start.units.append(canvasUnitTitle(unit));
  // Made by the same function as the entries of `units`, so the preselected text is spelled like
  // its entry in the list.
  start.unit = canvasUnitTitle(CanvasUnit::pixels);
  start.sampling = LayerSampling::high;
  const auto rebuildFor = [](const ImageSizeOptions& options) {
    return DocumentRebuild{[options](ProjectSnapshot snapshot) {
                             return runOnPool(imageResizerPool(), [options, snapshot] {
                               return std::optional(ImageResizer::resize(snapshot, options));
                             });
                           },
                           localized("Image Size"), localized("Couldn’t resize the image"), true};
  };
  prompts_->beginImageSizeSheet(localized("Image Size"), document, start,
                                rebuildWhenChosen<ImageSizeOptions>(rebuildFor, std::move(done)));
}

void ProjectController::trim(Done done) {
  if (!prompts_ || !session_->document() || !beginBusyOperation())
    return finish(done, false);
  TrimOptions start;
  start.basedOn = TrimBasedOn::transparentPixels;
  // All four sides are on at first; the user can switch off those that should stay.
  start.top = start.bottom = start.left = start.right = true;
  // The trim renders the document, which is the image exporter's work; its
  // canvas change runs on the same worker.
  const auto rebuildFor = [](const TrimOptions& options) {
    return DocumentRebuild{[options](ProjectSnapshot snapshot) {
                             return ImageExporter::shared().run([options, snapshot] {
                               // The qualified name is needed: inside this member function a plain
                               // `trim` would find the member and not the free function.
                               std::optional<ProjectSnapshot> trimmed =
                                   velmora::trim(snapshot, options);
                               // Content up to every chosen side leaves nothing to cut.
                               if (trimmed && trimmed->manifest == snapshot.manifest)
                                 return std::optional<ProjectSnapshot>();
                               return trimmed;
                             });
                           },
                           localized("Trim"), localized("Couldn’t trim image"), false};
  };
  prompts_->beginTrimSheet(localized("Trim"), start,
                           rebuildWhenChosen<TrimOptions>(rebuildFor, std::move(done)));
}

// Shared last part of the three size commands. The snapshot is made only after the sheet was
// answered, rebuilt on the worker that `start` picks, and installed as one undo step. The session
// stays busy throughout.
void ProjectController::rebuildDocument(std::shared_ptr<const DocumentRebuild> rebuild, Done done) {
  std::optional<ProjectSnapshot> snapshot = session_->projectSnapshots().makeProjectSnapshot();
  // Without a snapshot there is nothing to rebuild, but the session is already held, hence
  // `endCommand`.
  if (!snapshot)
    return endCommand(done, false);
  whenFinished(this, rebuild->start(std::move(*snapshot)),
               [this, rebuild, done](QFuture<std::optional<ProjectSnapshot>> rebuilt) {
                 std::optional<ProjectSnapshot> result;
                 try {
                   result = rebuilt.result();
                 } catch (...) {
                   // The document hasn't been touched at this point, so a failed rebuild needs no
                   // undoing.
                   presentError(rebuild->failureTitle, errorMessage(std::current_exception()));
                   return endCommand(done, false);
                 }
                 if (result)
                   session_->projectSnapshots().applyResizedSnapshot(*result, rebuild->undoName,
                                                                     rebuild->keepsZoom);
                 // An empty result is no error: nothing is installed, no message is shown, and the
                 // command reports false.
                 endCommand(done, bool(result));
               });
}

// Changes the live settings while the sheet is open, so the user sees each value on the canvas. It
// takes no busy state; the test for an attached sheet keeps a second one from opening over the
// first.
void ProjectController::gridSettings(Done done) {
  if (!prompts_ || prompts_->hasAttachedSheet())
    return finish(done, false);
  ToolSettingsController& tools = session_->toolSettings();
  // The starting values are kept as copies, because the preview callback overwrites the live ones
  // and a cancelled sheet must bring them back.
  const LayoutGrid grid = tools.layoutGrid();
  const GridAppearance appearance = tools.gridAppearance();
  const bool showed = tools.showsGrid();
  tools.setShowsGrid(true);
  // The session outlives neither callback's use: both reach it through the
  // controller, which the tab drops with its session.
  const QPointer<ProjectController> self(this);
  prompts_->beginGridSettingsSheet(
      localized("Grid"), *session_, grid, appearance,
      [self](const LayoutGrid& shownGrid, const GridAppearance& shownAppearance) {
        if (!self)
          return;
        ToolSettingsController& settings = self->session_->toolSettings();
        settings.setLayoutGrid(shownGrid);
        settings.setGridAppearance(shownAppearance);
      },
      [self, grid, appearance, showed, done](std::optional<ProjectPrompts::GridChoice> chosen) {
        if (!self)
          return;
        ToolSettingsController& settings = self->session_->toolSettings();
        // Visibility goes back to what it was after either answer: with a hidden grid, confirming
        // new spacing stores the spacing and hides the grid again.
        settings.setShowsGrid(showed);
        settings.setLayoutGrid(chosen ? chosen->first : grid);
        settings.setGridAppearance(chosen ? chosen->second : appearance);
        finish(done, chosen.has_value());
      });
}

// ---- Changes other programs make to the saved package ----

/// The longest recheck delay is 250 ms × 2^7 = 32 s.
static constexpr int maxRecheckExponent = 7;
// Delay of the first recheck; each further one doubles it.
static constexpr int firstRecheckMilliseconds = 250;

/// The digest a finished computation gave; none when it failed.
static std::optional<ProjectDigest> digestOf(const QFuture<ProjectDigest>& computed) {
  try {
    return computed.result();
  } catch (...) {
    return std::nullopt;
  }
}

void ProjectController::watchProject(const QString& path) {
  ExternalChangeState& state = *externalChanges_;
  // A repeated save to the same package keeps the running watcher. Another path replaces it, and
  // the old watcher is destroyed by the assignment.
  if (state.watcher && state.watcher->packagePath() == path)
    return;
  QPointer<ProjectController> self(this);
  state.watcher = std::make_unique<ProjectWatcher>(path, [self] {
    if (self)
      self->requestExternalCheck();
  });
}

void ProjectController::refreshKnownDigest(const QString& path, std::function<void()> done) {
  // The digest known so far goes along as a base for the new one. If the computation fails, none
  // is stored, and since any digest differs from none, the next check that succeeds takes the
  // package as changed.
  whenFinished(this, ProjectDigest::computeInBackground(path, externalChanges_->knownDigest),
               [this, done = std::move(done)](const QFuture<ProjectDigest>& computed) {
                 externalChanges_->knownDigest = digestOf(computed);
                 if (done)
                   done();
               });
}

void ProjectController::stopWatchingProject() {
  ExternalChangeState& state = *externalChanges_;
  // Drops all that belongs to the package: watcher, digest, planned recheck and waiting request.
  // `checking` is left alone, because a computation may still be under way; its callback leads
  // back into the loop, which clears the flag itself.
  state.watcher.reset();
  state.knownDigest.reset();
  state.recheck.stop();
  state.pending = false;
}

void ProjectController::resumePendingExternalCheck() {
  // Takes up a check that was put off, for example one that could not ask while its tab was in the
  // background. Unlike `requestExternalCheck` it starts nothing when no check is waiting.
  if (externalChanges_->pending && !externalChanges_->checking)
    checkForExternalChanges();
}

void ProjectController::requestExternalCheck() {
  // The request is noted even while the loop runs. Ten events during one computation set the same
  // flag and so lead to one further pass, not ten.
  externalChanges_->pending = true;
  if (!externalChanges_->checking)
    checkForExternalChanges();
}

void ProjectController::checkForExternalChanges() {
  // Set before the first pass, which may finish at once and clear it again.
  externalChanges_->checking = true;
  nextExternalCheckPass();
}

void ProjectController::nextExternalCheckPass() {
  ExternalChangeState& state = *externalChanges_;
  const std::optional<QUrl>& url = session_->projectURL();
  // The only regular end of the loop: no request came in since the last pass began.
  if (!state.pending) {
    state.checking = false;
    return;
  }
  // Cleared before the digest is computed, not after it. A change that arrives during the
  // computation sets the flag again and gets a pass of its own; clearing it later would lose that
  // change.
  state.pending = false;
  // Our own write ends by digesting what it wrote, so its events find
  // nothing changed.
  if (!url || !session_->document() || state.saving) {
    state.checking = false;
    return;
  }
  const QString path = url->toLocalFile();
  // Only the image files whose stamps changed since the known digest are read.
  whenFinished(this, ProjectDigest::computeInBackground(path, state.knownDigest),
               [this, path](const QFuture<ProjectDigest>& computed) {
                 // The path is carried along because the session may show another package by the
                 // time the digest is ready; `reloadFromDisk` compares the two before it installs
                 // anything.
                 compareExternalDigest(path, digestOf(computed));
               });
}

// Decides what one computed digest means: unchanged, try later, ask the user, or reload. Each way
// out either enters the next pass or clears `checking`; a way that did neither would block all
// later checks.
void ProjectController::compareExternalDigest(const QString& path,
                                              std::optional<ProjectDigest> digest) {
  ExternalChangeState& state = *externalChanges_;
  // The package could not be digested, perhaps because another program is in the middle of writing
  // it. The known digest stays, so a later check still sees the difference.
  if (!digest)
    return nextExternalCheckPass();
  if (digest == state.knownDigest) {
    // The same contents; the fresher stamps spare the next check a read of
    // the files that were only touched.
    state.knownDigest = std::move(digest);
    return nextExternalCheckPass();
  }
  // A transform being edited counts as busy although the session is idle, since a reload would
  // pull the layer away from under it.
  const auto busy = [this] {
    return !session_->isIdle() || session_->transform().transformEdit() ||
           (workspace_ && workspace_->isManaging());
  };
  if (busy())
    return scheduleExternalRecheck();
  if (session_->history().hasUnsavedChanges()) {
    // Only the selected tab may ask, so no question appears about a document the user isn't
    // looking at. Without a workspace there is just this one project.
    const bool canAsk =
        prompts_ && (!workspace_ || &workspace_->selectedTab().controller() == this);
    if (!canAsk) {
      // Asked once the tab is selected, or at the next change.
      state.pending = true;
      state.checking = false;
      return;
    }
    if (!confirmRevertToDisk()) {
      // The package on disk is no longer what the history calls saved.
      state.knownDigest = digest;
      // Having the refused digest as the known one keeps the same version from being asked about
      // twice. With no saved revision, the document isn't taken for saved when undo returns to the
      // state of the last save.
      session_->history().setSavedRevision(std::nullopt);
      return nextExternalCheckPass();
    }
    // The question ran an event loop: the session may have turned busy.
    if (busy())
      return scheduleExternalRecheck();
  }
  // Reached with no unsaved changes, or with leave to drop them. Whether or not the reload works,
  // the loop goes on to its next pass.
  reloadFromDisk(path, [this](bool) { nextExternalCheckPass(); });
}

void ProjectController::scheduleExternalRecheck() {
  ExternalChangeState& state = *externalChanges_;
  // `pending` stays set while `checking` is cleared, so `resumePendingExternalCheck` can take the
  // check up before the timer fires.
  state.pending = true;
  state.checking = false;
  const int attempt = state.recheckAttempt;
  state.recheckAttempt = std::min(attempt + 1, maxRecheckExponent);
  // Uses the exponent from before the increase: attempt 0 waits 250 ms, attempt 3 waits 250 × 8 =
  // 2000 ms, and from attempt 7 on the delay stays at 32,000 ms. Starting the timer again replaces
  // a recheck already planned.
  state.recheck.start(firstRecheckMilliseconds << attempt);
}

bool ProjectController::confirmRevertToDisk() {
  // With nobody to ask, the answer is to keep the user's edits.
  if (!prompts_)
    return false;
  const std::optional<QUrl>& current = session_->projectURL();
  const QString name =
      current ? QFileInfo(current->toLocalFile()).fileName() : localized("Untitled");
  return prompts_->askRevertToDisk(
      localized("“%1” was changed on disk.").arg(name),
      localized("Another app changed this project. You can revert to the version on disk, "
                "losing your unsaved changes, or keep what you have."));
}

void ProjectController::reloadFromDisk(const QString& path, Done done) {
  // The wait for an idle session is over, so the next busy spell starts again at 250 ms.
  externalChanges_->recheckAttempt = 0;
  if (!session_->isIdle())
    return finish(done, false);
  // Sets the flag directly instead of calling `beginBusyOperation`, which would commit a transform
  // and drop the crop; a reload of the document shouldn't add an edit of its own.
  session_->busyState().setProjectBusy(true);
  readDigestedPackage(path, [this, path, done](std::shared_ptr<ProjectSnapshot> snapshot,
                                               std::optional<ProjectDigest> digest, QString,
                                               QString) {
    const std::optional<QUrl>& current = session_->projectURL();
    // The read took time, and the session may since have been cleared or moved to another package.
    // Installing the result then would put the wrong contents under the current URL.
    const bool stillShown = current && current->toLocalFile() == path && session_->document();
    if (!snapshot || !stillShown)
      return endCommand(done, false);
    session_->projectSnapshots().reloadSnapshot(*snapshot);
    // Stored only along with the contents it describes. After a failed reload the old digest
    // stays, so the package still counts as changed at the next check.
    externalChanges_->knownDigest = std::move(digest);
    endCommand(done, true);
  });
}

// ---- Dropped files ----

/// A project package among dropped files.
static bool isProjectPackage(const QUrl& url) {
  // `suffix` is the part after the last dot, without the dot, and lower-casing it makes the test
  // ignore case. Only the name is looked at, not the contents.
  return QFileInfo(url.toLocalFile()).suffix().toLower() ==
         QLatin1String(ProjectController::packageExtension);
}

// With a workspace the files go to it, together with the tab they were dropped on. Otherwise they
// join this controller's own queue, and an empty list reports completion straight away.
void ProjectController::receive(const QList<QUrl>& files, std::optional<QPointF> point,
                                std::function<void()> done) {
  if (workspace_) {
    if (const std::optional<QUuid> id = workspace_->tabOf(*this)) {
      workspace_->open(files, *id, point, std::move(done));
      return;
    }
  }
  if (files.isEmpty()) {
    if (done)
      done();
    return;
  }
  enqueueIncoming(Incoming{files, point, std::move(done)});
}

void ProjectController::enqueueIncoming(Incoming request) {
  incoming_.append(std::move(request));
  // One request is handled at a time. While `processing_` is set a new one only joins the list,
  // and the end of the current request fetches it.
  if (processing_)
    return;
  processing_ = true;
  processIncoming();
}

void ProjectController::processIncoming() {
  if (incoming_.isEmpty()) {
    // The flag falls only when the queue is empty, so the next request starts the processing anew.
    processing_ = false;
    return;
  }
  auto request = std::make_shared<Incoming>(incoming_.takeFirst());
  QPointer<ProjectController> self(this);
  // The callback may run after the controller is gone, so it checks the guarded pointer. The
  // request is shared because its completion is needed until the import ends.
  session_->busyState().waitForFileRequest([self, request] {
    if (self)
      self->handleIncoming(request);
  });
}

void ProjectController::handleIncoming(std::shared_ptr<Incoming> request) {
  QPointer<ProjectController> self(this);
  // Every way through this method must call `finished`, or the queue stands still with
  // `processing_` set. The pointer is tested after the completion, which may itself have closed
  // the project.
  auto finished = [self, request] {
    if (request->completion)
      request->completion();
    if (self)
      self->processIncoming();
  };
  QList<QUrl> projects;
  QList<QUrl> others;
  for (const QUrl& url : request->files)
    (isProjectPackage(url) ? projects : others).append(url);
  // Two packages in one drop open neither, and images dropped with them aren't imported either.
  if (projects.size() > 1) {
    presentError(localized("Open one project at a time"), ProjectError::invalid().message());
    return finished();
  }
  if (projects.isEmpty()) {
    // With no package among the files, all of them go to the import at the point where they were
    // dropped.
    session_->imports().importImages(request->files, request->point, finished);
    return;
  }
  openProject(projects.front().toLocalFile(), [self, others, finished](bool opened) {
    if (!opened || !self)
      return finished();
    // A drop of one package and two images opens the package and then imports both images into it.
    // The drop point isn't passed on, as it was given before this document was shown. After a
    // failed open the images are left out.
    self->session_->imports().importImages(others, std::nullopt, finished);
  });
}

} // namespace velmora
