/*
 * Runs a SHA-256 computation on an OpenSSL digest context: the constructor starts it, calls to add
 * feed it in order, and one call to result ends it.
 */
#include "project/ContentHash.h"

#include <openssl/evp.h>

#include <new>

namespace velmora {

struct ContentHash::Context {
  EVP_MD_CTX* md = EVP_MD_CTX_new();
  ~Context() { EVP_MD_CTX_free(md); }
};

ContentHash::ContentHash() : context_(std::make_unique<Context>()) {
  // A throw here still frees md, since context_ is already built.
  if (!context_->md || EVP_DigestInit_ex(context_->md, EVP_sha256(), nullptr) != 1)
    throw std::bad_alloc();
}

ContentHash::~ContentHash() = default;

void ContentHash::add(QByteArrayView bytes) {
  if (EVP_DigestUpdate(context_->md, bytes.data(), std::size_t(bytes.size())) != 1)
    throw std::bad_alloc();
}

QByteArray ContentHash::result() {
  QByteArray digest(EVP_MAX_MD_SIZE, Qt::Uninitialized);
  unsigned int length = 0;
  // Finalizing writes 32 bytes into the larger buffer and ends the computation, so nothing may be
  // added afterwards.
  if (EVP_DigestFinal_ex(context_->md, reinterpret_cast<unsigned char*>(digest.data()), &length) !=
      1)
    throw std::bad_alloc();
  digest.truncate(qsizetype(length));
  return digest;
}

QByteArray ContentHash::of(QByteArrayView bytes) {
  ContentHash hash;
  hash.add(bytes);
  return hash.result();
}

} // namespace velmora
