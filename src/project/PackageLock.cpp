#include "project/PackageLock.h"

#include "project/PackageBusyError.h"
#include "project/PackageFileError.h"
#include "project/PackageSiblingName.h"

#include <QFile>
#include <QRandomGenerator>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace velmora {

namespace {

constexpr int openFlags = O_NOFOLLOW | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;

/// Whether `fd` is still the file named `name` in `folder`: a holder that
/// removes the lock file does so while it holds the lock, so a lock taken on
/// a file that lost its name is taken again on the new one.
bool isNamed(int fd, int folder, const QByteArray& name) {
  struct stat held {};
  struct stat named {};
  return ::fstat(fd, &held) == 0 &&
         ::fstatat(folder, name.constData(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
         held.st_dev == named.st_dev && held.st_ino == named.st_ino;
}

/// Whether `error` says the lock file cannot be made here, for want of a
/// right or of room, rather than that something went wrong.
bool isCannotMake(int error) {
  return error == EACCES || error == EPERM || error == EROFS || error == ENOSPC || error == EDQUOT;
}

bool isRegular(int fd) {
  struct stat status {};
  return ::fstat(fd, &status) == 0 && S_ISREG(status.st_mode);
}

constexpr std::size_t markerLength = sizeof PackageLock::marker - 1;

/// Whether the regular file open as `fd` holds exactly the marker.
bool holdsMarker(int fd) {
  struct stat status {};
  if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) ||
      status.st_size != off_t(markerLength))
    return false;
  char bytes[markerLength];
  ssize_t n;
  do {
    n = ::pread(fd, bytes, markerLength, 0);
  } while (n < 0 && errno == EINTR);
  return n == ssize_t(markerLength) && std::equal(bytes, bytes + markerLength, PackageLock::marker);
}

/// Opens the lock file `lockName` in `folder` for reading and writing,
/// making it when it is missing. A new lock file is written
/// under a temporary name of the package (PackageSiblingName) and linked to
/// its own name only once it holds the marker, so a process killed while it
/// makes one never leaves a file that looks like the user's; where the file
/// system has no hard links it is made in place. -1 with errno set on
/// failure.
int openOrMake(int folder, const QString& lockName) {
  const QByteArray name = QFile::encodeName(lockName);
  const QString key = *PackageSiblingName::lockKey(lockName);
  const auto writeMarker = [](int fd) {
    ssize_t n;
    do {
      n = ::pwrite(fd, PackageLock::marker, markerLength, 0);
    } while (n < 0 && errno == EINTR);
    return n == ssize_t(markerLength);
  };
  for (int attempt = 0; attempt < 100; ++attempt) {
    const int existing = ::openat(folder, name.constData(), O_RDWR | openFlags);
    if (existing >= 0 || errno != ENOENT)
      return existing;
    const QByteArray temporary = QFile::encodeName(
        PackageSiblingName::fresh(PackageSiblingName::Kind::temporary, key).text());
    const int made =
        ::openat(folder, temporary.constData(), O_RDWR | O_CREAT | O_EXCL | openFlags, 0666);
    if (made < 0)
      return -1;
    if (!writeMarker(made)) {
      const int error = errno;
      ::unlinkat(folder, temporary.constData(), 0);
      ::close(made);
      errno = error;
      return -1;
    }
    const int linked = ::linkat(folder, temporary.constData(), folder, name.constData(), 0);
    const int linkError = errno;
    ::unlinkat(folder, temporary.constData(), 0);
    if (linked == 0)
      return made;
    ::close(made);
    if (linkError == EEXIST)
      continue;
    if (linkError != EPERM && linkError != EOPNOTSUPP && linkError != EMLINK) {
      errno = linkError;
      return -1;
    }
    // No hard links here: made in place, the marker written right after.
    const int direct =
        ::openat(folder, name.constData(), O_RDWR | O_CREAT | O_EXCL | openFlags, 0666);
    if (direct >= 0) {
      writeMarker(direct);
      return direct;
    }
    if (errno != EEXIST)
      return -1;
  }
  errno = EBUSY;
  return -1;
}

void pause() {
  std::this_thread::sleep_for(
      std::chrono::microseconds(1500 + QRandomGenerator::global()->bounded(2000)));
}

} // namespace

PackageLock::PackageLock(int folder, const QString& key, Mode mode)
    : folder_(::fcntl(folder, F_DUPFD_CLOEXEC, 0)), name_(PackageSiblingName::lockName(key)),
      mode_(mode) {}

PackageLock::PackageLock(int folder, const QString& key, Mode mode, std::chrono::milliseconds wait,
                         const QString& packagePath, std::optional<FileError::Case> chosenCase,
                         const PackageFaultHook& faults)
    : PackageLock(folder, key, mode) {
  const FileError::Case errorCase =
      chosenCase.value_or(mode == Mode::shared ? FileError::Case::read : FileError::Case::write);
  if (folder_ < 0)
    throw PackageFileError(errorCase, packagePath, errno);
  // The target constructor has finished: a throw from here on runs the
  // destructor, which closes the folder.
  bool othersOnlyRead = false;
  if (acquire(wait, othersOnlyRead, packagePath, errorCase, faults))
    return;
  throw PackageBusyError(othersOnlyRead ? PackageBusyError::Case::opening
                                        : PackageBusyError::Case::saving,
                         packagePath);
}

bool PackageLock::acquire(std::chrono::milliseconds wait, bool& othersOnlyRead,
                          const QString& packagePath, FileError::Case errorCase,
                          const PackageFaultHook& faults) {
  const auto deadline = std::chrono::steady_clock::now() + wait;
  const QByteArray name = QFile::encodeName(name_);
  const int operation = mode_ == Mode::shared ? LOCK_SH : LOCK_EX;
  // A folder, a link or a pipe where the lock file belongs is named, not
  // reported in the system's words.
  const auto refuse = [&](int error) {
    struct stat status {};
    if (::fstatat(folder_, name.constData(), &status, AT_SYMLINK_NOFOLLOW) == 0 &&
        !S_ISREG(status.st_mode))
      throw PackageFileError::lockBlocked(errorCase, packagePath, name_, status.st_mode);
    throw PackageFileError(errorCase, packagePath, error);
  };
  for (;;) {
    const int injected = injectedFault(faults, PackageWriteStep::lockFile);
    int fd = injected ? -1 : openOrMake(folder_, name_);
    if (injected)
      errno = injected;
    if (fd < 0 && isCannotMake(errno)) {
      // A folder this process may not write, or one without room for another
      // file: an existing lock file still serves, read-only; a reader goes on
      // without one.
      const int refusal = errno;
      fd = ::openat(folder_, name.constData(), O_RDONLY | openFlags);
      if (fd < 0 && mode_ == Mode::shared)
        return true;
      if (fd < 0)
        throw PackageFileError(errorCase, packagePath, refusal);
    }
    if (fd < 0)
      refuse(errno);
    if (!isRegular(fd)) {
      ::close(fd);
      refuse(EEXIST);
    }
    for (;;) {
      if (::flock(fd, operation | LOCK_NB) == 0)
        break;
      if (errno == EINTR)
        continue;
      if (errno != EWOULDBLOCK) {
        // No advisory locks on this file system.
        ::close(fd);
        return true;
      }
      if (std::chrono::steady_clock::now() >= deadline) {
        othersOnlyRead = mode_ == Mode::exclusive && ::flock(fd, LOCK_SH | LOCK_NB) == 0;
        ::close(fd);
        return false;
      }
      pause();
    }
    if (isNamed(fd, folder_, name)) {
      fd_ = fd;
      return true;
    }
    ::close(fd);
    if (std::chrono::steady_clock::now() >= deadline)
      return false;
  }
}

bool PackageLock::isMarked(int folder, const QString& key) {
  const int fd = ::openat(folder, QFile::encodeName(PackageSiblingName::lockName(key)).constData(),
                          O_RDONLY | openFlags);
  if (fd < 0)
    return false;
  const bool marked = holdsMarker(fd);
  ::close(fd);
  return marked;
}

std::unique_ptr<PackageLock> PackageLock::tryExclusive(int folder, const QString& key) {
  std::unique_ptr<PackageLock> lock(new PackageLock(folder, key, Mode::exclusive));
  if (lock->folder_ < 0)
    return nullptr;
  bool othersOnlyRead = false;
  try {
    if (lock->acquire(std::chrono::milliseconds(0), othersOnlyRead, QString(),
                      FileError::Case::write, {}) &&
        lock->held())
      return lock;
  } catch (...) {
  }
  return nullptr;
}

PackageLock::~PackageLock() {
  if (fd_ >= 0) {
    // The last holder removes the file: a reader only when it can take the
    // lock for itself alone.
    if (mode_ == Mode::exclusive || ::flock(fd_, LOCK_EX | LOCK_NB) == 0) {
      const QByteArray name = QFile::encodeName(name_);
      if (isNamed(fd_, folder_, name) && holdsMarker(fd_))
        ::unlinkat(folder_, name.constData(), 0);
    }
    ::close(fd_);
  }
  if (folder_ >= 0)
    ::close(folder_);
}

} // namespace velmora
