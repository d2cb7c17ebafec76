// ImportController: the imports of a session and the conversion and camera-raw prompts they raise.
#pragma once

#include "io/RawDevelopSettings.h"
#include "io/psd/PSDConversionRequest.h"
#include "model/ImportedImage.h"

#include <QList>
#include <QObject>
#include <QPointF>
#include <QString>
#include <QUrl>
#include <QUuid>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace velmora {

class PSDDocument;
class ProjectBusy;

/// The import queue, the dialogs that belong to importing and the
/// continuations waiting on their answers. Every assignment of the dialog
/// flags and of `importError` runs the idle hook. Main thread only.
class ImportController : public QObject {
  Q_OBJECT

public:
  /// One queued import: its files in order (`scoped` when access to the file
  /// was opened for the import and is to be closed when done), where dropped
  /// content goes (absent: the default place) and what to call once the
  /// request has been processed. No equality.
  struct ImportRequest {
    struct File {
      QUrl url;
      bool scoped = false;
    };
    QList<File> files;
    std::optional<QPointF> point;
    std::function<void()> completion;
  };

  /// The file and settings the camera-raw develop dialog shows.
  struct RawDevelop {
    QUrl url;
    RawDevelopSettings settings;
  };

  explicit ImportController(ProjectBusy& busy, QObject* parent = nullptr);

  bool isImporting() const { return isImporting_; }
  void setImporting(bool importing);
  bool showsImporter() const { return showsImporter_; }
  void setShowsImporter(bool shows);
  bool showsNewDocument() const { return showsNewDocument_; }
  void setShowsNewDocument(bool shows);
  bool showsConversionSheet() const { return showsConversionSheet_; }
  void setShowsConversionSheet(bool shows);
  bool showsRawDevelop() const { return showsRawDevelop_; }
  void setShowsRawDevelop(bool shows);
  /// Message of a failed import, shown in an alert.
  const std::optional<QString>& importError() const { return importError_; }
  void setImportError(std::optional<QString> message);
  /// Imports waiting to be processed one at a time. Notifies on every assignment.
  const QList<ImportRequest>& pendingImports() const { return pendingImports_; }
  void setPendingImports(QList<ImportRequest> value);
  /// The conversion question on display.
  const std::optional<PSDConversionRequest>& conversionRequest() const {
    return conversionRequest_;
  }
  void setConversionRequest(std::optional<PSDConversionRequest> value);
  /// File and settings shown in the camera-raw develop dialog. Notifies on every assignment.
  const std::optional<RawDevelop>& rawDevelop() const { return rawDevelop_; }
  void setRawDevelop(std::optional<RawDevelop> value);
  /// A camera-raw file is being imported.
  bool rawImporting() const { return rawImporting_; }
  void setRawImporting(bool value);

  // ---- The camera-raw develop handshake ----
  /// Asks the develop dialog how to develop the camera-raw file at `url`:
  /// proposes the file's as-shot values (RawImporter::asShotSettings, or
  /// RawDevelopSettings::fallback when the file cannot be opened), stores
  /// `answer` in `rawContinuation`, sets `rawDevelop` and shows the dialog.
  /// `answer` is called once, from `completeRawDevelop`, with the confirmed
  /// settings or none when the user cancelled.
  void developRaw(const QUrl& url, std::function<void(std::optional<RawDevelopSettings>)> answer);
  /// The dialog's answer: `settings` (none: cancelled) and whether the
  /// camera-raw filter opens on the imported layer afterwards. Sets
  /// `rawOpensCameraRaw` to (`opensCameraRaw` and settings given); without
  /// settings or without a waiting caller closes the dialog, else enters the
  /// importing state; then takes the waiting caller out and resumes it.
  void completeRawDevelop(std::optional<RawDevelopSettings> settings, bool opensCameraRaw);
  /// Hides the dialog, leaves the importing state, clears `rawDevelop`, and
  /// on a later turn of the event loop empties the raw queue's cache.
  void closeRawDevelopSheet();

  /// Places an imported asset in the document and answers the active layer
  /// afterwards (the new layer).
  using PlaceImportedImage = std::function<std::optional<QUuid>(const ImportedImage&)>;

  /// The camera-raw route of the file import step for the file at `url`
  /// (a camera-raw type by extension, RawImporter::isCameraRaw). In order:
  /// no pixel size in its headers fails with ImageImportError::unreadable; a
  /// side above 30,000 or more pixels than `remainingBudget` fails with
  /// ImageImportError::tooLarge, both before the dialog shows; the develop
  /// dialog is asked (`developRaw`); a cancel skips the file silently; else
  /// the file is developed at full size on the raw queue, made an asset
  /// named after the file (16-bit deep version kept) and placed with
  /// `place`, and when the camera-raw filter was asked for, the placed layer
  /// becomes `cameraRawAfterImport`. A failed develop is unreadable; a failed
  /// asset gives its own error. The dialog closes when the route ends.
  /// `done` gets the failure line ("file name: message"), or none when the
  /// file was placed or skipped; it always runs on a later turn of the
  /// event loop.
  void importCameraRaw(const QUrl& url, std::int64_t remainingBudget, PlaceImportedImage place,
                       std::function<void(std::optional<QString>)> done);

  /// The caller waiting for the conversion sheet's answer; taken out before
  /// it is called, so it runs at most once.
  std::function<void(bool)> conversionContinuation;
  /// The conversion sheet was cancelled.
  bool conversionCancelled = false;
  /// The import in progress opens the camera-raw filter on its new layer.
  bool rawOpensCameraRaw = false;
  /// The layer on which the camera-raw filter opens after the import.
  std::optional<QUuid> cameraRawAfterImport;
  /// The caller waiting for the develop sheet's answer; taken out before it
  /// is called, so it runs at most once.
  std::function<void(std::optional<RawDevelopSettings>)> rawContinuation;
  /// Installed by the workspace: opens an artboard of a Photoshop document
  /// as a new tab. Holds the workspace weakly.
  std::function<void(std::shared_ptr<const PSDDocument>, QString)> opensArtboard;
  /// Installed by the tab's project controller: exports the layers as files.
  /// Holds the controller weakly.
  std::function<void()> exportsLayers;

signals:
  void isImportingChanged();
  void showsImporterChanged();
  void showsNewDocumentChanged();
  void showsConversionSheetChanged();
  void showsRawDevelopChanged();
  void importErrorChanged();
  void pendingImportsChanged();
  void conversionRequestChanged();
  void rawDevelopChanged();
  void rawImportingChanged();

private:
  ProjectBusy& busy_;
  bool isImporting_ = false;
  bool showsImporter_ = false;
  bool showsNewDocument_ = false;
  bool showsConversionSheet_ = false;
  bool showsRawDevelop_ = false;
  std::optional<QString> importError_;
  QList<ImportRequest> pendingImports_;
  std::optional<PSDConversionRequest> conversionRequest_;
  std::optional<RawDevelop> rawDevelop_;
  bool rawImporting_ = false;
};

} // namespace velmora
