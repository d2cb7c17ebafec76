// OneThreadGlobalPool: Qt's global thread pool held at one thread, as in a one-CPU process.
#pragma once

#include <QThreadPool>

namespace velmora::test {

/// Holds Qt's global pool at one thread for its lifetime, as a process on
/// one CPU has it: Qt's raster engine splits large fills over that pool and
/// the main thread waits for them, so any long job on it stalls a paint.
struct OneThreadGlobalPool {
  OneThreadGlobalPool() : threads(QThreadPool::globalInstance()->maxThreadCount()) {
    QThreadPool::globalInstance()->setMaxThreadCount(1);
  }
  ~OneThreadGlobalPool() { QThreadPool::globalInstance()->setMaxThreadCount(threads); }
  OneThreadGlobalPool(const OneThreadGlobalPool&) = delete;
  OneThreadGlobalPool& operator=(const OneThreadGlobalPool&) = delete;
  int threads;
};

} // namespace velmora::test
