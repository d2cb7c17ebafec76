/*
 * The function-local static makes the canvas pool on the first call, and concurrent first callers
 * share that one initialisation.
 */
#include "canvas/CanvasWorkPool.h"

#include "kernels/rows/RowBandPool.h"
#include "platform/WorkerPools.h"

#include <QString>

namespace velmora {

QThreadPool& canvasWorkPool() {
  static QThreadPool& pool =
      makeWorkerPool(QStringLiteral("velmora.canvas"), RowBandPool::usableCpuCount());
  return pool;
}

} // namespace velmora
