// ProjectWatcher: notices file-system activity in a saved project package.
#pragma once

#include <QFileSystemWatcher>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <functional>

namespace velmora {

/// Watches a package folder, its "manifest.json", its "images" folder and
/// the files in that folder, and calls `onChange` on the main thread once
/// per burst of events: 0.3 s after the last event of the burst. 0.1 s after
/// each event every path is watched afresh, so a folder or manifest another
/// program replaced is followed; while one of the three main paths cannot be
/// watched this is retried every 0.1 s, at most 20 times. It decides nothing:
/// its owner compares digests. Destroying it stops everything; no callback
/// follows.
class ProjectWatcher : public QObject {
  Q_OBJECT

public:
  ProjectWatcher(QString packagePath, std::function<void()> onChange, QObject* parent = nullptr);

  const QString& packagePath() const { return packagePath_; }
  /// The package folder, its manifest and its image folder, in that order.
  QStringList watchedPaths() const;
  /// How many of `watchedPaths` are being watched now.
  int liveMainPathCount() const;

private:
  void arm();
  void handleEvent();
  void rearmAttempt();

  QString packagePath_;
  std::function<void()> onChange_;
  QFileSystemWatcher* watcher_ = nullptr;
  QTimer delivery_;
  QTimer rearm_;
  int rearmAttempts_ = 0;
};

} // namespace velmora
