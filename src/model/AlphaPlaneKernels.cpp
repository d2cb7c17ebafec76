/*
 * Moves interleaved RGBA pixels between premultiplied colour and straight colour with a separate
 * alpha plane, at 8-bit, 16-bit and half-float depth. The split functions divide colour by alpha,
 * save alpha in the plane and leave the pixels opaque; the reapply functions multiply the saved
 * alpha back in. A reapply therefore has to follow a split, with the same plane and size, or the
 * colour is scaled by alpha twice. At 8 bits the split takes two calls, and extractAlphaPlane must
 * run before unpremultiplyToOpaque overwrites the alpha.
 */
#include "model/AlphaPlaneKernels.h"

#include "kernels/HalfFloat.h"
#include "kernels/RowBands.h"
#include "model/RawRows.h"

#include <algorithm>
#include <cassert>
#include <cmath>

namespace velmora {

static bool hasPixels(int width, int height) {
  return width > 0 && height > 0;
}

// Restores the premultiplied rule that no colour channel exceeds alpha; a pixel with alpha 0
// becomes all zero. The pixels are walked as one packed run, so rows with padding have to be
// passed one at a time.
void clampColorToAlpha(std::uint8_t* pixels, std::size_t pixelCount) {
  for (std::size_t i = 0; i < pixelCount; ++i) {
    std::uint8_t* p = pixels + 4 * i;
    const std::uint8_t a = p[3];
    p[0] = std::min(p[0], a);
    p[1] = std::min(p[1], a);
    p[2] = std::min(p[2], a);
  }
}

// Finds the smallest box around the pixels whose alpha is not zero, scanning inwards from both
// ends of a row. Maxima are exclusive: alpha in columns 3 to 6 gives minX 3 and maxX 7. An empty
// size or a fully transparent image gives a default box.
PixelBox opaqueBounds(const std::uint8_t* pixels, int width, int height, std::size_t rowBytes) {
  if (!hasPixels(width, height))
    return {};
  assert(rowBytes >= 4 * std::size_t(width) && "rows hold four bytes a pixel");
  // Starts inside out, minima at the far edge and maxima at 0, so the first row with a visible
  // pixel sets all four sides.
  PixelBox box{width, height, 0, 0};
  for (int y = 0; y < height; ++y) {
    const std::uint8_t* row = rowAt(pixels, rowBytes, std::size_t(y));
    int first = 0;
    while (first < width && row[4 * std::size_t(first) + 3] == 0)
      ++first;
    if (first == width)
      continue;
    int last = width - 1;
    // Needs no bounds check, because the scan from the left has already found a visible pixel
    // where this one must stop.
    while (row[4 * std::size_t(last) + 3] == 0)
      --last;
    box.minX = std::min(box.minX, first);
    box.maxX = std::max(box.maxX, last + 1);
    box.minY = std::min(box.minY, y);
    // Rows are visited from the top down, so the latest visible row is the lowest and no max is
    // needed.
    box.maxY = y + 1;
  }
  if (box.maxY == 0)
    return {};
  return box;
}

void unpremultiplyToOpaque(std::uint8_t* pixels, std::size_t rowBytes, int width, int height) {
  if (!hasPixels(width, height))
    return;
  assert(rowBytes >= 4 * std::size_t(width) && "rows hold four bytes a pixel");
  for (int y = 0; y < height; ++y) {
    std::uint8_t* row = rowAt(pixels, rowBytes, std::size_t(y));
    for (int x = 0; x < width; ++x) {
      std::uint8_t* p = row + 4 * std::size_t(x);
      const std::uint32_t a = p[3];
      // Adding a / 2 rounds the quotient to nearest: colour 50 at alpha 100 gives (50 + 12750) /
      // 100 = 128. Colour above alpha would pass 255, so it is capped before the narrowing cast.
      for (int c = 0; c < 3; ++c)
        p[c] = a == 0 ? 0 : std::uint8_t(std::min<std::uint32_t>((a / 2 + p[c] * 255u) / a, 255));
      p[3] = 255;
    }
  }
}

void extractAlphaPlane(const std::uint8_t* source, std::size_t sourceRowBytes, std::uint8_t* plane,
                       std::size_t planeRowBytes, int width, int height) {
  if (!hasPixels(width, height))
    return;
  for (int y = 0; y < height; ++y) {
    const std::uint8_t* row = rowAt(source, sourceRowBytes, std::size_t(y));
    std::uint8_t* out = rowAt(plane, planeRowBytes, std::size_t(y));
    for (int x = 0; x < width; ++x)
      out[x] = row[4 * std::size_t(x) + 3];
  }
}

void reapplyAlphaPlane(std::uint8_t* pixels, std::size_t rowBytes, const std::uint8_t* plane,
                       std::size_t planeRowBytes, int width, int height) {
  if (!hasPixels(width, height))
    return;
  for (int y = 0; y < height; ++y) {
    std::uint8_t* row = rowAt(pixels, rowBytes, std::size_t(y));
    const std::uint8_t* alpha = rowAt(plane, planeRowBytes, std::size_t(y));
    for (int x = 0; x < width; ++x) {
      std::uint8_t* p = row + 4 * std::size_t(x);
      const std::uint32_t a = alpha[x];
      // Adding 127 rounds to the nearest level: straight 128 at alpha 100 gives 12927 / 255 = 50,
      // the value that unpremultiplying had turned into 128.
      p[0] = std::uint8_t((p[0] * a + 127) / 255);
      p[1] = std::uint8_t((p[1] * a + 127) / 255);
      p[2] = std::uint8_t((p[2] * a + 127) / 255);
      p[3] = std::uint8_t(a);
    }
  }
}

// The plane is packed, width values to a row without padding, while the pixel rows are rowBytes
// apart. A row touches only its own pixels and plane values, so bands do not depend on one
// another.
void splitAlphaPlaneSixteenBit(std::uint16_t* pixels, std::size_t rowBytes, std::uint16_t* plane,
                               int width, int height) {
  if (!hasPixels(width, height))
    return;
  assert(rowBytes >= 8 * std::size_t(width) && "rows hold eight bytes a pixel");
  const std::size_t w = std::size_t(width);
  forEachRowBand(std::size_t(height), [=](std::size_t first, std::size_t end) {
    for (std::size_t y = first; y < end; ++y) {
      std::uint16_t* row = rowAt(pixels, rowBytes, y);
      std::uint16_t* alpha = plane + y * w;
      for (std::size_t x = 0; x < w; ++x) {
        std::uint16_t* p = row + 4 * x;
        const std::uint32_t a = p[3];
        alpha[x] = std::uint16_t(a);
        for (int c = 0; c < 3; ++c) {
          // The sum still fits 32 unsigned bits: 65535 * 65535 + 32767 is 4294868992, just below
          // 2^32. The cap below handles colour that exceeds its alpha.
          const std::uint32_t straight = a == 0 ? 0 : (a / 2 + p[c] * 65535u) / std::max(a, 1u);
          p[c] = std::uint16_t(std::min<std::uint32_t>(straight, 65535));
        }
        p[3] = 65535;
      }
    }
  });
}

void reapplyAlphaPlaneSixteenBit(std::uint16_t* pixels, std::size_t rowBytes,
                                 const std::uint16_t* plane, int width, int height) {
  if (!hasPixels(width, height))
    return;
  assert(rowBytes >= 8 * std::size_t(width) && "rows hold eight bytes a pixel");
  const std::size_t w = std::size_t(width);
  forEachRowBand(std::size_t(height), [=](std::size_t first, std::size_t end) {
    for (std::size_t y = first; y < end; ++y) {
      std::uint16_t* row = rowAt(pixels, rowBytes, y);
      const std::uint16_t* alpha = plane + y * w;
      for (std::size_t x = 0; x < w; ++x) {
        std::uint16_t* p = row + 4 * x;
        const std::uint32_t a = alpha[x];
        // The largest product plus 32767 also stays below 2^32, so 32-bit arithmetic is enough
        // here.
        p[0] = std::uint16_t((p[0] * a + 32767) / 65535);
        p[1] = std::uint16_t((p[1] * a + 32767) / 65535);
        p[2] = std::uint16_t((p[2] * a + 32767) / 65535);
        p[3] = std::uint16_t(a);
      }
    }
  });
}

// Unlike the integer versions this does not cap the quotient, so bright colour survives: 0.75 at
// alpha 0.5 becomes 1.5. Where alpha is zero, negative or NaN the colour is set to 0, yet the
// plane keeps the alpha as it was read.
void splitAlphaPlaneHalfFloat(std::uint16_t* pixels, std::size_t rowBytes, float* plane, int width,
                              int height) {
  if (!hasPixels(width, height))
    return;
  assert(rowBytes >= 8 * std::size_t(width) && "rows hold eight bytes a pixel");
  const std::size_t w = std::size_t(width);
  forEachRowBand(std::size_t(height), [=](std::size_t first, std::size_t end) {
    for (std::size_t y = first; y < end; ++y) {
      std::uint16_t* row = rowAt(pixels, rowBytes, y);
      float* alpha = plane + y * w;
      for (std::size_t x = 0; x < w; ++x) {
        std::uint16_t* p = row + 4 * x;
        const float a = halfToFloat(p[3]);
        alpha[x] = a;
        const bool visible = a > 0; // false for NaN
        for (int c = 0; c < 3; ++c)
          p[c] = visible ? floatToHalf(halfToFloat(p[c]) / a) : 0;
        p[3] = 0x3c00; // 1.0
      }
    }
  });
}

void reapplyAlphaPlaneHalfFloat(std::uint16_t* pixels, std::size_t rowBytes, const float* plane,
                                int width, int height) {
  if (!hasPixels(width, height))
    return;
  assert(rowBytes >= 8 * std::size_t(width) && "rows hold eight bytes a pixel");
  const std::size_t w = std::size_t(width);
  forEachRowBand(std::size_t(height), [=](std::size_t first, std::size_t end) {
    for (std::size_t y = first; y < end; ++y) {
      std::uint16_t* row = rowAt(pixels, rowBytes, y);
      const float* alpha = plane + y * w;
      for (std::size_t x = 0; x < w; ++x) {
        std::uint16_t* p = row + 4 * x;
        const float a = alpha[x];
        p[0] = floatToHalf(a * halfToFloat(p[0]));
        p[1] = floatToHalf(a * halfToFloat(p[1]));
        p[2] = floatToHalf(a * halfToFloat(p[2]));
        p[3] = floatToHalf(a);
      }
    }
  });
}

// Gives the largest colour channel after division by alpha, without changing the pixels. The
// search starts at 0, so 0 comes back when no visible pixel has a positive colour value.
float maxStraightColorValue(const std::uint16_t* pixels, std::size_t rowBytes, int width,
                            int height) {
  if (!hasPixels(width, height))
    return 0;
  assert(rowBytes >= 8 * std::size_t(width) && "rows hold eight bytes a pixel");
  float largest = 0;
  for (int y = 0; y < height; ++y) {
    const std::uint16_t* row = rowAt(pixels, rowBytes, std::size_t(y));
    for (int x = 0; x < width; ++x) {
      const std::uint16_t* p = row + 4 * std::size_t(x);
      const float a = halfToFloat(p[3]);
      // Written as a negation so that a NaN alpha is skipped along with zero and negative ones.
      if (!(a > 0))
        continue;
      for (int c = 0; c < 3; ++c) {
        const float value = halfToFloat(p[c]) / a;
        // NaN and +∞ fail the test and are skipped.
        if (value > largest && value < INFINITY)
          largest = value;
      }
    }
  }
  return largest;
}

} // namespace velmora
