// Saves and reads that meet folders folding the case of names, items standing
// in this program's places, changes made by others meanwhile, and the user's
// files named like this program's.
#include "project/PackageBusyError.h"
#include "project/PackageFileError.h"
#include "project/PackageLock.h"
#include "project/PackageSiblingName.h"
#include "project/PackageTargetError.h"
#include "project/PackageWriter.h"
#include "project/ProjectStore.h"

#include "ProjectStoreFixtures.h"
#include "model/project/ProjectCapacity.h"
#include "support/CaseFoldingView.h"
#include "support/InterruptedSave.h"
#include "support/NodePerNameVolume.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace velmora {
namespace {

using namespace Qt::StringLiterals;
using namespace test;
using testing::foldLockNames;

QStringList sortedListingOf(const QString& folder) {
  QStringList entries =
      QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
  entries.sort();
  return entries;
}

QString firstLayerOf(const QString& path, const ProjectStore::ReadOptions& options = {}) {
  return ProjectStore::read(path, options).manifest.layers.value(0).name;
}

/// Saves `name` over the package at `path`, killed once the old package has
/// moved aside (testing::killSaveAfterMoveAside).
void killSaveAfterMoveAside(const QString& path, const QString& name, bool foldNames = true) {
  testing::killSaveAfterMoveAside(oneLayerSnapshot(name, 2), path, foldNames);
}

QStringList asidesIn(const QString& dir) {
  return QDir(dir).entryList({u".velmora-old.*"_s}, QDir::AllEntries | QDir::Hidden);
}

/// The message of the UserError `call` throws; empty when it throws none.
template <typename Call> QString messageOf(Call call) {
  try {
    call();
  } catch (const UserError& error) {
    return error.message();
  }
  return {};
}

TEST(PackageInterferenceTest, AFolderFoldingCaseNeverLosesThePackageAKilledSaveMovedAside) {
  QTemporaryDir dir;
  const QString lower = dir.filePath(u"p.tess"_s);
  const QString upper = dir.filePath(u"P.tess"_s);
  ProjectStore::write(oneLayerSnapshot(u"Old"_s, 1), lower);
  killSaveAfterMoveAside(lower, u"New"_s);
  ASSERT_FALSE(QFileInfo::exists(lower));
  ProjectStore::WriteOptions folding;
  folding.foldNames = true;
  ProjectStore::ReadOptions foldingRead;
  foldingRead.foldNames = true;

  // Save As to "P.tess", which looks free: on such a folder it is p.tess,
  // whose package comes back under its own name and is not replaced unasked.
  ProjectStore::WriteOptions saveAs = folding;
  saveAs.mayReplace = false;
  EXPECT_EQ(messageOf([&] {
              ProjectStore::write(oneLayerSnapshot(u"Other"_s, 3), upper, std::nullopt, saveAs);
            }),
            u"“P.tess” already exists, so the project wasn’t saved over it."_s);
  EXPECT_EQ(sortedListingOf(dir.path()), QStringList{u"p.tess"_s});
  EXPECT_EQ(firstLayerOf(upper, foldingRead), u"Old"_s);

  // Killed again; then another program makes a folder under the name.
  killSaveAfterMoveAside(lower, u"New"_s);
  const QStringList asides =
      QDir(dir.path()).entryList({u".velmora-old.*"_s}, QDir::AllEntries | QDir::Hidden);
  ASSERT_EQ(asides.size(), 1);
  ASSERT_TRUE(QDir().mkdir(upper));
  writeBytes(upper + u"/notes.txt"_s, "the other program's");
  for (int attempt = 0; attempt < 2; ++attempt) {
    SCOPED_TRACE(attempt);
    EXPECT_EQ(messageOf([&] {
                ProjectStore::write(oneLayerSnapshot(u"Mine"_s, 4), lower, std::nullopt, folding);
              }),
              u"“p.tess” is now a folder that isn’t a Velmora project, so the project wasn’t "
              "saved over it. A save of it was interrupted, and the project as it was before "
              "that save is kept beside it as “"_s +
                  asides[0] +
                  u"”. Move away what now stands at “p.tess” to get it back, or choose another "
                  "name."_s);
    QStringList expected{u"P.tess"_s, asides[0]};
    expected.sort();
    EXPECT_EQ(sortedListingOf(dir.path()), expected);
  }
  EXPECT_EQ(fileBytes(upper + u"/notes.txt"_s), "the other program's");

  // Once that folder is moved away, opening either spelling puts it back.
  ASSERT_TRUE(QDir(upper).removeRecursively());
  bool restored = false;
  EXPECT_EQ(ProjectStore::read(upper, foldingRead, &restored).manifest.layers.value(0).name,
            u"Old"_s);
  EXPECT_TRUE(restored);
  EXPECT_EQ(sortedListingOf(dir.path()), QStringList{u"p.tess"_s});
}

TEST(PackageInterferenceTest, NamesEqualUnderFullCaseFoldingWaitForOneLock) {
  // On a volume that folds names by full Unicode case folding, "straße.tess"
  // and "STRASSE.tess" are one package: a save of either waits while the
  // other's lock is held, whatever the folder it finds.
  const QString longTail = QString(230, u'n');
  const struct {
    const char* name;
    QString held;
    QString saved;
  } cases[] = {
      {"ß and SS", u"straße.tess"_s, u"STRASSE.tess"_s},
      {"a ligature", u"ﬁle.tess"_s, u"FILE.tess"_s},
      {"long names", longTail + u"ß.tess"_s, longTail.toUpper() + u"SS.tess"_s},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QTemporaryDir dir;
    const int folder = ::open(QFile::encodeName(dir.path()).constData(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(folder, 0);
    {
      const PackageLock held(folder, c.held, PackageLock::Mode::exclusive,
                             std::chrono::milliseconds(0), dir.filePath(c.held));
      ProjectStore::WriteOptions options;
      options.lockWait = std::chrono::milliseconds(0);
      EXPECT_THROW(ProjectStore::write(oneLayerSnapshot(u"Mine"_s), dir.filePath(c.saved),
                                       std::nullopt, options),
                   PackageBusyError);
    }
    ::close(folder);
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(c.saved)));
  }
}

TEST(PackageInterferenceTest, ACaseVariantOfANameWhosePackageWaitsAsideIsNoFreeName) {
  // A save without exchange is killed once the old package has moved aside;
  // then a Save As names the package with another case. Where the folder
  // takes both for one entry, the package comes back and the save asks
  // before replacing it; where it does not, the copy waits for its own name.
  const QString longLower = QString(230, u'a') + u".tess"_s;
  const QString longUpper = QString(230, u'A') + u".tess"_s;
  // Deseret letters lie beyond the Basic Multilingual Plane.
  const QString deseretCapital = QString::fromUtf8("\xF0\x90\x90\x80.tess");
  const QString deseretSmall = QString::fromUtf8("\xF0\x90\x90\xA8.tess");
  /// The folder is seen to fold every letter whatever it answers, or it
  /// answers as one that folds ASCII letters only, or every letter.
  enum class Volume { seenFolding, foldsAscii, foldsEvery };
  const struct {
    const char* name;
    QString original;
    QString variant;
    Volume volume;
    /// Whether such a folder takes the two names for one entry.
    bool oneEntry;
  } cases[] = {
      {"a long name, the folder seen folding", longLower, longUpper, Volume::seenFolding, true},
      {"a long name on a folder folding ASCII letters", longLower, longUpper, Volume::foldsAscii,
       true},
      {"café as CAFé on a folder folding ASCII letters", u"café.tess"_s, u"CAFé.tess"_s,
       Volume::foldsAscii, true},
      {"café as CAFÉ on a folder folding ASCII letters", u"café.tess"_s, u"CAFÉ.tess"_s,
       Volume::foldsAscii, false},
      {"a 255-byte Cyrillic name, the folder seen folding", QString(125, u'я') + u".tess"_s,
       QString(125, u'Я') + u".tess"_s, Volume::seenFolding, true},
      {"a 255-byte Cyrillic name on a folder folding ASCII letters",
       QString(125, u'я') + u".tess"_s, QString(125, u'Я') + u".tess"_s, Volume::foldsAscii, false},
      {"a Deseret name on a folder folding every letter", deseretCapital, deseretSmall,
       Volume::foldsEvery, true},
      {"a Deseret name on a folder folding ASCII letters", deseretCapital, deseretSmall,
       Volume::foldsAscii, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QTemporaryDir dir;
    const QString original = dir.filePath(c.original);
    const QString variant = dir.filePath(c.variant);
    const bool seam = c.volume == Volume::seenFolding;
    if (!seam)
      foldLockNames(dir.path(), {c.original, c.variant},
                    c.volume == Volume::foldsEvery ? testing::FoldedLetters::every
                                                   : testing::FoldedLetters::ascii);
    ProjectStore::WriteOptions folding;
    folding.foldNames = seam;
    ProjectStore::ReadOptions foldingRead;
    foldingRead.foldNames = seam;
    ProjectStore::write(oneLayerSnapshot(u"Old"_s, 1), original, std::nullopt, folding);
    killSaveAfterMoveAside(original, u"New"_s, seam);
    ASSERT_FALSE(QFileInfo::exists(original));
    ASSERT_EQ(asidesIn(dir.path()).size(), 1);

    ProjectStore::WriteOptions saveAs = folding;
    saveAs.mayReplace = false;
    const QString message = messageOf([&] {
      ProjectStore::write(oneLayerSnapshot(u"Other"_s, 3), variant, std::nullopt, saveAs);
    });
    if (c.oneEntry) {
      EXPECT_EQ(message,
                u"“%1” already exists, so the project wasn’t saved over it."_s.arg(c.variant));
      EXPECT_EQ(asidesIn(dir.path()), QStringList()) << "the copy is back under the name";
      EXPECT_EQ(firstLayerOf(variant, foldingRead), u"Old"_s);
      // Back under its own spelling, not the one the Save As typed.
      EXPECT_TRUE(sortedListingOf(dir.path()).contains(c.original));
      EXPECT_FALSE(sortedListingOf(dir.path()).contains(c.variant));
      // Saving the original replaces what it asked about, and nothing else
      // stands beside it.
      ProjectStore::write(oneLayerSnapshot(u"Mine"_s, 4), original, std::nullopt, folding);
      EXPECT_EQ(firstLayerOf(original, foldingRead), u"Mine"_s);
    } else {
      EXPECT_EQ(message, QString());
      EXPECT_EQ(firstLayerOf(variant, foldingRead), u"Other"_s);
      EXPECT_EQ(asidesIn(dir.path()).size(), 1) << "the copy waits for its own name";
      bool restored = false;
      EXPECT_EQ(ProjectStore::read(original, foldingRead, &restored).manifest.layers.value(0).name,
                u"Old"_s);
      EXPECT_TRUE(restored);
      EXPECT_EQ(firstLayerOf(variant, foldingRead), u"Other"_s);
    }
    EXPECT_EQ(asidesIn(dir.path()), QStringList());
  }
}

TEST(PackageInterferenceTest, AStrangersPackageAtTheNameNeverCostsTheCopyLeftAside) {
  QTemporaryDir dir;
  const QString path = dir.filePath(u"p.tess"_s);
  ProjectStore::write(oneLayerSnapshot(u"Old"_s, 1), path);
  killSaveAfterMoveAside(path, u"New"_s, false);
  const QStringList asides = asidesIn(dir.path());
  ASSERT_EQ(asides.size(), 1);
  // A sync tool puts another project, complete, at the empty name.
  ProjectSnapshot stranger = oneLayerSnapshot(u"Stranger"_s, 5);
  stranger.manifest.documentID = projectID(98);
  QTemporaryDir elsewhere;
  ProjectStore::write(stranger, elsewhere.filePath(u"p.tess"_s));
  ASSERT_TRUE(QDir().rename(elsewhere.filePath(u"p.tess"_s), path));

  // Opening it names the copy, which stays.
  bool restored = true;
  QString kept;
  EXPECT_EQ(ProjectStore::read(path, {}, &restored, nullptr, nullptr, &kept)
                .manifest.layers.value(0)
                .name,
            u"Stranger"_s);
  EXPECT_FALSE(restored);
  EXPECT_EQ(kept, asides[0]);
  // Saving over it, twice, names the copy and leaves it whole.
  for (int save = 0; save < 2; ++save) {
    SCOPED_TRACE(save);
    ProjectSnapshot edited = oneLayerSnapshot(u"Edited"_s, 6);
    edited.manifest.documentID = projectID(98);
    kept.clear();
    for (const bool moveAside : {false, true}) {
      ProjectStore::WriteOptions options;
      options.forceMoveAside = moveAside;
      ProjectStore::write(edited, path, std::nullopt, options, nullptr, nullptr, &kept);
      EXPECT_EQ(kept, asides[0]);
    }
    EXPECT_EQ(firstLayerOf(path), u"Edited"_s);
    EXPECT_EQ(asidesIn(dir.path()), asides);
    EXPECT_EQ(firstLayerOf(dir.filePath(asides[0])), u"Old"_s);
  }
  // A package of the copy's own document at the name again is no proof
  // that the copy is older: it stays through saves over it too.
  ProjectStore::write(oneLayerSnapshot(u"Own again"_s, 7), path);
  QString keptAfter;
  ProjectStore::write(oneLayerSnapshot(u"Own"_s, 8), path, std::nullopt, {}, nullptr, nullptr,
                      &keptAfter);
  EXPECT_EQ(keptAfter, asides[0]);
  EXPECT_EQ(firstLayerOf(dir.filePath(asides[0])), u"Old"_s);
}

TEST(PackageInterferenceTest, AnOlderCopyOfTheSameProjectAtTheNameNeverCostsTheNewerCopyAside) {
  // Saved as "Newest", then a save without exchange is killed once that
  // package has moved aside; a backup of the same project, older, is put
  // back at the empty name. Opening it and saving over it, with and
  // without exchange, name the copy and keep it, on a folder folding every
  // letter as on one that folds none.
  const struct {
    const char* name;
    QString package;
    bool folds;
  } cases[] = {
      {"a plain name", u"p.tess"_s, false},
      {"a plain name on a folding folder", u"p.tess"_s, true},
      {"a 255-byte Cyrillic name on a folding folder", QString(125, u'я') + u".tess"_s, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QTemporaryDir dir;
    QTemporaryDir backups;
    const QString path = dir.filePath(c.package);
    const QString backup = backups.filePath(c.package);
    ProjectStore::WriteOptions folding;
    folding.foldNames = c.folds;
    ProjectStore::ReadOptions foldingRead;
    foldingRead.foldNames = c.folds;
    ProjectStore::write(oneLayerSnapshot(u"Older"_s, 1), backup);
    ProjectStore::write(oneLayerSnapshot(u"Newest"_s, 2), path, std::nullopt, folding);
    killSaveAfterMoveAside(path, u"Interrupted"_s, c.folds);
    const QStringList asides = asidesIn(dir.path());
    ASSERT_EQ(asides.size(), 1);
    ASSERT_TRUE(QDir().rename(backup, path));

    bool restored = true;
    QString kept;
    EXPECT_EQ(ProjectStore::read(path, foldingRead, &restored, nullptr, nullptr, &kept)
                  .manifest.layers.value(0)
                  .name,
              u"Older"_s);
    EXPECT_FALSE(restored);
    EXPECT_EQ(kept, asides[0]);
    for (const bool moveAside : {false, true}) {
      SCOPED_TRACE(moveAside ? "without exchange" : "with exchange");
      ProjectStore::WriteOptions options = folding;
      options.forceMoveAside = moveAside;
      kept.clear();
      ProjectStore::write(oneLayerSnapshot(u"Edited"_s, 3), path, std::nullopt, options, nullptr,
                          nullptr, &kept);
      EXPECT_EQ(kept, asides[0]);
      EXPECT_EQ(asidesIn(dir.path()), asides);
      EXPECT_EQ(firstLayerOf(dir.filePath(asides[0])), u"Newest"_s);
    }
    EXPECT_EQ(firstLayerOf(path, foldingRead), u"Edited"_s);
  }
}

TEST(PackageInterferenceTest, WhatStandsAtTheNameWhileACopyWaitsIsRefusedNamingTheCopy) {
  // A save without exchange was killed once the old package had moved
  // aside; then something else took the name. Opening and saving name the
  // copy and what stands there, and leave both as they are.
  enum class Item { folder, file, pipe, linkToFolder, linkToFile, danglingLink };
  const struct {
    const char* name;
    Item item;
    const char* standing;
    /// The folder is seen to fold every letter, as an SMB share does.
    bool folds;
  } cases[] = {
      {"a folder", Item::folder, "a folder that isn’t a Velmora project", true},
      {"a file", Item::file, "a file that isn’t a Velmora project", false},
      {"a named pipe", Item::pipe, "a named pipe", true},
      {"a link to a folder", Item::linkToFolder, "a link to a folder that isn’t a Velmora project",
       false},
      {"a link to a file", Item::linkToFile, "a link to a file that isn’t a Velmora project", true},
      {"a link to nothing", Item::danglingLink, "a link to an item that doesn’t exist", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QTemporaryDir dir;
    QTemporaryDir elsewhere;
    const QString path = dir.filePath(u"p.tess"_s);
    ProjectStore::write(oneLayerSnapshot(u"Old"_s, 1), path);
    killSaveAfterMoveAside(path, u"New"_s, c.folds);
    const QStringList asides = asidesIn(dir.path());
    ASSERT_EQ(asides.size(), 1);
    const QString folder = elsewhere.filePath(u"folder"_s);
    const QString file = elsewhere.filePath(u"file"_s);
    ASSERT_TRUE(QDir().mkdir(folder));
    writeBytes(folder + u"/notes.txt"_s, "another program's");
    writeBytes(file, "another program's");
    switch (c.item) {
    case Item::folder:
      ASSERT_TRUE(QDir().rename(folder, path));
      break;
    case Item::file:
      ASSERT_TRUE(QFile::rename(file, path));
      break;
    case Item::pipe:
      ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0644), 0);
      break;
    case Item::linkToFolder:
      ASSERT_TRUE(QFile::link(folder, path));
      break;
    case Item::linkToFile:
      ASSERT_TRUE(QFile::link(file, path));
      break;
    case Item::danglingLink:
      ASSERT_TRUE(QFile::link(elsewhere.filePath(u"gone.tess"_s), path));
      break;
    }
    const QString standing = QString::fromUtf8(c.standing);
    EXPECT_TRUE(ProjectStore::hasInterruptedSave(path));
    ProjectStore::ReadOptions read;
    read.foldNames = c.folds;
    EXPECT_EQ(messageOf([&] { ProjectStore::read(path, read); }),
              u"The file “p.tess” couldn’t be opened because it is now "_s + standing +
                  u". A save of it was interrupted, and the project as it was before that save "
                  "is kept beside it as “"_s +
                  asides[0] + u"”. Move away what now stands at “p.tess” to get it back."_s);
    for (const bool saveAs : {false, true}) {
      SCOPED_TRACE(saveAs ? "Save As" : "Save");
      ProjectStore::WriteOptions options;
      options.foldNames = c.folds;
      options.mayReplace = !saveAs;
      EXPECT_EQ(messageOf([&] {
                  ProjectStore::write(oneLayerSnapshot(u"Mine"_s, 2), path, std::nullopt, options);
                }),
                u"“p.tess” is now "_s + standing +
                    u", so the project wasn’t saved over it. A save of it was interrupted, and "
                    "the project as it was before that save is kept beside it as “"_s +
                    asides[0] +
                    u"”. Move away what now stands at “p.tess” to get it back, or choose "
                    "another name."_s);
    }
    EXPECT_EQ(asidesIn(dir.path()), asides);
    EXPECT_EQ(firstLayerOf(dir.filePath(asides[0])), u"Old"_s);
    EXPECT_EQ(sortedListingOf(elsewhere.path()).size(),
              c.item == Item::folder || c.item == Item::file ? 1 : 2);
    const QString folderNow = c.item == Item::folder ? path : folder;
    const QString fileNow = c.item == Item::file ? path : file;
    EXPECT_EQ(sortedListingOf(folderNow), (QStringList{u"notes.txt"_s}));
    if (c.item != Item::folder)
      EXPECT_EQ(fileBytes(fileNow), "another program's");
  }
}

TEST(PackageInterferenceTest, ALinkToAProjectWhereACopyWaitsOpensAndSavesNamingTheCopy) {
  QTemporaryDir dir;
  QTemporaryDir elsewhere;
  const QString path = dir.filePath(u"p.tess"_s);
  ProjectStore::write(oneLayerSnapshot(u"Old"_s, 1), path);
  killSaveAfterMoveAside(path, u"New"_s, false);
  const QStringList asides = asidesIn(dir.path());
  ASSERT_EQ(asides.size(), 1);
  const QString linked = elsewhere.filePath(u"linked.tess"_s);
  ProjectStore::write(oneLayerSnapshot(u"Linked"_s, 3), linked);
  ASSERT_TRUE(QFile::link(linked, path));

  QString kept;
  EXPECT_EQ(
      ProjectStore::read(path, {}, nullptr, nullptr, nullptr, &kept).manifest.layers.value(0).name,
      u"Linked"_s);
  EXPECT_EQ(kept, asides[0]);
  kept.clear();
  ProjectStore::write(oneLayerSnapshot(u"Saved"_s, 4), path, std::nullopt, {}, nullptr, nullptr,
                      &kept);
  EXPECT_EQ(kept, asides[0]);
  EXPECT_EQ(firstLayerOf(linked), u"Saved"_s);
  EXPECT_TRUE(QFileInfo(path).isSymLink());
  EXPECT_EQ(asidesIn(dir.path()), asides);
  EXPECT_EQ(firstLayerOf(dir.filePath(asides[0])), u"Old"_s);
}

TEST(PackageInterferenceTest, TwoSpellingsOfOneNameTakeOneLock) {
  // A folder seen folding every letter whose lookups give each spelling an
  // entry of its own, as FUSE views of FAT and exFAT give each a node: a
  // save under one spelling holds off a save and a read under another.
  const struct {
    const char* name;
    QString first;
    QString second;
  } cases[] = {
      {"ASCII letters", u"p.tess"_s, u"P.TESS"_s},
      {"letters beyond ASCII", u"café.tess"_s, u"CAFÉ.tess"_s},
      {"letters beyond the Basic Multilingual Plane", QString::fromUtf8("\xF0\x90\x90\x80.tess"),
       QString::fromUtf8("\xF0\x90\x90\xA8.tess")},
      {"a name too long for the sibling names", QString(230, u'n') + u".tess"_s,
       QString(230, u'N') + u".tess"_s},
  };
  const std::chrono::milliseconds shortWait(50);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QTemporaryDir dir;
    const QString first = dir.filePath(c.first);
    const QString second = dir.filePath(c.second);
    ProjectStore::write(oneLayerSnapshot(u"Old"_s, 1), first);
    const std::vector<PackageEntry> entries = ProjectStore::encodePackage(
        oneLayerSnapshot(u"Second"_s, 3), std::nullopt, ProjectEncoders::standard());
    QString duringFirst;
    QString readDuringFirst;
    bool asked = false;
    PackageWriter writer([&](PackageWriteStep step) {
      if (step == PackageWriteStep::createFile && !asked) {
        asked = true;
        PackageWriter other;
        other.foldNames = true;
        other.lockWait = shortWait;
        duringFirst = messageOf([&] { other.write(second, entries); });
        ProjectStore::ReadOptions read;
        read.foldNames = true;
        read.lockWait = shortWait;
        readDuringFirst = messageOf([&] { ProjectStore::read(second, read); });
      }
      return 0;
    });
    writer.foldNames = true;
    writer.write(first, ProjectStore::encodePackage(oneLayerSnapshot(u"First"_s, 2), std::nullopt,
                                                    ProjectEncoders::standard()));
    ASSERT_TRUE(asked);
    // The message names the spelling being saved.
    const QString busy = PackageBusyError::otherSpelling(c.second, c.first).message();
    EXPECT_EQ(duringFirst, busy);
    EXPECT_EQ(readDuringFirst, busy);
    EXPECT_EQ(sortedListingOf(dir.path()), QStringList{c.first});
    EXPECT_EQ(firstLayerOf(first), u"First"_s);
  }
}

TEST(PackageInterferenceTest, ASaveUnderWayHoldsOffASecondSaveAndAnOpenOnAVolumeGivingNamesANode) {
  // A passthrough FUSE volume (bindfs) gives the name a hard link makes a
  // node of its own: the lock file's name opens another node than the one
  // it was written under. A second save and an open wait for the first
  // save all the same, and the open puts back no copy the save moved aside.
  const struct {
    const char* name;
    bool nodePerName;
    bool moveAside;
    PackageWriteStep step;
  } cases[] = {
      {"one node for both names", false, false, PackageWriteStep::createFile},
      {"a node for each name", true, false, PackageWriteStep::createFile},
      {"a node for each name, the old package moved aside", true, true, PackageWriteStep::moveIn},
  };
  const std::chrono::milliseconds shortWait(50);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QTemporaryDir dir;
    std::optional<testing::NodePerNameVolume> volume;
    if (c.nodePerName)
      volume.emplace();
    const QString path = dir.filePath(u"p.tess"_s);
    ProjectStore::write(oneLayerSnapshot(u"Old"_s, 1), path);
    const std::vector<PackageEntry> second = ProjectStore::encodePackage(
        oneLayerSnapshot(u"Second"_s, 3), std::nullopt, ProjectEncoders::standard());
    QString saveDuringFirst;
    QString openDuringFirst;
    bool restored = false;
    bool asked = false;
    PackageWriter writer([&](PackageWriteStep step) {
      if (step == c.step && !asked) {
        asked = true;
        PackageWriter other;
        other.lockWait = shortWait;
        saveDuringFirst = messageOf([&] { other.write(path, second); });
        ProjectStore::ReadOptions read;
        read.lockWait = shortWait;
        openDuringFirst = messageOf([&] { ProjectStore::read(path, read, &restored); });
      }
      return 0;
    });
    writer.forceMoveAside = c.moveAside;
    writer.write(path, ProjectStore::encodePackage(oneLayerSnapshot(u"First"_s, 2), std::nullopt,
                                                   ProjectEncoders::standard()));
    ASSERT_TRUE(asked);
    const QString busy = PackageBusyError(PackageBusyError::Case::saving, path).message();
    EXPECT_EQ(saveDuringFirst, busy);
    EXPECT_EQ(openDuringFirst, busy);
    EXPECT_FALSE(restored);
    EXPECT_EQ(sortedListingOf(dir.path()), QStringList{u"p.tess"_s});
    EXPECT_EQ(firstLayerOf(path), u"First"_s);
  }
}

TEST(PackageInterferenceTest, ASaveNeverTakesNorRemovesItsOwnLockFileListedUnderAnotherSpelling) {
  // A folder that folds case lists the lock file as it was first spelled,
  // and a FUSE view gives each spelling a node of its own: the lock file
  // this program made, listed as ".velmora-lock.P.TESS" beside the package
  // "P.TESS", is the one a save of "p.tess" holds. Taking it under that
  // spelling and removing it while the save holds it disconnects exfat-fuse.
  for (const QString& typed : {u"p.tess"_s, u"P.TESS"_s}) {
    SCOPED_TRACE(typed.toStdString());
    QTemporaryDir dir;
    ProjectStore::write(oneLayerSnapshot(u"Old"_s, 1), dir.filePath(u"P.TESS"_s));
    const QString listed = dir.filePath(u".velmora-lock.P.TESS"_s);
    writeBytes(listed, PackageLock::marker);
    struct stat before {};
    ASSERT_EQ(::stat(QFile::encodeName(listed).constData(), &before), 0);
    for (const bool moveAside : {false, true}) {
      ProjectStore::WriteOptions options;
      options.foldNames = true;
      options.forceMoveAside = moveAside;
      ProjectStore::write(oneLayerSnapshot(u"New"_s, 2), dir.filePath(typed), std::nullopt,
                          options);
    }
    struct stat after {};
    ASSERT_EQ(::stat(QFile::encodeName(listed).constData(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(fileBytes(listed), QByteArray(PackageLock::marker));
    EXPECT_EQ(sortedListingOf(dir.path()), (QStringList{u".velmora-lock.P.TESS"_s, u"P.TESS"_s}));
    EXPECT_EQ(firstLayerOf(dir.filePath(u"P.TESS"_s)), u"New"_s);
  }
}

TEST(PackageInterferenceTest, OpeningANameThatCannotBeLookedAtWhileACopyWaitsNamesTheCopy) {
  // A save without exchange was killed once the old package had moved
  // aside; what now stands at the name cannot be looked at (an
  // input/output error on its manifest). Opening says it was not opened,
  // and where the copy is; nothing moves.
  enum class Item { folder, linkToFolder };
  const struct {
    const char* name;
    Item item;
  } cases[] = {
      {"a folder", Item::folder},
      {"a link to a folder", Item::linkToFolder},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QTemporaryDir dir;
    QTemporaryDir elsewhere;
    const QString path = dir.filePath(u"p.tess"_s);
    ProjectStore::write(oneLayerSnapshot(u"Old"_s, 1), path);
    killSaveAfterMoveAside(path, u"New"_s, false);
    const QStringList asides = asidesIn(dir.path());
    ASSERT_EQ(asides.size(), 1);
    const QString folder = c.item == Item::folder ? path : elsewhere.filePath(u"folder"_s);
    ASSERT_TRUE(QDir().mkdir(folder));
    writeBytes(folder + u"/notes.txt"_s, "another program's");
    if (c.item == Item::linkToFolder)
      ASSERT_TRUE(QFile::link(folder, path));
    ProjectStore::ReadOptions read;
    read.faults = [](PackageWriteStep step) {
      return step == PackageWriteStep::openManifest ? EIO : 0;
    };
    EXPECT_EQ(messageOf([&] { ProjectStore::read(path, read); }),
              u"The file “p.tess” couldn’t be opened because of an input/output error. A save of "
              "it was interrupted, and the project as it was before that save is kept beside it "
              "as “"_s +
                  asides[0] + u"”."_s);
    EXPECT_EQ(asidesIn(dir.path()), asides);
    EXPECT_EQ(firstLayerOf(dir.filePath(asides[0])), u"Old"_s);
    EXPECT_EQ(sortedListingOf(folder), QStringList{u"notes.txt"_s});
  }
}

TEST(PackageInterferenceTest, OfTwoCopiesWaitingTheOneThatStoodAtTheNameLastIsPutBack) {
  // A save without exchange is killed once the old package has moved
  // aside; a sync tool puts another package at the empty name, and a save
  // over that one is killed the same way. Two copies wait, and the one that
  // stood at the name last comes back, whichever folder changed last: a
  // rename leaves a folder's change time on exFAT.
  enum class Touched { none, older, newer };
  const struct {
    const char* name;
    Touched touched;
  } cases[] = {
      {"neither copy touched since", Touched::none},
      {"the older copy changed last", Touched::older},
      {"the newer copy changed last", Touched::newer},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QTemporaryDir dir;
    const QString path = dir.filePath(u"p.tess"_s);
    ProjectStore::write(oneLayerSnapshot(u"Old"_s, 1), path);
    killSaveAfterMoveAside(path, u"New"_s, false);
    const QStringList first = asidesIn(dir.path());
    ASSERT_EQ(first.size(), 1);
    QTemporaryDir elsewhere;
    ProjectStore::write(oneLayerSnapshot(u"Synced"_s, 5), elsewhere.filePath(u"p.tess"_s));
    ASSERT_TRUE(QDir().rename(elsewhere.filePath(u"p.tess"_s), path));
    killSaveAfterMoveAside(path, u"Mine"_s, false);
    ASSERT_EQ(asidesIn(dir.path()).size(), 2);
    const QString older = dir.filePath(first[0]);
    QString newer;
    for (const QString& aside : asidesIn(dir.path())) {
      if (aside != first[0])
        newer = dir.filePath(aside);
    }
    // A change of mode changes the folder's change time.
    if (c.touched != Touched::none) {
      const QString touched = c.touched == Touched::older ? older : newer;
      ASSERT_EQ(::chmod(QFile::encodeName(touched).constData(), 0700), 0);
    }
    bool restored = false;
    EXPECT_EQ(ProjectStore::read(path, {}, &restored).manifest.layers.value(0).name, u"Synced"_s);
    EXPECT_TRUE(restored);
    EXPECT_EQ(asidesIn(dir.path()), first);
    EXPECT_EQ(firstLayerOf(older), u"Old"_s);
  }
}

TEST(PackageInterferenceTest, AnItemWhereTheLockFileBelongsIsNamed) {
  enum class Item { folder, pipe, link };
  const struct {
    const char* name;
    Item item;
    const char* kind;
  } cases[] = {
      {"a folder", Item::folder, "a folder"},
      {"a named pipe", Item::pipe, "a named pipe"},
      {"a link", Item::link, "a symbolic link"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QTemporaryDir dir;
    const QString path = dir.filePath(u"p.tess"_s);
    ProjectStore::write(oneLayerSnapshot(u"Old"_s, 1), path);
    const QString lock = dir.filePath(u".velmora-lock.p.tess"_s);
    switch (c.item) {
    case Item::folder:
      ASSERT_TRUE(QDir().mkdir(lock));
      break;
    case Item::pipe:
      ASSERT_EQ(::mkfifo(QFile::encodeName(lock).constData(), 0644), 0);
      break;
    case Item::link:
      ASSERT_TRUE(QFile::link(dir.filePath(u"elsewhere"_s), lock));
      break;
    }
    const QString because = u" because “.velmora-lock.p.tess” beside it is "_s +
                            QString::fromUtf8(c.kind) +
                            u", where Velmora keeps the project’s lock file. Move that item away "
                            "and try again."_s;
    ProjectStore::ReadOptions read;
    read.lockWait = std::chrono::milliseconds(50);
    EXPECT_EQ(messageOf([&] { ProjectStore::read(path, read); }),
              u"The file “p.tess” couldn’t be opened"_s + because);
    ProjectStore::WriteOptions write;
    write.lockWait = std::chrono::milliseconds(50);
    EXPECT_EQ(messageOf([&] {
                ProjectStore::write(oneLayerSnapshot(u"New"_s, 2), path, std::nullopt, write);
              }),
              u"The file “p.tess” couldn’t be saved"_s + because);
    ::unlink(QFile::encodeName(lock).constData());
    ::rmdir(QFile::encodeName(lock).constData());
    EXPECT_EQ(firstLayerOf(path), u"Old"_s);
  }
}

TEST(PackageInterferenceTest, ACopyLeftAsideBesideTheNewPackageGoesWithTheNextSaveOverIt) {
  QTemporaryDir dir;
  const QString path = dir.filePath(u"p.tess"_s);
  ProjectStore::write(oneLayerSnapshot(u"Old"_s, 1), path);
  // Killed after the new package took the name, before the old one left
  // the name that marks it restorable.
  testing::killSaveAt(PackageWriteStep::retireOld, oneLayerSnapshot(u"New"_s, 2), path);
  const auto asides = [&] {
    return QDir(dir.path()).entryList({u".velmora-old.*"_s}, QDir::AllEntries | QDir::Hidden);
  };
  ASSERT_EQ(asides().size(), 1);
  // Reading it and refusing to replace it leave the copy alone.
  EXPECT_EQ(firstLayerOf(path), u"New"_s);
  ProjectStore::WriteOptions saveAs;
  saveAs.mayReplace = false;
  EXPECT_THROW(ProjectStore::write(oneLayerSnapshot(u"Other"_s, 3), path, std::nullopt, saveAs),
               PackageTargetError);
  EXPECT_EQ(sortedListingOf(dir.path()), (QStringList{asides().value(0), u"p.tess"_s}));
  // A save over the complete package standing there gives it up.
  ProjectStore::write(oneLayerSnapshot(u"Next"_s, 3), path);
  EXPECT_EQ(sortedListingOf(dir.path()), QStringList{u"p.tess"_s});
  EXPECT_EQ(firstLayerOf(path), u"Next"_s);
}

TEST(PackageInterferenceTest, CopiesOfVersionsOlderThanTheOneReplacedGoWithIt) {
  QTemporaryDir dir;
  const QString path = dir.filePath(u"p.tess"_s);
  ProjectStore::write(oneLayerSnapshot(u"Old"_s, 1), path);
  // Two saves killed after their package took the name: the first leaves
  // "Old" aside as the previous version of "New", the second "New" aside as
  // the previous version of the "Old" written again.
  testing::killSaveAt(PackageWriteStep::retireOld, oneLayerSnapshot(u"New"_s, 2), path);
  testing::killSaveAt(PackageWriteStep::retireOld, oneLayerSnapshot(u"Old"_s, 1), path);
  ASSERT_EQ(
      QDir(dir.path()).entryList({u".velmora-old.*"_s}, QDir::AllEntries | QDir::Hidden).size(), 2);
  EXPECT_EQ(firstLayerOf(path), u"Old"_s);
  // A save over "Old" gives up its previous version, and the copy older still.
  ProjectStore::write(oneLayerSnapshot(u"Next"_s, 3), path);
  EXPECT_EQ(sortedListingOf(dir.path()), QStringList{u"p.tess"_s});
  EXPECT_EQ(firstLayerOf(path), u"Next"_s);
}

TEST(PackageInterferenceTest, WhateverStandsAtThePreviewsPlaceIsReplacedOrNamed) {
  enum class Item { pipe, link, emptyFolder, fullFolder };
  const struct {
    const char* name;
    Item item;
    /// Empty: the save goes through.
    const char* message;
  } cases[] = {
      {"a named pipe", Item::pipe, ""},
      {"a link", Item::link, ""},
      {"an empty folder", Item::emptyFolder, ""},
      {"a folder with a file", Item::fullFolder,
       "“p.tess” holds “QuickLook/Preview.jpg”, which Velmora didn’t put there and can’t keep, "
       "so the project wasn’t saved over it. Move it out of the project and save again."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QTemporaryDir dir;
    const QString path = dir.filePath(u"p.tess"_s);
    ProjectStore::write(oneLayerSnapshot(u"Old"_s, 1), path, QByteArray("old preview"));
    const QString preview = path + u"/QuickLook/Preview.jpg"_s;
    ASSERT_TRUE(QFile::remove(preview));
    const QByteArray encodedPreview = QFile::encodeName(preview);
    switch (c.item) {
    case Item::pipe:
      ASSERT_EQ(::mkfifo(encodedPreview.constData(), 0644), 0);
      break;
    case Item::link:
      ASSERT_TRUE(QFile::link(dir.filePath(u"elsewhere.jpg"_s), preview));
      break;
    case Item::emptyFolder:
    case Item::fullFolder:
      ASSERT_TRUE(QDir().mkdir(preview));
      if (c.item == Item::fullFolder)
        writeBytes(preview + u"/kept.txt"_s, "someone's");
      break;
    }
    for (int save = 0; save < 2; ++save) {
      SCOPED_TRACE(save);
      EXPECT_EQ(messageOf([&] {
                  ProjectStore::write(oneLayerSnapshot(u"New"_s, 2), path,
                                      QByteArray("new preview"));
                }),
                QString::fromUtf8(c.message));
    }
    const bool saved = QByteArray(c.message).isEmpty();
    EXPECT_EQ(firstLayerOf(path), saved ? u"New"_s : u"Old"_s);
    if (saved) {
      EXPECT_TRUE(QFileInfo(preview).isFile() && !QFileInfo(preview).isSymLink());
      EXPECT_EQ(fileBytes(preview), "new preview");
    } else {
      EXPECT_EQ(fileBytes(preview + u"/kept.txt"_s), "someone's");
    }
    EXPECT_EQ(sortedListingOf(dir.path()), QStringList{u"p.tess"_s});
  }
}

TEST(PackageInterferenceTest, EachFailureSaysWhatHappened) {
  const struct {
    const char* name;
    bool save;
    /// Whether a package stands at the name before the call.
    bool existing;
    bool moveAside;
    PackageWriteStep step;
    /// What someone else does just before that step.
    std::function<void(const QString& folder, const QString& package)> meanwhile;
    const char* message;
  } cases[] = {
      {"the package is deleted while it is saved", true, true, false, PackageWriteStep::swap,
       [](const QString&, const QString& package) { QDir(package).removeRecursively(); },
       "The file “p.tess” couldn’t be saved because it was moved or deleted while it was being "
       "saved."},
      {"the package is deleted while it is saved without exchange", true, true, true,
       PackageWriteStep::moveAside,
       [](const QString&, const QString& package) { QDir(package).removeRecursively(); },
       "The file “p.tess” couldn’t be saved because it was moved or deleted while it was being "
       "saved."},
      {"the folder is deleted while a package is saved", true, true, false, PackageWriteStep::swap,
       [](const QString& folder, const QString&) { QDir(folder).removeRecursively(); },
       "The file “p.tess” couldn’t be saved because its folder doesn’t exist."},
      {"the name is taken while the package is saved", true, false, false, PackageWriteStep::swap,
       [](const QString&, const QString& package) { QDir().mkdir(package); },
       "“p.tess” already exists, so the project wasn’t saved over it."},
      {"the manifest grows past 4 MiB", true, true, false, PackageWriteStep::openManifest,
       [](const QString&, const QString& package) {
         QFile(package + u"/manifest.json"_s).resize(manifestByteLimit + 1);
       },
       "“p.tess” holds a manifest larger than 4 MiB, which Velmora can’t check, so the project "
       "wasn’t saved over it. Choose another name."},
      {"the package is deleted as the save looks for its manifest", true, true, false,
       PackageWriteStep::openManifest,
       [](const QString&, const QString& package) { QDir(package).removeRecursively(); },
       "The file “p.tess” couldn’t be saved because it was moved or deleted while it was being "
       "saved."},
      {"a plain folder is opened", false, true, false, PackageWriteStep::lockFile,
       [](const QString&, const QString& package) { QFile::remove(package + u"/manifest.json"_s); },
       "“p.tess” couldn’t be opened because it is a folder without a project manifest, not a "
       "Velmora project."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QTemporaryDir parent;
    const QString folder = parent.filePath(u"folder"_s);
    ASSERT_TRUE(QDir().mkdir(folder));
    const QString path = folder + u"/p.tess"_s;
    if (c.existing)
      ProjectStore::write(oneLayerSnapshot(u"Old"_s, 1), path);
    bool done = false;
    const PackageFaultHook faults = [&](PackageWriteStep step) {
      if (step == c.step && !done) {
        done = true;
        c.meanwhile(folder, path);
      }
      return 0;
    };
    const QString message = messageOf([&] {
      if (c.save) {
        ProjectStore::WriteOptions options;
        options.faults = faults;
        options.forceMoveAside = c.moveAside;
        ProjectStore::write(oneLayerSnapshot(u"New"_s, 2), path, std::nullopt, options);
      } else {
        ProjectStore::ReadOptions options;
        options.faults = faults;
        ProjectStore::read(path, options);
      }
    });
    EXPECT_TRUE(done);
    EXPECT_EQ(message, QString::fromUtf8(c.message));
    // Nothing of the save is left beside what others made.
    for (const QString& entry : QDir(folder).exists() ? sortedListingOf(folder) : QStringList())
      EXPECT_EQ(entry, u"p.tess"_s);
  }
}

TEST(PackageInterferenceTest, TheUsersFilesNamedLikeLockFilesSurviveSavesAndReads) {
  QTemporaryDir dir;
  const QString path = dir.filePath(u"p.tess"_s);
  ProjectStore::write(oneLayerSnapshot(u"Old"_s, 1), path);
  ProjectStore::write(oneLayerSnapshot(u"Q"_s, 1), dir.filePath(u"q.tess"_s));
  QDir().mkdir(dir.filePath(u"x"_s));
  const std::map<QString, QByteArray> users = {
      // Beside a plain folder, beside another package and beside the one
      // saved: empty, or holding something.
      {u".velmora-lock.x"_s, ""},
      {u".velmora-lock.q.tess"_s, ""},
      {u".velmora-lock.p.tess"_s, "the user's notes"},
  };
  for (const auto& [name, bytes] : users)
    writeBytes(dir.filePath(name), bytes);
  // Ours: the lock file of another package whose holder ended.
  writeBytes(dir.filePath(u".velmora-lock.ours.tess"_s), PackageLock::marker);
  QDir().mkdir(dir.filePath(u"ours.tess"_s));
  for (int round = 0; round < 2; ++round) {
    ProjectStore::WriteOptions options;
    options.forceMoveAside = round == 1;
    ProjectStore::write(oneLayerSnapshot(u"New"_s, 2), path, std::nullopt, options);
    EXPECT_EQ(firstLayerOf(path), u"New"_s);
  }
  EXPECT_EQ(sortedListingOf(dir.path()),
            (QStringList{u".velmora-lock.p.tess"_s, u".velmora-lock.q.tess"_s, u".velmora-lock.x"_s,
                         u"ours.tess"_s, u"p.tess"_s, u"q.tess"_s, u"x"_s}));
  for (const auto& [name, bytes] : users)
    EXPECT_EQ(fileBytes(dir.filePath(name)), bytes) << name.toStdString();
}

} // namespace
} // namespace velmora
