// Feeds arbitrary bytes to the Photoshop reader: header, resources, layer
// records, blocks, channel data, record assembly and adjustment blocks.
#include "io/cmyk/CMYKProfileLocations.h"
#include "io/psd/PSDReader.h"
#include "platform/UserError.h"

#include <QFile>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // One profile, Ghostscript's, in a folder of its own as the generic one, so
  // that a CMYK input reads one profile file instead of scanning the system's.
  static QTemporaryDir folder;
  static const velmora::CMYKProfileLocations at = [] {
    const QString generic = folder.filePath("generic.icc");
    QFile file(generic);
    if (file.open(QIODevice::WriteOnly))
      file.write(velmora::defaultCMYKProfile());
    return velmora::CMYKProfileLocations{
        {{folder.path(), false}}, folder.filePath("user"), generic, folder.filePath("s.ini")};
  }();
  const QByteArrayView bytes(reinterpret_cast<const char*>(data), qsizetype(size));
  try {
    const velmora::PSDDocument document = velmora::PSDReader::read(bytes, 20'000'000, at);
    for (const velmora::PSDRecord& record : document.layers)
      if (!record.image.isNull() &&
          (record.image.width() != int(record.bounds.width()) ||
           record.image.height() != int(record.bounds.height())))
        __builtin_trap();
  } catch (const velmora::UserError&) {
  }
  return 0;
}
