#include "project/PackageLocation.h"

#include "model/project/ProjectCapacity.h"
#include "model/project/ProjectManifest.h"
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

class Descriptor {
public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0)
      ::close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }

private:
  int fd_;
};

/// The target of the symbolic link at `path`, absolute; none when `path` is
/// no link.
std::optional<QString> linkTarget(const QString& path) {
  QByteArray buffer(PATH_MAX + 1, Qt::Uninitialized);
  const ssize_t length =
      ::readlink(QFile::encodeName(path).constData(), buffer.data(), std::size_t(buffer.size()));
  if (length < 0 || length >= buffer.size())
    return std::nullopt;
  buffer.truncate(length);
  const QString target = QFile::decodeName(buffer);
  if (QDir::isAbsolutePath(target))
    return QDir::cleanPath(target);
  return QDir::cleanPath(QFileInfo(path).path() + QLatin1Char('/') + target);
}

bool isPlainName(const QString& name) {
  return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..");
}

/// Whether the folder open as `package` holds a manifest of this program's
/// format; -1 with `error` set when that cannot be read for a reason other
/// than its absence or its kind.
int holdsManifest(int package, int& error) {
  const int fd =
      ::openat(package, "manifest.json", O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  error = errno;
  if (fd < 0)
    return error == EACCES || error == EPERM || error == EIO ? -1 : 0;
  Descriptor file(fd);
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
  location.chosenPath = QDir::cleanPath(QFileInfo(chosenPath).absoluteFilePath());
  QString current = location.chosenPath;
  for (int hop = 0;; ++hop) {
    const std::optional<QString> target = linkTarget(current);
    if (!target)
      break;
    if (hop == maxLinkHops)
      throw PackageFileError(errorCase, location.chosenPath, ELOOP);
    location.throughLink = true;
    current = *target;
  }
  const QFileInfo info(current);
  char resolved[PATH_MAX];
  if (!::realpath(QFile::encodeName(info.path()).constData(), resolved))
    throw PackageFileError(errorCase, location.chosenPath, errno);
  location.folderPath = QFile::decodeName(resolved);
  if (location.folderPath.endsWith(QLatin1Char('/')))
    location.folderPath.chop(1);
  location.name = info.fileName();
  location.key = PackageSiblingName::keyFor(location.name);
  return location;
}

PackageLocation::Target PackageLocation::targetIn(int folder) const {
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
  Descriptor package(fd);
  int error = 0;
  const int holds = holdsManifest(fd, error);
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
