// TiledLayerRenderer: draws a layer kept as a base image plus brush patches without its full
// bitmap.
#pragma once

#include "kernels/blend/BlendModeKernels.h"
#include "model/document/RasterSnapshot.h"
#include "model/tools/BrushPatch.h"
#include "model/transform/LayerTransform.h"
#include "platform/PixelImage.h"

#include <QPoint>
#include <QRect>
#include <QRectF>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace velmora {

class DrawingContext;
struct TiledPiece;

/// Drawing of rasters in pieces: the unchanged base comes from the
/// DownsampleCache at the level that suits the drawn scale, and only the
/// areas patches cover are rendered, as pieces of at most one grid cell,
/// halved to the same level (TiledPieceCache). The cost follows the pixels
/// drawn, never the layer's full size.
namespace TiledLayerRenderer {

/// The margin rendered around a piece: 8 pixels at level 0, 16 × 2^level
/// above (16 pixels after reduction).
int marginForLevel(int level);

/// `rect` grown outward to the `unit` grid anchored at `origin`.
QRect snapOutward(const QRect& rect, int unit, QPoint origin);

/// The cells (side `cell`, anchored at `origin`) that `rects`, each grown by
/// `margin`, reach: per cell the union of the parts inside it, snapped
/// outward to the `unit` grid anchored at `origin` (so regions stay inside
/// their cells and never overlap). With `visible`, rectangles and regions
/// that miss it are left out. Order unspecified.
std::vector<QRect> dirtyRegions(const std::vector<QRect>& rects,
                                const std::optional<QRectF>& visible, int margin, int cell,
                                int unit, QPoint origin);

/// Renders one piece of region `region`: the region grown by `margin`,
/// snapped outward to the `unit` grid at `origin` and kept within `bounds`
/// (already snapped), is filled by `content` (a bitmap of that area whose
/// pixel (0, 0) is the area's top-left corner: premultiplied RGBA8 cleared
/// to transparent, or grey filled white for a mask) and halved `level` times,
/// as the DownsampleCache halves a whole `picture` × … picture anchored at
/// (0, 0). A colour piece has the pixels that lie wholly beyond the halved
/// extent cleared after each halving, as halving the whole picture cuts
/// them away. A mask piece renders only the part of the area on the
/// picture (the piece's `region`), and where that reaches an odd edge of
/// the level being halved, it is padded with the edge repeated, as the
/// whole mask is; beyond the picture a mask is drawn with the value it has
/// outside. None when the area is empty or above 64,000,000 pixels, or a
/// bitmap or a halving cannot be made.
std::optional<TiledPiece> renderPiece(const QRect& region, int margin, int unit, QPoint origin,
                                      const QRect& bounds, int level, bool mask, QSize picture,
                                      const std::function<void(QImage&, const QRect&)>& content);
/// The same for a picture lying over `picture` of the grid, whose halvings
/// are measured from its corner.
std::optional<TiledPiece> renderPiece(const QRect& region, int margin, int unit, QPoint origin,
                                      const QRect& bounds, int level, bool mask,
                                      const QRect& picture,
                                      const std::function<void(QImage&, const QRect&)>& content);

/// The frame a pixel stroke's commit gives the layer's new pixels (grid
/// pixels): the stored pixels' rectangle `sourceRect` when there are any
/// (`stored`), grown by the opaque part of each patch reaching past it;
/// `sourceRect` when that leaves nothing.
QRect committedFrame(const std::vector<BrushPatch>& patches, bool stored, const QRect& sourceRect);

/// The level `raster` is drawn at by `gridToDevice` with `sampling`: 0 for
/// nearest sampling, else the DownsampleCache level of the map's larger
/// axis scale.
int levelFor(const QTransform& gridToDevice, LayerSampling sampling);

/// Draws the whole layer whose pixels are `raster` placed by `placement`
/// (user space of `context`), at `opacity` in `mode`, through `mask` (grey,
/// stretched over the placement, `maskOutside` beyond its pixels) when
/// given, exactly as drawing the raster's full picture would at that level,
/// but from the reduced base and the cached pieces of what the clip shows.
/// Throws ExportError::render when a bitmap cannot be made.
void drawRaster(DrawingContext& context, const std::shared_ptr<const RasterSnapshot>& raster,
                const LayerTransform& placement, BlendKernelMode mode, const PixelImage& mask,
                float maskOutside, float opacity);

/// Draws the layer a live stroke paints, without the full picture of its
/// pixels: the stroke's `grid` of pixels placed by `gridPlacement`, whose
/// layer pixels `base` (drawn from `raster` when given) are stretched over
/// `sourceRect` of the grid, and whose painted
/// `patches` (grid pixels) replace what lies under them. Drawn at `opacity`
/// in `mode`, through `mask` (grey, stretched over the grid; `maskOutside`
/// beyond its pixels) when given. The base is drawn as the snapshot the
/// stroke commits is, in windows from its reduced copies; only the
/// 256-pixel cells around the patches that the clip shows are rendered, at
/// full resolution and halved to the level drawn, and they replace the base
/// under them: on whole device pixels when the grid lies on the device's
/// axes, else on the device pixels whose centres fall inside them (turned,
/// skewed or mirrored). A cell whose patches are as an earlier drawing had
/// them is taken as it was kept then, with the picture resampled from it.
/// So the cost follows the dabs and the clip, never the layer's size, and
/// the pixels are those of the committed layer. Over a base set inside the
/// grid (the brush's grid grows to the canvas), turned or below half size,
/// the base is drawn framed as the commit frames the layer (with the paint
/// reaching past it), and the pieces are made within that frame and halved
/// up to its extent, as the committed picture's are; turned, the pieces
/// reach the device pixels the committed layer's window reaches, out to the
/// whole reduced pixels its frame ends on. False, with nothing drawn, when
/// the grid is drawn in perspective (its level changes across it), or over
/// a picture stretched over its rectangle below half size or turned within
/// a larger grid; the caller then draws the stroke otherwise.
bool drawLayer(DrawingContext& context, QSize grid, const std::vector<BrushPatch>& patches,
               const PixelImage& base, const std::shared_ptr<const RasterSnapshot>& raster,
               const QRect& sourceRect, const LayerTransform& gridPlacement, BlendKernelMode mode,
               const PixelImage& mask, float maskOutside, float opacity);

/// Draws a layer while a stroke paints its mask, without the full picture
/// of the mask being painted: `drawContent` draws the layer's pixels (no
/// mask) into the context it is given, and is called once for the area the
/// stored mask still holds and once for each 256-pixel cell around the
/// `patches` (grey, grid pixels) that the clip shows. The mask's `grid` of
/// pixels is placed by `gridPlacement`; its stored pixels `storedMask` lie
/// over `sourceRect` of the grid (stretched over it when their size
/// differs, each grid pixel taking the stored pixel under its centre, as
/// the commit lays them), and the grid holds `background` beyond them and
/// beyond its edge. Outside the cells the layer shows through the stored
/// mask, drawn as any mask is (from its reduced copies below half size);
/// inside them through the mask as painted so far, the cells rendered at
/// full resolution and halved to the level drawn as the whole committed
/// mask is, up to its edges. Below half size over a stored mask set inside
/// the grid, the committed mask is the stored mask's rectangle grown by the
/// brush's tiles, halved from that frame's corner, as the mask is shown by
/// its own placement (viewed alone): the cells are halved so. (Over its
/// layer, a mask placed apart is shown laid into the layer's grid, which
/// the canvas keeps for the stroke apart from this.)
/// Where the stored mask's own reduced copies do not hold the committed
/// mask's pixels (stretched, or halved from another corner), the rest is
/// drawn from a window of the committed mask over what the clip shows,
/// laid out in bands at full resolution and halved, and kept for the
/// frames that follow (maskWindowCount). The cells meet the rest on whole
/// device pixels, or turned on the device pixels whose centres fall inside
/// them, so the pixels are those of the layer drawn through the committed
/// mask, at any offset of the grid on the device pixels. False, with
/// nothing drawn, when the grid is drawn in perspective, below half size
/// over a mask set inside the grid with no stored pixels, or when the
/// window would exceed 16,000,000 pixels; the caller then draws the stroke
/// otherwise.
bool drawMaskStroke(DrawingContext& context, QSize grid, const std::vector<BrushPatch>& patches,
                    const PixelImage& storedMask, const QRect& sourceRect,
                    const LayerTransform& gridPlacement, std::uint8_t background,
                    const std::function<void(DrawingContext&)>& drawContent);

/// How many windows of committed masks drawMaskStroke has laid out in this
/// process: one for each change of the mask's frame or of the blocks of 256
/// reduced pixels the clip reaches, none for a frame that keeps both.
std::uint64_t maskWindowCount();

/// How many pieces drawLayer has brought up to date in part in this
/// process: a piece whose cell a dab repainted in part is made again only
/// around what the dab changed, halved and laid into the piece made before.
std::uint64_t repaintedPieces();

/// How many pieces drawLayer has cut from a render shared by the cells one
/// drawing makes again: the cells a large dab covers are rendered and
/// halved as one rectangle around them.
std::uint64_t piecesMadeTogether();

} // namespace TiledLayerRenderer

} // namespace velmora
