/*
 * Supplies the standard set of encoders for project pictures: layers go to PNGEncoder, masks to
 * encodeGreyPNG and floating-point pictures to EXREncoder.
 */
#include "project/ProjectImageCoding.h"

#include "io/encoders/EXREncoder.h"
#include "io/encoders/PNGEncoder.h"
#include "model/project/ProjectError.h"

#include <QBuffer>
#include <QImageWriter>

#include <limits>

namespace velmora {

QByteArray encodeGreyPNG(const QImage& image) {
  // Any other format is refused, not converted, so a colour picture cannot end up as a mask file.
  if (image.format() != QImage::Format_Grayscale8)
    throw ProjectError::encode();
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  QImageWriter writer(&buffer, "png");
  if (!writer.write(image))
    throw ProjectError::encode();
  return bytes;
}

// The package keeps no resolution in its pictures: the manifest holds it.
static constexpr double noResolution = std::numeric_limits<double>::quiet_NaN();

ProjectEncoders ProjectEncoders::standard() {
  return {[](const QImage& image) { return PNGEncoder::encode(image, noResolution); },
          encodeGreyPNG,
          [](const QImage& image) { return EXREncoder::encode(image, noResolution); }};
}

} // namespace velmora
