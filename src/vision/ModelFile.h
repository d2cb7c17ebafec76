// ModelFile: a network file on disk and the digest that identifies the one
// version of it the application accepts.
#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace velmora {

struct ModelFile {
  /// Where the file lies (installed by a package, never fetched).
  QString path;
  /// SHA-256 of the file's bytes, 64 lowercase hexadecimal digits.
  QByteArray sha256;

  friend bool operator==(const ModelFile&, const ModelFile&) = default;
};

/// Files larger than this are refused before they are read.
inline constexpr qint64 maximumModelFileBytes = qint64(1) << 30;

/// The file's bytes when it can be read, is at most maximumModelFileBytes
/// long (its size taken from the open file) and its SHA-256 equals the
/// expected digest exactly; otherwise none. The network is then built from
/// these very bytes, so a file changed after the check is never loaded.
std::optional<QByteArray> verifiedModelBytes(const ModelFile& file);

/// SHA-256 of `bytes` as 64 lowercase hexadecimal digits.
QByteArray sha256Hex(const QByteArray& bytes);

} // namespace velmora
