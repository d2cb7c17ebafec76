// PackageTargetError: a save refused because its target is no project package.
#pragma once

#include "platform/UserError.h"

namespace velmora {

/// What stands under the name a save was given, when it is not a package (a
/// folder with a project manifest) and not free: a folder, a file (or any
/// other item), a symbolic link to either, or a link that leads nowhere. The
/// message names the item the user chose; nothing was written.
class PackageTargetError : public UserError {
public:
  enum class Case { folder, file, linkToFolder, linkToFile, danglingLink };

  PackageTargetError(Case c, const QString& chosenPath);
  Case errorCase() const { return case_; }

private:
  Case case_;
};

} // namespace velmora
