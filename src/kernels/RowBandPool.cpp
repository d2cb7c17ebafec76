#include "kernels/RowBandPool.h"

#include <algorithm>
#include <cassert>
#include <climits>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

namespace velmora {

/// True while the current thread runs a task of some pool, and always on
/// worker threads: a nested `run` then stays on this thread.
static thread_local bool insideTask = false;

namespace {

/// One `run` call, living on its caller's stack until every task finished.
struct Job {
  const std::function<void(int)>* task = nullptr;
  int count = 0;
  int next = 0;     // the next task to hand out, guarded by the pool mutex
  int finished = 0; // guarded by the pool mutex
  int failedTask = INT_MAX;
  std::exception_ptr error;
  std::condition_variable done;
};

/// Marks the current thread as running a task for its lifetime.
class InsideTask {
public:
  InsideTask() : previous_(insideTask) { insideTask = true; }
  ~InsideTask() { insideTask = previous_; }

private:
  bool previous_;
};

} // namespace

struct RowBandPool::State {
  std::mutex mutex;
  std::condition_variable work;
  std::deque<Job*> jobs; // jobs with tasks not yet handed out, oldest first
  bool stopping = false;
  std::vector<std::thread> workers;

  /// Hands out the next task of `job`; the caller holds the mutex.
  int claim(Job& job) {
    const int k = job.next++;
    if (job.next == job.count)
      jobs.erase(std::find(jobs.begin(), jobs.end(), &job));
    return k;
  }

  /// Runs task k of `job` without the mutex, then records it with the mutex
  /// held again through `lock`.
  static void execute(Job& job, int k, std::unique_lock<std::mutex>& lock) {
    std::exception_ptr error;
    lock.unlock();
    try {
      (*job.task)(k);
    } catch (...) {
      error = std::current_exception();
    }
    lock.lock();
    if (error && k < job.failedTask) {
      job.failedTask = k;
      job.error = error;
    }
    if (++job.finished == job.count)
      job.done.notify_all();
  }

  void workerLoop() {
    insideTask = true;
    std::unique_lock lock(mutex);
    for (;;) {
      work.wait(lock, [&] { return stopping || !jobs.empty(); });
      if (jobs.empty())
        return;
      Job& job = *jobs.front();
      execute(job, claim(job), lock);
    }
  }
};

RowBandPool::RowBandPool(int workerCount) : state_(std::make_unique<State>()) {
  assert(workerCount >= 0 && "a pool cannot have a negative number of workers");
  state_->workers.reserve(std::size_t(std::max(workerCount, 0)));
  for (int i = 0; i < workerCount; ++i)
    state_->workers.emplace_back([s = state_.get()] { s->workerLoop(); });
}

RowBandPool::~RowBandPool() {
  {
    std::lock_guard lock(state_->mutex);
    state_->stopping = true;
  }
  state_->work.notify_all();
  for (auto& worker : state_->workers)
    worker.join();
}

int RowBandPool::workerCount() const {
  return int(state_->workers.size());
}

static void runInline(int count, const std::function<void(int)>& task) {
  InsideTask inside;
  std::exception_ptr error;
  for (int k = 0; k < count; ++k) {
    try {
      task(k);
    } catch (...) {
      if (!error)
        error = std::current_exception();
    }
  }
  if (error)
    std::rethrow_exception(error);
}

void RowBandPool::run(int count, const std::function<void(int)>& task) {
  if (count <= 0)
    return;
  if (count == 1 || insideTask || state_->workers.empty())
    return runInline(count, task);

  Job job;
  job.task = &task;
  job.count = count;
  std::unique_lock lock(state_->mutex);
  state_->jobs.push_back(&job);
  lock.unlock();
  if (count - 1 >= workerCount()) {
    state_->work.notify_all();
  } else {
    for (int i = 0; i < count - 1; ++i)
      state_->work.notify_one();
  }

  InsideTask inside;
  lock.lock();
  while (job.next < job.count)
    State::execute(job, state_->claim(job), lock);
  job.done.wait(lock, [&] { return job.finished == job.count; });
  lock.unlock();
  if (job.error)
    std::rethrow_exception(job.error);
}

RowBandPool& RowBandPool::shared() {
  static RowBandPool* const pool =
      new RowBandPool(std::max(1, int(std::thread::hardware_concurrency())) - 1);
  return *pool;
}

} // namespace velmora
