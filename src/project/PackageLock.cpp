#include "project/PackageLock.h"

#include "project/PackageBusyError.h"
#include "project/PackageFileError.h"
#include "project/PackageSiblingName.h"

#include <QFile>
#include <QRandomGenerator>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace velmora {

namespace {

constexpr int openFlags = O_NOFOLLOW | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;

std::atomic<const PackageLock::Volume*> testVolume{nullptr};

int linkName(int folder, const char* from, const char* to) {
  const PackageLock::Volume* volume = testVolume.load();
  return volume && volume->link ? volume->link(folder, from, to)
                                : ::linkat(folder, from, folder, to, 0);
}

int statusOf(int fd, struct stat& status) {
  const PackageLock::Volume* volume = testVolume.load();
  return volume && volume->status ? volume->status(fd, status) : ::fstat(fd, &status);
}

int statusAt(int folder, const char* name, struct stat& status) {
  const PackageLock::Volume* volume = testVolume.load();
  return volume && volume->statusAt ? volume->statusAt(folder, name, status)
                                    : ::fstatat(folder, name, &status, AT_SYMLINK_NOFOLLOW);
}

/// Whether `fd` is still the file named `name` in `folder`: a holder that
/// removes the lock file does so while it holds the lock, so a lock taken on
/// a file that lost its name is taken again on the new one.
bool isNamed(int fd, int folder, const QByteArray& name) {
  struct stat held {};
  struct stat named {};
  return statusOf(fd, held) == 0 && statusAt(folder, name.constData(), named) == 0 &&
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
/// The longest package name a lock file records after the marker.
constexpr std::size_t recordLimit = 255;

/// What the regular file open as `fd` records after the marker (a package's
/// name, or nothing); none when it does not begin with the marker, holds
/// more than a name after it, or cannot be read: then it is no lock file
/// this program made.
std::optional<QByteArray> recordIn(int fd) {
  struct stat status {};
  if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) ||
      status.st_size < off_t(markerLength) || status.st_size > off_t(markerLength + recordLimit))
    return std::nullopt;
  QByteArray bytes(qsizetype(status.st_size), Qt::Uninitialized);
  ssize_t n;
  do {
    n = ::pread(fd, bytes.data(), std::size_t(bytes.size()), 0);
  } while (n < 0 && errno == EINTR);
  if (n != ssize_t(bytes.size()) || !bytes.startsWith(PackageLock::marker))
    return std::nullopt;
  const QByteArray record = bytes.mid(qsizetype(markerLength));
  if (record.contains('/') || record.contains('\0') || record == "." || record == "..")
    return std::nullopt;
  return record;
}

/// Whether the regular file open as `fd` is one this program made.
bool holdsMarker(int fd) {
  return recordIn(fd).has_value();
}

/// What a lock file records of the package `packageName` it is taken for:
/// nothing when the lock file's name spells it as it is (most names), so
/// most lock files hold the marker alone, as those of earlier versions do.
QByteArray recordFor(const QString& packageName, const QString& lockName) {
  if (packageName.isEmpty() || PackageSiblingName::lockKey(lockName) == packageName)
    return {};
  return QFile::encodeName(packageName);
}

/// The name of the package whose save holds the lock file open as `fd`,
/// named `lockName`, as the file records it; empty when unknown.
QString holderIn(int fd, const QString& lockName) {
  const std::optional<QByteArray> record = recordIn(fd);
  if (!record)
    return {};
  const QString part = *PackageSiblingName::lockKey(lockName);
  const QString holder = record->isEmpty() ? part : QFile::decodeName(*record);
  // A long name's lock file is named by a digest, never by a package.
  if (holder.startsWith(u'~') ||
      PackageSiblingName::lockName(PackageSiblingName::keyFor(holder)) != lockName)
    return {};
  return holder;
}

bool writeAt(int fd, const QByteArray& bytes, off_t offset) {
  ssize_t n;
  do {
    n = ::pwrite(fd, bytes.constData(), std::size_t(bytes.size()), offset);
  } while (n < 0 && errno == EINTR);
  return n == ssize_t(bytes.size());
}

/// Makes the lock file open as `fd`, when this program made it, record
/// `record`. A failure leaves it as it was: the record only words messages.
void keepRecord(int fd, const QByteArray& record) {
  const std::optional<QByteArray> current = recordIn(fd);
  if (!current || *current == record)
    return;
  if (writeAt(fd, record, off_t(markerLength)))
    ::ftruncate(fd, off_t(markerLength) + record.size());
}

/// Opens the lock file `lockName` in `folder` for reading and writing,
/// making it when it is missing. A new lock file is written (the marker,
/// then `record`) under a temporary name of the package
/// (PackageSiblingName) and linked to its own name only once it holds them,
/// so a process killed while it makes one never leaves a file that looks
/// like the user's; where the file system has no hard links it is made in
/// place. The descriptor given is always one the lock file's own name
/// opened: a passthrough FUSE volume gives the new name a node of its own,
/// which every other process opens, while the temporary name's descriptor
/// stays on a node no one else reaches. -1 with errno set on failure.
int openOrMake(int folder, const QString& lockName, const QByteArray& record) {
  const QByteArray name = QFile::encodeName(lockName);
  const QString key = *PackageSiblingName::lockKey(lockName);
  const QByteArray content = PackageLock::marker + record;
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
    const bool written = writeAt(made, content, 0);
    const int writeError = errno;
    const int linked = written ? linkName(folder, temporary.constData(), name.constData()) : -1;
    const int linkError = written ? errno : writeError;
    ::unlinkat(folder, temporary.constData(), 0);
    ::close(made);
    if (!written) {
      errno = writeError;
      return -1;
    }
    // Linked, or another process made it first: opened by its name on the
    // next turn. A temporary name removed meanwhile (by a sweep of this
    // process's leftovers) is made again.
    if (linked == 0 || linkError == EEXIST || linkError == ENOENT)
      continue;
    if (linkError != EPERM && linkError != EOPNOTSUPP && linkError != EMLINK) {
      errno = linkError;
      return -1;
    }
    // No hard links here: made in place, the marker written right after.
    const int direct =
        ::openat(folder, name.constData(), O_RDWR | O_CREAT | O_EXCL | openFlags, 0666);
    if (direct >= 0) {
      writeAt(direct, content, 0);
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

void PackageLock::setVolumeForTesting(const Volume* volume) {
  testVolume.store(volume);
}

PackageLock::PackageLock(int folder, const QString& key, Mode mode, QString packageName)
    : folder_(::fcntl(folder, F_DUPFD_CLOEXEC, 0)), name_(PackageSiblingName::lockName(key)),
      mode_(mode), packageName_(std::move(packageName)) {}

PackageLock::PackageLock(int folder, const QString& packageName, Mode mode,
                         std::chrono::milliseconds wait, const QString& packagePath,
                         std::optional<FileError::Case> chosenCase, const PackageFaultHook& faults)
    : PackageLock(folder, PackageSiblingName::keyFor(packageName), mode, packageName) {
  const FileError::Case errorCase =
      chosenCase.value_or(mode == Mode::shared ? FileError::Case::read : FileError::Case::write);
  if (folder_ < 0)
    throw PackageFileError(errorCase, packagePath, errno);
  // The target constructor has finished: a throw from here on runs the
  // destructor, which closes the folder.
  bool othersOnlyRead = false;
  QString holder;
  if (acquire(wait, othersOnlyRead, holder, packagePath, errorCase, faults))
    return;
  if (othersOnlyRead)
    throw PackageBusyError(PackageBusyError::Case::opening, packagePath);
  if (!holder.isEmpty() && holder != packageName_)
    throw PackageBusyError::otherSpelling(packageName_, holder);
  throw PackageBusyError(PackageBusyError::Case::saving, packagePath);
}

bool PackageLock::acquire(std::chrono::milliseconds wait, bool& othersOnlyRead, QString& holder,
                          const QString& packagePath, FileError::Case errorCase,
                          const PackageFaultHook& faults) {
  const auto deadline = std::chrono::steady_clock::now() + wait;
  const QByteArray name = QFile::encodeName(name_);
  const QByteArray record = recordFor(packageName_, name_);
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
    int fd = injected ? -1 : openOrMake(folder_, name_, record);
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
        if (!othersOnlyRead)
          holder = holderIn(fd, name_);
        ::close(fd);
        return false;
      }
      pause();
    }
    if (isNamed(fd, folder_, name)) {
      fd_ = fd;
      // A save records which spelling it saves, for those it keeps waiting.
      if (mode_ == Mode::exclusive && !packageName_.isEmpty())
        keepRecord(fd_, record);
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
  std::unique_ptr<PackageLock> lock(new PackageLock(folder, key, Mode::exclusive, QString()));
  if (lock->folder_ < 0)
    return nullptr;
  bool othersOnlyRead = false;
  QString holder;
  try {
    if (lock->acquire(std::chrono::milliseconds(0), othersOnlyRead, holder, QString(),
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
    // lock for itself alone. Only a holder of the lock on the file the name
    // leads to removes it, so a file another process holds keeps its name.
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
