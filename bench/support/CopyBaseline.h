// The yardstick kernel benchmarks divide by: how long a plain copy of the
// same bytes takes.
#pragma once

#include "kernels/rows/RowBands.h"

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <vector>

namespace velmora::bench {

/// Seconds of the best of `tries` copies of `bytes` bytes laid out in
/// `rows` rows: on all cores in row bands, or on one thread in one memcpy.
inline double copySeconds(std::size_t bytes, std::size_t rows, bool allCores = true,
                          int tries = 3) {
  std::vector<std::uint8_t> from(bytes, 1);
  std::vector<std::uint8_t> to(bytes, 2);
  const std::size_t rowBytes = bytes / rows;
  double best = 1e9;
  for (int i = 0; i < tries; ++i) {
    const auto start = std::chrono::steady_clock::now();
    if (allCores)
      forEachRowBand(rows, [&](std::size_t first, std::size_t end) {
        std::memcpy(to.data() + first * rowBytes, from.data() + first * rowBytes,
                    (end - first) * rowBytes);
      });
    else
      std::memcpy(to.data(), from.data(), bytes);
    best = std::min(
        best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  return best;
}

/// The load average of the last minute, reported beside each figure: the
/// machine the benchmarks run on may be shared.
inline double loadAverage() {
  std::ifstream in("/proc/loadavg");
  double load = 0;
  in >> load;
  return load;
}

} // namespace velmora::bench
