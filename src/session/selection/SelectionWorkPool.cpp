/*
 * Creates the selection worker pool on the first call and returns that same pool ever after.
 */
#include "session/selection/SelectionWorkPool.h"

#include "kernels/rows/RowBandPool.h"
#include "platform/WorkerPools.h"

#include <QString>

namespace velmora {

QThreadPool& selectionWorkPool() {
  static QThreadPool& pool =
      makeWorkerPool(QStringLiteral("velmora.selection"), RowBandPool::usableCpuCount());
  return pool;
}

} // namespace velmora
