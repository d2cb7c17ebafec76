/*
 * Maps each export format to its name, localized title, content type, file extension and hash. One
 * switch holds the names, and the raw value, the lookup from text, the title and the hash are all
 * built on it, so renaming a format changes them together. The extension is found through the
 * content type and falls back to the name.
 */
#include "workspace/ExportFormat.h"

#include "io/import/UniformType.h"
#include "platform/Localization.h"

#include <QHashFunctions>

namespace velmora {

/// The names, which are also the translation keys of the titles.
static const char* nameOf(ExportFormat format) {
  switch (format) {
  case ExportFormat::png:
    return VELMORA_TR_NOOP("PNG");
  case ExportFormat::jpeg:
    return VELMORA_TR_NOOP("JPEG");
  case ExportFormat::tiff:
    return VELMORA_TR_NOOP("TIFF");
  case ExportFormat::pdf:
    return VELMORA_TR_NOOP("PDF");
  case ExportFormat::gif:
    return VELMORA_TR_NOOP("GIF");
  case ExportFormat::exr:
    return VELMORA_TR_NOOP("EXR");
  case ExportFormat::channelPack:
    return VELMORA_TR_NOOP("Channel Pack");
  }
  // Reached only by a value outside the enum. Without a `default`, compilers can warn when a new
  // format has no case.
  return "PNG";
}

QString rawValue(ExportFormat format) {
  return QString::fromLatin1(nameOf(format));
}

std::optional<ExportFormat> exportFormatFromRawValue(const QString& name) {
  // The match is exact, case included: "PNG" is found, "png" is not.
  for (ExportFormat format : allExportFormats)
    if (name == QLatin1String(nameOf(format)))
      return format;
  return std::nullopt;
}

QString exportFormatTitle(ExportFormat format) {
  return localized(nameOf(format));
}

QString exportContentType(ExportFormat format) {
  switch (format) {
  case ExportFormat::png:
  case ExportFormat::channelPack:
    return QString::fromLatin1(UniformType::png);
  case ExportFormat::jpeg:
    return QString::fromLatin1(UniformType::jpeg);
  case ExportFormat::tiff:
    return QString::fromLatin1(UniformType::tiff);
  case ExportFormat::pdf:
    return QString::fromLatin1(UniformType::pdf);
  case ExportFormat::gif:
    return QString::fromLatin1(UniformType::gif);
  case ExportFormat::exr:
    return UniformType::withIdentifier(QString::fromLatin1(UniformType::openEXR))
               ? QString::fromLatin1(UniformType::openEXR)
               : QString::fromLatin1(UniformType::image);
  }
  return QString::fromLatin1(UniformType::png);
}

QString exportFileExtension(ExportFormat format) {
  const std::optional<UniformType> type = UniformType::withIdentifier(exportContentType(format));
  const QString preferred = type ? type->preferredExtension() : QString();
  // If the OpenEXR type offers no extension, for example, the name "EXR" gives "exr".
  return preferred.isEmpty() ? rawValue(format).toLower() : preferred;
}

std::size_t qHash(ExportFormat format, std::size_t seed) {
  // The leading `::` picks Qt's overload for QString.
  return ::qHash(rawValue(format), seed);
}

} // namespace velmora
