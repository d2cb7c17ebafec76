/*
 * Builds the four predicted versions of a row side by side in the scratch memory, one slice of
 * rowBytes each, then scores them and the raw row with sumOf and copies the cheapest behind its
 * type byte. The candidates stand in the order of the PNGFilter values, so the winning index is at
 * once the type byte written and the value returned. Strict comparison while scoring leaves a tie
 * with the lower type.
 */
#include "kernels/encode/PNGRowFilter.h"

#include <cstdlib>
#include <cstring>

namespace velmora {

// The cost of one filtered byte: its distance from 0 read as a signed value.
static std::size_t signedMagnitude(std::uint8_t v) {
  // 200 stands for −56 and costs 56; 128 is the dearest byte at 128.
  return v < 128 ? v : 256u - v;
}

// Picks whichever of left (a), above (b) and upper left (c) lies nearest to a + b − c, a tie going
// to a, then b. The estimate cancels out of the distances: its distance from a is |b − c|. For a =
// 10, b = 20, c = 12 they are 8, 2 and 6, so 20 is predicted.
static std::uint8_t paethPredictor(int a, int b, int c) {
  const int pa = std::abs(b - c);
  const int pb = std::abs(a - c);
  const int pc = std::abs(a + b - 2 * c);
  const int ab = pb < pa ? b : a;
  const int abMin = pb < pa ? pb : pa;
  return std::uint8_t(pc < abMin ? c : ab);
}

static std::size_t sumOf(const std::uint8_t* bytes, std::size_t n) {
  std::size_t sum = 0;
  for (std::size_t i = 0; i < n; ++i)
    sum += signedMagnitude(bytes[i]);
  return sum;
}

PNGFilter filterPNGRow(const std::uint8_t* row, const std::uint8_t* previous, std::size_t rowBytes,
                       std::size_t bytesPerPixel, std::uint8_t* scratch, std::uint8_t* out) {
  // Keeps the first-pixel loops inside a row shorter than one pixel.
  const std::size_t bpp = bytesPerPixel < rowBytes ? bytesPerPixel : rowBytes;
  std::uint8_t* sub = scratch;
  std::uint8_t* up = scratch + rowBytes;
  std::uint8_t* average = scratch + 2 * rowBytes;
  std::uint8_t* paeth = scratch + 3 * rowBytes;

  if (previous == nullptr) {
    // A missing row above is all zeros: up keeps the bytes, average halves
    // only the left neighbour, Paeth predicts from the left.
    for (std::size_t i = 0; i < bpp; ++i)
      sub[i] = up[i] = average[i] = paeth[i] = row[i];
    for (std::size_t i = bpp; i < rowBytes; ++i) {
      // Differences wrap modulo 256, which a decoder undoes by adding modulo 256: 5 − 10 is stored
      // as 251.
      sub[i] = paeth[i] = std::uint8_t(row[i] - row[i - bpp]);
      up[i] = row[i];
      average[i] = std::uint8_t(row[i] - (row[i - bpp] >> 1));
    }
  } else {
    // Nothing lies to the left of the first pixel, so left and upper left count as 0 and the Paeth
    // prediction comes down to the byte above.
    for (std::size_t i = 0; i < bpp; ++i) {
      sub[i] = row[i];
      up[i] = paeth[i] = std::uint8_t(row[i] - previous[i]);
      average[i] = std::uint8_t(row[i] - (previous[i] >> 1));
    }
    for (std::size_t i = bpp; i < rowBytes; ++i) {
      sub[i] = std::uint8_t(row[i] - row[i - bpp]);
      up[i] = std::uint8_t(row[i] - previous[i]);
      // The sum needs nine bits before it is halved: 255 + 255 = 510 gives 255.
      average[i] = std::uint8_t(row[i] - ((unsigned(previous[i]) + row[i - bpp]) >> 1));
      paeth[i] =
          std::uint8_t(row[i] - paethPredictor(row[i - bpp], previous[i], previous[i - bpp]));
    }
  }

  const std::uint8_t* candidates[] = {row, sub, up, average, paeth};
  int best = 0;
  std::size_t bestSum = sumOf(row, rowBytes);
  for (int k = 1; k < 5; ++k) {
    const std::size_t sum = sumOf(candidates[k], rowBytes);
    if (sum < bestSum) {
      bestSum = sum;
      best = k;
    }
  }
  out[0] = std::uint8_t(best);
  std::memcpy(out + 1, candidates[best], rowBytes);
  return PNGFilter(best);
}

} // namespace velmora
