#include "workspace/RecentProjects.h"

#include <QDir>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace velmora;

namespace {

struct RecentFixture {
  QTemporaryDir dir;
  QString settingsPath = dir.filePath("settings.ini");

  std::unique_ptr<QSettings> settings() const {
    return std::make_unique<QSettings>(settingsPath, QSettings::IniFormat);
  }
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
    f.settings()->setValue(RecentProjects::settingsKey, c.value);
    RecentProjects recent(f.settings());
    EXPECT_TRUE(recent.urls().isEmpty());
  }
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
  RecentProjects later(f.settings());
  EXPECT_EQ(later.urls(), QList<QUrl>({QUrl::fromLocalFile(b), QUrl::fromLocalFile(a)}));

  later.clear();
  EXPECT_TRUE(later.urls().isEmpty());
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
  expected.resize(RecentProjects::maxStored);
  EXPECT_EQ(recent.urls(), expected);

  recent.note(expected[5]);
  expected.move(5, 0);
  EXPECT_EQ(recent.urls(), expected);
  recent.note(QUrl("https://example.com/x.tess"));
  EXPECT_EQ(recent.urls(), expected);
}
