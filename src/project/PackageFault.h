// PackageFault: the points where a package read or write meets the file system, for injected
// faults.
#pragma once

#include <functional>

namespace velmora {

/// The system calls of a write, in the order they happen; a fault hook sees
/// each before it is made. Reads meet `lockFile` and `openManifest` too.
enum class PackageWriteStep {
  /// The package's lock file is made or opened (PackageLock).
  lockFile,
  /// The package's name is looked up, to learn whether anything stands
  /// there while a copy an interrupted save moved aside waits (a read, and
  /// the Open command before it).
  lookUpName,
  /// The manifest of what stands under the package's name is opened to see
  /// whether it is a package (PackageLocation::targetIn).
  openManifest,
  createFolder,
  createFile,
  writeFile,
  syncFile,
  syncFolder,
  /// The exchange, or the plain rename when there is no package yet.
  swap,
  /// Without exchange: the old package leaves its name for a moved-aside one,
  moveAside,
  /// the new tree takes the name,
  moveIn,
  /// and the moved-aside package is renamed for removal.
  retireOld,
  syncParent,
  /// The old tree is removed.
  removeOld,
};

/// Called before each step; a non-zero errno makes that step fail with it.
/// Empty: no faults.
using PackageFaultHook = std::function<int(PackageWriteStep)>;

/// The errno `hook` injects at `step`, 0 for none.
inline int injectedFault(const PackageFaultHook& hook, PackageWriteStep step) {
  return hook ? hook(step) : 0;
}

} // namespace velmora
