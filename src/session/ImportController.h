// ImportController: the imports of a session and the conversion and camera-raw prompts they raise.
#pragma once

#include "io/RawDevelopSettings.h"
#include "io/psd/PSDConversionRequest.h"

#include <QList>
#include <QObject>
#include <QPointF>
#include <QString>
#include <QUrl>
#include <QUuid>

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
