// GreyMaskImage: a mask held as a grey level, a base picture and replacement
// pieces, flattened into one grey picture of a region.
#pragma once

#include "model/tools/BrushPatch.h"

#include <QImage>
#include <QRect>

#include <optional>
#include <vector>

namespace velmora {

struct RasterSnapshot;

/// The mask over `over` (mask pixels, top-left origin) as an 8-bit grey
/// image of exactly that size, its first row the top of `over`: `fill`
/// (0 black … 1 white) wherever neither the base nor a piece lies, the
/// base's grey values over its rectangle, then each piece's over its own in
/// list order, each replacing what lies under it. Pieces outside `over` are
/// skipped; pictures whose size differs from their rectangle are sampled by
/// the nearest pixel. Only the part of each picture inside `over` is read. A
/// null image when the bitmap cannot be had or `over` is empty.
QImage greyMaskImage(const QRect& over, double fill, const std::optional<BrushPatch>& base,
                     const std::vector<BrushPatch>& pieces);

/// greyMaskImage of a mask snapshot: its fill, base and patches.
QImage greyMaskImage(const QRect& over, const RasterSnapshot& mask);

} // namespace velmora
