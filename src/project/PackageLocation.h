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
  /// case of ASCII letters (FAT and exFAT as Linux mounts them), or without
  /// regard to the case of any letter (SMB shares, case-folding folders).
  enum class Folding { none, ascii, all };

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

  /// Throws PackageFileError of `errorCase` about `chosenPath` when the
  /// folder does not exist or links loop (more than 40 at the end).
  static PackageLocation resolve(const QString& chosenPath, FileError::Case errorCase);

  /// Learns `folding` from the real folder, open as `folder`, unless it is
  /// set already. The folder folds ASCII letters when an entry (the
  /// package's lock file when there is one, else the first entry with an
  /// ASCII letter) is found again under its name with the case of its ASCII
  /// letters swapped, as the same item by what the folder answers for it:
  /// the same inode, or, where a volume numbers each spelling apart, the
  /// same kind, size, mode, link count and times while the listing holds
  /// one of the two spellings only. Names are read by code point, so
  /// letters beyond the Basic Multilingual Plane are letters too. It folds
  /// all letters when, moreover, the name has letters beyond ASCII and the
  /// lock file or the package (or, when neither has them, a file of this
  /// program's naming with a few of them that it makes and removes), looked
  /// up with the case of those swapped, is found again too, or when that
  /// file cannot be made or the folder cannot answer, so that a name
  /// differing only in their case is never taken for free.
  void learnFolding(int folder);

  /// Whether `a` and `b` name one entry of the real folder: equal, or equal
  /// once folded as the folder folds names.
  bool sameName(const QString& a, const QString& b) const;
  /// Whether the sibling keys `a` and `b` (PackageSiblingName::keyFor) are
  /// those of one entry of the real folder.
  bool sameKey(const QString& a, const QString& b) const;

  /// The entry that stands under `name` in the real folder, open as
  /// `folder`: `name` itself, or where the folder folds names and `name`
  /// is not found as it is spelled, the entry that folds to it; `name` when
  /// none does.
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
