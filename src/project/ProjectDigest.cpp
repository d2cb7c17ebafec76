#include "project/ProjectDigest.h"

#include "kernels/rows/RowBandPool.h"
#include "platform/FileDescriptor.h"
#include "platform/FileError.h"
#include "platform/PoolFuture.h"
#include "platform/WorkerPools.h"
#include "project/ContentHash.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QString>
#include <QThreadPool>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace velmora {

namespace {

/// The whole file at `path`; throws FileError::read.
QByteArray readManifest(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly))
    throw FileError::read(path);
  QByteArray bytes = file.readAll();
  if (file.error() != QFileDevice::NoError)
    throw FileError::read(path);
  return bytes;
}

/// Hashes the image file `name` in the folder `folder`, with the stamp it
/// had before its first byte was read; throws FileError::read naming `path`.
ProjectDigest::ImageFile hashImageFile(int folder, const QByteArray& name, const QString& path) {
  const FileDescriptor file(
      ::openat(folder, name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (file.get() < 0)
    throw FileError::read(path);
  ProjectDigest::ImageFile image;
  struct stat status {};
  if (::fstat(file.get(), &status) != 0 || !S_ISREG(status.st_mode) ||
      !FileStamp::take(file.get(), image.stamp, image.settled))
    throw FileError::read(path);
  ContentHash hash;
  std::array<char, 1 << 16> buffer;
  for (;;) {
    const ssize_t count = ::read(file.get(), buffer.data(), buffer.size());
    if (count < 0 && errno == EINTR)
      continue;
    if (count < 0)
      throw FileError::read(path);
    if (count == 0)
      break;
    hash.add(QByteArrayView(buffer.data(), count));
  }
  image.contentHash = hash.result();
  return image;
}

/// Names in the order of their Unicode scalar values, canonically composed.
bool scalarOrder(const QString& a, const QString& b) {
  const QList<uint> ua = a.normalized(QString::NormalizationForm_C).toUcs4();
  const QList<uint> ub = b.normalized(QString::NormalizationForm_C).toUcs4();
  return std::lexicographical_compare(ua.cbegin(), ua.cend(), ub.cbegin(), ub.cend());
}

/// The entry names of the folder `fd`, "." and ".." left out; the listing
/// takes over `fd`.
QStringList listDigestFolder(int fd) {
  DIR* listing = ::fdopendir(fd);
  if (!listing) {
    ::close(fd);
    return {};
  }
  QStringList names;
  while (const dirent* entry = ::readdir(listing)) {
    const QByteArray name(entry->d_name);
    if (name != "." && name != "..")
      names.append(QFile::decodeName(name));
  }
  ::closedir(listing);
  return names;
}

} // namespace

ProjectDigest ProjectDigest::of(const QByteArray& manifestBytes,
                                QHash<QString, ImageFile> imageFiles) {
  QCryptographicHash hash(QCryptographicHash::Sha256);
  hash.addData(manifestBytes);
  QStringList names = imageFiles.keys();
  std::sort(names.begin(), names.end(), scalarOrder);
  for (const QString& name : names) {
    const ImageFile& image = imageFiles[name];
    hash.addData(name.toUtf8());
    const auto size = std::uint64_t(std::max<std::int64_t>(image.stamp.size, 0));
    std::array<char, 8> sizeBytes;
    for (int i = 0; i < 8; ++i)
      sizeBytes[i] = char((size >> (8 * i)) & 0xff);
    hash.addData(QByteArrayView(sizeBytes.data(), 8));
    // The contents count too: a rewrite that keeps the size and the
    // modification time is still a change.
    hash.addData(image.contentHash);
  }
  return ProjectDigest{hash.result(), std::move(imageFiles)};
}

/// Adds to `files` every regular file of the "images" folder of `package`
/// that it lacks, its contents taken from `known` where `known` holds it with
/// a settled stamp equal to the file's, else read.
static void addImageFiles(const QDir& package, const ProjectDigest* known,
                          const ProjectDigest::ReadObserver& reads,
                          QHash<QString, ProjectDigest::ImageFile>& files) {
  const QString imagesPath = package.filePath(QStringLiteral("images"));
  const FileDescriptor images(
      ::open(QFile::encodeName(imagesPath).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (images.get() < 0)
    return;
  for (const QString& name : listDigestFolder(::dup(images.get()))) {
    if (files.contains(name))
      continue;
    const QString path = imagesPath + QLatin1Char('/') + name;
    const QByteArray encodedName = QFile::encodeName(name);
    struct stat status {};
    if (::fstatat(images.get(), encodedName.constData(), &status, AT_SYMLINK_NOFOLLOW) != 0)
      throw FileError::read(path);
    // Folders, links and anything else but a regular file count for nothing.
    if (!S_ISREG(status.st_mode))
      continue;
    if (known) {
      const auto earlier = known->imageFiles.constFind(name);
      if (earlier != known->imageFiles.constEnd() && earlier->settled &&
          earlier->stamp == FileStamp::of(status)) {
        files.insert(name, *earlier);
        continue;
      }
    }
    if (reads)
      reads(name);
    files.insert(name, hashImageFile(images.get(), encodedName, path));
  }
}

ProjectDigest ProjectDigest::compute(const QString& packagePath, const ProjectDigest* known,
                                     const ReadObserver& reads) {
  const QDir package(packagePath);
  const QByteArray manifest = readManifest(package.filePath(QStringLiteral("manifest.json")));
  QHash<QString, ImageFile> files;
  addImageFiles(package, known, reads, files);
  return of(manifest, std::move(files));
}

ProjectDigest ProjectDigest::ofRead(const QString& packagePath, const QByteArray& manifestBytes,
                                    QHash<QString, ImageFile> readFiles) {
  addImageFiles(QDir(packagePath), nullptr, {}, readFiles);
  return of(manifestBytes, std::move(readFiles));
}

QFuture<ProjectDigest> ProjectDigest::computeInBackground(const QString& packagePath,
                                                          std::optional<ProjectDigest> known) {
  // Hashing a large package takes seconds: never on Qt's global pool, whose
  // split fills a paint of the window waits for.
  static QThreadPool& pool =
      makeWorkerPool(QStringLiteral("velmora.project-digests"), RowBandPool::usableCpuCount());
  return runOnPool(pool, [packagePath, known = std::move(known)] {
    return compute(packagePath, known ? &*known : nullptr);
  });
}

} // namespace velmora
