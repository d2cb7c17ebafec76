// ContentHash: the SHA-256 of file contents, fed in pieces.
#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <memory>

namespace velmora {

/// A SHA-256 computation through the system's crypto library, which uses the
/// processor's hash instructions where it has them (several times faster
/// than QCryptographicHash on file-sized data). Not thread-safe; one
/// computation per object.
class ContentHash {
public:
  ContentHash();
  ~ContentHash();
  ContentHash(const ContentHash&) = delete;
  ContentHash& operator=(const ContentHash&) = delete;

  void add(QByteArrayView bytes);
  /// The 32 bytes of the digest; the object is spent afterwards.
  QByteArray result();

  /// The SHA-256 of `bytes` at once.
  static QByteArray of(QByteArrayView bytes);

private:
  struct Context;
  std::unique_ptr<Context> context_;
};

} // namespace velmora
