// ExportRaster: the flattened canvas that every exported picture starts from.
#pragma once

#include "platform/PixelImage.h"

#include <QImage>
#include <QSize>

#include <cstdint>

namespace velmora {

/// The three pixel kinds of an export raster, each with its one bitmap format.
/// Every kind has four channels R, G, B, A with the colour premultiplied by
/// alpha, 16-bit components in native (little-endian) order, rows tightly
/// packed, top row first.
enum class ExportRasterKind {
  /// Format_RGBA8888_Premultiplied, sRGB, 4 bytes a pixel.
  eightBit,
  /// Format_RGBA64_Premultiplied, sRGB, 8 bytes a pixel.
  sixteenBit,
  /// Format_RGBA16FPx4_Premultiplied, extended-range sRGB (colour may lie below
  /// 0 or above 1), 8 bytes a pixel.
  hdr,
};

/// The whole canvas of a document flattened into one bitmap of the canvas's
/// pixel size, with the resolution the document asks for. An encoder takes
/// `image` (of one of the formats of ExportRasterKind) and `resolution`.
/// Values are cheap to copy: the pixels are shared and never change.
struct ExportRaster {
  /// The longest side of a raster, in pixels.
  static constexpr int maxSide = 30000;
  /// The most pixels a raster may hold.
  static constexpr std::int64_t maxPixels = 200'000'000;
  /// The resolution of a document that states none, in pixels per inch.
  static constexpr double defaultResolution = 72;

  PixelImage image;
  /// Pixels per inch as the document gives it; may be any double (encoders
  /// write only finite values above 0).
  double resolution = defaultResolution;

  int width() const { return image.width(); }
  int height() const { return image.height(); }
  /// The kind of `image`; eightBit for a null image or an unexpected format.
  ExportRasterKind kind() const { return kindOf(image.format()); }

  friend bool operator==(const ExportRaster&, const ExportRaster&) = default;

  /// The kind that a render asked for `sixteenBit` and `hdr` makes: HDR needs
  /// both, and HDR without 16 bits renders 8-bit.
  static constexpr ExportRasterKind kindFor(bool sixteenBit, bool hdr) {
    if (!sixteenBit)
      return ExportRasterKind::eightBit;
    return hdr ? ExportRasterKind::hdr : ExportRasterKind::sixteenBit;
  }

  static constexpr QImage::Format formatOf(ExportRasterKind kind) {
    switch (kind) {
    case ExportRasterKind::sixteenBit:
      return QImage::Format_RGBA64_Premultiplied;
    case ExportRasterKind::hdr:
      return QImage::Format_RGBA16FPx4_Premultiplied;
    case ExportRasterKind::eightBit:
      break;
    }
    return QImage::Format_RGBA8888_Premultiplied;
  }

  static constexpr ExportRasterKind kindOf(QImage::Format format) {
    switch (format) {
    case QImage::Format_RGBA64_Premultiplied:
      return ExportRasterKind::sixteenBit;
    case QImage::Format_RGBA16FPx4_Premultiplied:
      return ExportRasterKind::hdr;
    default:
      return ExportRasterKind::eightBit;
    }
  }

  /// True when a raster or an output picture of `width` × `height` pixels is
  /// allowed: each side 1 … maxSide and at most maxPixels in all.
  static constexpr bool sizeFits(std::int64_t width, std::int64_t height) {
    return width >= 1 && height >= 1 && width <= maxSide && height <= maxSide &&
           width * height <= maxPixels;
  }

  /// Throws ExportError::tooLarge unless `sizeFits(width, height)`.
  static void checkSize(std::int64_t width, std::int64_t height);

  /// The output size of a `width` × `height` raster exported at `scale`:
  /// the scale is held to at least 0.01 (1 when it is not a number) and to
  /// at most the largest that keeps the limits, then each side is rounded
  /// half away from zero and kept at least 1. Should rounding carry the size
  /// past the limits, the sides are rounded down instead, so the size
  /// returned always fits.
  static QSize scaledSize(int width, int height, double scale);
};

} // namespace velmora
