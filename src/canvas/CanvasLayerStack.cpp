#include "canvas/CanvasLayerStack.h"

#include "canvas/AdjustmentCache.h"
#include "canvas/CanvasDrafts.h"
#include "kernels/rows/RowBands.h"
#include "model/document/CanvasDocument.h"
#include "model/effects/LayerEffectsRenderer.h"
#include "model/export/ExportError.h"
#include "model/layers/LayerOrder.h"
#include "model/layers/MaskAssets.h"
#include "model/pixels/ImagePixelLimit.h"
#include "render/RenderErrors.h"
#include "render/composite/DocumentComposite.h"
#include "render/composite/DownsampleCache.h"
#include "render/composite/DrawingContext.h"
#include "render/composite/LayerDrawing.h"
#include "render/composite/TiledLayerRenderer.h"
#include "render/paint/BrushStroke.h"
#include "render/selection/MaskPlacementCache.h"
#include "render/shapes/ShapeDrawing.h"
#include "session/adjustments/AdjustmentEditController.h"
#include "session/core/EditorSession.h"
#include "session/core/SessionComposite.h"
#include "session/effects/EffectsController.h"
#include "session/effects/EffectsPreviewCache.h"
#include "session/gif/GIFTimelineController.h"
#include "session/layers/OpacityBlendController.h"
#include "session/tools/ShapeController.h"
#include "session/transform/TransformController.h"

#include <QColor>
#include <QSet>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace velmora {

bool hasActiveEffect(const LayerEffects& effects) {
  return std::any_of(allLayerEffectKinds.cbegin(), allLayerEffectKinds.cend(),
                     [&](LayerEffectKind kind) { return effects.isEnabled(kind); });
}

bool drawsEffectsPreview(const ImageLayer& layer) {
  return layer.effects && hasActiveEffect(*layer.effects) && layer.effects->isValid();
}

CompositeDisplay compositeDisplayOf(const EditorSession& session) {
  CompositeDisplay display;
  const std::optional<CanvasDocument>& document = session.document();
  if (!document)
    return display;
  display.effectsFromPreviews = true;
  const EffectsPreviewCache& previews = session.effects().effectsPreviews();
  TransformController& transform = session.transform();
  for (const ImageLayer& layer : document->layers) {
    if (drawsEffectsPreview(layer))
      if (std::optional<EffectsPreviewCache::Result> shown = previews.cachedResult(layer.id))
        display.effectsPreviews.insert(
            layer.id, {std::move(shown->image), shown->inset, std::move(shown->placement)});
    const LayerBlendMode mode = session.opacityBlend().displayedBlendMode(layer);
    if (mode != layer.blendMode)
      display.blendModes.insert(layer.id, mode);
    // A distorted layer shows its warped preview with the mask warped along.
    if (const std::optional<DistortPreview> preview = transform.distortPreview(layer)) {
      // Its effects preview is warped with it, as the commit shows it.
      if (display.effectsPreviews.contains(layer.id))
        if (std::optional<std::pair<PixelImage, LayerTransform>> effects =
                transform.distortEffectsPreview(layer))
          display.effectsPreviews.insert(
              layer.id, {std::move(effects->first), 0, std::move(effects->second)});
      ImportedImage shown;
      shown.image = preview->image;
      shown.thumbnail = preview->image;
      display.images.insert(layer.id, shown);
      display.transforms.insert(layer.id, preview->placement);
      if (!preview->mask.isNull())
        display.maskImages.insert(layer.id, preview->mask);
      continue;
    }
    const LayerTransform shown = displayedTransform(session, layer);
    if (shown != layer.transform)
      display.transforms.insert(layer.id, shown);
    // A rounded rectangle being resized is drawn again at the size shown,
    // so its corners keep their radius.
    if (const PixelImage shape = session.shapes().renderShapeLayer(layer, shown); !shape.isNull())
      display.images.insert(layer.id, ImportedImage{shape, shape, layer.name, nullptr, {}});
    // A mask being distorted shows warped over the layer.
    if (const std::optional<PixelImage> mask = transform.maskDistortPreview(layer)) {
      display.maskImages.insert(layer.id, *mask);
      continue;
    }
    // An open Levels, Hue/Saturation or filter edit shows its preview in place of the pixels.
    if (std::optional<ImportedImage> preview = editPreviewImage(session, layer)) {
      display.images.insert(layer.id, std::move(preview));
    } else if (layer.gifAnimation) {
      std::optional<ImportedImage> frame = session.gifTimelines().displayedImage(layer);
      const bool same = frame && layer.asset && frame->image == layer.asset->image;
      if (!same)
        display.images.insert(layer.id, std::move(frame));
    }
    if (!layer.mask)
      continue;
    const std::optional<LayerTransform> placement =
        session.transform().displayedMaskPlacement(layer);
    if (placement != layer.mask->placement)
      display.maskPlacements.insert(layer.id, placement);
  }
  return display;
}

namespace {

/// Mask and pixel strokes drawn through the full-resolution pixels of the area shown.
std::atomic<std::uint64_t> wholeMaskDrawings = 0;
std::atomic<std::uint64_t> wholePixelDrawings = 0;

} // namespace

std::uint64_t maskStrokeWholeDrawings() {
  return wholeMaskDrawings;
}

std::uint64_t pixelStrokeWholeDrawings() {
  return wholePixelDrawings;
}

LayerTransform strokeFramePlacement(const BrushStroke& stroke, const QRect& frame) {
  return frame == QRect(0, 0, stroke.width, stroke.height) ? stroke.paintTransform
                                                           : stroke.placement(QRectF(frame));
}

namespace {

/// The blocks a stroke's grid is drawn in: a multiple of every halving
/// step of the downsample cache.
constexpr int areaAlignment = 64;

/// Runs `draw`, the drawing of a draft; false when the draft could not be
/// drawn (a buffer, a kernel, a grid beyond any image). A draft's failure
/// is its own: the picture goes on without it, and is not refused for it.
template <typename Draw> bool drawsDraft(Draw&& draw) {
  try {
    withRenderErrors(draw);
    return true;
  } catch (const ExportError&) {
    return false;
  }
}

float maskOutsideOf(const LayerMask& mask) {
  return float(maskBorderValue(mask.asset.thumbnail) * 255);
}

/// The drawing of one layer stack with the drafts over it.
struct DraftDrawing {
  const CanvasDrafts& drafts;
  const CompositeDisplay& display;
  /// Set once the draft of a new text box is drawn: it is drawn once.
  bool newTextDrawn = false;

  void drawOwnLayer(const QUuid& id, DrawingContext& context,
                    const QHash<QUuid, ImageLayer>& layersByID);
  void drawLayerContent(const QUuid& id, DrawingContext& context,
                        const QHash<QUuid, ImageLayer>& layersByID);
  void drawTextDraft(const ImageLayer& layer, DrawingContext& context, double opacity);
  void drawPixelStroke(const ImageLayer& layer, const BrushStroke& stroke, DrawingContext& context,
                       double opacity);
  void drawMaskStroke(const ImageLayer& layer, const BrushStroke& stroke, DrawingContext& context,
                      const QHash<QUuid, ImageLayer>& layersByID, double opacity);
  bool drawsPlacedMask(const ImageLayer& layer, DrawingContext& context,
                       const QHash<QUuid, ImageLayer>& layersByID);
  bool drawsKeptPreview(const ImageLayer& layer, DrawingContext& context, double opacity) const;
  /// Draws the layer a pixel stroke paints while its live surface awaits
  /// its whole render: the part rendered (CanvasDrafts::strokeEffectsExact)
  /// where it alone reaches, the layer's effects preview around it.
  void drawPartialLiveEffects(const ImageLayer& layer, const BrushStroke& stroke,
                              DrawingContext& context, double opacity);
  void drawNewTextDraft(DrawingContext& context);
};

/// Draws the effects preview the canvas keeps for `layer` in the layer's
/// place, as the canvas draws the stored layer; false when it has none.
/// Where no live picture of a draft's effects is kept (its surface would be
/// too large, or could not be made), the canvas shows the layer so rather
/// than rendering the effects whole on every frame, and without a preview
/// shows the draft without effects, as it shows the stored layer until its
/// preview is made.
bool DraftDrawing::drawsKeptPreview(const ImageLayer& layer, DrawingContext& context,
                                    double opacity) const {
  const auto preview = display.effectsPreviews.constFind(layer.id);
  if (!display.effectsFromPreviews || preview == display.effectsPreviews.constEnd() ||
      preview->image.isNull())
    return false;
  const PixelImage& image = preview->image;
  const LayerTransform at = display.placementOf(layer, *preview);
  const QTransform toUser = layerPlacementTransform(at, image.width(), image.height());
  if (context.touchesClip(toUser.mapRect(QRectF(0, 0, image.width(), image.height()))))
    context.drawImage(image, toUser, at.sampling,
                      float(std::clamp(std::isfinite(opacity) ? opacity : 0.0, 0.0, 1.0)),
                      blendKernelMode(display.blendModeOf(layer)));
  return true;
}

void DraftDrawing::drawOwnLayer(const QUuid& id, DrawingContext& context,
                                const QHash<QUuid, ImageLayer>& layersByID) {
  drawLayerContent(id, context, layersByID);
  if (id != drafts.activeLayerID)
    return;
  drawsDraft([&] {
    DrawingStateSaver saver(context);
    drawShapeDraft(context, drafts);
  });
  drawsDraft([&] {
    DrawingStateSaver saver(context);
    drawNewTextDraft(context);
  });
}

void DraftDrawing::drawLayerContent(const QUuid& id, DrawingContext& context,
                                    const QHash<QUuid, ImageLayer>& layersByID) {
  const auto found = layersByID.constFind(id);
  if (found == layersByID.constEnd())
    return;
  const ImageLayer& layer = *found;
  const double opacity = layer.effectiveOpacity(layersByID);
  // A layer whose text is being typed shows only the draft; a draft that
  // cannot be drawn leaves the layer as it is stored.
  if (drafts.text && drafts.text->layerID == id) {
    if (drawsDraft([&] {
          DrawingStateSaver saver(context);
          drawTextDraft(layer, context, opacity);
        }))
      return;
  } else if (const BrushStroke* stroke = drafts.stroke.get(); stroke && stroke->layer.id == id) {
    if (drawsDraft([&] {
          DrawingStateSaver saver(context);
          if (stroke->isMask)
            drawMaskStroke(layer, *stroke, context, layersByID, opacity);
          else
            drawPixelStroke(layer, *stroke, context, opacity);
        }))
      return;
  }
  drawCompositeLayer(id, context, layersByID, display);
}

void DraftDrawing::drawTextDraft(const ImageLayer& layer, DrawingContext& context, double opacity) {
  const PixelImage& image = drafts.text->image;
  if (image.isNull())
    return;
  const LayerTransform& placement = drafts.text->placement;
  // The view's render at the effects previews' scale, made once per change.
  if (!drafts.textEffects.isNull()) {
    const LayerEffectsRender preview{drafts.textEffects, drafts.textEffectsInset};
    drawLayerInContext(display.blendModeOf(layer), context, &preview, placement, image,
                       PixelImage(), 0, opacity);
    return;
  }
  const bool hasEffects = layer.effects && hasActiveEffect(*layer.effects);
  if (hasEffects && display.effectsFromPreviews) {
    if (drawsKeptPreview(layer, context, opacity))
      return;
  }
  // The layer's effects over the draft, through the layer's mask laid into
  // the draft's pixel grid; unusable effects leave the plain draft.
  std::optional<LayerEffectsRender> effects;
  if (hasEffects && !display.effectsFromPreviews) {
    PixelImage mask;
    if (layer.mask && layer.mask->isEnabled && !layer.mask->asset.image.isNull())
      mask = placedMaskImage(*layer.mask, display.maskPlacementOf(layer), placement, image.width(),
                             image.height(), canvasMaskSide);
    effects = LayerEffectsRenderer::cachedRender(image, mask, layer.effects);
  }
  drawLayerInContext(display.blendModeOf(layer), context, effects ? &*effects : nullptr, placement,
                     image, PixelImage(), 0, opacity);
}

/// The grey level of a mask stroke's grid beyond the stored mask, as a byte.
/// The stroke's grid pixels over `area` (grid pixels, within the grid): the
/// background, the stored pixels (the layer's, or its mask's for a mask
/// stroke) stretched over the stroke's source rectangle (each grid pixel
/// takes the stored pixel under its centre), then the painted tiles, whose
/// pixels replace what lies under them. RGBA8 premultiplied, or grey for a
/// mask. Null when the bitmap cannot be made.
QImage strokePixels(const BrushStroke& stroke, QRect area) {
  const bool grey = stroke.isMask;
  const std::uint8_t background = grey ? stroke.maskBackgroundByte() : 0;
  PixelImage stored;
  if (grey && stroke.layer.mask)
    stored = stroke.layer.mask->asset.image;
  else if (!grey && stroke.layer.asset)
    stored = stroke.layer.asset->image;
  const QImage::Format format =
      grey ? QImage::Format_Grayscale8 : QImage::Format_RGBA8888_Premultiplied;
  if (area.isEmpty() || std::int64_t(area.width()) * area.height() > maxImagePixels)
    return {};
  QImage pixels(area.size(), format);
  if (pixels.isNull())
    return pixels;
  pixels.fill(grey ? QColor(background, background, background) : QColor(Qt::transparent));
  const std::size_t bytes = grey ? 1 : 4;
  const QRect source = stroke.sourceRect & area;
  if (!stored.isNull() && !source.isEmpty() && !stroke.sourceRect.isEmpty()) {
    QImage from = stored.image();
    if (from.format() != format)
      from = from.convertToFormat(format);
    const QRect& whole = stroke.sourceRect;
    const auto index = [](int at, int start, int length, int count) {
      const double mapped = std::floor((at - start + 0.5) * count / double(length));
      return std::clamp(int(mapped), 0, count - 1);
    };
    std::vector<int> columns(std::size_t(source.width()));
    for (int x = 0; x < source.width(); ++x)
      columns[std::size_t(x)] = index(source.x() + x, whole.x(), whole.width(), from.width());
    for (int y = source.top(); y <= source.bottom() && !from.isNull(); ++y) {
      const std::uint8_t* in =
          from.constScanLine(index(y, whole.y(), whole.height(), from.height()));
      std::uint8_t* out =
          pixels.scanLine(y - area.y()) + std::size_t(source.x() - area.x()) * bytes;
      for (std::size_t x = 0; x < columns.size(); ++x)
        std::memcpy(out + x * bytes, in + std::size_t(columns[x]) * bytes, bytes);
    }
  }
  for (const BrushPatch& tile : stroke.displayTiles()) {
    QImage from = tile.image.image();
    if (from.format() != format)
      from = from.convertToFormat(format);
    const QRect inside =
        tile.rect & area & QRect(tile.rect.topLeft(), from.size().boundedTo(tile.rect.size()));
    for (int y = inside.top(); y <= inside.bottom() && !inside.isEmpty(); ++y)
      std::memcpy(pixels.scanLine(y - area.y()) + std::size_t(inside.x() - area.x()) * bytes,
                  from.constScanLine(y - tile.rect.y()) +
                      std::size_t(inside.x() - tile.rect.x()) * bytes,
                  std::size_t(inside.width()) * bytes);
  }
  return pixels;
}

/// The grid pixels of a stroke that the context's clip can show, wider by
/// a piece's margin at the level drawn (the resampler's reach, and below
/// half size that of the halvings, so that the part's reduced copies hold
/// the whole's pixels where the clip shows them) and out to whole blocks
/// of `areaAlignment` pixels, so that they halve the same blocks as those
/// of the whole; empty when none.
QRect visibleGridArea(const BrushStroke& stroke, const DrawingContext& context) {
  const QRect grid(0, 0, stroke.width, stroke.height);
  if (grid.isEmpty())
    return {};
  const QTransform toDevice =
      layerPlacementTransform(stroke.paintTransform, stroke.width, stroke.height) *
      context.transform();
  bool invertible = false;
  const QTransform toGrid = toDevice.inverted(&invertible);
  if (!invertible)
    return {};
  const int margin = TiledLayerRenderer::marginForLevel(
      TiledLayerRenderer::levelFor(toDevice, stroke.paintTransform.sampling));
  const QRectF reach =
      toGrid.mapRect(QRectF(context.clipRect())).adjusted(-margin, -margin, margin, margin);
  if (!std::isfinite(reach.left()) || !std::isfinite(reach.right()) ||
      !std::isfinite(reach.top()) || !std::isfinite(reach.bottom()))
    return grid;
  const QRect area = (reach & QRectF(grid)).toAlignedRect() & grid;
  if (area.isEmpty())
    return {};
  const auto down = [](int at) { return at / areaAlignment * areaAlignment; };
  const auto up = [](int at) { return (at + areaAlignment - 1) / areaAlignment * areaAlignment; };
  return QRect(QPoint(down(area.left()), down(area.top())),
               QPoint(up(area.right() + 1) - 1, up(area.bottom() + 1) - 1)) &
         grid;
}

/// Whether the layer a stroke paints is drawn with its effects: it has
/// active effects (the grid's size aside: the live surface and the pieces
/// cover only what the layer's pixels can reach).
bool showsEffects(const ImageLayer& layer) {
  return layer.effects && hasActiveEffect(*layer.effects);
}

/// The part of a pixel stroke's grid that its commit gives the layer's
/// pixels (CanvasDrafts::strokeFrame), or the whole grid when the layer
/// fills it.
QRect paintedFrame(const BrushStroke& stroke, const CanvasDrafts& drafts) {
  return drafts.strokeFrame.isEmpty() ? QRect(0, 0, stroke.width, stroke.height)
                                      : drafts.strokeFrame;
}

void DraftDrawing::drawPixelStroke(const ImageLayer& layer, const BrushStroke& stroke,
                                   DrawingContext& context, double opacity) {
  const LayerTransform& placement = stroke.paintTransform;
  PixelImage mask;
  float maskOutside = 0;
  if (layer.mask && layer.mask->isEnabled && !layer.mask->asset.image.isNull()) {
    // A mask without a placement of its own lies over the layer's pixels,
    // which a stroke's grid may reach beyond (a warp stroke's covers the canvas).
    const LayerTransform maskPlacement =
        display.maskPlacementOf(layer).value_or(display.transformOf(layer));
    mask = placedMaskImage(*layer.mask, maskPlacement, placement, stroke.width, stroke.height,
                           canvasMaskSide);
    maskOutside = maskOutsideOf(*layer.mask);
  }
  const LayerBlendMode mode = display.blendModeOf(layer);
  // Effects are made from the pixels the commit keeps; plain pixels only
  // where the clip shows them.
  if (showsEffects(layer) && !drafts.strokeEffects.isNull()) {
    const LayerEffectsRender live{drafts.strokeEffects, double(drafts.strokeEffectsMargin)};
    if (!drafts.strokeEffectsExact.isEmpty()) {
      drawPartialLiveEffects(layer, stroke, context, opacity);
      return;
    }
    drawLayerInContext(mode, context, &live,
                       strokeFramePlacement(stroke, drafts.strokeEffectsFrame), PixelImage(),
                       PixelImage(), 0, opacity);
    return;
  }
  if (showsEffects(layer) && display.effectsFromPreviews) {
    if (drawsKeptPreview(layer, context, opacity))
      return;
  } else if (showsEffects(layer)) {
    const QRect frame = paintedFrame(stroke, drafts);
    const QImage framed = strokePixels(stroke, frame);
    if (framed.isNull())
      throw ExportError::render();
    const PixelImage pixels(framed);
    const LayerTransform at = strokeFramePlacement(stroke, frame);
    if (!mask.isNull() && frame != QRect(0, 0, stroke.width, stroke.height))
      mask = placedMaskImage(*layer.mask,
                             display.maskPlacementOf(layer).value_or(display.transformOf(layer)),
                             at, frame.width(), frame.height(), canvasMaskSide);
    const std::optional<LayerEffectsRender> effects =
        LayerEffectsRenderer::cachedRender(pixels, mask, layer.effects);
    drawLayerInContext(mode, context, effects ? &*effects : nullptr, at, pixels, mask, maskOutside,
                       opacity);
    return;
  }
  const float alpha = float(std::clamp(std::isfinite(opacity) ? opacity : 0.0, 0.0, 1.0));
  // The stored pixels from their reduced copies, the cells around the tiles
  // rendered apart, on a layer turned by its transform too: the cost
  // follows the dabs and the clip.
  const PixelImage stored = stroke.layer.asset ? stroke.layer.asset->image : PixelImage();
  if (TiledLayerRenderer::drawLayer(
          context, QSize(stroke.width, stroke.height), stroke.displayTiles(), stored,
          stroke.layer.asset ? stroke.layer.asset->raster : nullptr, stroke.sourceRect, placement,
          blendKernelMode(mode), mask, maskOutside, alpha))
    return;
  ++wholePixelDrawings;
  const QRect area = visibleGridArea(stroke, context);
  if (area.isEmpty())
    return;
  const QImage part = strokePixels(stroke, area);
  if (part.isNull())
    throw ExportError::render();
  const QTransform gridToUser = layerPlacementTransform(placement, stroke.width, stroke.height);
  DrawingStateSaver saver(context);
  if (!mask.isNull())
    context.clipToMask(mask, layerPlacementTransform(placement, mask.width(), mask.height()),
                       placement.sampling, maskOutside);
  context.drawImage(PixelImage(part), QTransform::fromTranslate(area.x(), area.y()) * gridToUser,
                    placement.sampling,
                    float(std::clamp(std::isfinite(opacity) ? opacity : 0.0, 0.0, 1.0)),
                    blendKernelMode(mode));
}

void DraftDrawing::drawPartialLiveEffects(const ImageLayer& layer, const BrushStroke& stroke,
                                          DrawingContext& context, double opacity) {
  const QRect& exact = drafts.strokeEffectsExact;
  const LayerTransform at = stroke.placement(QRectF(exact));
  const PixelImage& part = drafts.strokeEffects;
  const QTransform toDevice =
      layerPlacementTransform(at, part.width(), part.height()) * context.transform();
  const QRect clip = context.clipRect();
  // The device pixels the rendered part alone covers, short of the pixels
  // its halved edges reach; the preview shows everywhere else.
  const int level = TiledLayerRenderer::levelFor(toDevice, at.sampling);
  const int inset = std::min(4 << level, std::min(exact.width(), exact.height()) / 4);
  const QRectF inner =
      toDevice.mapRect(QRectF(inset, inset, part.width() - 2 * inset, part.height() - 2 * inset));
  const QRect shown =
      QRect(QPoint(int(std::ceil(inner.left())), int(std::ceil(inner.top()))),
            QPoint(int(std::floor(inner.right())) - 1, int(std::floor(inner.bottom())) - 1)) &
      clip;
  if (toDevice.type() > QTransform::TxScale || shown.isEmpty()) {
    drawsKeptPreview(layer, context, opacity);
    return;
  }
  if (shown != clip) {
    const DrawingStateSaver saver(context);
    const std::size_t width = std::size_t(clip.width());
    std::vector<std::uint8_t> outside(width * std::size_t(clip.height()), 255);
    for (int y = shown.top(); y <= shown.bottom(); ++y)
      std::memset(outside.data() + std::size_t(y - clip.y()) * width +
                      std::size_t(shown.x() - clip.x()),
                  0, std::size_t(shown.width()));
    context.clipToCoverage(outside.data(), width, clip);
    drawsKeptPreview(layer, context, opacity);
  }
  const DrawingStateSaver saver(context);
  context.clipToDeviceRect(shown);
  const LayerEffectsRender live{part, 0};
  drawLayerInContext(display.blendModeOf(layer), context, &live, at, PixelImage(), PixelImage(), 0,
                     opacity);
}

/// Draws `layer` through the mask its stroke paints as the canvas keeps it
/// laid into the layer's grid, as the committed layer is drawn through the
/// committed mask; false when none is kept for the layer as it is shown.
bool DraftDrawing::drawsPlacedMask(const ImageLayer& layer, DrawingContext& context,
                                   const QHash<QUuid, ImageLayer>& layersByID) {
  const CanvasDrafts::PlacedStrokeMask& kept = drafts.strokePlacedMask;
  if (kept.image.isNull() || !layer.mask || !layer.mask->isEnabled ||
      !(display.transformOf(layer) == kept.layerPlacement))
    return false;
  const std::optional<ImportedImage> asset = display.imageOf(layer);
  if (!asset || QSize(asset->image.width(), asset->image.height()) != kept.layerPixels)
    return false;
  CompositeDisplay shown = display;
  shown.maskImages.insert(layer.id, kept.image);
  drawCompositeLayer(layer.id, context, layersByID, shown);
  return true;
}

/// The grid a mask stroke's cells are drawn on, with its tiles, where the
/// stored mask lies in it and how it is placed.
struct MaskStrokeGrid {
  QSize grid;
  QRect source;
  LayerTransform placement;
  std::vector<BrushPatch> tiles;
};

/// The stroke's own grid; but a mask that follows the layer, painted on a
/// grid grown past it (a fill or a gradient over the canvas, or the brush),
/// is committed laid into the layer's own grid, and only there does it show
/// over the layer: its part over the layer is drawn on that grid, halved
/// from the layer's corner as the committed mask is. With `allOnLayer`
/// (the mask shown beyond the layer too) only while every tile lies on the
/// layer: a tile beyond it widens the committed mask, which then shows
/// halved and laid from its own corner.
MaskStrokeGrid maskStrokeGrid(const BrushStroke& stroke, const ImageLayer& layer,
                              const CompositeDisplay& display, bool allOnLayer) {
  MaskStrokeGrid laid{QSize(stroke.width, stroke.height), stroke.sourceRect, stroke.paintTransform,
                      stroke.displayTiles()};
  const QRect& source = stroke.sourceRect;
  const LayerTransform layerPlacement = display.transformOf(layer);
  const std::optional<ImportedImage> asset = display.imageOf(layer);
  if (source == QRect(QPoint(0, 0), laid.grid) || !stroke.layer.mask ||
      stroke.layer.mask->placement || display.maskPlacementOf(layer) ||
      !(stroke.layer.transform == layerPlacement) || !asset ||
      QSize(asset->image.width(), asset->image.height()) != source.size())
    return laid;
  if (allOnLayer && std::any_of(laid.tiles.cbegin(), laid.tiles.cend(),
                                [&](const BrushPatch& t) { return !source.contains(t.rect); }))
    return laid;
  for (BrushPatch& tile : laid.tiles)
    tile.rect.translate(-source.topLeft());
  laid.grid = source.size();
  laid.source = QRect(QPoint(0, 0), laid.grid);
  laid.placement = layerPlacement;
  return laid;
}

void DraftDrawing::drawMaskStroke(const ImageLayer& layer, const BrushStroke& stroke,
                                  DrawingContext& context,
                                  const QHash<QUuid, ImageLayer>& layersByID, double opacity) {
  const std::optional<ImportedImage> asset = display.imageOf(layer);
  if (!asset || asset->image.isNull())
    return;
  const std::uint8_t backgroundByte = stroke.maskBackgroundByte();
  const LayerTransform& placement = stroke.paintTransform;
  const LayerTransform layerPlacement = display.transformOf(layer);
  const LayerBlendMode mode = display.blendModeOf(layer);
  // The layer's effects follow the painted mask: kept live by the view over
  // the layer's pixel grid, else made from the whole of the mask.
  if (showsEffects(layer) && !drafts.strokeEffects.isNull()) {
    const LayerEffectsRender live{drafts.strokeEffects, double(drafts.strokeEffectsMargin)};
    drawLayerInContext(mode, context, &live, layerPlacement, PixelImage(), PixelImage(), 0,
                       opacity);
    return;
  }
  if (showsEffects(layer) && display.effectsFromPreviews) {
    if (drawsKeptPreview(layer, context, opacity))
      return;
  } else if (showsEffects(layer)) {
    const QImage whole = strokePixels(stroke, QRect(0, 0, stroke.width, stroke.height));
    if (whole.isNull())
      throw ExportError::render();
    PixelImage mask(whole);
    if (!placement.isSamePlacement(layerPlacement))
      mask = renderPlacedMask(mask, placement, layerPlacement, asset->image.width(),
                              asset->image.height(), backgroundByte, DownsampleCache::shared());
    const std::optional<LayerEffectsRender> effects =
        LayerEffectsRenderer::cachedRender(asset->image, mask, layer.effects);
    if (effects) {
      drawLayerInContext(mode, context, &*effects, layerPlacement, asset->image, mask,
                         backgroundByte, opacity);
      return;
    }
  }
  // A mask placed apart is laid into the layer's grid, resampled and halved
  // there: the canvas keeps it so laid as it is painted.
  if (drawsPlacedMask(layer, context, layersByID))
    return;
  // The mask's cells around the tiles rendered apart, the rest of the layer
  // shown through the stored mask: the cost follows the dabs and the clip.
  const float alpha = float(std::clamp(std::isfinite(opacity) ? opacity : 0.0, 0.0, 1.0));
  const std::shared_ptr<const RasterSnapshot> raster =
      asset->raster && asset->raster->isPictureOf(asset->image) ? asset->raster : nullptr;
  const auto drawContent = [&](DrawingContext& target) {
    if (raster)
      TiledLayerRenderer::drawRaster(target, raster, layerPlacement, blendKernelMode(mode),
                                     PixelImage(), 0, alpha);
    else
      drawLayerInContext(mode, target, nullptr, layerPlacement, asset->image, PixelImage(), 0,
                         opacity);
  };
  const PixelImage storedMask = stroke.layer.mask ? stroke.layer.mask->asset.image : PixelImage();
  const MaskStrokeGrid laid = maskStrokeGrid(stroke, layer, display, false);
  if (TiledLayerRenderer::drawMaskStroke(context, laid.grid, laid.tiles, storedMask, laid.source,
                                         laid.placement, backgroundByte, drawContent))
    return;
  // Otherwise (a grid in perspective, or a window of the stored mask too
  // large to lay out) the layer is drawn through the visible part of the
  // mask as painted.
  ++wholeMaskDrawings;
  const QRect area = visibleGridArea(stroke, context);
  DrawingStateSaver saver(context);
  if (area.isEmpty()) {
    // The clip lies beyond the grid, where the mask is its background.
    if (backgroundByte == 0)
      return;
    QImage flat(1, 1, QImage::Format_Grayscale8);
    if (flat.isNull())
      throw ExportError::render();
    flat.fill(QColor(backgroundByte, backgroundByte, backgroundByte));
    context.clipToMask(PixelImage(flat), QTransform(), LayerSampling::nearest, backgroundByte);
  } else {
    const QImage part = strokePixels(stroke, area);
    if (part.isNull())
      throw ExportError::render();
    context.clipToMask(PixelImage(part),
                       QTransform::fromTranslate(area.x(), area.y()) *
                           layerPlacementTransform(placement, stroke.width, stroke.height),
                       placement.sampling, backgroundByte);
  }
  drawContent(context);
}

void DraftDrawing::drawNewTextDraft(DrawingContext& context) {
  if (newTextDrawn || !drafts.text || drafts.text->layerID)
    return;
  const PixelImage& image = drafts.text->image;
  if (image.isNull())
    return;
  newTextDrawn = true;
  const LayerTransform& placement = drafts.text->placement;
  context.drawImage(image, layerPlacementTransform(placement, image.width(), image.height()),
                    placement.sampling, 1, BlendKernelMode::normal);
}

/// Whether a mask stroke on `layer` shows through the layers it clips rather
/// than through the layer's own pixels: a folder's mask clips its contents,
/// an adjustment layer's mask what it changes.
bool masksOtherLayers(const ImageLayer& layer) {
  return (layer.isGroup || layer.adjustment) && layer.mask;
}

/// `document` with the mask that a mask stroke paints on a folder or an
/// adjustment layer replaced by the painted one, so that the composite
/// clips with it; the mask's shown placement in `display` gives way to the
/// stroke's. None when no such stroke runs or its mask cannot be made (the
/// stored mask is then shown).
std::optional<CanvasDocument> withPaintedMask(const CanvasDocument& document,
                                              const CanvasDrafts& drafts,
                                              CompositeDisplay& display) {
  const BrushStroke* stroke = drafts.stroke.get();
  if (!stroke || !stroke->isMask || stroke->width <= 0 || stroke->height <= 0 ||
      std::int64_t(stroke->width) * stroke->height > maxImagePixels)
    return std::nullopt;
  const auto found =
      std::find_if(document.layers.cbegin(), document.layers.cend(),
                   [&](const ImageLayer& layer) { return layer.id == stroke->layer.id; });
  if (found == document.layers.cend() || !masksOtherLayers(*found))
    return std::nullopt;
  const LayerTransform& placement = stroke->paintTransform;
  // An adjustment layer's mask is laid over the layer itself, a folder's over
  // the folder's displayed placement.
  const LayerTransform target = found->isGroup ? display.transformOf(*found) : found->transform;
  // The canvas keeps the painted mask laid out from frame to frame: only
  // what the dabs changed is made again.
  PixelImage mask = drafts.strokeMask;
  const bool kept = !mask.isNull() && drafts.strokeMaskPlacement == target &&
                    mask.width() == stroke->width && mask.height() == stroke->height;
  if (!kept) {
    const QImage painted = strokePixels(*stroke, QRect(0, 0, stroke->width, stroke->height));
    if (painted.isNull())
      return std::nullopt;
    mask = PixelImage(painted);
    if (!placement.isSamePlacement(target)) {
      try {
        mask = renderPlacedMask(mask, placement, target, stroke->width, stroke->height,
                                stroke->maskBackgroundByte(), DownsampleCache::shared());
      } catch (const ExportError&) {
        return std::nullopt;
      }
    }
  }
  CanvasDocument changed = document;
  ImageLayer& layer = changed.layers.edit(found - document.layers.cbegin());
  layer.mask->asset.image = mask;
  layer.mask->placement = placement;
  display.maskPlacements.remove(layer.id);
  return changed;
}

} // namespace

void requestEffectsPreviews(const EditorSession& session, const std::function<void()>& redraw,
                            DrawingOrderMemo* order) {
  EffectsPreviewCache& previews = session.effects().effectsPreviews();
  const std::optional<CanvasDocument>& document = session.document();
  if (!document) {
    previews.prune({});
    return;
  }
  previews.prune(document->layers);
  const QSet<QUuid> shown =
      order ? order->visible(*document) : LayerOrder::resolve(document->layers).visible;
  for (const ImageLayer& stored : document->layers) {
    if (!shown.contains(stored.id) || !drawsEffectsPreview(stored))
      continue;
    const ImageLayer* layer = &stored;
    // An animated layer shows the frame its timeline is on.
    std::optional<ImageLayer> framed;
    if (stored.gifAnimation) {
      std::optional<ImportedImage> frame = session.gifTimelines().displayedImage(stored);
      if (!frame)
        continue;
      framed = stored;
      framed->asset = std::move(frame);
      layer = &*framed;
    }
    if (!layer->asset || layer->asset->image.isNull())
      continue;
    const std::optional<LayerTransform> maskPlacement =
        session.transform().displayedMaskPlacement(stored);
    PixelImage mask;
    if (layer->mask && layer->mask->isEnabled && !layer->mask->asset.image.isNull())
      mask = placedMaskImage(*layer->mask, maskPlacement, layer->transform,
                             layer->asset->image.width(), layer->asset->image.height(),
                             canvasMaskSide);
    previews.request(*layer, mask, maskPlacement, layer->transform, redraw);
  }
}

void drawShapeDraft(DrawingContext& context, const CanvasDrafts& drafts) {
  if (!drafts.shape)
    return;
  const ShapeDraft& shape = *drafts.shape;
  const QColor color = QColor::fromRgba(drafts.foreground);
  if (shape.kind == ShapeKind::line) {
    const QRectF rect = shape.rect.normalized();
    if (!(rect.width() > 0) && !(rect.height() > 0))
      return;
    const std::optional<std::pair<QPointF, QPointF>> line = shape.line(drafts.lineWidth);
    if (!line)
      return;
    drawShapeLine(shape.lineStyle, shape.lineCap, line->first, line->second,
                  std::max(drafts.lineWidth, 0.0), color, context);
    return;
  }
  // A rectangle dragged up or left is drawn as well; only a flat one is empty.
  if (shape.rect.normalized().isEmpty())
    return;
  context.fillPath(shapePath(shape.smoothing, shape.kind, shape.rect, shape.cornerRadius), color);
}

namespace {

/// Draws the layer stack into `context` with the drafts over it. Throws
/// ExportError when a draft or a layer cannot be drawn.
void drawStackInto(const CanvasDocument& document, DrawingContext& context,
                   const CompositeDisplay& display, const CanvasDrafts* drafts,
                   const CompositeHooks* hooks) {
  CompositeDisplay shown = display;
  shown.maskMaxSide = canvasMaskSide;
  // A part with a layer left out says it cannot be drawn.
  if (!drafts || drafts->isEmpty()) {
    if (!renderDocumentComposite(document, context, shown, {}, hooks))
      throw ExportError::render();
    return;
  }
  const std::optional<CanvasDocument> painted = withPaintedMask(document, *drafts, shown);
  DraftDrawing drawing{*drafts, shown};
  if (!renderDocumentComposite(
          painted ? *painted : document, context, shown,
          [&](const QUuid& id, DrawingContext& into, const QHash<QUuid, ImageLayer>& layersByID) {
            drawing.drawOwnLayer(id, into, layersByID);
          },
          hooks))
    throw ExportError::render();
  // A new text box with no active layer drawn goes above the whole stack.
  drawsDraft([&] { drawing.drawNewTextDraft(context); });
}

/// The hooks through which a composite into `target` (user space mapped by
/// `transform`, covering `region` of the render space) reuses and keeps the
/// composites after adjustment layers and draws exact renders. The
/// composite may run in a wider bitmap of its own (adjustments that read
/// around their pixels): its part of the render space is then that
/// bitmap's, which is what is kept and looked up.
struct CachedComposite {
  const CanvasCaches& caches;
  QImage& target;
  QTransform transform;
  QRect region;
  /// The adjustment layers whose composite may be kept: those drawn on
  /// their own, never a member of a clipping stack.
  QSet<QUuid> adjustmentLayers;

  /// The part of the render space the bitmap of `context` (the composite's
  /// own or the wider one it draws in) covers; none when it is drawn at
  /// another scale.
  std::optional<QRect> renderRectOf(const DrawingContext& context) const {
    const QTransform& at = context.transform();
    if (at.m11() != transform.m11() || at.m12() != transform.m12() || at.m21() != transform.m21() ||
        at.m22() != transform.m22() || at.m13() != 0 || at.m23() != 0 || at.m33() != 1)
      return std::nullopt;
    const double dx = transform.dx() - at.dx();
    const double dy = transform.dy() - at.dy();
    if (dx != std::round(dx) || dy != std::round(dy) || std::abs(dx) > 1 << 30 ||
        std::abs(dy) > 1 << 30)
      return std::nullopt;
    const QImage& bitmap = context.target();
    if (bitmap.format() != QImage::Format_RGBA8888_Premultiplied)
      return std::nullopt;
    return QRect(region.topLeft() + QPoint(int(dx), int(dy)), bitmap.size());
  }

  /// The key of the composite after the layer at `index` in a bitmap
  /// covering `rect`: a wider bitmap of its own is drawn without the
  /// document's clip, and its kept composites are told apart.
  QStringList keyUpTo(const QList<QUuid>& order, qsizetype index, const QRect& rect) const {
    QStringList key{caches.signature.frame};
    if (rect != region)
      key.append(QStringLiteral("apart"));
    for (qsizetype i = 0; i <= index && i < order.size(); ++i) {
      const auto found = caches.signature.layers.constFind(order[i]);
      if (found == caches.signature.layers.constEnd())
        return {QStringLiteral("transient")};
      key += *found;
    }
    return key;
  }

  int restore(const QList<QUuid>& order, DrawingContext& context) const {
    if (!caches.adjustments)
      return -1;
    const std::optional<QRect> rect = renderRectOf(context);
    if (!rect)
      return -1;
    QImage& into = context.target();
    for (qsizetype k = order.size() - 1; k >= 0; --k) {
      if (!adjustmentLayers.contains(order[k]))
        continue;
      const QStringList key = keyUpTo(order, k, *rect);
      if (CompositeSignature::isTransient(key))
        continue;
      const std::optional<AdjustmentCache::Hit> hit =
          caches.adjustments->find(order[k], key, *rect);
      if (!hit)
        continue;
      const QPoint offset = rect->topLeft() - hit->rect.topLeft();
      const std::size_t bytes = std::size_t(rect->width()) * 4;
      forEachRow(std::size_t(rect->height()), [&](std::size_t y) {
        std::memcpy(into.scanLine(int(y)),
                    hit->pixels.constScanLine(offset.y() + int(y)) + std::size_t(offset.x()) * 4,
                    bytes);
      });
      return int(k);
    }
    return -1;
  }

  void adjusted(const QList<QUuid>& order, int index, const QUuid& id,
                DrawingContext& context) const {
    if (!caches.adjustments || !adjustmentLayers.contains(id))
      return;
    const std::optional<QRect> rect = renderRectOf(context);
    if (!rect)
      return;
    QStringList key = keyUpTo(order, index, *rect);
    if (CompositeSignature::isTransient(key))
      return;
    caches.adjustments->store(id, std::move(key), *rect, context.target().copy());
  }

  bool replace(const QUuid& id, DrawingContext& context, float opacity,
               BlendKernelMode mode) const {
    const auto found = caches.exact.constFind(id);
    if (found == caches.exact.constEnd() || found->isNull())
      return false;
    context.drawImage(*found, QTransform(), LayerSampling::high, opacity, mode);
    return true;
  }

  bool replaces(const QUuid& id) const {
    const auto found = caches.exact.constFind(id);
    return found != caches.exact.constEnd() && !found->isNull();
  }
};

/// The composite of the render-space `region` at `scale` (user space:
/// document pixels), clipped to the document; null when it cannot be made.
QImage compositeRegion(const CanvasDocument& document, QRect region, double scale,
                       const CompositeDisplay& display, const CanvasDrafts* drafts,
                       const CanvasCaches* caches) {
  if (region.isEmpty() || std::int64_t(region.width()) * region.height() > maxImagePixels)
    return {};
  QImage target(region.size(), QImage::Format_RGBA8888_Premultiplied);
  if (target.isNull())
    return {};
  target.fill(Qt::transparent);
  const QTransform transform(scale, 0, 0, scale, -region.x(), -region.y());
  try {
    DrawingContext context(target, transform);
    context.clipToRect(QRectF(0, 0, document.width, document.height));
    if (!caches) {
      drawStackInto(document, context, display, drafts, nullptr);
      return target;
    }
    context.setPictureCache(caches->pictures);
    CanvasCaches framed = *caches;
    framed.signature.frame = CompositeSignature::frameEntry(
        scale, CompositeSignature::hasFloatingPoint(document), document.width, document.height);
    CachedComposite cached{framed, target, transform, region, {}};
    for (const ImageLayer& layer : document.layers)
      if (layer.adjustment && !layer.maskSourceID)
        cached.adjustmentLayers.insert(layer.id);
    CompositeHooks hooks;
    QList<QUuid> drawn;
    hooks.restore = [&](const QList<QUuid>& order, DrawingContext& into) {
      drawn = order;
      return cached.restore(order, into);
    };
    hooks.adjusted = [&](int index, const QUuid& id, DrawingContext& into) {
      cached.adjusted(drawn, index, id, into);
    };
    hooks.replaceAdjustment = [&](const QUuid& id, DrawingContext& into, float opacity,
                                  BlendKernelMode mode) {
      return cached.replace(id, into, opacity, mode);
    };
    hooks.replaces = [&](const QUuid& id) { return cached.replaces(id); };
    drawStackInto(document, context, display, drafts, &hooks);
  } catch (const ExportError&) {
    return {};
  }
  return target;
}

/// The mask of `layer` alone over the document rectangle, into `context`.
void drawMaskAlone(const CanvasDocument& document, const ImageLayer& layer, DrawingContext& context,
                   const CompositeDisplay& display, const CanvasDrafts* drafts) {
  const LayerMask& mask = *layer.mask;
  const float border = maskOutsideOf(mask);
  DrawingStateSaver saver(context);
  context.clipToRect(QRectF(0, 0, document.width, document.height));
  context.fill(Qt::black);
  // Coverage of the mask, its border value beyond it, lays white over black.
  const BrushStroke* stroke = drafts ? drafts->stroke.get() : nullptr;
  if (stroke && stroke->isMask && stroke->layer.id == layer.id) {
    // The cells around the tiles rendered apart, the rest through the
    // stored mask: the cost follows the dabs and the clip.
    const PixelImage storedMask =
        stroke->layer.mask ? stroke->layer.mask->asset.image : PixelImage();
    const MaskStrokeGrid laid = maskStrokeGrid(*stroke, layer, display, true);
    if (TiledLayerRenderer::drawMaskStroke(context, laid.grid, laid.tiles, storedMask, laid.source,
                                           laid.placement, stroke->maskBackgroundByte(),
                                           [](DrawingContext& target) { target.fill(Qt::white); }))
      return;
    ++wholeMaskDrawings;
    const QRect area = visibleGridArea(*stroke, context);
    if (area.isEmpty()) {
      const std::uint8_t background = stroke->maskBackgroundByte();
      context.fill(QColor(background, background, background));
      return;
    }
    const QImage part = strokePixels(*stroke, area);
    if (part.isNull())
      throw ExportError::render();
    context.clipToMask(
        PixelImage(part),
        QTransform::fromTranslate(area.x(), area.y()) *
            layerPlacementTransform(stroke->paintTransform, stroke->width, stroke->height),
        stroke->paintTransform.sampling, stroke->maskBackgroundByte());
  } else if (!mask.asset.image.isNull()) {
    fillMask(context, mask.asset.image,
             display.maskPlacementOf(layer).value_or(display.transformOf(layer)), border);
    return;
  } else {
    const int grey = int(border);
    context.fill(QColor(grey, grey, grey));
    return;
  }
  context.fill(Qt::white);
}

} // namespace

double compositeScaleAt(double zoom) {
  return zoom >= 2 ? 1 : zoom;
}

namespace {

/// The zoomed rectangle `zoomed` of a view at `zoom` of `document`, made by
/// `compose` (a render-space region and its scale): below zoom 2 directly,
/// from 2 up from the document pixels under it, magnified.
template <typename Compose>
QImage viewRegion(const CanvasDocument& document, QRect zoomed, double zoom,
                  const Compose& compose) {
  if (zoomed.isEmpty() || !std::isfinite(zoom) || zoom <= 0)
    return {};
  if (zoom < 2)
    return compose(zoomed, zoom);
  // The document column and row under each device pixel's centre.
  const auto sourceIndex = [zoom](int at) { return std::floor((at + 0.5) / zoom); };
  const double left = std::max(sourceIndex(zoomed.left()), 0.0);
  const double top = std::max(sourceIndex(zoomed.top()), 0.0);
  const double right = std::min(sourceIndex(zoomed.right()), double(document.width) - 1);
  const double bottom = std::min(sourceIndex(zoomed.bottom()), double(document.height) - 1);
  QImage target(zoomed.size(), QImage::Format_RGBA8888_Premultiplied);
  if (target.isNull())
    return {};
  target.fill(Qt::transparent);
  if (right < left || bottom < top)
    return target;
  const QRect pixels{QPoint(int(left), int(top)), QPoint(int(right), int(bottom))};
  const QImage source = compose(pixels, 1.0);
  if (source.isNull())
    return {};
  std::vector<int> columns(std::size_t(zoomed.width()));
  for (int x = 0; x < zoomed.width(); ++x) {
    const double at = sourceIndex(zoomed.x() + x);
    columns[std::size_t(x)] = at >= left && at <= right ? int(at) - pixels.x() : -1;
  }
  forEachRow(std::size_t(zoomed.height()), [&](std::size_t y) {
    const double at = sourceIndex(zoomed.y() + int(y));
    if (at < top || at > bottom)
      return;
    auto* to = reinterpret_cast<std::uint32_t*>(target.scanLine(int(y)));
    const auto* from =
        reinterpret_cast<const std::uint32_t*>(source.constScanLine(int(at) - pixels.y()));
    for (std::size_t x = 0; x < columns.size(); ++x)
      if (columns[x] >= 0)
        to[x] = from[columns[x]];
  });
  return target;
}

} // namespace

QImage drawViewRegion(const CanvasDocument& document, QRect zoomed, double zoom,
                      const CompositeDisplay& display, const CanvasDrafts* drafts,
                      const CanvasCaches* caches) {
  return viewRegion(document, zoomed, zoom, [&](QRect region, double scale) {
    return compositeRegion(document, region, scale, display, drafts, caches);
  });
}

QImage drawMaskAloneRegion(const CanvasDocument& document, const ImageLayer& layer, QRect zoomed,
                           double zoom, const CompositeDisplay& display,
                           const CanvasDrafts* drafts) {
  if (!layer.mask)
    return {};
  return viewRegion(document, zoomed, zoom, [&](QRect region, double scale) -> QImage {
    if (std::int64_t(region.width()) * region.height() > maxImagePixels)
      return {};
    QImage target(region.size(), QImage::Format_RGBA8888_Premultiplied);
    if (target.isNull())
      return {};
    target.fill(Qt::transparent);
    try {
      DrawingContext context(target, QTransform(scale, 0, 0, scale, -region.x(), -region.y()));
      drawMaskAlone(document, layer, context, display, drafts);
    } catch (const ExportError&) {
      return {};
    }
    return target;
  });
}

QImage drawLayerStack(const CanvasDocument& document, QRect region, const CompositeDisplay& display,
                      const CanvasDrafts* drafts) {
  region &= QRect(0, 0, document.width, document.height);
  if (region.isEmpty())
    return {};
  QImage target(region.size(), QImage::Format_RGBA8888_Premultiplied);
  if (target.isNull())
    return {};
  target.fill(Qt::transparent);
  try {
    DrawingContext context(target, QTransform::fromTranslate(-region.x(), -region.y()));
    drawStackInto(document, context, display, drafts, nullptr);
  } catch (const ExportError&) {
    return {};
  }
  return target;
}

} // namespace velmora
