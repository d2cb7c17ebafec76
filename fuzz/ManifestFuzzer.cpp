// Feeds arbitrary bytes to the manifest reader: header, decoding and every check.
#include "model/project/ProjectManifest.h"
#include "platform/JsonCoding.h"
#include "platform/UserError.h"
#include "project/ProjectStore.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
  try {
    const velmora::ProjectManifest manifest = velmora::ProjectStore::readManifest(bytes);
    // What was accepted must encode and read back to the same value.
    if (velmora::ProjectStore::readManifest(manifest.encoded()) != manifest)
      __builtin_trap();
  } catch (const velmora::UserError&) {
  } catch (const velmora::DecodingError&) {
  }
  return 0;
}
