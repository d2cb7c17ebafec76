// DNGTestFile: writing small camera-raw (DNG) files with libtiff for tests and benchmarks.
#pragma once

#include <QString>

#include <array>
#include <cstdint>
#include <functional>

/// An uncompressed Bayer DNG: one 16-bit CFA image, RGGB pattern, whose
/// colour matrix and as-shot neutral are given.
struct DNGTestFile {
  int width = 32;
  int height = 32;
  /// The sensor value at (x, y) of the colour site (0 R, 1 G, 2 B) there.
  std::function<std::uint16_t(int x, int y, int color)> value = [](int, int, int) {
    return std::uint16_t(16384);
  };
  /// ColorMatrix1: XYZ to camera, row by row; by default the camera records
  /// linear sRGB.
  std::array<float, 9> colorMatrix = linearSRGBCamera();
  std::array<float, 3> asShotNeutral = {1, 1, 1};
  std::uint32_t whiteLevel = 65535;
  /// EXIF orientation (1 upright, 6 turned a quarter clockwise …).
  int orientation = 1;

  /// Writes the file; false when libtiff fails.
  bool write(const QString& path) const;

  /// XYZ (D65) to linear sRGB with the primaries LibRaw uses.
  static std::array<float, 9> linearSRGBCamera();
};

/// Points the image data of the single-strip DNG at `path` so that half of
/// it lies past the end of the file, as when the file was cut short: the
/// headers stay readable, the pixels do not. False when the file is not a
/// little-endian TIFF with one strip.
bool truncateDNGStrip(const QString& path);
