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
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace velmora {

namespace {

constexpr int maxLinkHops = 40;
/// How many distinct letters a folding probe is named with: a few tell how
/// the volume folds, and keep its name far below any length limit.
constexpr qsizetype probeLetters = 4;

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
/// format (1), none (0) or one too large to be checked (2); -1 with `error`
/// set when that cannot be read for a reason other than its absence or its
/// kind.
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
  if (!S_ISREG(status.st_mode) || status.st_size <= 0)
    return 0;
  if (status.st_size > manifestByteLimit)
    return 2;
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

int PackageLocation::lookUpEntry(int folder, const QByteArray& name, struct stat& status) {
  return ::fstatat(folder, name.constData(), &status, AT_SYMLINK_NOFOLLOW);
}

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
    if (hop == 0) {
      location.chosenFolderPath = realFolder;
      location.chosenName = name;
    }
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

/// Whether `c` is a letter outside ASCII that has another case. Letters
/// beyond the Basic Multilingual Plane (Deseret, Osage, Adlam, …) count as
/// any other: names are looked at by code point.
static bool isCasedBeyondAscii(char32_t c) {
  return c > 0x7f && QChar::isLetter(c) && QChar::toUpper(c) != QChar::toLower(c);
}

static bool isAsciiLetter(char32_t c) {
  return (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z');
}

/// `name` with the case of its ASCII letters swapped (`beyondAscii` false)
/// or of its other letters (true); empty when it has none of those.
static QString withCaseSwapped(const QString& name, bool beyondAscii) {
  QList<uint> points = name.toUcs4();
  for (uint& point : points) {
    const char32_t c = point;
    if (beyondAscii ? isCasedBeyondAscii(c) : isAsciiLetter(c))
      point = QChar::isUpper(c) ? QChar::toLower(c) : QChar::toUpper(c);
  }
  const QString swapped =
      QString::fromUcs4(reinterpret_cast<const char32_t*>(points.constData()), points.size());
  return swapped == name ? QString() : swapped;
}

/// The names in the folder open as `folder`, without "." and "..".
QStringList PackageLocation::listEntries(int folder) {
  QStringList names;
  const int fd = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  DIR* stream = fd < 0 ? nullptr : ::fdopendir(fd);
  if (!stream) {
    if (fd >= 0)
      ::close(fd);
    return names;
  }
  while (const dirent* entry = ::readdir(stream)) {
    const QByteArray name(entry->d_name);
    if (name != "." && name != "..")
      names.append(QFile::decodeName(name));
  }
  ::closedir(stream);
  return names;
}

/// What the folder answers about two spellings of a name.
enum class Answer { separate, oneEntry, unknown };

/// Whether `name` and its form with the case of its ASCII letters (or its
/// other letters) swapped are one entry of `folder`, told by what the folder
/// answers for the other spelling, never by inode numbers alone: FUSE views
/// of FAT and exFAT give each spelling a number of its own. The other
/// spelling is one entry with `name` when it is found as the same kind of
/// item with the same size, mode, link count and times, unless the listing
/// holds it as an entry of its own beside `name` (two files, or two empty
/// folders, of a folder that compares names exactly), whatever their link
/// count. A lookup that fails for another reason than the name's absence
/// (a spelling too long, say) answers nothing.
static Answer foldsCaseOf(int folder, const QString& name, bool beyondAscii,
                          const PackageLocation& location) {
  const PackageLocation::LookUp& lookUp = location.lookUp;
  const QString swapped = withCaseSwapped(name, beyondAscii);
  if (swapped.isEmpty())
    return Answer::separate;
  struct stat spelled {};
  struct stat other {};
  if (lookUp(folder, QFile::encodeName(name), spelled) != 0)
    return Answer::unknown;
  if (lookUp(folder, QFile::encodeName(swapped), other) != 0)
    return errno == ENOENT ? Answer::separate : Answer::unknown;
  if (spelled.st_dev != other.st_dev)
    return Answer::separate;
  if (spelled.st_ino == other.st_ino)
    return Answer::oneEntry;
  const auto sameTime = [](const timespec& a, const timespec& b) {
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
  };
  if (spelled.st_mode != other.st_mode || spelled.st_size != other.st_size ||
      spelled.st_nlink != other.st_nlink || !sameTime(spelled.st_mtim, other.st_mtim) ||
      !sameTime(spelled.st_ctim, other.st_ctim))
    return Answer::separate;
  const QStringList entries = location.list(folder);
  return entries.contains(name) && entries.contains(swapped) ? Answer::separate : Answer::oneEntry;
}

static bool exists(int folder, const QString& name) {
  struct stat status {};
  return ::fstatat(folder, QFile::encodeName(name).constData(), &status, AT_SYMLINK_NOFOLLOW) == 0;
}

/// `name` with its ASCII letters in lower case, other letters as they are.
static QString asciiFolded(QString name) {
  for (QChar& c : name) {
    if (c >= u'A' && c <= u'Z')
      c = QChar(c.unicode() + (u'a' - u'A'));
  }
  return name;
}

void PackageLocation::learnFolding(int folder) {
  if (folding != Folding::none)
    return;
  // Folding is told with ASCII letters, which every folding volume folds:
  // the lock name always has some, and a volume that folds only those would
  // find none of the others again.
  const QString lock = PackageSiblingName::lockName(key);
  bool folds = false;
  if (exists(folder, lock)) {
    folds = foldsCaseOf(folder, lock, false, *this) == Answer::oneEntry;
  } else {
    for (const QString& entry : list(folder)) {
      if (!withCaseSwapped(entry, false).isEmpty()) {
        folds = foldsCaseOf(folder, entry, false, *this) == Answer::oneEntry;
        break;
      }
    }
  }
  if (!folds)
    return;
  folding = Folding::ascii;
  // Whether the other letters of this name fold too, asked of an entry that
  // has them: the lock file (named by the name when it fits) or the package.
  // A question the folder cannot answer counts as folding.
  if (withCaseSwapped(name, true).isEmpty())
    return;
  for (const QString& probe : {lock, name}) {
    if (!withCaseSwapped(probe, true).isEmpty() && exists(folder, probe)) {
      if (foldsCaseOf(folder, probe, true, *this) != Answer::separate)
        folding = Folding::all;
      return;
    }
  }
  // Neither has them (a long name's lock file, a name left empty): a file
  // of this program's own naming that has a few of them is made, asked and
  // removed. A probe that cannot be made answers nothing: the other letters
  // are then taken to fold, so a name differing in their case is asked
  // about rather than written beside the package.
  QList<uint> letters;
  for (const uint c : name.toUcs4()) {
    if (isCasedBeyondAscii(c) && !letters.contains(c) && letters.size() < probeLetters)
      letters.append(c);
  }
  const QString probe =
      PackageSiblingName::fresh(
          PackageSiblingName::Kind::temporary,
          QString::fromUcs4(reinterpret_cast<const char32_t*>(letters.constData()), letters.size()))
          .text();
  const QByteArray encodedProbe = QFile::encodeName(probe);
  const int made =
      ::openat(folder, encodedProbe.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (made < 0) {
    folding = Folding::all;
    return;
  }
  ::close(made);
  if (foldsCaseOf(folder, probe, true, *this) != Answer::separate)
    folding = Folding::all;
  ::unlinkat(folder, encodedProbe.constData(), 0);
}

bool PackageLocation::sameName(const QString& a, const QString& b) const {
  switch (folding) {
  case Folding::none:
    return a == b;
  case Folding::ascii:
    return a == b || asciiFolded(a) == asciiFolded(b);
  case Folding::all:
    return a == b || a.toCaseFolded() == b.toCaseFolded();
  }
  return a == b;
}

bool PackageLocation::sameKey(const QString& a, const QString& b) const {
  const bool hashedA = a.startsWith(QLatin1Char('~'));
  if (hashedA != b.startsWith(QLatin1Char('~')))
    return false;
  if (!hashedA)
    return sameName(a, b);
  // The key of a long name holds its digests folded each way.
  const int parts = folding == Folding::all ? 1 : folding == Folding::ascii ? 2 : 3;
  return PackageSiblingName::keyPart(a, parts) == PackageSiblingName::keyPart(b, parts);
}

QString PackageLocation::entryIn(int folder) const {
  struct stat status {};
  if (folding == Folding::none || !isPlainName(name) ||
      ::fstatat(folder, QFile::encodeName(name).constData(), &status, AT_SYMLINK_NOFOLLOW) == 0)
    return name;
  for (const QString& entry : list(folder)) {
    if (sameName(entry, name))
      return entry;
  }
  return name;
}

PackageLocation::Target PackageLocation::targetIn(int folder, const PackageFaultHook& faults,
                                                  FileError::Case errorCase) const {
  if (!isPlainName(name))
    return Target::folder;
  const QByteArray encoded = QFile::encodeName(name);
  struct stat status {};
  if (::fstatat(folder, encoded.constData(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
    if (errno == ENOENT)
      return Target::nothing;
    throw PackageFileError(errorCase, chosenPath, errno);
  }
  if (!S_ISDIR(status.st_mode))
    return Target::file;
  const int fd =
      ::openat(folder, encoded.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  // Removed since it was looked at: nothing stands there now.
  if (fd < 0 && errno == ENOENT)
    return Target::nothing;
  if (fd < 0)
    throw PackageFileError(errorCase, chosenPath, errno);
  FileDescriptor package(fd);
  int error = 0;
  const int holds = holdsManifest(fd, error, faults);
  if (holds < 0)
    throw PackageFileError(errorCase, chosenPath, error);
  // No manifest because the folder itself has gone (deleted, or moved off
  // the name) since it was opened: say so, not that it is no project.
  if (holds == 0 && error == ENOENT) {
    struct stat opened {};
    struct stat named {};
    if (::fstat(fd, &opened) != 0 || opened.st_nlink == 0 ||
        ::fstatat(folder, encoded.constData(), &named, AT_SYMLINK_NOFOLLOW) != 0 ||
        named.st_dev != opened.st_dev || named.st_ino != opened.st_ino)
      throw errorCase == FileError::Case::write ? PackageFileError::vanished(chosenPath)
                                                : PackageFileError(errorCase, chosenPath, ENOENT);
  }
  return holds == 2 ? Target::oversized : holds ? Target::package : Target::folder;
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
  case Target::oversized:
    throw PackageTargetError(Case::oversizedManifest, chosenPath);
  }
}

} // namespace velmora
