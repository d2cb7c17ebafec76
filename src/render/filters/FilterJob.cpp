/*
 * Renders one filter over an image and returns an image of the same size. renderFilterJob
 * sanitises the settings, brings the pixels into the working format of their depth, hands them to
 * renderKind and mixes the result back through the selection. renderKind sends some kinds to
 * renderers of their own and runs the rest in place through the stage of the matching layer
 * adjustment, on a copy grown at the canvas sides where the kind needs it. The source must stay
 * unchanged throughout, because the selection blend still reads it at the end.
 */
#include "render/filters/FilterJob.h"

#include "kernels/KernelError.h"
#include "kernels/lens/LensDistortion.h"
#include "kernels/rows/RowBands.h"
#include "model/adjustments/FilterAdjustment.h"
#include "model/export/ExportError.h"
#include "model/pixels/DeepOperations.h"
#include "model/project/ProjectError.h"
#include "platform/PixelImage.h"
#include "render/adjustments/AdjustmentAppliers.h"
#include "render/adjustments/ColorAdjustments.h"
#include "render/cameraraw/CameraRawRender.h"
#include "render/filters/ContentFill.h"
#include "render/filters/DitherRenderer.h"
#include "render/filters/PlaneBitmap.h"
#include "render/filters/RimLighting.h"
#include "render/filters/ScanlinesRenderer.h"
#include "render/filters/VolumetricLighting.h"
#include "render/selection/SelectionBlend.h"
#include "vision/SubjectRemoval.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace velmora {

namespace {

/// The working layout of pixels in `format`: half float for floating-point
/// formats, 16-bit for formats of 16-bit integer channels, else 8-bit.
ResampleLayout layoutOf(QImage::Format format) {
  switch (QImage::toPixelFormat(format).typeInterpretation()) {
  case QPixelFormat::FloatingPoint:
    return ResampleLayout::rgbaHalf;
  case QPixelFormat::UnsignedShort:
    return ResampleLayout::rgba16;
  default:
    return ResampleLayout::rgba8;
  }
}

QImage::Format workingFormat(ResampleLayout layout) {
  switch (layout) {
  case ResampleLayout::rgbaHalf:
    return QImage::Format_RGBA16FPx4_Premultiplied;
  case ResampleLayout::rgba16:
    return QImage::Format_RGBA64_Premultiplied;
  default:
    return QImage::Format_RGBA8888_Premultiplied;
  }
}

// The copy is deep even when the format already fits, so the caller may write into it. A null
// image comes back null; only a conversion that loses a real image throws.
QImage converted(const QImage& image, QImage::Format format) {
  QImage result = image.format() == format ? image.copy() : image.convertToFormat(format);
  if (result.isNull() && !image.isNull())
    throw ExportError::render();
  return result;
}

/// `image` grown by the given pixels on each side, the edge pixels repeated
/// outward.
QImage extendedEdges(const QImage& image, int left, int top, int right, int bottom) {
  const int w = image.width(), h = image.height();
  QImage out = makePlaneBitmap(QSize(w + left + right, h + top + bottom), image.format());
  const std::size_t pixel = std::size_t(image.depth() / 8);
  uchar* const bits = out.bits();
  const std::size_t outRowBytes = std::size_t(out.bytesPerLine());
  forEachRow(std::size_t(h), [&](std::size_t y) {
    const uchar* source = image.constScanLine(int(y));
    uchar* target = bits + (y + std::size_t(top)) * outRowBytes;
    std::memcpy(target + left * pixel, source, std::size_t(w) * pixel);
    for (int x = 0; x < left; ++x)
      std::memcpy(target + std::size_t(x) * pixel, source, pixel);
    for (int x = 0; x < right; ++x)
      std::memcpy(target + std::size_t(left + w + x) * pixel, source + std::size_t(w - 1) * pixel,
                  pixel);
  });
  // These rows copy whole finished rows, so they have to follow the loop above; the corners
  // thereby repeat the corner pixels.
  const std::size_t rowBytes = std::size_t(out.width()) * pixel;
  for (int y = 0; y < top; ++y)
    std::memcpy(out.scanLine(y), out.constScanLine(top), rowBytes);
  for (int y = 0; y < bottom; ++y)
    std::memcpy(out.scanLine(top + h + y), out.constScanLine(top + h - 1), rowBytes);
  return out;
}

/// The part `rect` of `image` (inside it), on plane memory, copied in row bands.
QImage croppedCopy(const QImage& image, const QRect& rect) {
  QImage out = makePlaneBitmap(rect.size(), image.format());
  const std::size_t pixel = std::size_t(image.depth() / 8);
  const std::size_t bytes = std::size_t(rect.width()) * pixel;
  uchar* const bits = out.bits();
  const std::size_t outRowBytes = std::size_t(out.bytesPerLine());
  forEachRow(std::size_t(rect.height()), [&](std::size_t y) {
    std::memcpy(bits + y * outRowBytes,
                image.constScanLine(rect.top() + int(y)) + std::size_t(rect.left()) * pixel, bytes);
  });
  return out;
}

bool isColorFilterKind(FilterKind kind) {
  return kind == FilterKind::curves || kind == FilterKind::exposure ||
         kind == FilterKind::gradientMap || kind == FilterKind::blackWhite ||
         kind == FilterKind::colorBalance;
}

// Whether the kind gets repeated edge pixels on the job's canvas sides. A Gaussian blur that
// preserves transparency is left out, as keepAlpha gives it the source's alpha afterwards.
bool extendsSides(FilterKind kind, const FilterSettings& settings) {
  switch (kind) {
  case FilterKind::gaussianBlur:
    return !settings.preserveTransparency;
  case FilterKind::motionBlur:
  case FilterKind::progressiveBlur:
  case FilterKind::rgbSplit:
  case FilterKind::sharpen:
    return true;
  default:
    return false;
  }
}

// Overwrites `pixels` with the result, so callers pass a copy. A kernel's own error is turned into
// ExportError::render, while others pass through.
void runStage(const LayerAdjustment& adjustment, const AdjustmentFrame& frame, QImage& pixels) {
  const AdjustmentApplier apply = adjustmentApplier(adjustment.kind);
  if (!apply)
    throw ExportError::render();
  try {
    apply(adjustment, frame, layoutOf(pixels.format()), pixels.bits(),
          std::size_t(pixels.bytesPerLine()), pixels.width(), pixels.height());
  } catch (const KernelError&) {
    throw ExportError::render();
  }
}

/// `blurred` with the alpha of `source` under its own (straight) colour.
QImage keepAlpha(const QImage& blurred, const QImage& source) {
  // This format is not premultiplied, so a new alpha leaves the colour alone: straight red 1
  // blurred to alpha 0.5 stays 1 when alpha returns to 1, where a premultiplied 0.5 would turn
  // into a darker red.
  QImage straight = converted(blurred, QImage::Format_RGBA32FPx4);
  const QImage alpha = converted(source, QImage::Format_RGBA32FPx4);
  for (int y = 0; y < straight.height(); ++y) {
    auto* row = reinterpret_cast<float*>(straight.scanLine(y));
    const auto* a = reinterpret_cast<const float*>(alpha.constScanLine(y));
    for (int x = 0; x < straight.width(); ++x)
      row[4 * x + 3] = a[4 * x + 3];
  }
  return converted(straight, source.format());
}

/// The develop render; deep pixels develop at 16-bit precision through
/// per-channel dithered 8-bit levels, all measured with the brightness of
/// the whole picture.
QImage renderDeveloped(const FilterJob& job, const FilterSettings& settings, const QImage& source) {
  FilterJob develop = job;
  develop.settings = settings;
  if (source.format() == QImage::Format_RGBA8888_Premultiplied) {
    develop.image = source;
    return renderCameraRaw(develop);
  }
  // Measured once from the deep source: left absent, each level's render would measure its own
  // 8-bit picture and the levels could disagree.
  if (!develop.cameraRawBrightness)
    develop.cameraRawBrightness = CameraRawTables::brightness(source);
  return replayEightBitOperationDeep(source, true, [&](const QImage& eight) {
    FilterJob level = develop;
    level.image = eight;
    return renderCameraRaw(level);
  });
}

/// The volumetric light of the job, its light at the settings' centre
/// (document coordinates) or, without one, at the picture's brightest
/// region.
QImage renderVolumetricLight(const FilterJob& job, const VolumetricLightSettings& settings) {
  const PixelImage picture = job.source ? job.source : PixelImage(job.image);
  bool invertible = false;
  const QTransform toImage = job.mapping.inverted(&invertible);
  // The centre is in document coordinates and the mapping leads from image to document, so its
  // inverse is applied: with a shift of (100, 50), a centre of (130, 70) lies at (30, 20) in the
  // image. A mapping without an inverse falls back to the brightest region.
  const QPointF light = settings.center && invertible
                            ? toImage.map(*settings.center)
                            : VolumetricLighting::lightCenter(picture.image());
  return VolumetricLighting::render(picture, settings, light);
}

/// The kinds drawn by a renderer of their own; none for the others.
std::optional<QImage> renderOwnKind(const FilterJob& job, const FilterSettings& settings,
                                    const QImage& source) {
  // The first two work on the converted source, the light kinds on the job's own image object;
  // renderKind converts whatever comes back.
  switch (job.kind) {
  case FilterKind::dither:
    return renderDither(source, settings.dither);
  case FilterKind::scanlines:
    return renderScanlines(source, settings.scanlines);
  case FilterKind::rimLight:
    return RimLighting::render(job.source ? job.source : PixelImage(job.image), settings.rimLight);
  case FilterKind::volumetricLight:
    return renderVolumetricLight(job, settings.volumetric);
  default:
    return std::nullopt;
  }
}

// The kinds are tried in turn, and whatever no branch takes must have a layer adjustment, or it
// throws. Each path returns the format of `source`, with which the selection blend mixes the
// result.
QImage renderKind(const FilterJob& job, const FilterSettings& settings, const QImage& source) {
  const FilterKind kind = job.kind;
  if (kind == FilterKind::cameraRaw) {
    // The develop makes its own bitmap: no second copy of a large picture.
    QImage developed = renderDeveloped(job, settings, source);
    return developed.format() == source.format() ? developed
                                                 : converted(developed, source.format());
  }
  if (std::optional<QImage> own = renderOwnKind(job, settings, source))
    return own->format() == source.format() ? *own : converted(*own, source.format());
  if (kind == FilterKind::contentAwareFill) {
    ContentFill::Job fill{PixelImage(source), job.selection, job.mapping, job.seed};
    return converted(ContentFill::fill(fill), source.format());
  }
  if (kind == FilterKind::removeBackground)
    return converted(SubjectRemoval::removeBackground(source, settings), source.format());
  if (kind == FilterKind::lensCorrection) {
    const QImage eight = converted(source, QImage::Format_RGBA8888_Premultiplied);
    QImage out(eight.size(), QImage::Format_RGBA8888_Premultiplied);
    // The kernel takes a single row length for both images, so they must agree.
    if (out.isNull() || out.bytesPerLine() != eight.bytesPerLine())
      throw ExportError::render();
    // A distortion of 50 is passed as 0.5 × 0.35 = 0.175, and its sign is kept.
    correctLensDistortion(eight.constBits(), out.bits(), eight.width(), eight.height(),
                          std::size_t(eight.bytesPerLine()), settings.distortion / 100 * 0.35);
    return converted(out, source.format());
  }
  const std::optional<LayerAdjustment> adjustment = filterLayerAdjustment(kind, settings, job.seed);
  if (!adjustment)
    throw ExportError::render();
  // The colour filters refuse settings out of their ranges: no picture is
  // made, so nothing is applied.
  if (isColorFilterKind(kind) && !acceptsColorAdjustment(*adjustment))
    throw ProjectError::invalid();
  AdjustmentFrame frame;
  // A zero, negative, infinite or NaN scale counts as 1; the division by frame.scale below relies
  // on it.
  frame.scale = job.scale > 0 && std::isfinite(job.scale) ? job.scale : 1;
  frame.origin = job.mapping.map(QPointF(0, 0));
  if (job.canvas) {
    // The vignette frames the canvas: the frame's document starts at its corner.
    frame.origin -= job.canvas->topLeft();
    frame.documentSize = job.canvas->size();
  }
  const int sides = extendsSides(kind, settings) ? job.canvasSides : 0;
  if (sides == 0) {
    // The stage writes in place, and `source` may share its pixels with the job's image.
    QImage pixels = source.copy();
    if (pixels.isNull())
      throw ExportError::render();
    runStage(*adjustment, frame, pixels);
    if (kind == FilterKind::gaussianBlur && settings.preserveTransparency)
      return keepAlpha(pixels, source);
    return pixels;
  }
  const int reach = adjustmentMargin(*adjustment, frame.scale) + 1;
  // With reach 9 and the left and top sides set (1 + 4 = 5), a 100 × 80 source becomes 109 × 89
  // and starts at (9, 9); the crop at the end cuts that rectangle out again.
  const int left = sides & leftSide ? reach : 0, right = sides & rightSide ? reach : 0;
  const int top = sides & topSide ? reach : 0, bottom = sides & bottomSide ? reach : 0;
  QImage extended = extendedEdges(source, left, top, right, bottom);
  AdjustmentFrame shifted = frame;
  // The grown image begins further up and left in the document, by reach / scale: 9 pixels at
  // scale 0.5 are 18. Without the shift anything placed by document position would move.
  shifted.origin -= QPointF(left, top) / frame.scale;
  runStage(*adjustment, shifted, extended);
  return croppedCopy(extended, QRect(left, top, source.width(), source.height()));
}

} // namespace

// A new kind with a renderer of its own has to be listed here as well as in renderKind, as
// renderFilterJob throws for a kind this rejects.
bool filterKindRenders(FilterKind kind) {
  return kind == FilterKind::contentAwareFill || kind == FilterKind::lensCorrection ||
         kind == FilterKind::removeBackground || kind == FilterKind::cameraRaw ||
         kind == FilterKind::dither || kind == FilterKind::scanlines ||
         kind == FilterKind::rimLight || kind == FilterKind::volumetricLight ||
         adjustmentKindOf(kind).has_value();
}

QImage renderFilterJob(const FilterJob& job) {
  if (job.image.isNull() || !filterKindRenders(job.kind))
    throw ExportError::render();
  FilterSettings settings = job.settings.sanitized();
  if (job.kind == FilterKind::progressiveBlur) {
    // Absent ends lie at the top and bottom centre of the job's image, not
    // of the image grown for the canvas sides.
    const double w = job.image.width(), h = job.image.height();
    // The ends are kept in document coordinates, hence the mapping; an image 200 pixels wide
    // starts its ramp at x = 100 of the image.
    if (!settings.progressiveStart)
      settings.progressiveStart = job.mapping.map(QPointF(w / 2, 0));
    if (!settings.progressiveEnd)
      settings.progressiveEnd = job.mapping.map(QPointF(w / 2, h));
  }
  // Read only: every renderer writes into pixels of its own.
  const QImage::Format working = workingFormat(layoutOf(job.image.format()));
  // When the format already fits, this shares the job's pixels instead of copying them.
  const QImage source = job.image.format() == working ? job.image : converted(job.image, working);
  QImage result = renderKind(job, settings, source);
  if (result.isNull() || result.size() != source.size())
    throw ExportError::render();
  // Content-aware fill has already been given the selection in its own job, so its result is
  // returned as it is.
  if (job.selection && job.kind != FilterKind::contentAwareFill)
    result =
        SelectionBlend::limitToSelection(std::move(result), source, job.selection, job.mapping);
  return result;
}

} // namespace velmora
