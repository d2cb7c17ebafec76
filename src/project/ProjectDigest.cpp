#include "project/ProjectDigest.h"

#include "platform/FileError.h"
#include "platform/PoolFuture.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThreadPool>

#include <algorithm>
#include <array>
#include <cstdint>

namespace velmora {

namespace {

/// Feeds the whole file at `path` to `hash` in pieces; throws FileError::read.
void addFile(QCryptographicHash& hash, const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly))
    throw FileError::read(path);
  std::array<char, 1 << 16> buffer;
  for (;;) {
    const qint64 count = file.read(buffer.data(), qint64(buffer.size()));
    if (count < 0)
      throw FileError::read(path);
    if (count == 0)
      break;
    hash.addData(QByteArrayView(buffer.data(), count));
  }
}

/// Names in the order of their Unicode scalar values, canonically composed.
bool scalarOrder(const QString& a, const QString& b) {
  const QList<uint> ua = a.normalized(QString::NormalizationForm_C).toUcs4();
  const QList<uint> ub = b.normalized(QString::NormalizationForm_C).toUcs4();
  return std::lexicographical_compare(ua.cbegin(), ua.cend(), ub.cbegin(), ub.cend());
}

} // namespace

ProjectDigest ProjectDigest::compute(const QString& packagePath) {
  const QDir package(packagePath);
  QCryptographicHash hash(QCryptographicHash::Sha256);
  addFile(hash, package.filePath(QStringLiteral("manifest.json")));

  const QDir images(package.filePath(QStringLiteral("images")));
  QStringList names = images.entryList(
      QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Unsorted);
  std::sort(names.begin(), names.end(), scalarOrder);
  for (const QString& name : names) {
    const QString path = images.filePath(name);
    const QFileInfo info(path);
    if (!info.exists() && !info.isSymLink())
      throw FileError::read(path);
    if (info.isSymLink() || !info.isFile())
      continue;
    hash.addData(name.toUtf8());
    const auto size = std::uint64_t(std::max<qint64>(info.size(), 0));
    std::array<char, 8> sizeBytes;
    for (int i = 0; i < 8; ++i)
      sizeBytes[i] = char((size >> (8 * i)) & 0xff);
    hash.addData(QByteArrayView(sizeBytes.data(), 8));
    // The contents count too: a rewrite that keeps the size and the
    // modification time is still a change.
    QCryptographicHash content(QCryptographicHash::Sha256);
    addFile(content, path);
    hash.addData(content.result());
  }
  return ProjectDigest{hash.result()};
}

QFuture<ProjectDigest> ProjectDigest::computeInBackground(const QString& packagePath) {
  return runOnPool(*QThreadPool::globalInstance(), [packagePath] { return compute(packagePath); });
}

} // namespace velmora
