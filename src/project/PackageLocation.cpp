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
#include <mutex>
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

namespace {

std::mutex viewMutex;

PackageLocation::View& currentView() {
  static PackageLocation::View view;
  return view;
}

} // namespace

void PackageLocation::setView(View view) {
  const std::lock_guard hold(viewMutex);
  currentView() = std::move(view);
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
  const std::lock_guard hold(viewMutex);
  location.lookUp = currentView().lookUp;
  location.list = currentView().list;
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

/// `name` with the letters that fold to several (ß, ﬁ) in their full
/// folding ("ss", "fi"); empty when it has none.
static QString withFullFolding(const QString& name) {
  QString folded;
  bool expanded = false;
  for (const uint point : name.toUcs4()) {
    const QString expansion = PackageSiblingName::expandedFolding(point);
    expanded = expanded || !expansion.isEmpty();
    if (!expansion.isEmpty()) {
      folded += expansion;
    } else {
      const char32_t c = point;
      folded += QString::fromUcs4(&c, 1);
    }
  }
  return expanded ? folded : QString();
}

/// The letters of `name` that fold to several, each once.
static QList<uint> expandingLetters(const QString& name) {
  QList<uint> letters;
  for (const uint c : name.toUcs4()) {
    if (!PackageSiblingName::expandedFolding(c).isEmpty() && !letters.contains(c))
      letters.append(c);
  }
  return letters;
}

/// What the folder answers about two spellings of a name.
enum class Answer { separate, oneEntry, unknown };

/// Whether `name` and `other`, another spelling of it, are one entry of
/// `folder`, told by what the folder answers for `other`, never by inode
/// numbers alone: FUSE views of FAT and exFAT give each spelling a number of
/// its own. The same inode is one entry. Otherwise the listing decides: a
/// folding volume lists its one entry under one spelling, a folder that
/// compares names exactly lists two entries (two files, or two empty
/// folders, alike in all else) side by side. The attributes such a view
/// reports for a spelling may be those it kept from before another process
/// changed the entry (exfat-fuse keeps them for a second), so they tell only
/// where the listing holds neither spelling (a name listed in another
/// normal form): the same kind, size, mode, link count and times are one
/// entry. A lookup that fails for another reason than the name's absence (a
/// spelling too long, say) answers nothing.
static Answer foldsCaseOf(int folder, const QString& name, const QString& other,
                          const PackageLocation& location) {
  const PackageLocation::LookUp& lookUp = location.lookUp;
  if (other.isEmpty() || other == name)
    return Answer::separate;
  struct stat spelled {};
  struct stat found {};
  if (lookUp(folder, QFile::encodeName(name), spelled) != 0)
    return Answer::unknown;
  if (lookUp(folder, QFile::encodeName(other), found) != 0)
    return errno == ENOENT ? Answer::separate : Answer::unknown;
  if (spelled.st_dev != found.st_dev)
    return Answer::separate;
  if (spelled.st_ino == found.st_ino)
    return Answer::oneEntry;
  const QStringList entries = location.list(folder);
  const bool listsName = entries.contains(name);
  const bool listsOther = entries.contains(other);
  if (listsName || listsOther)
    return listsName && listsOther ? Answer::separate : Answer::oneEntry;
  const auto sameTime = [](const timespec& a, const timespec& b) {
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
  };
  if (spelled.st_mode != found.st_mode || spelled.st_size != found.st_size ||
      spelled.st_nlink != found.st_nlink || !sameTime(spelled.st_mtim, found.st_mtim) ||
      !sameTime(spelled.st_ctim, found.st_ctim))
    return Answer::separate;
  return Answer::oneEntry;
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

/// Asks the folder about a file of this program's own naming that it makes
/// with `letters` in its name and removes: whether it is one entry with its
/// spelling `variant` gives. Unknown when it cannot be made.
static Answer askProbe(int folder, const QList<uint>& letters,
                       const std::function<QString(const QString&)>& variant,
                       const PackageLocation& location) {
  const QString probe =
      PackageSiblingName::fresh(
          PackageSiblingName::Kind::temporary,
          QString::fromUcs4(reinterpret_cast<const char32_t*>(letters.constData()), letters.size()))
          .text();
  const QByteArray encodedProbe = QFile::encodeName(probe);
  const int made =
      ::openat(folder, encodedProbe.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (made < 0)
    return Answer::unknown;
  ::close(made);
  const Answer answer = foldsCaseOf(folder, probe, variant(probe), location);
  ::unlinkat(folder, encodedProbe.constData(), 0);
  return answer;
}

/// Whether the folder, folding ASCII letters, folds the case of the other
/// letters of the package's name too, asked of an entry that has them: the
/// lock file (named by the name when it fits) or the package, else a probe.
static Answer foldsOtherLetters(int folder, const QString& lock, const PackageLocation& location) {
  const auto swapped = [](const QString& name) { return withCaseSwapped(name, true); };
  for (const QString& probe : {lock, location.name}) {
    if (!swapped(probe).isEmpty() && exists(folder, probe))
      return foldsCaseOf(folder, probe, swapped(probe), location);
  }
  // Neither has them (a long name's lock file, a name left empty): a file
  // of this program's own naming that has a few of them is asked.
  QList<uint> letters;
  for (const uint c : location.name.toUcs4()) {
    if (isCasedBeyondAscii(c) && !letters.contains(c) && letters.size() < probeLetters)
      letters.append(c);
  }
  return askProbe(folder, letters, swapped, location);
}

/// Whether telling full folding from the folding already learnt matters
/// for the package: its name has letters that fold to several, or the
/// folder lists an entry or a sibling of a name that folds fully to its own
/// but is no spelling of it otherwise. Such letters of those names are
/// added to `letters`.
static bool mayFoldFully(int folder, const PackageLocation& location, QList<uint>& letters) {
  letters = expandingLetters(location.name);
  const QString folded = PackageSiblingName::folded(location.name);
  const QString foldedKey = PackageSiblingName::keyPart(location.key, 1);
  bool found = false;
  for (const QString& entry : location.list(folder)) {
    const std::optional<PackageSiblingName> sibling = PackageSiblingName::parse(entry);
    const QString name = sibling ? sibling->key : entry;
    const bool hashed = name.startsWith(u'~');
    if (!hashed &&
        (PackageSiblingName::folded(name) != folded || location.sameName(name, location.name)))
      continue;
    if (hashed &&
        (PackageSiblingName::keyPart(name, 1) != foldedKey || location.sameKey(name, location.key)))
      continue;
    found = true;
    for (const uint c : expandingLetters(name)) {
      if (!letters.contains(c))
        letters.append(c);
    }
  }
  // A long name's sibling shows none of its letters.
  if (found && letters.isEmpty())
    letters.append(U'ß');
  return !letters.isEmpty();
}

void PackageLocation::learnFolding(int folder) {
  if (folding != Folding::none)
    return;
  // Folding is told with ASCII letters, which every folding volume folds:
  // the lock name always has some, and a volume that folds only those would
  // find none of the others again.
  const QString lock = PackageSiblingName::lockName(key);
  const auto asciiSwapped = [](const QString& name) { return withCaseSwapped(name, false); };
  bool folds = false;
  if (exists(folder, lock)) {
    folds = foldsCaseOf(folder, lock, asciiSwapped(lock), *this) == Answer::oneEntry;
  } else {
    for (const QString& entry : list(folder)) {
      if (!asciiSwapped(entry).isEmpty()) {
        folds = foldsCaseOf(folder, entry, asciiSwapped(entry), *this) == Answer::oneEntry;
        break;
      }
    }
  }
  if (!folds)
    return;
  folding = Folding::ascii;
  // Whether the other letters of this name fold too. A question the folder
  // cannot answer counts as folding, so a name differing in their case is
  // asked about rather than written beside the package.
  if (!withCaseSwapped(name, true).isEmpty()) {
    if (foldsOtherLetters(folder, lock, *this) == Answer::separate)
      return;
    folding = Folding::all;
  }
  // Whether letters that fold to several fold so ("straße" is "STRASSE"),
  // asked where it matters, of the package when its name has them, else of
  // a probe named with them; again a question the folder cannot answer
  // counts as folding.
  QList<uint> letters;
  if (!mayFoldFully(folder, *this, letters))
    return;
  const QString fullyFolded = withFullFolding(name);
  const Answer full = !fullyFolded.isEmpty() && exists(folder, name)
                          ? foldsCaseOf(folder, name, fullyFolded, *this)
                          : askProbe(folder, letters.mid(0, probeLetters), withFullFolding, *this);
  if (full != Answer::separate)
    folding = Folding::full;
}

bool PackageLocation::sameName(const QString& a, const QString& b) const {
  switch (folding) {
  case Folding::none:
    return a == b;
  case Folding::ascii:
    return a == b || asciiFolded(a) == asciiFolded(b);
  case Folding::all:
    return a == b || a.toCaseFolded() == b.toCaseFolded();
  case Folding::full:
    return a == b || PackageSiblingName::folded(a) == PackageSiblingName::folded(b);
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
  const int parts = folding == Folding::all || folding == Folding::full ? 1
                    : folding == Folding::ascii                         ? 2
                                                                        : 3;
  return PackageSiblingName::keyPart(a, parts) == PackageSiblingName::keyPart(b, parts);
}

QString PackageLocation::entryIn(int folder) const {
  if (folding == Folding::none || !isPlainName(name))
    return name;
  // Found as it is spelled is not enough: a view that gives each spelling a
  // node of its own finds every spelling, and only the listed one is the
  // entry the folder keeps.
  const QStringList entries = list(folder);
  if (entries.contains(name))
    return name;
  for (const QString& entry : entries) {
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
