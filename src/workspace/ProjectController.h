// ProjectController: the file commands of one project tab (open, save, save as, reload, close).
#pragma once

#include "model/project/ProjectSnapshot.h"
#include "project/PackageFault.h"
#include "project/ProjectDigest.h"
#include "workspace/ExportFormat.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QUrl>
#include <QUuid>

#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

namespace velmora {

class EditorSession;
struct ExportSheetResult;
struct ExternalChangeState;
class ProjectPrompts;
class ProjectWorkspace;
class RecentProjects;

/// The file commands of one tab's session. A command takes the busy guard
/// (the session's `isProjectBusy`) for its whole run, except the package
/// write itself: a save holds the guard while it takes the snapshot and asks
/// for a location, then writes on the project store's worker thread while the
/// session stays editable. One write runs at a time; a save or a save-changes
/// prompt that comes while one runs waits for it. Commands end through their
/// `done` callback, on a later turn of the main event loop when they read or
/// write a package. Opening and saving leave the package watched: when
/// another program changes it, an unchanged document is reloaded and one
/// with unsaved changes asks whether to revert. Main thread only.
class ProjectController : public QObject {
  Q_OBJECT

public:
  using Done = std::function<void(bool)>;

  /// The file name extension of a project package.
  static constexpr const char* packageExtension = "tess";

  explicit ProjectController(std::shared_ptr<EditorSession> session, QObject* parent = nullptr);
  ~ProjectController() override;

  EditorSession& session() const { return *session_; }

  /// The panels and alerts; unset, every question is answered with a cancel
  /// and errors are not shown. Not owned.
  void setPrompts(ProjectPrompts* prompts) { prompts_ = prompts; }
  ProjectPrompts* prompts() const { return prompts_; }
  /// The workspace that holds the tab; opening then goes through it.
  void setWorkspace(ProjectWorkspace* workspace);
  ProjectWorkspace* workspace() const;
  /// The list told of every opened or saved project; not owned.
  void setRecentProjects(RecentProjects* recent) { recent_ = recent; }

  /// Grows by one after every successful write of the package.
  int saveGeneration() const { return saveGeneration_; }
  /// Faults injected into the file-system steps of every project write
  /// (tests; empty in the program).
  PackageFaultHook writeFaults;
  /// Faults injected into the file-system steps of every project read
  /// (tests; empty in the program).
  PackageFaultHook readFaults;
  /// How long every project read and write waits for another process's
  /// lock on the package (tests shorten it); unset: the store's own wait.
  std::optional<std::chrono::milliseconds> lockWait;
  /// A package write runs.
  bool isWriting() const { return writing_; }

  /// The session is idle and no workspace operation runs.
  bool canRunFileCommands() const;
  /// The busy guard: false, changing nothing, when the session is not idle;
  /// otherwise clears the crop rectangle, commits an open free transform and
  /// marks the project busy.
  bool beginBusyOperation();
  /// Ends what `beginBusyOperation` began.
  void endBusyOperation();
  /// Ends a command: ends the busy operation, then tells `done` (when set)
  /// `result`.
  void endCommand(const Done& done, bool result);
  /// The error alert: `title` over `message`.
  void presentError(const QString& title, const QString& message);
  /// The error alert: `title` over the message of `error`.
  void presentError(const QString& title, const std::exception_ptr& error);

  /// Open Project: reads the package at `path` (or the one the open panel
  /// gives), asks to save the current document, then shows the project.
  /// With a workspace the workspace opens it.
  void openProject(std::optional<QString> path, Done done = {});
  /// File > Save (false) and File > Save As (true); true when the package
  /// was written.
  void saveFromMenu(bool saveAs, Done done = {});
  /// The save the save-changes prompt runs: takes no guard and does not wait
  /// for an earlier write. True without a document.
  void saveProject(bool saveAs, Done done);
  /// "Save changes to …?" once a running write has ended: true when the
  /// document may be replaced or closed.
  void confirmSaveChanges(Done done);
  /// File > New Canvas.
  void newCanvas(Done done = {});
  /// File > Close Project: with the workspace's tab of this controller the
  /// workspace closes it; otherwise asks to save, clears the document and
  /// runs `closeWindow` when allowed.
  void closeProject(std::function<void()> closeWindow = {}, Done done = {});
  /// Copy Layers from Project: every layer of the package at `path` (or the
  /// one the open panel titled "Copy Layers from Project" gives), read from
  /// disk, into this tab's document as one step "Copy Layers from Project"
  /// (see ProjectLayerCopy): pixels at their stored depth, masks, effects,
  /// folders and their members; its top-level layers are asked for, the
  /// first becomes active. Without a document the tab gets one the size of
  /// the copied content. A package that cannot be read is reported as
  /// "Couldn’t open the project"; the budgets and a failed bake through the
  /// import error. True when layers were copied.
  void copyLayersFromProjectFile(std::optional<QString> path, Done done = {});

  /// A picked location, the snapshot to write there and the history revision
  /// that the write marks saved.
  struct PreparedSave {
    ProjectSnapshot snapshot;
    QString path;
    QUuid revision;
    /// Whether a package under `path` may be replaced: the document's own
    /// package, or a name the save panel found taken (and asked about).
    bool mayReplace = true;
  };
  /// Takes the snapshot and the target, asking for it when needed; none
  /// without a document or when the panel is cancelled.
  std::optional<PreparedSave> prepareSave(bool saveAs);
  /// Writes a prepared save: its preview on the image exporter's worker,
  /// then the package on the store's.
  void writeProject(PreparedSave prepared, Done done);

  // ---- Document size and grid ----
  // Canvas Size, Image Size and Trim ask through a sheet, holding the busy
  // guard from before the sheet until the end; the document is rebuilt from a
  // snapshot on a worker thread and the result replaces it as one undo step.
  // Each does nothing without prompts, without a document or when the guard
  // is refused; `done` hears true when the document was replaced.

  /// Image > Canvas Size…: keeps the zoom and centres the canvas.
  void canvasSize(Done done = {});
  /// Image > Image Size…: keeps the zoom and centres the canvas.
  void imageSize(Done done = {});
  /// Image > Trim…: fits the trimmed canvas, never enlarging. A trim that
  /// finds no content changes nothing.
  void trim(Done done = {});
  /// View > Grid Settings…: shows the grid while its sheet is up and follows
  /// the sheet's values live; "Cancel" puts back the grid and appearance of
  /// before. Takes no guard and makes no undo step; does nothing without
  /// prompts or while a sheet is up. `done` hears true when confirmed.
  void gridSettings(Done done = {});

  // Exports. Each holds the busy guard to its end; renders, encodes and
  // writes run on the image exporter's thread, one at a time, and every file
  // is written atomically. `done` gets true when a file was written.

  /// The format Export As starts on when it is given none: the format of
  /// the last export its dialog confirmed, PNG at first.
  ExportFormat lastExportFormat() const { return lastExportFormat_; }
  /// File > Export PNG…: the flattened document as an 8-bit PNG, at the
  /// location the export save panel gives.
  void exportPNG(Done done = {});
  /// File > Export As… (no format) and Export JPEG… (JPEG): renders the
  /// document, lets the Export As dialog encode it in the format chosen
  /// there, and writes those bytes at the location the export save panel
  /// gives. Does nothing without prompts.
  void exportAs(std::optional<ExportFormat> start, Done done = {});
  /// The export save panel for `format`: titled "Export <format>", its name
  /// field the project's name (or "Untitled") with the format's extension.
  std::optional<QString> chooseExportURL(ExportFormat format);
  /// The layers' export: the selected layers (else the active one), each
  /// alone and cut to its visible pixels, as PNGs; one through a save panel,
  /// several into a chosen folder named after the layers. Layers showing
  /// nothing are skipped and named in a notice afterwards.
  void exportLayersAsPNG(Done done = {});
  /// The file name of a layer's PNG, unique among `usedNames` (lower-cased
  /// names given out before, which it extends): the layer's name with "/"
  /// and ":" as "-" and trimmed, "Layer" in front when that is empty or
  /// begins with "."; control characters as "-" and shortened to fit a
  /// file name; " 2", " 3", … added until unused; then ".png".
  static QString layerFileName(const ProjectLayerRecord& record, QSet<QString>& usedNames);

  // ---- Changes other programs make to the saved package ----
  /// The watch on the package and the state of its checks.
  const ExternalChangeState& externalChanges() const { return *externalChanges_; }
  /// Watches the package at `path` for changes; nothing when it is watched
  /// already, also when that watch has lost its paths.
  void watchProject(const QString& path);
  /// Digests the package at `path` off the main thread and keeps the result
  /// as the known state of the package (none when it cannot be digested);
  /// `done` runs on a later turn of the event loop.
  void refreshKnownDigest(const QString& path, std::function<void()> done = {});
  /// Drops the watch, the known digest, a scheduled recheck and a pending
  /// check.
  void stopWatchingProject();
  /// The tab has become the selected one: a check put off until the user
  /// could be asked starts now.
  void resumePendingExternalCheck();
  /// Replaces the document by the package at `path` as it is on disk,
  /// keeping the view, the folding of folders and the active and selected
  /// layers that still exist; the history starts afresh, saved. Silent: false
  /// when the session is not idle or the package cannot be read, and the
  /// snapshot is dropped when the session no longer shows `path` once it has
  /// been read.
  void reloadFromDisk(const QString& path, Done done = {});
  /// "“name” was changed on disk.": true for "Revert", false for "Keep Mine"
  /// and without prompts.
  bool confirmRevertToDisk();

  // ---- Dropped files ----
  /// One queued drop: its files, where it was dropped (document pixels) and
  /// whom to tell once it has been handled.
  struct Incoming {
    QList<QUrl> files;
    std::optional<QPointF> point;
    std::function<void()> completion;
  };
  /// Files dropped on the tab. With the workspace's tab of this controller the
  /// workspace opens them into that tab. Otherwise the drop is queued and
  /// handled once the session is idle and earlier drops are done: one project
  /// package is opened and the other files are imported into it without a
  /// point; without a package the files are imported at `point`; several
  /// packages are refused with the alert "Open one project at a time". `done`
  /// runs once the drop has been handled (at once for an empty list).
  void receive(const QList<QUrl>& files, std::optional<QPointF> point,
               std::function<void()> done = {});
  /// Queued drops not yet taken up.
  qsizetype incomingCount() const { return incoming_.size(); }
  /// The queue of drops is being worked through.
  bool isProcessingIncoming() const { return processing_; }

signals:
  /// A package write began or ended.
  void isWritingChanged();

private:
  /// Ends Export As with the dialog's answer: asks where the file goes and
  /// writes it there; shows `failure` with the error when writing fails.
  void writeExport(std::optional<ExportSheetResult> chosen, Done done, const QString& failure);
  /// Runs `next` at once when no write runs, else once it has ended.
  void whenWriteEnds(std::function<void()> next);
  void resumeWriteWaiters();
  /// Tells the user that a read put back a package an interrupted save left
  /// aside.
  void presentRestored(const QString& path);
  /// Tells the user that the copy `aside`, which an interrupted save of the
  /// project at `path` moved aside, is kept beside it: after an open of what
  /// stands there now, or after a save over it (`saved`).
  void presentKeptAside(const QString& path, const QString& aside, bool saved);
  void readPackage(const QString& path,
                   std::function<void(std::shared_ptr<ProjectSnapshot>, QString error)> then);
  /// `readPackage` that also gives the digest of the package as read (none
  /// when it could not be made).
  /// Reads the package at `path`; `then` gets the snapshot and its digest,
  /// or the error's message, and the package's real path as the read
  /// resolved it.
  void readDigestedPackage(
      const QString& path,
      std::function<void(std::shared_ptr<ProjectSnapshot>, std::optional<ProjectDigest>,
                         QString error, QString readPath)>
          then);
  void finishOpen(const QString& path, std::shared_ptr<ProjectSnapshot> snapshot,
                  std::optional<ProjectDigest> digest, Done done);
  /// What the document-size commands share after their sheet answered.
  struct DocumentRebuild;
  /// Takes the snapshot, runs `rebuild` on its worker and installs the result.
  void rebuildDocument(std::shared_ptr<const DocumentRebuild> rebuild, Done done);
  /// The answer callback of a document-size sheet: "Cancel" ends the
  /// command; chosen options rebuild the document as `rebuildFor` (a
  /// function of the options giving a DocumentRebuild) says.
  template <typename Options, typename RebuildFor>
  std::function<void(std::optional<Options>)> rebuildWhenChosen(RebuildFor rebuildFor, Done done);
  /// The second half of `writeProject`: the package with `preview` on the
  /// store's worker, then the known digest and the watch.
  void storeProject(std::shared_ptr<PreparedSave> save, std::optional<QByteArray> preview,
                    Done done);
  void finishWrite(bool result, Done done);
  /// Tells `done`, when set, `result`.
  static void finish(const Done& done, bool result);

  // Changes on disk.
  void requestExternalCheck();
  void checkForExternalChanges();
  /// One pass of the check loop, or its end when nothing is pending.
  void nextExternalCheckPass();
  void compareExternalDigest(const QString& path, std::optional<ProjectDigest> digest);
  /// Ends this check and asks again after a delay that doubles with each
  /// attempt.
  void scheduleExternalRecheck();

  // Dropped files.
  void enqueueIncoming(Incoming request);
  void processIncoming();
  void handleIncoming(std::shared_ptr<Incoming> request);

  std::shared_ptr<EditorSession> session_;
  ProjectPrompts* prompts_ = nullptr;
  QPointer<ProjectWorkspace> workspace_;
  RecentProjects* recent_ = nullptr;
  int saveGeneration_ = 0;
  bool writing_ = false;
  QList<std::function<void()>> writeWaiters_;
  ExportFormat lastExportFormat_ = ExportFormat::png;
  std::unique_ptr<ExternalChangeState> externalChanges_;
  QList<Incoming> incoming_;
  bool processing_ = false;
};

} // namespace velmora
