// Spot healing: what a spot-healing stroke painted over is replaced by the healing kernel's
// synthesised surroundings.
#include "render/paint/BrushStroke.h"

#include "kernels/KernelError.h"
#include "kernels/retouch/SpotHealing.h"
#include "model/export/ExportError.h"
#include "model/project/ProjectError.h"

#include <QRandomGenerator>

#include <cmath>

namespace velmora {

// Unites the tight boxes of painted coverage over the tiles, then grows the result so that the
// kernel has surroundings to draw on. No painted pixel gives an empty rectangle, which makes
// `heal` stop.
QRect BrushStroke::healingArea() const {
  QRect painted;
  for (const auto& [key, plane] : coverage) {
    const auto tile = tiles.find(key);
    if (tile == tiles.end())
      continue;
    const QRect rect = tile->second.rect;
    // The box is relative to its tile and excludes its far edges, so it is moved by the tile's
    // corner before being united.
    const PixelBounds box =
        maskBounds(plane.data(), rect.width(), rect.height(), std::size_t(rect.width()));
    if (!box.empty())
      painted |= QRect(box.x0, box.y0, box.x1 - box.x0, box.y1 - box.y0).translated(rect.topLeft());
  }
  if (painted.isEmpty())
    return {};
  // The margin grows with the longer side: a 100 by 40 stroke gets (100 + 32) * 3.2 = 422.4 pixels
  // on each side, cut to the raster below.
  const double pad = (std::max(painted.width(), painted.height()) + 32) * 3.2;
  const QRectF grown = QRectF(painted).adjusted(-pad, -pad, pad, pad) & QRectF(0, 0, width, height);
  return grown.toAlignedRect() & QRect(0, 0, width, height);
}

// Gathers the tiles into one work image and one mask, heals that, and writes the result back tile
// by tile. Working on a single image keeps the repair continuous across tile seams.
void BrushStroke::heal(std::optional<std::uint32_t> seed) {
  if (!settings.healing || isMask)
    return;
  const QRect work = healingArea();
  if (work.isEmpty())
    return;
  QImage pixels(work.size(), QImage::Format_RGBA8888_Premultiplied);
  QImage mask(work.size(), QImage::Format_Grayscale8);
  if (pixels.isNull() || mask.isNull())
    throw ExportError::render();
  drawBase(pixels, work);
  // The kernel takes the mask with rows exactly the work area's width.
  std::vector<std::uint8_t> plane(std::size_t(work.width()) * std::size_t(work.height()), 0);
  for (const auto& [key, cover] : coverage) {
    const auto tile = tiles.find(key);
    if (tile == tiles.end())
      continue;
    const QRect rect = tile->second.rect;
    // A tile outside the work area gives an empty rectangle, whose bottom lies above its top, so
    // the copy loop does not run.
    const QRect shared = rect & work;
    for (int y = shared.top(); y <= shared.bottom(); ++y)
      std::memcpy(plane.data() + std::size_t(y - work.top()) * std::size_t(work.width()) +
                      std::size_t(shared.left() - work.left()),
                  cover.data() + std::size_t(y - rect.top()) * std::size_t(rect.width()) +
                      std::size_t(shared.left() - rect.left()),
                  std::size_t(shared.width()));
  }
  // A caller's seed is used as it is; without one, a fresh random value is drawn.
  const std::uint32_t used =
      seed ? *seed : std::uint32_t(QRandomGenerator::system()->generate64() & 0xFFFFFFFFu);
  try {
    healSpot(pixels.bits(), plane.data(), work.width(), work.height(),
             std::size_t(pixels.bytesPerLine()), settings.healingMode, used,
             float(std::clamp(settings.opacity, 0.0, 1.0)));
  } catch (const KernelError&) {
    throw ProjectError::tooLarge();
  }

  for (auto& [key, tile] : tiles) {
    if (!coverage.count(key))
      continue;
    const QRect shared = tile.rect & work;
    // Starts again from the base, so the pixels painted during the stroke are replaced. The result
    // may share memory with the base, but `scanLine` detaches it before the first write.
    QImage out = tile.base.image().convertToFormat(QImage::Format_RGBA8888_Premultiplied);
    if (out.isNull())
      throw ExportError::render();
    // Stays empty without a selection, which the loop below reads as fully selected.
    std::vector<std::uint8_t> selection;
    if (selectionClip && !shared.isEmpty())
      selection = selectionPlane(shared);
    for (int y = shared.top(); y <= shared.bottom(); ++y) {
      std::uint8_t* row =
          out.scanLine(y - tile.rect.top()) + 4 * (shared.left() - tile.rect.left());
      const std::uint8_t* healed =
          pixels.constScanLine(y - work.top()) + 4 * (shared.left() - work.left());
      const std::uint8_t* inside =
          selection.empty() ? nullptr
                            : selection.data() + std::size_t(y - shared.top()) * shared.width();
      for (int x = 0; x < shared.width(); ++x) {
        const unsigned s = inside ? inside[x] : 255u;
        for (int c = 0; c < 4; ++c) {
          const unsigned b = row[4 * x + c];
          const unsigned h = healed[4 * x + c];
          // Mixes with rounding, the same way for all four premultiplied channels. Base 100,
          // healed 200 and selection 128 give 38427 / 255 = 150; a selection of 0 or 255 returns
          // the base or healed value exactly.
          row[4 * x + c] = std::uint8_t((b * (255 - s) + h * s + 127) / 255);
        }
      }
    }
    tile.context = out;
    tile.image = PixelImage(tile.context);
  }
}

} // namespace velmora
