// Updater: checks the configured release feed, offers a newer release and downloads it, checked.
#pragma once

#include "app/UpdateFramework.h"

#include <QObject>
#include <QPointer>
#include <QVersionNumber>

#include <optional>
#include <variant>

class QNetworkAccessManager;
class QNetworkReply;
class QSettings;

namespace velmora {

/// The program's own update service. The feed is a JSON document at an
/// HTTPS address the user sets ("updates.feedURL"; there is none built in):
/// {"releases": [{"version", "displayVersion", "changes", "informationOnly",
/// "url", "length", "sha256"}]}. A check fetches at most 1 MiB of it and
/// offers the newest release above the running version through the driver.
/// Installing downloads the release over HTTPS into the cache folder, at
/// most its stated length (and 1 GiB), and keeps it only when length and
/// SHA-256 digest match; the verified package is then handed to the desktop
/// to install. Without a feed, a check the user asked for reports that none
/// is configured. Every prompt goes through the driver. Main thread only.
class Updater : public QObject {
  Q_OBJECT

public:
  static constexpr const char* feedURLKey = "updates.feedURL";
  static constexpr const char* automaticDownloadKey = "updates.automaticallyDownload";
  static constexpr const char* skippedVersionKey = "updates.skippedVersion";
  static constexpr qint64 largestFeed = 1 << 20;
  static constexpr qint64 largestDownload = qint64(1) << 30;

  struct Release {
    QVersionNumber version;
    FoundUpdate update;
    QUrl url;
    qint64 length = 0;
    QByteArray sha256;
  };

  Updater(UpdateUserDriver& driver, const UpdateFeedDelegate& delegate, QSettings& settings,
          QObject* parent = nullptr);
  ~Updater() override;

  /// The delegate's feed, else the user's setting; only an HTTPS address.
  std::optional<QUrl> feedURL() const;
  /// Starts checking in the background; false (with the reason) when no
  /// feed is configured.
  bool start(QString* error = nullptr);
  /// A check the user asked for: every outcome is shown.
  void checkForUpdates();

  /// Automatic updates are possible: a feed is configured.
  bool allowsAutomaticUpdates() const;
  bool automaticallyDownloadsUpdates() const;
  void setAutomaticallyDownloadsUpdates(bool automatic);

  /// The newest release of `feed` above `running` (none when there is no
  /// newer one), or the message of a feed that cannot be used.
  static std::variant<std::optional<Release>, QString> newestRelease(const QByteArray& feed,
                                                                     const QVersionNumber& running);
  /// `data` has exactly the release's length and SHA-256 digest.
  static bool isIntact(const QByteArray& data, const Release& release);
  static QString noFeedMessage();

  /// Hands a verified package to the desktop; replaceable in tests.
  std::function<void(const QString& path)> openPackage;

private:
  void check(bool userInitiated);
  void feedArrived(QNetworkReply* reply, bool userInitiated);
  void offer(const Release& release, bool userInitiated);
  void download(const Release& release);

  UpdateUserDriver& driver_;
  const UpdateFeedDelegate& delegate_;
  QSettings& settings_;
  QNetworkAccessManager* network_;
  QPointer<QNetworkReply> running_;
};

} // namespace velmora
