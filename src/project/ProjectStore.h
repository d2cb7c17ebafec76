// ProjectStore: reading and writing project packages.
#pragma once

#include "model/project/ProjectSnapshot.h"
#include "project/PackageWriter.h"
#include "project/ProjectDigest.h"
#include "project/ProjectImageCoding.h"

#include <QByteArray>
#include <QString>

#include <chrono>
#include <optional>

namespace velmora {

/// How a project write encodes and which faults it meets (tests replace
/// them; a save uses the defaults).
struct ProjectWriteOptions {
  ProjectEncoders encoders = ProjectEncoders::standard();
  PackageWriter::FaultHook faults;
  /// Move the old package aside instead of exchanging (PackageWriter).
  bool forceMoveAside = false;
  /// See the folder as one that folds the case of every letter of names
  /// (PackageWriter).
  bool foldNames = false;
  /// False for a save to a name under which the caller found nothing: a
  /// package met there is refused, not replaced (PackageWriter::mayReplace).
  bool mayReplace = true;
  /// How long to wait for another process's lock on the package.
  std::chrono::milliseconds lockWait = PackageLock::standardWait;
};

/// How a project read waits for other processes (tests shorten it).
struct ProjectReadOptions {
  std::chrono::milliseconds lockWait = PackageLock::standardWait;
  /// Faults at the lock file (PackageWriteStep::lockFile).
  PackageFaultHook faults;
  /// See the folder as one that folds the case of every letter of names
  /// (PackageLocation::folding).
  bool foldNames = false;
};

/// Turns a package folder into a ProjectSnapshot and back. Reads and writes
/// of every project go one at a time: each call holds one process-wide lock
/// for its whole run (the serial service the project commands await). Across
/// processes, a read holds the package's lock shared and a write holds it
/// exclusively while it touches the disk (PackageLock); a call that cannot
/// take it within its wait throws PackageBusyError. Calls may come from any
/// thread; none touches a session.
class ProjectStore {
public:
  /// The two keys read before the rest of a manifest.
  struct Header {
    QString format;
    int version = 0;
  };

  using WriteOptions = ProjectWriteOptions;
  using ReadOptions = ProjectReadOptions;

  /// The snapshot of the package at `packagePath`: the manifest checked, every
  /// image, mask, GIF and edited frame it names loaded and checked. Throws
  /// ProjectError for the store's own checks and PackageFileError (or the
  /// redraw's ExportError) unchanged; nothing is kept after a failure.
  /// When the package's name is empty because a write was interrupted while
  /// the old package stood aside, that package is put back first and read,
  /// and `restored` (when given) is set.
  /// With `digest`, hashes every image file as it reads it and sets `digest`
  /// to the package's digest as read (ProjectDigest::ofRead), or to none when
  /// that cannot be made; the read succeeds either way.
  /// The pixels every image, mask and edited frame declares are charged
  /// against the budgets before any of them is decoded. A file inside the
  /// package that cannot be opened, or that is no plain file, is reported
  /// about the package (PackageFileError::inside, PackageItemError).
  /// `readPath` (when given) gets the package's real path as the read
  /// resolved it (PackageLocation::path): where its saves must go.
  /// `keptAside` (when given) gets the name of a copy an interrupted write
  /// moved aside that waits beside the package read and is not provably its
  /// previous version (PackageWriter::keptBeside), or one that waits at the
  /// name of a link read through, or an empty text. While anything but a
  /// package (or a link to one) stands at the name and such a copy waits,
  /// the read is refused naming the copy (PackageFileError::asideKept).
  static ProjectSnapshot read(const QString& packagePath, const ReadOptions& options = {},
                              bool* restored = nullptr,
                              std::optional<ProjectDigest>* digest = nullptr,
                              QString* readPath = nullptr, QString* keptAside = nullptr);
  /// Whether `read` of the missing package at `packagePath` would put back a
  /// package an interrupted write left aside, or name one that waits while
  /// something else (a dangling link, say) stands at the name.
  static bool hasInterruptedSave(const QString& packagePath);
  /// The real path of the package at `packagePath` as `read` finds it: links
  /// followed and, where its folder folds case, the name spelled as the
  /// folder lists it (PackageLocation::entryIn), so that every spelling of
  /// one package gives one path. Reads no package and takes no lock; the
  /// path made absolute when its folder cannot be opened.
  static QString listedPath(const QString& packagePath);

  /// Checks `snapshot` with the reader's rules, encodes every file into
  /// memory and only then replaces the package at `packagePath` in one
  /// atomic step (PackageWriter), with "QuickLook/Preview.jpg" holding
  /// `preview` when given. Any failure leaves the previous package as it was;
  /// a target that is no package is refused before anything is written
  /// (PackageTargetError).
  /// Gives the digest of the package written, made from the bytes written
  /// and the files' stamps: nothing is read back.
  /// A package that replaced the old one but is not known to be on the disk
  /// sets `unsynced` and still gives its digest; without `unsynced` that is
  /// thrown (PackageWriter::write). `writtenPath` (when given) gets the
  /// real path of the package written, `keptAside` the name of a copy an
  /// interrupted write moved aside that still waits beside it (or an empty
  /// text).
  static ProjectDigest write(const ProjectSnapshot& snapshot, const QString& packagePath,
                             const std::optional<QByteArray>& preview = std::nullopt,
                             const WriteOptions& options = {},
                             std::optional<PackageUnsyncedError>* unsynced = nullptr,
                             QString* writtenPath = nullptr, QString* keptAside = nullptr);

  /// Every file of the package `write` would make, checked and encoded in
  /// memory: "manifest.json", the "images" files in record order and the
  /// preview. Throws as `write` does before it touches the disk.
  static std::vector<PackageEntry> encodePackage(const ProjectSnapshot& snapshot,
                                                 const std::optional<QByteArray>& preview,
                                                 const ProjectEncoders& encoders);

  /// The header of manifest bytes; ProjectError::invalid when the bytes are
  /// no JSON object or either key is missing or mistyped.
  static Header decodeHeader(const QByteArray& manifestBytes);
  /// The manifest of `manifestBytes` after the header and format and version
  /// checks, fully decoded and validated: what `read` builds on.
  static ProjectManifest readManifest(const QByteArray& manifestBytes);
};

} // namespace velmora
