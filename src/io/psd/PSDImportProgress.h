// PSDImportProgress: how far the import of one Photoshop file has come, and its cancel switch.
#pragma once

#include "platform/CancellationError.h"

#include <algorithm>
#include <atomic>
#include <cstdint>

namespace velmora {

/// Shared between the worker that reads and converts a file and the thread
/// that shows the progress; every member is safe on any thread. The work is
/// counted in steps (one per layer record and stage: decoding, drawing,
/// assets, conversion); each stage adds the steps it expects before it
/// starts. Cancelling makes the worker's next `advance` throw
/// CancellationError, so that a cancelled import stops between two layers.
class PSDImportProgress {
public:
  /// The stages a record goes through from the file to a layer.
  static constexpr std::int64_t stagesPerRecord = 4;

  void expect(std::int64_t steps) { expected_.fetch_add(steps, std::memory_order_relaxed); }
  /// One step done; throws CancellationError once the import is cancelled.
  void advance() {
    done_.fetch_add(1, std::memory_order_relaxed);
    throwIfCancelled();
  }
  void throwIfCancelled() const {
    if (cancelled_.load(std::memory_order_relaxed))
      throw CancellationError();
  }
  void cancel() { cancelled_.store(true, std::memory_order_relaxed); }
  bool isCancelled() const { return cancelled_.load(std::memory_order_relaxed); }

  /// The share of the expected steps done, 0 … 1.
  double fraction() const {
    const std::int64_t expected = expected_.load(std::memory_order_relaxed);
    if (expected <= 0)
      return 0;
    return std::clamp(double(done_.load(std::memory_order_relaxed)) / double(expected), 0.0, 1.0);
  }

private:
  std::atomic<std::int64_t> expected_{0};
  std::atomic<std::int64_t> done_{0};
  std::atomic<bool> cancelled_{false};
};

/// Advances `progress` when there is one.
inline void advance(PSDImportProgress* progress) {
  if (progress)
    progress->advance();
}

} // namespace velmora
