/*
 * Builds the pool on the first call, in a local static that C++ initialises once even under
 * concurrent calls.
 */
#include "session/adjustments/FilterWorkPool.h"

#include "kernels/rows/RowBandPool.h"
#include "platform/WorkerPools.h"

#include <QString>

namespace velmora {

QThreadPool& filterWorkPool() {
  static QThreadPool& pool =
      makeWorkerPool(QStringLiteral("velmora.filters"), RowBandPool::usableCpuCount());
  return pool;
}

} // namespace velmora
