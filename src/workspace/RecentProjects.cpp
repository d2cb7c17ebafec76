#include "workspace/RecentProjects.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSettings>

namespace velmora {

RecentProjects::RecentProjects(std::unique_ptr<QSettings> settings, QObject* parent)
    : QObject(parent), settings_(std::move(settings)) {
  refresh();
}

RecentProjects::~RecentProjects() = default;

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
  const QVariant value = settings_->value(settingsKey);
  if (value.typeId() != QMetaType::QString)
    return {};
  QJsonParseError error;
  const QJsonDocument json = QJsonDocument::fromJson(value.toString().toUtf8(), &error);
  if (error.error != QJsonParseError::NoError || !json.isArray())
    return {};
  QStringList paths;
  for (const QJsonValue& entry : json.array()) {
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
  while (paths.size() > maxStored)
    paths.removeLast();
  settings_->setValue(
      settingsKey,
      QString::fromUtf8(
          QJsonDocument(QJsonArray::fromStringList(paths)).toJson(QJsonDocument::Compact)));
  settings_->sync();
  refresh();
}

void RecentProjects::clear() {
  settings_->remove(settingsKey);
  settings_->sync();
  refresh();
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
