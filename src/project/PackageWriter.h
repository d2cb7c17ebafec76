// PackageWriter: replacing a project package on disk in one atomic step.
#pragma once

#include "project/FileStamp.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <vector>

namespace velmora {

/// One file of a package: its folder inside the package ("" for the top,
/// "images" or "QuickLook"), its plain name and its bytes.
struct PackageEntry {
  QString folder;
  QString name;
  QByteArray bytes;
};

/// What a write left of one entry: the stamp its file had once its bytes
/// were synced (FileStamp::take).
struct WrittenFile {
  FileStamp stamp;
  bool settled = false;
};

/// The system calls of a write, in the order they happen; a fault hook sees
/// each before it is made.
enum class PackageWriteStep {
  createFolder,
  createFile,
  writeFile,
  syncFile,
  syncFolder,
  swap,
  syncParent,
};

/// Writes a whole package tree into a fresh hidden sibling folder
/// (".<name>.XXXXXX" on the same file system), syncs every file and folder,
/// then swaps it with the package in one step (renameat2 with
/// RENAME_EXCHANGE; a plain rename when there is no package yet), syncs the
/// parent folder and removes the old tree. A failure or a kill at any point
/// leaves either the old or the new package whole under the package's name.
/// Where the file system cannot exchange, the old package is first moved to
/// a hidden ".<name>.old-XXXXXX" sibling and moved back if the new one cannot
/// take its place. Siblings left by an interrupted write are removed by the
/// next write (a moved-aside package is put back first when the package is
/// missing). A package path that is a symbolic link is written where the
/// link leads; the link stays. Runs on the caller's thread.
class PackageWriter {
public:
  /// Called before each step; a non-zero errno makes that step fail with it.
  using FaultHook = std::function<int(PackageWriteStep)>;

  explicit PackageWriter(FaultHook faults = {}) : faults_(std::move(faults)) {}

  /// Replaces the package at `packagePath` with `entries` (folders "images"
  /// and, when any entry lives there, "QuickLook") and gives what it wrote of
  /// each entry, in entry order. Throws PackageFileError naming the path that
  /// failed; the previous package is then unchanged.
  std::vector<WrittenFile> write(const QString& packagePath,
                                 const std::vector<PackageEntry>& entries) const;

  /// When the file system lacks RENAME_EXCHANGE (tests force it with this).
  bool forceMoveAside = false;

private:
  int fault(PackageWriteStep step) const { return faults_ ? faults_(step) : 0; }
  FaultHook faults_;
};

} // namespace velmora
