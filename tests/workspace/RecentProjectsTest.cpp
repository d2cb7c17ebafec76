/*
 * Checks the list of recent projects against real folders and an INI settings file in a temporary
 * directory. A list is read from the settings, changed by note, refresh and clear, and written
 * back on a worker. A test that wants to see the stored result therefore lets the worker finish
 * first, then builds a second list over the same settings path.
 */
#include "workspace/RecentProjects.h"

#include "platform/WorkerPools.h"

#include <QDir>
#include <QFile>
#include <QSemaphore>
#include <QSettings>
#include <QTemporaryDir>
#include <QThreadPool>

#include <gtest/gtest.h>

using namespace velmora;

namespace {

// `dir` has to stay the first member, because the initialiser of `settingsPath` uses it.
struct RecentFixture {
  QTemporaryDir dir;
  QString settingsPath = dir.filePath("settings.ini");

  std::unique_ptr<QSettings> settings() const {
    return std::make_unique<QSettings>(settingsPath, QSettings::IniFormat);
  }
  // An empty folder is enough for the list to take the package as present.
  QString package(const QString& name) const {
    const QString path = dir.filePath(name);
    QDir().mkpath(path);
    return path;
  }
};

} // namespace

TEST(RecentProjectsTest, StoredValuesOfTheWrongShapeReadAsEmpty) {
  struct Case {
    const char* name;
    QVariant value;
  };
  RecentFixture f;
  const QString a = f.package("A.tess");
  // The good form is one string holding a JSON array of absolute paths. A single bad element voids
  // the whole list: the array with a 3 in it also names an existing package, yet reads as empty.
  const Case cases[] = {
      {"a list of strings", QStringList({a, a})},
      {"a number", 12},
      {"no JSON", QString("[\"%1\"").arg(a)},
      {"a JSON object", QString("{\"path\": \"%1\"}").arg(a)},
      {"a number in the array", QString("[\"%1\", 3]").arg(a)},
      {"a relative path", QString("[\"A.tess\"]")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The temporary settings object is destroyed at the end of the statement, which writes the
    // value out before the list reads it.
    f.settings()->setValue(RecentProjects::settingsKey, c.value);
    RecentProjects recent(f.settings());
    EXPECT_TRUE(recent.urls().isEmpty());
  }
  // The same path in the right form is read, so the empty results above come from the form and not
  // from the package.
  f.settings()->setValue(RecentProjects::settingsKey, QString("[\"%1\"]").arg(a));
  EXPECT_EQ(RecentProjects(f.settings()).urls(), QList<QUrl>({QUrl::fromLocalFile(a)}));
}

TEST(RecentProjectsTest, MissingPackagesLeaveTheListUntilTheyReturn) {
  RecentFixture f;
  const QString a = f.package("A.tess");
  const QString b = f.package("B.tess");
  RecentProjects recent(f.settings());
  recent.note(QUrl::fromLocalFile(a));
  recent.note(QUrl::fromLocalFile(b));
  EXPECT_EQ(recent.urls(), QList<QUrl>({QUrl::fromLocalFile(b), QUrl::fromLocalFile(a)}));

  int changed = 0;
  QObject::connect(&recent, &RecentProjects::urlsChanged, [&changed] { ++changed; });
  recent.refresh();
  EXPECT_EQ(changed, 0) << "the same list tells nobody";

  ASSERT_TRUE(QDir().rename(b, b + ".moved"));
  recent.refresh();
  EXPECT_EQ(changed, 1);
  EXPECT_EQ(recent.urls(), QList<QUrl>({QUrl::fromLocalFile(a)}));

  ASSERT_TRUE(QDir().rename(b + ".moved", b));
  drainWorkerPools(); // the list reaches the settings on a worker
  // The package returns at the front, so its entry kept its place in the settings while the folder
  // was away.
  RecentProjects later(f.settings());
  EXPECT_EQ(later.urls(), QList<QUrl>({QUrl::fromLocalFile(b), QUrl::fromLocalFile(a)}));

  later.clear();
  EXPECT_TRUE(later.urls().isEmpty());
  drainWorkerPools();
  EXPECT_TRUE(RecentProjects(f.settings()).urls().isEmpty());
}

TEST(RecentProjectsTest, NotingMovesAnEntryFirstAndKeepsTheNewestTen) {
  RecentFixture f;
  RecentProjects recent(f.settings());
  QList<QUrl> expected;
  for (int i = 0; i < 12; ++i) {
    const QUrl url = QUrl::fromLocalFile(f.package(QString("P%1.tess").arg(i)));
    recent.note(url);
    expected.prepend(url);
  }
  // Prepending keeps the newest first, so the cut takes the oldest entries off the end.
  expected.resize(RecentProjects::maxStored);
  EXPECT_EQ(recent.urls(), expected);

  // P11 stands at index 0, so index 5 is P6. Noting it again moves its entry to the front and adds
  // no second one.
  recent.note(expected[5]);
  expected.move(5, 0);
  EXPECT_EQ(recent.urls(), expected);
  // A URL that is not a local file is not noted.
  recent.note(QUrl("https://example.com/x.tess"));
  EXPECT_EQ(recent.urls(), expected);
}

TEST(RecentProjectsTest, TheListIsWrittenOnItsWorkerWhileTheCallerGoesOn) {
  RecentFixture f;
  const QString a = f.package("A.tess");
  const QString b = f.package("B.tess");
  // The writer is held by a job queued before any write.
  QThreadPool writer;
  // With a single thread, the held job keeps every write queued after it from starting.
  writer.setMaxThreadCount(1);
  QSemaphore hold;
  writer.start([&hold] { hold.acquire(); });
  // Reads the file itself rather than going through QSettings, whose cached values could hide that
  // nothing has reached the disk. A missing file reads as empty text.
  const auto written = [&f] {
    QFile file(f.settingsPath);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
  };
  {
    RecentProjects recent(f.settings(), nullptr, &writer);
    recent.note(QUrl::fromLocalFile(a));
    recent.note(QUrl::fromLocalFile(b));
    const QList<QUrl> noted{QUrl::fromLocalFile(b), QUrl::fromLocalFile(a)};
    EXPECT_EQ(recent.urls(), noted);
    EXPECT_FALSE(written().contains(QLatin1String("A.tess"))) << "nothing written by the caller";
    recent.refresh();
    EXPECT_EQ(recent.urls(), noted) << "the list waiting to be written is the one read";

    hold.release();
    writer.waitForDone();
    EXPECT_TRUE(written().contains(QLatin1String("B.tess")));
    EXPECT_EQ(RecentProjects(f.settings(), nullptr, &writer).urls(), noted);

    // The first job used up the released permit, so this one blocks the writer again.
    writer.start([&hold] { hold.acquire(); });
    recent.clear();
    EXPECT_TRUE(recent.urls().isEmpty());
    // The release has to come before the scope ends: the list waits for its last write there, and
    // a held writer would never finish it.
    hold.release();
  } // waits for the last write
  EXPECT_FALSE(written().contains(QLatin1String("A.tess")));
  EXPECT_TRUE(RecentProjects(f.settings()).urls().isEmpty());
}
