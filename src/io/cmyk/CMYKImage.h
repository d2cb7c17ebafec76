// CMYKImage: an 8-bit CMYK picture in the colours of an output profile.
#pragma once

#include <QByteArray>

namespace velmora {

/// Pixels of four bytes C, M, Y, K (0 no ink … 255 full ink), no alpha,
/// 4 × width bytes a row without padding, top row first.
struct CMYKImage {
  int width = 0;
  int height = 0;
  QByteArray pixels;

  qsizetype bytesPerLine() const { return qsizetype(4) * width; }
};

} // namespace velmora
