// The pools drained before the application object is destroyed.
#include "platform/WorkerPools.h"

#include <QCoreApplication>
#include <QString>
#include <QThreadPool>

#include <algorithm>
#include <mutex>
#include <utility>
#include <vector>

namespace velmora {

namespace {

struct Registry {
  std::mutex mutex;
  std::vector<QThreadPool*> pools;
  bool drainsAtExit = false;
};

Registry& registry() {
  static Registry* made = new Registry; // never destroyed: pools may outlive static destruction
  return *made;
}

} // namespace

void addWorkerPool(QThreadPool& pool) {
  Registry& r = registry();
  const std::lock_guard lock(r.mutex);
  if (std::find(r.pools.begin(), r.pools.end(), &pool) == r.pools.end())
    r.pools.push_back(&pool);
  if (!std::exchange(r.drainsAtExit, true))
    qAddPostRoutine(drainWorkerPools);
}

QThreadPool& makeWorkerPool(const QString& name, int maxThreadCount) {
  auto* made = new QThreadPool; // never destroyed, like the registry
  made->setObjectName(name);
  made->setMaxThreadCount(std::max(1, maxThreadCount));
  addWorkerPool(*made);
  return *made;
}

void removeWorkerPool(QThreadPool& pool) {
  Registry& r = registry();
  const std::lock_guard lock(r.mutex);
  r.pools.erase(std::remove(r.pools.begin(), r.pools.end(), &pool), r.pools.end());
}

void drainWorkerPools() {
  Registry& r = registry();
  // The lock is not held while waiting, so a job may add a pool. A pool is
  // removed only by its owner's destructor, which waits for the pool itself.
  for (;;) {
    std::vector<QThreadPool*> pools;
    {
      const std::lock_guard lock(r.mutex);
      pools = r.pools;
    }
    for (QThreadPool* pool : pools)
      pool->waitForDone();
    const std::lock_guard lock(r.mutex);
    if (std::all_of(r.pools.begin(), r.pools.end(),
                    [](QThreadPool* pool) { return pool->activeThreadCount() == 0; }))
      return;
  }
}

} // namespace velmora
