// WorkerPools: the thread pools whose work reports back to the main thread, and the wait for them
// before the application object goes.
#pragma once

class QString;
class QThreadPool;

namespace velmora {

/// A job that reports back to the main thread posts an event there, which
/// wakes the main thread's event dispatcher. That dispatcher is destroyed
/// with the application object, so no such job may still run then: every
/// pool whose jobs report back is added here, and the application object's
/// destructor waits for all of them (a Qt post routine, installed with the
/// first pool) before it tears anything down. Any thread may call these.

/// Adds `pool` to the pools `drainWorkerPools` waits for. Its owner removes
/// it with `removeWorkerPool` before destroying it.
void addWorkerPool(QThreadPool& pool);

/// Removes `pool`; adding and removing a pool more than once is harmless.
void removeWorkerPool(QThreadPool& pool);

/// Makes the pool of one subsystem's long work (the canvas's tiles, filter
/// renders, imports…): named `name`, running at most `maxThreadCount` jobs at
/// once, added to the drained pools and kept for the process. Long work never
/// runs on Qt's global pool: Qt's raster paint engine and image conversions
/// split large fills over that pool and the main thread waits for them, so a
/// paint would queue behind the work.
QThreadPool& makeWorkerPool(const QString& name, int maxThreadCount);

/// Waits until no added pool has work queued or running, including work
/// that running work queued on another added pool. Called on the main thread.
void drainWorkerPools();

} // namespace velmora
