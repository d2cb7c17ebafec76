// SVG drawings drawn once into pixels for the import.
#include "io/import/ImageImporter.h"

#include "io/import/ImageImportError.h"
#include "model/document/Thumbnail.h"
#include "model/export/ExportError.h"

#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QSvgRenderer>
#include <QXmlStreamReader>

#include <cmath>

namespace velmora {

/// Whether the root element of the drawing at `path` declares a size: a
/// width and a height, or a view box, none of them zero or negative. The
/// renderer would fall back to the bounds of what the drawing paints, which
/// is no size the drawing asked for. Compressed drawings are left to the
/// renderer.
static bool declaresPositiveSize(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly))
    return false;
  if (file.peek(2) == QByteArray("\x1f\x8b", 2))
    return true;
  QXmlStreamReader reader(&file);
  while (!reader.atEnd() && reader.readNext() != QXmlStreamReader::StartElement) {
  }
  if (reader.tokenType() != QXmlStreamReader::StartElement)
    return false;
  const QXmlStreamAttributes attributes = reader.attributes();
  // The leading number of a length such as "12.5px" or "100%".
  const auto isPositive = [](QStringView length) {
    qsizetype end = 0;
    while (end < length.size() &&
           (length[end].isDigit() || length[end] == u'.' || length[end] == u'-' ||
            length[end] == u'+' || length[end] == u'e' || length[end] == u'E'))
      ++end;
    bool ok = false;
    const double value = length.left(end).toDouble(&ok);
    return ok && value > 0;
  };
  for (const char* side : {"width", "height"})
    if (attributes.hasAttribute(QLatin1String(side)) &&
        !isPositive(attributes.value(QLatin1String(side)).trimmed()))
      return false;
  const bool hasSize = attributes.hasAttribute(QLatin1String("width")) &&
                       attributes.hasAttribute(QLatin1String("height"));
  return hasSize || attributes.hasAttribute(QLatin1String("viewBox"));
}

ImportedImage ImageImporter::rasterizeSVG(const QString& path, double fitWidth, double fitHeight,
                                          bool keepsNaturalSize, std::int64_t pixelBudget) {
  QSvgRenderer renderer;
  if (!renderer.load(path) || !declaresPositiveSize(path))
    throw ImageImportError::unreadable();
  // The width and height the drawing declares, else its view box.
  const QSizeF natural = renderer.defaultSize();
  if (!(natural.width() > 0 && natural.height() > 0))
    throw ImageImportError::unreadable();

  const double scale =
      keepsNaturalSize ? 1.0 : std::min(fitWidth / natural.width(), fitHeight / natural.height());
  const double scaledWidth = std::round(scale * natural.width());
  const double scaledHeight = std::round(scale * natural.height());
  // NaN (a zero fit size over nothing) and infinities count as too large.
  const auto withinSideLimit = [](double side) { return side <= double(sideLimit); };
  if (!withinSideLimit(scaledWidth) || !withinSideLimit(scaledHeight))
    throw ImageImportError::tooLarge();
  const int width = scaledWidth < 1 ? 1 : int(scaledWidth);
  const int height = scaledHeight < 1 ? 1 : int(scaledHeight);
  if (std::int64_t(width) * height > pixelBudget)
    throw ImageImportError::tooLarge();

  QImage picture(width, height, QImage::Format_RGBA8888_Premultiplied);
  if (picture.isNull())
    throw ExportError::render();
  picture.fill(Qt::transparent);
  {
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    renderer.render(&painter, QRectF(0, 0, width, height));
  }
  ImportedImage asset;
  asset.thumbnail = PixelImage(makeThumbnail(picture));
  asset.image = PixelImage(picture);
  asset.name = QFileInfo(path).completeBaseName();
  return asset;
}

} // namespace velmora
