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
  /// A save of `savedName`, whose name differs only in case from
  /// `packageName` (the package's own name in its folder, which a link the
  /// user chose may lead to), held the lock the two names share: the
  /// message names what is being saved.
  static PackageBusyError otherSpelling(const QString& packageName, const QString& savedName);
  Case errorCase() const { return case_; }

private:
  PackageBusyError(QString message, Case c);

  Case case_;
};

} // namespace velmora
