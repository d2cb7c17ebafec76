/*
 * Checks the release feed, offers what is newer and downloads what the user accepts. A check
 * passes through check, feedArrived, newestRelease and offer; the user's reply to the offer leads
 * on to download, which ends by handing the saved package to openPackage. Network steps are
 * asynchronous, so control returns to the event loop between them. The state they share is
 * running_, which points at the latest reply and clears itself when that reply is deleted.
 * Background checks stay silent until there is a release to offer.
 */
#include "app/Updater.h"

#include "platform/Localization.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSettings>
#include <QStandardPaths>
#include <QTimer>

namespace velmora {

namespace {

bool isHTTPS(const QUrl& url) {
  return url.isValid() && url.scheme() == QLatin1String("https") && !url.host().isEmpty();
}

// A reply that stops reading past `limit` bytes.
void capReply(QNetworkReply* reply, qint64 limit) {
  // Zero means an unlimited buffer, so the byte count below, not a full buffer, decides when
  // reading stops.
  reply->setReadBufferSize(0);
  QObject::connect(reply, &QNetworkReply::downloadProgress, reply,
                   [reply, limit](qint64 received, qint64) {
                     // Exactly `limit` bytes still pass. Aborting finishes the reply with an
                     // error, so the finished handlers treat an oversized body as a failed
                     // transfer.
                     if (received > limit)
                       reply->abort();
                   });
}

} // namespace

Updater::Updater(UpdateUserDriver& driver, const UpdateFeedDelegate& delegate, QSettings& settings,
                 QObject* parent)
    : QObject(parent), openPackage([](const QString& path) {
        QDesktopServices::openUrl(QUrl::fromLocalFile(path));
      }),
      driver_(driver), delegate_(delegate), settings_(settings),
      network_(new QNetworkAccessManager(this)) {
  // Follows redirects, but refuses one that leads from HTTPS to plain HTTP.
  network_->setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
}

Updater::~Updater() = default;

QString Updater::noFeedMessage() {
  return localized("No update feed is configured, so Velmora can’t check for updates.");
}

std::optional<QUrl> Updater::feedURL() const {
  // A delegate address that isn't HTTPS gives no feed at all; the user's setting is not tried in
  // its place.
  if (const auto own = delegate_.feedURL())
    return isHTTPS(*own) ? own : std::nullopt;
  const QVariant value = settings_.value(QLatin1String(feedURLKey));
  if (value.typeId() != QMetaType::QString)
    return std::nullopt;
  const QUrl url(value.toString(), QUrl::StrictMode);
  if (!isHTTPS(url))
    return std::nullopt;
  return url;
}

bool Updater::start(QString* error) {
  if (!feedURL()) {
    if (error)
      *error = noFeedMessage();
    return false;
  }
  // Deferred, so the caller has its result before any prompt appears. With `this` as context, the
  // call is dropped if the updater is destroyed first.
  QTimer::singleShot(0, this, [this] { check(false); });
  return true;
}

void Updater::checkForUpdates() {
  check(true);
}

bool Updater::allowsAutomaticUpdates() const {
  return feedURL().has_value();
}

bool Updater::automaticallyDownloadsUpdates() const {
  // Settings kept as text give a boolean back as a string, so both forms are accepted; a missing
  // value reads as false.
  const QVariant value = settings_.value(QLatin1String(automaticDownloadKey));
  return value.typeId() == QMetaType::Bool ? value.toBool()
                                           : value.toString() == QLatin1String("true");
}

void Updater::setAutomaticallyDownloadsUpdates(bool automatic) {
  settings_.setValue(QLatin1String(automaticDownloadKey), automatic);
}

std::variant<std::optional<Updater::Release>, QString>
Updater::newestRelease(const QByteArray& feed, const QVersionNumber& running) {
  const QString unusable = localized("The update feed couldn’t be read.");
  // feedArrived reads up to one byte past the limit, so an oversized body is noticed here rather
  // than parsed cut short.
  if (feed.size() > largestFeed)
    return unusable;
  QJsonParseError parseError;
  const QJsonDocument document = QJsonDocument::fromJson(feed, &parseError);
  if (parseError.error != QJsonParseError::NoError || !document.isObject())
    return unusable;
  const QJsonValue releases = document.object().value(QLatin1String("releases"));
  if (!releases.isArray())
    return unusable;
  std::optional<Release> newest;
  for (const QJsonValue& entry : releases.toArray()) {
    if (!entry.isObject())
      continue;
    const QJsonObject object = entry.toObject();
    const QJsonValue version = object.value(QLatin1String("version"));
    if (!version.isString())
      continue;
    qsizetype suffix = 0;
    Release release;
    release.version = QVersionNumber::fromString(version.toString(), &suffix);
    // The whole text must be numeric: "1.2b" stops at index 3 of 4 and is passed over. Segments
    // compare as numbers, so 1.10 beats 1.9. Of two entries with equal versions the first usable
    // one stays.
    if (release.version.isNull() || suffix != version.toString().size() ||
        release.version <= running || (newest && release.version <= newest->version))
      continue;
    const QJsonValue shown = object.value(QLatin1String("displayVersion"));
    release.update.displayVersion = shown.isString() ? shown.toString() : version.toString();
    release.update.informationOnly = object.value(QLatin1String("informationOnly")).toBool(false);
    release.update.properties = object.toVariantMap();
    if (!release.update.informationOnly) {
      // Only a package that can be checked is offered for download.
      release.url = QUrl(object.value(QLatin1String("url")).toString(), QUrl::StrictMode);
      const double length = object.value(QLatin1String("length")).toDouble(-1);
      // A missing, negative or too large length becomes -1, and a fraction such as 0.5 truncates
      // to 0; the check below rejects both.
      release.length = length > 0 && length <= double(largestDownload) ? qint64(length) : -1;
      // A SHA-256 digest is 32 bytes, so 64 hex digits are needed; a missing digest decodes to
      // nothing and fails the size test.
      release.sha256 =
          QByteArray::fromHex(object.value(QLatin1String("sha256")).toString().toLatin1());
      if (!isHTTPS(release.url) || release.length <= 0 || release.sha256.size() != 32 ||
          QFileInfo(release.url.path()).fileName().isEmpty())
        continue;
    }
    // Replaced only after every test has passed, so a newer entry without a usable package leaves
    // an older candidate standing.
    newest = std::move(release);
  }
  return newest;
}

bool Updater::isIntact(const QByteArray& data, const Release& release) {
  return data.size() == release.length &&
         QCryptographicHash::hash(data, QCryptographicHash::Sha256) == release.sha256;
}

void Updater::check(bool userInitiated) {
  const auto feed = feedURL();
  if (!feed) {
    if (userInitiated)
      driver_.showNoUpdateFeed(noFeedMessage(), [] {});
    return;
  }
  // Only one transfer runs at a time. The pointer covers downloads too, so a user's check during
  // one brings the existing prompt forward instead.
  if (running_) {
    if (userInitiated)
      driver_.showUpdateInFocus();
    return;
  }
  QNetworkRequest request(*feed);
  request.setTransferTimeout(30'000);
  QNetworkReply* reply = network_->get(request);
  capReply(reply, largestFeed);
  running_ = reply;
  // The driver may keep the cancellation longer than the reply lives, so it holds the reply weakly
  // and then does nothing.
  if (userInitiated)
    driver_.showUserInitiatedUpdateCheck([reply = QPointer<QNetworkReply>(reply)] {
      if (reply)
        reply->abort();
    });
  connect(reply, &QNetworkReply::finished, this,
          [this, reply, userInitiated] { feedArrived(reply, userInitiated); });
}

void Updater::feedArrived(QNetworkReply* reply, bool userInitiated) {
  reply->deleteLater();
  const bool failed = reply->error() != QNetworkReply::NoError;
  const QByteArray body = failed ? QByteArray() : reply->read(largestFeed + 1);
  if (failed) {
    if (userInitiated)
      driver_.showUpdaterError(localized("The update feed couldn’t be reached."), [] {});
    return;
  }
  const auto result =
      newestRelease(body, QVersionNumber::fromString(QCoreApplication::applicationVersion()));
  if (const QString* error = std::get_if<QString>(&result)) {
    if (userInitiated)
      driver_.showUpdaterError(*error, [] {});
    return;
  }
  const auto& release = std::get<std::optional<Release>>(result);
  // A skipped version is hidden from background checks only; a check the user asked for offers it
  // again.
  const bool skipped =
      release && !userInitiated &&
      settings_.value(QLatin1String(skippedVersionKey)).toString() == release->version.toString();
  if (!release || skipped) {
    if (userInitiated)
      driver_.showUpdateNotFound(localized("You’re up to date!"), [] {});
    return;
  }
  offer(*release, userInitiated);
}

// The answer may come long after this returns, so the callback holds its own copy of the release
// and only a weak pointer to the updater. Dismissing stores nothing, so the next check offers the
// release again. Choosing install on a notice does nothing, as it has no package.
void Updater::offer(const Release& release, bool) {
  const QPointer<Updater> self(this);
  driver_.showUpdateFound(
      release.update, UpdateStage::notDownloaded, [self, release](UpdateChoice choice) {
        if (!self)
          return;
        if (choice == UpdateChoice::skip)
          self->settings_.setValue(QLatin1String(skippedVersionKey), release.version.toString());
        else if (choice == UpdateChoice::install && !release.update.informationOnly)
          self->download(release);
      });
}

void Updater::download(const Release& release) {
  QNetworkRequest request(release.url);
  request.setTransferTimeout(60'000);
  QNetworkReply* reply = network_->get(request);
  capReply(reply, release.length);
  running_ = reply;
  driver_.showDownloadInitiated([reply = QPointer<QNetworkReply>(reply)] {
    if (reply)
      reply->abort();
  });
  driver_.showDownloadDidReceiveExpectedContentLength(quint64(release.length));
  auto data = std::make_shared<QByteArray>();
  connect(reply, &QNetworkReply::readyRead, this, [this, reply, data, release] {
    // Reads at most one byte beyond the stated length: with 100 stated and 90 held, up to 11. That
    // extra byte is enough to make isIntact fail, and the memory held stays bounded.
    const QByteArray chunk = reply->read(release.length + 1 - data->size());
    data->append(chunk);
    driver_.showDownloadDidReceiveData(quint64(chunk.size()));
  });
  connect(reply, &QNetworkReply::finished, this, [this, reply, data, release] {
    reply->deleteLater();
    // Collects what arrived after the last readyRead, before the length and digest are compared.
    data->append(reply->read(release.length + 1 - data->size()));
    // A cancelled download ends here as well, because aborting sets an error. Nothing has been
    // written to disk yet.
    if (reply->error() != QNetworkReply::NoError || !isIntact(*data, release)) {
      driver_.showUpdaterError(localized("The update couldn’t be downloaded intact."), [] {});
      return;
    }
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::CacheLocation) +
                           QStringLiteral("/updates");
    const QString path = folder + u'/' + QFileInfo(release.url.path()).fileName();
    QFile file(path);
    // The order matters: the folder must exist before the file can be opened. Comparing the
    // written count catches a short write, and flushing brings out errors that buffering would
    // hold back.
    if (!QDir().mkpath(folder) || !file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        file.write(*data) != data->size() || !file.flush()) {
      driver_.showUpdaterError(localized("The update couldn’t be saved."), [] {});
      return;
    }
    file.close();
    const QPointer<Updater> self(this);
    // The file is closed by now, so the package is complete on disk before its path can be passed
    // on.
    driver_.showReadyToInstallAndRelaunch([self, path](UpdateChoice choice) {
      if (self && choice == UpdateChoice::install && self->openPackage)
        self->openPackage(path);
    });
  });
}

} // namespace velmora
