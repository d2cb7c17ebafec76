// PixelClipboard: the pixels the copy command copied.
#pragma once

#include <QImage>
#include <QPoint>

namespace velmora {

/// The pixels a session last put on the pasteboard (8-bit premultiplied
/// RGBA, as large as the copied rectangle), where their top-left corner lay
/// in the document, and the pasteboard's change count right after the copy
/// wrote them. A later paste trusts the record only while the count is
/// still that value.
struct PixelClipboard {
  QImage image;
  QPoint origin;
  int changeCount = 0;
};

} // namespace velmora
