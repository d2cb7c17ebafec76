// PlaneBitmap: bitmaps on plane memory, for the large working pictures of filters.
#pragma once

#include <QImage>
#include <QSize>

namespace velmora {

/// A new bitmap of `size` in `format`, its pixels not yet written, rows
/// packed (to whole 32-bit words), on plane memory (kernels/PlaneMemory.h): a large one on huge
/// pages whose mapping the next bitmap of the same size finds again once this one is gone. An empty
/// size, or rows too long for one, falls back to makeBitmap. `zeroed`, when given, is told whether
/// the pixels are all zero already (a fresh mapping, whose pages are mapped only once written).
/// Throws ExportError::render when the memory cannot be had.
QImage makePlaneBitmap(QSize size, QImage::Format format, bool* zeroed = nullptr);

} // namespace velmora
