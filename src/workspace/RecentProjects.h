// RecentProjects: the recently opened or saved project packages, for the Open Recent menu.
#pragma once

#include <QList>
#include <QObject>
#include <QUrl>

#include <atomic>
#include <memory>

class QSettings;
class QThreadPool;

namespace velmora {

/// The persistent list of recent project locations, most recent first, and
/// an observable copy of it without the entries whose file is gone. Only
/// `note` and `clear` change the stored list; a missing file stays stored
/// and shows again once it is back. Main thread only; the stored list is
/// written on a worker, one write at a time in order, so the main thread
/// never waits for the settings file to reach the disk.
class RecentProjects : public QObject {
  Q_OBJECT

public:
  /// The settings key holding the stored list: a string with a JSON array of
  /// absolute paths. Any other value reads as an empty list.
  static constexpr const char* settingsKey = "RecentProjectPaths";
  /// The most locations the stored list keeps.
  static constexpr int maxStored = 10;

  /// Reads the list from `settings` and refreshes at once. The list is
  /// written on `writer`, which runs one job at a time (none: a worker of
  /// the process, waited for before the application object goes).
  explicit RecentProjects(std::unique_ptr<QSettings> settings, QObject* parent = nullptr,
                          QThreadPool* writer = nullptr);
  /// Waits for the writes of the list made so far.
  ~RecentProjects() override;

  /// The instance of the process, on the application's standard settings,
  /// made on first use; it refreshes whenever the application becomes active.
  static RecentProjects& shared();

  /// The stored locations whose file or folder exists, in stored order.
  const QList<QUrl>& urls() const { return urls_; }
  /// Puts `url` first in the stored list (once), dropping the oldest beyond
  /// `maxStored`, then refreshes. Nothing for a URL that is no local file.
  void note(const QUrl& url);
  /// Empties the stored list, then refreshes.
  void clear();
  /// Renews `urls` from the stored list; observers hear only of a change.
  void refresh();

signals:
  void urlsChanged();

private:
  QStringList storedPaths() const;
  /// Stores `paths` (none: removes the entry) on the writer.
  void store(const QStringList& paths);

  std::unique_ptr<QSettings> settings_;
  QThreadPool* writer_;
  /// The list last stored, which stands for the settings while its writes
  /// are still queued or running (`writes_` of them).
  QStringList storing_;
  std::shared_ptr<std::atomic<int>> writes_ = std::make_shared<std::atomic<int>>(0);
  QList<QUrl> urls_;
};

} // namespace velmora
