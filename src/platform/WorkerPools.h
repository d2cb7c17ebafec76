// WorkerPools: the thread pools whose work reports back to the main thread, and the wait for them
// before the application object goes.
#pragma once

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

/// Waits until no added pool has work queued or running, including work
/// that running work queued on another added pool. Called on the main thread.
void drainWorkerPools();

} // namespace velmora
