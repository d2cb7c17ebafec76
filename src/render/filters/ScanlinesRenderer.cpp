/*
 * Draws a picture as scan lines on an 8-bit copy and, if asked, adds a glow. The glow comes from
 * the drawn lines themselves: they are reduced, blurred as floats, enlarged again and added to the
 * copy by a kernel. scanlineGlowBlur picks the reduction and the blur together, so that their
 * product stays the wanted reach. Both entry points clamp the settings themselves and can be
 * called on their own.
 */
#include "render/filters/ScanlinesRenderer.h"

#include "kernels/lens/LensPlanes.h"
#include "kernels/resample/Resampler.h"
#include "kernels/retouch/ScanlineFilter.h"
#include "model/export/ExportError.h"
#include "render/RenderErrors.h"

#include <algorithm>
#include <cmath>

namespace velmora {

namespace {

// The result owns its pixels, so the kernels can draw in place without touching the caller's
// image.
QImage eightBitCopy(const QImage& image) {
  QImage out = image.format() == QImage::Format_RGBA8888_Premultiplied
                   ? image.copy()
                   : image.convertToFormat(QImage::Format_RGBA8888_Premultiplied);
  if (out.isNull())
    throw ExportError::render();
  return out;
}

// Clamps before scaling, so a channel outside 0 to 1 cannot wrap around in the byte; 0.5 becomes
// 128.
void toBytes(const PaletteColor& color, std::uint8_t out[3]) {
  const double channels[3] = {color.red, color.green, color.blue};
  for (int k = 0; k < 3; ++k)
    out[k] = std::uint8_t(std::lround(std::clamp(channels[k], 0.0, 1.0) * 255));
}

} // namespace

ScanlineGlowBlur scanlineGlowBlur(double lineSpacing) {
  const double reach = 3 * lineSpacing + 3;
  ScanlineGlowBlur blur;
  // Spacing 8 gives a reach of 27, a downscale of 6 and a sigma of 4.5. The floor of 1 keeps the
  // division below defined for small spacings.
  blur.downscale = std::max(int(std::floor(reach * 0.25)), 1);
  blur.sigma = reach / blur.downscale;
  return blur;
}

QImage renderScanlines(const QImage& source, const ScanlinesSettings& given) {
  const ScanlinesSettings s = given.clamped();
  if (source.isNull())
    throw ExportError::render();
  QImage lines = eightBitCopy(source);
  ScanlineParams params;
  // The fraction of the spacing is dropped for the lines, while the glow uses the unrounded value.
  params.lineSpacing = int(s.lineSpacing);
  params.thickness = float(s.thickness / 100);
  params.dots = float(s.dots / 100);
  params.wobble = float(s.wobble);
  params.displace = float(s.displace);
  params.threshold = float(s.threshold / 100);
  params.split = float(s.split);
  params.density = float(s.density / 100);
  params.contrast = float(s.contrast / 100);
  params.blackLevel = float(s.blackLevel / 100);
  params.smoothness = float(s.smoothness / 100);
  params.sourceColors = s.colors == DitherColors::original;
  // With other colour modes the record keeps its own default dark and light.
  if (s.colors == DitherColors::twoColors) {
    toBytes(s.dark, params.dark);
    toBytes(s.light, params.light);
  }
  withRenderErrors([&] {
    velmora::renderScanlines(lines.bits(), lines.width(), lines.height(),
                             std::size_t(lines.bytesPerLine()), params);
  });
  return s.glow > 0 ? addScanlineGlow(lines, s) : lines;
}

QImage addScanlineGlow(const QImage& linesImage, const ScanlinesSettings& given) {
  const ScanlinesSettings s = given.clamped();
  QImage lines = eightBitCopy(linesImage);
  const int w = lines.width(), h = lines.height();
  const ScanlineGlowBlur blur = scanlineGlowBlur(s.lineSpacing);
  const int c = blur.downscale;
  // At least one pixel a side, or a thin picture would round to an empty bitmap.
  const int sw = std::max(1, int(std::lround(double(w) / c)));
  const int sh = std::max(1, int(std::lround(double(h) / c)));
  QImage small(sw, sh, QImage::Format_RGBA8888_Premultiplied);
  QImage glow(w, h, QImage::Format_RGBA8888_Premultiplied);
  // applyScanlineGlow takes one stride for both images, so their rows must be equally long.
  if (small.isNull() || glow.isNull() || glow.bytesPerLine() != lines.bytesPerLine())
    throw ExportError::render();
  withRenderErrors([&] {
    resample(ResampleLayout::rgba8, {lines.constBits(), w, h, std::size_t(lines.bytesPerLine())},
             {small.bits(), sw, sh, std::size_t(small.bytesPerLine())});
    LensPlane plane(sw, sh, 4);
    for (int y = 0; y < sh; ++y) {
      const uchar* row = small.constScanLine(y);
      float* out = plane.row(y);
      for (int i = 0; i < sw * 4; ++i)
        out[i] = row[i] / 255.0f;
    }
    // The blur runs on floats from 0 to 1, and only its result is rounded back to bytes.
    blurLensPlane(plane, blur.sigma, blur.sigma, true);
    for (int y = 0; y < sh; ++y) {
      const float* row = plane.row(y);
      uchar* out = small.scanLine(y);
      for (int i = 0; i < sw * 4; ++i)
        out[i] = uchar(std::lround(std::clamp(row[i], 0.0f, 1.0f) * 255));
    }
    resample(ResampleLayout::rgba8, {small.constBits(), sw, sh, std::size_t(small.bytesPerLine())},
             {glow.bits(), w, h, std::size_t(glow.bytesPerLine())});
    // A glow of 40 gives a strength of 1, and 100 gives 2.5.
    applyScanlineGlow(lines.bits(), glow.constBits(), w, h, std::size_t(lines.bytesPerLine()),
                      float(s.glow / 100 * 2.5));
  });
  return lines;
}

} // namespace velmora
