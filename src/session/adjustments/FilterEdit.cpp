/*
 * Prepares the pixels and geometry a filter preview renders from, and keeps them in step as the
 * canvas around the layer grows. make copies the layer's asset, placement and settings, reduces a
 * large image for the preview, finds the sides that touch the document's edge and then grows the
 * canvas. Each growth starts again from the original pixels and replaces the grown image, its
 * placement and the preview sources together. makePreviewJob packs that state for one render.
 */
#include "session/adjustments/FilterEdit.h"

#include "model/export/ExportError.h"
#include "model/layers/ImageLayer.h"
#include "model/pixels/DeepImage.h"
#include "model/pixels/DeepMerge.h"
#include "model/project/ProjectError.h"

#include <QPainter>
#include <QRandomGenerator>

#include <algorithm>
#include <cmath>

namespace velmora {

namespace {

constexpr int maxGrownSide = 30000;
// On squarish canvases this limit binds before the side limit: 30000 × 30000 would be 900 million
// pixels, and a canvas 30000 wide may be at most 6666 high.
constexpr std::int64_t maxGrownPixels = 200'000'000;
constexpr double previewSide = 2048;

QImage eightBitCopy(const QImage& image) {
  QImage result = image.convertToFormat(QImage::Format_RGBA8888_Premultiplied);
  // A failed conversion gives a null QImage; throwing here keeps growCanvas from drawing nothing
  // and carrying on.
  if (result.isNull())
    throw ExportError::render();
  return result;
}

/// Whether the preview of `kind` renders from the deep pixels `deep`, as
/// its apply does: every kind that keeps a layer deep, except the develop
/// on 16-bit pixels, whose apply replays it over several 8-bit levels (too
/// slow for a live preview; it previews from the 8-bit pixels).
bool previewsFromDeepPixels(FilterKind kind, const PixelImage& deep) {
  if (!filterKeepsDeepPixels(kind))
    return false;
  return kind != FilterKind::cameraRaw || isFloatingPointImage(deep.image());
}

} // namespace

FilterPreviewSource makeFilterPreviewSource(FilterKind kind, const QImage& image,
                                            const LayerTransform& transform) {
  FilterPreviewSource p;
  const int w = image.width(), h = image.height();
  p.mapping = layerPlacementTransform(transform, w, h);
  const double s = previewSide / std::max(w, h);
  // Without a reduction the source shares the caller's pixels, and both mappings are the same.
  if (previewsAtFullSize(kind) || s >= 1) {
    p.source = image;
    p.scale = 1;
    p.previewMapping = p.mapping;
    return p;
  }
  // A 4096 × 3000 image gives s = 0.5 and a preview of 2048 × 1500. For 8192 × 3 the height comes
  // to 0.75, which floors to 0 and is raised to 1, since a QImage without height is null.
  const int rw = std::max(1, int(std::floor(s * w)));
  const int rh = std::max(1, int(std::floor(s * h)));
  QImage reduced(rw, rh, QImage::Format_RGBA8888_Premultiplied);
  if (reduced.isNull())
    throw ExportError::render();
  // A new QImage holds uninitialised memory, so it is cleared before drawing.
  reduced.fill(Qt::transparent);
  {
    // The block ends the painter before `reduced` is shared with p.source.
    QPainter painter(&reduced);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter.drawImage(QRectF(0, 0, rw, rh), image);
  }
  p.source = reduced;
  p.scale = std::floor(s * w) / w;
  // The same placement, worked out for the reduced pixel size, so that the small image covers the
  // same document area.
  p.previewMapping = layerPlacementTransform(transform, rw, rh);
  return p;
}

FilterEdit FilterEdit::make(FilterKind kind, const ImageLayer& layer,
                            std::optional<SelectionClip> selection, const FilterSettings& settings,
                            std::optional<QRectF> cover, QSizeF documentSize, bool forAdjustment) {
  if (!layer.asset || layer.asset->image.isNull())
    throw ProjectError::invalid();
  static std::uint64_t generations = 0;
  FilterEdit edit;
  // Counting starts at 1, so the 0 of a default-constructed edit matches none made here. The
  // counter has no lock and relies on the main-thread rule.
  edit.generation = ++generations;
  edit.seed = QRandomGenerator::system()->generate();
  edit.kind = kind;
  edit.settings = settings.sanitized();
  edit.layerID = layer.id;
  edit.original = *layer.asset;
  edit.transform = layer.transform;
  edit.selection = std::move(selection);
  const QImage& image = edit.original.image.image();
  const FilterPreviewSource p = makeFilterPreviewSource(kind, image, edit.transform);
  edit.mapping = p.mapping;
  edit.previewSource = p.source;
  edit.previewScale = p.scale;
  edit.previewMapping = p.previewMapping;
  if (edit.original.deep && previewsFromDeepPixels(kind, *edit.original.deep)) {
    // The merge may give nothing; the edit then keeps only the 8-bit preview source.
    if (const std::optional<PixelImage> merged = mergeEditIntoDeep(
            edit.original.image, edit.original.raster.get(), edit.original.deep)) {
      // Both preview sources must have the same size, because one scale and one mapping describe
      // them.
      const QSize size = edit.previewSource.size();
      edit.hdrPreviewSource = merged->image().size() == size
                                  ? merged->image()
                                  : redrawDeepImage(merged->image(), size.width(), size.height(),
                                                    QRectF(QPointF(0, 0), QSizeF(size)));
    }
  }
  edit.previewPixels = PixelImage(edit.previewSource);
  if (edit.hdrPreviewSource)
    edit.hdrPreviewPixels = PixelImage(*edit.hdrPreviewSource);
  const bool blur = kind == FilterKind::gaussianBlur || kind == FilterKind::motionBlur ||
                    kind == FilterKind::progressiveBlur || kind == FilterKind::rgbSplit;
  // The document is mapped into layer pixels and compared with the image's edges. A 400-pixel-wide
  // layer, unscaled at the left of a 1000-wide document, sees it from 0 to 1000: the left side is
  // flagged (0 ≥ -0.5), the right is not (1000 > 400.5) and may grow. Rotated layers are left out
  // because mapRect would only give a bounding box.
  if (!forAdjustment && blur && edit.transform.rotation == 0) {
    const QRectF document = edit.mapping.inverted().mapRect(QRectF(QPointF(0, 0), documentSize));
    if (document.left() >= -0.5)
      edit.canvasSides |= leftSide;
    if (document.right() <= image.width() + 0.5)
      edit.canvasSides |= rightSide;
    if (document.top() >= -0.5)
      edit.canvasSides |= topSide;
    if (document.bottom() <= image.height() + 0.5)
      edit.canvasSides |= bottomSide;
  }
  // This must come before the margin growth: `mapping` still refers to the original's pixels here,
  // while after a growth it refers to the grown image, whose origin may be shifted. toAlignedRect
  // rounds outwards, so the cover is held in full.
  if (cover)
    edit.growCanvas(edit.mapping.inverted().mapRect(*cover).toAlignedRect());
  // An adjustment's input is never previewed: the layer renders itself.
  if (!forAdjustment)
    edit.growCanvasForMargin();
  return edit;
}

void FilterEdit::growCanvasForMargin() {
  const double m = filterMargin(kind, settings);
  // The negated comparison also returns for a margin that is NaN.
  if (!(m > grownMargin))
    return;
  const int M = int(std::ceil(m));
  const int w = original.image.width(), h = original.image.height();
  const bool left = canvasSides & leftSide, right = canvasSides & rightSide;
  const bool top = canvasSides & topSide, bottom = canvasSides & bottomSide;
  // With a margin of 12.3, M is 13; a 400 × 300 image held at its left side becomes 413 × 326,
  // starting at (0, -13). The 64-bit sums are checked before they are narrowed to int.
  const std::int64_t width = std::int64_t(w) + (left ? 0 : M) + (right ? 0 : M);
  const std::int64_t height = std::int64_t(h) + (top ? 0 : M) + (bottom ? 0 : M);
  if (width > maxGrownSide || height > maxGrownSide)
    throw ProjectError::tooLarge();
  growCanvas(QRect(left ? 0 : -M, top ? 0 : -M, int(width), int(height)));
  // growCanvas records the least growth of the four sides, which can be 0 when a side is held.
  // Storing M instead lets a later call with the same margin return at once.
  grownMargin = M;
}

void FilterEdit::growCanvas(const QRect& rect) {
  const QImage& image = original.image.image();
  const int w = image.width(), h = image.height();
  const QRect bounds(0, 0, w, h);
  QRect g = bounds.united(rect);
  // Negating the inside corner gives back the earlier canvas in original pixels: an inside corner
  // at (13, 13) means it began at (-13, -13). Uniting with it is what keeps the canvas from
  // shrinking.
  if (grownInside)
    g = g.united(QRect(-grownInside->topLeft(), grownImage->size()));
  if (g == bounds || (grownInside && g == QRect(-grownInside->topLeft(), grownImage->size())))
    return;
  if (g.width() > maxGrownSide || g.height() > maxGrownSide ||
      std::int64_t(g.width()) * g.height() > maxGrownPixels)
    throw ProjectError::tooLarge();
  QImage grown(g.size(), QImage::Format_RGBA8888_Premultiplied);
  if (grown.isNull())
    throw ExportError::render();
  grown.fill(Qt::transparent);
  {
    QPainter painter(&grown);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.drawImage(QPoint(-g.left(), -g.top()), eightBitCopy(image));
  }
  const QRect inside(-g.left(), -g.top(), w, h);
  const QTransform placement = layerPlacementTransform(transform, w, h);
  LayerTransform t = transform;
  // The size grows in proportion to the pixels, so each keeps its document size: 400 pixels shown
  // 200 wide become 413 pixels shown 206.5 wide.
  t.size = QSizeF(transform.size.width() * g.width() / w, transform.size.height() * g.height() / h);
  // The grown centre goes through the layer's own placement, and the origin follows from it. For
  // an unscaled, unrotated layer at 0, 13 pixels added on the left put the centre at 193.5 and the
  // origin at 193.5 - 206.5 = -13.
  const QPointF centre = placement.map(QRectF(g).center());
  t.origin = centre - QPointF(t.size.width() / 2, t.size.height() / 2);
  const FilterPreviewSource p = makeFilterPreviewSource(kind, grown, t);
  // The deep pixels placed on the grown canvas, at the preview's size.
  std::optional<QImage> hdr;
  if (original.deep && previewsFromDeepPixels(kind, *original.deep)) {
    if (const std::optional<PixelImage> merged =
            mergeEditIntoDeep(original.image, original.raster.get(), original.deep)) {
      // First the deep pixels are placed on the full grown canvas, then the result is brought to
      // the preview's size if that was reduced.
      QImage deep = redrawDeepImage(merged->image(), g.width(), g.height(), QRectF(inside));
      if (deep.size() != p.source.size())
        deep = redrawDeepImage(deep, p.source.width(), p.source.height(),
                               QRectF(QPointF(0, 0), QSizeF(p.source.size())));
      if (deep.isNull())
        throw ExportError::render();
      hdr = deep;
    }
  }
  // The size checks and bitmap failures that throw lie above this point, so a refused growth has
  // changed no member yet.
  grownImage = grown;
  grownTransform = t;
  grownInside = inside;
  // QRect::right() is the last column inside, hence the + 1: a canvas from -13 that is 426 wide
  // ends at 412, which gives 412 + 1 - 400 = 13.
  grownMargin = std::min(
      {double(-g.left()), double(-g.top()), double(g.right() + 1 - w), double(g.bottom() + 1 - h)});
  hdrPreviewSource = hdr;
  mapping = p.mapping;
  previewSource = p.source;
  previewPixels = PixelImage(previewSource);
  hdrPreviewPixels = hdr ? PixelImage(*hdr) : PixelImage();
  previewScale = p.scale;
  previewMapping = p.previewMapping;
  // Makes a brightness measured on the previous source stale for makePreviewJob.
  ++previewSourceVersion;
}

QImage FilterEdit::renderedImage() const {
  return grownImage ? *grownImage : original.image.image();
}

FilterJob FilterEdit::makePreviewJob() const {
  FilterJob job;
  job.kind = kind;
  job.image = previewSource;
  job.source = previewPixels;
  job.settings = renderSettings();
  job.scale = previewScale;
  job.selection = selection;
  job.mapping = previewMapping;
  job.seed = seed;
  job.canvas = canvas;
  job.canvasSides = canvasSides;
  if (kind != FilterKind::cameraRaw)
    return job;
  job.cameraRawClipping = cameraRawClipping;
  job.showsShadowClipping = showsShadowClipping;
  job.showsHighlightClipping = showsHighlightClipping;
  // A brightness measured at version 0 is left out once a growth has made the version 1, as it
  // describes other pixels.
  if (cameraRawBrightness && cameraRawBrightness->first == previewSourceVersion)
    job.cameraRawBrightness = cameraRawBrightness->second;
  job.visualizesPointColor = visualizedPointColorIndex();
  job.showsSharpenMask = cameraRawSharpenMask;
  return job;
}

FilterSettings FilterEdit::renderSettings() const {
  // Groups are neutralised in a copy, so a hidden group keeps its values in `settings` and can be
  // shown again.
  FilterSettings result = settings;
  if (kind != FilterKind::cameraRaw)
    return result;
  for (int group = 0; group < cameraRawGroupCount; ++group)
    if (!showsCameraRawGroups[std::size_t(group)])
      result.cameraRaw.neutralizeGroup(CameraRawGroup(group));
  return result;
}

int FilterEdit::visualizedPointColorIndex() const {
  const std::vector<CameraRawPointColor>& points = settings.cameraRaw.mixer.points;
  // The index is checked for a negative value before the cast to an unsigned type, then against
  // the number of points, which may be fewer than the panel last selected from.
  if (cameraRawPointIndex >= 0 && std::size_t(cameraRawPointIndex) < points.size() &&
      points[std::size_t(cameraRawPointIndex)].visualize)
    return cameraRawPointIndex;
  return -1;
}

} // namespace velmora
