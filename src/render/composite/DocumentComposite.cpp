#include "render/composite/DocumentComposite.h"

#include "kernels/rows/RowBands.h"
#include "model/effects/LayerEffectsRenderer.h"
#include "model/export/ExportError.h"
#include "model/layers/LayerOrder.h"
#include "model/layers/MaskAssets.h"
#include "model/layers/OpacityThroughAncestors.h"
#include "model/pixels/BitmapMemory.h"
#include "model/pixels/DeepMerge.h"
#include "render/adjustments/AdjustmentAppliers.h"
#include "render/composite/DrawingContext.h"
#include "render/composite/TiledLayerRenderer.h"
#include "render/filters/FilterLayerStages.h"
#include "render/selection/LiveMaskRenderer.h"
#include "render/selection/MaskPlacementCache.h"

#include <QSet>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <mutex>

namespace velmora {

namespace {

/// Folders looked through above a layer, as many as the drawing order reaches.
constexpr int maximumFolderDepth = 64;

/// The value of a mask beyond its pixels (maskBorderValue of its thumbnail,
/// 0 or 255). The last few answers are kept by the thumbnail's pixels (their
/// cache key changes with any change to them): the bands of a large
/// composite each ask for every mask's, and finding it walks the edge pixels
/// of every row of the thumbnail.
float maskOutsideOf(const LayerMask& mask) {
  const qint64 key = mask.asset.thumbnail.image().cacheKey();
  struct Kept {
    qint64 key = 0;
    float outside = 0;
  };
  static std::mutex lock;
  static std::array<Kept, 16> kept;
  static std::size_t next = 0;
  if (key != 0) {
    const std::lock_guard guard(lock);
    for (const Kept& k : kept)
      if (k.key == key)
        return k.outside;
  }
  const float outside = float(maskBorderValue(mask.asset.thumbnail) * 255);
  if (key != 0) {
    const std::lock_guard guard(lock);
    kept[next] = {key, outside};
    next = (next + 1) % kept.size();
  }
  return outside;
}

/// The limit a test set; 0 for none.
std::atomic<std::int64_t> lowered{0};

bool hasAdjustmentLayers(const CanvasDocument& document) {
  return std::any_of(document.layers.cbegin(), document.layers.cend(),
                     [](const ImageLayer& layer) { return layer.adjustment.has_value(); });
}

QImage::Format formatOf(ResampleLayout layout) {
  switch (layout) {
  case ResampleLayout::rgba16:
    return QImage::Format_RGBA64_Premultiplied;
  case ResampleLayout::rgbaHalf:
    return QImage::Format_RGBA16FPx4_Premultiplied;
  default:
    return QImage::Format_RGBA8888_Premultiplied;
  }
}

/// Draws the layers; false when some layer could not be drawn.
bool drawDirect(const CanvasDocument& document, DrawingContext& context,
                const CompositeDisplay& display, const OwnLayerDrawing& drawOwn,
                const CompositeHooks* hooks) {
  QHash<QUuid, ImageLayer> layersByID;
  layersByID.reserve(document.layers.size());
  for (const ImageLayer& layer : document.layers)
    layersByID.insert(layer.id, layer);
  const QList<QUuid> order = LayerOrder::resolve(document.layers).drawable;

  LiveMaskRenderer renderer(
      [&](const QUuid& id) -> std::optional<QUuid> {
        const auto it = layersByID.constFind(id);
        return it == layersByID.constEnd() ? std::nullopt : it->maskSourceID;
      },
      [&](const QUuid& id, DrawingContext& target) {
        if (drawOwn)
          drawOwn(id, target, layersByID);
        else
          drawCompositeLayer(id, target, layersByID, display);
      },
      context.clipRect());
  renderer.adjustment = [&](const QUuid& id) -> std::optional<LayerAdjustment> {
    const auto it = layersByID.constFind(id);
    return it == layersByID.constEnd() ? std::nullopt : it->adjustment;
  };
  renderer.adjustmentOpacity = [&](const QUuid& id) {
    const auto it = layersByID.constFind(id);
    return it == layersByID.constEnd() ? 1.0 : it->effectiveOpacity(layersByID);
  };
  renderer.adjustmentClip = [&](const QUuid& id, DrawingContext& target) {
    const auto it = layersByID.constFind(id);
    if (it == layersByID.constEnd() || !it->mask || !it->mask->isEnabled)
      return;
    const PixelImage& mask = it->mask->asset.image;
    if (mask.isNull())
      return;
    target.clipToMask(mask, layerPlacementTransform(it->transform, mask.width(), mask.height()),
                      it->transform.sampling, maskOutsideOf(*it->mask));
  };
  renderer.documentSize = QSizeF(document.width, document.height);
  renderer.parentOf = [&](const QUuid& id) -> std::optional<QUuid> {
    const auto it = layersByID.constFind(id);
    return it == layersByID.constEnd() ? std::nullopt : it->parentID;
  };
  renderer.stackOpacity = [&](const QUuid& id) {
    const auto it = layersByID.constFind(id);
    return it == layersByID.constEnd()
               ? 1.0
               : opacityThroughAncestors(1.0, it->parentID, layersByID,
                                         [](const ImageLayer& folder) { return folder.opacity; });
  };
  QHash<QUuid, BlendKernelMode> modes;
  for (const QUuid& id : order)
    if (const auto it = layersByID.constFind(id); it != layersByID.constEnd())
      modes.insert(id, blendKernelMode(display.blendModeOf(*it)));
  if (hooks && hooks->replaceAdjustment)
    renderer.replaceAdjustment = hooks->replaceAdjustment;
  renderer.prepare(modes, order);
  if (!hooks) {
    drawLayersWithFolderMasks(order, layersByID, renderer, context, display);
    return !renderer.hasFailed();
  }
  qsizetype first = 0;
  if (hooks->restore)
    first = std::clamp<qsizetype>(hooks->restore(order, context) + 1, 0, order.size());
  // Runs of layers, each ending at an adjustment layer the caller may keep.
  QList<QUuid> run;
  for (qsizetype i = first; i < order.size(); ++i) {
    run.append(order[i]);
    const auto it = layersByID.constFind(order[i]);
    // An adjustment inside a clipping stack is drawn with the whole stack,
    // the layers above it included: the composite after it is never apart.
    if (!hooks->adjusted || it == layersByID.constEnd() || !it->adjustment ||
        renderer.isStacked(order[i]))
      continue;
    drawLayersWithFolderMasks(run, layersByID, renderer, context, display);
    run.clear();
    // A composite with a layer left out is not kept.
    if (!renderer.hasFailed())
      hooks->adjusted(int(i), order[i], context);
  }
  drawLayersWithFolderMasks(run, layersByID, renderer, context, display);
  return !renderer.hasFailed();
}

/// Whether the adjustment `layer` is drawn live and reads what lies around
/// it (a kept render drawn in its place reads nothing).
bool readsAround(const ImageLayer& layer, const CompositeHooks* hooks) {
  return layer.adjustment && layer.isVisible &&
         !(hooks && hooks->replaces && hooks->replaces(layer.id));
}

/// The device pixels beyond the clip that the adjustment layers of
/// `document` read together, drawn at `scale`.
int adjustmentMarginOf(const CanvasDocument& document, double scale, const CompositeHooks* hooks) {
  constexpr int largest = 1 << 14;
  int margin = 0;
  for (const ImageLayer& layer : document.layers)
    if (readsAround(layer, hooks))
      margin = std::min(margin + adjustmentMargin(*layer.adjustment, scale), largest);
  return margin;
}

/// Whether a visible adjustment layer of `document` reads the whole
/// document for any part of it.
bool readsWholeDocument(const CanvasDocument& document, const CompositeHooks* hooks) {
  return std::any_of(
      document.layers.cbegin(), document.layers.cend(), [&](const ImageLayer& layer) {
        return readsAround(layer, hooks) && adjustmentReadsWholeDocument(*layer.adjustment);
      });
}

/// drawDirect, except that a document whose adjustment layers read pixels
/// around the ones they change is composited over the clip grown by that
/// margin (joined with the document's rectangle, grown alike, when a layer
/// reads the whole document), in a bitmap of its own, and the clip's part of
/// it laid into the context: every part of the picture then comes out as in
/// the whole. A grown clip beyond the pass limit is drawn without the
/// margin.
bool drawWithMargin(const CanvasDocument& document, DrawingContext& context,
                    const CompositeDisplay& display, const OwnLayerDrawing& drawOwn,
                    const CompositeHooks* hooks) {
  const int margin = adjustmentMarginOf(document, context.deviceScale(), hooks);
  const QRect clip = context.clipRect();
  QRect grown = clip.adjusted(-margin, -margin, margin, margin);
  const bool whole = readsWholeDocument(document, hooks);
  if (whole) {
    const QRect page =
        context.transform().mapRect(QRectF(0, 0, document.width, document.height)).toAlignedRect();
    grown = grown.united(page.adjusted(-margin, -margin, margin, margin));
  }
  if ((margin <= 0 && !whole) ||
      std::int64_t(grown.width()) * std::int64_t(grown.height()) > adjustedCompositePixelLimit())
    return drawDirect(document, context, display, drawOwn, hooks);
  QImage bitmap = makeBitmap(grown.size(), formatOf(context.layout()));
  bitmap.fill(Qt::transparent);
  DrawingContext nested(bitmap,
                        context.transform() * QTransform::fromTranslate(-grown.x(), -grown.y()));
  const bool drawn = drawDirect(document, nested, display, drawOwn, hooks);
  const QImage part = bitmap.copy(clip.translated(-grown.topLeft()));
  if (part.isNull())
    throw ExportError::render();
  context.drawBitmap(part, clip.topLeft(), 1, BlendKernelMode::normal);
  return drawn;
}

} // namespace

std::int64_t adjustedCompositePixelLimit() {
  const std::int64_t limit = lowered.load(std::memory_order_relaxed);
  return limit > 0 ? limit : maxAdjustedCompositePixels;
}

void setAdjustedCompositePixelLimitForTesting(std::optional<std::int64_t> pixels) {
  lowered.store(std::max<std::int64_t>(pixels.value_or(0), 0), std::memory_order_relaxed);
}

CompositePass compositePass(const QRectF& clip, double deviceScale, bool hasAdjustments) {
  if (!hasAdjustments)
    return {CompositePass::Kind::direct, {}};
  if (!clip.isValid() || !std::isfinite(clip.left()) || !std::isfinite(clip.right()) ||
      !std::isfinite(clip.top()) || !std::isfinite(clip.bottom()))
    return {CompositePass::Kind::nothing, {}};
  constexpr double limit = 1 << 30;
  const double left = std::clamp(std::floor(clip.left()), -limit, limit);
  const double top = std::clamp(std::floor(clip.top()), -limit, limit);
  const double right = std::clamp(std::ceil(clip.right()), -limit, limit);
  const double bottom = std::clamp(std::ceil(clip.bottom()), -limit, limit);
  const double area = (right - left) * (bottom - top);
  const double pixelLimit = double(adjustedCompositePixelLimit());
  if (right <= left || bottom <= top || area > pixelLimit)
    return {CompositePass::Kind::nothing, {}};
  const QRect rect(int(left), int(top), int(right - left), int(bottom - top));
  const double t = std::isfinite(deviceScale) ? deviceScale : 0;
  if (t * t * area <= pixelLimit)
    return {CompositePass::Kind::direct, rect};
  return {CompositePass::Kind::documentResolution, rect};
}

namespace {

/// The bytes of target a band of a large composite holds: every layer of a
/// band passes through its blend, mask and opacity while the band stays in
/// the core's own cache beside the layer's pixels streaming through (a
/// 6,000-pixel RGBA8 composite is drawn 16 rows a band; bands of 64 rows
/// there cost ≈ 12 % more processor time), and nested bitmaps (folders,
/// clipping runs, live masks) are a band large.
constexpr qsizetype compositeBandBytes = 384 * 1024;

/// Rows of a band whose rows hold `rowBytes` bytes of the clip: 4 to 64.
int compositeBandRows(qsizetype rowBytes) {
  return int(std::clamp<qsizetype>(compositeBandBytes / std::max<qsizetype>(rowBytes, 1), 4, 64));
}

/// The fewest rows a clip drawn in bands has.
constexpr int minimumBandedRows = 256;

/// Whether drawDirect may draw `context` band by band, the bands in
/// parallel: a large clip with no coverage plane, nothing of the caller's
/// drawn in it (hooks and own drawings run on the calling thread) and no
/// adjustment or filter layer (they read what lies around them beneath).
bool drawsInBands(const CanvasDocument& document, const DrawingContext& context,
                  const OwnLayerDrawing& drawOwn, const CompositeHooks* hooks) {
  const QRect clip = context.clipRect();
  return !drawOwn && !hooks && !context.hasClipCoverage() && clip.height() >= minimumBandedRows &&
         std::int64_t(clip.width()) * clip.height() >= (1 << 20) && !hasAdjustmentLayers(document);
}

/// drawDirect in bands of device rows over the target's own memory, the
/// first band alone (so the caches the layers share are filled once), the
/// others in parallel on the row-band pool. A band that cannot be drawn is
/// left out, as a pass that cannot be made; false then.
bool drawDirectInBands(const CanvasDocument& document, DrawingContext& context,
                       const CompositeDisplay& display) {
  const QRect clip = context.clipRect();
  QImage& target = context.target();
  uchar* bits = target.bits();
  const qsizetype rowBytes = target.bytesPerLine();
  const int bandRows = compositeBandRows(qsizetype(clip.width()) * (target.depth() / 8));
  const int bandCount = (clip.height() + bandRows - 1) / bandRows;
  std::atomic<bool> complete{true};
  const auto drawBand = [&](int k) {
    const int top = clip.top() + k * bandRows;
    const int rows = std::min(bandRows, clip.bottom() + 1 - top);
    QImage band(bits + top * rowBytes, target.width(), rows, rowBytes, target.format());
    try {
      DrawingContext part(band, context.transform() * QTransform::fromTranslate(0, -top));
      part.clipToDeviceRect(QRect(clip.left(), 0, clip.width(), rows));
      part.setOpacityScale(context.opacityScale());
      if (!drawDirect(document, part, display, {}, nullptr))
        complete = false;
    } catch (const ExportError&) {
      complete = false;
    } catch (const std::bad_alloc&) {
      complete = false;
    }
  };
  drawBand(0);
  forEachBand(bandCount - 1, bandCount - 1,
              [&](int k, std::size_t, std::size_t) { drawBand(k + 1); });
  return complete;
}

} // namespace

bool renderDocumentComposite(const CanvasDocument& document, DrawingContext& context,
                             const CompositeDisplay& display, const OwnLayerDrawing& drawOwn,
                             const CompositeHooks* hooks) {
  if (context.clipRect().isEmpty())
    return true;
  const CompositePass pass = compositePass(context.clipBoundingBox(), context.deviceScale(),
                                           hasAdjustmentLayers(document));
  try {
    switch (pass.kind) {
    case CompositePass::Kind::nothing:
      return false;
    case CompositePass::Kind::direct:
      if (drawsInBands(document, context, drawOwn, hooks))
        return drawDirectInBands(document, context, display);
      return drawWithMargin(document, context, display, drawOwn, hooks);
    case CompositePass::Kind::documentResolution: {
      QImage bitmap = makeBitmap(pass.rect.size(), formatOf(context.layout()));
      bitmap.fill(Qt::transparent);
      DrawingContext nested(bitmap, QTransform::fromTranslate(-pass.rect.x(), -pass.rect.y()));
      const bool drawn = drawWithMargin(document, nested, display, drawOwn, hooks);
      context.drawImage(PixelImage(std::move(bitmap)),
                        QTransform::fromTranslate(pass.rect.x(), pass.rect.y()),
                        LayerSampling::high, 1, BlendKernelMode::normal);
      return drawn;
    }
    }
  } catch (const ExportError&) {
    // A private bitmap that cannot be made draws nothing.
  } catch (const std::bad_alloc&) {
  } catch (const KernelError&) {
  }
  return false;
}

bool renderDocumentCompositeInBands(const CanvasDocument& document, DrawingContext& context,
                                    const CompositeDisplay& display) {
  const QRect clip = context.clipRect();
  if (clip.isEmpty())
    return true;
  if (!hasAdjustmentLayers(document))
    return renderDocumentComposite(document, context, display);
  bool complete = true;
  // Bands are halved until one pass may draw them; later bands keep the height.
  int rows = clip.height();
  for (int top = clip.top(); top <= clip.bottom();) {
    const int count = std::min(rows, clip.bottom() + 1 - top);
    const DrawingStateSaver saver(context);
    context.clipToDeviceRect(QRect(clip.left(), top, clip.width(), count));
    if (count > 1 && compositePass(context.clipBoundingBox(), context.deviceScale(), true).kind ==
                         CompositePass::Kind::nothing) {
      rows = (count + 1) / 2;
      continue;
    }
    if (!renderDocumentComposite(document, context, display))
      complete = false;
    top += count;
  }
  return complete;
}

void drawCompositeLayer(const QUuid& layerID, DrawingContext& context,
                        const QHash<QUuid, ImageLayer>& layersByID,
                        const CompositeDisplay& display) {
  const auto found = layersByID.constFind(layerID);
  if (found == layersByID.constEnd())
    return;
  const ImageLayer& layer = *found;
  const std::optional<ImportedImage> asset = display.imageOf(layer);
  if (!asset || asset->image.isNull())
    return;
  const double opacity = layer.effectiveOpacity(layersByID);
  const LayerTransform placement = display.transformOf(layer);
  PixelImage pixels = asset->image;
  if (context.layout() != ResampleLayout::rgba8 && asset->deep) {
    const std::optional<PixelImage> merged =
        cachedMergeEditIntoDeep(asset->image, asset->raster.get(), asset->deep);
    pixels = merged ? *merged : *asset->deep;
  }
  const float alpha = float(std::clamp(std::isfinite(opacity) ? opacity : 0.0, 0.0, 1.0));
  const bool hasEffects = layer.effects && !layer.effects->activeOnly().isEmpty();
  // The canvas draws a layer's effects from their preview, made ahead at
  // the size it shows; until the preview is there, the layer shows without them.
  if (hasEffects && display.effectsFromPreviews) {
    const auto preview = display.effectsPreviews.constFind(layer.id);
    if (preview != display.effectsPreviews.constEnd() && !preview->image.isNull()) {
      const PixelImage& image = preview->image;
      const LayerTransform at = display.placementOf(layer, *preview);
      const QTransform toUser = layerPlacementTransform(at, image.width(), image.height());
      if (context.touchesClip(toUser.mapRect(QRectF(0, 0, image.width(), image.height()))))
        context.drawImage(image, toUser, at.sampling, alpha,
                          blendKernelMode(display.blendModeOf(layer)));
      return;
    }
  }
  const bool rendersEffects = hasEffects && !display.effectsFromPreviews;
  // Bounds first: a layer beside the clip lays out no mask and renders no effects.
  double reach = 0;
  if (rendersEffects)
    reach = LayerEffectsRenderer::margin(layer.effects->activeOnly()) *
            std::max(placement.size.width() / std::max(pixels.width(), 1),
                     placement.size.height() / std::max(pixels.height(), 1));
  const QRectF bounds = layerPlacementTransform(placement, 1, 1).mapRect(QRectF(0, 0, 1, 1));
  if (!std::isfinite(reach) || !context.touchesClip(bounds.adjusted(-reach, -reach, reach, reach)))
    return;
  PixelImage mask;
  float maskOutside = 0;
  if (layer.mask && layer.mask->isEnabled && display.maskImages.contains(layer.id)) {
    mask = display.maskImages.value(layer.id);
    maskOutside = maskOutsideOf(*layer.mask);
  } else if (layer.mask && layer.mask->isEnabled) {
    mask = placedMaskImage(*layer.mask, display.maskPlacementOf(layer), placement, pixels.width(),
                           pixels.height(), display.maskMaxSide);
    maskOutside = maskOutsideOf(*layer.mask);
  }
  const std::optional<LayerEffectsRender> effects =
      rendersEffects ? LayerEffectsRenderer::cachedRender(asset->image, mask, layer.effects)
                     : std::nullopt;
  // A layer kept as a base plus brush patches is drawn in pieces, never
  // from its full bitmap.
  if (!effects && pixels == asset->image && asset->raster && asset->raster->isPictureOf(pixels)) {
    TiledLayerRenderer::drawRaster(context, asset->raster, placement,
                                   blendKernelMode(display.blendModeOf(layer)), mask, maskOutside,
                                   alpha);
    return;
  }
  drawLayerInContext(display.blendModeOf(layer), context, effects ? &*effects : nullptr, placement,
                     pixels, mask, maskOutside, opacity);
}

void drawLayerInContext(LayerBlendMode mode, DrawingContext& context,
                        const LayerEffectsRender* effects, const LayerTransform& placement,
                        const PixelImage& image, const PixelImage& mask, float maskOutside,
                        double opacity) {
  const float alpha = float(std::clamp(std::isfinite(opacity) ? opacity : 0.0, 0.0, 1.0));
  if (effects && !effects->image.isNull()) {
    const PixelImage& padded = effects->image;
    const LayerTransform rect = LayerEffects::paddedPlacement(
        placement, QSize(padded.width(), padded.height()), effects->margin);
    context.drawImage(padded, layerPlacementTransform(rect, padded.width(), padded.height()),
                      rect.sampling, alpha, blendKernelMode(mode));
    return;
  }
  if (image.isNull())
    return;
  context.drawImage(image, layerPlacementTransform(placement, image.width(), image.height()),
                    placement.sampling, alpha, blendKernelMode(mode), {mask, maskOutside});
}

void drawLayersWithFolderMasks(const QList<QUuid>& layerIDs,
                               const QHash<QUuid, ImageLayer>& layersByID,
                               LiveMaskRenderer& renderer, DrawingContext& context,
                               const CompositeDisplay& display) {
  const QRect base = context.clipRect();
  // Each folder's mask is laid out once, over the clip, for all its members;
  // an empty plane marks a mask that could not be laid out.
  QHash<QUuid, std::vector<std::uint8_t>> folderCoverage;
  const auto coverageOf = [&](const ImageLayer& folder) -> const std::vector<std::uint8_t>& {
    if (const auto it = folderCoverage.constFind(folder.id); it != folderCoverage.constEnd())
      return *it;
    // A folder's mask lies over the folder's displayed placement, never its own.
    const LayerMask& mask = *folder.mask;
    const LayerTransform placement = display.transformOf(folder);
    std::vector<std::uint8_t> plane;
    try {
      plane = context.maskCoverage(
          mask.asset.image,
          layerPlacementTransform(placement, mask.asset.image.width(), mask.asset.image.height()),
          placement.sampling, maskOutsideOf(mask));
    } catch (const ExportError&) {
      plane.clear();
    } catch (const std::bad_alloc&) {
      plane.clear();
    }
    return *folderCoverage.insert(folder.id, std::move(plane));
  };

  for (const QUuid& id : layerIDs) {
    const auto layer = layersByID.constFind(id);
    if (layer == layersByID.constEnd())
      continue;
    context.save();
    try {
      std::optional<QUuid> parent = layer->parentID;
      QSet<QUuid> seen;
      for (int depth = 0; parent && depth < maximumFolderDepth && !seen.contains(*parent);
           ++depth) {
        seen.insert(*parent);
        const auto folder = layersByID.constFind(*parent);
        if (folder == layersByID.constEnd())
          break;
        if (folder->mask && folder->mask->isEnabled && !folder->mask->asset.image.isNull()) {
          // What a mask hides stays hidden when the mask cannot be laid out.
          const std::vector<std::uint8_t>& plane = coverageOf(*folder);
          if (plane.empty() ||
              plane.size() != std::size_t(base.width()) * std::size_t(base.height()))
            throw ExportError::render();
          context.clipToCoverage(plane.data(), std::size_t(base.width()), base);
        }
        parent = folder->parentID;
      }
      renderer.render(id, context);
    } catch (const ExportError&) {
      // A folder mask that cannot be applied leaves the layer undrawn.
      renderer.noteFailure();
    } catch (const std::bad_alloc&) {
      renderer.noteFailure();
    }
    context.restore();
  }
}

} // namespace velmora
