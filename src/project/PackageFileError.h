// PackageFileError: a file-system call on a project package that failed, with its errno.
#pragma once

#include "platform/FileError.h"

namespace velmora {

/// The operating system's own failure (a missing file, a full disk, a
/// refused permission), passed on unchanged: the message is the system's
/// text for `errorNumber` naming the path.
class PackageFileError : public FileError {
public:
  PackageFileError(Case c, const QString& path, int errorNumber);
  int errorNumber() const { return errorNumber_; }

private:
  int errorNumber_;
};

} // namespace velmora
