// Small OpenEXR files written byte by byte, for the reader tests.
#pragma once

#include <QByteArray>
#include <QRect>

#include <cstdint>
#include <initializer_list>

namespace velmora::testing {

/// Appends `value` little-endian, as OpenEXR stores its numbers.
inline void appendEXRInt(QByteArray& bytes, std::int64_t value, int size) {
  for (int i = 0; i < size; ++i)
    bytes.append(char((std::uint64_t(value) >> (8 * i)) & 0xFF));
}

/// Appends the attribute `name` of type `type` whose value is `value`.
inline void appendEXRAttribute(QByteArray& bytes, const char* name, const char* type,
                               const QByteArray& value) {
  bytes.append(name).append('\0').append(type).append('\0');
  appendEXRInt(bytes, value.size(), 4);
  bytes.append(value);
}

/// The magic number and the version of a single-part scanline file.
inline QByteArray exrSignature() {
  QByteArray bytes;
  appendEXRInt(bytes, 20000630, 4);
  appendEXRInt(bytes, 2, 4);
  return bytes;
}

inline QByteArray exrBox(const QRect& box) {
  QByteArray value;
  for (int side : {box.left(), box.top(), box.right(), box.bottom()})
    appendEXRInt(value, side, 4);
  return value;
}

/// The half-float bits of an RGBA pixel, straight as OpenEXR stores it
/// (premultiplied colour; 0x3C00 is 1).
struct EXRHalfPixel {
  std::uint16_t r = 0x3C00, g = 0x3800, b = 0x3400, a = 0x3C00;
};

/// How an OpenEXR header lays out its pixels.
struct EXRLayout {
  /// The compression method's number (0 none, 3 ZIP, 9 DWAB …).
  int compression = 0;
  /// Above 0: a tiled file of one level of square tiles of that side.
  int tileSide = 0;
  /// Luminance Y with chroma RY, BY sampled every second pixel and row, in
  /// place of half-float A, B, G, R.
  bool lumaChroma = false;
};

/// The header of a single-part OpenEXR file with display window `display`
/// and data window `data` (both inclusive pixel rectangles, as QRect's
/// right() and bottom() are), ended by its empty name.
inline QByteArray exrHeader(const QRect& display, const QRect& data, const EXRLayout& layout = {}) {
  struct Channel {
    const char* name;
    int sampling;
  };
  const std::initializer_list<Channel> rgba = {{"A", 1}, {"B", 1}, {"G", 1}, {"R", 1}};
  const std::initializer_list<Channel> yc = {{"BY", 2}, {"RY", 2}, {"Y", 1}};
  QByteArray channels;
  for (const Channel& channel : layout.lumaChroma ? yc : rgba) {
    channels.append(channel.name).append('\0');
    appendEXRInt(channels, 1, 4); // half
    appendEXRInt(channels, 0, 4); // pLinear and reserved
    appendEXRInt(channels, channel.sampling, 4);
    appendEXRInt(channels, channel.sampling, 4);
  }
  channels.append('\0');
  QByteArray bytes = exrSignature();
  if (layout.tileSide > 0)
    bytes[5] = char(bytes[5] | 0x02); // the single-part tiled flag, 0x200
  appendEXRAttribute(bytes, "channels", "chlist", channels);
  appendEXRAttribute(bytes, "compression", "compression", QByteArray(1, char(layout.compression)));
  appendEXRAttribute(bytes, "dataWindow", "box2i", exrBox(data));
  appendEXRAttribute(bytes, "displayWindow", "box2i", exrBox(display));
  appendEXRAttribute(bytes, "lineOrder", "lineOrder", QByteArray(1, '\0'));
  QByteArray one;
  appendEXRInt(one, 0x3F800000, 4);
  appendEXRAttribute(bytes, "pixelAspectRatio", "float", one);
  appendEXRAttribute(bytes, "screenWindowCenter", "v2f", QByteArray(8, '\0'));
  appendEXRAttribute(bytes, "screenWindowWidth", "float", one);
  if (layout.tileSide > 0) {
    QByteArray tiles;
    appendEXRInt(tiles, layout.tileSide, 4);
    appendEXRInt(tiles, layout.tileSide, 4);
    tiles.append('\0'); // one level, rounded down
    appendEXRAttribute(bytes, "tiles", "tiledesc", tiles);
  }
  bytes.append('\0');
  return bytes;
}

/// An uncompressed scanline OpenEXR file of half-float A, B, G, R channels
/// with the header exrHeader writes, every data pixel `pixel`. A one-pixel
/// data window makes a file of about 350 bytes whatever the display window.
inline QByteArray exrFile(const QRect& display, const QRect& data, EXRHalfPixel pixel = {}) {
  QByteArray bytes = exrHeader(display, data);
  // The offset table, one line a block, then the blocks.
  const int width = data.width();
  const int lineBytes = width * 2 * 4;
  const std::int64_t tableEnd = bytes.size() + std::int64_t(data.height()) * 8;
  for (int y = 0; y < data.height(); ++y)
    appendEXRInt(bytes, tableEnd + std::int64_t(y) * (8 + lineBytes), 8);
  for (int y = data.top(); y <= data.bottom(); ++y) {
    appendEXRInt(bytes, y, 4);
    appendEXRInt(bytes, lineBytes, 4);
    for (std::uint16_t value : {pixel.a, pixel.b, pixel.g, pixel.r})
      for (int x = 0; x < width; ++x)
        appendEXRInt(bytes, value, 2);
  }
  return bytes;
}

} // namespace velmora::testing
