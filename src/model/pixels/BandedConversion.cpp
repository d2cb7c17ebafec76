/*
 * Converts an image's pixel format in horizontal bands handed to forEachRow: Qt converts each band
 * separately and the rows are copied into one shared result. Images that fill just one band, and
 * palette targets, take a single conversion instead. One failed band makes the whole result null.
 */
#include "model/pixels/BandedConversion.h"

#include "kernels/rows/RowBands.h"

#include <QColorSpace>

#include <algorithm>
#include <atomic>
#include <cstring>

namespace velmora {

// Qt may build a colour table from the pixels it converts, so separate bands could end up with
// indices into different tables.
static bool convertsWithPalette(QImage::Format format) {
  return format == QImage::Format_Mono || format == QImage::Format_MonoLSB ||
         format == QImage::Format_Indexed8;
}

QImage convertedInBands(const QImage& image, QImage::Format format, qsizetype bandPixels) {
  if (image.isNull() || image.format() == format)
    return image;
  const int width = image.width();
  const int height = image.height();
  // At width 1000 and `bandPixels` 64000 a band has 64 rows; a height of 200 then gives 4 bands,
  // the last with 8 rows.
  const int bandRows = int(std::clamp<qsizetype>(bandPixels / width, 1, height));
  const int bandCount = (height + bandRows - 1) / bandRows;
  if (bandCount < 2 || convertsWithPalette(format))
    return image.convertToFormat(format);

  QImage result(image.size(), format);
  if (result.isNull())
    return {};
  // Rows are addressed from the start of the buffer: scanLine() would touch
  // the image's detach count from every band at once.
  uchar* const resultBits = result.bits();
  const qsizetype resultStride = result.bytesPerLine();
  const QList<QRgb> colors = image.colorTable();
  const QColorSpace colorSpace = image.colorSpace();
  std::atomic<bool> failed{false};
  QColorSpace convertedSpace;
  forEachRow(std::size_t(bandCount), [&](std::size_t band) {
    const int top = int(band) * bandRows;
    const int rows = std::min(bandRows, height - top);
    // Wraps the source rows without copying them, so it needs the source's stride, and `image`
    // must outlive the loop.
    QImage part(image.constScanLine(top), width, rows, image.bytesPerLine(), image.format());
    if (!colors.isEmpty())
      part.setColorTable(colors);
    part.setColorSpace(colorSpace);
    const QImage converted = part.convertToFormat(format);
    // Whole converted lines are copied below, so a longer line would run past its row in the
    // result.
    if (converted.isNull() || converted.bytesPerLine() > resultStride) {
      failed = true;
      return;
    }
    // A single band writes this, so the shared variable needs no lock.
    if (band == 0)
      convertedSpace = converted.colorSpace();
    for (int y = 0; y < rows; ++y)
      std::memcpy(resultBits + qsizetype(top + y) * resultStride, converted.constScanLine(y),
                  std::size_t(converted.bytesPerLine()));
  });
  if (failed)
    return {};
  result.setColorSpace(convertedSpace);
  result.setDotsPerMeterX(image.dotsPerMeterX());
  result.setDotsPerMeterY(image.dotsPerMeterY());
  result.setDevicePixelRatio(image.devicePixelRatio());
  result.setOffset(image.offset());
  for (const QString& key : image.textKeys())
    result.setText(key, image.text(key));
  return result;
}

} // namespace velmora
