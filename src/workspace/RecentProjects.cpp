/*
 * Keeps a most-recent-first list of absolute paths in the settings as compact JSON and publishes
 * those that exist as `urls_`. `note` and `clear` build the new list on the main thread, hand it
 * to `store`, then call `refresh`. `store` keeps the list in `storing_` and queues the disk write
 * on a worker. The shared counter `writes_` tells `storedPaths` which to read: `storing_` while a
 * write is pending, the settings otherwise.
 */
#include "workspace/RecentProjects.h"

#include "platform/WorkerPools.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSettings>
#include <QThreadPool>

namespace velmora {

/// The worker that writes the recent list of every instance, in order.
static QThreadPool& recentListWriter() {
  // One thread makes the jobs run in the order they were started; with two, an older list could be
  // written last.
  static QThreadPool& pool = makeWorkerPool(QStringLiteral("Recent projects"), 1);
  return pool;
}

RecentProjects::RecentProjects(std::unique_ptr<QSettings> settings, QObject* parent,
                               QThreadPool* writer)
    : QObject(parent), settings_(std::move(settings)),
      writer_(writer ? writer : &recentListWriter()) {
  refresh();
}

RecentProjects::~RecentProjects() {
  // The settings file outlives no write of its list.
  writer_->waitForDone();
}

RecentProjects& RecentProjects::shared() {
  static RecentProjects* instance = [] {
    auto* made = new RecentProjects(std::make_unique<QSettings>());
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
      QObject::connect(app, &QGuiApplication::applicationStateChanged, made,
                       [made](Qt::ApplicationState state) {
                         if (state == Qt::ApplicationActive)
                           made->refresh();
                       });
    return made;
  }();
  return *instance;
}

QStringList RecentProjects::storedPaths() const {
  // Without this, two quick calls would lose an entry: `note(b)` straight after `note(a)` must
  // build on [a], which may not have reached the settings yet.
  if (writes_->load() > 0)
    return storing_;
  const QVariant value = settings_->value(settingsKey);
  if (value.typeId() != QMetaType::QString)
    return {};
  QJsonParseError error;
  const QJsonDocument json = QJsonDocument::fromJson(value.toString().toUtf8(), &error);
  if (error.error != QJsonParseError::NoError || !json.isArray())
    return {};
  QStringList paths;
  for (const QJsonValue& entry : json.array()) {
    // One entry that is no absolute path voids the whole list, not just itself.
    if (!entry.isString() || QFileInfo(entry.toString()).isRelative())
      return {};
    paths.append(entry.toString());
  }
  return paths;
}

void RecentProjects::note(const QUrl& url) {
  if (!url.isLocalFile() || url.toLocalFile().isEmpty())
    return;
  const QString path = QFileInfo(url.toLocalFile()).absoluteFilePath();
  QStringList paths = storedPaths();
  paths.removeAll(path);
  paths.prepend(path);
  // With ten paths stored, a new one makes eleven and the last goes; noting a stored path again
  // keeps the count at ten.
  while (paths.size() > maxStored)
    paths.removeLast();
  store(paths);
  refresh();
}

void RecentProjects::clear() {
  store({});
  refresh();
}

void RecentProjects::store(const QStringList& paths) {
  storing_ = paths;
  // Counted before the job is queued, so the `refresh` that follows already reads `storing_`.
  writes_->fetch_add(1);
  const QString value =
      paths.isEmpty()
          ? QString()
          : QString::fromUtf8(
                QJsonDocument(QJsonArray::fromStringList(paths)).toJson(QJsonDocument::Compact));
  // The settings of the same file share what they hold within the process:
  // once this write has synced, `settings_` reads the new list.
  writer_->start(
      [file = settings_->fileName(), format = settings_->format(), value, writes = writes_] {
        {
          // The job opens its own settings object and captures only copies and the shared counter,
          // so it touches no member of this object from the worker.
          QSettings settings(file, format);
          if (value.isEmpty())
            settings.remove(QString::fromLatin1(settingsKey));
          else
            settings.setValue(QString::fromLatin1(settingsKey), value);
          settings.sync();
        }
        writes->fetch_sub(1);
      });
}

void RecentProjects::refresh() {
  QList<QUrl> existing;
  for (const QString& path : storedPaths())
    if (QFileInfo::exists(path))
      existing.append(QUrl::fromLocalFile(path));
  if (existing == urls_)
    return;
  urls_ = std::move(existing);
  emit urlsChanged();
}

} // namespace velmora
