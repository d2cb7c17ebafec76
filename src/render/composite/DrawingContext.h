// DrawingContext: the one drawing context over a working bitmap, with a transform, a clip and
// the 24 blend modes.
#pragma once

#include "kernels/blend/BlendModeKernels.h"
#include "kernels/brush/GradientFill.h"
#include "kernels/resample/Resampler.h"
#include "model/layers/LayerSampling.h"
#include "platform/PixelImage.h"
#include "render/composite/ScaledPictureCache.h"

#include <QColor>
#include <QImage>
#include <QRect>
#include <QRectF>
#include <QTransform>

#include <cstdint>
#include <memory>
#include <vector>

class QPainterPath;

namespace velmora {

/// What DrawingContext::drawImage lays over an image besides the clip.
struct ImageMask {
  /// Grey coverage (Format_Grayscale8) stretched over the image's
  /// rectangle; null for none.
  PixelImage image;
  /// The mask's value beyond its pixels, 0 … 255.
  float outside = 0;
};

/// Draws into a bitmap the caller owns: 8-bit (Format_RGBA8888_Premultiplied),
/// 16-bit (Format_RGBA64_Premultiplied) or half float
/// (Format_RGBA16FPx4_Premultiplied). Every caller that flattens layers
/// (composite, export, snapshot, canvas) draws through it.
///
/// Rules shared by every call:
/// - The transform maps user space to device pixels (x right, y down); device
///   pixel (i, j) covers [i, i + 1) × [j, j + 1). It starts as the identity.
/// - The clip is a rectangle of device pixels within the bitmap plus an
///   optional 8-bit coverage plane over it (255 draws fully, 0 not at all).
///   Clipping only ever narrows it; `save` and `restore` bracket transform and
///   clip together.
/// - Drawing touches only the clip's pixels, skips images whose bounds miss
///   the clip without reading them, and runs in parallel row bands of the
///   region it touches; buffers are made per band, never per pixel.
/// - Pixels are premultiplied. An 8-bit image drawn into a deep bitmap is
///   widened exactly, a deep image into an 8-bit bitmap rounded.
/// - A bitmap or buffer that cannot be had throws ExportError::render; the
///   target is then left with the bands already drawn.
/// A context is used by one thread at a time; its bitmap must outlive it and
/// keep its size.
class DrawingContext {
public:
  /// Throws ExportError::render for a null bitmap or another format.
  explicit DrawingContext(QImage& target);
  /// As above, starting with `transform` in place of the identity.
  DrawingContext(QImage& target, const QTransform& transform);

  /// The layout a bitmap format draws in; rgba8 for every format this
  /// context does not draw into directly.
  static ResampleLayout layoutOf(QImage::Format format);
  /// Whether the context can draw into a bitmap of this format.
  static bool isDrawableFormat(QImage::Format format);

  QImage& target() const { return *target_; }
  ResampleLayout layout() const { return layout_; }
  int width() const { return target_->width(); }
  int height() const { return target_->height(); }

  void save();
  /// Pops the state pushed by the matching `save`; an unbalanced call does nothing.
  void restore();

  const QTransform& transform() const { return state_.transform; }
  void setTransform(const QTransform& transform) { state_.transform = transform; }
  /// Applies `transform` in user space before the current one.
  void concat(const QTransform& transform) { state_.transform = transform * state_.transform; }
  void translate(double dx, double dy);
  void scale(double sx, double sy);
  /// √(a² + b²) of the transform: how many device pixels one user unit spans.
  double deviceScale() const;

  /// The device pixels drawing may change.
  QRect clipRect() const { return state_.clip; }
  /// Multiplies the opacity of everything drawn from now on (fills, images,
  /// bitmaps), the product kept at most 1; 1 at creation. Not part of the
  /// saved state: a context drawing a group whose opacity is applied to the
  /// group as a whole sets it once.
  void setOpacityScale(double scale);
  double opacityScale() const { return opacityScale_; }

  /// The clip rectangle in user space (the bounding box of its preimage).
  QRectF clipBoundingBox() const;
  /// Whether the clip has a coverage plane besides its rectangle.
  bool hasClipCoverage() const { return state_.coverage != nullptr; }
  /// The clip's coverage at device pixel (x, y): 0 outside the rectangle,
  /// else the plane's value or 255 without one.
  std::uint8_t clipCoverageAt(int x, int y) const;

  /// Whether anything drawn inside user rectangle `rect` (turned by the
  /// transform) could reach the clip.
  bool touchesClip(const QRectF& rect) const;
  /// Narrows the clip to a rectangle of user space. An axis-aligned rectangle
  /// covers edge pixels by the fraction of their area inside it; a turned one
  /// clips to the device pixels around its bounding box.
  void clipToRect(const QRectF& rect);
  /// Narrows the clip to a rectangle of device pixels.
  void clipToDeviceRect(const QRect& rect);
  /// Narrows the clip by a grey mask (Format_Grayscale8; other formats are
  /// read as grey) laid over `pixelToUser`'s image of its pixel grid, as an
  /// image is drawn with `sampling`, except that a halved copy landing at
  /// its own scale gives each device pixel its pixel under the centre;
  /// `outside` (0 … 255) is the mask's value beyond its pixels.
  void clipToMask(const PixelImage& mask, const QTransform& pixelToUser, LayerSampling sampling,
                  float outside);
  /// The coverage `clipToMask` would multiply the clip by, one byte a pixel
  /// of the clip rectangle (its width apart), the clip itself left out.
  std::vector<std::uint8_t> maskCoverage(const PixelImage& mask, const QTransform& pixelToUser,
                                         LayerSampling sampling, float outside) const;
  /// Narrows the clip by an 8-bit coverage plane over device rectangle
  /// `rect` (`rowBytes` apart); outside `rect` nothing is drawn any more.
  void clipToCoverage(const std::uint8_t* coverage, std::size_t rowBytes, const QRect& rect);

  /// Fills the clip with `color` (straight sRGB colour and alpha) in `mode`.
  void fill(const QColor& color, BlendKernelMode mode = BlendKernelMode::normal);
  /// Lays `ramp` (its points in user space) over the clip's pixels through
  /// the clip's coverage, at the ramp's opacity times the opacity scale,
  /// by the rule of GradientFill; the clear kind takes alpha away.
  void fillGradient(const GradientRamp& ramp);
  /// Fills the inside of `path` (user space, by the path's own fill rule)
  /// with `color` in `mode`, its edges antialiased.
  void fillPath(const QPainterPath& path, const QColor& color,
                BlendKernelMode mode = BlendKernelMode::normal);

  /// Draws `image` (any of the drawable formats; others are read as 8-bit)
  /// with its pixel grid mapped into user space by `pixelToUser`, at
  /// `opacity` in `mode`, optionally through `mask` (which clips exactly as
  /// clipToMask with the mask stretched over the image would). `nearest`
  /// sampling, and any unturned drawing within 0.1 % of the image's own
  /// scale, takes each device pixel from the image pixel under its centre
  /// (a whole-pixel placement is a plain copy or blend); other drawing goes
  /// through the resampler's warp, from a halved copy (DownsampleCache) when
  /// an 8-bit image is drawn at less than half its size. With a picture
  /// cache, the resampled picture is kept under the image's serial, or
  /// under `name` when given (an image made afresh for each drawing).
  /// An image that is a picture reduced `reduction` times (each of its
  /// pixels stands for `reduction` × `reduction` of the picture's) is
  /// sampled as the picture would be: its own scale is the picture's, so a
  /// copy at the reduced scale placed off whole device pixels is resampled.
  void drawImage(const PixelImage& image, const QTransform& pixelToUser, LayerSampling sampling,
                 float opacity, BlendKernelMode mode, const ImageMask& mask = {},
                 const std::optional<ScaledPictureCache::Name>& name = std::nullopt,
                 int reduction = 1);
  /// Draws `bitmap` with its top-left pixel at device pixel `origin`,
  /// ignoring the transform.
  void drawBitmap(const QImage& bitmap, QPoint origin, float opacity, BlendKernelMode mode);

  /// Keeps the pictures this context resamples images and masks into, and
  /// blends a kept one again in place of resampling (ScaledPictureCache);
  /// the contexts nested in it share the cache. None at creation.
  void setPictureCache(ScaledPictureCache* cache) { pictures_ = cache; }
  ScaledPictureCache* pictureCache() const { return pictures_; }

  /// A transparent bitmap of the clip rectangle's size in `layout`, for
  /// drawing a group of layers apart; draw into it through `nestedContext`.
  /// Null for an empty clip. Throws ExportError::render.
  QImage makeClipBitmap(ResampleLayout layout) const;
  /// A context over `bitmap` (made by makeClipBitmap) whose device pixels are
  /// this context's clip rectangle: same transform, moved to the bitmap.
  DrawingContext nestedContext(QImage& bitmap) const;

  /// Applies `operation` to the clip rectangle's pixels of the target as
  /// they stand, then lays the result back over them through the clip at
  /// `opacity` in `mode`. `operation` gets a copy in the target's layout and
  /// may change it in place.
  template <typename Operation>
  void filterBackdrop(Operation&& operation, float opacity, BlendKernelMode mode) {
    QImage copy = backdropCopy();
    if (copy.isNull())
      return;
    operation(copy);
    drawBitmap(copy, state_.clip.topLeft(), opacity, mode);
  }

private:
  struct Coverage {
    std::vector<std::uint8_t> pixels;
    QRect rect;
  };
  struct State {
    QTransform transform;
    QRect clip;
    std::shared_ptr<const Coverage> coverage;
  };

  /// A copy of the target's pixels under the clip rectangle; null when empty.
  QImage backdropCopy() const;

public:
  /// What drawMapped reads for an image or a mask (defined with it).
  struct Sampled;

private:
  void drawMapped(const Sampled& image, const Sampled* mask, QRect region, float opacity,
                  BlendKernelMode mode);

  /// `opacity` times the opacity scale, within 0 … 1.
  float scaledOpacity(float opacity) const;

  QImage* target_;
  ResampleLayout layout_;
  double opacityScale_ = 1;
  ScaledPictureCache* pictures_ = nullptr;
  State state_;
  std::vector<State> saved_;
};

/// Saves a context's state for the life of the scope.
class DrawingStateSaver {
public:
  explicit DrawingStateSaver(DrawingContext& context) : context_(context) { context_.save(); }
  ~DrawingStateSaver() { context_.restore(); }
  DrawingStateSaver(const DrawingStateSaver&) = delete;
  DrawingStateSaver& operator=(const DrawingStateSaver&) = delete;

private:
  DrawingContext& context_;
};

} // namespace velmora
