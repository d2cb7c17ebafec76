#include "io/cmyk/CMYKProfile.h"

#include "io/cmyk/CMYKError.h"
#include "io/import/FileNameOrder.h"
#include "io/import/ImageSource.h"
#include "platform/FileError.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QSettings>

#include <algorithm>
#include <fcntl.h>
#include <map>
#include <new>
#include <sys/stat.h>
#include <unistd.h>

namespace velmora {

namespace {

// ---- Files ----

bool isProfileFileName(const QFileInfo& file) {
  const QString extension = file.suffix().toLower();
  return extension == QLatin1String("icc") || extension == QLatin1String("icm");
}

/// The profile files of `folder` (and, when asked, of its sub-folders at any
/// depth, without following links to folders), in a fixed order. A folder that
/// cannot be listed gives none.
QStringList profileFilesIn(const QString& folder, bool withSubfolders) {
  if (folder.isEmpty())
    return {};
  QStringList paths;
  QDirIterator it(folder, QDir::Files | QDir::Hidden,
                  withSubfolders ? QDirIterator::Subdirectories : QDirIterator::NoIteratorFlags);
  while (it.hasNext()) {
    it.next();
    if (isProfileFileName(it.fileInfo()))
      paths.append(it.filePath());
  }
  paths.sort();
  return paths;
}

/// The whole file when it is a regular file (or a link to one) no larger than
/// a profile may be; none otherwise. Reads at most one byte more than that.
std::optional<QByteArray> readProfileFile(const QString& path) {
  const QFileInfo info(path);
  if (!info.isFile() || info.size() > CMYKColorSpace::maxICCBytes)
    return std::nullopt;
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly))
    return std::nullopt;
  // Asks for the size the file has (and a byte more, to see it did not grow):
  // a read of the largest size allowed would set that much memory aside for
  // every profile listed.
  QByteArray data = file.read(std::min<qint64>(file.size(), CMYKColorSpace::maxICCBytes) + 1);
  if (data.size() > CMYKColorSpace::maxICCBytes || data.size() > file.size() ||
      file.error() != QFileDevice::NoError)
    return std::nullopt;
  return data;
}

bool writeAtomically(const QString& path, const QByteArray& data) {
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly))
    return false;
  if (file.write(data) != data.size()) {
    file.cancelWriting();
    return false;
  }
  return file.commit();
}

QString samePath(const QString& path) {
  return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

/// The profile files that `available` would list, by the name each would be
/// listed under (a later folder's file wins), without reading any.
std::map<QString, QString> listedProfilePaths(const CMYKProfileLocations& at) {
  const QString generic =
      at.genericProfileFile.isEmpty() ? QString() : samePath(at.genericProfileFile);
  std::map<QString, QString> byName;
  const auto scan = [&](const QString& folder, bool withSubfolders) {
    for (const QString& path : profileFilesIn(folder, withSubfolders))
      byName.insert_or_assign(!generic.isEmpty() && samePath(path) == generic
                                  ? QString::fromLatin1(CMYKProfile::genericName)
                                  : QFileInfo(path).completeBaseName(),
                              path);
  };
  for (const CMYKProfileLocations::Folder& folder : at.installedFolders)
    scan(folder.path, folder.withSubfolders);
  scan(at.userFolder, false);
  return byName;
}

/// The settings key listing the profiles adopted from imported pictures,
/// oldest first: each entry is the SHA-256 in hex of the bytes written, "/"
/// and the file name in the program's folder.
constexpr const char* adoptedKey = "cmykAdoptedProfiles";
/// The most adopted profiles the program's folder keeps; the oldest go first.
constexpr qsizetype maxAdoptedProfiles = 16;

// ---- Defaults ----

std::unique_ptr<QSettings> openSettings(const CMYKProfileLocations& at) {
  if (at.settingsFile.isEmpty())
    return std::make_unique<QSettings>();
  return std::make_unique<QSettings>(at.settingsFile, QSettings::IniFormat);
}

/// The stored profile name; a value that is not a string reads as absent.
std::optional<QString> storedName(const CMYKProfileLocations& at) {
  const QVariant value = openSettings(at)->value(QLatin1String(CMYKProfile::defaultsKey));
  if (value.typeId() != QMetaType::QString)
    return std::nullopt;
  return value.toString();
}

void storeName(const CMYKProfileLocations& at, const QString& name) {
  openSettings(at)->setValue(QLatin1String(CMYKProfile::defaultsKey), name);
}

// ---- Names ----

bool isDroppedCharacter(QChar c) {
  switch (c.category()) {
  case QChar::Other_Format:
  case QChar::Other_Surrogate: // only unpaired halves reach here
    return true;
  default:
    return false;
  }
}

bool isSpacedCharacter(QChar c) {
  switch (c.category()) {
  case QChar::Other_Control:
  case QChar::Separator_Line:
  case QChar::Separator_Paragraph:
    return true;
  default:
    return false;
  }
}

/// `text` cut to at most `length` code units without splitting a pair.
QString cutTo(const QString& text, qsizetype length) {
  if (text.size() <= length)
    return text;
  if (text[length - 1].isHighSurrogate())
    --length;
  return text.left(length);
}

/// Names sort like file names (compareFileNames).
void sortByName(std::vector<CMYKProfile>& profiles) {
  std::sort(profiles.begin(), profiles.end(), [](const CMYKProfile& a, const CMYKProfile& b) {
    return compareFileNames(a.name(), b.name()) < 0;
  });
}

bool isNameTaken(const std::map<QString, QString>& listed, const QString& name) {
  return name == QLatin1String(CMYKProfile::genericName) || listed.count(name) != 0;
}

/// `name` when no listed profile has it, else `name` with a short digest of
/// `data`, numbered on when even that is taken.
QString uniqueName(const std::map<QString, QString>& listed, const QString& name,
                   const QByteArray& data) {
  if (!isNameTaken(listed, name))
    return name;
  const QString digest = QString::fromLatin1(
      QCryptographicHash::hash(data, QCryptographicHash::Sha256).toHex().left(8));
  const QString withDigest = name + QStringLiteral(" (") + digest + QLatin1Char(')');
  QString candidate = withDigest;
  for (int n = 2; isNameTaken(listed, candidate); ++n)
    candidate = withDigest + QLatin1Char(' ') + QString::number(n);
  return candidate;
}

QString fileNameFor(const QString& name) {
  QString fileName = name;
  fileName.replace(QLatin1Char('/'), QLatin1Char('-'));
  return fileName + QStringLiteral(".icc");
}

// ---- Adopted files ----

QString digestOf(const QByteArray& data) {
  return QString::fromLatin1(QCryptographicHash::hash(data, QCryptographicHash::Sha256).toHex());
}

/// The entry of the adopted list for a file this program wrote.
QString adoptedEntry(const QString& fileName, const QByteArray& data) {
  return digestOf(data) + QLatin1Char('/') + fileName;
}

/// The file name of an adopted entry ("" for one that is not of that form).
QString adoptedFileName(const QString& entry) {
  const qsizetype slash = entry.indexOf(QLatin1Char('/'));
  return slash == 64 ? entry.mid(slash + 1) : QString();
}

/// Whether `fileName` is one `adopt` gives: a plain name ending in ".icc".
bool isAdoptedFileName(const QString& fileName) {
  return fileName.size() > 4 && fileName.endsWith(QLatin1String(".icc")) &&
         !fileName.contains(QLatin1Char('/')) && !fileName.startsWith(QLatin1Char('.')) &&
         fileNameFor(fileName.chopped(4)) == fileName;
}

/// Removes the file an adopted entry names from the program's folder, only
/// when this program can tell it wrote it: a plain file of the folder itself
/// (no link), named as `adopt` names files, whose bytes still have the digest
/// the entry recorded. Anything else (an entry from elsewhere, a name with a
/// path in it, a file someone replaced) stays.
void removeAdoptedFile(const QString& userFolder, const QString& entry) {
  const QString fileName = adoptedFileName(entry);
  if (!isAdoptedFileName(fileName))
    return;
  const int folder =
      ::open(QFile::encodeName(userFolder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder < 0)
    return;
  const QByteArray name = QFile::encodeName(fileName);
  const int fd = ::openat(folder, name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  struct stat status {};
  if (fd >= 0 && ::fstat(fd, &status) == 0 && S_ISREG(status.st_mode) &&
      status.st_size <= CMYKColorSpace::maxICCBytes) {
    QFile file;
    QByteArray data;
    if (file.open(fd, QIODevice::ReadOnly, QFileDevice::DontCloseHandle))
      data = file.read(qint64(status.st_size) + 1);
    if (data.size() == status.st_size && digestOf(data) == entry.left(64))
      ::unlinkat(folder, name.constData(), 0);
  }
  if (fd >= 0)
    ::close(fd);
  ::close(folder);
}

/// Takes the entries naming `fileName` out of the adopted list.
void forgetAdopted(QStringList& kept, const QString& fileName) {
  kept.removeIf([&](const QString& entry) {
    return entry == fileName || adoptedFileName(entry) == fileName;
  });
}

} // namespace

std::optional<CMYKProfile> CMYKProfile::fromICC(QString name, QByteArray data) {
  std::shared_ptr<const CMYKColorSpace> space = CMYKColorSpace::fromICC(data);
  if (!space)
    return std::nullopt;
  return CMYKProfile(std::move(name), std::move(data), std::move(space));
}

QString CMYKProfile::embeddedDisplayName(const QString& description) {
  QString cleaned;
  cleaned.reserve(description.size());
  for (qsizetype i = 0; i < description.size(); ++i) {
    const QChar c = description[i];
    const bool pair =
        c.isHighSurrogate() && i + 1 < description.size() && description[i + 1].isLowSurrogate();
    if (pair) {
      cleaned += c;
      cleaned += description[++i];
    } else if (c == QLatin1Char('/') || c == QLatin1Char('\\')) {
      cleaned += QLatin1Char('-');
    } else if (isSpacedCharacter(c)) {
      cleaned += QLatin1Char(' ');
    } else if (!isDroppedCharacter(c)) {
      cleaned += c;
    }
  }
  cleaned = cutTo(cleaned.simplified(), maxEmbeddedNameLength).trimmed();
  return cleaned.isEmpty() ? QString::fromLatin1(embeddedName) : cleaned;
}

std::optional<CMYKProfile> CMYKProfile::fromEmbeddedICC(const QByteArray& data) {
  std::optional<CMYKProfile> profile = fromICC(QString(), data);
  if (profile)
    profile->name_ = embeddedDisplayName(profile->space()->description());
  return profile;
}

QString CMYKProfile::userFolder() {
  return CMYKProfileLocations::standardUserFolder();
}

std::vector<CMYKProfile> CMYKProfile::available(const CMYKProfileLocations& at) {
  const QString generic =
      at.genericProfileFile.isEmpty() ? QString() : samePath(at.genericProfileFile);
  std::map<QString, CMYKProfile> byName;
  const auto scan = [&](const QString& folder, bool withSubfolders) {
    for (const QString& path : profileFilesIn(folder, withSubfolders)) {
      // A profile whose memory cannot be had is left out like a damaged one.
      try {
        std::optional<QByteArray> data = readProfileFile(path);
        if (!data)
          continue;
        QString name = !generic.isEmpty() && samePath(path) == generic
                           ? QString::fromLatin1(genericName)
                           : QFileInfo(path).completeBaseName();
        if (std::optional<CMYKProfile> profile = fromICC(name, std::move(*data)))
          byName.insert_or_assign(std::move(name), std::move(*profile));
      } catch (const std::bad_alloc&) {
      }
    }
  };
  for (const CMYKProfileLocations::Folder& folder : at.installedFolders)
    scan(folder.path, folder.withSubfolders);
  scan(at.userFolder, false);

  std::vector<CMYKProfile> profiles;
  profiles.reserve(byName.size());
  for (auto& entry : byName)
    profiles.push_back(std::move(entry.second));
  sortByName(profiles);
  return profiles;
}

std::optional<CMYKProfile> CMYKProfile::selected(const CMYKProfileLocations& at) {
  const std::vector<CMYKProfile> listed = available(at);
  const auto named = [&](const QString& name) -> std::optional<CMYKProfile> {
    const auto it = std::find_if(listed.begin(), listed.end(),
                                 [&](const CMYKProfile& p) { return p.name() == name; });
    if (it == listed.end())
      return std::nullopt;
    return *it;
  };
  if (const std::optional<QString> stored = storedName(at))
    if (std::optional<CMYKProfile> profile = named(*stored))
      return profile;
  if (std::optional<CMYKProfile> profile = named(QString::fromLatin1(genericName)))
    return profile;
  if (listed.empty())
    return std::nullopt;
  return listed.front();
}

std::optional<CMYKProfile> CMYKProfile::generic(const CMYKProfileLocations& at) {
  for (CMYKProfile& profile : available(at))
    if (profile.name() == QLatin1String(genericName))
      return std::move(profile);
  return std::nullopt;
}

std::optional<CMYKProfile> CMYKProfile::embeddedInImage(const QString& path,
                                                        const CMYKProfileLocations& at) {
  if (!QFileInfo(path).isFile()) // never block on a pipe or device
    return std::nullopt;
  const std::unique_ptr<ImageSource> source = ImageSource::open(path);
  if (!source || source->imageCount() < 1)
    return std::nullopt;
  // The headers alone: nothing is made of the picture's size, and a JPEG's
  // scans, walked when it was opened, are not walked again.
  const std::optional<ImageProperties> properties = source->headerProperties(0);
  if (!properties || properties->colorModel != ImageColorModel::cmyk)
    return std::nullopt;
  return forCMYKImage(properties->iccProfile, at);
}

std::optional<CMYKProfile> CMYKProfile::forCMYKImage(const QByteArray& icc,
                                                     const CMYKProfileLocations& at) {
  if (!icc.isEmpty())
    if (std::optional<CMYKProfile> profile = fromEmbeddedICC(icc))
      return profile;
  return generic(at);
}

CMYKProfile CMYKProfile::adopt(const CMYKProfile& profile, const CMYKProfileLocations& at) {
  try {
    // Only a file of the same size is read to compare; none is opened as a
    // colour space but the one that matches.
    const std::map<QString, QString> listed = listedProfilePaths(at);
    for (const auto& [name, path] : listed) {
      if (QFileInfo(path).size() != profile.data().size())
        continue;
      std::optional<QByteArray> data = readProfileFile(path);
      if (!data || *data != profile.data())
        continue;
      if (std::optional<CMYKProfile> candidate = fromICC(name, std::move(*data))) {
        storeName(at, candidate->name());
        return *candidate;
      }
    }
    CMYKProfile adopted = profile;
    adopted.name_ = uniqueName(listed, profile.name(), profile.data());
    if (!at.userFolder.isEmpty() && QDir().mkpath(at.userFolder)) {
      const QString fileName = fileNameFor(adopted.name());
      if (writeAtomically(QDir(at.userFolder).filePath(fileName), adopted.data())) {
        // The folder keeps the latest adopted profiles only: each file
        // costs every later listing a read.
        // Only a file it can tell it wrote goes; the names kept in the
        // settings are never taken as paths on their own.
        const std::unique_ptr<QSettings> settings = openSettings(at);
        QStringList kept = settings->value(QLatin1String(adoptedKey)).toStringList();
        forgetAdopted(kept, fileName);
        kept.append(adoptedEntry(fileName, adopted.data()));
        while (kept.size() > maxAdoptedProfiles)
          removeAdoptedFile(at.userFolder, kept.takeFirst());
        settings->setValue(QLatin1String(adoptedKey), kept);
      }
    }
    storeName(at, adopted.name());
    return adopted;
  } catch (...) {
    // Out of memory or a settings failure: the profile is used as it came,
    // and the folder and defaults stay as they were.
    return profile;
  }
}

std::optional<CMYKProfile> CMYKProfile::adoptEmbeddedICC(const QByteArray& icc,
                                                         const CMYKProfileLocations& at) {
  std::optional<CMYKProfile> profile = forCMYKImage(icc, at);
  if (!profile)
    return std::nullopt;
  return adopt(*profile, at);
}

CMYKProfile CMYKProfile::importFile(const QString& path, const CMYKProfileLocations& at) {
  QFile file(path);
  if (!QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly))
    throw FileError::read(path);
  QByteArray data = file.read(CMYKColorSpace::maxICCBytes + 1);
  if (file.error() != QFileDevice::NoError)
    throw FileError::read(path);
  const QFileInfo picked(path);
  std::optional<CMYKProfile> profile = fromICC(picked.completeBaseName(), std::move(data));
  if (!profile)
    throw CMYKError::notCMYK();
  if (at.userFolder.isEmpty() || !QDir().mkpath(at.userFolder))
    throw FileError::createFolder(at.userFolder);
  const QString target = QDir(at.userFolder).filePath(picked.fileName());
  if (!writeAtomically(target, profile->data()))
    throw FileError::write(target);
  // A profile the user imported is never cleared away as an adopted one.
  const std::unique_ptr<QSettings> settings = openSettings(at);
  QStringList kept = settings->value(QLatin1String(adoptedKey)).toStringList();
  forgetAdopted(kept, picked.fileName());
  settings->setValue(QLatin1String(adoptedKey), kept);
  storeName(at, profile->name());
  return *profile;
}

} // namespace velmora
