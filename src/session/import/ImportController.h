// ImportController: the imports of a session and the conversion and camera-raw prompts they raise.
#pragma once

#include "io/cmyk/CMYKProfile.h"
#include "io/cmyk/CMYKProfileLocations.h"
#include "io/import/DroppedItem.h"
#include "io/psd/PSDConversionRequest.h"
#include "io/raw/RawDevelopSettings.h"
#include "model/gif/GIFAnimation.h"
#include "model/layers/ImageLayer.h"
#include "model/pixels/ImportedImage.h"

#include <QColor>
#include <QList>
#include <QObject>
#include <QPointF>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QUuid>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class QTimer;

namespace velmora {

class BusyStateController;
class LayerChoice;
class OpenEdits;
class PSDDocument;
class PSDImportProgress;
struct PSDConvertedDocument;
struct PSDLayersMeasure;
class SessionCore;
class ViewportController;

/// The import queue, the dialogs that belong to importing and the
/// continuations waiting on their answers. Every assignment of the dialog
/// flags and of `importError` runs the idle hook. Main thread only.
///
/// Importing: every way in (opened files, the Import panel, pastes, drops)
/// ends in `importImages`, which queues one request; one drain imports the
/// queued requests one at a time, each request as one undoable step, its
/// files strictly one after another, each read on the shared importer
/// (camera raw on the raw queue) and placed back on the main thread. A file
/// that fails adds one line, "file name: message", and the import goes on
/// with the next file; when the queue is empty the lines of the whole drain
/// are shown once, in `importError`.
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

  ImportController(SessionCore& core, BusyStateController& busy, LayerChoice& layers,
                   ViewportController& viewport, OpenEdits& edits, QObject* parent = nullptr);
  ~ImportController() override;

  // ---- Importing ----
  /// Imports `urls` into the session as one request. A folder (not a "tess"
  /// package) stands for its importable files (ImageImporter::importableFiles),
  /// in their order at its place; each folder without any adds "“name” has
  /// no images to import." to `importError`, after the text it holds. When
  /// no file remains, `done` runs at once and nothing else happens.
  /// Otherwise a crop being edited is dropped, a free transform is committed
  /// as a step of its own, the request waits for project access and is
  /// queued; `done` runs on a later turn of the event loop once the request
  /// has been imported (after the drain's report when the queue ran empty).
  /// `point` is where the pictures are centred in an existing document
  /// (document pixels); none centres them on the document.
  void importImages(const QList<QUrl>& urls, std::optional<QPointF> point = std::nullopt,
                    std::function<void()> done = {});

  /// Imports dropped items, in drop order: an item's file URL as it is,
  /// else a private temporary copy of the first picture it offers in the
  /// order of DroppedFileCopy::typePreference, removed once the import has
  /// ended. When some item gave neither, the note "Some dropped items
  /// couldn’t be read. …" follows `importError`'s text after the import.
  void importDroppedItems(const QList<DroppedItem>& items, std::optional<QPointF> point,
                          std::function<void()> done = {});

  /// Places `asset` as a new pixel layer in one "Import" edit group and
  /// answers its id. The picture is the asset, or with `frame` (the
  /// picture's rectangle in the asset's pixel coordinates: an OpenEXR
  /// display window around the pixels its file holds) that larger rectangle,
  /// transparent where the asset does not reach. Without a document a new
  /// one of the picture's size at 72 pixels per inch is made first and the
  /// view fitted without enlarging. The picture is centred on `point` or on
  /// the document: origin (floor(x − w ÷ 2), floor(y − h ÷ 2)); the layer
  /// keeps the asset's size and lies where the asset lies in the picture.
  /// It goes into the active folder, or the active layer's folder, which is
  /// unfolded, above that folder's other members, and becomes the only
  /// selected, active layer. `gifAnimation` is attached as it is.
  QUuid placeImportedImage(const ImportedImage& asset, std::optional<QPointF> point,
                           std::optional<GIFAnimation> gifAnimation = std::nullopt,
                           std::optional<QRect> frame = std::nullopt);

  // ---- New canvas ----
  /// Replaces the document by a new `width` × `height` one as the undo step
  /// "New Canvas" (none is recorded, and the history starts here, when the
  /// session had no document). With `withFirstLayer` the document gets one
  /// layer, `makeBackgroundLayer(background, …)`, made active; the
  /// resolution is kept within 1 … 9600 pixels per inch, else 72. An open
  /// free transform is committed first as a step of its own; GIF timelines
  /// and layer renaming end, the view is fitted without enlarging and the
  /// New Canvas dialog flag clears. Refused silently while the project is
  /// busy, during an import or for a side outside 1 … 30000.
  void newCanvas(int width, int height, bool withFirstLayer, std::optional<QColor> background,
                 double resolution);

  /// The first layer of a new canvas: "Background" filled with
  /// `background`, or the empty "Layer 1" without a colour or when the
  /// filled bitmap or its thumbnail cannot be made.
  static ImageLayer makeBackgroundLayer(std::optional<QColor> background, double width,
                                        double height);

  /// After each file: when the file gave the session its document
  /// (`createdDocument` and a document now), `profile` or else the CMYK
  /// profile embedded in the file at `url` becomes the proofing profile.
  void adoptImportedProfile(bool createdDocument, const std::optional<CMYKProfile>& profile,
                            const QUrl& url);

  /// Where CMYK profiles are listed and adopted ones are written; tests
  /// point it at a folder of their own.
  CMYKProfileLocations profileLocations = CMYKProfileLocations::standard();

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

  // ---- The Photoshop conversion handshake ----
  /// Reading a Photoshop file begins: clears `conversionCancelled`, shows a
  /// new request titled `title` whose confirming button reads `confirmTitle`,
  /// with no conversions yet and `isReading` set.
  void requestPSDConversion(const QString& title, const QString& confirmTitle);
  /// Reading ended with `conversions`. A request cancelled meanwhile answers
  /// false and an empty list true, both at once and closing the sheet when
  /// nobody waits; otherwise the list is shown, `isReading` clears and
  /// `answer` waits in `conversionContinuation` for the user.
  void finishPSDReading(const QList<PSDConversion>& conversions, std::function<void(bool)> answer);
  /// The user's answer (`proceed`: continue). A cancel while the file is
  /// still read is remembered in `conversionCancelled` and stops the reading
  /// and conversion at the next layer; the sheet closes and the waiting
  /// caller, taken out first, hears the answer.
  void answerPSDConversion(bool proceed);
  /// The reading and converting under way for the sheet: its share done is
  /// shown in the request's `progress` while the sheet reads, and a cancel
  /// during the reading cancels it.
  void followPSDProgress(std::shared_ptr<PSDImportProgress> progress);
  /// Closes the sheet, only when no caller waits for its answer.
  void closePSDConversionIfUnanswered();

  // ---- Photoshop documents ----
  /// Puts converted Photoshop layers into the session as one edit group
  /// "Import Photoshop File". Without a document they become it (the file's
  /// size and resolution, the view fitted without enlarging, the last
  /// top-level layer active); with one they arrive in a new folder named
  /// `name` beside the active layer (or inside the active folder), centred on
  /// `point` when given, and the folder becomes active. Throws
  /// ImageImportError::tooLarge, changing nothing, when the document would
  /// hold more than 10,000 layers.
  void importPhotoshopFile(const PSDConvertedDocument& converted, const QString& name,
                           std::optional<QPointF> point);
  /// Opens one artboard of a Photoshop document in this session: asks the
  /// conversion question titled with `name`, imports the layers on Import
  /// and adopts the document's CMYK profile when it made the session's
  /// document. Failures are added to `importError` as "name: message".
  /// `done` runs once, when the question is answered and the layers placed.
  void openPhotoshopDocument(std::shared_ptr<const PSDDocument> document, const QString& name,
                             std::function<void()> done = {});

  // ---- Ending ----
  /// A question of the import is on screen or waits for the user's answer:
  /// the develop dialog (unless it is showing a develop already under way)
  /// or the conversion sheet.
  bool waitsForAnswer() const;
  /// Ends the imports, so that nothing is left waiting when the tab or the
  /// program goes: queued requests are dropped (their completions still run,
  /// on a later turn of the event loop), the running request imports no
  /// further file, and a waiting develop or conversion question is answered
  /// as cancelled, which closes its dialog. A file already being read is
  /// finished and placed; the request then ends as one step, as usual, and
  /// the session is idle again once the drain has reported.
  void endImports();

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
  /// (`document`, named `name`) in this tab while it has no document, else
  /// in a new tab, and calls `done` once that tab's import has ended (also
  /// when it was cancelled or failed). Holds the workspace weakly.
  std::function<void(std::shared_ptr<const PSDDocument> document, QString name,
                     std::function<void()> done)>
      opensArtboard;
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
  /// The drain ended with the layer of a camera-raw import that asked for
  /// the Camera Raw Filter active: the session begins that filter.
  void cameraRawFilterRequested();

private:
  struct RequestRun;

  void enqueueImport(ImportRequest request);
  void importNextRequest();
  void finishDrain();
  void importFile(const std::shared_ptr<RequestRun>& run);
  /// Ends the current file (`failure`: its failure line) and goes on with
  /// the next on a later turn of the event loop.
  /// `profile` is the file's candidate for the proofing profile.
  void finishFile(const std::shared_ptr<RequestRun>& run, std::optional<QString> failure,
                  std::optional<CMYKProfile> profile = std::nullopt);
  void importPhotoshop(const std::shared_ptr<RequestRun>& run, const QString& path,
                       std::int64_t budget);
  void handOverArtboards(
      const std::shared_ptr<RequestRun>& run,
      std::shared_ptr<std::vector<std::pair<QString, std::shared_ptr<const PSDDocument>>>>
          artboards,
      std::size_t next);
  /// importPhotoshopFile, with what the project's limits say of the layers
  /// alone taken from `measured` (when given) while `converted` still holds
  /// the very list measured.
  void placePhotoshopFile(const PSDConvertedDocument& converted, const QString& name,
                          std::optional<QPointF> point, const PSDLayersMeasure* measured);
  void importPhotoshopFlat(const std::shared_ptr<RequestRun>& run, const QString& path,
                           std::int64_t budget, std::optional<CMYKProfile> profile);
  void finishRequest(const std::shared_ptr<RequestRun>& run);
  void importStillImage(const std::shared_ptr<RequestRun>& run, const QString& path,
                        std::int64_t budget);
  void importSVG(const std::shared_ptr<RequestRun>& run, const QString& path, std::int64_t budget);
  void importGIF(const std::shared_ptr<RequestRun>& run, const QString& path, std::int64_t budget);
  void importPDF(const std::shared_ptr<RequestRun>& run, const QString& path, std::int64_t budget);
  void placePDFPages(const QList<ImportedImage>& pages, std::optional<QPointF> point);
  /// Fits the view to a new document of `width` × `height` without enlarging it.
  void fitView(int width, int height);

  SessionCore& core_;
  BusyStateController& busy_;
  LayerChoice& layers_;
  ViewportController& viewport_;
  OpenEdits& edits_;
  /// The failure lines of the running drain.
  QStringList drainFailures_;
  /// The request being imported, if any.
  std::weak_ptr<RequestRun> currentRun_;
  bool isImporting_ = false;
  bool showsImporter_ = false;
  bool showsNewDocument_ = false;
  bool showsConversionSheet_ = false;
  bool showsRawDevelop_ = false;
  std::optional<QString> importError_;
  QList<ImportRequest> pendingImports_;
  std::optional<PSDConversionRequest> conversionRequest_;
  /// The Photoshop reading the sheet shows, and the timer that copies its
  /// progress into the request while the sheet reads.
  std::shared_ptr<PSDImportProgress> psdProgress_;
  QTimer* psdProgressTimer_;
  std::optional<RawDevelop> rawDevelop_;
  bool rawImporting_ = false;
};

} // namespace velmora
