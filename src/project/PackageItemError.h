// PackageItemError: a package that holds something other than a plain file where it needs one.
#pragma once

#include "platform/UserError.h"

namespace velmora {

/// The manifest or an image of a package is a symbolic link, a folder, or
/// another kind of item (a named pipe, a device, a socket) rather than a
/// plain file. The message names the package the user chose and what stands
/// in the file's place; nothing of the item was read.
class PackageItemError : public UserError {
public:
  enum class Case { link, folder, other };

  PackageItemError(Case c, const QString& packagePath);
  Case errorCase() const { return case_; }

  /// The case for an item of the file type `mode` (a stat st_mode).
  static Case caseOf(unsigned mode);

private:
  Case case_;
};

} // namespace velmora
