// PSDImportProgress: how far the import of one Photoshop file has come, and its cancel switch.
#pragma once

#include "platform/CancellationError.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <functional>
#include <utility>

namespace velmora {

/// Shared between the worker that reads and converts a file and the thread
/// that shows the progress; every member is safe on any thread. The work is
/// counted in steps (one per layer record and stage: decoding, drawing,
/// assets, conversion); each stage adds the steps it expects before it
/// starts. A step that runs long (a large text box drawn in row bands)
/// reports the share of it done as it goes, so the share shown moves within
/// it. Cancelling makes the worker's next `advance` or share report throw
/// CancellationError, so that a cancelled import stops between two layers or
/// between two bands of a long one.
class PSDImportProgress {
public:
  /// The stages a record goes through from the file to a layer.
  static constexpr std::int64_t stagesPerRecord = 4;

  void expect(std::int64_t steps) { expected_.fetch_add(steps, std::memory_order_relaxed); }
  /// One step done; throws CancellationError once the import is cancelled.
  void advance() {
    finishStep();
    throwIfCancelled();
  }
  /// The step under way is `share` (0 … 1) done; the next step done ends
  /// it. Tells the share listener, then throws CancellationError once the
  /// import is cancelled.
  void reachWithinStep(double share) {
    within_.store(std::clamp(share, 0.0, 1.0), std::memory_order_relaxed);
    if (shareListener_)
      shareListener_(share);
    throwIfCancelled();
  }
  void throwIfCancelled() const {
    if (cancelled_.load(std::memory_order_relaxed))
      throw CancellationError();
  }
  void cancel() { cancelled_.store(true, std::memory_order_relaxed); }
  bool isCancelled() const { return cancelled_.load(std::memory_order_relaxed); }

  /// The share of the expected steps done, 0 … 1, counting the share of
  /// the step under way.
  double fraction() const {
    const std::int64_t expected = expected_.load(std::memory_order_relaxed);
    if (expected <= 0)
      return 0;
    const double done =
        double(done_.load(std::memory_order_relaxed)) + within_.load(std::memory_order_relaxed);
    return std::clamp(done / double(expected), 0.0, 1.0);
  }

  /// Called on the working thread with each share a long step reports,
  /// before the cancel is looked at; set before the work starts.
  void listenToShares(std::function<void(double)> listener) {
    shareListener_ = std::move(listener);
  }

  /// One step of the work as a scope: it throws CancellationError on entry
  /// once the import is cancelled, and is done when the scope ends, however
  /// it ends. Does nothing without a progress.
  class Step {
  public:
    explicit Step(PSDImportProgress* progress) : progress_(progress) {
      if (progress_)
        progress_->throwIfCancelled();
    }
    ~Step() {
      if (progress_)
        progress_->finishStep();
    }
    Step(const Step&) = delete;
    Step& operator=(const Step&) = delete;
    /// See reachWithinStep.
    void reach(double share) const {
      if (progress_)
        progress_->reachWithinStep(share);
    }

  private:
    PSDImportProgress* progress_;
  };

private:
  void finishStep() {
    within_.store(0, std::memory_order_relaxed);
    done_.fetch_add(1, std::memory_order_relaxed);
  }

  std::atomic<std::int64_t> expected_{0};
  std::atomic<std::int64_t> done_{0};
  std::atomic<double> within_{0};
  std::atomic<bool> cancelled_{false};
  std::function<void(double)> shareListener_;
};

/// Advances `progress` when there is one.
inline void advance(PSDImportProgress* progress) {
  if (progress)
    progress->advance();
}

} // namespace velmora
