/*
 * Keeps a painted mask alive between frames and hands it to the drafts. An update first checks
 * that the kept state still belongs to this stroke, stored mask and placement; if so it copies in
 * the changed tiles, otherwise it lays everything out anew and then adds the tiles. Two pictures
 * may be involved: the mask on the stroke's grid and, when the target lies elsewhere, a second one
 * rendered from it. The grid picture must be published before the second is rendered, and a
 * failure on the way ends in a restart or a reset.
 */
#include "canvas/live/KeptPaintedMask.h"

#include "canvas/CanvasDrafts.h"
#include "canvas/live/GreyMaskImage.h"
#include "model/document/CanvasDocument.h"
#include "model/export/ExportError.h"
#include "model/pixels/ImagePixelLimit.h"
#include "render/composite/DownsampleCache.h"
#include "render/paint/BrushStroke.h"
#include "render/selection/MaskPlacementCache.h"
#include "session/core/EditorSession.h"
#include "session/core/SessionComposite.h"

#include <cstring>
#include <new>
#include <utility>

namespace velmora {

namespace {

PixelImage storedMaskOf(const BrushStroke& stroke) {
  return stroke.layer.mask ? stroke.layer.mask->asset.image : PixelImage();
}

} // namespace

KeptPaintedMask::KeptPaintedMask() = default;
KeptPaintedMask::~KeptPaintedMask() = default;

const PixelImage& KeptPaintedMask::picture() const {
  return placedApart_ ? placed_.picture() : painted_.picture();
}

// The grid, transforms and serial may stay stale, because the now null painted picture is enough
// to make the next update start over.
void KeptPaintedMask::reset() {
  layerID_ = QUuid();
  tiles_.clear();
  painted_ = KeptGreyPicture();
  placed_ = KeptGreyPicture();
  placedApart_ = false;
}

bool KeptPaintedMask::start(const BrushStroke& stroke, const LayerTransform& target) {
  // Also empties tiles_, so the follow that update runs next sees the stroke's present tiles as
  // new.
  reset();
  layerID_ = stroke.layer.id;
  grid_ = QRect(0, 0, stroke.width, stroke.height);
  sourceRect_ = stroke.sourceRect;
  paintTransform_ = stroke.paintTransform;
  target_ = target;
  const PixelImage stored = storedMaskOf(stroke);
  storedSerial_ = stored.serial();
  background_ = stroke.maskBackgroundByte();
  // A stored grey mask that fills the grid is the painted mask before any
  // tile: its halved copies, made for the stored layer, are carried on.
  PixelImage whole;
  if (!stored.isNull() && stored.format() == QImage::Format_Grayscale8 &&
      stroke.sourceRect == grid_ && QSize(stored.width(), stored.height()) == grid_.size()) {
    whole = stored;
  } else {
    const QImage laid = greyMaskImage(grid_, background_, stored, sourceRect_, {});
    if (laid.isNull())
      return false;
    whole = PixelImage(laid);
  }
  painted_.start(whole);
  // With equal placements the painted grid already is the result, and no second picture is made.
  placedApart_ = !paintTransform_.isSamePlacement(target_);
  if (placedApart_) {
    try {
      // Rendered at the grid's own size, which follow relies on when it passes grid_.size() as the
      // placed size too.
      placed_.start(renderPlacedMask(whole, paintTransform_, target_, grid_.width(), grid_.height(),
                                     background_, DownsampleCache::shared()));
    } catch (const ExportError&) {
      return false;
    } catch (const std::bad_alloc&) {
      return false;
    }
  }
  return true;
}

bool KeptPaintedMask::follow(const BrushStroke& stroke) {
  const std::vector<BrushPatch> patches = stroke.displayTiles();
  std::vector<std::pair<QRect, std::uint64_t>> now;
  now.reserve(patches.size());
  // The serial is kept beside the rectangle so that new pixels in an unmoved tile still count as a
  // change.
  for (const BrushPatch& patch : patches)
    now.emplace_back(patch.rect, patch.image.serial());
  // The tiles painted since the last frame, and those gone (a stroke put
  // back), whose pixels go back to the stored mask.
  std::vector<QRect> changedTiles;
  QRect changed;
  for (const QRect& tile : changedStrokeTiles(tiles_, now))
    if (const QRect rect = tile & grid_; !rect.isEmpty()) {
      changedTiles.push_back(rect);
      // The union is what gets published, while the copying goes tile by tile. Tiles 64 wide at x
      // = 0 and x = 192 publish a width of 256 but rewrite 128 columns; the gap holds the same
      // pixels as before.
      changed |= rect;
    }
  if (changed.isEmpty()) {
    tiles_ = std::move(now);
    return true;
  }
  QImage* into = painted_.writable();
  // The size must match the grid, or the row copies below could run outside the bitmap.
  if (!into || into->format() != QImage::Format_Grayscale8 || into->size() != grid_.size())
    return false;
  const PixelImage stored = storedMaskOf(stroke);
  for (const QRect& rect : changedTiles) {
    // Each pixel as the whole grid has it: the stored mask, the tiles over it.
    const QImage part = greyMaskImage(rect, background_, stored, sourceRect_, patches);
    if (part.isNull())
      return false;
    for (int y = 0; y < rect.height(); ++y)
      std::memcpy(into->scanLine(rect.y() + y) + rect.x(), part.constScanLine(y),
                  std::size_t(rect.width()));
  }
  // Must come before the placed part is rendered, which reads painted_.picture() and would
  // otherwise see the previous frame.
  painted_.publish(changed);
  if (placedApart_) {
    // Translates the change from the painted grid to the area of the placed picture it affects, so
    // only that area is rendered and published.
    const QRect reach =
        placedMaskReach(grid_.size(), paintTransform_, target_, grid_.size(), changed);
    QImage* placed = placed_.writable();
    if (!placed)
      return false;
    try {
      renderPlacedMaskPart(*placed, reach, painted_.picture(), paintTransform_, target_,
                           background_, DownsampleCache::shared());
    } catch (const ExportError&) {
      return false;
    } catch (const std::bad_alloc&) {
      return false;
    }
    placed_.publish(reach);
  }
  // Recorded only once both pictures are up to date.
  tiles_ = std::move(now);
  return true;
}

void KeptPaintedMask::update(CanvasDrafts& drafts, const EditorSession& session) {
  const BrushStroke* stroke = drafts.stroke.get();
  const std::optional<CanvasDocument>& document = session.document();
  // Looked up in the session's document, not taken from the stroke's copy, so the target follows
  // the layer's placement as it is now.
  const ImageLayer* layer = stroke && document ? document->layer(stroke->layer.id) : nullptr;
  if (!stroke || !stroke->isMask || !layer || !(layer->isGroup || layer->adjustment) ||
      !layer->mask || stroke->width <= 0 || stroke->height <= 0 ||
      std::int64_t(stroke->width) * stroke->height > maxImagePixels) {
    reset();
    return;
  }
  // A folder's mask lies over its displayed placement, an adjustment
  // layer's over the layer itself.
  const LayerTransform target =
      layer->isGroup ? displayedTransform(session, *layer) : layer->transform;
  // A target moved during the stroke or a replaced stored mask fails this test, since the kept
  // pixels were laid out for the old one.
  const bool same = !painted_.picture().isNull() && layerID_ == stroke->layer.id &&
                    grid_ == QRect(0, 0, stroke->width, stroke->height) &&
                    sourceRect_ == stroke->sourceRect &&
                    paintTransform_ == stroke->paintTransform && target_ == target &&
                    storedSerial_ == storedMaskOf(*stroke).serial() &&
                    background_ == stroke->maskBackgroundByte();
  bool kept = same && follow(*stroke);
  // Another stroke, or a change the kept mask cannot follow, starts it over.
  if (!kept)
    kept = start(*stroke, target) && follow(*stroke);
  if (!kept) {
    reset();
    return;
  }
  drafts.strokeMask = picture();
  // The target is right in both cases: the picture was either rendered onto it or already shared
  // its placement.
  drafts.strokeMaskPlacement = target;
}

} // namespace velmora
