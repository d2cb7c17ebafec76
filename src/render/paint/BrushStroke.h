// BrushStroke: one raster edit of a layer's pixels or mask, painted dab by dab into tiles.
#pragma once

#include "kernels/brush/BrushCoverage.h"
#include "kernels/brush/BrushDabs.h"
#include "model/layers/ImageLayer.h"
#include "model/pixels/ImportedImage.h"
#include "model/selection/SelectionClip.h"
#include "model/tools/BrushPatch.h"
#include "model/tools/BrushSettings.h"
#include "model/tools/GradientSettings.h"
#include "model/transform/LayerTransform.h"
#include "platform/PixelImage.h"
#include "render/paint/BrushCommit.h"
#include "render/paint/StrokeTileMemory.h"

#include <QColor>
#include <QImage>
#include <QPointF>
#include <QRect>
#include <QRectF>
#include <QString>
#include <QTransform>

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <vector>

namespace velmora {

class DrawingContext;
struct GradientRamp;

/// A running brush, eraser, blur, clone or healing stroke, and the tiled
/// raster that gradients, fills and warp commits paint through. It never
/// changes the layer it was made from: it paints a grid of `width` ×
/// `height` raster pixels that `pixelToDocument` places on the document, in
/// 256 × 256 tiles made only where something is painted, over the layer's
/// own pixels (which cover `sourceRect` of the grid).
///
/// Spaces: document pixels (pointer samples, dab centres and radii, the
/// canvas and the selection clip), raster pixels (tiles, coverage,
/// `sourceRect`, `allocatedBounds`) and tile pixels (a tile's own corner at
/// the origin); all with y down.
///
/// Each tile keeps its pixels before the stroke (`base`) and a coverage
/// plane of how much of each pixel the stroke has reached; compositing
/// rebuilds a tile's changed part from its base through that coverage at the
/// stroke's opacity, so overlapping dabs never build past the opacity. Every
/// composite installs a new tile image, whose serial tells the canvas what
/// changed.
///
/// Coverage comes from one of two paths: with the shared BrushCoverage
/// family (`gpu`), the path is cut into segments and the family integrates
/// the swept tip over the tiles they touch (a sample integrates its new
/// stretch once: the tail it showed is kept and added when the next sample
/// commits it); without it (the family is absent, or the creator asked for
/// dabs), dabs are stamped one spacing apart.
///
/// Main thread only; copies for display go through `displayCopy`.
class BrushStroke {
public:
  static constexpr int tileSide = 256;

  struct Tile {
    /// The tile's rectangle in raster pixels.
    QRect rect;
    /// The tile's pixels as last composited (grey for a mask stroke,
    /// premultiplied RGBA8 otherwise).
    QImage context;
    /// The picture of `context` after the last composite; null until then.
    PixelImage image;
    /// The tile's pixels before the stroke.
    PixelImage base;
  };

  /// A clone or blur source: an image and the rectangle it covers, in raster
  /// pixels (`inGrid`) or in document pixels.
  struct CloneSource {
    PixelImage image;
    QRectF placed;
    bool inGrid = false;
  };

  /// The painter of a gradient or solid fill, replayed at full depth when
  /// the raster is committed; `withinSource` keeps the replay inside the
  /// layer's own pixels.
  struct CanvasPaint {
    std::function<void(DrawingContext&)> draw;
    bool withinSource = false;
  };

  /// What a dab stroke's commit gives: the new asset, where it lies, and its
  /// rectangle in raster pixels.
  struct CommitResult {
    ImportedImage asset;
    LayerTransform placement;
    QRect bounds;
  };

  /// An empty stroke: no raster, nothing to paint. Used where only the
  /// presence of a stroke matters.
  BrushStroke() = default;

  /// Lays out the raster for painting `layer` (its mask when `isMask`) with
  /// `settings`. The raster covers the layer's pixels (a mask's own
  /// placement and size when it has one; a folder's or an adjustment layer's
  /// mask's pixels stretched over the layer, as the composite lays them); a
  /// pixel stroke, and a mask stroke of a pixel layer with `canvasWideMask`,
  /// grow it to the whole canvas of `canvasWidth` × `canvasHeight`. With `usesGPU` the stroke takes
  /// the shared BrushCoverage family when there is one. Throws ProjectError::tooLarge for a raster
  /// side outside 1 … 1,000,000,000 or a pixel size outside 1 … 30000, a
  /// diameter outside 1 … 2100, a hardness outside 0 … 1 or an opacity
  /// outside 0.01 … 1 (and for a placement that cannot be inverted).
  BrushStroke(const ImageLayer& layer, bool isMask, const BrushSettings& settings, bool usesGPU,
              bool canvasWideMask, double canvasWidth, double canvasHeight);

  // ---- Fixed at creation ----
  /// The layer being painted, as the session prepared it.
  ImageLayer layer;
  bool isMask = false;
  int width = 0;
  int height = 0;
  BrushSettings settings;
  QRectF canvas;
  QTransform pixelToDocument;
  /// Where the layer's (or mask's) existing pixels lie in the raster.
  QRect sourceRect;
  /// Where the whole raster lies on the document.
  LayerTransform paintTransform;
  /// The existing pixels: the mask image for a mask stroke, else the layer's image.
  PixelImage source;
  /// The premultiplied colour paint lays down (a mask's grey in the first byte).
  std::array<std::uint8_t, 4> paintColor{0, 0, 0, 255};
  /// The soft tip's profile; none for a hard tip.
  std::optional<std::array<float, brushFalloffStops>> falloff;
  /// A pre-rendered tip for small tips on rasters that are not axis-aligned
  /// 1 : 1; null otherwise (Format_Grayscale8).
  QImage stamp;
  /// A pre-rendered tip aligned to the raster's grid; null otherwise.
  QImage gridTip;
  /// Grey a mask has outside its own pixels: 0 or 1 for a mask stroke, 1 for a pixel stroke.
  double maskBackground = 1;
  /// The shared coverage family; null when the stroke stamps dabs.
  const BrushCoverage* gpu = nullptr;

  // ---- Set by the creator before painting ----
  /// Most pixels `allocatedBounds` may cover; the document pixel budget at creation.
  std::int64_t pixelLimit = 0;
  /// Clips every paint operation; none means the whole layer is editable.
  std::optional<SelectionClip> selectionClip;
  std::optional<CloneSource> clone;
  /// Renders a rectangle of the clone image's pixel grid; none crops `clone.image`.
  std::function<PixelImage(const QRect&)> cloneRender;
  std::map<std::int64_t, CloneSource> clonePieces;
  std::optional<CloneSource> deepClone;
  std::function<PixelImage(const QRect&)> deepCloneRender;
  bool isBlur = false;
  bool replacesWithClone = false;
  std::optional<QString> editName;
  std::optional<CanvasPaint> canvasPaint;

  // ---- Painting state ----
  /// Union of every tile made and, with a source, `sourceRect`.
  std::optional<QRect> allocatedBounds;
  std::optional<QPointF> previous;
  std::vector<QPointF> samples;
  std::vector<double> pressures;
  double previousPressure = 1;
  /// The coverage a provisional tail drew over: per tile, the tile-pixel
  /// rectangle the tail's dabs reached and its bytes from before the tail
  /// (rows exactly the rectangle's width).
  struct TailBackup {
    QRect rect;
    std::vector<std::uint8_t> bytes;
  };
  std::map<std::int64_t, TailBackup> tailBackup;
  /// A dab placed on the raster and not yet laid: everything its stamp
  /// reads. Two equal ones lay the same bytes over the same coverage.
  struct PlannedDab {
    /// The raster pixels the dab may change.
    QRect reach;
    /// The grid tip with its pixel (0, 0) on raster pixel `tipOrigin`,
    /// within `canvasPixels`; otherwise `shape`, its origin not yet set.
    bool onGrid = false;
    QPoint tipOrigin;
    QRect canvasPixels;
    DabShape shape;
    bool operator==(const PlannedDab& other) const;
  };
  /// The dabs the provisional tail laid, in order. When the next sample's
  /// final path starts with the same dabs, the tail stays as its paint
  /// instead of being put back and laid again.
  std::vector<PlannedDab> tailDabs;
  double distanceToNext = 0;
  /// The document area the last composite changed.
  std::optional<QRectF> dirtyDocumentRect;
  std::map<std::int64_t, Tile> tiles;
  std::map<std::int64_t, BrushCoverage::Tile> gpuTiles;
  std::set<std::int64_t> gpuTailKeys;
  /// The raster box the last tail's segments reach (empty with no tail).
  QRect gpuTailBox;
  /// One byte a pixel, rows exactly the tile's width.
  using CoveragePlane = std::vector<std::uint8_t, StrokeCoverageAllocator<std::uint8_t>>;
  /// Per tile, its coverage plane.
  std::map<std::int64_t, CoveragePlane> coverage;
  /// Per tile, the tile-pixel rectangle changed since its last composite.
  std::map<std::int64_t, QRect> dirtyTiles;

  // ---- Tiles ----
  std::int64_t tilesPerRow() const { return (std::int64_t(width) + tileSide - 1) / tileSide; }
  std::int64_t tileKey(std::int64_t column, std::int64_t row) const {
    return row * tilesPerRow() + column;
  }
  /// The rectangle of the tile in `column`, `row`; edge tiles are smaller.
  QRect tileRect(std::int64_t column, std::int64_t row) const;
  /// The keys of the tiles an integral raster rectangle touches, rows first.
  std::vector<std::int64_t> tileKeysTouching(const QRect& rect) const;
  /// Makes the tile if it does not exist: throws ProjectError::tooLarge,
  /// allocating nothing, when the allocated bounds would pass 30000 pixels a
  /// side or `pixelLimit`; ExportError::render when a bitmap cannot be made.
  void ensureTile(std::int64_t key, std::int64_t column, std::int64_t row);
  /// Every composited tile as (rectangle in raster pixels, image), in key order.
  std::vector<BrushPatch> displayTiles() const;
  /// The grey byte of a mask stroke's grid beyond the stored mask
  /// (`maskBackground` held within 0 … 1, 0 when it is not a number).
  std::uint8_t maskBackgroundByte() const;
  /// Where `rect` of the raster lies on the document.
  LayerTransform placement(const QRectF& rect) const;
  /// A copy holding what the canvas draws (the fixed fields and the tiles),
  /// without the painting state.
  BrushStroke displayCopy() const;

  // ---- Sampling ----
  /// Document distance between dabs: max(diameter × f, 0.25), f 0.015 for a
  /// hard tip and 0.025 for a soft one.
  double depositionSpacing() const;
  /// Adds a pointer sample (document pixels, pen pressure 0 … 1; a
  /// non-finite pressure counts as 1): draws what it makes final and the
  /// provisional tail to it, and recomposites what changed. Samples that are
  /// not finite, lie beyond ±10,000,000 or repeat the last one are dropped.
  /// Throws what tile making throws; the stroke is then partly drawn.
  void addPoint(QPointF point, double pressure);
  /// Draws the path's last span up to the last sample, drops the tail and
  /// keeps only the last sample, so a later `addPoint` continues from it.
  void finishPath();

  // ---- Dabs and compositing ----
  /// Draws one dab into the coverage of every tile it reaches and adds
  /// their keys to `touched`.
  void stampDab(QPointF centre, double pressure, std::set<std::int64_t>& touched);
  /// Rebuilds the changed part of each tile from its base through its
  /// coverage, within the selection, and refreshes its image.
  void compositeTiles(const std::set<std::int64_t>& keys);

  // ---- Segment coverage ----
  BrushSegment makeSegment(QPointF from, QPointF to, double startPressure,
                           double endPressure) const;
  /// Flattens the centripetal Catmull-Rom span P1 → P2 (guides P0, P3)
  /// between span parameters `u0` and `u1` into segments within 0.2 document
  /// pixels of the curve (at most 10 levels deep), pressure linear from `q1`
  /// at P1 to `q2` at P2.
  void appendCurveSegments(const std::array<QPointF, 4>& span, double q1, double q2, double u0,
                           double u1, QPointF e0, QPointF e1, int depth,
                           std::vector<BrushSegment>& out) const;
  std::set<std::int64_t> tileKeys(const std::vector<BrushSegment>& segments) const;
  void gpuStamp(const std::vector<BrushSegment>& committed, const std::vector<BrushSegment>& tail);

  // ---- Region fills (BrushStrokeFills.cpp) ----
  /// The region fill: records the drawing as `canvasPaint` (the commit
  /// replays it on deep pixels), then redraws every tile that meets the
  /// canvas (cut to the selection clip's rectangle; with `withinSource` also
  /// to `sourceRect`) from its base, the drawing laid over it inside the
  /// canvas and the selection's coverage; `dirtyDocumentRect` becomes the
  /// canvas. Repeated fills never build on each other. Runs in row bands.
  /// Throws what `ensureTile` throws, and ExportError::render when a tile
  /// bitmap cannot be written.
  void fillRegion(const GradientRamp& ramp, bool withinSource);
  /// A two-colour gradient from `start` to `end` (document points): linear
  /// along the line, or radial around `start` out to `end`; `colors` are
  /// straight, the first at `start` (a mask reads their red and alpha), each
  /// extended beyond its end, at `opacity` clamped to 0 … 1.
  void paintGradient(bool withinSource, GradientSettings::Shape shape,
                     const std::array<QColor, 2>& colors, double opacity, QPointF start,
                     QPointF end);
  /// The canvas filled with `color` laid over the pixels (a mask reads its red).
  void fillColor(bool withinSource, const QColor& color);
  /// The pixels lose their alpha under the canvas and the selection's
  /// coverage (destination-out); a mask is left as it is.
  void clearPixels(bool withinSource);

  // ---- Moving selected pixels (BrushStrokeMoves.cpp) ----
  /// The pixels a move lifted and where they lie, in raster pixels.
  struct Lifted {
    /// Premultiplied RGBA8, already weighted by the selection's coverage.
    QImage image;
    QRect rect;
  };
  std::optional<Lifted> lifted;
  /// The layer's pixels over `lifted->rect` with the selected share taken
  /// out: what stays behind when the pixels move away (outside that
  /// rectangle the layer's pixels stay as they are).
  QImage holed;
  /// Every tile some offset of the move has touched; only grows.
  std::set<std::int64_t> moveTiles;
  /// Copies the selected pixels of a pixel raster into `lifted` and makes
  /// `holed`, once, when a move starts. False, changing nothing, for a mask,
  /// without source pixels, without a selection clip with coverage, or when
  /// the selection meets none of the layer's pixels. Throws
  /// ExportError::render when a bitmap cannot be made.
  bool liftSelection();
  /// Makes the tiles show the move by (dx, dy) document pixels: every tile
  /// ever touched is rebuilt from its base, the selected area cut out unless
  /// `duplicate`, and the lifted pixels laid over at their new place, copied
  /// exactly when they land on whole raster pixels, resampled otherwise.
  /// Repeating an offset gives the same tiles. Nothing without a lift.
  /// Throws what `ensureTile` throws and ExportError::render.
  void moveLifted(bool duplicate, double dx, double dy);

  // ---- Spot healing ----
  /// The raster rectangle the healing kernel works on: the box of every
  /// painted pixel grown by 3.2 × (its longer side + 32) on each side, cut
  /// to the raster; empty when nothing is painted.
  QRect healingArea() const;
  /// For a spot-healing stroke on pixels, after `finishPath`: hands the
  /// layer's pixels before the stroke and the stroke's coverage over the
  /// healing area to the healing kernel (with `seed`, a fresh random one
  /// when none) and makes each painted tile show the healed pixels inside
  /// the selection and its old pixels outside. Nothing painted, nothing
  /// done. Throws ExportError::render when a bitmap cannot be made and
  /// ProjectError::tooLarge when the kernel fails; the tiles then keep the
  /// marker.
  void heal(std::optional<std::uint32_t> seed = std::nullopt);

  // ---- Results ----
  /// The new asset of a dab stroke: the old pixels and the painted tiles as
  /// a raster snapshot (no full bitmap is made), and where it lies. Pixel
  /// strokes only grow: the bounds are the old rectangle plus every painted
  /// pixel that is not transparent. Throws ExportError::render.
  CommitResult commit() const;
  /// Everything the background commit needs, copied.
  BrushCommit::Input commitInput() const;

  /// The selection's coverage of each raster pixel of `rasterRect` (one
  /// byte a pixel, rows exactly its width): 0 outside the selection, all 0
  /// for a selection without coverage. Requires `selectionClip`.
  std::vector<std::uint8_t> selectionPlane(const QRect& rasterRect) const;
  /// The inverse of `pixelToDocument`.
  const QTransform& documentToPixel() const { return documentToPixel_; }

private:
  /// The inverse of `pixelToDocument`, fixed at creation.
  QTransform documentToPixel_;

  /// The dab at `centre` with `pressure`; none when it would lay nothing
  /// (no strength, or off the canvas or the raster).
  std::optional<PlannedDab> planDab(QPointF centre, double pressure) const;
  /// Lays `dabs` in order into the coverage of every tile they reach, marks
  /// what they reach changed and adds the tiles' keys to `touched`. With
  /// `tail`, first keeps the bytes each covers for `restoreTail`.
  void layDabs(const std::vector<PlannedDab>& dabs, bool tail, std::set<std::int64_t>& touched);

  void addGPUPoint(QPointF point, double pressure);
  void finishGPUPath();
  /// The walks add the dabs they place to `dabs` and move the walk's state
  /// (`previous`, `previousPressure`, `distanceToNext`) on.
  void walkStraight(QPointF to, double pressure, std::vector<PlannedDab>& dabs);
  void walkCurve(const std::array<QPointF, 4>& span, double q1, double q2,
                 std::vector<PlannedDab>& dabs);
  /// The provisional tail's dabs, straight from the end of the final path to
  /// `to`; the walk's state is left as it was.
  std::vector<PlannedDab> planTail(QPointF to, double pressure) const;
  /// Lays the final path's `dabs` over the last tail: where the tail's dabs
  /// are the first of them, the tail stays as the final paint and only the
  /// rest are laid; otherwise the tail is put back first and all are laid.
  void layFinalDabs(const std::vector<PlannedDab>& dabs, std::set<std::int64_t>& touched);
  /// Lays the tail's `dabs`, keeping what they and the tail's `reach` cover
  /// so that the next sample can put it back, and remembers them.
  void layTail(QRect reach, std::vector<PlannedDab> dabs, std::set<std::int64_t>& touched);
  /// Puts back the coverage the tail drew over and marks only those
  /// rectangles changed; returns the keys of their tiles.
  std::set<std::int64_t> restoreTail();
  /// Before a tail dab reaches `local` of tile `key`, keeps the bytes of
  /// `local` not kept yet, so that `restoreTail` can put them back.
  void keepTailCoverage(std::int64_t key, const CoveragePlane& plane, int rowBytes,
                        const QRect& local);
  /// The integral raster box of a document box grown by the tip's reach.
  QRect rasterBoxAround(QPointF a, QPointF b) const;
  /// The union of `rasterBoxAround` over the segments' end points.
  QRect segmentsBox(const std::vector<BrushSegment>& segments) const;
  std::optional<CloneSource> clonePiece(std::int64_t key, const Tile& tile);
  void drawBase(QImage& bitmap, const QRect& rect) const;
  /// The pixels before the stroke over raster `rect`, read in place from the
  /// layer's image, or from the snapshot patch or base that holds all of it,
  /// when that image is in the tile's format and one to one with the raster;
  /// null otherwise.
  QImage baseInPlace(const QRect& rect) const;
  CoveragePlane& coverageOf(std::int64_t key, const QRect& rect);
};

} // namespace velmora
