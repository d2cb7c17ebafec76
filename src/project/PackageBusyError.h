// PackageBusyError: a package another process kept locked for longer than a save or read waits.
#pragma once

#include "platform/UserError.h"

namespace velmora {

/// Another window or program held the package's lock for the whole wait:
/// `saving` when it writes the package, `opening` when it only reads it.
/// The message names the package the user chose.
class PackageBusyError : public UserError {
public:
  enum class Case { saving, opening };

  PackageBusyError(Case c, const QString& packagePath);
  Case errorCase() const { return case_; }

private:
  Case case_;
};

} // namespace velmora
