// RowBandPool: the worker threads that run the row bands of pixel kernels.
#pragma once

#include <functional>
#include <memory>
#include <string_view>

namespace velmora {

/// A fixed set of worker threads that run numbered tasks in parallel. The
/// calling thread takes tasks too, so a pool without workers runs everything
/// on the caller. Several threads may call `run` at once; their tasks share
/// the workers. A call made from inside a running task (on a worker or on a
/// caller) runs all its tasks in order on the calling thread, so kernels that
/// call kernels never wait for a worker that is waiting for them.
class RowBandPool {
public:
  explicit RowBandPool(int workerCount);
  ~RowBandPool();
  RowBandPool(const RowBandPool&) = delete;
  RowBandPool& operator=(const RowBandPool&) = delete;

  int workerCount() const;

  /// Calls `task(k)` once for every k in [0, count) and returns when all calls
  /// have returned. A task that throws does not stop the others; once all
  /// have finished, the exception of the lowest-numbered failing task is
  /// rethrown. In a child process made by fork() every task runs on the
  /// caller, since the workers stayed in the parent.
  void run(int count, const std::function<void(int)>& task);

  /// The process-wide pool: one worker fewer than `usableCpuCount()`.
  /// Made on first use and never destroyed, so kernels may run until exit.
  static RowBandPool& shared();

  /// The CPUs this process may keep busy: those its affinity mask allows,
  /// fewer when a cgroup CPU quota grants less time; at least 1.
  static int usableCpuCount();

  /// The CPUs a cgroup v2 `cpu.max` text grants ("<quota> <period>" in
  /// microseconds, or "max <period>"), rounded up; 0 when it sets no quota
  /// or cannot be read.
  static int cpusOfQuota(std::string_view cpuMax);

private:
  struct State;
  std::unique_ptr<State> state_;
};

} // namespace velmora
