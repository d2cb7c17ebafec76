/*
 * Opens a package folder once and reaches its files from that descriptor. openManifest and
 * openImage both go through openChecked, which opens the file, checks its type and size, stamps it
 * and hands back a File that owns the descriptor. The full paths serve only messages and the
 * question of where a refused link leads; no file is opened by them.
 */
#include "project/PackageDirectory.h"

#include "model/project/ProjectCapacity.h"
#include "model/project/ProjectError.h"
#include "project/PackageFileError.h"
#include "project/PackageItemError.h"
#include "project/PackageLocation.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace velmora {

// O_NONBLOCK keeps the open from waiting for a pipe's writer, and O_NOCTTY keeps a terminal from
// becoming the controlling one; both matter because the type is checked only after the open.
static constexpr int readFlags = O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY;

static QString canonicalFolder(const QString& path) {
  return QFileInfo(path).canonicalFilePath();
}

/// Whether the symbolic link at `path` resolves to a place inside the folder
/// `package` (both resolved).
static bool linkLeadsInside(const QString& path, const QString& package) {
  // Empty for a dangling link, which therefore counts as leading outside.
  const QString target = QFileInfo(path).canonicalFilePath();
  const QString root = canonicalFolder(package);
  // The added slash keeps "/x/a.tess2/f" from counting as inside "/x/a.tess".
  return !target.isEmpty() && !root.isEmpty() && target.startsWith(root + QLatin1Char('/'));
}

// O_NOFOLLOW guards only the last path component, so a slash could lead through a linked folder; a
// NUL would cut the name short once it is passed as a C string.
static bool isPlainEntryName(const QString& name) {
  return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..") &&
         !name.contains(QLatin1Char('/')) && !name.contains(QChar(0));
}

PackageDirectory::PackageDirectory(const PackageLocation& location, int folder)
    : path_(location.path()), shownPath_(location.chosenPath) {
  fd_ = ::openat(folder, QFile::encodeName(location.name).constData(),
                 O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd_ >= 0)
    return;
  // Saved at once, since later calls may overwrite errno.
  const int error = errno;
  if (error == ENOTDIR)
    throw ProjectError::invalid();
  throw PackageFileError(FileError::Case::read, shownPath_, error);
}

PackageDirectory::~PackageDirectory() {
  if (imagesFd_ >= 0)
    ::close(imagesFd_);
  if (fd_ >= 0)
    ::close(fd_);
}

// The source is left with -1, so only the new object closes the descriptor.
PackageDirectory::File::File(File&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), size_(other.size_), path_(std::move(other.path_)),
      stamp_(other.stamp_), settled_(other.settled_) {}

PackageDirectory::File::~File() {
  if (fd_ >= 0)
    ::close(fd_);
}

QByteArray PackageDirectory::File::readPrefix(qsizetype count) const {
  // A count of 16 on a 10-byte file asks for 10.
  QByteArray bytes(qsizetype(std::min<std::int64_t>(count, size_)), Qt::Uninitialized);
  qsizetype done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::pread(fd_, bytes.data() + done, std::size_t(bytes.size() - done), done);
    if (n < 0 && errno == EINTR)
      continue;
    if (n < 0)
      throw PackageFileError::inside(path_, errno);
    // The file became shorter after its size was taken: the bytes read so far are returned, where
    // readAll throws.
    if (n == 0)
      break;
    done += n;
  }
  bytes.truncate(done);
  return bytes;
}

QByteArray PackageDirectory::File::readAll() {
  QByteArray bytes(static_cast<qsizetype>(size_), Qt::Uninitialized);
  std::int64_t done = 0;
  while (done < size_) {
    const ssize_t n = ::read(fd_, bytes.data() + done, static_cast<std::size_t>(size_ - done));
    if (n < 0 && errno == EINTR)
      continue;
    if (n < 0)
      throw PackageFileError::inside(path_, errno);
    if (n == 0)
      throw ProjectError::invalid();
    done += n;
  }
  // After size_ bytes the next read must report the end. If a 100-byte file grew to 101, the loop
  // stops at 100 and this read gets one byte, so the contents are refused.
  char extra;
  ssize_t n;
  do {
    n = ::read(fd_, &extra, 1);
  } while (n < 0 && errno == EINTR);
  if (n != 0)
    throw ProjectError::invalid();
  return bytes;
}

PackageDirectory::File PackageDirectory::openChecked(int directory, const QString& name,
                                                     const QString& realPath,
                                                     std::int64_t byteLimit) {
  const int fd = ::openat(directory, QFile::encodeName(name).constData(), readFlags);
  if (fd < 0) {
    const int error = errno;
    // ELOOP is how O_NOFOLLOW reports a link. The link is refused in either case; where it leads
    // only picks the error.
    if (error == ELOOP) {
      if (linkLeadsInside(realPath, path_))
        throw PackageItemError(PackageItemError::Case::link, shownPath_);
      throw ProjectError::invalid();
    }
    throw PackageFileError::inside(shownPath_, error);
  }
  // Owns fd from here on, so each throw below closes it.
  File file(fd, 0, shownPath_);
  struct stat status {};
  if (::fstat(fd, &status) != 0)
    throw PackageFileError::inside(shownPath_, errno);
  if (!S_ISREG(status.st_mode))
    throw PackageItemError(PackageItemError::caseOf(status.st_mode), shownPath_);
  if (status.st_size < 0 || status.st_size > byteLimit)
    throw ProjectError::tooLarge();
  file.size_ = status.st_size;
  if (!FileStamp::take(fd, file.stamp_, file.settled_))
    throw PackageFileError::inside(shownPath_, errno);
  // Reads block from here on: a regular file never waits.
  ::fcntl(fd, F_SETFL, O_RDONLY);
  return file;
}

PackageDirectory::File PackageDirectory::openManifest() {
  const QString name = QStringLiteral("manifest.json");
  return openChecked(fd_, name, path_ + QLatin1Char('/') + name, manifestByteLimit);
}

void PackageDirectory::openImagesFolder() {
  // Opened for the first image and kept; after a failure imagesFd_ stays -1, so the next call
  // tries again.
  if (imagesFd_ >= 0)
    return;
  imagesFd_ = ::openat(fd_, "images", O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (imagesFd_ >= 0)
    return;
  const int error = errno;
  // A link or anything else in place of the folder is not a package's.
  if (error == ELOOP || error == ENOTDIR)
    throw ProjectError::invalid();
  throw PackageFileError::inside(shownPath_, error);
}

PackageDirectory::File PackageDirectory::openImage(const QString& name, std::int64_t byteLimit) {
  if (!isPlainEntryName(name))
    throw ProjectError::invalid();
  openImagesFolder();
  return openChecked(imagesFd_, name, path_ + QStringLiteral("/images/") + name, byteLimit);
}

} // namespace velmora
