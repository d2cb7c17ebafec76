#include "project/PackageWriter.h"

#include "project/PackageFileError.h"
#include "project/PackageLocation.h"
#include "project/PackageSiblingName.h"

#include <QFile>

#include <cerrno>
#include <csignal>
#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <optional>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace velmora {

namespace {

class Descriptor {
public:
  explicit Descriptor(int fd = -1) : fd_(fd) {}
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

QByteArray encoded(const QString& name) {
  return QFile::encodeName(name);
}

int renameAt2(int fromDir, const QString& from, int toDir, const QString& to, unsigned flags) {
  return int(::syscall(SYS_renameat2, fromDir, encoded(from).constData(), toDir,
                       encoded(to).constData(), flags));
}

/// How long a write waits for the file-system clock to pass the change
/// times of the files it wrote.
constexpr int maxSettleMilliseconds = 50;
int renameIn(int dir, const QString& from, const QString& to) {
  return ::renameat(dir, encoded(from).constData(), dir, encoded(to).constData());
}

bool isUnsupported(int error) {
  return error == EINVAL || error == ENOSYS || error == EOPNOTSUPP || error == ENOTTY;
}

std::optional<struct stat> statusOf(int dir, const QString& name) {
  struct stat status {};
  if (::fstatat(dir, encoded(name).constData(), &status, AT_SYMLINK_NOFOLLOW) != 0)
    return std::nullopt;
  return status;
}

bool sameEntry(const std::optional<struct stat>& a, const std::optional<struct stat>& b) {
  return a && b && a->st_dev == b->st_dev && a->st_ino == b->st_ino;
}

/// Removes `name` inside `dir` and, for a folder, everything in it, never
/// following a symbolic link. Gives up quietly on any failure or below 64
/// levels: what is left is removed by a later write.
void removeTree(int dir, const QByteArray& name, int depth = 0) {
  struct stat status {};
  if (::fstatat(dir, name.constData(), &status, AT_SYMLINK_NOFOLLOW) != 0)
    return;
  if (!S_ISDIR(status.st_mode)) {
    ::unlinkat(dir, name.constData(), 0);
    return;
  }
  if (depth >= 64)
    return;
  const int fd = ::openat(dir, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0)
    return;
  DIR* listing = ::fdopendir(fd);
  if (!listing) {
    ::close(fd);
    return;
  }
  std::vector<QByteArray> children;
  while (const dirent* entry = ::readdir(listing)) {
    const QByteArray child(entry->d_name);
    if (child != "." && child != "..")
      children.push_back(child);
  }
  for (const QByteArray& child : children)
    removeTree(fd, child, depth + 1);
  ::closedir(listing);
  ::unlinkat(dir, name.constData(), AT_REMOVEDIR);
}

/// Every entry of `dir` that carries one of this program's sibling names;
/// the keys of its lock files go to `lockKeys` when given.
std::vector<std::pair<QString, PackageSiblingName>> siblingsIn(int dir,
                                                               QStringList* lockKeys = nullptr) {
  std::vector<std::pair<QString, PackageSiblingName>> found;
  const int fd = ::openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0)
    return found;
  DIR* listing = ::fdopendir(fd);
  if (!listing) {
    ::close(fd);
    return found;
  }
  while (const dirent* entry = ::readdir(listing)) {
    if (entry->d_name[0] != '.')
      continue;
    const QString name = QFile::decodeName(entry->d_name);
    if (std::optional<PackageSiblingName> parsed = PackageSiblingName::parse(name))
      found.emplace_back(name, std::move(*parsed));
    else if (std::optional<QString> key = PackageSiblingName::lockKey(name); key && lockKeys)
      lockKeys->append(*key);
  }
  ::closedir(listing);
  return found;
}

/// Removes the sibling `name` of the package keyed `key`. A moved-aside
/// package first leaves the name that marks it restorable, so a removal cut
/// short never leaves part of one to be put back.
void discardSibling(int dir, const QString& name, const PackageSiblingName& sibling) {
  if (sibling.kind == PackageSiblingName::Kind::temporary) {
    removeTree(dir, encoded(name));
    return;
  }
  const QString retired =
      PackageSiblingName::fresh(PackageSiblingName::Kind::temporary, sibling.key).text();
  if (renameIn(dir, name, retired) == 0)
    removeTree(dir, encoded(retired));
}

/// Whether the process that made a sibling is this one or has ended.
bool isOwnOrEnded(pid_t pid) {
  if (pid == ::getpid())
    return true;
  return ::kill(pid, 0) != 0 && errno == ESRCH;
}

/// The moved-aside packages of `location` in `dir`, newest first.
std::vector<QString> movedAside(int dir, const PackageLocation& location) {
  std::vector<std::pair<QString, timespec>> asides;
  for (const auto& [name, sibling] : siblingsIn(dir)) {
    if (sibling.kind != PackageSiblingName::Kind::aside || sibling.key != location.key)
      continue;
    const std::optional<struct stat> status = statusOf(dir, name);
    if (status && S_ISDIR(status->st_mode))
      asides.emplace_back(name, status->st_ctim);
  }
  std::sort(asides.begin(), asides.end(), [](const auto& a, const auto& b) {
    return a.second.tv_sec != b.second.tv_sec ? a.second.tv_sec > b.second.tv_sec
                                              : a.second.tv_nsec > b.second.tv_nsec;
  });
  std::vector<QString> names;
  for (const auto& aside : asides)
    names.push_back(aside.first);
  return names;
}

/// Removes what interrupted writes left in `dir`: the temporary trees of the
/// package at `location`, whose lock the caller holds, its moved-aside
/// packages once its name is taken again, and the temporary trees of other
/// packages whose lock no one holds; each only when it was made by this
/// process or by one that has ended. Lock files no one holds go too.
void removeLeftovers(int dir, const PackageLocation& location) {
  const bool nameTaken = statusOf(dir, location.name).has_value();
  QStringList lockKeys;
  for (const auto& [name, sibling] : siblingsIn(dir, &lockKeys)) {
    if (!isOwnOrEnded(sibling.pid))
      continue;
    const bool isTemporary = sibling.kind == PackageSiblingName::Kind::temporary;
    if (sibling.key == location.key) {
      if (isTemporary || nameTaken)
        discardSibling(dir, name, sibling);
      continue;
    }
    // Another package's: only under its lock, and its moved-aside tree only
    // when its name is known and taken again.
    const bool otherNameTaken =
        !sibling.key.startsWith(QLatin1Char('~')) && statusOf(dir, sibling.key).has_value();
    if (!isTemporary && !otherNameTaken)
      continue;
    if (const std::unique_ptr<PackageLock> other = PackageLock::tryExclusive(dir, sibling.key))
      discardSibling(dir, name, sibling);
  }
  // The lock file of a process that ended while it held it: taking the lock
  // and letting it go removes the file.
  for (const QString& key : lockKeys) {
    if (key != location.key)
      PackageLock::tryExclusive(dir, key);
  }
}

} // namespace

bool PackageWriter::hasMovedAside(int folder, const PackageLocation& location) {
  return !statusOf(folder, location.name) && !movedAside(folder, location).empty();
}

bool PackageWriter::restoreMovedAside(int folder, const PackageLocation& location) {
  if (statusOf(folder, location.name))
    return false;
  for (const QString& aside : movedAside(folder, location)) {
    if (renameAt2(folder, aside, folder, location.name, RENAME_NOREPLACE) == 0)
      return true;
    if (isUnsupported(errno) && !statusOf(folder, location.name) &&
        renameIn(folder, aside, location.name) == 0)
      return true;
  }
  return false;
}

std::vector<WrittenFile> PackageWriter::write(const QString& packagePath,
                                              const std::vector<PackageEntry>& entries) const {
  const PackageLocation location = PackageLocation::resolve(packagePath, FileError::Case::write);
  const QString& chosen = location.chosenPath;
  const auto fail = [&](int error) {
    throw PackageFileError(FileError::Case::write, chosen, error);
  };
  Descriptor parent(
      ::open(encoded(location.folderPath).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (parent.get() < 0)
    fail(errno);
  // Refused before anything is written; checked again under the lock.
  location.checkSaveTarget(location.targetIn(parent.get()));
  const PackageLock lock(parent.get(), location.key, PackageLock::Mode::exclusive, lockWait,
                         chosen);
  restoreMovedAside(parent.get(), location);
  const PackageLocation::Target target = location.targetIn(parent.get());
  location.checkSaveTarget(target);
  const std::optional<struct stat> checked = target == PackageLocation::Target::package
                                                 ? statusOf(parent.get(), location.name)
                                                 : std::nullopt;
  removeLeftovers(parent.get(), location);

  // A fresh sibling folder for the new tree.
  QString temporary;
  for (int attempt = 0;; ++attempt) {
    temporary = PackageSiblingName::fresh(PackageSiblingName::Kind::temporary, location.key).text();
    int error = fault(PackageWriteStep::createFolder);
    if (!error && ::mkdirat(parent.get(), encoded(temporary).constData(), 0777) != 0)
      error = errno;
    if (!error)
      break;
    if (error != EEXIST || attempt > 100) {
      temporary.clear();
      fail(error);
    }
  }
  try {
    Descriptor root(::openat(parent.get(), encoded(temporary).constData(),
                             O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (root.get() < 0)
      fail(errno);
    const auto makeFolder = [&](const QString& folder) {
      int error = fault(PackageWriteStep::createFolder);
      if (!error && ::mkdirat(root.get(), encoded(folder).constData(), 0777) != 0)
        error = errno;
      if (error)
        fail(error);
      const int fd = ::openat(root.get(), encoded(folder).constData(),
                              O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      if (fd < 0)
        fail(errno);
      return fd;
    };
    Descriptor images(makeFolder(QStringLiteral("images")));
    bool hasPreview = false;
    for (const PackageEntry& entry : entries)
      hasPreview = hasPreview || entry.folder == QLatin1String("QuickLook");
    Descriptor quickLook(hasPreview ? makeFolder(QStringLiteral("QuickLook")) : -1);
    std::vector<WrittenFile> written(entries.size());
    std::size_t index = 0;

    for (const PackageEntry& entry : entries) {
      const int folder = entry.folder.isEmpty()                    ? root.get()
                         : entry.folder == QLatin1String("images") ? images.get()
                                                                   : quickLook.get();
      int error = fault(PackageWriteStep::createFile);
      const int raw = error ? -1
                            : ::openat(folder, encoded(entry.name).constData(),
                                       O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
      if (!error && raw < 0)
        error = errno;
      if (error)
        fail(error);
      Descriptor file(raw);
      qsizetype done = 0;
      while (done < entry.bytes.size()) {
        error = fault(PackageWriteStep::writeFile);
        if (error)
          fail(error);
        const ssize_t n = ::write(file.get(), entry.bytes.constData() + done,
                                  std::size_t(entry.bytes.size() - done));
        if (n < 0 && errno == EINTR)
          continue;
        if (n < 0)
          fail(errno);
        done += n;
      }
      error = fault(PackageWriteStep::syncFile);
      if (!error && ::fsync(file.get()) != 0)
        error = errno;
      if (error)
        fail(error);
      WrittenFile& stamped = written[index++];
      if (!FileStamp::take(file.get(), stamped.stamp, stamped.settled))
        fail(errno);
    }
    for (int folder : {images.get(), quickLook.get(), root.get()}) {
      if (folder < 0)
        continue;
      int error = fault(PackageWriteStep::syncFolder);
      if (!error && ::fsync(folder) != 0)
        error = errno;
      if (error)
        fail(error);
    }

    // A file whose change time had not passed when it was stamped would be
    // read again by the first check after the save: give the clock the tick
    // or so it needs and stamp such files once more (still in the private
    // folder, so nothing else has changed them).
    for (std::size_t i = 0; i < entries.size(); ++i) {
      WrittenFile& stamped = written[i];
      if (stamped.settled || !stamped.stamp.waitUntilPast(maxSettleMilliseconds))
        continue;
      const PackageEntry& entry = entries[i];
      const int folder = entry.folder.isEmpty()                    ? root.get()
                         : entry.folder == QLatin1String("images") ? images.get()
                                                                   : quickLook.get();
      struct stat status {};
      if (::fstatat(folder, encoded(entry.name).constData(), &status, AT_SYMLINK_NOFOLLOW) == 0 &&
          FileStamp::of(status) == stamped.stamp)
        stamped.settled = true;
    }

    // The swap.
    const QString& name = location.name;
    int error = fault(PackageWriteStep::swap);
    if (error)
      fail(error);
    if (target == PackageLocation::Target::nothing) {
      if (renameAt2(parent.get(), temporary, parent.get(), name, RENAME_NOREPLACE) != 0) {
        error = errno;
        if (!isUnsupported(error) || renameIn(parent.get(), temporary, name) != 0)
          fail(isUnsupported(error) ? errno : error);
      }
      temporary.clear();
    } else if (!forceMoveAside &&
               renameAt2(parent.get(), temporary, parent.get(), name, RENAME_EXCHANGE) == 0) {
      // `temporary` now names the old tree; one another program put in the
      // package's place meanwhile goes back.
      if (!sameEntry(statusOf(parent.get(), temporary), checked)) {
        renameAt2(parent.get(), temporary, parent.get(), name, RENAME_EXCHANGE);
        fail(EBUSY);
      }
    } else {
      error = errno;
      if (!forceMoveAside && !isUnsupported(error))
        fail(error);
      // No exchange here: move the old package aside, then the new one in.
      // Until the new one has the name, the next read or write puts the old
      // one back.
      const QString aside =
          PackageSiblingName::fresh(PackageSiblingName::Kind::aside, location.key).text();
      error = fault(PackageWriteStep::moveAside);
      if (!error && renameIn(parent.get(), name, aside) != 0)
        error = errno;
      if (error)
        fail(error);
      if (!sameEntry(statusOf(parent.get(), aside), checked)) {
        renameIn(parent.get(), aside, name);
        fail(EBUSY);
      }
      error = fault(PackageWriteStep::moveIn);
      if (!error && renameIn(parent.get(), temporary, name) != 0)
        error = errno;
      if (error) {
        renameIn(parent.get(), aside, name);
        fail(error);
      }
      // The moved-aside package is old from here on: it leaves the name
      // that marks it restorable before any of it is removed, or stays for
      // the next write to remove.
      temporary.clear();
      const QString retired =
          PackageSiblingName::fresh(PackageSiblingName::Kind::temporary, location.key).text();
      if (fault(PackageWriteStep::retireOld) == 0 && renameIn(parent.get(), aside, retired) == 0)
        temporary = retired;
    }
    error = fault(PackageWriteStep::syncParent);
    if (!error && ::fsync(parent.get()) != 0)
      error = errno;
    // The new package is in place; a failed sync of the parent is still
    // reported, the old tree is removed either way.
    if (!temporary.isEmpty() && fault(PackageWriteStep::removeOld) == 0)
      removeTree(parent.get(), encoded(temporary));
    temporary.clear();
    if (error)
      fail(error);
    return written;
  } catch (...) {
    if (!temporary.isEmpty() &&
        PackageSiblingName::parse(temporary)->kind == PackageSiblingName::Kind::temporary)
      removeTree(parent.get(), encoded(temporary));
    throw;
  }
}

} // namespace velmora
