/*
 * Finds the box of pixels that differ from the background and crops to it, either a bare picture
 * or a whole project. contentBounds makes the decision for both: trimmedImage copies that
 * rectangle out of the picture, while trim flattens the snapshot to measure it and then hands the
 * rectangle to CanvasResizer, so the layers are moved and not flattened. An empty optional means
 * there is nothing to crop to; a picture without a border gives its full rectangle instead.
 */
#include "io/import/ImageTrim.h"

#include "io/encoders/ImageExporter.h"
#include "kernels/planes/AlphaPlaneKernels.h"
#include "kernels/planes/BackgroundBounds.h"
#include "model/document/CanvasResizer.h"
#include "model/pixels/BandedConversion.h"
#include "model/project/ProjectSnapshot.h"
#include "platform/Localization.h"

namespace velmora {

const std::array<TrimBasedOn, 3>& allTrimBasedOn() {
  static constexpr std::array<TrimBasedOn, 3> cases{TrimBasedOn::transparentPixels,
                                                    TrimBasedOn::topLeftPixelColor,
                                                    TrimBasedOn::bottomRightPixelColor};
  return cases;
}

QString trimBasedOnTitle(TrimBasedOn basedOn) {
  switch (basedOn) {
  case TrimBasedOn::transparentPixels:
    return QStringLiteral(VELMORA_TR_NOOP("Transparent Pixels"));
  case TrimBasedOn::topLeftPixelColor:
    return QStringLiteral(VELMORA_TR_NOOP("Top Left Pixel Color"));
  case TrimBasedOn::bottomRightPixelColor:
    return QStringLiteral(VELMORA_TR_NOOP("Bottom Right Pixel Color"));
  }
  // Reached only by a value outside the enumerators; the result is then a null string.
  return {};
}

// Searches the titles that trimBasedOnTitle returns, so the two directions cannot disagree. The
// comparison is case-sensitive and uses the untranslated text.
std::optional<TrimBasedOn> trimBasedOnFromTitle(const QString& title) {
  for (TrimBasedOn basedOn : allTrimBasedOn())
    if (trimBasedOnTitle(basedOn) == title)
      return basedOn;
  return std::nullopt;
}

std::optional<QRect> contentBounds(const QImage& image, const TrimOptions& options) {
  if (!options.top && !options.bottom && !options.left && !options.right)
    return std::nullopt;
  if (image.width() < 1 || image.height() < 1)
    return std::nullopt;
  const QImage pixels = image.format() == QImage::Format_RGBA8888_Premultiplied
                            ? image
                            : convertedInBands(image, QImage::Format_RGBA8888_Premultiplied);
  if (pixels.isNull())
    return std::nullopt;
  const int width = pixels.width();
  const int height = pixels.height();
  const auto rowBytes = std::size_t(pixels.bytesPerLine());

  PixelBox box;
  if (options.basedOn == TrimBasedOn::transparentPixels) {
    box = opaqueBounds(pixels.constBits(), width, height, rowBytes);
  } else {
    const bool topLeft = options.basedOn == TrimBasedOn::topLeftPixelColor;
    // The reference is read from the converted pixels, so it has the same four-byte layout as the
    // pixels it is compared with. The last pixel is reached through its scan line because rows may
    // end in padding.
    const std::uint8_t* reference =
        topLeft ? pixels.constScanLine(0) : pixels.constScanLine(height - 1) + 4 * (width - 1);
    box = colorContentBounds(pixels.constBits(), width, height, rowBytes, reference,
                             options.tolerance);
  }
  // A box without area means that every pixel counted as background.
  if (box.maxX <= box.minX || box.maxY <= box.minY)
    return std::nullopt;

  // The box's maxima are exclusive, so a side that is not chosen falls back to 0 or to the full
  // size. With a width of 10 and a box from 2 to 7, choosing just the left side keeps columns 2 to
  // 9, a width of 8.
  const int left = options.left ? box.minX : 0;
  const int top = options.top ? box.minY : 0;
  const int right = options.right ? box.maxX : width;
  const int bottom = options.bottom ? box.maxY : height;
  if (right <= left || bottom <= top)
    return std::nullopt;
  return QRect(left, top, right - left, bottom - top);
}

std::optional<QImage> trimmedImage(const QImage& image, const TrimOptions& options) {
  const std::optional<QRect> bounds = contentBounds(image, options);
  if (!bounds)
    return std::nullopt;
  QImage cropped = image.copy(*bounds);
  if (cropped.isNull())
    return std::nullopt;
  return cropped;
}

std::optional<ProjectSnapshot> trim(const ProjectSnapshot& snapshot, const TrimOptions& options) {
  const ExportRaster raster = ImageExporter::makeRaster(snapshot, false, false);
  const std::optional<QRect> bounds = contentBounds(raster.image.image(), options);
  if (!bounds)
    return std::nullopt;
  // Nothing would move, so the resize is skipped.
  if (*bounds == QRect(0, 0, snapshot.manifest.width, snapshot.manifest.height))
    return snapshot;
  CanvasSizeOptions crop;
  crop.width = bounds->width();
  crop.height = bounds->height();
  // Moving by minus the origin puts the bounds' corner at (0, 0): bounds starting at (12, 5) shift
  // the content by (-12, -5).
  crop.contentOffset = QPointF(-bounds->x(), -bounds->y());
  return CanvasResizer::resize(snapshot, crop);
}

} // namespace velmora
