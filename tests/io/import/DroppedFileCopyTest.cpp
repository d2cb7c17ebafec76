/*
 * Checks what a dropped item turns into on disk. Representations, given as type identifier, bytes
 * and suggested name, go into DroppedFileCopy::make, which returns an owning pointer to a copy or
 * null when no picture is offered. The tests then read the file system at path(), looking at name,
 * bytes, permissions and lifetime. The copy has to stay alive while its path is used, because
 * destroying it deletes both file and folder.
 */
#include "io/import/DroppedFileCopy.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

using namespace velmora;

namespace {

// A file that cannot be opened reads as empty. The expected bytes in the table are never empty, so
// a missing copy still shows up as a mismatch.
QByteArray contentOf(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

TEST(DroppedFileCopyTest, CopiesThePreferredPictureUnderItsOwnName) {
  struct Case {
    const char* name;
    QList<DroppedItem::Representation> offered;
    QString expectedName;
    QByteArray expectedData;
  } cases[] = {
      {"PNG before TIFF whatever the order",
       {{"public.tiff", "tiff bytes", "shot.tiff"}, {"public.png", "png bytes", "shot.png"}},
       "shot.png",
       "png bytes"},
      {"a name without an extension takes the type's",
       {{"public.jpeg", "jpeg", "holiday"}},
       "holiday.jpg",
       "jpeg"},
      {"a nameless picture is Dropped", {{"public.png", "png", ""}}, "Dropped.png", "png"},
      {"a type without an extension of its own gives png",
       {{"public.camera-raw-image", "raw", "x"}},
       "x.png",
       "raw"},
      {"a path in the name cannot leave the folder",
       {{"public.png", "png", "../../evil.png"}},
       "evil.png",
       "png"},
      {"any image type is taken last", {{"com.microsoft.bmp", "bmp", "old.bmp"}}, "old.bmp", "bmp"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The first field stays nullopt, so the representations are the only source for the picture.
    const std::unique_ptr<DroppedFileCopy> copy = DroppedFileCopy::make({std::nullopt, c.offered});
    ASSERT_TRUE(copy);
    const QFileInfo info(copy->path());
    EXPECT_EQ(info.fileName(), c.expectedName);
    EXPECT_EQ(contentOf(copy->path()), c.expectedData);
  }
}

TEST(DroppedFileCopyTest, TheCopyIsPrivateAndRemovedWithTheObject) {
  QString path;
  QString folder;
  {
    const std::unique_ptr<DroppedFileCopy> copy =
        DroppedFileCopy::make({std::nullopt, {{"public.png", "secret", "a.png"}}});
    ASSERT_TRUE(copy);
    path = copy->path();
    folder = QFileInfo(path).absolutePath();
    // Qt reports the owner's rights and the current user's rights as separate flags, so both sets
    // appear. Comparing for equality also proves that no group or other bit is set: mode 0600 here
    // and 0700 for the folder below.
    EXPECT_EQ(QFileInfo(path).permissions(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                 QFileDevice::ReadUser | QFileDevice::WriteUser);
    EXPECT_EQ(QFileInfo(folder).permissions(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                   QFileDevice::ExeOwner | QFileDevice::ReadUser |
                                                   QFileDevice::WriteUser | QFileDevice::ExeUser);
    EXPECT_TRUE(QFileInfo(folder).absolutePath().startsWith(QDir::tempPath()));
    // Made while the first copy still exists and with the same file name, so the two would collide
    // in a shared folder.
    const std::unique_ptr<DroppedFileCopy> second =
        DroppedFileCopy::make({std::nullopt, {{"public.png", "other", "a.png"}}});
    EXPECT_NE(QFileInfo(second->path()).absolutePath(), folder) << "each copy has its own folder";
  }
  // The scope has ended, so the destructor has already run.
  EXPECT_FALSE(QFileInfo::exists(path));
  EXPECT_FALSE(QFileInfo::exists(folder));
}

TEST(DroppedFileCopyTest, AnItemWithoutAPictureGivesNothing) {
  // Three ways to have no picture: nothing offered, a type that is not an image, and an identifier
  // that is not known.
  EXPECT_FALSE(DroppedFileCopy::make({std::nullopt, {}}));
  EXPECT_FALSE(DroppedFileCopy::make({std::nullopt, {{"public.plain-text", "hello", "a.txt"}}}));
  EXPECT_FALSE(DroppedFileCopy::make({std::nullopt, {{"unknown.type", "x", "a"}}}));
}
