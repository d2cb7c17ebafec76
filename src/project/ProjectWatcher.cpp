#include "project/ProjectWatcher.h"

#include <QDir>
#include <QFileInfo>

namespace velmora {

namespace {

constexpr int deliveryDelayMs = 300;
constexpr int rearmDelayMs = 100;
constexpr int rearmAttemptLimit = 20;

} // namespace

ProjectWatcher::ProjectWatcher(QString packagePath, std::function<void()> onChange, QObject* parent)
    : QObject(parent), packagePath_(std::move(packagePath)), onChange_(std::move(onChange)) {
  delivery_.setSingleShot(true);
  delivery_.setInterval(deliveryDelayMs);
  connect(&delivery_, &QTimer::timeout, this, [this] {
    if (onChange_)
      onChange_();
  });
  rearm_.setSingleShot(true);
  rearm_.setInterval(rearmDelayMs);
  connect(&rearm_, &QTimer::timeout, this, &ProjectWatcher::rearmAttempt);
  arm();
}

QStringList ProjectWatcher::watchedPaths() const {
  const QDir package(packagePath_);
  return {QDir::cleanPath(packagePath_), package.filePath(QStringLiteral("manifest.json")),
          package.filePath(QStringLiteral("images"))};
}

int ProjectWatcher::liveMainPathCount() const {
  if (!watcher_)
    return 0;
  const QStringList live = watcher_->files() + watcher_->directories();
  int count = 0;
  for (const QString& path : watchedPaths())
    count += live.contains(path) ? 1 : 0;
  return count;
}

void ProjectWatcher::arm() {
  // A fresh watcher replaces every watch: a path replaced by a new file or
  // folder is followed from now on, and no stale watch lingers.
  delete watcher_;
  watcher_ = new QFileSystemWatcher(this);
  connect(watcher_, &QFileSystemWatcher::fileChanged, this, &ProjectWatcher::handleEvent);
  connect(watcher_, &QFileSystemWatcher::directoryChanged, this, &ProjectWatcher::handleEvent);
  QStringList paths;
  for (const QString& path : watchedPaths())
    if (QFileInfo::exists(path))
      paths.append(path);
  // The image files themselves, so that a file rewritten in place, which
  // leaves its folder unchanged, is noticed too.
  const QDir images(watchedPaths().at(2));
  for (const QString& name : images.entryList(QDir::Files | QDir::Hidden | QDir::System))
    paths.append(images.filePath(name));
  if (!paths.isEmpty())
    watcher_->addPaths(paths);
}

void ProjectWatcher::handleEvent() {
  rearmAttempts_ = 0;
  rearm_.start();
  delivery_.start();
}

void ProjectWatcher::rearmAttempt() {
  arm();
  if (liveMainPathCount() == int(watchedPaths().size()))
    return;
  if (++rearmAttempts_ < rearmAttemptLimit)
    rearm_.start();
}

} // namespace velmora
