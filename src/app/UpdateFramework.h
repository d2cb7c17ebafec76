// UpdateFramework: what the program's updater shows the user through, and asks its delegate.
#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>
#include <QVariantMap>

#include <functional>
#include <optional>

namespace velmora {

/// The user's answer to a found update.
enum class UpdateChoice { skip = 0, install = 1, dismiss = 2 };

/// How far a found update has come.
enum class UpdateStage { notDownloaded, downloaded, installing };

/// One release offered by the update feed.
struct FoundUpdate {
  /// A notice with nothing to download.
  bool informationOnly = false;
  QString displayVersion;
  /// The release's properties; "changes" (a string) holds its notes.
  QVariantMap properties;
};

/// Every prompt the updater shows goes through a driver. Every reply,
/// acknowledgement and cancellation handed to a driver is called once.
class UpdateUserDriver {
public:
  virtual ~UpdateUserDriver();

  virtual void showUpdateFound(const FoundUpdate& update, UpdateStage stage,
                               std::function<void(UpdateChoice)> reply) = 0;
  /// May the program check for updates automatically?
  virtual void showUpdatePermissionRequest(std::function<void(bool automaticChecks)> reply) = 0;
  virtual void showUserInitiatedUpdateCheck(std::function<void()> cancellation) = 0;
  virtual void showUpdateReleaseNotes(const QByteArray& notes) = 0;
  virtual void showUpdateReleaseNotesFailedToDownload(const QString& error) = 0;
  virtual void showUpdateNotFound(const QString& error, std::function<void()> acknowledgement) = 0;
  virtual void showUpdaterError(const QString& error, std::function<void()> acknowledgement) = 0;
  /// A check the user asked for found no update feed to read: `message`
  /// says so, as a plain notice rather than an error.
  virtual void showNoUpdateFeed(const QString& message, std::function<void()> acknowledgement) = 0;
  virtual void showDownloadInitiated(std::function<void()> cancellation) = 0;
  virtual void showDownloadDidReceiveExpectedContentLength(quint64 length) = 0;
  virtual void showDownloadDidReceiveData(quint64 length) = 0;
  virtual void showDownloadDidStartExtractingUpdate() = 0;
  virtual void showExtractionReceivedProgress(double progress) = 0;
  virtual void showReadyToInstallAndRelaunch(std::function<void(UpdateChoice)> reply) = 0;
  virtual void showInstallingUpdate(bool applicationTerminated,
                                    std::function<void()> retryTerminatingApplication) = 0;
  virtual void showUpdateInstalledAndRelaunched(bool relaunched,
                                                std::function<void()> acknowledgement) = 0;
  virtual void showUpdateInFocus() = 0;
  virtual void dismissUpdateInstallation() = 0;
};

/// What the updater asks the program.
class UpdateFeedDelegate {
public:
  virtual ~UpdateFeedDelegate();
  /// The feed to check; none: the one the updater is configured with.
  virtual std::optional<QUrl> feedURL() const = 0;
};

} // namespace velmora
