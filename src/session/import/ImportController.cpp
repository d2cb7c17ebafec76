// The import state of a session and its change handlers.
#include "session/import/ImportController.h"

#include "io/decoders/DecodedPixels.h"
#include "io/import/ImageImportError.h"
#include "io/psd/PSDImportProgress.h"
#include "io/raw/RawImporter.h"
#include "platform/PoolFuture.h"
#include "session/core/Assign.h"
#include "session/core/BusyStateController.h"

#include <QFileInfo>
#include <QTimer>

namespace velmora {

// Keeps the import state behind the dialogs and runs two question-and-answer handshakes, one for
// camera raw and one for Photoshop conversion. Each parks the caller's callback in a member, shows
// its dialog through the setters, and later takes the callback out to call it with the answer.
// importCameraRaw runs the raw handshake from the size check through the question and the develop
// to placing the picture. While a Photoshop file is read, a timer copies its progress into the
// request on display.
ImportController::ImportController(SessionCore& core, BusyStateController& busy,
                                   LayerChoice& layers, ViewportController& viewport,
                                   OpenEdits& edits, QObject* parent)
    : QObject(parent), core_(core), busy_(busy), layers_(layers), viewport_(viewport),
      edits_(edits), psdProgressTimer_(new QTimer(this)) {
  psdProgressTimer_->setInterval(100);
  connect(psdProgressTimer_, &QTimer::timeout, this, [this] {
    // The timer stops itself at the first tick without a progress object or a reading request, so
    // the code that ends a reading need not stop it.
    if (!psdProgress_ || !conversionRequest_ || !conversionRequest_->isReading) {
      psdProgressTimer_->stop();
      return;
    }
    // Changes a copy and hands it to the setter, so that conversionRequestChanged goes out for the
    // new progress.
    std::optional<PSDConversionRequest> request = conversionRequest_;
    request->progress = psdProgress_->fraction();
    setConversionRequest(std::move(request));
  });
}

ImportController::~ImportController() {
  // A Photoshop file still being read or converted for a closed tab stops
  // at its next layer instead of running to an end nobody takes.
  if (psdProgress_)
    psdProgress_->cancel();
}

void ImportController::setImporting(bool importing) {
  // The flag is stored before the idle hook runs, so the hook meets the new state, and the signal
  // comes last. The other dialog setters and setImportError keep this order.
  const bool changed = assignChanged(isImporting_, importing);
  busy_.resumeFileRequestsIfIdle();
  if (changed)
    emit isImportingChanged();
}

void ImportController::setShowsImporter(bool shows) {
  const bool changed = assignChanged(showsImporter_, shows);
  busy_.resumeFileRequestsIfIdle();
  if (changed)
    emit showsImporterChanged();
}

void ImportController::setImportError(std::optional<QString> message) {
  const bool changed = assignChanged(importError_, std::move(message));
  busy_.resumeFileRequestsIfIdle();
  if (changed)
    emit importErrorChanged();
}

void ImportController::setShowsNewDocument(bool shows) {
  const bool changed = assignChanged(showsNewDocument_, shows);
  busy_.resumeFileRequestsIfIdle();
  if (changed)
    emit showsNewDocumentChanged();
}

void ImportController::setShowsConversionSheet(bool shows) {
  const bool changed = assignChanged(showsConversionSheet_, shows);
  busy_.resumeFileRequestsIfIdle();
  if (changed)
    emit showsConversionSheetChanged();
}

void ImportController::setShowsRawDevelop(bool shows) {
  const bool changed = assignChanged(showsRawDevelop_, shows);
  busy_.resumeFileRequestsIfIdle();
  if (changed)
    emit showsRawDevelopChanged();
}

void ImportController::setPendingImports(QList<ImportRequest> value) {
  // A request holds a std::function, which cannot be compared for equality, so there is no test
  // for a change here.
  pendingImports_ = std::move(value);
  emit pendingImportsChanged();
}

void ImportController::setConversionRequest(std::optional<PSDConversionRequest> value) {
  if (assignChanged(conversionRequest_, std::move(value)))
    emit conversionRequestChanged();
}

void ImportController::setRawDevelop(std::optional<RawDevelop> value) {
  rawDevelop_ = std::move(value);
  emit rawDevelopChanged();
}

void ImportController::setRawImporting(bool value) {
  if (assignChanged(rawImporting_, value))
    emit rawImportingChanged();
}

void ImportController::developRaw(const QUrl& url,
                                  std::function<void(std::optional<RawDevelopSettings>)> answer) {
  const RawDevelopSettings proposed =
      RawImporter::asShotSettings(url.toLocalFile()).value_or(RawDevelopSettings::fallback());
  // Stored before the dialog shows, so that an answer finds its caller however soon it comes.
  rawContinuation = std::move(answer);
  setRawDevelop(RawDevelop{url, proposed});
  setShowsRawDevelop(true);
}

void ImportController::completeRawDevelop(std::optional<RawDevelopSettings> settings,
                                          bool opensCameraRaw) {
  // A cancel clears the flag even when opensCameraRaw is true.
  rawOpensCameraRaw = opensCameraRaw && settings.has_value();
  // With settings and a waiting caller the dialog stays up in its importing state; importCameraRaw
  // closes it when the develop has ended.
  if (!settings || !rawContinuation)
    closeRawDevelopSheet();
  else
    setRawImporting(true);
  // The member is emptied before the call, so a callback that asks about another file can store a
  // new continuation without losing it.
  if (auto answer = std::exchange(rawContinuation, nullptr))
    answer(std::move(settings));
}

void ImportController::closeRawDevelopSheet() {
  setShowsRawDevelop(false);
  setRawImporting(false);
  setRawDevelop(std::nullopt);
  // Queued with this as context, so Qt drops the call if the controller is destroyed first.
  QMetaObject::invokeMethod(
      this, [] { RawImporter::Queue::shared().clearCache(); }, Qt::QueuedConnection);
}

// ---- The Photoshop conversion handshake ----

void ImportController::requestPSDConversion(const QString& title, const QString& confirmTitle) {
  // A cancel left over from an earlier file would otherwise make finishPSDReading answer false for
  // this one.
  conversionCancelled = false;
  setConversionRequest(PSDConversionRequest{QUuid::createUuid(), title, confirmTitle, {}, true});
  setShowsConversionSheet(true);
}

void ImportController::finishPSDReading(const QList<PSDConversion>& conversions,
                                        std::function<void(bool)> answer) {
  // Neither case has anything to ask the user. The sheet closes before the answer goes out, so the
  // callback may already start the next request.
  if (conversionCancelled || conversions.isEmpty()) {
    closePSDConversionIfUnanswered();
    answer(!conversionCancelled);
    return;
  }
  conversionContinuation = std::move(answer);
  std::optional<PSDConversionRequest> request = conversionRequest_;
  // The request may be gone by now; a bare one without titles then carries the conversions.
  if (!request)
    request = PSDConversionRequest{QUuid::createUuid(), {}, {}, {}, false};
  request->conversions = conversions;
  // From here the progress timer stops at its next tick, and a cancel reaches the caller through
  // conversionContinuation instead of conversionCancelled.
  request->isReading = false;
  setConversionRequest(std::move(request));
}

void ImportController::followPSDProgress(std::shared_ptr<PSDImportProgress> progress) {
  psdProgress_ = std::move(progress);
  if (psdProgress_)
    psdProgressTimer_->start();
  else
    psdProgressTimer_->stop();
}

void ImportController::answerPSDConversion(bool proceed) {
  // During reading the callback is not stored yet, so the cancel is noted for finishPSDReading to
  // report. This test must come before the request is cleared below, as it reads isReading.
  if (!proceed && conversionRequest_ && conversionRequest_->isReading) {
    conversionCancelled = true;
    if (psdProgress_)
      psdProgress_->cancel();
  }
  setShowsConversionSheet(false);
  setConversionRequest(std::nullopt);
  if (auto answer = std::exchange(conversionContinuation, nullptr))
    answer(proceed);
}

void ImportController::closePSDConversionIfUnanswered() {
  if (conversionContinuation)
    return;
  setShowsConversionSheet(false);
  setConversionRequest(std::nullopt);
}

void ImportController::importCameraRaw(const QUrl& url, std::int64_t remainingBudget,
                                       PlaceImportedImage place,
                                       std::function<void(std::optional<QString>)> done) {
  const QString path = url.toLocalFile();
  const QFileInfo info(path);
  // Reports the failures found before the dialog on a later turn, so done does not run inside the
  // call to importCameraRaw.
  const auto finish = [this, done](std::optional<QString> failure) {
    QMetaObject::invokeMethod(
        this, [done, failure] { done(failure); }, Qt::QueuedConnection);
  };
  const auto failureLine = [name = info.fileName()](const QString& message) {
    return name + QStringLiteral(": ") + message;
  };

  const auto size = RawImporter::pixelSize(path);
  if (!size) {
    finish(failureLine(ImageImportError::unreadable().message()));
    return;
  }
  // Checked before the user is asked, so nobody chooses settings for a picture that is too large.
  // A 6000 × 4000 file needs a budget of at least 24,000,000 pixels; exactly that much passes.
  if (size->width() > decodeSideLimit || size->height() > decodeSideLimit ||
      std::int64_t(size->width()) * size->height() > remainingBudget) {
    finish(failureLine(ImageImportError::tooLarge().message()));
    return;
  }

  developRaw(url, [this, path, name = info.completeBaseName(), place = std::move(place), done,
                   failureLine](std::optional<RawDevelopSettings> settings) {
    // completeRawDevelop has already closed the dialog on a cancel, so reporting no failure is all
    // that remains.
    if (!settings) {
      done(std::nullopt);
      return;
    }
    whenFinished(this, RawImporter::Queue::shared().develop(path, *settings),
                 [this, name, place, done, failureLine](QFuture<QImage> f) {
                   // Leaves the dialog alone when the importing state has already ended, for
                   // example because the sheet was closed meanwhile.
                   const auto closeIfImporting = [this] {
                     if (rawImporting())
                       closeRawDevelopSheet();
                   };
                   ImportedImage asset;
                   try {
                     // result() rethrows what the develop threw, which the outer catch reports as
                     // unreadable. The inner try covers just the asset, so that a UserError from
                     // making it keeps its own message.
                     const QImage developed = f.result();
                     try {
                       asset = ImportedImage::fromDeepImage(developed, name);
                     } catch (const UserError& error) {
                       closeIfImporting();
                       done(failureLine(error.message()));
                       return;
                     }
                   } catch (...) {
                     closeIfImporting();
                     done(failureLine(ImageImportError::unreadable().message()));
                     return;
                   }
                   const auto active = place(asset);
                   // Read after place, as the filter needs the id of the layer just placed; then
                   // reset so the wish does not carry over to the next file.
                   if (rawOpensCameraRaw)
                     cameraRawAfterImport = active;
                   rawOpensCameraRaw = false;
                   closeIfImporting();
                   done(std::nullopt);
                 });
  });
}

} // namespace velmora
