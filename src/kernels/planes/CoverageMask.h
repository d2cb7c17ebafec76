// CoverageMask: sampling an 8-bit coverage plane into the pixel grid of a placed mask.
#pragma once

#include <cstddef>
#include <cstdint>

namespace velmora {

/// An affine map of points: (x, y) → (m11 x + m21 y + dx, m12 x + m22 y + dy).
struct AffineMap {
  double m11 = 1;
  double m12 = 0;
  double m21 = 0;
  double m22 = 1;
  double dx = 0;
  double dy = 0;
};

/// An 8-bit coverage plane of width × height pixels (rows `rowBytes` apart)
/// placed on the document: its pixel (0, 0) covers the unit square whose
/// top-left corner is (left, top).
struct CoveragePlane {
  const std::uint8_t* pixels = nullptr;
  std::size_t rowBytes = 0;
  int width = 0;
  int height = 0;
  int left = 0;
  int top = 0;
};

/// For every pixel of the 8-bit `mask` (width × height, rows `maskRowBytes`
/// apart) whose centre, mapped by `toDocument`, lies in the plane's rectangle
/// (edges included): writes the coverage there, bilinear between the plane's
/// pixel centres with 0 beyond the plane and rounded to the nearest level, or
/// 255 minus it when `invert`. Other mask pixels keep their value. Rows run in
/// parallel bands; nothing happens for an empty mask or plane.
void sampleCoverageIntoMask(const CoveragePlane& coverage, const AffineMap& toDocument,
                            std::uint8_t* mask, std::size_t maskRowBytes, int width, int height,
                            bool invert);

} // namespace velmora
