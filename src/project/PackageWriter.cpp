#include "project/PackageWriter.h"

#include "project/PackageFileError.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace velmora {

namespace {

[[noreturn]] void fail(const QString& path, int error) {
  throw PackageFileError(FileError::Case::write, path, error);
}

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

bool isUnsupported(int error) {
  return error == EINVAL || error == ENOSYS || error == EOPNOTSUPP || error == ENOTTY;
}

bool exists(int dir, const QString& name) {
  struct stat status {};
  return ::fstatat(dir, encoded(name).constData(), &status, AT_SYMLINK_NOFOLLOW) == 0;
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

QString randomSuffix() {
  static constexpr char letters[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  QString suffix;
  for (int i = 0; i < 6; ++i)
    suffix.append(QLatin1Char(letters[QRandomGenerator::global()->bounded(62)]));
  return suffix;
}

bool isSuffix(QStringView text) {
  if (text.size() != 6)
    return false;
  for (QChar c : text) {
    if (!(c.isDigit() || (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z')))
      return false;
  }
  return true;
}

/// The names in `dir` of earlier temporary trees (".<name>.XXXXXX") and of
/// moved-aside packages (".<name>.old-XXXXXX").
void findLeftovers(int dir, const QString& name, std::vector<QString>& temporaries,
                   std::vector<QString>& asides) {
  const int fd = ::openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0)
    return;
  DIR* listing = ::fdopendir(fd);
  if (!listing) {
    ::close(fd);
    return;
  }
  const QString prefix = QLatin1Char('.') + name + QLatin1Char('.');
  while (const dirent* entry = ::readdir(listing)) {
    const QString child = QFile::decodeName(entry->d_name);
    if (!child.startsWith(prefix))
      continue;
    const QStringView rest = QStringView(child).mid(prefix.size());
    if (isSuffix(rest))
      temporaries.push_back(child);
    else if (rest.startsWith(u"old-") && isSuffix(rest.mid(4)))
      asides.push_back(child);
  }
  ::closedir(listing);
}

/// The place the package really lives: the end of a chain of symbolic links.
QString resolvedPackagePath(const QString& packagePath) {
  QFileInfo info(packagePath);
  for (int hop = 0; hop < 40 && info.isSymLink(); ++hop)
    info = QFileInfo(info.symLinkTarget());
  return info.absoluteFilePath();
}

} // namespace

std::vector<WrittenFile> PackageWriter::write(const QString& packagePath,
                                              const std::vector<PackageEntry>& entries) const {
  const QString target = resolvedPackagePath(packagePath);
  const QFileInfo targetInfo(target);
  const QString parentPath = targetInfo.absolutePath();
  const QString name = targetInfo.fileName();
  Descriptor parent(::open(encoded(parentPath).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (parent.get() < 0)
    fail(parentPath, errno);

  std::vector<QString> temporaries;
  std::vector<QString> asides;
  findLeftovers(parent.get(), name, temporaries, asides);
  if (!exists(parent.get(), name) && !asides.empty()) {
    // An earlier write was stopped while its package stood aside: put it back.
    if (renameAt2(parent.get(), asides.front(), parent.get(), name, RENAME_NOREPLACE) == 0)
      asides.erase(asides.begin());
  }
  for (const QString& leftover : temporaries)
    removeTree(parent.get(), encoded(leftover));
  if (exists(parent.get(), name)) {
    for (const QString& leftover : asides)
      removeTree(parent.get(), encoded(leftover));
  }

  // A fresh sibling folder for the new tree.
  QString temporary;
  for (int attempt = 0;; ++attempt) {
    temporary = QLatin1Char('.') + name + QLatin1Char('.') + randomSuffix();
    int error = fault(PackageWriteStep::createFolder);
    if (!error && ::mkdirat(parent.get(), encoded(temporary).constData(), 0777) != 0)
      error = errno;
    if (!error)
      break;
    if (error != EEXIST || attempt > 100)
      fail(parentPath + QLatin1Char('/') + temporary, error);
  }
  const QString temporaryPath = parentPath + QLatin1Char('/') + temporary;
  try {
    Descriptor root(::openat(parent.get(), encoded(temporary).constData(),
                             O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (root.get() < 0)
      fail(temporaryPath, errno);
    const auto makeFolder = [&](const QString& folder) {
      int error = fault(PackageWriteStep::createFolder);
      if (!error && ::mkdirat(root.get(), encoded(folder).constData(), 0777) != 0)
        error = errno;
      if (error)
        fail(temporaryPath + QLatin1Char('/') + folder, error);
      const int fd = ::openat(root.get(), encoded(folder).constData(),
                              O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      if (fd < 0)
        fail(temporaryPath + QLatin1Char('/') + folder, errno);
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
      const QString path = temporaryPath + QLatin1Char('/') +
                           (entry.folder.isEmpty() ? QString() : entry.folder + QLatin1Char('/')) +
                           entry.name;
      int error = fault(PackageWriteStep::createFile);
      const int raw = error ? -1
                            : ::openat(folder, encoded(entry.name).constData(),
                                       O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
      if (!error && raw < 0)
        error = errno;
      if (error)
        fail(path, error);
      Descriptor file(raw);
      qsizetype done = 0;
      while (done < entry.bytes.size()) {
        error = fault(PackageWriteStep::writeFile);
        if (error)
          fail(path, error);
        const ssize_t n = ::write(file.get(), entry.bytes.constData() + done,
                                  std::size_t(entry.bytes.size() - done));
        if (n < 0 && errno == EINTR)
          continue;
        if (n < 0)
          fail(path, errno);
        done += n;
      }
      error = fault(PackageWriteStep::syncFile);
      if (!error && ::fsync(file.get()) != 0)
        error = errno;
      if (error)
        fail(path, error);
      WrittenFile& stamped = written[index++];
      if (!FileStamp::take(file.get(), stamped.stamp, stamped.settled))
        fail(path, errno);
    }
    for (int folder : {images.get(), quickLook.get(), root.get()}) {
      if (folder < 0)
        continue;
      int error = fault(PackageWriteStep::syncFolder);
      if (!error && ::fsync(folder) != 0)
        error = errno;
      if (error)
        fail(temporaryPath, error);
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
    const QString packageFile = parentPath + QLatin1Char('/') + name;
    int error = fault(PackageWriteStep::swap);
    if (error)
      fail(packageFile, error);
    if (!exists(parent.get(), name)) {
      if (renameAt2(parent.get(), temporary, parent.get(), name, RENAME_NOREPLACE) != 0) {
        error = errno;
        if (!isUnsupported(error) || ::renameat(parent.get(), encoded(temporary).constData(),
                                                parent.get(), encoded(name).constData()) != 0)
          fail(packageFile, isUnsupported(error) ? errno : error);
      }
      temporary.clear();
    } else if (!forceMoveAside &&
               renameAt2(parent.get(), temporary, parent.get(), name, RENAME_EXCHANGE) == 0) {
      // `temporary` now names the old tree.
    } else {
      error = errno;
      if (!forceMoveAside && !isUnsupported(error))
        fail(packageFile, error);
      // No exchange here: move the old package aside, then the new one in.
      const QString aside = QLatin1Char('.') + name + QStringLiteral(".old-") + randomSuffix();
      if (::renameat(parent.get(), encoded(name).constData(), parent.get(),
                     encoded(aside).constData()) != 0)
        fail(packageFile, errno);
      if (::renameat(parent.get(), encoded(temporary).constData(), parent.get(),
                     encoded(name).constData()) != 0) {
        error = errno;
        ::renameat(parent.get(), encoded(aside).constData(), parent.get(),
                   encoded(name).constData());
        fail(packageFile, error);
      }
      temporary = aside;
    }
    error = fault(PackageWriteStep::syncParent);
    if (!error && ::fsync(parent.get()) != 0)
      error = errno;
    // The new package is in place; a failed sync of the parent is still
    // reported, the old tree is removed either way.
    if (!temporary.isEmpty())
      removeTree(parent.get(), encoded(temporary));
    if (error)
      fail(parentPath, error);
    return written;
  } catch (...) {
    if (!temporary.isEmpty() && temporary.startsWith(QLatin1Char('.') + name + QLatin1Char('.')) &&
        isSuffix(QStringView(temporary).mid(name.size() + 2)))
      removeTree(parent.get(), encoded(temporary));
    throw;
  }
}

} // namespace velmora
