/*
 * Gives a brush stroke the pixels it clones from: its own layer shifted by an offset, the
 * document's composite, or a blurred copy of the layer or mask. A source pairs a grid image with
 * the rectangle it fills, while a render function makes small pieces of it on request. The
 * composite and blur grids are deferred, so installing them draws nothing yet. For blurs, the
 * layout is worked out first, then one reduced copy is made on first use and shared by later
 * pieces. Installing a source clears the stroke's pieces so that none from an earlier source
 * remain.
 */
#include "render/paint/CloneSources.h"

#include "kernels/adjust/GaussianBlur.h"
#include "kernels/adjust/PremultipliedBlur.h"
#include "model/export/ExportError.h"
#include "model/layers/MaskAssets.h"
#include "model/pixels/DeepImage.h"
#include "model/pixels/DeepMerge.h"
#include "render/composite/DocumentComposite.h"
#include "render/composite/DrawingContext.h"

#include <QtGlobal>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

namespace velmora {

// Reuses the layer's image as it is and moves only its rectangle, so no pixels are drawn. Without
// a layer image there is no source.
std::optional<BrushStroke::CloneSource> layerCloneSource(const BrushStroke& stroke, QSizeF offset) {
  if (!stroke.layer.asset || stroke.layer.asset->image.isNull())
    return std::nullopt;
  // Only the linear part turns the document offset into raster units.
  QTransform linear = stroke.documentToPixel();
  // Dropping the translation matters because the offset is a distance, not a point. At a scale of
  // 2, an offset of (5, 0) becomes 10 pixels even if the layer itself is shifted.
  linear = QTransform(linear.m11(), linear.m12(), linear.m21(), linear.m22(), 0, 0);
  const QPointF shift = linear.map(QPointF(offset.width(), offset.height()));
  // The rectangle moves back by the shift, so the brush at a point finds the pixel that lies one
  // shift further on.
  return BrushStroke::CloneSource{stroke.layer.asset->image,
                                  QRectF(stroke.sourceRect).translated(-shift), true};
}

// Makes the whole composite the source, in document units, which is why the offset is used without
// a transform.
void installCompositeCloneSource(BrushStroke& stroke, const CanvasDocument& document,
                                 const CompositeDisplay& display, QSizeF offset) {
  const int width = document.width;
  // The document and display settings are captured by value, since the function stays with the
  // stroke after this call returns.
  const int height = document.height;
  // The composite of a rectangle of the canvas, drawn when asked for.
  auto render = [document, display](const QRect& rect) -> QImage {
    QImage piece(rect.size(), QImage::Format_RGBA8888_Premultiplied);
    if (piece.isNull())
      throw ExportError::render();
    piece.fill(Qt::transparent);
    DrawingContext context(piece);
    // Moves the rectangle's corner to the bitmap's origin, so the composite draws in canvas
    // coordinates and only this part lands.
    context.translate(-rect.left(), -rect.top());
    renderDocumentComposite(document, context, display);
    return piece;
  };
  // Fixes the size of the source's grid; its pixels are only ever made in pieces.
  const PixelImage grid = PixelImage::deferred(
      width, height, QImage::Format_RGBA8888_Premultiplied,
      [render, width, height] { return render(QRect(0, 0, width, height)); },
      [] { throw ExportError::render(); });
  stroke.clone = BrushStroke::CloneSource{
      grid, QRectF(-offset.width(), -offset.height(), width, height), false};
  stroke.cloneRender = [render](const QRect& rect) -> PixelImage {
    try {
      return PixelImage(render(rect));
    } catch (const UserError&) {
      // A failed piece is returned as a null image instead of an exception, so callers have to
      // check for it.
      return {};
    }
  };
  stroke.clonePieces.clear();
}

// Turns a radius in document units into raster pixels, pads the layer by the blur's spread, and
// picks a reduction that keeps the padded area within a pixel budget.
BlurLayout blurLayout(const BrushStroke& stroke, double blurRadius, double canvasWidth,
                      double canvasHeight) {
  BlurLayout layout;
  // A non-finite radius becomes 5, and others are held between 0.5 and 50.
  const double documentRadius = std::clamp(std::isfinite(blurRadius) ? blurRadius : 5, 0.5, 50.0);
  const QTransform& m = stroke.pixelToDocument;
  // The square root of the determinant is the average scale, even under rotation. The lower limit
  // avoids dividing by zero for a collapsed transform.
  const double scale = std::max(std::sqrt(std::abs(m.m11() * m.m22() - m.m12() * m.m21())), 1e-6);
  // A radius of 20 at 0.5 document units per pixel is 40 raster pixels, unless half the layer's
  // longer side is smaller.
  layout.radius = std::min(std::max(stroke.sourceRect.width(), stroke.sourceRect.height()) / 2.0,
                           documentRadius / scale);
  layout.pad = int(std::ceil(3 * layout.radius));
  layout.padded = stroke.sourceRect.adjusted(-layout.pad, -layout.pad, layout.pad, layout.pad);
  // A 1000 by 1000 canvas gives 4 million, raised to 16 million. A padded area of 8000 by 8000 is
  // four times that, so the reduction is 0.5 and the copy 4000 by 4000.
  const double budget = std::clamp(4 * canvasWidth * canvasHeight, 16'000'000.0, 200'000'000.0);
  // Widened to double before multiplying, because the product of two large sides can overflow an
  // int.
  const double area = double(layout.padded.width()) * layout.padded.height();
  layout.reduction = area > 0 ? std::min(std::sqrt(budget / area), 1.0) : 1;
  layout.reducedSize =
      QSize(std::max(1, int(std::ceil(layout.padded.width() * layout.reduction))),
            std::max(1, int(std::ceil(layout.padded.height() * layout.reduction))));
  return layout;
}

namespace {

/// `image` drawn over `rect` of a `size` bitmap in `format` that starts as
/// `fill` everywhere, without interpolation.
QImage reducedCopy(const QImage& image, QSize size, const QRect& rect, QImage::Format format,
                   const QColor& fill) {
  QImage copy(size, format);
  if (copy.isNull())
    throw ExportError::render();
  copy.fill(fill);
  if (rect.isEmpty())
    return copy;
  // Converting before scaling leaves the rows below in the copy's format, so they can be copied as
  // raw bytes.
  QImage placed = image.format() == format ? image : image.convertToFormat(format);
  if (placed.size() != rect.size())
    placed = placed.scaled(rect.size(), Qt::IgnoreAspectRatio, Qt::FastTransformation);
  if (placed.isNull())
    throw ExportError::render();
  // Rounding the placement and the size separately can push the rectangle past the edge, so only
  // the overlap is copied.
  const QRect shown = rect.intersected(copy.rect());
  const std::size_t pixelBytes = std::size_t(copy.depth() / 8);
  for (int y = shown.top(); y <= shown.bottom(); ++y)
    std::memcpy(copy.scanLine(y) + std::size_t(shown.left()) * pixelBytes,
                placed.constScanLine(y - rect.top()) +
                    std::size_t(shown.left() - rect.left()) * pixelBytes,
                std::size_t(shown.width()) * pixelBytes);
  return copy;
}

/// A reduced copy made once, on the first piece asked for, by whichever
/// caller comes first; a failure is tried again on the next call.
class LazyCopy {
public:
  explicit LazyCopy(std::function<QImage()> make) : make_(std::move(make)) {}
  const QImage* get() {
    // The lock is held while the copy is made, so other callers wait for it instead of making a
    // second one. Once made, the image is not replaced, so the returned pointer stays good as long
    // as this object lives.
    const std::lock_guard lock(mutex_);
    if (image_.isNull()) {
      try {
        image_ = make_();
      } catch (const UserError&) {
        return nullptr;
      }
    }
    return image_.isNull() ? nullptr : &image_;
  }

private:
  std::mutex mutex_;
  std::function<QImage()> make_;
  QImage image_;
};

/// The blur of `rect` of `copy`: the rectangle grown by the blur's reach,
/// blurred, and cut back. Colour pixels see transparency beyond the copy;
/// a mask's edge greys repeat outward.
QImage blurredPiece(const QImage& copy, const QRect& rect, double sigma) {
  const int reach = gaussianBlurReach(sigma) + 4;
  // The extra border gives pixels near the rectangle's edge their real neighbours, so pieces
  // blurred separately meet without seams.
  const QRect wide = rect.adjusted(-reach, -reach, reach, reach).intersected(copy.rect());
  // The wanted rectangle in the wide piece's own coordinates: with a reach of 10, a piece starting
  // at 50 is cut out again at 10.
  const QRect inner = rect.translated(-wide.topLeft());
  if (copy.format() == QImage::Format_Grayscale8) {
    // Greys go through a float plane from 0 to 1, so rounding to bytes happens once, after the
    // blur.
    std::vector<float> plane(std::size_t(wide.width()) * std::size_t(wide.height()));
    for (int y = 0; y < wide.height(); ++y) {
      const uchar* row = copy.constScanLine(wide.top() + y) + wide.left();
      for (int x = 0; x < wide.width(); ++x)
        plane[std::size_t(y) * std::size_t(wide.width()) + std::size_t(x)] = row[x] / 255.0f;
    }
    QImage grey(wide.size(), QImage::Format_Grayscale8);
    if (grey.isNull())
      throw ExportError::render();
    gaussianBlurToGrey(plane.data(), std::size_t(wide.width()), std::size_t(wide.height()), sigma,
                       grey.bits(), std::size_t(grey.bytesPerLine()), 0,
                       std::size_t(wide.height()));
    return grey.copy(inner);
  }
  // A separate copy, because the blur works in place and the reduced image serves later pieces
  // too.
  QImage work = copy.copy(wide);
  if (work.isNull())
    throw ExportError::render();
  gaussianBlurPixels(DrawingContext::layoutOf(work.format()), work.bits(),
                     std::size_t(work.bytesPerLine()), work.width(), work.height(), sigma);
  return work.copy(inner);
}

using PieceRender = std::function<PixelImage(const QRect&)>;

/// Renders the blurred piece of a rectangle of the reduced copy, making the
/// copy on the first call; a piece that cannot be made is null.
PieceRender blurredPieces(std::shared_ptr<LazyCopy> copy, double sigma) {
  // The function shares ownership of the copy, which therefore lives as long as any render
  // function using it.
  return [copy = std::move(copy), sigma](const QRect& rect) -> PixelImage {
    const QImage* reduced = copy->get();
    if (!reduced)
      return {};
    try {
      return PixelImage(blurredPiece(*reduced, rect, sigma));
    } catch (const std::exception&) {
      return {};
    }
  };
}

} // namespace

// Sets the blurred layer or mask as the clone source. It returns false, leaving the stroke as it
// was, when there is no source image.
bool installBlurSource(BrushStroke& stroke, double blurRadius, double canvasWidth,
                       double canvasHeight) {
  if (stroke.source.isNull())
    return false;
  const BlurLayout layout = blurLayout(stroke, blurRadius, canvasWidth, canvasHeight);
  const double k = layout.reduction;
  // Where the layer sits inside the reduced copy: a pad of 120 at a reduction of 0.5 starts it at
  // pixel 60.
  const QRect target(int(std::round(layout.pad * k)), int(std::round(layout.pad * k)),
                     int(std::round(stroke.sourceRect.width() * k)),
                     int(std::round(stroke.sourceRect.height() * k)));
  // The blur shrinks with the copy, so it looks as wide once the copy is stretched back over the
  // padded rectangle.
  const double sigma = layout.radius * k;
  const QSize size = layout.reducedSize;
  const bool mask = stroke.isMask;
  const PixelImage source = stroke.source;
  // A mask's padding takes its border grey, so the blur does not pull in a false value from
  // outside; a layer's padding is transparent.
  double border = 0;
  if (mask)
    border = stroke.layer.mask ? maskBorderValue(stroke.layer.mask->asset.thumbnail)
                               : stroke.maskBackground;
  const QImage::Format format =
      mask ? QImage::Format_Grayscale8 : QImage::Format_RGBA8888_Premultiplied;
  const QColor fill = mask ? QColor::fromRgbF(float(border), float(border), float(border))
                           : QColor(Qt::transparent);
  auto copy = std::make_shared<LazyCopy>([source, size, target, format, fill] {
    return reducedCopy(source.image(), size, target, format, fill);
  });
  const PieceRender render8 = blurredPieces(copy, sigma);
  // Asking for the whole grid gives the reduced copy without the blur; blurred pixels come from
  // the piece renderer.
  const PixelImage grid = PixelImage::deferred(
      size.width(), size.height(), format,
      [copy] {
        const QImage* reduced = copy->get();
        if (!reduced)
          throw ExportError::render();
        return *reduced;
      },
      [] { throw ExportError::render(); });
  // The small grid is laid over the full padded rectangle in raster pixels, which is what undoes
  // the reduction.
  const BrushStroke::CloneSource placed{grid, QRectF(layout.padded), true};
  stroke.clone = placed;
  stroke.cloneRender = render8;
  stroke.clonePieces.clear();

  const std::optional<ImportedImage>& asset = stroke.layer.asset;
  if (mask || !asset || !asset->deep)
    return true;
  // A deep layer blurs its deep pixels; the 8-bit pieces are those rounded.
  const ImportedImage deepAsset = *asset;
  // Starts from the deep pixels with the raster's edits merged in, and uses the same size and
  // target as the 8-bit copy so that both line up.
  auto deepCopy = std::make_shared<LazyCopy>([deepAsset, size, target] {
    const std::optional<PixelImage> merged =
        mergeEditIntoDeep(deepAsset.image, deepAsset.raster.get(), deepAsset.deep);
    if (!merged || merged->isNull())
      throw ExportError::render();
    const QImage& deep = merged->image();
    return reducedCopy(deep, size, target, deep.format(), Qt::transparent);
  });
  const PieceRender renderDeep = blurredPieces(deepCopy, sigma);
  stroke.deepClone = placed;
  stroke.deepCloneRender = renderDeep;
  // Derives the displayed piece from the deep blur, so that it matches what `deepCloneRender`
  // gives. If the deep piece or its conversion fails, the plain 8-bit blur is used instead.
  stroke.cloneRender = [renderDeep, render8](const QRect& rect) -> PixelImage {
    const PixelImage deep = renderDeep(rect);
    if (!deep.isNull()) {
      try {
        const QImage eight = makeEightBitCopy(deep.image());
        if (!eight.isNull())
          return PixelImage(eight);
      } catch (const UserError&) {
      }
    }
    return render8(rect);
  };
  return true;
}

} // namespace velmora
