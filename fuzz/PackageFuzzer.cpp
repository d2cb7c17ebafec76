// Lays each input out as a package folder and reads it whole: manifest,
// layer images, masks, GIF files and edited frames.
#include "PackageInput.h"

#include "platform/UserError.h"
#include "project/ProjectStore.h"

#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static QTemporaryDir folder;
  const QString path = folder.filePath(QStringLiteral("Fuzz.tess"));
  velmora::fuzz::layOut(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)), path);
  try {
    velmora::ProjectStore::read(path);
  } catch (const velmora::UserError&) {
  }
  return 0;
}
