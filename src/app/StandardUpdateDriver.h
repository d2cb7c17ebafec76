// StandardUpdateDriver: the updater's plain prompts (progress, errors, questions).
#pragma once

#include "app/UpdateFramework.h"

#include <QPointer>

class QProgressDialog;
class QWidget;

namespace velmora {

/// Shows each prompt in a window-modal box or progress dialog that does
/// not block; the box on screen closes when the next one shows or the
/// installation is dismissed. Every reply and acknowledgement is given when
/// its box closes, by whatever button or by closing. Main thread only.
class StandardUpdateDriver : public UpdateUserDriver {
public:
  StandardUpdateDriver();
  ~StandardUpdateDriver() override;

  void showUpdateFound(const FoundUpdate& update, UpdateStage stage,
                       std::function<void(UpdateChoice)> reply) override;
  void showUpdatePermissionRequest(std::function<void(bool)> reply) override;
  void showUserInitiatedUpdateCheck(std::function<void()> cancellation) override;
  void showUpdateReleaseNotes(const QByteArray& notes) override;
  void showUpdateReleaseNotesFailedToDownload(const QString& error) override;
  void showUpdateNotFound(const QString& error, std::function<void()> acknowledgement) override;
  void showUpdaterError(const QString& error, std::function<void()> acknowledgement) override;
  void showNoUpdateFeed(const QString& message, std::function<void()> acknowledgement) override;
  void showDownloadInitiated(std::function<void()> cancellation) override;
  void showDownloadDidReceiveExpectedContentLength(quint64 length) override;
  void showDownloadDidReceiveData(quint64 length) override;
  void showDownloadDidStartExtractingUpdate() override;
  void showExtractionReceivedProgress(double progress) override;
  void showReadyToInstallAndRelaunch(std::function<void(UpdateChoice)> reply) override;
  void showInstallingUpdate(bool applicationTerminated,
                            std::function<void()> retryTerminatingApplication) override;
  void showUpdateInstalledAndRelaunched(bool relaunched,
                                        std::function<void()> acknowledgement) override;
  void showUpdateInFocus() override;
  void dismissUpdateInstallation() override;

  /// The box or progress dialog on screen; null when none.
  QWidget* current() const { return current_; }

private:
  void present(QWidget* prompt);
  void message(const QString& title, const QString& text, std::function<void()> done);
  void progress(const QString& label, std::function<void()> cancellation);

  QPointer<QWidget> current_;
  QPointer<QProgressDialog> progress_;
  quint64 received_ = 0;
};

} // namespace velmora
