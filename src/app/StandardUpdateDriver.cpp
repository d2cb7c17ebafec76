/*
 * Turns the updater's events into non-blocking Qt prompts and passes the user's answers back
 * through callbacks. Message boxes answer from their finished signal, progress dialogs from
 * canceled. present shows a prompt after closing the one before it, so current_ tracks a single
 * prompt. For a download, progress resets the byte count, the expected length sets the bar's
 * maximum and each chunk of data moves its value.
 */
#include "app/StandardUpdateDriver.h"

#include "platform/Localization.h"

#include <QApplication>
#include <QMessageBox>
#include <QProgressDialog>
#include <QPushButton>

#include <memory>

namespace velmora {

namespace {

// Calls `f` once, whichever way its prompt ends.
template <typename F> std::shared_ptr<F> once(F f) {
  // The callable sits behind a shared pointer because a slot lambda's captures are const. The
  // slots empty it with std::exchange before calling, and that is what limits it to one call.
  return std::make_shared<F>(std::move(f));
}

QWidget* parentWindow() {
  return QApplication::activeWindow();
}

} // namespace

StandardUpdateDriver::StandardUpdateDriver() = default;

StandardUpdateDriver::~StandardUpdateDriver() {
  delete current_.data();
}

void StandardUpdateDriver::present(QWidget* prompt) {
  // The old prompt is closed while current_ still points to it, so its handlers run before the new
  // prompt is recorded.
  if (current_ && current_ != prompt)
    current_->close();
  current_ = prompt;
  prompt->setAttribute(Qt::WA_DeleteOnClose);
  // Modality has to be set before show() to take effect.
  prompt->setWindowModality(Qt::WindowModal);
  prompt->show();
  prompt->raise();
}

void StandardUpdateDriver::message(const QString& title, const QString& text,
                                   std::function<void()> done) {
  auto* box =
      new QMessageBox(QMessageBox::Information, title, text, QMessageBox::Ok, parentWindow());
  box->setInformativeText(QString());
  QObject::connect(box, &QMessageBox::finished, box, [done = once(std::move(done))] {
    if (*done)
      std::exchange(*done, nullptr)();
  });
  present(box);
}

void StandardUpdateDriver::progress(const QString& label, std::function<void()> cancellation) {
  // Minimum and maximum both 0 make a busy bar, which suits a step of unknown length until a
  // maximum is set.
  auto* dialog = new QProgressDialog(label, localized("Cancel"), 0, 0, parentWindow());
  // Without these two, reaching the maximum would reset and hide the dialog.
  dialog->setAutoClose(false);
  dialog->setAutoReset(false);
  dialog->setMinimumDuration(0);
  // close() makes QProgressDialog emit canceled again, so the cancellation is taken out of its
  // holder before it runs; the second signal finds the holder empty.
  QObject::connect(dialog, &QProgressDialog::canceled, dialog,
                   [cancel = once(std::move(cancellation)), dialog] {
                     if (*cancel)
                       std::exchange(*cancel, nullptr)();
                     dialog->close();
                   });
  progress_ = dialog;
  received_ = 0;
  present(dialog);
}

void StandardUpdateDriver::showUpdateFound(const FoundUpdate& update, UpdateStage,
                                           std::function<void(UpdateChoice)> reply) {
  message(localized("A new version of Velmora is available!"), update.displayVersion,
          [reply = std::move(reply)] {
            if (reply)
              reply(UpdateChoice::dismiss);
          });
}

void StandardUpdateDriver::showUpdatePermissionRequest(std::function<void(bool)> reply) {
  auto* box = new QMessageBox(QMessageBox::Question, localized("Check for updates automatically?"),
                              localized("Check for updates automatically?"),
                              QMessageBox::Yes | QMessageBox::No, parentWindow());
  QObject::connect(box, &QMessageBox::finished, box, [box, reply = once(std::move(reply))] {
    if (*reply)
      std::exchange(*reply, nullptr)(box->clickedButton() == box->button(QMessageBox::Yes));
  });
  present(box);
}

void StandardUpdateDriver::showUserInitiatedUpdateCheck(std::function<void()> cancellation) {
  progress(localized("Checking for updates…"), std::move(cancellation));
}

void StandardUpdateDriver::showUpdateReleaseNotes(const QByteArray&) {}

void StandardUpdateDriver::showUpdateReleaseNotesFailedToDownload(const QString&) {}

void StandardUpdateDriver::showUpdateNotFound(const QString& error,
                                              std::function<void()> acknowledgement) {
  message(localized("No Update Available"), error, std::move(acknowledgement));
}

void StandardUpdateDriver::showUpdaterError(const QString& error,
                                            std::function<void()> acknowledgement) {
  message(localized("Update Error"), error, std::move(acknowledgement));
}

void StandardUpdateDriver::showNoUpdateFeed(const QString& text,
                                            std::function<void()> acknowledgement) {
  message(localized("Check for Updates"), text, std::move(acknowledgement));
}

void StandardUpdateDriver::showDownloadInitiated(std::function<void()> cancellation) {
  progress(localized("Downloading update…"), std::move(cancellation));
}

void StandardUpdateDriver::showDownloadDidReceiveExpectedContentLength(quint64 length) {
  // Counted in KiB and capped at INT_MAX to fit an int. The added 1 keeps the maximum above 0,
  // which would mean a busy bar: 500 bytes give 0 + 1 = 1, and 10240 bytes give 11.
  if (progress_)
    progress_->setMaximum(int(std::min<quint64>(length / 1024 + 1, INT_MAX)));
}

void StandardUpdateDriver::showDownloadDidReceiveData(quint64 length) {
  // `length` is the size of this chunk, not the total. Adding up bytes before dividing keeps the
  // remainders: two chunks of 600 give 1200 / 1024 = 1, where separate divisions would give 0.
  received_ += length;
  if (progress_)
    progress_->setValue(int(std::min<quint64>(received_ / 1024, INT_MAX)));
}

void StandardUpdateDriver::showDownloadDidStartExtractingUpdate() {}

void StandardUpdateDriver::showExtractionReceivedProgress(double) {}

void StandardUpdateDriver::showReadyToInstallAndRelaunch(std::function<void(UpdateChoice)> reply) {
  auto* box = new QMessageBox(QMessageBox::Question, localized("Install Update"),
                              localized("The update is downloaded and checked. Install it now?"),
                              QMessageBox::NoButton, parentWindow());
  QPushButton* install = box->addButton(localized("Install Update"), QMessageBox::AcceptRole);
  box->addButton(localized("Later"), QMessageBox::RejectRole);
  QObject::connect(
      box, &QMessageBox::finished, box, [box, install, reply = once(std::move(reply))] {
        // Only the install button installs; Later, Escape and closing the window all give dismiss.
        if (*reply)
          std::exchange(*reply, nullptr)(box->clickedButton() == install ? UpdateChoice::install
                                                                         : UpdateChoice::dismiss);
      });
  present(box);
}

void StandardUpdateDriver::showInstallingUpdate(bool, std::function<void()>) {}

void StandardUpdateDriver::showUpdateInstalledAndRelaunched(bool,
                                                            std::function<void()> acknowledgement) {
  // No prompt is shown, so the acknowledgement is given at once.
  if (acknowledgement)
    acknowledgement();
}

void StandardUpdateDriver::showUpdateInFocus() {
  if (current_) {
    current_->raise();
    current_->activateWindow();
  }
}

void StandardUpdateDriver::dismissUpdateInstallation() {
  if (current_)
    current_->close();
}

} // namespace velmora
