// PackageLocation: where the package a user named really lives, and what stands there.
#pragma once

#include "platform/FileError.h"
#include "project/PackageFault.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>

struct stat;

namespace velmora {

/// The package path the user chose, resolved as the kernel resolves it: a
/// chain of symbolic links at its end is followed to the place it leads, each
/// relative link read from the real folder that holds it, and the folder
/// holding that place has its links resolved too (realpath), so a ".." after
/// a linked folder leaves the folder the link leads to. Saves and reads lock,
/// check and swap there; messages name the path the user chose.
struct PackageLocation {
  /// What stands under the resolved name: `oversized` is a folder whose
  /// manifest is larger than a package's may be, so what it is cannot be
  /// told.
  enum class Target { nothing, package, folder, file, oversized };

  /// The absolute path the user chose.
  QString chosenPath;
  /// The real folder holding the chosen name and that name, as it is
  /// before any link at it is followed: `folderPath` and `name` unless
  /// `throughLink`.
  QString chosenFolderPath;
  QString chosenName;
  /// The real folder (no links in it) and the real name in it, which is no
  /// link.
  QString folderPath;
  QString name;
  /// The key of the names of the package's siblings (PackageSiblingName).
  QString key;
  /// How the real folder compares names: exactly, without regard to the
  /// case of ASCII letters (FAT and exFAT as Linux mounts them), without
  /// regard to the case of any letter (SMB shares), or by full Unicode case
  /// folding, where "straße" is "STRASSE" too (case-folding folders of ext4
  /// and f2fs).
  enum class Folding { none, ascii, all, full };

  /// The chosen path is a symbolic link.
  bool throughLink = false;
  /// Where the folder folds case, "P.tess" is the entry "p.tess", and the
  /// siblings of either are the package's. Found by `learnFolding`; tests
  /// set it to see a folder so.
  Folding folding = Folding::none;

  /// How `learnFolding` looks a name up in the folder open as `folder`:
  /// fstatat without following a link, 0 or -1 as it gives. Tests answer
  /// with inode numbers of their own, as FUSE views of FAT and exFAT do.
  using LookUp = std::function<int(int folder, const QByteArray& name, struct stat& status)>;
  LookUp lookUp = lookUpEntry;
  static int lookUpEntry(int folder, const QByteArray& name, struct stat& status);
  /// How the folder open as `folder` is listed (without "." and ".."), by
  /// `learnFolding` and `entryIn`. Tests list one spelling of a name they
  /// hard-linked under two, as a folding volume lists its one entry.
  using List = std::function<QStringList(int folder)>;
  List list = listEntries;
  static QStringList listEntries(int folder);

  /// The `lookUp` and `list` every location `resolve` makes starts with:
  /// the folder's own answers. Tests that run reads and saves through the
  /// program's commands, which resolve their own locations, set those of a
  /// volume they stand in for, while no read or save runs.
  struct View {
    LookUp lookUp = lookUpEntry;
    List list = listEntries;
  };
  static void setView(View view);

  /// Throws PackageFileError of `errorCase` about `chosenPath` when the
  /// folder does not exist or links loop (more than 40 at the end).
  static PackageLocation resolve(const QString& chosenPath, FileError::Case errorCase);

  /// Learns `folding` from the real folder, open as `folder`, unless it is
  /// set already. The folder folds ASCII letters when an entry (the
  /// package's lock file when there is one, else the first entry with an
  /// ASCII letter) is found again under its name with the case of its ASCII
  /// letters swapped, as the same item by what the folder answers for it:
  /// the same inode, or, where a volume numbers each spelling apart, the
  /// listing holding one of the two spellings only, whatever times the
  /// volume reports for each (a FUSE view of exFAT keeps a name's
  /// attributes for a while, so another process's lock file may show times
  /// of before it was made), or, where the listing holds neither, the same
  /// kind, size, mode, link count and times. Names are read by code point,
  /// so letters beyond the Basic Multilingual Plane are letters too. It
  /// folds all letters when, moreover, the name has letters beyond ASCII
  /// and the lock file or the package (or, when neither has them, a file of
  /// this program's naming with a few of them that it makes and removes),
  /// looked up with the case of those swapped, is found again too, or when
  /// that file cannot be made or the folder cannot answer, so that a name
  /// differing only in their case is never taken for free. It folds fully
  /// when, on a folder folding ASCII letters and not found to keep the
  /// other letters apart, the name has letters that fold to several (ß,
  /// ﬁ), or the folder holds an entry or a sibling whose name folds fully
  /// to the same as the name but not otherwise, and the package or else
  /// such a file, looked up with those letters folded (ß as "ss"), is found
  /// again too, or cannot be asked.
  void learnFolding(int folder);

  /// Whether `a` and `b` name one entry of the real folder: equal, or equal
  /// once folded as the folder folds names.
  bool sameName(const QString& a, const QString& b) const;
  /// Whether the sibling keys `a` and `b` (PackageSiblingName::keyFor) are
  /// those of one entry of the real folder.
  bool sameKey(const QString& a, const QString& b) const;

  /// The entry that stands under `name` in the real folder, open as
  /// `folder`, spelled as the folder lists it: `name` itself, or where the
  /// folder folds names and its listing does not hold `name` as it is
  /// spelled, the listed entry that folds to it; `name` when none does. A
  /// volume that gives each spelling a node of its own finds `name` under
  /// any spelling, but tells only the listed one of changes and keeps it
  /// up to date: reads, saves and watches go there.
  QString entryIn(int folder) const;

  QString path() const {
    return (folderPath == QLatin1String("/") ? QString() : folderPath) + QLatin1Char('/') + name;
  }

  /// What stands under `name` in `folder`, the real folder opened. A folder
  /// is a package when it holds a regular "manifest.json" of at most 4 MiB
  /// whose header names this program's format. Throws PackageFileError (of
  /// `errorCase`, about `chosenPath`) when that cannot be found out, for
  /// instance for want of permission or of free descriptors, and, for a
  /// save, PackageFileError::vanished when the folder was moved or deleted
  /// while its manifest was looked for; `faults` may inject one at
  /// PackageWriteStep::openManifest.
  Target targetIn(int folder, const PackageFaultHook& faults = {},
                  FileError::Case errorCase = FileError::Case::write) const;

  /// Throws PackageTargetError unless a save may write there: a package, or
  /// nothing at a name that is not a link.
  void checkSaveTarget(Target target) const;
};

} // namespace velmora
