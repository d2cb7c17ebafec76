// The pages of a PDF file drawn as pictures for the import.
#include "io/import/ImageImporter.h"

#include "io/decoders/PDFDrawingFanOut.h"
#include "io/import/ImageImportError.h"
#include "model/document/Thumbnail.h"
#include "model/pixels/BandedConversion.h"
#include "platform/Localization.h"

#include <QFile>
#include <QFileInfo>
#include <QPdfDocument>

#include <cmath>

namespace velmora {

/// Pixels per PDF point when no document gives the scale: 300 pixels per inch.
static constexpr double pageScaleWithoutDocument = 300.0 / 72.0;

/// Whether a page side, in pixels before it is made an integer, lies in
/// 1 … 30,000 (false for NaN and infinities as well).
static bool isPageSideAllowed(double side) {
  return side >= 1 && side <= double(ImageImporter::sideLimit);
}

/// Whether the drawings of the PDF file at `path` fan out beyond its bytes
/// (true as well when the file cannot be read again).
static bool fileFansOut(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly))
    return true;
  const qint64 size = file.size();
  if (const uchar* mapped = size > 0 ? file.map(0, size) : nullptr)
    return PDFDrawingFanOut::fansOut(
        QByteArray::fromRawData(reinterpret_cast<const char*>(mapped), qsizetype(size)));
  return PDFDrawingFanOut::fansOut(file.readAll());
}

QList<ImportedImage> ImageImporter::pdfPages(const QString& path,
                                             std::optional<QSizeF> documentSize,
                                             std::int64_t pixelBudget, qsizetype pageLimit) {
  QPdfDocument pdf;
  switch (pdf.load(path)) {
  case QPdfDocument::Error::None:
    break;
  case QPdfDocument::Error::IncorrectPassword:
  case QPdfDocument::Error::UnsupportedSecurityScheme:
    throw ImageImportError::locked();
  default:
    throw ImageImportError::unreadable();
  }
  // Qt PDF draws a page in one call that cannot be stopped: forms that draw
  // each other beyond what the file's bytes account for are refused first.
  if (fileFansOut(path))
    throw ImageImportError::unreadable();
  const int pageCount = pdf.pageCount();
  if (pageCount < 1)
    throw ImageImportError::unreadable();
  if (pageCount > pageLimit)
    throw ImageImportError::layerLimit();

  const QString fileName = QFileInfo(path).completeBaseName();
  QList<ImportedImage> pages;
  std::int64_t budget = pixelBudget;
  for (int page = 0; page < pageCount; ++page) {
    // The crop box, already turned by the page's own rotation.
    const QSizeF points = pdf.pagePointSize(page);
    if (points.width() < 0 || points.height() < 0)
      throw ImageImportError::unreadable();
    const double scale = documentSize ? std::min(documentSize->width() / points.width(),
                                                 documentSize->height() / points.height())
                                      : pageScaleWithoutDocument;
    const double width = std::round(points.width() * scale);
    const double height = std::round(points.height() * scale);
    if (!isPageSideAllowed(width) || !isPageSideAllowed(height))
      throw ImageImportError::tooLarge();
    const std::int64_t area = std::int64_t(width) * std::int64_t(height);
    if (area > budget)
      throw ImageImportError::tooLarge();

    const QImage rendered = pdf.render(page, QSize(int(width), int(height)));
    if (rendered.isNull() || rendered.size() != QSize(int(width), int(height)))
      throw ImageImportError::unreadable();
    const QImage picture = convertedInBands(rendered, QImage::Format_RGBA8888_Premultiplied);
    if (picture.isNull())
      throw ImageImportError::unreadable();
    ImportedImage asset;
    asset.thumbnail = PixelImage(makeThumbnail(picture));
    asset.image = PixelImage(picture);
    asset.name = pageCount == 1 ? fileName : localized("Page %1").arg(page + 1);
    pages.append(std::move(asset));
    budget -= area;
  }
  return pages;
}

} // namespace velmora
