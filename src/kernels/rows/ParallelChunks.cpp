/*
 * Splits a counted job into equal index ranges and runs them as bands on the shared pool, so
 * nested calls and exceptions behave as they do for forEachBand.
 */
#include "kernels/rows/ParallelChunks.h"

#include "kernels/rows/RowBandPool.h"
#include "kernels/rows/RowBands.h"

#include <algorithm>

namespace velmora {

int parallelChunkCount(std::ptrdiff_t count, int cpus) {
  if (count < 250'000)
    return 1;
  // On 4 CPUs, 250,000 items become 8 chunks of 31,250.
  return 2 * std::max(cpus, 1);
}

void performInParallelChunks(
    std::ptrdiff_t count,
    const std::function<void(std::ptrdiff_t start, std::ptrdiff_t length)>& body) {
  if (count <= 0)
    return;
  const int chunks = parallelChunkCount(count, RowBandPool::usableCpuCount());
  forEachBand(std::size_t(count), chunks, [&body](int, std::size_t first, std::size_t end) {
    if (first < end)
      body(std::ptrdiff_t(first), std::ptrdiff_t(end - first));
  });
}

} // namespace velmora
