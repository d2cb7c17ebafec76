/*
 * Checks ProjectWatcher on real packages while the event loop runs. WatchedPackage builds the
 * files first, then a watcher whose callback counts changes; the tests alter files, let events run
 * and read that count or the number of watched paths.
 */
#include "project/ProjectWatcher.h"

#include "support/EventLoopWait.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

using namespace velmora;

namespace {

void writeWatchedFile(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
  file.write(bytes);
}

/// Runs the event loop for `milliseconds`.
void spin(int milliseconds) {
  runEventsFor(milliseconds);
}

/// A package with a manifest and one image, watched.
struct WatchedPackage {
  QTemporaryDir dir;
  QString package;
  int changes = 0;
  std::unique_ptr<ProjectWatcher> watcher;

  // The package is made before the watcher, so its creation is not meant to count. The callback
  // holds this, so the object must stay where it was built.
  WatchedPackage() : package(dir.filePath(QStringLiteral("p.tess"))) {
    makePackage();
    watcher = std::make_unique<ProjectWatcher>(package, [this] { ++changes; });
  }

  void makePackage() {
    QDir().mkpath(package + QStringLiteral("/images"));
    writeWatchedFile(path("manifest.json"), "{}");
    writeWatchedFile(path("images/a.png"), "aaaa");
  }

  QString path(const char* name) const { return package + QLatin1Char('/') + QLatin1String(name); }
};

} // namespace

TEST(ProjectWatcherTest, WatchesThePackageItsManifestAndItsImageFolder) {
  WatchedPackage w;
  EXPECT_EQ(w.watcher->liveMainPathCount(), 3);

  QDir(w.path("images")).removeRecursively();
  ProjectWatcher withoutImages(w.package, [] {});
  EXPECT_EQ(withoutImages.liveMainPathCount(), 2);
}

TEST(ProjectWatcherTest, ABurstOfEventsGivesOneCallback) {
  WatchedPackage w;
  for (int i = 0; i < 5; ++i) {
    writeWatchedFile(w.path("manifest.json"), QByteArray::number(i));
    spin(50);
  }
  EXPECT_TRUE(waitUntil([&] { return w.changes > 0; }));
  // The extra 600 ms would reveal a second callback.
  spin(600);
  EXPECT_EQ(w.changes, 1);
}

TEST(ProjectWatcherTest, AnImageRewrittenInPlaceIsNoticed) {
  WatchedPackage w;
  // The new content is as long as the old, so the file size gives no hint.
  writeWatchedFile(w.path("images/a.png"), "abcd");
  EXPECT_TRUE(waitUntil([&] { return w.changes == 1; }));
}

TEST(ProjectWatcherTest, AReplacedPackageIsFollowed) {
  WatchedPackage w;
  QDir(w.package).removeRecursively();
  w.makePackage();
  EXPECT_TRUE(waitUntil([&] { return w.changes >= 1 && w.watcher->liveMainPathCount() == 3; }));
  // Lets late events of the replacement arrive, so that they are not taken for the edit that
  // follows.
  spin(500);
  const int before = w.changes;
  writeWatchedFile(w.path("manifest.json"), "{\"changed\":true}");
  EXPECT_TRUE(waitUntil([&] { return w.changes > before; }));
}

TEST(ProjectWatcherTest, NoCallbackAfterDestruction) {
  WatchedPackage w;
  writeWatchedFile(w.path("manifest.json"), "x");
  // Gives the event time to reach the watcher but ends before the delayed callback is due, which
  // must then not run once the watcher is gone.
  spin(50);
  w.watcher.reset();
  spin(700);
  EXPECT_EQ(w.changes, 0);
}
