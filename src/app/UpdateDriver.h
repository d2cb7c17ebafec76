// UpdateDriver: the program's own alert for a found update; every other prompt goes to the standard
// one.
#pragma once

#include "app/UpdateFramework.h"

#include <QObject>
#include <QPointer>
#include <QStringList>

#include <memory>

class QCheckBox;
class QMessageBox;

namespace velmora {

class Updater;

/// Shows "A new version of Velmora is available!" with the release notes,
/// the three choices and, when the updater permits automatic updates, the
/// automatic download checkbox; forwards every other prompt unchanged to
/// the standard driver. The alert runs on a later turn of the event loop,
/// and its reply is given exactly once, whatever closes it. Main thread only.
class UpdateDriver : public QObject, public UpdateUserDriver {
  Q_OBJECT

public:
  /// The running program as the alert names it.
  struct AppInfo {
    QString name;
    QString version;
    /// The application's name ("Velmora" when it has none) and version.
    static AppInfo current();
  };

  explicit UpdateDriver(std::unique_ptr<UpdateUserDriver> standard = nullptr,
                        QObject* parent = nullptr);
  ~UpdateDriver() override;

  UpdateUserDriver& standard() const { return *standard_; }
  /// Set right after the updater is made; held weakly.
  QPointer<Updater> updater;
  AppInfo appInfo = AppInfo::current();
  /// Runs the alert modally and returns the clicked button's index (0, 1,
  /// 2; anything else: closed otherwise); replaceable in tests.
  std::function<int(QMessageBox&)> runModal;

  /// The notes of `update`: its "changes" text split into lines, each
  /// trimmed of whitespace, bullets, hyphens and asterisks; blank ones
  /// dropped.
  static QStringList releaseNoteLines(const FoundUpdate& update);
  /// The alert for `update`, not yet shown.
  std::unique_ptr<QMessageBox> makeUpdateAlert(const FoundUpdate& update, UpdateStage stage) const;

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

private:
  static void runUpdateAlert(std::shared_ptr<QMessageBox> alert,
                             std::function<void(UpdateChoice)> reply, QPointer<UpdateDriver> self);

  std::unique_ptr<UpdateUserDriver> standard_;
};

} // namespace velmora
