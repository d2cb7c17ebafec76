/*
 * Fills a mask by inverse mapping: it walks the mask's pixels in parallel rows, maps each centre
 * into the document and blends the four plane pixels around that point. The mask is written only
 * where the mapped point falls on the plane, so its earlier contents show through elsewhere.
 */
#include "kernels/planes/CoverageMask.h"

#include "kernels/rows/RawRows.h"
#include "kernels/rows/RowBands.h"

#include <cmath>

namespace velmora {

namespace {

/// The plane's value at pixel (sx, sy), whole numbers as doubles; 0 beyond it.
double coverageSample(const CoveragePlane& plane, double sx, double sy) {
  // The bounds are tested on the doubles, before they are converted to indices.
  if (sx < 0 || sy < 0 || sx >= plane.width || sy >= plane.height)
    return 0;
  return rowAt(plane.pixels, plane.rowBytes, std::size_t(sy))[int(sx)];
}

/// The coverage at document point (x, y), bilinear between pixel centres.
double coverageAt(const CoveragePlane& plane, double x, double y) {
  // Subtracting 0.5 puts pixel centres on whole numbers. At x = left + 0.5, u is 0 and pixel 0 has
  // the full weight; at x = left, u is -0.5, so a level of 200 fades to 100 against the 0 outside.
  const double u = x - plane.left - 0.5;
  const double v = y - plane.top - 0.5;
  const double fu = std::floor(u);
  const double fv = std::floor(v);
  const double au = u - fu;
  const double av = v - fv;
  return (coverageSample(plane, fu, fv) * (1 - au) + coverageSample(plane, fu + 1, fv) * au) *
             (1 - av) +
         (coverageSample(plane, fu, fv + 1) * (1 - au) +
          coverageSample(plane, fu + 1, fv + 1) * au) *
             av;
}

VELMORA_KERNEL_ROW void sampleCoverageRow(const CoveragePlane& plane, const AffineMap& map,
                                          std::uint8_t* row, int width, double cy, bool invert) {
  const double left = plane.left;
  const double top = plane.top;
  const double right = left + plane.width;
  const double bottom = top + plane.height;
  for (int x = 0; x < width; ++x) {
    const double cx = x + 0.5;
    const double px = map.m11 * cx + map.m21 * cy + map.dx;
    const double py = map.m12 * cx + map.m22 * cy + map.dy;
    // Skipping leaves the mask byte alone, even when inverting.
    if (px < left || px > right || py < top || py > bottom)
      continue;
    const int c = int(std::lround(coverageAt(plane, px, py)));
    // The four weights are not negative and add up to 1, so c stays within 0 to 255 and so does
    // 255 - c.
    row[x] = std::uint8_t(invert ? 255 - c : c);
  }
}

} // namespace

void sampleCoverageIntoMask(const CoveragePlane& coverage, const AffineMap& toDocument,
                            std::uint8_t* mask, std::size_t maskRowBytes, int width, int height,
                            bool invert) {
  if (!hasPixels(width, height) || !hasPixels(coverage.width, coverage.height) ||
      !coverage.pixels || !mask)
    return;
  forEachRow(std::size_t(height), [&](std::size_t y) {
    sampleCoverageRow(coverage, toDocument, rowAt(mask, maskRowBytes, y), width, double(y) + 0.5,
                      invert);
  });
}

} // namespace velmora
