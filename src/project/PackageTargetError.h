// PackageTargetError: a save refused because its target is no project package.
#pragma once

#include "platform/UserError.h"

namespace velmora {

/// What stands under the name a save was given, when it is not a package (a
/// folder with a project manifest) and not free: a folder, a file (or any
/// other item), a symbolic link to either, or a link that leads nowhere.
/// Also a package where the caller expected none (`exists`: a package an
/// interrupted save had moved aside, now put back, or one another program
/// made meanwhile), and a package holding an item this program never writes
/// that the save cannot keep (`foreignItem`, named by `item`), a folder
/// whose manifest is too large to tell (`oversizedManifest`), and anything
/// but a package standing where an interrupted save's previous version
/// waits to be put back (`asideKept`, which names that copy and, in
/// `standing`, what stands at the name: PackageWriter::KeptCopy). The message
/// names the item the user chose; nothing was written.
class PackageTargetError : public UserError {
public:
  enum class Case {
    folder,
    file,
    linkToFolder,
    linkToFile,
    danglingLink,
    exists,
    foreignItem,
    /// A folder whose manifest is larger than a project's may be.
    oversizedManifest,
    /// Something that is no package took the name while the previous
    /// version, which an interrupted save moved aside, waits beside it as
    /// `item`; `standing` says what took it ("a folder that isn’t …").
    asideKept,
  };

  PackageTargetError(Case c, const QString& chosenPath, const QString& item = {},
                     const QString& standing = {});
  Case errorCase() const { return case_; }

private:
  Case case_;
};

} // namespace velmora
