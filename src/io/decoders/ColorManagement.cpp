/*
 * Turns decoded pixels into sRGB in place by running one Little CMS transform over the image's
 * rows. Each entry point opens a profile, builds the transform and hands the rows to forEachRow,
 * whose bands share the transform and the pixel pointer. Without a transform, profile pixels stay
 * as they are, while CMYK bytes still go through plain arithmetic because they must end as RGBA.
 */
#include "io/decoders/ColorManagement.h"

#include "io/cmyk/CMYKProfileLocations.h"
#include "io/cmyk/LittleCMS.h"
#include "kernels/rows/RowBands.h"

#include <lcms2.h>

namespace velmora {

namespace {

/// The input format of straight RGBA pixels of `bytes` bytes a channel in a
/// profile of `space`; 0 when the space is not converted.
cmsUInt32Number inputFormat(cmsColorSpaceSignature space, int bytes) {
  if (space == cmsSigRgbData)
    return COLORSPACE_SH(PT_RGB) | CHANNELS_SH(3) | EXTRA_SH(1) | BYTES_SH(bytes);
  // Red is read as the grey value; green, blue and alpha count as extra channels, so a pixel still
  // spans four.
  if (space == cmsSigGrayData)
    return COLORSPACE_SH(PT_GRAY) | CHANNELS_SH(1) | EXTRA_SH(3) | BYTES_SH(bytes);
  return 0;
}

/// A transform into sRGB, shared by every row band at once.
LittleCMSTransform transformToSRGB(const LittleCMSProfile& source, cmsUInt32Number sourceFormat,
                                   cmsUInt32Number targetFormat) {
  const LittleCMSProfile sRGB = littleCMSSRGBProfile();
  return relativeColorimetricTransform(source.get(), sourceFormat, sRGB.get(), targetFormat);
}

void transformRows(QImage& image, void* transform) {
  const int width = image.width();
  // bits() may detach shared pixel data, so it is called once, before rows run in parallel.
  uchar* bits = image.bits();
  const qsizetype stride = image.bytesPerLine();
  forEachRow(std::size_t(image.height()), [=](std::size_t y) {
    uchar* row = bits + qsizetype(y) * stride;
    cmsDoTransform(transform, row, row, cmsUInt32Number(width));
  });
}

} // namespace

void convertProfileToSRGB(QImage& image, const QByteArray& iccProfile) {
  const LittleCMSProfile profile = openLittleCMSProfile(iccProfile);
  if (!profile || image.isNull())
    return;
  const int bytes = image.format() == QImage::Format_RGBA64 ? 2 : 1;
  const cmsUInt32Number format = inputFormat(cmsGetColorSpace(profile.get()), bytes);
  if (!format)
    return;
  const LittleCMSTransform transform =
      transformToSRGB(profile, format, bytes == 2 ? TYPE_RGBA_16 : TYPE_RGBA_8);
  if (transform)
    transformRows(image, transform.get());
}

void convertCMYKToSRGB(QImage& image, const QByteArray& iccProfile, bool inverted) {
  LittleCMSProfile profile = openLittleCMSProfile(iccProfile);
  // The four bytes are inks, so a profile of another colour space is dropped and the default
  // tried.
  if (profile && cmsGetColorSpace(profile.get()) != cmsSigCmykData)
    profile = nullptr;
  if (!profile)
    profile = openLittleCMSProfile(defaultCMYKProfile());
  const LittleCMSTransform transform =
      transformToSRGB(profile, inverted ? TYPE_CMYK_8_REV : TYPE_CMYK_8, TYPE_RGBA_8);
  const int width = image.width();
  uchar* bits = image.bits();
  const qsizetype stride = image.bytesPerLine();
  void* handle = transform.get();
  forEachRow(std::size_t(image.height()), [=](std::size_t y) {
    uchar* row = bits + qsizetype(y) * stride;
    if (handle) {
      cmsDoTransform(handle, row, row, cmsUInt32Number(width));
    } else {
      for (int x = 0; x < width; ++x) {
        uchar* p = row + 4 * x;
        // Both cases work on 255 minus ink, which inverted bytes already hold. Adding 127 rounds
        // to nearest: C = 55 and K = 155 give (200 * 100 + 127) / 255 = 78.
        const unsigned k = inverted ? p[3] : 255u - p[3];
        for (int c = 0; c < 3; ++c)
          p[c] = uchar(((inverted ? p[c] : 255u - p[c]) * k + 127) / 255);
      }
    }
    // The fourth byte holds K until the conversion has read it, so alpha is set last.
    for (int x = 0; x < width; ++x)
      row[4 * x + 3] = 255;
  });
}

} // namespace velmora
