/*
 * Hashes byte arrays and reads a model file whole into memory, handing its bytes over only once
 * their length and digest match.
 */
#include "vision/ModelFile.h"

#include <QCryptographicHash>
#include <QFile>

namespace velmora {

QByteArray sha256Hex(const QByteArray& bytes) {
  return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
}

std::optional<QByteArray> verifiedModelBytes(const ModelFile& file) {
  if (file.path.isEmpty() || file.sha256.size() != 64)
    return std::nullopt;
  QFile in(file.path);
  if (!in.open(QIODevice::ReadOnly))
    return std::nullopt;
  const qint64 size = in.size();
  if (size <= 0 || size > maximumModelFileBytes)
    return std::nullopt;
  // Read what the open file holds, never more than it said it holds.
  QByteArray bytes = in.read(size);
  // The extra read must come back empty, so a file that grew after its size was taken is refused
  // just like one that came up short.
  if (bytes.size() != size || !in.read(1).isEmpty())
    return std::nullopt;
  // An exact comparison with lowercase digits: an expected digest in capitals does not match.
  if (sha256Hex(bytes) != file.sha256)
    return std::nullopt;
  return bytes;
}

} // namespace velmora
