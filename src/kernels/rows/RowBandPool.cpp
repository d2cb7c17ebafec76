#include "kernels/rows/RowBandPool.h"

#include <algorithm>
#include <cassert>
#include <charconv>
#include <climits>
#include <condition_variable>
#include <deque>
#include <exception>
#include <fstream>
#include <mutex>
#include <pthread.h>
#include <sched.h>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace velmora {

/// True while the current thread runs a task of some pool, and always on
/// worker threads: a nested `run` then stays on this thread.
static thread_local bool insideTask = false;

/// Set in a child process made by fork(). The child has none of the workers,
/// and the pool's condition variables may still count their waits: signalling
/// one there can block for good, so a child runs all its tasks itself.
static bool forkedChild = false;

static void markForkedChild() {
  forkedChild = true;
}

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
  static const bool forkWatched = ::pthread_atfork(nullptr, nullptr, markForkedChild) == 0;
  (void)forkWatched;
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
  if (count == 1 || insideTask || forkedChild || state_->workers.empty())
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
  static RowBandPool* const pool = new RowBandPool(usableCpuCount() - 1);
  return *pool;
}

int RowBandPool::cpusOfQuota(std::string_view cpuMax) {
  auto number = [&cpuMax](long long& value) {
    while (!cpuMax.empty() && (cpuMax.front() == ' ' || cpuMax.front() == '\t'))
      cpuMax.remove_prefix(1);
    const auto [end, error] = std::from_chars(cpuMax.data(), cpuMax.data() + cpuMax.size(), value);
    if (error != std::errc() || end == cpuMax.data())
      return false;
    cpuMax.remove_prefix(std::size_t(end - cpuMax.data()));
    return true;
  };
  long long quota = 0;
  long long period = 0;
  if (!number(quota) || !number(period) || quota <= 0 || period <= 0)
    return 0; // "max", damaged or empty text: no quota
  while (!cpuMax.empty() && (cpuMax.front() == ' ' || cpuMax.front() == '\n'))
    cpuMax.remove_prefix(1);
  if (!cpuMax.empty())
    return 0;
  const long long cpus = quota / period + (quota % period != 0 ? 1 : 0);
  return int(std::min<long long>(cpus, 1 << 16));
}

static std::string fileText(const std::string& path) {
  std::ifstream file(path);
  std::ostringstream text;
  text << file.rdbuf();
  return file ? text.str() : std::string();
}

/// The smallest quota set on this process's cgroup v2 group or any group
/// above it, in CPUs; 0 when none is.
static int cgroupQuotaCpus() {
  std::string group;
  std::istringstream lines(fileText("/proc/self/cgroup"));
  for (std::string line; std::getline(lines, line);)
    if (line.rfind("0::", 0) == 0)
      group = line.substr(3);
  if (group.empty() || group.front() != '/')
    return 0;
  int smallest = 0;
  for (;;) {
    const std::string dir = group == "/" ? "" : group;
    const int cpus = RowBandPool::cpusOfQuota(fileText("/sys/fs/cgroup" + dir + "/cpu.max"));
    if (cpus > 0)
      smallest = smallest == 0 ? cpus : std::min(smallest, cpus);
    if (group == "/")
      break;
    const std::size_t slash = group.rfind('/');
    group = slash == 0 ? "/" : group.substr(0, slash);
  }
  return smallest;
}

int RowBandPool::usableCpuCount() {
  int cpus = std::max(1, int(std::thread::hardware_concurrency()));
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0)
    cpus = std::max(1, CPU_COUNT(&set));
  const int quota = cgroupQuotaCpus();
  if (quota > 0)
    cpus = std::min(cpus, quota);
  return cpus;
}

} // namespace velmora
