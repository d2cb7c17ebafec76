#include "canvas/CanvasDrafts.h"

#include "canvas/CanvasLayerStack.h"
#include "canvas/live/LivePlacedMask.h"
#include "platform/UserError.h"
#include "render/composite/DownsampleCache.h"
#include "render/composite/LayerEffectsSurface.h"
#include "render/composite/TiledLayerRenderer.h"
#include "render/paint/BrushStroke.h"
#include "render/selection/MaskPlacementCache.h"
#include "session/core/EditorSession.h"
#include "session/effects/EffectsController.h"
#include "session/effects/EffectsPreviewCache.h"
#include "session/layers/LayerSelectionController.h"
#include "session/paint/GradientController.h"
#include "session/paint/GradientEdit.h"
#include "session/paint/PaintController.h"
#include "session/selection/SelectionEditController.h"
#include "session/tools/TextDraftController.h"
#include "session/tools/ToolSettingsController.h"
#include "session/transform/PixelMove.h"
#include "session/transform/WarpStroke.h"
#include "session/view/ViewportController.h"

#include <QColor>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <set>
#include <tuple>

namespace velmora {

/// How far a smoothly sampled picture reaches beyond its own pixels: the
/// resampler's support, in the picture's pixels and again in document
/// pixels (for a picture drawn from a reduced copy).
static constexpr double samplingReach = 2;

/// The document rectangle that pixels `rect` of a grid of `width` ×
/// `height` pixels placed by `placement` can change, with the sampling reach.
static QRectF placedRect(const LayerTransform& placement, int width, int height, QRectF rect) {
  if (width <= 0 || height <= 0 || rect.isEmpty())
    return {};
  const QRectF mapped =
      layerPlacementTransform(placement, width, height)
          .mapRect(rect.adjusted(-samplingReach, -samplingReach, samplingReach, samplingReach));
  return mapped.adjusted(-samplingReach, -samplingReach, samplingReach, samplingReach);
}

static bool isFinite(const QRectF& rect) {
  return std::isfinite(rect.x()) && std::isfinite(rect.y()) && std::isfinite(rect.width()) &&
         std::isfinite(rect.height());
}

static bool sameText(const std::optional<TextDraft>& a, const std::optional<TextDraft>& b) {
  if (a.has_value() != b.has_value())
    return false;
  return !a || (a->layerID == b->layerID && a->image.serial() == b->image.serial() &&
                a->placement == b->placement);
}

/// Two text drafts of one layer (or both new) whose renders share a size and
/// a placement: only the pixels that differ between the renders change.
static bool sameTextFrame(const std::optional<TextDraft>& a, const std::optional<TextDraft>& b) {
  return a && b && a->layerID == b->layerID && !a->image.isNull() && !b->image.isNull() &&
         a->image.width() == b->image.width() && a->image.height() == b->image.height() &&
         a->placement == b->placement;
}

/// The pixels that differ between two images of one size, which are known
/// to differ only in the rows of `within`: none when they are equal, all of
/// them when their formats differ.
static QRect differingPixels(const QImage& a, const QImage& b, const QRect& within) {
  const int width = a.width();
  const QRect whole(0, 0, width, a.height());
  if (a.size() != b.size() || a.format() != b.format() || a.depth() % 8 != 0)
    return whole;
  const int height = std::min(within.bottom() + 1, a.height());
  const std::size_t pixelBytes = std::size_t(a.depth() / 8);
  const std::size_t rowBytes = pixelBytes * std::size_t(width);
  const auto rowDiffers = [&](int y) {
    return std::memcmp(a.constScanLine(y), b.constScanLine(y), rowBytes) != 0;
  };
  int top = std::max(within.top(), 0);
  while (top < height && !rowDiffers(top))
    ++top;
  if (top >= height)
    return {};
  int bottom = height - 1;
  while (!rowDiffers(bottom))
    --bottom;
  // Each row narrows what the next has to look at: the columns left of the
  // leftmost and right of the rightmost difference found so far.
  int left = width;
  int right = -1;
  for (int y = top; y <= bottom; ++y) {
    const uchar* rowA = a.constScanLine(y);
    const uchar* rowB = b.constScanLine(y);
    const auto differs = [&](int x) {
      const std::size_t at = std::size_t(x) * pixelBytes;
      return std::memcmp(rowA + at, rowB + at, pixelBytes) != 0;
    };
    for (int x = 0; x < left; ++x)
      if (differs(x)) {
        left = x;
        break;
      }
    for (int x = width - 1; x > right; --x)
      if (differs(x)) {
        right = x;
        break;
      }
  }
  return QRect(QPoint(left, top), QPoint(right, bottom));
}

/// The stroke's painting target, its grid and where it lies: a stroke that
/// differs in any of them shows another picture altogether.
static bool sameStrokeFrame(const BrushStroke* a, const BrushStroke* b) {
  if (a == b)
    return true;
  if (!a || !b)
    return false;
  return a->layer.id == b->layer.id && a->isMask == b->isMask && a->width == b->width &&
         a->height == b->height && a->sourceRect == b->sourceRect &&
         a->paintTransform == b->paintTransform && a->maskBackground == b->maskBackground;
}

bool operator==(const CanvasDrafts& a, const CanvasDrafts& b) {
  return a.activeLayerID == b.activeLayerID && a.shape == b.shape && a.foreground == b.foreground &&
         a.lineWidth == b.lineWidth && sameText(a.text, b.text) &&
         sameStrokeFrame(a.stroke.get(), b.stroke.get()) && a.strokeTiles == b.strokeTiles;
}

bool CanvasDrafts::isBegunPixelStroke(const CanvasDrafts& before) const {
  return stroke && !before.stroke && !stroke->isMask && !strokeTiles.empty();
}

/// The stroke paints its layer's pixels on a grid that is those pixels.
static bool paintsItsOwnGrid(const CanvasDrafts& drafts) {
  const BrushStroke& stroke = *drafts.stroke;
  return stroke.sourceRect == QRect(0, 0, stroke.width, stroke.height) &&
         drafts.strokeFrame.isEmpty();
}

bool CanvasDrafts::isRepaintedStroke(const CanvasDrafts& before) const {
  if (isBegunPixelStroke(before)) {
    if (!paintsItsOwnGrid(*this) && strokeEffectsExact.isEmpty())
      return false;
    CanvasDrafts probe = *this;
    probe.stroke = nullptr;
    probe.strokeTiles.clear();
    probe.strokeFrame = QRect();
    return probe == before;
  }
  if (!stroke || !before.stroke || !sameStrokeFrame(stroke.get(), before.stroke.get()) ||
      strokeTiles == before.strokeTiles)
    return false;
  CanvasDrafts probe = *this;
  probe.stroke = before.stroke;
  probe.strokeTiles = before.strokeTiles;
  return probe == before;
}

bool CanvasDrafts::isRetypedText(const CanvasDrafts& before) const {
  if (sameText(text, before.text) || !sameTextFrame(text, before.text))
    return false;
  CanvasDrafts probe = *this;
  probe.text = before.text;
  return probe == before;
}

/// The raster of a move of selected pixels brought to the move's offset; a
/// redraw that fails shows the last offset drawn, and the commit tries again.
static std::shared_ptr<const BrushStroke> movedPixels(PixelMove& move) {
  if (!move.raster)
    return nullptr;
  try {
    move.apply();
  } catch (const UserError&) {
  }
  return std::make_shared<const BrushStroke>(move.raster->displayCopy());
}

CanvasDrafts CanvasDrafts::of(const EditorSession& session) {
  CanvasDrafts drafts;
  drafts.activeLayerID = session.layerSelection().activeLayerID();
  drafts.shape = session.textDrafts().shapeDraft();
  drafts.text = session.textDrafts().textDraft();
  if (drafts.text)
    drafts.previewSideLimit = session.effects().effectsPreviews().sideLimit();
  if (const std::shared_ptr<BrushStroke>& stroke = session.paint().brushStroke)
    drafts.stroke = std::make_shared<const BrushStroke>(stroke->displayCopy());
  else if (const std::shared_ptr<WarpStroke>& warp = session.paint().warpStroke)
    drafts.stroke = warp->displayStroke();
  else if (const std::shared_ptr<GradientEdit>& gradient = session.gradient().gradientEdit();
           gradient && gradient->raster)
    drafts.stroke = std::make_shared<const BrushStroke>(gradient->raster->displayCopy());
  else if (const std::shared_ptr<PixelMove>& move = session.selectionEdits().pixelMove())
    drafts.stroke = movedPixels(*move);
  if (drafts.shape) {
    const BrushSettings& brush = session.toolSettings().brushSettings();
    drafts.foreground = QColor::fromRgbF(float(std::clamp(brush.red, 0.0, 1.0)),
                                         float(std::clamp(brush.green, 0.0, 1.0)),
                                         float(std::clamp(brush.blue, 0.0, 1.0)))
                            .rgba();
    // One view point is backingScale ÷ zoom document pixels.
    const CanvasViewport& viewport = session.viewport().viewport();
    const double pointWidth = viewport.zoom > 0 ? viewport.backingScale / viewport.zoom : 1;
    const double width = session.toolSettings().shapeLineWidth();
    drafts.lineWidth =
        std::max(std::isfinite(width) ? width : 1.0, std::isfinite(pointWidth) ? pointWidth : 1.0);
  }
  if (drafts.stroke) {
    const BrushStroke& stroke = *drafts.stroke;
    const std::vector<BrushPatch> tiles = stroke.displayTiles();
    for (const BrushPatch& tile : tiles)
      drafts.strokeTiles.emplace_back(tile.rect, tile.image.serial());
    if (!stroke.isMask && stroke.sourceRect != QRect(0, 0, stroke.width, stroke.height))
      drafts.strokeFrame = TiledLayerRenderer::committedFrame(
          tiles, stroke.layer.asset && !stroke.layer.asset->image.isNull(), stroke.sourceRect);
  }
  return drafts;
}

QRectF CanvasDrafts::shapeBounds() const {
  if (!shape)
    return {};
  const QRectF rect = shape->rect.normalized();
  if (shape->kind != ShapeKind::line) {
    if (rect.isEmpty())
      return {};
    return rect.adjusted(-1, -1, 1, 1);
  }
  const std::optional<std::pair<QPointF, QPointF>> line = shape->line(lineWidth);
  if (!line)
    return {};
  // A square cap reaches half the width beyond each end, along the line;
  // the full width on every side covers any direction.
  const double reach = lineWidth + 1;
  return QRectF(line->first, line->second).normalized().adjusted(-reach, -reach, reach, reach);
}

QRectF CanvasDrafts::textBounds() const {
  if (!text || text->image.isNull())
    return {};
  return placedRect(text->placement, text->image.width(), text->image.height(),
                    QRectF(0, 0, text->image.width(), text->image.height()));
}

/// The document rectangle of a stroke's whole grid.
static QRectF strokeGridBounds(const BrushStroke& stroke) {
  return placedRect(stroke.paintTransform, stroke.width, stroke.height,
                    QRectF(0, 0, stroke.width, stroke.height));
}

/// The document rectangle that tile `tile` of a stroke's grid can change:
/// its placed rectangle, and for a stroke painting a mask that its commit
/// places apart from a pixel layer, all that the mask's laying into the
/// layer's grid (at most the canvas's mask side, through a halved copy and
/// the resampler's kernel) carries the change to.
static QRectF strokeTileBounds(const BrushStroke& stroke, const QRect& tile) {
  const QRectF placed = placedRect(stroke.paintTransform, stroke.width, stroke.height, tile);
  const ImageLayer& layer = stroke.layer;
  if (!stroke.isMask || !layer.mask || layer.isGroup || layer.adjustment || !layer.asset ||
      layer.asset->image.isNull())
    return placed;
  // Kept laid by the canvas, else (a layer with effects) laid as stored.
  std::optional<CommittedStrokeMask> committed = committedStrokeMask(stroke);
  const PixelImage& stored = layer.mask->asset.image;
  if (!committed && layer.mask->placement &&
      !layer.mask->placement->isSamePlacement(layer.transform) && !stored.isNull() &&
      stroke.sourceRect.size() == QSize(stored.width(), stored.height()))
    committed = CommittedStrokeMask{stroke.sourceRect, *layer.mask->placement};
  if (!committed)
    return placed;
  const QSize laid =
      placedMaskGrid(layer.asset->image.width(), layer.asset->image.height(), canvasMaskSide);
  const QRect reach =
      placedMaskReach(committed->bounds.size(), committed->placement, layer.transform, laid,
                      tile.translated(-committed->bounds.topLeft()));
  if (reach.isEmpty())
    return placed;
  return placed | placedRect(layer.transform, laid.width(), laid.height(), reach);
}

/// How far, in document units, the effects `effects` of a layer whose
/// pixels are `pixelWidth` × `pixelHeight` placed by `placement` carry a
/// change of its pixels, with the reach of a picture drawn from a copy
/// reduced by `reduction` (1 for one at the layer's own size).
static double effectsReachOf(const LayerEffects& effects, const LayerTransform& placement,
                             int pixelWidth, int pixelHeight, double reduction = 1) {
  if (pixelWidth <= 0 || pixelHeight <= 0)
    return std::numeric_limits<double>::infinity();
  const double scale = std::max(std::abs(placement.size.width()) / pixelWidth,
                                std::abs(placement.size.height()) / pixelHeight);
  return (LayerEffectsSurface::changeReachOf(effects) + 2 * samplingReach * reduction) * scale +
         samplingReach;
}

/// Whether the layer a pixel stroke paints, drawn at `scale` (composite
/// pixels a document pixel), shows alike as its plain picture and as the
/// snapshot the stroke draws and commits. Drawn at a reduced copy's own
/// scale (a quarter, an eighth …) the layer counts as not alike, so it is
/// drawn again whole; so do unknown (`scale` 0) and turned.
static bool drawnAlikeAsSnapshot(const BrushStroke& stroke, double scale) {
  if (!(scale > 0) || !std::isfinite(scale) || stroke.width <= 0 || stroke.height <= 0)
    return false;
  const QTransform toComposite =
      layerPlacementTransform(stroke.paintTransform, stroke.width, stroke.height) *
      QTransform::fromScale(scale, scale);
  if (stroke.paintTransform.sampling == LayerSampling::nearest)
    return true;
  if (toComposite.type() > QTransform::TxScale)
    return false;
  const double scaleX = std::abs(toComposite.m11());
  const double scaleY = std::abs(toComposite.m22());
  const int level = DownsampleCache::levelForScale(std::max(scaleX, scaleY));
  const double unit = double(1 << level);
  // DrawingContext counts a map within a thousandth of one as its own scale.
  constexpr double ownScale = 0.002;
  const bool atOwnScale =
      std::abs(scaleX * unit - 1) <= ownScale && std::abs(scaleY * unit - 1) <= ownScale;
  if (atOwnScale)
    return level == 0;
  // Resampled near half its size (from the layer's pixels or a reduced
  // copy), a part composited apart rounds differently from the whole
  // around the dab: only from 0.6 of the copy's size up is it drawn alike.
  constexpr double smallestAlike = 0.6;
  return std::min(scaleX, scaleY) * unit >= smallestAlike;
}

std::optional<QRectF> CanvasDrafts::changedRegion(
    const CanvasDrafts& before,
    const std::function<std::optional<QRectF>(const QUuid&)>& layerBounds,
    const std::function<std::optional<LayerEffects>(const QUuid&)>& effectsSpread,
    double scale) const {
  const auto spreadOf = [&](const QUuid& id) -> std::optional<LayerEffects> {
    return effectsSpread ? effectsSpread(id) : std::nullopt;
  };
  QRectF region;
  bool confined = true;
  const auto addLayer = [&](const QUuid& id) {
    const std::optional<QRectF> bounds = layerBounds(id);
    if (!bounds)
      confined = false;
    else
      region |= *bounds;
  };

  // The shape and a new text box are drawn with the active layer.
  const bool activeMoved = activeLayerID != before.activeLayerID;
  if (activeMoved || shape != before.shape || foreground != before.foreground ||
      lineWidth != before.lineWidth) {
    region |= shapeBounds();
    region |= before.shapeBounds();
  }
  if (!activeMoved && !sameText(text, before.text) && sameTextFrame(text, before.text)) {
    // Typing re-renders the whole text: only the pixels it changed are drawn
    // again. The layer's own pixels show in neither picture, but effects
    // that reach beyond the layer ask for the whole picture.
    // A render drawn from the one before says which of its rows it drew.
    const QImage& after = text->image.image();
    const QRect rows = text->changedFrom != 0 && text->changedFrom == before.text->image.serial()
                           ? text->changedRows
                           : QRect(0, 0, after.width(), after.height());
    const QRect changed = differingPixels(before.text->image.image(), after, rows);
    QRectF typed = placedRect(text->placement, text->image.width(), text->image.height(), changed);
    if (text->layerID && !layerBounds(*text->layerID)) {
      // Effects carry the change only as far as they reach, from a preview
      // reduced as the one drawn before.
      const std::optional<LayerEffects> effects = spreadOf(*text->layerID);
      if (effects && !changed.isEmpty()) {
        // The longest side of the preview plus its margins is the side limit
        // less 8; the change reaches further by its resampling at that scale.
        const double longest = std::max(text->image.width(), text->image.height()) +
                               2.0 * (LayerEffectsSurface::changeReachOf(*effects) + 2);
        const double reduction =
            previewSideLimit > 8 ? std::max(1.0, longest / (previewSideLimit - 8)) : 1.0;
        const double reach = effectsReachOf(*effects, text->placement, text->image.width(),
                                            text->image.height(), reduction);
        typed.adjust(-reach, -reach, reach, reach);
      } else if (!changed.isEmpty()) {
        confined = false;
      }
    }
    region |= typed;
  } else if (!sameText(text, before.text) || (activeMoved && (text || before.text))) {
    region |= textBounds();
    region |= before.textBounds();
    for (const CanvasDrafts* drafts : {this, &before})
      if (drafts->text && drafts->text->layerID)
        addLayer(*drafts->text->layerID);
  }

  const BrushStroke* now = stroke.get();
  const BrushStroke* old = before.stroke.get();
  // A stroke just begun on a layer's own pixels shows the layer outside
  // its cells as the layer was shown before it (the base from the same
  // reduced copies): only the pixels around its first tiles change, as in
  // a later frame. With effects, on any grid, only while the live surface
  // shows its exact part alone, the effects preview elsewhere as before
  // the stroke.
  const bool begun = isBegunPixelStroke(before);
  const std::optional<QRectF> begunBounds =
      begun && paintsItsOwnGrid(*this) && drawnAlikeAsSnapshot(*now, scale)
          ? layerBounds(now->layer.id)
          : std::nullopt;
  const bool begunInPart =
      begun && !begunBounds && !strokeEffectsExact.isEmpty() && spreadOf(now->layer.id);
  if (begunBounds) {
    for (const auto& [tile, serial] : strokeTiles)
      region |= strokeTileBounds(*now, tile);
  } else if (begunInPart) {
    region |= strokeTileBounds(*now, strokeEffectsExact);
  } else if (!sameStrokeFrame(now, old)) {
    for (const BrushStroke* each : {now, old})
      if (each) {
        region |= strokeGridBounds(*each);
        addLayer(each->layer.id);
      }
  } else if (now && old && now->isMask && committedStrokeMask(*now) != committedStrokeMask(*old)) {
    // The committed mask grew, or is now placed apart: laid anew over the
    // whole layer.
    region |= strokeGridBounds(*now);
    addLayer(now->layer.id);
  } else if (now && strokeTiles != before.strokeTiles) {
    // The same stroke: only the tiles painted since differ, grown by the
    // reach of the layer's effects, as long as nothing else carries the
    // change beyond the layer's own rectangle.
    double reach = 0;
    if (!layerBounds(now->layer.id)) {
      const std::optional<LayerEffects> effects = spreadOf(now->layer.id);
      if (!effects || !now->layer.asset)
        return std::nullopt;
      reach = effectsReachOf(*effects, now->layer.transform, now->layer.asset->image.width(),
                             now->layer.asset->image.height());
    }
    const auto tileRegion = [&](const QRect& tile) {
      return strokeTileBounds(*now, tile).adjusted(-reach, -reach, reach, reach);
    };
    for (const QRect& tile : changedStrokeTiles(before.strokeTiles, strokeTiles))
      region |= tileRegion(tile);
    // A frame grown by the paint changes the halving around its edges and
    // along the layer's edges it now reaches past; the effects, made over
    // the frame and halved from its corner, change over all of it.
    if (strokeFrame != before.strokeFrame && reach > 0)
      region |= tileRegion(strokeFrame | before.strokeFrame | now->sourceRect);
    else if (strokeFrame != before.strokeFrame)
      for (const QRect& moved : framesApart(before.strokeFrame, strokeFrame, now->sourceRect))
        region |= tileRegion(moved);
  }
  // A draft beyond any sound rectangle asks for the whole picture; a far
  // one counts only where whole pixel coordinates can reach.
  if (!confined || !isFinite(region))
    return std::nullopt;
  constexpr double reach = 1 << 29;
  return region & QRectF(-reach, -reach, 2 * reach, 2 * reach);
}

std::vector<QRect> framesApart(const QRect& before, const QRect& now, const QRect& layer) {
  if (before.isEmpty() || now.isEmpty())
    return {before | now | layer};
  // The halving of the layer's edges and of the frame's own reaches this
  // far at the smallest level drawn, and a reduced pixel's width further.
  constexpr int reach = (16 << 6) + (1 << 6);
  const QRect around = (before | now).adjusted(-reach, -reach, reach, reach);
  std::vector<QRect> areas;
  const auto across = [&](int a, int b, bool vertical) {
    const int low = std::min(a, b) - reach;
    const int high = std::max(a, b) + reach;
    areas.push_back(vertical ? QRect(QPoint(low, around.top()), QPoint(high, around.bottom()))
                             : QRect(QPoint(around.left(), low), QPoint(around.right(), high)));
  };
  // Each edge of the frame that moved, from where it was to where it is.
  if (before.left() != now.left())
    across(before.left(), now.left(), true);
  if (before.right() != now.right())
    across(before.right(), now.right(), true);
  if (before.top() != now.top())
    across(before.top(), now.top(), false);
  if (before.bottom() != now.bottom())
    across(before.bottom(), now.bottom(), false);
  // Each edge of the layer that the frame now reaches past, or no longer.
  if ((before.left() < layer.left()) != (now.left() < layer.left()))
    across(layer.left(), layer.left(), true);
  if ((before.right() > layer.right()) != (now.right() > layer.right()))
    across(layer.right(), layer.right(), true);
  if ((before.top() < layer.top()) != (now.top() < layer.top()))
    across(layer.top(), layer.top(), false);
  if ((before.bottom() > layer.bottom()) != (now.bottom() > layer.bottom()))
    across(layer.bottom(), layer.bottom(), false);
  return areas;
}

std::vector<QRect> changedStrokeTiles(const std::vector<std::pair<QRect, std::uint64_t>>& before,
                                      const std::vector<std::pair<QRect, std::uint64_t>>& now) {
  using Key = std::tuple<int, int, int, int, std::uint64_t>;
  const auto key = [](const std::pair<QRect, std::uint64_t>& tile) {
    return Key{tile.first.x(), tile.first.y(), tile.first.width(), tile.first.height(),
               tile.second};
  };
  std::set<Key> beforeKeys, nowKeys;
  for (const auto& tile : before)
    beforeKeys.insert(key(tile));
  for (const auto& tile : now)
    nowKeys.insert(key(tile));
  std::vector<QRect> changed;
  for (const auto& tile : now)
    if (!beforeKeys.count(key(tile)))
      changed.push_back(tile.first);
  for (const auto& tile : before)
    if (!nowKeys.count(key(tile)))
      changed.push_back(tile.first);
  return changed;
}

} // namespace velmora
