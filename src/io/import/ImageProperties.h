// ImageProperties: what an image source knows about one of its images before decoding it.
#pragma once

#include <QByteArray>

#include <optional>

namespace velmora {

/// The colour model of the stored pixels.
enum class ImageColorModel { rgb, gray, cmyk };

/// The properties of one image of a file, read from its headers without
/// decoding a pixel, so that callers can refuse a file before anything large
/// is allocated.
struct ImageProperties {
  /// The stored size, before the orientation is applied.
  int pixelWidth = 0;
  int pixelHeight = 0;
  /// The EXIF orientation (1 … 8) when the file states one.
  std::optional<int> orientation;
  ImageColorModel colorModel = ImageColorModel::rgb;
  /// Bits of each stored component and whether they are floating point.
  int bitsPerComponent = 8;
  bool floatingPoint = false;
  bool hasAlpha = false;
  /// The embedded ICC profile, whole; empty when the file carries none or its
  /// pieces do not fit together.
  QByteArray iccProfile;
  /// For a GIF frame: its delay in seconds as stored, and the same with
  /// delays of 0 and 0.01 s read as 0.1 s (as browsers play them).
  std::optional<double> gifUnclampedDelayTime;
  std::optional<double> gifDelayTime;
};

} // namespace velmora
