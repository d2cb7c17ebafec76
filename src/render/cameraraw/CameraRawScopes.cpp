/*
 * Produces what the develop preview shows besides the picture: histograms, a vectorscope, clipping
 * marks and an average linear colour. renderCameraRawPreview first renders the job with its
 * diagnostic views switched off and measures the scope on that, so a view never distorts the
 * scope. The image shown is then that same render, a marked copy of it, or a second render with
 * the view on. Measurements yield no value for empty images or when the 8-bit conversion raises a
 * UserError.
 */
#include "render/cameraraw/CameraRawScopes.h"

#include "kernels/develop/DevelopPixel.h"
#include "kernels/develop/ImageStatistics.h"
#include "model/pixels/BitmapMemory.h"
#include "model/pixels/SRGBBitmapContext.h"
#include "platform/UserError.h"
#include "render/filters/FilterJob.h"

namespace velmora {

namespace {

/// `image` as 8-bit premultiplied RGBA (the image itself when it is one).
QImage scopeEightBit(const QImage& image) {
  if (image.format() == QImage::Format_RGBA8888_Premultiplied)
    return image;
  return makeSRGBBitmapContext(image);
}

} // namespace

CameraRawPreview renderCameraRawPreview(const FilterJob& job,
                                        const std::function<QImage(const FilterJob&)>& given) {
  // An empty function falls back to renderFilterJob; a caller can pass its own renderer.
  const auto render = given ? given : std::function<QImage(const FilterJob&)>(renderFilterJob);
  FilterJob clean = job;
  clean.cameraRawClipping.reset();
  clean.showsShadowClipping = clean.showsHighlightClipping = false;
  clean.visualizesPointColor = -1;
  clean.showsSharpenMask = false;
  CameraRawPreview preview;
  const QImage developed = render(clean);
  if (std::optional<CameraRawScope> scope = measureCameraRawScope(developed))
    preview.scope = std::move(*scope);
  // These views change the render itself, so the original job is rendered again. They take
  // precedence over the shadow and highlight marks, which are only painted over the finished
  // picture.
  if (job.cameraRawClipping || job.visualizesPointColor >= 0 || job.showsSharpenMask)
    preview.image = render(job);
  else if (job.showsShadowClipping || job.showsHighlightClipping)
    preview.image =
        markCameraRawClipping(developed, job.showsShadowClipping, job.showsHighlightClipping);
  else
    preview.image = developed;
  return preview;
}

std::optional<CameraRawScope> measureCameraRawScope(const QImage& image) {
  if (image.width() == 0 || image.height() == 0)
    return std::nullopt;
  QImage bitmap;
  try {
    bitmap = scopeEightBit(image);
  } catch (const UserError&) {
    return std::nullopt;
  }
  // Larger images are sampled more coarsely: 2000 × 2000 is exactly 4000000 and keeps step 4, 3000
  // × 2000 takes 8. Widening to 64 bits first keeps the product from overflowing.
  const int step = std::int64_t(image.width()) * image.height() <= 4000000 ? 4 : 8;
  // Three runs of 256 bins, in the order red, green, blue, and a 64 × 64 vectorscope, whose side
  // is the last argument below.
  std::vector<double> histograms(768, 0.0), vectorscope(4096, 0.0);
  accumulateScopes(bitmap.constBits(), bitmap.width(), bitmap.height(),
                   std::size_t(bitmap.bytesPerLine()), step, histograms.data(), vectorscope.data(),
                   64);
  CameraRawScope scope;
  scope.red.assign(histograms.begin(), histograms.begin() + 256);
  scope.green.assign(histograms.begin() + 256, histograms.begin() + 512);
  scope.blue.assign(histograms.begin() + 512, histograms.end());
  scope.vectorscope = std::move(vectorscope);
  return scope;
}

QImage markCameraRawClipping(const QImage& image, bool shadows, bool highlights) {
  if (!shadows && !highlights)
    return image;
  QImage bitmap = makeSRGBBitmapContext(image);
  showClippingOverlay(writablePixels(bitmap), bitmap.width(), bitmap.height(),
                      std::size_t(bitmap.bytesPerLine()), shadows, highlights);
  return bitmap;
}

std::optional<std::array<double, 3>> averageLinearColor(const QImage& image) {
  if (image.width() == 0 || image.height() == 0)
    return std::nullopt;
  QImage bitmap;
  try {
    bitmap = scopeEightBit(image);
  } catch (const UserError&) {
    return std::nullopt;
  }
  double sum[3] = {0, 0, 0};
  std::int64_t count = 0;
  for (int y = 0; y < bitmap.height(); ++y) {
    const uchar* row = bitmap.constScanLine(y);
    for (int x = 0; x < bitmap.width(); ++x) {
      const uchar* p = row + 4 * x;
      // Fully transparent pixels carry no colour and are left out of both sum and count: with 60
      // of 100 pixels transparent, the sums are divided by 40.
      if (p[3] == 0)
        continue;
      for (int c = 0; c < 3; ++c)
        sum[c] += develop::linearChannel(p[c], p[3]);
      ++count;
    }
  }
  // A wholly transparent image has no average, and returning here also avoids dividing by zero.
  if (count == 0)
    return std::nullopt;
  return std::array<double, 3>{sum[0] / double(count), sum[1] / double(count),
                               sum[2] / double(count)};
}

} // namespace velmora
