#include "project/PackageLocation.h"

#include "model/project/ProjectCapacity.h"
#include "model/project/ProjectManifest.h"
#include "platform/FileDescriptor.h"
#include "project/PackageFileError.h"
#include "project/PackageSiblingName.h"
#include "project/PackageTargetError.h"
#include "project/ProjectStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace velmora {

namespace {

constexpr int maxLinkHops = 40;

/// The text of the symbolic link at `path`, as stored; none when `path` is
/// no link.
std::optional<QString> linkText(const QString& path) {
  QByteArray buffer(PATH_MAX + 1, Qt::Uninitialized);
  const ssize_t length =
      ::readlink(QFile::encodeName(path).constData(), buffer.data(), std::size_t(buffer.size()));
  if (length < 0 || length >= buffer.size())
    return std::nullopt;
  buffer.truncate(length);
  return QFile::decodeName(buffer);
}

/// `path` without the slashes at its end (but "/" stays).
QString withoutTrailingSlashes(QString path) {
  while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
    path.chop(1);
  return path;
}

bool isPlainName(const QString& name) {
  return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..");
}

/// Whether the folder open as `package` holds a manifest of this program's
/// format; -1 with `error` set when that cannot be read for a reason other
/// than its absence or its kind.
int holdsManifest(int package, int& error, const PackageFaultHook& faults) {
  error = injectedFault(faults, PackageWriteStep::openManifest);
  const int fd = error ? -1
                       : ::openat(package, "manifest.json",
                                  O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0 && !error)
    error = errno;
  // Only a manifest that is absent, or a link in its place, makes the folder
  // no package: any other failure (no permission, too many open files, no
  // memory) leaves that unknown.
  if (fd < 0)
    return error == ENOENT || error == ELOOP || error == ENOTDIR ? 0 : -1;
  FileDescriptor file(fd);
  struct stat status {};
  if (::fstat(fd, &status) != 0) {
    error = errno;
    return -1;
  }
  if (!S_ISREG(status.st_mode) || status.st_size <= 0 || status.st_size > manifestByteLimit)
    return 0;
  QByteArray bytes(qsizetype(status.st_size), Qt::Uninitialized);
  qsizetype done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::read(fd, bytes.data() + done, std::size_t(bytes.size() - done));
    if (n < 0 && errno == EINTR)
      continue;
    if (n < 0) {
      error = errno;
      return -1;
    }
    if (n == 0)
      break;
    done += n;
  }
  bytes.truncate(done);
  try {
    return ProjectStore::decodeHeader(bytes).format == QLatin1StringView(projectFormatIdentifier)
               ? 1
               : 0;
  } catch (...) {
    return 0;
  }
}

} // namespace

PackageLocation PackageLocation::resolve(const QString& chosenPath, FileError::Case errorCase) {
  PackageLocation location;
  // The path is resolved as the kernel resolves it: each folder with its
  // links followed before a ".." after it is applied, never by editing the
  // text. The cleaned form only names the package in messages.
  const QString absolute = QDir::isAbsolutePath(chosenPath)
                               ? chosenPath
                               : QDir::currentPath() + QLatin1Char('/') + chosenPath;
  location.chosenPath = QDir::cleanPath(absolute);
  QString current = withoutTrailingSlashes(absolute);
  for (int hop = 0;; ++hop) {
    const qsizetype slash = current.lastIndexOf(QLatin1Char('/'));
    const QString folder = slash <= 0 ? QStringLiteral("/") : current.left(slash);
    const QString name = current.mid(slash + 1);
    char resolved[PATH_MAX];
    if (!::realpath(QFile::encodeName(folder).constData(), resolved))
      throw PackageFileError(errorCase, location.chosenPath, errno);
    const QString realFolder = QFile::decodeName(resolved);
    const QString realPath =
        (realFolder == QLatin1String("/") ? QString() : realFolder) + QLatin1Char('/') + name;
    const std::optional<QString> target = isPlainName(name) ? linkText(realPath) : std::nullopt;
    if (!target) {
      location.folderPath = realFolder;
      location.name = name;
      break;
    }
    if (hop == maxLinkHops)
      throw PackageFileError(errorCase, location.chosenPath, ELOOP);
    location.throughLink = true;
    // A relative link is read from the real folder that holds it.
    current = withoutTrailingSlashes(
        QDir::isAbsolutePath(*target) ? *target : realFolder + QLatin1Char('/') + *target);
  }
  location.key = PackageSiblingName::keyFor(location.name);
  return location;
}

PackageLocation::Target PackageLocation::targetIn(int folder,
                                                  const PackageFaultHook& faults) const {
  if (!isPlainName(name))
    return Target::folder;
  const QByteArray encoded = QFile::encodeName(name);
  struct stat status {};
  if (::fstatat(folder, encoded.constData(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
    if (errno == ENOENT)
      return Target::nothing;
    throw PackageFileError(FileError::Case::write, chosenPath, errno);
  }
  if (!S_ISDIR(status.st_mode))
    return Target::file;
  const int fd =
      ::openat(folder, encoded.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0)
    throw PackageFileError(FileError::Case::write, chosenPath, errno);
  FileDescriptor package(fd);
  int error = 0;
  const int holds = holdsManifest(fd, error, faults);
  if (holds < 0)
    throw PackageFileError(FileError::Case::write, chosenPath, error);
  return holds ? Target::package : Target::folder;
}

void PackageLocation::checkSaveTarget(Target target) const {
  using Case = PackageTargetError::Case;
  switch (target) {
  case Target::package:
    return;
  case Target::nothing:
    if (throughLink)
      throw PackageTargetError(Case::danglingLink, chosenPath);
    return;
  case Target::folder:
    throw PackageTargetError(throughLink ? Case::linkToFolder : Case::folder, chosenPath);
  case Target::file:
    throw PackageTargetError(throughLink ? Case::linkToFile : Case::file, chosenPath);
  }
}

} // namespace velmora
