// ParallelChunks: a counted job split into chunks that run in parallel.
#pragma once

#include <cstddef>
#include <functional>

namespace velmora {

/// Runs `body(start, length)` over `count` items and returns when every
/// chunk has run: one chunk below 250,000 items, else twice the usable CPU
/// count (RowBandPool::usableCpuCount) chunks of ⌈count / chunks⌉ items, the
/// last one shorter, empty chunks skipped. A count of 0 or less never calls
/// the body. The body must be safe to run at once on disjoint ranges; an
/// exception it throws is rethrown once every chunk has finished. Any thread.
void performInParallelChunks(
    std::ptrdiff_t count,
    const std::function<void(std::ptrdiff_t start, std::ptrdiff_t length)>& body);

/// The number of chunks `performInParallelChunks` cuts `count` items into
/// on a machine of `cpus` usable CPUs.
int parallelChunkCount(std::ptrdiff_t count, int cpus);

} // namespace velmora
