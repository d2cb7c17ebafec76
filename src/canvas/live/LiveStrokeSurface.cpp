#include "canvas/live/LiveStrokeSurface.h"

#include "canvas/CanvasDrafts.h"
#include "canvas/CanvasLayerStack.h"
#include "canvas/CanvasWorkPool.h"
#include "canvas/live/GreyMaskImage.h"
#include "model/document/CanvasDocument.h"
#include "model/effects/LayerEffectsRenderer.h"
#include "model/export/ExportError.h"
#include "model/layers/MaskAssets.h"
#include "model/pixels/ImagePixelLimit.h"
#include "render/composite/DownsampleCache.h"
#include "render/composite/DrawingContext.h"
#include "render/composite/LayerEffectsSurface.h"
#include "render/paint/BrushStroke.h"
#include "render/selection/MaskPlacementCache.h"
#include "session/core/BusyStateController.h"
#include "session/core/EditorSession.h"
#include "session/effects/EffectsController.h"
#include "session/effects/EffectsPreviewCache.h"
#include "session/transform/TransformController.h"

#include <QThreadPool>

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <mutex>

namespace velmora {

namespace {

/// Whether `map` moves whole pixels only; the offset then.
std::optional<QPoint> wholePixelShiftOf(const QTransform& map) {
  constexpr double tolerance = 1e-9;
  if (map.type() > QTransform::TxTranslate &&
      (std::abs(map.m11() - 1) > tolerance || std::abs(map.m22() - 1) > tolerance ||
       std::abs(map.m12()) > tolerance || std::abs(map.m21()) > tolerance))
    return std::nullopt;
  const double dx = std::round(map.dx());
  const double dy = std::round(map.dy());
  if (std::abs(map.dx() - dx) > 1e-6 || std::abs(map.dy() - dy) > 1e-6 || std::abs(dx) > 1 << 30 ||
      std::abs(dy) > 1 << 30)
    return std::nullopt;
  return QPoint(int(dx), int(dy));
}

/// The coverage of the mask a stroke paints over a rectangle of the layer's
/// pixel grid: the stored mask and the stroke's tiles flattened in the
/// stroke's grid, moved (or resampled, when the mask lies otherwise) into
/// the layer's.
LayerEffectsSurface::MaskStroke maskStrokeOf(std::shared_ptr<const BrushStroke> stroke,
                                             std::vector<BrushPatch> tiles,
                                             const QTransform& toGrid,
                                             const LayerTransform& layerPlacement, QSize pixels) {
  LayerEffectsSurface::MaskStroke mask;
  mask.patches = tiles;
  mask.toGrid = toGrid;
  const std::optional<QPoint> shift = wholePixelShiftOf(toGrid);
  // A mask moved otherwise is laid into the grid as the committed canvas
  // lays it, resampled from its full size when it is laid at half its size
  // or more and the grid is within the canvas's mask side.
  const QSize maskSize(stroke->width, stroke->height);
  const bool laidWhole =
      !shift && std::max(pixels.width(), pixels.height()) <= canvasMaskSide &&
      DownsampleCache::levelForScale(placedMaskSourceScale(maskSize, stroke->paintTransform,
                                                           layerPlacement, pixels.width())) == 0;
  if (laidWhole) {
    // A mask pixel reaches the grid pixels its kernel reaches.
    const double scale =
        std::max(std::hypot(toGrid.m11(), toGrid.m12()), std::hypot(toGrid.m21(), toGrid.m22()));
    const double taps = 3 * std::min(std::max(1.0, 1 / std::max(scale, 1e-9)), 8.0) + 2;
    mask.reach = int(std::ceil(std::min(taps * scale, 1e6))) + 1;
  }
  const float border = stroke->layer.mask
                           ? float(maskBorderValue(stroke->layer.mask->asset.thumbnail) * 255)
                           : float(stroke->maskBackgroundByte());
  mask.coverage = [stroke = std::move(stroke), tiles = std::move(tiles), toGrid, shift, laidWhole,
                   layerPlacement, pixels, maskSize, border](const QRect& region) -> QImage {
    const std::uint8_t background = stroke->maskBackgroundByte();
    const PixelImage stored = stroke->layer.mask ? stroke->layer.mask->asset.image : PixelImage();
    if (shift)
      return greyMaskImage(region.translated(-*shift), background, stored, stroke->sourceRect,
                           tiles);
    if (laidWhole) {
      const QRect window =
          placedMaskWindow(maskSize, stroke->paintTransform, layerPlacement, pixels, region);
      const QImage part =
          window.isEmpty() ? QImage()
                           : greyMaskImage(window, background, stored, stroke->sourceRect, tiles);
      if (!window.isEmpty() && part.isNull())
        return {};
      return renderPlacedMaskWindow(part, window, maskSize, stroke->paintTransform, layerPlacement,
                                    pixels, region, border);
    }
    bool invertible = false;
    const QTransform toStroke = toGrid.inverted(&invertible);
    if (!invertible)
      return {};
    const QRectF reach = toStroke.mapRect(QRectF(region)).adjusted(-2, -2, 2, 2);
    if (!std::isfinite(reach.left()) || !std::isfinite(reach.right()) ||
        !std::isfinite(reach.top()) || !std::isfinite(reach.bottom()) ||
        reach.width() * reach.height() > double(maxImagePixels))
      return {};
    const QRect within = reach.toAlignedRect();
    const QImage part = greyMaskImage(within, background, stored, stroke->sourceRect, tiles);
    if (part.isNull())
      return {};
    try {
      QImage scratch(region.size(), QImage::Format_RGBA8888_Premultiplied);
      if (scratch.isNull())
        return {};
      const DrawingContext context(scratch, QTransform::fromTranslate(-region.x(), -region.y()));
      const std::vector<std::uint8_t> plane = context.maskCoverage(
          PixelImage(part), QTransform::fromTranslate(within.x(), within.y()) * toGrid,
          stroke->paintTransform.sampling, background);
      QImage grey(region.size(), QImage::Format_Grayscale8);
      if (grey.isNull() || plane.size() < std::size_t(region.width()) * region.height())
        return {};
      for (int y = 0; y < region.height(); ++y)
        std::memcpy(grey.scanLine(y), plane.data() + std::size_t(y) * region.width(),
                    std::size_t(region.width()));
      return grey;
    } catch (const ExportError&) {
      return {};
    } catch (const std::bad_alloc&) {
      return {};
    }
  };
  return mask;
}

/// Whether the first frame of a stroke leaves the whole surface over
/// `frame` with `effects` to be rendered apart: a large surface of a pixel
/// stroke on an upright grid, whose layer has its effects preview to show
/// beyond the pixels rendered meanwhile.
bool defersWholeRender(const QRect& frame, const LayerEffects& effects, const BrushStroke& stroke,
                       const EditorSession& session) {
  const double margin = LayerEffectsRenderer::margin(effects);
  if (stroke.isMask || !(margin >= 0 && margin <= 1e6) ||
      (frame.width() + 2 * margin) * (frame.height() + 2 * margin) <
          double(LiveStrokeSurface::deferredPixels))
    return false;
  const QTransform placed =
      layerPlacementTransform(stroke.paintTransform, stroke.width, stroke.height);
  if (placed.type() > QTransform::TxScale || !(placed.m11() > 0) || !(placed.m22() > 0))
    return false;
  const std::optional<EffectsPreviewCache::Result> preview =
      session.effects().effectsPreviews().cachedResult(stroke.layer.id);
  return preview && !preview->image.isNull();
}

} // namespace

struct LiveStrokeSurface::WholeRender {
  /// What it is made from: the layer as the stroke found it.
  PixelImage base;
  QImage mask;
  QRect sourceRect;
  LayerEffects effects;
  QRect whole;
  std::mutex lock;
  std::condition_variable finished;
  bool done = false;
  PixelImage result;
  /// Its reduced copies are being copied ahead for the surface.
  bool prepared = false;

  void run() {
    PixelImage made = LayerEffectsSurface::wholeRender(base, mask, sourceRect, effects, whole);
    // Its reduced copies are made here too, so that the first picture drawn
    // small from it halves only what the stroke changed.
    if (!made.isNull())
      DownsampleCache::shared().imageAtLevel(made, DownsampleCache::deepestLevel);
    const std::lock_guard guard(lock);
    result = std::move(made);
    done = true;
    finished.notify_all();
  }
};

LiveStrokeSurface::LiveStrokeSurface() = default;

LiveStrokeSurface::~LiveStrokeSurface() = default;

void LiveStrokeSurface::startWholeRender(const PixelImage& base, const QImage& mask) {
  auto job = std::make_shared<WholeRender>();
  job->base = base;
  job->mask = mask;
  job->sourceRect = surface_->sourceRect();
  job->effects = surface_->effects();
  job->whole = surface_->wholeArea();
  whole_ = job;
  canvasWorkPool().start([job] { job->run(); });
}

void LiveStrokeSurface::takeWholeRender(bool wait) {
  if (!surface_ || surface_->isComplete() || !whole_)
    return;
  const std::shared_ptr<WholeRender> job = whole_;
  PixelImage result;
  {
    std::unique_lock guard(job->lock);
    if (!job->done && !wait)
      return;
    job->finished.wait(guard, [&] { return job->done; });
    // Found done, the render's reduced copies are copied ahead first, and
    // it is taken in at the next update.
    if (!wait && !job->prepared) {
      job->prepared = true;
      surface_->prepareToComplete(job->result);
      return;
    }
    result = std::move(job->result);
  }
  whole_.reset();
  if (result.isNull())
    result = LayerEffectsSurface::wholeRender(job->base, job->mask, job->sourceRect, job->effects,
                                              job->whole);
  if (!surface_->complete(std::move(result)))
    surface_.reset();
}

void LiveStrokeSurface::handOver(const EditorSession& session) {
  if (!surface_ || !surface_->placement || surface_->image().isNull())
    return;
  // A stroke cancelled left the layer as it was, and no commit is on its
  // way: its picture is not the layer's.
  const std::optional<CanvasDocument>& document = session.document();
  const ImageLayer* layer = document ? document->layer(surface_->layerID()) : nullptr;
  if (!layer)
    return;
  const PixelImage* painted = forMask_ ? (layer->mask ? &layer->mask->asset.image : nullptr)
                                       : (layer->asset ? &layer->asset->image : nullptr);
  if (painted && painted->serial() == paintedSerial_ && !session.busyState().isProjectBusy())
    return;
  // The picture handed on is the whole surface.
  takeWholeRender(true);
  if (!surface_ || !surface_->isComplete())
    return;
  session.effects().effectsPreviews().storeResult(surface_->image(), *surface_->placement,
                                                  surface_->layerID());
}

const QImage& LiveStrokeSurface::layerMaskOver(const ImageLayer& layer,
                                               const std::optional<LayerTransform>& maskPlacement,
                                               QSize size) {
  const LayerMask& mask = *layer.mask;
  if (!mask_.isNull() && maskSerial_ == mask.asset.image.serial() &&
      maskPlacement_ == maskPlacement && maskSize_ == size)
    return mask_;
  mask_ = QImage();
  maskSerial_ = mask.asset.image.serial();
  maskPlacement_ = maskPlacement;
  maskSize_ = size;
  try {
    PixelImage placed = placedMaskImage(mask, maskPlacement, layer.transform, size.width(),
                                        size.height(), std::nullopt);
    // A mask of another size, stretched over the layer, is laid into its grid.
    if (!placed.isNull() && QSize(placed.width(), placed.height()) != size)
      placed = renderPlacedMask(mask.asset.image, maskPlacement.value_or(layer.transform),
                                layer.transform, size.width(), size.height(),
                                float(maskBorderValue(mask.asset.thumbnail) * 255),
                                DownsampleCache::shared());
    if (!placed.isNull())
      mask_ = placed.image().format() == QImage::Format_Grayscale8
                  ? placed.image()
                  : placed.image().convertToFormat(QImage::Format_Grayscale8);
  } catch (const ExportError&) {
    mask_ = QImage();
  }
  return mask_;
}

void LiveStrokeSurface::update(CanvasDrafts& drafts, const EditorSession& session) {
  const std::shared_ptr<const BrushStroke> stroke = drafts.stroke;
  const ImageLayer* layer = stroke ? &stroke->layer : nullptr;
  const bool shows = layer && layer->asset && !layer->asset->image.isNull() && layer->effects &&
                     !layer->effects->activeOnly().isEmpty() && layer->effects->isValid() &&
                     (!stroke->isMask || (layer->mask && !layer->isGroup && !layer->adjustment));
  if (!shows) {
    if (!stroke)
      handOver(session);
    surface_.reset();
    whole_.reset();
    return;
  }
  const PixelImage& base = layer->asset->image;
  const QSize pixels(base.width(), base.height());
  const LayerEffects active = layer->effects->activeOnly();
  // A pixel stroke's grid holds the layer's pixels 1 : 1 at its source
  // rectangle, and the surface covers what its commit gives the layer (the
  // grid grows to the canvas, which may be many times the layer); a mask
  // stroke shows the layer over the layer's own grid.
  const QSize grid = stroke->isMask ? pixels : QSize(stroke->width, stroke->height);
  const QRect source = stroke->isMask ? QRect(QPoint(0, 0), pixels) : stroke->sourceRect;
  const QRect frame = !stroke->isMask && !drafts.strokeFrame.isEmpty() ? drafts.strokeFrame
                                                                       : QRect(QPoint(0, 0), grid);
  if (source.size() != pixels) {
    surface_.reset();
    whole_.reset();
    return;
  }
  // A whole render made meanwhile is taken in before the surface changes.
  takeWholeRender(false);
  const bool sameStroke = surface_ && surface_->layerID() == layer->id &&
                          surface_->effects() == active && surface_->grid() == grid &&
                          surface_->sourceRect() == source && baseSerial_ == base.serial() &&
                          forMask_ == stroke->isMask;
  if (sameStroke && surface_->frame() != frame) {
    // Paint reaching past the frame grows it: the picture so far is kept
    // (one still awaiting its whole render is made again).
    surface_ = surface_->grownTo(frame);
    if (!surface_) {
      surface_ = LayerEffectsSurface::make(layer->id, active, grid, source, frame);
      whole_.reset();
    }
  } else if (!sameStroke) {
    whole_.reset();
    surface_ = defersWholeRender(frame, active, *stroke, session)
                   ? LayerEffectsSurface::makeDeferred(layer->id, active, grid, source, frame)
                   : LayerEffectsSurface::make(layer->id, active, grid, source, frame);
    baseSerial_ = base.serial();
    forMask_ = stroke->isMask;
    paintedSerial_ = !stroke->isMask ? baseSerial_
                     : layer->mask   ? layer->mask->asset.image.serial()
                                     : 0;
  }
  if (!surface_)
    return;
  const LayerTransform& layerPlacement = layer->transform;
  if (stroke->isMask) {
    bool invertible = false;
    const QTransform fromLayer =
        layerPlacementTransform(layerPlacement, pixels.width(), pixels.height())
            .inverted(&invertible);
    if (!invertible) {
      surface_.reset();
      return;
    }
    const QTransform toGrid =
        layerPlacementTransform(stroke->paintTransform, stroke->width, stroke->height) * fromLayer;
    surface_->updateMaskStroke(
        base, {}, {}, maskStrokeOf(stroke, stroke->displayTiles(), toGrid, layerPlacement, pixels));
  } else {
    QImage mask;
    if (layer->mask && layer->mask->isEnabled && !layer->mask->asset.image.isNull()) {
      mask = layerMaskOver(*layer, session.transform().displayedMaskPlacement(*layer), pixels);
      // A mask that cannot be laid out is not shown through the live surface.
      if (mask.isNull()) {
        surface_.reset();
        whole_.reset();
        return;
      }
    }
    if (!surface_->isComplete() && !whole_ && surface_->image().isNull())
      startWholeRender(base, mask);
    surface_->updateMaskStroke(base, stroke->displayTiles(), mask, std::nullopt);
  }
  const QRect whole = surface_->wholeArea();
  surface_->placement = LayerEffects::paddedPlacement(
      stroke->isMask ? layerPlacement : strokeFramePlacement(*stroke, frame), whole.size(),
      surface_->margin());
  drafts.strokeEffectsFrame = frame;
  if (!surface_->isComplete()) {
    // The pixels rendered so far, where they lie in the grid.
    const QRect exact = surface_->exactArea();
    if (exact.isEmpty() || surface_->image().isNull())
      return;
    drafts.strokeEffects =
        PixelImage(surface_->image().image().copy(exact.translated(-whole.topLeft())));
    drafts.strokeEffectsMargin = 0;
    drafts.strokeEffectsExact = exact;
    return;
  }
  drafts.strokeEffects = surface_->image();
  drafts.strokeEffectsMargin = surface_->margin();
}

} // namespace velmora
