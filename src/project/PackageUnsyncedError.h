// PackageUnsyncedError: a save that replaced the package but could not confirm it reached the disk.
#pragma once

#include "platform/UserError.h"

namespace velmora {

/// The new package has taken the package's name, but syncing the folder that
/// holds it failed, so a crash of the system could still bring the previous
/// one back. The previous package is kept beside it until a later save
/// confirms its own. The message names the package the user chose and the
/// system's reason.
class PackageUnsyncedError : public UserError {
public:
  PackageUnsyncedError(const QString& packagePath, int errorNumber);
  int errorNumber() const { return errorNumber_; }

private:
  int errorNumber_;
};

} // namespace velmora
