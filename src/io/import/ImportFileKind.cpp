/*
 * Chooses the import reader from the extension's type first, and opens the file to look at its
 * content only when that type settles nothing.
 */
#include "io/import/ImportFileKind.h"

#include "io/import/UniformType.h"

#include <QFile>
#include <QFileInfo>

namespace velmora {

bool isPhotoshopFile(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly))
    return false;
  // A file shorter than four bytes yields a shorter array, which compares unequal.
  return file.read(4) == QByteArrayLiteral("8BPS");
}

ImportFileKind importFileKind(const QString& path) {
  if (const std::optional<UniformType> type = UniformType::forExtension(QFileInfo(path).suffix())) {
    const auto conforms = [&](const char* identifier) {
      // The lookup is dereferenced unchecked, so each identifier passed here must be a known one.
      return type->conformsTo(*UniformType::withIdentifier(identifier));
    };
    if (conforms(UniformType::rawImage))
      return ImportFileKind::cameraRaw;
    if (conforms(UniformType::svg))
      return ImportFileKind::svg;
    if (conforms(UniformType::gif))
      return ImportFileKind::gif;
    if (conforms(UniformType::pdf))
      return ImportFileKind::pdf;
  }
  return isPhotoshopFile(path) ? ImportFileKind::photoshop : ImportFileKind::still;
}

} // namespace velmora
