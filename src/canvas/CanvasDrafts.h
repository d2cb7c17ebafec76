// CanvasDrafts: the edits in progress that the canvas draws over the stored layers.
#pragma once

#include "model/effects/LayerEffects.h"
#include "model/transform/LayerTransform.h"
#include "platform/PixelImage.h"
#include "session/tools/ShapeDraft.h"
#include "session/tools/TextDraft.h"

#include <QRectF>
#include <QRgb>
#include <QSize>
#include <QUuid>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace velmora {

class BrushStroke;
class EditorSession;

/// What a session is making on its canvas that is not layer pixels yet: the
/// shape being dragged out (drawn on the active layer), the text being typed
/// (in place of the layer it edits, or above the active layer when new) and
/// the running paint stroke (in place of the pixels or mask it paints).
/// Built from the session on every refresh on the main thread; the stroke's
/// painted tiles are recorded by the serials of their images, so two values
/// tell which part of the document changed. A value holds shared immutable
/// pixels only and may be handed to another thread.
struct CanvasDrafts {
  std::optional<QUuid> activeLayerID;
  std::optional<ShapeDraft> shape;
  /// The foreground colour a shape draft is filled with, opaque.
  QRgb foreground = 0xff000000;
  /// A line draft's width in document pixels: the session's line width, but
  /// never under one view point. 0 without a shape draft.
  double lineWidth = 0;
  std::optional<TextDraft> text;
  /// A copy of the running stroke as it was when the value was made (the
  /// painting tool goes on changing its own), so that the value may be
  /// drawn on any thread.
  std::shared_ptr<const BrushStroke> stroke;
  /// The stroke's painted tiles when the value was made: (rectangle in the
  /// stroke's grid, serial of the tile's image).
  std::vector<std::pair<QRect, std::uint64_t>> strokeTiles;
  /// For a stroke painting pixels on a grid its layer does not fill: the
  /// rectangle of the grid its commit gives the layer's pixels, within
  /// which the canvas halves the layer and the paint as the committed layer
  /// is halved. Empty otherwise.
  QRect strokeFrame;
  /// The stroke's layer with its effects as the canvas keeps it live
  /// (LayerEffectsSurface): `strokeEffectsFrame` of the stroke's grid (a
  /// pixel stroke's `strokeFrame` when it has one, else the whole grid)
  /// grown by `strokeEffectsMargin` on every side. Null when the canvas
  /// keeps none; the stroke's layer is then drawn with its effects rendered
  /// whole.
  PixelImage strokeEffects;
  int strokeEffectsMargin = 0;
  QRect strokeEffectsFrame;
  /// While the live surface awaits its whole render (made apart as the
  /// stroke begins): the rectangle of the stroke's grid that
  /// `strokeEffects` alone holds then (its margin 0), where the layer shows
  /// as painted; elsewhere the layer shows its effects preview, as before
  /// the stroke. Empty otherwise.
  QRect strokeEffectsExact;
  /// The mask a mask stroke on a folder or an adjustment layer paints, as
  /// the canvas keeps it from frame to frame (KeptPaintedMask): the
  /// stroke's grid laid over `strokeMaskPlacement`, where the composite lays
  /// the layer's mask. Null when the canvas keeps none; the painted mask is
  /// then made whole from the stroke.
  PixelImage strokeMask;
  LayerTransform strokeMaskPlacement;
  /// The mask a stroke paints on a pixel layer without effects, the mask
  /// lying by a placement of its own, laid into the layer's pixel grid as
  /// the committed canvas lays it (LivePlacedMask). Null image when the
  /// canvas keeps none; the stroke is then drawn from its tiles.
  struct PlacedStrokeMask {
    PixelImage image;
    /// The layer's placement and pixel size the mask was laid for.
    LayerTransform layerPlacement;
    QSize layerPixels;
  };
  PlacedStrokeMask strokePlacedMask;
  /// The text draft's layer with its effects at the effects previews'
  /// scale (EffectsPreviewCache::renderNow), `textEffectsInset` preview
  /// pixels around the draft's image; null when the view makes none (the
  /// effects are then rendered at the draft's own size).
  PixelImage textEffects;
  double textEffectsInset = 0;
  /// The side limit of the session's effects previews while a text draft
  /// runs (0 without one): how far a preview of the draft is reduced.
  int previewSideLimit = 0;

  /// The drafts of `session` now.
  static CanvasDrafts of(const EditorSession& session);

  bool isEmpty() const { return !shape && !text && !stroke; }
  /// The document rectangle the shape draft can touch; empty when it draws nothing.
  QRectF shapeBounds() const;
  /// The document rectangle the text draft's image covers; empty without one.
  QRectF textBounds() const;

  /// The document rectangle whose pixels differ between the drafts `before`
  /// and these. `layerBounds` gives the rectangle a layer's own pixels can
  /// reach (empty for an unknown layer), or none when a change of the layer
  /// reaches beyond it (effects, a layer serving as a mask source); the
  /// result is then none as well: the whole picture must be drawn again.
  /// `effectsSpread`, when given, gives the active effects of a layer whose
  /// change reaches beyond its rectangle through its effects alone: a change
  /// of its pixels under a stroke or a typed text then reaches only as far
  /// as those effects carry it. `scale` is the composite's pixels a
  /// document pixel (0 when unknown): a stroke just begun changes only the
  /// pixels around its first tiles where its layer is drawn alike before
  /// and during the stroke at that scale.
  std::optional<QRectF>
  changedRegion(const CanvasDrafts& before,
                const std::function<std::optional<QRectF>(const QUuid&)>& layerBounds,
                const std::function<std::optional<LayerEffects>(const QUuid&)>& effectsSpread = {},
                double scale = 0) const;

  /// These drafts differ from `before` only in a new render of the text
  /// draft at the same size and placement (typing in a box): the pixels that
  /// change lie inside the text's rectangle and the tiles around them hold
  /// everything else.
  bool isRetypedText(const CanvasDrafts& before) const;

  /// These drafts differ from `before` only in the tiles the same stroke has
  /// painted since (a dab), or in a stroke begun since (isBegunPixelStroke)
  /// on a grid that is its layer's pixels or whose live effects surface
  /// shows its exact part alone (`strokeEffectsExact`): the pixels that
  /// change lie around those tiles.
  bool isRepaintedStroke(const CanvasDrafts& before) const;

  /// These drafts hold a stroke, absent from `before`, that paints the
  /// pixels of its layer and has painted tiles: its first frame.
  bool isBegunPixelStroke(const CanvasDrafts& before) const;

  /// Equal when they draw the same: the same draft values, text image
  /// object and placement, stroke target, grid and painted tiles.
  friend bool operator==(const CanvasDrafts& a, const CanvasDrafts& b);
};

/// The grid areas whose pixels differ between the drawings of one stroke
/// framed by `before` and by `now` (CanvasDrafts::strokeFrame) over a layer
/// whose pixels lie at `layer`: around each edge of the frame that moved and
/// along each edge of the layer the frame came to reach past or no longer
/// does, as far as the halvings reach at the smallest level drawn.
std::vector<QRect> framesApart(const QRect& before, const QRect& now, const QRect& layer);

/// The tiles that differ between two frames of one stroke, given as
/// `CanvasDrafts::strokeTiles` lists them: those painted or painted again
/// since `before`, and those gone since. Their grid rectangles, each once.
std::vector<QRect> changedStrokeTiles(const std::vector<std::pair<QRect, std::uint64_t>>& before,
                                      const std::vector<std::pair<QRect, std::uint64_t>>& now);

} // namespace velmora
