#include "project/PackageFileError.h"

namespace velmora {

PackageFileError::PackageFileError(Case c, const QString& path, int errorNumber)
    : FileError(c, path, errorNumber) {}

} // namespace velmora
