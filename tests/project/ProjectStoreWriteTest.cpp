/*
 * Exercises ProjectStore::write against real temporary folders, checking what a successful save
 * leaves on disk and what a stopped save leaves untouched. The failure tests share one path: save
 * a small package, record the parent folder byte for byte, attempt a save that must fail, then
 * compare. Refused snapshots and failing encoders surface as ProjectError, while injected
 * file-system faults surface as PackageFileError. The other tests cover replacing a package,
 * clearing leftovers of stopped saves and writing through a symbolic link.
 */
#include "project/ProjectStore.h"

#include "model/project/ProjectError.h"
#include "project/PackageFileError.h"

#include "ProjectStoreFixtures.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace velmora {
namespace {

using namespace Qt::StringLiterals;
using namespace test;
using Case = ProjectError::Case;

struct Folder {
  QTemporaryDir dir;
  QString path = dir.filePath(u"Picture.tess"_s);
  /// Every entry of the parent folder, the package and its siblings.
  std::map<QString, QByteArray> everything() const { return treeOf(dir.path()); }
};

// An empty result means the write succeeded. Only ProjectError is turned into a value, so another
// kind of exception leaves the helper and fails the running test.
std::optional<Case> writeOutcome(const ProjectSnapshot& snapshot, const QString& path) {
  try {
    ProjectStore::write(snapshot, path);
    return std::nullopt;
  } catch (const ProjectError& error) {
    return error.errorCase();
  }
}

TEST(ProjectStoreWriteTest, SavingTwiceGivesByteIdenticalManifests) {
  Folder folder;
  ProjectStore::write(everyKindSnapshot(), folder.path);
  const QByteArray first = fileBytes(folder.path + u"/manifest.json"_s);
  ProjectStore::write(everyKindSnapshot(), folder.path);
  EXPECT_EQ(fileBytes(folder.path + u"/manifest.json"_s), first);
  EXPECT_EQ(first, everyKindSnapshot().manifest.encoded());
}

TEST(ProjectStoreWriteTest, ThePackageHoldsExactlyTheNewTree) {
  Folder folder;
  ProjectStore::write(everyKindSnapshot(), folder.path, QByteArray("jpeg bytes"));
  EXPECT_EQ(fileBytes(folder.path + u"/QuickLook/Preview.jpg"_s), "jpeg bytes");

  // The second save has one layer and no preview argument, so the earlier images and the QuickLook
  // folder must disappear instead of being merged into the new tree.
  ProjectStore::write(oneLayerSnapshot(u"Only"_s), folder.path);
  std::map<QString, QByteArray> tree = treeOf(folder.path);
  std::vector<QString> names;
  for (const auto& [name, bytes] : tree)
    names.push_back(name);
  const QString image = u"images/"_s + uuidText(projectID(1)) + u".png"_s;
  EXPECT_EQ(names, (std::vector<QString>{u"images"_s, image, u"manifest.json"_s}));
  // Nothing is left beside the package.
  EXPECT_EQ(
      QDir(folder.dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
      QStringList{u"Picture.tess"_s});
}

TEST(ProjectStoreWriteTest, SnapshotRefusalsLeaveThePackageAsItWas) {
  struct Refusal {
    const char* name;
    std::function<void(ProjectSnapshot&)> change;
    Case expected;
  };
  const Refusal cases[] = {
      {"mask asset missing", [](ProjectSnapshot& s) { s.masks.clear(); }, Case::missingImage},
      {"image asset missing", [](ProjectSnapshot& s) { s.images.remove(projectID(3)); },
       Case::missingImage},
      {"animation without a GIF record",
       [](ProjectSnapshot& s) { s.animations.insert(projectID(3), s.animations[projectID(7)]); },
       Case::invalid},
      {"GIF record without animation", [](ProjectSnapshot& s) { s.animations.clear(); },
       Case::invalid},
      {"edited frame missing",
       [](ProjectSnapshot& s) {
         // The layer at index 6 has to be the one with projectID(7). Its record names frame 0 with
         // a correctly formed file name while the animation holds no pixels for it, so the
         // mismatch itself causes the refusal, and it counts as invalid, not as missingImage.
         s.animations[projectID(7)].framePixels.clear();
         s.manifest.layers[6].gif->framePixels.clear();
         s.manifest.layers[6].gif->framePixels.push_back(
             {0, uuidText(projectID(7)) + u".frame-0.png"_s});
       },
       Case::invalid},
      {"mask with colour",
       [](ProjectSnapshot& s) { s.masks[projectID(2)] = opaqueAsset(4, 4, 1, u"Mask"_s); },
       Case::invalid},
      {"GIF layer with a deep image",
       [](ProjectSnapshot& s) { s.images[projectID(7)] = sixteenBitAsset(2, 1, u"Animation"_s); },
       Case::invalid},
      {"manifest over 4 MiB",
       [](ProjectSnapshot& s) {
         // U+0001 takes one byte in UTF-8 but six in JSON, where it must be escaped. The added
         // names hold 8 × 16,000 + 300 × 4,000 = 1,328,000 characters, below 4 MiB raw, but
         // 7,968,000 bytes once escaped, well above 4,194,304. Each name stays under the
         // 16,384-byte limit, and the image file is cleared so that no missing image is reported
         // instead.
         for (int i = 0; i < 8; ++i) {
           ProjectLayerRecord r = pixelRecord(QUuid::createUuid(), QString(16000, u'\x01'));
           r.imageFile.reset();
           s.manifest.layers.append(r);
         }
         for (int i = 0; i < 300; ++i) {
           ProjectLayerRecord r = pixelRecord(QUuid::createUuid(), QString(4000, u'\x01'));
           r.imageFile.reset();
           s.manifest.layers.append(r);
         }
       },
       Case::tooLarge},
      {"invalid manifest", [](ProjectSnapshot& s) { s.manifest.layers[1].opacity = 2; },
       Case::invalid},
  };
  for (const Refusal& c : cases) {
    SCOPED_TRACE(c.name);
    Folder folder;
    ProjectStore::write(oneLayerSnapshot(u"Before"_s), folder.path);
    const auto before = folder.everything();
    ProjectSnapshot snapshot = everyKindSnapshot();
    c.change(snapshot);
    EXPECT_EQ(writeOutcome(snapshot, folder.path), c.expected);
    // Comparing the parent folder, not just the package, also reveals a temporary sibling left
    // behind.
    EXPECT_EQ(folder.everything(), before);
  }
}

TEST(ProjectStoreWriteTest, AFailureAtAnyStepLeavesThePreviousPackageByteIdentical) {
  struct Fault {
    const char* name;
    PackageWriteStep step;
    int occurrence; // which call of the step fails, from 0
    int error;
  };
  const Fault faults[] = {
      {"temporary folder not made", PackageWriteStep::createFolder, 0, EACCES},
      {"images folder not made", PackageWriteStep::createFolder, 1, ENOSPC},
      {"first file not created", PackageWriteStep::createFile, 0, EMFILE},
      {"fourth file not created", PackageWriteStep::createFile, 3, ENOSPC},
      {"disk full on the first write", PackageWriteStep::writeFile, 0, ENOSPC},
      {"disk full on a later write", PackageWriteStep::writeFile, 5, ENOSPC},
      {"write error", PackageWriteStep::writeFile, 2, EIO},
      {"file sync fails", PackageWriteStep::syncFile, 4, EIO},
      {"folder sync fails", PackageWriteStep::syncFolder, 1, EIO},
      {"swap fails", PackageWriteStep::swap, 0, EXDEV},
  };
  for (const Fault& f : faults) {
    SCOPED_TRACE(f.name);
    Folder folder;
    ProjectStore::write(oneLayerSnapshot(u"Before"_s), folder.path, QByteArray("preview"));
    const auto before = folder.everything();
    int seen = 0;
    ProjectStore::WriteOptions options;
    // A returned 0 lets the step go on; another value is the errno to fail with. The && stops
    // before seen++ for other steps, so only calls of the chosen step are counted. With createFile
    // and occurrence 3, seen is 0, 1 and 2 for the first three calls, and the fourth returns
    // ENOSPC.
    options.faults = [&](PackageWriteStep step) {
      return step == f.step && seen++ == f.occurrence ? f.error : 0;
    };
    try {
      ProjectStore::write(everyKindSnapshot(), folder.path, std::nullopt, options);
      // Unlike FAIL, this does not return from the test, so the folder comparison and the
      // remaining faults still run.
      ADD_FAILURE() << "the write succeeded";
    } catch (const PackageFileError& error) {
      EXPECT_EQ(error.errorNumber(), f.error);
      // The message names the package, never a file inside it or a
      // temporary one, and gives the reason.
      EXPECT_TRUE(error.message().startsWith(u"The file “Picture.tess” couldn’t be saved"_s))
          << error.message().toStdString();
      if (f.error == ENOSPC) {
        EXPECT_TRUE(error.message().endsWith(u" because the disk is full."_s));
      }
    }
    EXPECT_EQ(folder.everything(), before);
  }
}

TEST(ProjectStoreWriteTest, AnEncodeErrorLeavesThePreviousPackage) {
  for (bool failEXR : {false, true}) {
    SCOPED_TRACE(failEXR ? "OpenEXR" : "PNG");
    Folder folder;
    ProjectStore::write(oneLayerSnapshot(u"Before"_s), folder.path);
    const auto before = folder.everything();
    ProjectStore::WriteOptions options;
    // The encoder throws a plain runtime_error, and the write has to turn it into a ProjectError
    // with the encode case. The snapshot must contain images for both encoders, since an encoder
    // that is not called would let the write succeed.
    const ProjectImageEncoder failing = [](const QImage&) -> QByteArray {
      throw std::runtime_error("no encoder");
    };
    (failEXR ? options.encoders.exr : options.encoders.png) = failing;
    try {
      ProjectStore::write(everyKindSnapshot(), folder.path, std::nullopt, options);
      ADD_FAILURE() << "the write succeeded";
    } catch (const ProjectError& error) {
      EXPECT_EQ(error.errorCase(), Case::encode);
    }
    EXPECT_EQ(folder.everything(), before);
  }
}

TEST(ProjectStoreWriteTest, WithoutExchangeTheOldPackageIsMovedAsideAndRemoved) {
  Folder folder;
  ProjectStore::write(oneLayerSnapshot(u"Before"_s), folder.path);
  ProjectStore::WriteOptions options;
  options.forceMoveAside = true;
  ProjectStore::write(oneLayerSnapshot(u"After"_s, 2), folder.path, std::nullopt, options);
  EXPECT_EQ(ProjectStore::read(folder.path).manifest.layers[0].name, u"After"_s);
  EXPECT_EQ(
      QDir(folder.dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
      QStringList{u"Picture.tess"_s});

  // A package left aside by a write that stopped is put back by the next.
  QDir().rename(folder.path,
                folder.dir.filePath(u".velmora-old."_s + QString::number(endedProcess()) +
                                    u".Ab12Cd34.Picture.tess"_s));
  // No package exists at folder.path now; its content sits under the dotted name. The checks below
  // see the end state: the third content is in place and the dotted folder is gone.
  ProjectStore::write(oneLayerSnapshot(u"Third"_s, 3), folder.path);
  EXPECT_EQ(ProjectStore::read(folder.path).manifest.layers[0].name, u"Third"_s);
  EXPECT_EQ(
      QDir(folder.dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
      QStringList{u"Picture.tess"_s});
}

TEST(ProjectStoreWriteTest, LeftoversAreIgnoredByReadsAndRemovedByTheNextSave) {
  Folder folder;
  ProjectStore::write(oneLayerSnapshot(u"Before"_s), folder.path);
  const QString leftover = folder.dir.filePath(
      u".velmora-save."_s + QString::number(endedProcess()) + u".Xy12Zw34.Picture.tess"_s);
  QDir().mkpath(leftover + u"/images"_s);
  writeBytes(leftover + u"/manifest.json"_s, "{}");
  // The link points outside the package, so the cleanup has to delete the link itself and must not
  // descend into its target.
  QFile::link(u"/etc"_s, leftover + u"/images/link"_s);
  // Names this program does not make are the user's.
  const QString unrelated = folder.dir.filePath(u".Picture.tess.Xy12Zw"_s);
  QDir().mkdir(unrelated);
  EXPECT_EQ(ProjectStore::read(folder.path).manifest.layers[0].name, u"Before"_s);
  ProjectStore::write(oneLayerSnapshot(u"After"_s), folder.path);
  EXPECT_FALSE(QFileInfo::exists(leftover));
  EXPECT_TRUE(QFileInfo::exists(unrelated));
  EXPECT_TRUE(QFileInfo::exists(u"/etc/hostname"_s) || QFileInfo::exists(u"/etc/passwd"_s));
}

TEST(ProjectStoreWriteTest, SavingThroughALinkedPackageKeepsTheLink) {
  QTemporaryDir dir;
  const QString real = dir.filePath(u"Real.tess"_s);
  const QString link = dir.filePath(u"Link.tess"_s);
  ProjectStore::write(oneLayerSnapshot(u"Before"_s), real);
  ASSERT_TRUE(QFile::link(real, link));
  // If the save swapped a folder into the place of the link, isSymLink would be false and
  // Real.tess would still hold the Before layer.
  ProjectStore::write(oneLayerSnapshot(u"After"_s), link);
  EXPECT_TRUE(QFileInfo(link).isSymLink());
  EXPECT_EQ(ProjectStore::read(real).manifest.layers[0].name, u"After"_s);
  EXPECT_EQ(ProjectStore::read(link).manifest.layers[0].name, u"After"_s);
}

} // namespace
} // namespace velmora
