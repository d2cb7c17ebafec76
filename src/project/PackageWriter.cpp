#include "project/PackageWriter.h"

#include "model/project/ProjectCapacity.h"
#include "platform/FileDescriptor.h"
#include "platform/Localization.h"
#include "project/ContentHash.h"
#include "project/PackageFileError.h"
#include "project/PackageLocation.h"
#include "project/PackageSiblingName.h"
#include "project/PackageTargetError.h"
#include "project/PackageUnsyncedError.h"
#include "project/ProjectDigest.h"

#include <QFile>
#include <QRegularExpression>
#include <QSet>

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

/// What a folder holds that a save cares about.
struct FolderListing {
  /// Every entry that carries one of this program's sibling names.
  std::vector<std::pair<QString, PackageSiblingName>> siblings;
  /// The keys of the entries named like a lock file.
  QStringList lockKeys;
  /// The keys of the folders' lock files (PackageSiblingName::lockPart).
  QSet<QString> folderKeys;
};

FolderListing listFolder(int dir) {
  FolderListing listing;
  const int fd = ::openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0)
    return listing;
  DIR* stream = ::fdopendir(fd);
  if (!stream) {
    ::close(fd);
    return listing;
  }
  while (const dirent* entry = ::readdir(stream)) {
    const QString name = QFile::decodeName(entry->d_name);
    if (entry->d_type == DT_DIR || entry->d_type == DT_UNKNOWN) {
      const std::optional<struct stat> status = statusOf(dir, name);
      if (status && S_ISDIR(status->st_mode) && name != QLatin1String(".") &&
          name != QLatin1String(".."))
        listing.folderKeys.insert(PackageSiblingName::lockPart(PackageSiblingName::keyFor(name)));
    }
    if (entry->d_name[0] != '.')
      continue;
    if (std::optional<PackageSiblingName> parsed = PackageSiblingName::parse(name))
      listing.siblings.emplace_back(name, std::move(*parsed));
    else if (std::optional<QString> key = PackageSiblingName::lockKey(name))
      listing.lockKeys.append(*key);
  }
  ::closedir(stream);
  return listing;
}

/// Removes the sibling `name` of the package keyed `key`. A moved-aside
/// package first leaves the name that marks it restorable, so a removal cut
/// short never leaves part of one to be put back.
void discardSibling(int dir, const QString& name, const PackageSiblingName& sibling) {
  if (sibling.kind != PackageSiblingName::Kind::aside) {
    removeTree(dir, encoded(name));
    return;
  }
  const QString retired =
      PackageSiblingName::fresh(PackageSiblingName::Kind::temporary, sibling.key).text();
  if (renameIn(dir, name, retired) != 0)
    return;
  removeTree(dir, encoded(retired));
  PackageSiblingName spelling = sibling;
  spelling.kind = PackageSiblingName::Kind::spelling;
  ::unlinkat(dir, encoded(spelling.text()).constData(), 0);
}

/// Whether the process that made a sibling is this one or has ended.
bool isOwnOrEnded(pid_t pid) {
  if (pid == ::getpid())
    return true;
  return ::kill(pid, 0) != 0 && errno == ESRCH;
}

/// The longest record of a moved-aside package, in bytes: its order and a
/// name.
constexpr qsizetype recordByteLimit = 4096 + 21;

/// What the record of a moved-aside package (PackageSiblingName::Kind::
/// spelling) keeps: "<order>/<name>", the order in which it was moved aside
/// among the package's waiting copies (above that of every copy waiting
/// then) and, when its key cannot hold it, the name it had. A copy that
/// waited alone and has a name that fits its key has no record; a record of
/// an earlier version holds the name only.
struct AsideRecord {
  /// None when the record holds no name whose key is the package's.
  std::optional<QString> name;
  /// 0 when unknown.
  quint64 order = 0;
};

AsideRecord recordOf(int dir, const PackageSiblingName& sibling) {
  PackageSiblingName record = sibling;
  record.kind = PackageSiblingName::Kind::spelling;
  FileDescriptor file(::openat(dir, encoded(record.text()).constData(),
                               O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
  struct stat status {};
  if (file.get() < 0 || ::fstat(file.get(), &status) != 0 || !S_ISREG(status.st_mode) ||
      status.st_size <= 0 || status.st_size > recordByteLimit)
    return {};
  QByteArray bytes(qsizetype(status.st_size), Qt::Uninitialized);
  const ssize_t n = ::pread(file.get(), bytes.data(), std::size_t(bytes.size()), 0);
  if (n != ssize_t(bytes.size()))
    return {};
  AsideRecord found;
  // No name holds a slash: a record with one starts with its order.
  if (const qsizetype slash = bytes.indexOf('/'); slash >= 0) {
    bool isNumber = false;
    const quint64 order = bytes.left(slash).toULongLong(&isNumber);
    if (isNumber)
      found.order = order;
    bytes = bytes.mid(slash + 1);
  }
  const QString name = QFile::decodeName(bytes);
  if (!name.isEmpty() && !name.contains(QLatin1Char('/')) && name != QLatin1String(".") &&
      name != QLatin1String("..") && PackageSiblingName::keyFor(name) == sibling.key)
    found.name = name;
  return found;
}

/// Records the package about to move aside as `aside`: `order` (0 when no
/// other copy waits), and `name` when its key cannot hold it; nothing when
/// there is neither to keep. 0, or the errno of the failure.
int recordAside(int dir, const PackageSiblingName& aside, const QString& name, quint64 order) {
  if (order == 0 && !aside.key.startsWith(QLatin1Char('~')))
    return 0;
  PackageSiblingName record = aside;
  record.kind = PackageSiblingName::Kind::spelling;
  QByteArray bytes = QByteArray::number(order) + '/';
  if (aside.key.startsWith(QLatin1Char('~')))
    bytes += encoded(name);
  const QByteArray recordName = encoded(record.text());
  FileDescriptor file(::openat(dir, recordName.constData(),
                               O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (file.get() < 0)
    return errno;
  qsizetype done = 0;
  while (done < bytes.size()) {
    const ssize_t n =
        ::write(file.get(), bytes.constData() + done, std::size_t(bytes.size() - done));
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0) {
      const int error = n < 0 ? errno : EIO;
      ::unlinkat(dir, recordName.constData(), 0);
      return error;
    }
    done += n;
  }
  return 0;
}

/// The digest (ProjectDigest) of the package `name` in the folder at
/// `folderPath`; none when it cannot be read.
std::optional<QByteArray> digestOf(const QString& folderPath, const QString& name) {
  try {
    return ProjectDigest::compute(folderPath + QLatin1Char('/') + name).value;
  } catch (...) {
    return std::nullopt;
  }
}

/// The digest (ProjectDigest) of a package holding `entries`.
QByteArray digestOfEntries(const std::vector<PackageEntry>& entries) {
  QByteArray manifest;
  QHash<QString, ProjectDigest::ImageFile> images;
  for (const PackageEntry& entry : entries) {
    if (entry.folder.isEmpty() && entry.name == QLatin1String("manifest.json")) {
      manifest = entry.bytes;
    } else if (entry.folder == QLatin1String("images")) {
      ProjectDigest::ImageFile file;
      file.stamp.size = entry.bytes.size();
      file.contentHash = ContentHash::of(entry.bytes);
      images.insert(entry.name, std::move(file));
    }
  }
  return ProjectDigest::of(manifest, std::move(images)).value;
}

/// A package an interrupted write moved aside, and when.
struct MovedAside {
  QString name;
  PackageSiblingName sibling;
  /// The order its record keeps (0: unknown), then its change time, which
  /// orders the copies of earlier versions where a rename changes it.
  quint64 order = 0;
  timespec changed{};
};

/// The moved-aside packages of `location` in `dir`, the one that stood at
/// the name last first: by the order recorded as each was moved aside,
/// which no volume changes, then (copies of earlier versions) by change
/// time. Where the folder folds names, those of a name that differs only
/// in case are the package's too.
std::vector<MovedAside> asidesOf(int dir, const PackageLocation& location) {
  std::vector<MovedAside> asides;
  for (const auto& [name, sibling] : listFolder(dir).siblings) {
    if (sibling.kind != PackageSiblingName::Kind::aside ||
        !location.sameKey(sibling.key, location.key))
      continue;
    const std::optional<struct stat> status = statusOf(dir, name);
    if (status && S_ISDIR(status->st_mode))
      asides.push_back({name, sibling, recordOf(dir, sibling).order, status->st_ctim});
  }
  std::sort(asides.begin(), asides.end(), [](const MovedAside& a, const MovedAside& b) {
    if (a.order != b.order)
      return a.order > b.order;
    return a.changed.tv_sec != b.changed.tv_sec ? a.changed.tv_sec > b.changed.tv_sec
                                                : a.changed.tv_nsec > b.changed.tv_nsec;
  });
  return asides;
}

/// The names and parts of `asidesOf`, in its order.
std::vector<std::pair<QString, PackageSiblingName>> movedAside(int dir,
                                                               const PackageLocation& location) {
  std::vector<std::pair<QString, PackageSiblingName>> found;
  for (MovedAside& aside : asidesOf(dir, location))
    found.emplace_back(std::move(aside.name), std::move(aside.sibling));
  return found;
}

/// Whether the moved-aside package `aside` is provably the previous version
/// of the package whose digest is `replaced`: the save that moved it aside
/// put a package of that digest in its place.
bool isPreviousVersion(const PackageSiblingName& aside, const std::optional<QByteArray>& replaced) {
  return replaced && aside.random == PackageSiblingName::stampOf(*replaced);
}

/// The stamps that prove a moved-aside copy of the package at `location`
/// older than the package replaced, whose digest is `replaced`: a copy is
/// that package's previous version when the save that moved it aside put a
/// package of that digest in its place, and a copy is older still when its
/// save put the version of a copy so proven in its place. Empty without
/// `replaced`.
QSet<QString> olderVersionStamps(int dir, const PackageLocation& location,
                                 const std::optional<QByteArray>& replaced) {
  QSet<QString> stamps;
  if (!replaced)
    return stamps;
  stamps.insert(PackageSiblingName::stampOf(*replaced));
  std::vector<std::pair<QString, PackageSiblingName>> unproven = movedAside(dir, location);
  for (bool grew = true; grew;) {
    grew = false;
    for (auto it = unproven.begin(); it != unproven.end();) {
      if (!stamps.contains(it->second.random)) {
        ++it;
        continue;
      }
      if (const std::optional<QByteArray> digest = digestOf(location.folderPath, it->first)) {
        const QString stamp = PackageSiblingName::stampOf(*digest);
        grew |= !stamps.contains(stamp);
        stamps.insert(stamp);
      }
      it = unproven.erase(it);
    }
  }
  return stamps;
}

/// Removes what interrupted writes left in `dir`: the temporary trees of the
/// package at `location`, whose lock the caller holds, and the temporary
/// trees of other packages whose lock no one holds; each only when it was
/// made by this process or by one that has ended. A moved-aside package may
/// be the only copy of a project, so it goes only once a save has replaced
/// the complete package standing at its name, and only when it is provably
/// that package's previous version or older still: the save that moved it
/// aside stamped it with the digest of the package it put in its place, and
/// `replaced`, the digest of the package replaced, is that one, or that of
/// a copy so proven (olderVersionStamps). Any other stays, whatever its
/// name or the document it holds. Spelling records whose package is
/// gone go too. Lock files this program made for existing packages that no
/// one holds go too; anything else named like one is the user's.
void removeLeftovers(int dir, const PackageLocation& location,
                     const std::optional<QByteArray>& replaced = std::nullopt) {
  const FolderListing listing = listFolder(dir);
  const QString ownLock = PackageSiblingName::lockPart(location.key);
  const QSet<QString> olderStamps = olderVersionStamps(dir, location, replaced);
  QSet<QString> asides;
  for (const auto& [name, sibling] : listing.siblings) {
    if (sibling.kind == PackageSiblingName::Kind::aside)
      asides.insert(QString::number(sibling.pid) + QLatin1Char('.') + sibling.random +
                    QLatin1Char('.') + sibling.key);
  }
  for (const auto& [name, sibling] : listing.siblings) {
    if (!isOwnOrEnded(sibling.pid))
      continue;
    const bool isTemporary = sibling.kind == PackageSiblingName::Kind::temporary;
    // A lock file being made is named by the lock's part of the key.
    if (location.sameKey(sibling.key, location.key) || (isTemporary && sibling.key == ownLock)) {
      const bool orphanRecord = sibling.kind == PackageSiblingName::Kind::spelling &&
                                !asides.contains(QString::number(sibling.pid) + QLatin1Char('.') +
                                                 sibling.random + QLatin1Char('.') + sibling.key);
      if (isTemporary || orphanRecord ||
          (sibling.kind == PackageSiblingName::Kind::aside && olderStamps.contains(sibling.random)))
        discardSibling(dir, name, sibling);
      continue;
    }
    // Another package's temporary tree, only under its lock: the lock the
    // caller holds when that package shares it (a name differing only in
    // case), never taken a second time.
    if (!isTemporary)
      continue;
    if (PackageSiblingName::lockPart(sibling.key) == ownLock) {
      discardSibling(dir, name, sibling);
      continue;
    }
    if (const std::unique_ptr<PackageLock> other = PackageLock::tryExclusive(dir, sibling.key))
      discardSibling(dir, name, sibling);
  }
  // The lock file of a process that ended while it held it: taking the lock
  // and letting it go removes the file, when it is one this program made.
  // Only a lock file spelled as this program spells it is taken: one listed
  // under another spelling may be the caller's own (a volume that folds
  // case lists an entry as it was made, and may give each spelling a node
  // of its own, which must not be unlinked while another is open), and the
  // caller's own lock file is never taken, whatever its spelling.
  for (const QString& key : listing.lockKeys) {
    if (key != PackageSiblingName::lockPart(key) || PackageSiblingName::lockPart(key) == ownLock ||
        !listing.folderKeys.contains(key))
      continue;
    const std::optional<struct stat> lockFile = statusOf(dir, PackageSiblingName::lockName(key));
    if (lockFile && S_ISREG(lockFile->st_mode) && PackageLock::isMarked(dir, key))
      PackageLock::tryExclusive(dir, key);
  }
}

/// Whether `name` is one this program gives a file of the "images" folder:
/// a layer's identifier and one of the image suffixes.
bool isImageFileName(const QString& name) {
  static const QRegularExpression pattern(
      QStringLiteral("^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}"
                     "(\\.png|\\.exr|\\.mask\\.png|\\.gif|\\.frame-(0|[1-9][0-9]*)\\.png)$"));
  return pattern.match(name).hasMatch();
}

/// The names in the folder open as `dir`, without "." and ".."; -1 in
/// `error` when it cannot be listed.
std::vector<QString> namesIn(int dir, int& error) {
  std::vector<QString> names;
  error = 0;
  const int fd = ::openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  DIR* stream = fd < 0 ? nullptr : ::fdopendir(fd);
  if (!stream) {
    error = errno;
    if (fd >= 0)
      ::close(fd);
    return names;
  }
  errno = 0;
  while (const dirent* entry = ::readdir(stream)) {
    const QByteArray name(entry->d_name);
    if (name != "." && name != "..")
      names.push_back(QFile::decodeName(name));
  }
  error = errno;
  ::closedir(stream);
  return names;
}

/// What a save keeps of the package it replaces: the modes of its folders
/// and files, and the items this program never writes that someone put
/// there.
struct OldPackage {
  std::optional<mode_t> rootMode;
  std::optional<mode_t> imagesMode;
  std::optional<mode_t> quickLookMode;
  /// The mode of "manifest.json", for files the old package did not have.
  std::optional<mode_t> fileMode;
  /// By "<folder>/<name>" ("/manifest.json", "images/<name>", …).
  QHash<QString, mode_t> fileModes;
  /// Items of the top folder and of "QuickLook" to keep.
  std::vector<QString> keptTop;
  std::vector<QString> keptQuickLook;

  std::optional<mode_t> modeOf(const PackageEntry& entry) const {
    const auto found = fileModes.constFind(entry.folder + QLatin1Char('/') + entry.name);
    return found != fileModes.constEnd() ? std::optional<mode_t>(*found) : fileMode;
  }
};

/// Whether the item `name` of the folder open as `dir`, of the kind in
/// `status`, holds nothing anyone could miss: anything but a file or a
/// folder with something in it (a link, a named pipe, a device, a socket,
/// an empty folder).
bool holdsNothing(int dir, const QString& name, const struct stat& status) {
  if (S_ISREG(status.st_mode))
    return false;
  if (!S_ISDIR(status.st_mode))
    return true;
  FileDescriptor folder(
      ::openat(dir, encoded(name).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (folder.get() < 0)
    return false;
  int error = 0;
  return namesIn(folder.get(), error).empty() && error == 0;
}

/// Reads the package named `name` in `parent`, which `entries` replace. An
/// item of the "images" folder that this program never writes, or anything
/// but a folder under the name "images" or "QuickLook", cannot be kept
/// (PackageTargetError::foreignItem); a folder that cannot be read is a
/// PackageFileError. "QuickLook/Preview.jpg" is this program's: whatever
/// stands there is replaced by the new preview, unless it is a folder with
/// something in it, which is refused by name.
OldPackage readOldPackage(int parent, const QString& name, const QString& chosen,
                          const std::vector<PackageEntry>& entries) {
  bool writesPreview = false;
  for (const PackageEntry& entry : entries)
    writesPreview = writesPreview || entry.folder == QLatin1String("QuickLook");
  const auto fail = [&](int error) {
    throw PackageFileError(FileError::Case::write, chosen, error);
  };
  const auto refuse = [&](const QString& item) {
    throw PackageTargetError(PackageTargetError::Case::foreignItem, chosen, item);
  };
  OldPackage old;
  FileDescriptor root(
      ::openat(parent, encoded(name).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (root.get() < 0)
    fail(errno);
  struct stat status {};
  if (::fstat(root.get(), &status) != 0)
    fail(errno);
  old.rootMode = status.st_mode & 07777;
  int error = 0;
  for (const QString& item : namesIn(root.get(), error)) {
    const std::optional<struct stat> itemStatus = statusOf(root.get(), item);
    if (!itemStatus)
      fail(errno);
    const bool isFolder = S_ISDIR(itemStatus->st_mode);
    if (item == QLatin1String("manifest.json")) {
      old.fileMode = itemStatus->st_mode & 07777;
      old.fileModes.insert(QStringLiteral("/manifest.json"), itemStatus->st_mode & 07777);
      continue;
    }
    if (item != QLatin1String("images") && item != QLatin1String("QuickLook")) {
      old.keptTop.push_back(item);
      continue;
    }
    if (!isFolder)
      refuse(item);
    const bool isImages = item == QLatin1String("images");
    (isImages ? old.imagesMode : old.quickLookMode) = itemStatus->st_mode & 07777;
    FileDescriptor folder(::openat(root.get(), encoded(item).constData(),
                                   O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (folder.get() < 0)
      fail(errno);
    int listError = 0;
    for (const QString& file : namesIn(folder.get(), listError)) {
      const std::optional<struct stat> fileStatus = statusOf(folder.get(), file);
      if (!fileStatus)
        fail(errno);
      const bool isPreview = !isImages && file == QLatin1String("Preview.jpg");
      const bool ours =
          S_ISREG(fileStatus->st_mode) && (isImages ? isImageFileName(file) : isPreview);
      if (ours)
        old.fileModes.insert(item + QLatin1Char('/') + file, fileStatus->st_mode & 07777);
      else if (isImages)
        refuse(item + QLatin1Char('/') + file);
      else if (isPreview && writesPreview && !holdsNothing(folder.get(), file, *fileStatus))
        refuse(item + QLatin1Char('/') + file);
      else if (!isPreview || !writesPreview)
        old.keptQuickLook.push_back(file);
    }
    if (listError)
      fail(listError);
  }
  if (error)
    fail(error);
  return old;
}

/// Puts the item `name` of the folder `from` into the folder `to`, sharing
/// its files: a hard link of a file, a link with the same text, a named
/// pipe, or a folder of the same mode made afresh and filled the same way.
/// 0, or the errno of the first failure.
int keepItem(int from, int to, const QString& name, int depth = 0) {
  const QByteArray encodedName = encoded(name);
  const std::optional<struct stat> status = statusOf(from, name);
  if (!status)
    return errno;
  const mode_t mode = status->st_mode & 07777;
  if (S_ISREG(status->st_mode))
    return ::linkat(from, encodedName.constData(), to, encodedName.constData(), 0) == 0 ? 0 : errno;
  if (S_ISLNK(status->st_mode)) {
    QByteArray text(PATH_MAX + 1, Qt::Uninitialized);
    const ssize_t length =
        ::readlinkat(from, encodedName.constData(), text.data(), std::size_t(text.size()));
    if (length < 0 || length >= text.size())
      return length < 0 ? errno : ENAMETOOLONG;
    text.truncate(length);
    return ::symlinkat(text.constData(), to, encodedName.constData()) == 0 ? 0 : errno;
  }
  if (S_ISFIFO(status->st_mode))
    return ::mkfifoat(to, encodedName.constData(), mode) == 0 ? 0 : errno;
  if (!S_ISDIR(status->st_mode))
    return ENOTSUP;
  if (depth >= 32)
    return ELOOP;
  if (::mkdirat(to, encodedName.constData(), 0700) != 0)
    return errno;
  FileDescriptor source(
      ::openat(from, encodedName.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  FileDescriptor copy(
      ::openat(to, encodedName.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (source.get() < 0 || copy.get() < 0)
    return errno;
  int error = 0;
  for (const QString& child : namesIn(source.get(), error)) {
    if (const int failed = keepItem(source.get(), copy.get(), child, depth + 1))
      return failed;
  }
  if (error)
    return error;
  return ::fchmod(copy.get(), mode) == 0 ? 0 : errno;
}

/// Whether a failure to keep an item says it cannot be kept this way (other
/// file system, no hard links, a device) rather than that the disk failed.
bool cannotKeep(int error) {
  return error == EXDEV || error == EPERM || error == ENOTSUP || error == EOPNOTSUPP ||
         error == EMLINK || error == ELOOP || error == ENAMETOOLONG || error == EACCES;
}

} // namespace

/// Whether nothing stands under `name` in `dir`: looked up and not found,
/// not merely not looked at.
static bool isFree(int dir, const QString& name, const PackageFaultHook& faults) {
  return !injectedFault(faults, PackageWriteStep::lookUpName) && !statusOf(dir, name) &&
         errno == ENOENT;
}

bool PackageWriter::hasMovedAside(int folder, const PackageLocation& location,
                                  const PackageFaultHook& faults) {
  return isFree(folder, location.entryIn(folder), faults) && !movedAside(folder, location).empty();
}

std::optional<QString> PackageWriter::keptBeside(int folder, const PackageLocation& location) {
  const std::vector<std::pair<QString, PackageSiblingName>> asides = movedAside(folder, location);
  if (asides.empty())
    return std::nullopt;
  const std::optional<QByteArray> standing =
      digestOf(location.folderPath, location.entryIn(folder));
  for (const auto& [aside, sibling] : asides) {
    if (!isPreviousVersion(sibling, standing))
      return aside;
  }
  return std::nullopt;
}

/// What stands at `name` in `folder` (no link), described for the user; empty
/// for a package.
static QString describeItem(const PackageLocation& location, int folder, const QString& name,
                            const PackageFaultHook& faults, FileError::Case errorCase) {
  const std::optional<struct stat> status = statusOf(folder, name);
  if (!status)
    return {};
  if (S_ISREG(status->st_mode))
    return localized("a file that isn’t a Velmora project");
  if (S_ISFIFO(status->st_mode))
    return localized("a named pipe");
  if (!S_ISDIR(status->st_mode))
    return localized("an item that isn’t a plain file");
  PackageLocation at = location;
  at.name = name;
  switch (at.targetIn(folder, faults, errorCase)) {
  case PackageLocation::Target::package:
    return {};
  case PackageLocation::Target::oversized:
    return localized("a folder whose manifest is too large for Velmora to check");
  default:
    return localized("a folder that isn’t a Velmora project");
  }
}

std::optional<PackageWriter::KeptCopy>
PackageWriter::keptAtChosenName(const PackageLocation& location, const PackageFaultHook& faults,
                                FileError::Case errorCase) {
  PackageLocation chosen = location;
  if (location.throughLink) {
    chosen.folderPath = location.chosenFolderPath;
    chosen.name = location.chosenName;
    chosen.key = PackageSiblingName::keyFor(location.chosenName);
    chosen.folding = PackageLocation::Folding::none;
  }
  FileDescriptor folder(
      ::open(encoded(chosen.folderPath).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (folder.get() < 0)
    return std::nullopt;
  chosen.learnFolding(folder.get());
  const QString entry = chosen.entryIn(folder.get());
  const int injected = injectedFault(faults, PackageWriteStep::lookUpName);
  const std::optional<struct stat> status = injected ? std::nullopt : statusOf(folder.get(), entry);
  const int statusError = injected ? injected : status ? 0 : errno;
  const bool reading = errorCase == FileError::Case::read;
  if (!status && (statusError == ENOENT || !reading))
    return std::nullopt;
  const std::vector<std::pair<QString, PackageSiblingName>> asides =
      movedAside(folder.get(), chosen);
  if (asides.empty())
    return std::nullopt;
  KeptCopy kept{asides.front().first, {}};
  // What stands at the name cannot be looked at: an open says why, and
  // names the copy.
  if (!status)
    throw PackageFileError::asideUnchecked(location.chosenPath, kept.aside, statusError);
  try {
    if (!S_ISLNK(status->st_mode)) {
      kept.standing = describeItem(chosen, folder.get(), entry, faults, errorCase);
      if (kept.standing.isEmpty())
        return std::nullopt;
      return kept;
    }
    // A link: described by where it leads, which `location` resolved.
    FileDescriptor target(
        ::open(encoded(location.folderPath).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    const std::optional<struct stat> led =
        target.get() < 0 ? std::nullopt : statusOf(target.get(), location.name);
    if (!led) {
      kept.standing = localized("a link to an item that doesn’t exist");
    } else if (S_ISREG(led->st_mode)) {
      kept.standing = localized("a link to a file that isn’t a Velmora project");
    } else if (!S_ISDIR(led->st_mode)) {
      kept.standing = localized("a link to an item that isn’t a plain file");
    } else {
      switch (location.targetIn(target.get(), faults, errorCase)) {
      case PackageLocation::Target::package:
        // A project elsewhere: opened and saved through the link, the copy
        // named beside it.
        break;
      case PackageLocation::Target::oversized:
        kept.standing = localized("a link to a folder whose manifest is too large for Velmora to "
                                  "check");
        break;
      default:
        kept.standing = localized("a link to a folder that isn’t a Velmora project");
        break;
      }
    }
    return kept;
  } catch (const PackageFileError& error) {
    if (!reading)
      throw;
    throw PackageFileError::asideUnchecked(location.chosenPath, kept.aside, error.errorNumber());
  }
}

bool PackageWriter::restoreMovedAside(int folder, const PackageLocation& location, int* error) {
  if (error)
    *error = 0;
  if (statusOf(folder, location.entryIn(folder)))
    return false;
  const int lookUpError = errno;
  const std::vector<std::pair<QString, PackageSiblingName>> asides = movedAside(folder, location);
  // What stands at the name cannot be looked at: nothing is moved onto it.
  if (lookUpError != ENOENT) {
    if (error && !asides.empty())
      *error = lookUpError;
    return false;
  }
  for (const auto& [aside, sibling] : asides) {
    // The package gets back the name it had: where the folder folds names
    // that may differ in case from the one asked for. A long name's is kept
    // in its spelling record.
    const QString name = !sibling.key.startsWith(QLatin1Char('~'))
                             ? sibling.key
                             : recordOf(folder, sibling).name.value_or(location.name);
    int failed = renameAt2(folder, aside, folder, name, RENAME_NOREPLACE) == 0 ? 0 : errno;
    if (isUnsupported(failed))
      failed = statusOf(folder, name) ? EEXIST : renameIn(folder, aside, name) == 0 ? 0 : errno;
    if (!failed) {
      PackageSiblingName record = sibling;
      record.kind = PackageSiblingName::Kind::spelling;
      ::unlinkat(folder, encoded(record.text()).constData(), 0);
      return true;
    }
    if (error && failed != EEXIST)
      *error = failed;
  }
  return false;
}

std::vector<WrittenFile> PackageWriter::write(const QString& packagePath,
                                              const std::vector<PackageEntry>& entries,
                                              std::optional<PackageUnsyncedError>* unsynced,
                                              QString* writtenPath, QString* keptAsideName) const {
  PackageLocation location = PackageLocation::resolve(packagePath, FileError::Case::write);
  if (foldNames)
    location.folding = PackageLocation::Folding::all;
  const QString chosen = location.chosenPath;
  const QString folderPath = location.folderPath;
  const auto fail = [&](int error) {
    // A missing entry in a folder that is still there: the package (or the
    // tree being written) was moved or deleted meanwhile.
    struct stat folder {};
    if (error == ENOENT && ::stat(encoded(folderPath).constData(), &folder) == 0)
      throw PackageFileError::vanished(chosen);
    throw PackageFileError(FileError::Case::write, chosen, error);
  };
  FileDescriptor parent(
      ::open(encoded(location.folderPath).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (parent.get() < 0)
    fail(errno);
  // Refused before anything is written; checked again under the lock. What
  // stands at the name while a copy an interrupted save moved aside waits
  // beside it is refused naming that copy and what stands there.
  const auto refuseWhileKept = [&](PackageLocation::Target target) {
    if (!location.throughLink &&
        (target == PackageLocation::Target::package || target == PackageLocation::Target::nothing))
      return;
    const std::optional<KeptCopy> kept = keptAtChosenName(location, faults_);
    if (kept && !kept->standing.isEmpty())
      throw PackageTargetError(PackageTargetError::Case::asideKept, chosen, kept->aside,
                               kept->standing);
  };
  const PackageLocation::Target seen = location.targetIn(parent.get(), faults_);
  refuseWhileKept(seen);
  location.checkSaveTarget(seen);
  // Every spelling of the name takes one lock file, so it is taken before
  // the folder is known to fold case.
  const PackageLock lock(parent.get(), location.name, PackageLock::Mode::exclusive, lockWait,
                         chosen, FileError::Case::write, faults_);
  location.learnFolding(parent.get());
  int restoreError = 0;
  restoreMovedAside(parent.get(), location, &restoreError);
  if (restoreError)
    fail(restoreError);
  // Where the folder folds names, the entry keeps the spelling it has.
  location.name = location.entryIn(parent.get());
  if (writtenPath)
    *writtenPath = location.path();
  const PackageLocation::Target target = location.targetIn(parent.get(), faults_);
  // What stands at the name is no package while the previous version that
  // an interrupted save moved aside waits beside it: that copy stays, and
  // the user learns where.
  try {
    refuseWhileKept(target);
  } catch (const PackageTargetError&) {
    if (::fsync(parent.get()) == 0)
      removeLeftovers(parent.get(), location);
    throw;
  }
  location.checkSaveTarget(target);
  // A package the caller did not expect (one just put back from aside, or
  // one another program made since the caller looked) is never replaced
  // unasked.
  if (!mayReplace && target == PackageLocation::Target::package) {
    // The tree of the save that was interrupted goes all the same.
    if (::fsync(parent.get()) == 0)
      removeLeftovers(parent.get(), location);
    throw PackageTargetError(PackageTargetError::Case::exists, chosen);
  }
  const std::optional<struct stat> checked = target == PackageLocation::Target::package
                                                 ? statusOf(parent.get(), location.name)
                                                 : std::nullopt;
  std::optional<OldPackage> old;
  try {
    if (target == PackageLocation::Target::package)
      old = readOldPackage(parent.get(), location.name, chosen, entries);
  } catch (const PackageFileError& error) {
    if (error.errorNumber() != ENOENT)
      throw;
    fail(ENOENT);
  }
  // The digest of the package being replaced, read only while a copy moved
  // aside waits: a copy whose save put a package of that digest in its
  // place is its previous version, any other copy is kept.
  const std::optional<QByteArray> replacedDigest =
      target == PackageLocation::Target::package && !movedAside(parent.get(), location).empty()
          ? digestOf(location.folderPath, location.name)
          : std::nullopt;
  // Leftovers may go once the renames of earlier saves are known to be on
  // the disk: an old tree that a save could not confirm replaced stays until
  // then. The package's moved-aside copies wait for this save to replace the
  // package standing at its name.
  if (::fsync(parent.get()) == 0)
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
    FileDescriptor root(::openat(parent.get(), encoded(temporary).constData(),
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
    FileDescriptor images(makeFolder(QStringLiteral("images")));
    bool hasPreview = false;
    for (const PackageEntry& entry : entries)
      hasPreview = hasPreview || entry.folder == QLatin1String("QuickLook");
    hasPreview = hasPreview || (old && !old->keptQuickLook.empty());
    FileDescriptor quickLook(hasPreview ? makeFolder(QStringLiteral("QuickLook")) : -1);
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
      FileDescriptor file(raw);
      if (const std::optional<mode_t> mode = old ? old->modeOf(entry) : std::nullopt;
          mode && ::fchmod(file.get(), *mode) != 0)
        fail(errno);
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
    if (old) {
      // What someone else put into the package stays, its files shared with
      // the old package until that one is removed.
      FileDescriptor oldRoot(::openat(parent.get(), encoded(location.name).constData(),
                                      O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
      if (oldRoot.get() < 0)
        fail(errno);
      FileDescriptor oldQuickLook(old->keptQuickLook.empty()
                                      ? -1
                                      : ::openat(oldRoot.get(), "QuickLook",
                                                 O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
      if (!old->keptQuickLook.empty() && oldQuickLook.get() < 0)
        fail(errno);
      const auto keep = [&](int from, int to, const QString& item, const QString& shown) {
        const int error = keepItem(from, to, item);
        if (error && cannotKeep(error))
          throw PackageTargetError(PackageTargetError::Case::foreignItem, chosen, shown);
        if (error)
          fail(error);
      };
      for (const QString& item : old->keptTop)
        keep(oldRoot.get(), root.get(), item, item);
      for (const QString& item : old->keptQuickLook)
        keep(oldQuickLook.get(), quickLook.get(), item, QStringLiteral("QuickLook/") + item);
      for (const auto& [folder, mode] :
           {std::pair{images.get(), old->imagesMode},
            std::pair{quickLook.get(), old->quickLookMode}, std::pair{root.get(), old->rootMode}}) {
        if (folder >= 0 && mode && ::fchmod(folder, *mode) != 0)
          fail(errno);
      }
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
        if (isUnsupported(error))
          error = renameIn(parent.get(), temporary, name) == 0 ? 0 : errno;
        // Another program took the name since it was found free.
        if (error == EEXIST || error == ENOTEMPTY)
          throw PackageTargetError(PackageTargetError::Case::exists, chosen);
        if (error)
          fail(error);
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
      // The copy is stamped with the digest of the package taking its
      // place, so a later save tells it is that package's previous version;
      // a long name's spelling is recorded beside it.
      PackageSiblingName asideName =
          PackageSiblingName::fresh(PackageSiblingName::Kind::aside, location.key);
      PackageSiblingName stamped = asideName;
      stamped.random = PackageSiblingName::stampOf(
          writtenDigest.isEmpty() ? digestOfEntries(entries) : writtenDigest);
      if (!statusOf(parent.get(), stamped.text()))
        asideName = stamped;
      const QString aside = asideName.text();
      // Where other copies wait, this one is put back before them by the
      // order its record keeps: a record that cannot be written fails the
      // save before anything moves.
      const std::vector<MovedAside> waiting = asidesOf(parent.get(), location);
      const quint64 order = waiting.empty() ? 0 : waiting.front().order + 1;
      error = recordAside(parent.get(), asideName, name, order);
      if (error && order > 0)
        fail(error);
      PackageSiblingName recordName = asideName;
      recordName.kind = PackageSiblingName::Kind::spelling;
      const QByteArray record = encoded(recordName.text());
      // The package back at its name needs no record.
      const auto putBack = [&] {
        if (renameIn(parent.get(), aside, name) == 0)
          ::unlinkat(parent.get(), record.constData(), 0);
      };
      error = fault(PackageWriteStep::moveAside);
      if (!error && renameIn(parent.get(), name, aside) != 0)
        error = errno;
      if (error) {
        ::unlinkat(parent.get(), record.constData(), 0);
        fail(error);
      }
      if (!sameEntry(statusOf(parent.get(), aside), checked)) {
        putBack();
        fail(EBUSY);
      }
      error = fault(PackageWriteStep::moveIn);
      if (!error && renameIn(parent.get(), temporary, name) != 0)
        error = errno;
      if (error) {
        putBack();
        fail(error);
      }
      // The moved-aside package is old from here on: it leaves the name
      // that marks it restorable before any of it is removed, or stays for
      // the next write to remove.
      temporary.clear();
      const QString retired =
          PackageSiblingName::fresh(PackageSiblingName::Kind::temporary, location.key).text();
      if (fault(PackageWriteStep::retireOld) == 0 && renameIn(parent.get(), aside, retired) == 0) {
        temporary = retired;
        ::unlinkat(parent.get(), record.constData(), 0);
      }
    }
    error = fault(PackageWriteStep::syncParent);
    if (!error && ::fsync(parent.get()) != 0)
      error = errno;
    // The new package is in place. The old tree goes only once the swap is
    // known to be on the disk; otherwise it stays, under a name of this
    // process, for a later save to remove after its own sync.
    if (!error && !temporary.isEmpty() && fault(PackageWriteStep::removeOld) == 0)
      removeTree(parent.get(), encoded(temporary));
    temporary.clear();
    // The complete package that stood at the name is replaced: the copies
    // interrupted saves moved aside from it are older still. A copy of
    // anything else stays, and the user learns where.
    if (!error && target == PackageLocation::Target::package)
      removeLeftovers(parent.get(), location, replacedDigest);
    if (keptAsideName) {
      const std::vector<std::pair<QString, PackageSiblingName>> kept =
          movedAside(parent.get(), location);
      *keptAsideName = kept.empty() ? QString() : kept.front().first;
      // Saved through a link while a copy waits at the link's own name.
      if (kept.empty() && location.throughLink) {
        if (const std::optional<KeptCopy> atLink = keptAtChosenName(location, faults_))
          *keptAsideName = atLink->aside;
      }
    }
    if (error) {
      if (!unsynced)
        throw PackageUnsyncedError(chosen, error);
      unsynced->emplace(chosen, error);
    }
    return written;
  } catch (...) {
    if (!temporary.isEmpty() &&
        PackageSiblingName::parse(temporary)->kind == PackageSiblingName::Kind::temporary)
      removeTree(parent.get(), encoded(temporary));
    throw;
  }
}

} // namespace velmora
