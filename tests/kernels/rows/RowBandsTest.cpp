/*
 * Checks how rows are split into bands and how the pool runs them. The split tests record the
 * ranges handed to the callbacks and compare them with worked-out cases, since results must not
 * depend on which thread ran a band. The pool tests then cover nested and concurrent calls,
 * exceptions, and use in a forked child. The last ones check how many CPUs the pool counts on,
 * from quota text, the machine and the thread's affinity. Callbacks may run at the same time, so
 * they share data only through a lock, atomics or a slot per band.
 */
#include "kernels/rows/RowBands.h"
#include "kernels/rows/RowBandPool.h"

#include <gtest/gtest.h>

#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

using namespace velmora;

using Range = std::pair<std::size_t, std::size_t>;

// Bands can finish in any order and on several threads, so the list is filled under a lock and
// sorted before it is returned. Sorting by first row restores band order.
static std::vector<Range> bandsOf(std::size_t rows) {
  std::mutex mutex;
  std::vector<Range> ranges;
  forEachRowBand(rows, [&](std::size_t first, std::size_t end) {
    std::lock_guard lock(mutex);
    ranges.emplace_back(first, end);
  });
  std::sort(ranges.begin(), ranges.end());
  return ranges;
}

// From 64 rows on, the band height is rows / 32 rounded up. For 65 rows that is 3: 21 full bands
// cover 63 rows, the 22nd takes the last 2, and the other ten are empty. For 1000 rows it is 32,
// and the last band gets 8.
TEST(RowBandsTest, StandardRule) {
  struct Case {
    const char* name;
    std::size_t rows;
    std::size_t bodies;      // bands that run (empty ones are skipped)
    std::size_t rowsPerBand; // of every band but the last that runs
  } cases[] = {
      {"no rows", 0, 0, 0},
      {"one row", 1, 1, 1},
      {"63 rows: one band", 63, 1, 63},
      {"64 rows: 32 bands of 2", 64, 32, 2},
      {"65 rows: bands of 3, 22 to 31 empty", 65, 22, 3},
      {"1000 rows", 1000, 32, 32},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto ranges = bandsOf(c.rows);
    ASSERT_EQ(ranges.size(), c.bodies);
    std::size_t next = 0;
    for (std::size_t k = 0; k < ranges.size(); ++k) {
      // Each band must start where the one before ended; with the final check against the row
      // count, this rules out gaps and overlaps.
      EXPECT_EQ(ranges[k].first, next);
      EXPECT_LT(ranges[k].first, ranges[k].second);
      if (k + 1 < ranges.size()) {
        EXPECT_EQ(ranges[k].second - ranges[k].first, c.rowsPerBand);
      }
      next = ranges[k].second;
    }
    EXPECT_EQ(next, c.rows);
  }
  const auto ranges65 = bandsOf(65);
  EXPECT_EQ(ranges65[20], Range(60, 63));
  EXPECT_EQ(ranges65[21], Range(63, 65));
}

TEST(RowBandsTest, FixedBandCountCallsEveryBandIncludingEmptyOnes) {
  struct Case {
    const char* name;
    std::size_t rows;
    int bands;
    int nonEmpty;
  } cases[] = {
      {"no rows", 0, 32, 0},
      {"fewer rows than bands", 5, 32, 5},
      {"16 bands", 100, 16, 15},
      {"65 rows", 65, 32, 22},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The value 99 marks a slot no callback has written. In the cases of 0, 5 and 65 rows a band
    // left out keeps it and fails the check that its end lies within the rows.
    std::vector<Range> bandRanges(std::size_t(c.bands), Range(99, 99));
    std::vector<std::atomic<int>> rowVisits(c.rows);
    forEachBand(c.rows, c.bands, [&](int band, std::size_t first, std::size_t end) {
      // Each band writes only its own slot, so no lock is needed. The row counters are atomic so
      // that a row wrongly given to two bands is still counted correctly.
      bandRanges[std::size_t(band)] = {first, end};
      for (std::size_t y = first; y < end; ++y)
        ++rowVisits[y];
    });
    int nonEmpty = 0;
    for (const auto& [first, end] : bandRanges) {
      EXPECT_LE(first, end);
      EXPECT_LE(end, c.rows);
      nonEmpty += first < end;
    }
    EXPECT_EQ(nonEmpty, c.nonEmpty);
    for (const auto& visits : rowVisits)
      EXPECT_EQ(visits.load(), 1);
  }
}

// forEachBand itself, run on pools of several sizes: the same bands, every
// row once, and per-band slots added in band order give bit-identical totals
// whatever the number of threads that ran the bands.
TEST(RowBandsTest, FixedBandsDoNotDependOnThreadCount) {
  // 10007 rows do not divide evenly: bands are 313 rows high, 31 of them reach row 9703 and the
  // last gets 304.
  std::vector<float> values(10'007);
  for (std::size_t i = 0; i < values.size(); ++i)
    values[i] = 1.0f / float(i + 1) + float(i % 7) * 1e-3f;
  constexpr int bands = 32;
  struct Run {
    std::vector<Range> ranges;
    double total = 0;
  };
  auto run = [&](RowBandPool& pool) {
    Run result;
    result.ranges.assign(bands, Range(99, 99));
    std::vector<float> bandSums(bands, -1.0f);
    std::vector<std::atomic<int>> rowVisits(values.size());
    forEachBand(pool, values.size(), bands, [&](int band, std::size_t first, std::size_t end) {
      result.ranges[std::size_t(band)] = {first, end};
      float sum = 0;
      for (std::size_t i = first; i < end; ++i) {
        sum += values[i];
        ++rowVisits[i];
      }
      bandSums[std::size_t(band)] = sum;
    });
    // Float addition rounds, so its order matters. Adding the slots here, after all bands are done
    // and in band order, gives the same total however the threads interleaved, which is why totals
    // are compared exactly below.
    for (float slot : bandSums)
      result.total += slot;
    for (const auto& visits : rowVisits)
      EXPECT_EQ(visits.load(), 1);
    return result;
  };
  // With no workers the calling thread has to run the bands itself, which makes this the reference
  // run.
  RowBandPool serial(0);
  const Run expected = run(serial);
  EXPECT_EQ(expected.ranges.front(), Range(0, 313));
  EXPECT_EQ(expected.ranges.back(), Range(9703, 10007));
  for (int workers : {1, 3, 7, 16}) {
    SCOPED_TRACE(workers);
    RowBandPool pool(workers);
    EXPECT_EQ(pool.workerCount(), workers);
    const Run result = run(pool);
    EXPECT_EQ(result.ranges, expected.ranges);
    EXPECT_EQ(result.total, expected.total);
  }
}

// 64 inner rows are enough to be split into 32 bands, so inner calls hand out work while outer
// bands are still running. A pool in which every thread merely waited for others would hang here.
// The expected sum is 6 × 20 × 128 × 64 = 983,040 rows.
TEST(RowBandsTest, NestedCallsAndManyCallersFinish) {
  constexpr int callers = 6;
  std::atomic<long> rowsSeen{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < callers; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 20; ++i) {
        forEachRowBand(128, [&](std::size_t first, std::size_t end) {
          for (std::size_t y = first; y < end; ++y) {
            // A kernel that calls another kernel from inside its band.
            forEachRowBand(64, [&](std::size_t a, std::size_t b) { rowsSeen += long(b - a); });
          }
        });
      }
    });
  }
  for (auto& thread : threads)
    thread.join();
  EXPECT_EQ(rowsSeen.load(), long(callers) * 20 * 128 * 64);
}

TEST(RowBandsTest, BandErrorsAreJoined) {
  for (int workers : {0, 4}) {
    SCOPED_TRACE(workers);
    RowBandPool pool(workers);
    std::atomic<int> ran{0};
    try {
      pool.run(32, [&](int k) {
        ++ran;
        if (k == 9 || k == 5)
          throw std::runtime_error("band " + std::to_string(k));
      });
      ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error& error) {
      // The error of the lowest failing band is the one that comes out, whichever was thrown
      // first, and a throw must not stop the other bands: all 32 still run.
      EXPECT_STREQ(error.what(), "band 5");
    }
    EXPECT_EQ(ran.load(), 32);
  }
}

TEST(RowBandsTest, AForkedChildRunsItsTasksItself) {
  RowBandPool pool(3);
  std::atomic<int> ran{0};
  // The workers have waited on the pool and wait there again when the child is made.
  for (int i = 0; i < 50; ++i)
    pool.run(8, [&](int) { ++ran; });
  // Only the forking thread exists in the child; the pool's workers do not. The child must
  // therefore run all 50 × 8 = 400 tasks on its own thread, which is also why a plain int can
  // count them. It leaves through _exit, so it never returns into the test framework.
  const pid_t child = ::fork();
  if (child == 0) {
    ::alarm(20); // a child stuck on the parent's workers ends instead of hanging the run
    const std::thread::id caller = std::this_thread::get_id();
    int onCaller = 0;
    for (int i = 0; i < 50; ++i)
      pool.run(8, [&](int) { onCaller += std::this_thread::get_id() == caller ? 1 : 0; });
    ::_exit(onCaller == 400 ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "wait status " << status;
  EXPECT_EQ(ran.load(), 400);
}

// Quota divided by period, rounded up: 150000 / 100000 = 1.5 gives 2 and 0.5 gives 1. Zero stands
// for no usable limit, which covers "max", malformed text, values that are not positive and a
// number too large for 64 bits.
TEST(RowBandsTest, CgroupQuotaText) {
  struct Case {
    const char* text;
    int cpus;
  } cases[] = {
      {"max 100000\n", 0},    {"200000 100000\n", 2},
      {"150000 100000", 2},   {"50000 100000\n", 1},
      {"100000 100000", 1},   {"", 0},
      {"garbage", 0},         {"0 100000", 0},
      {"-5 100000", 0},       {"100000 0", 0},
      {"100000", 0},          {"100000 100000 7", 0},
      {"800000 100000\n", 8}, {"99999999999999999999 1", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(RowBandPool::cpusOfQuota(c.text), c.cpus);
  }
}

TEST(RowBandsTest, SharedPoolFitsTheUsableCpus) {
  const int cpus = RowBandPool::usableCpuCount();
  EXPECT_GE(cpus, 1);
  EXPECT_LE(cpus, std::max(1, int(std::thread::hardware_concurrency())));
  // One worker fewer than CPUs, because the calling thread runs bands too.
  EXPECT_EQ(RowBandPool::shared().workerCount(), cpus - 1);
}

TEST(RowBandsTest, AffinityLimitsTheUsableCpus) {
  cpu_set_t original;
  ASSERT_EQ(sched_getaffinity(0, sizeof original, &original), 0);
  int first = 0;
  // CPU 0 may be outside the allowed set, so the test pins itself to the first CPU it is permitted
  // to use.
  while (!CPU_ISSET(first, &original))
    ++first;
  cpu_set_t one;
  CPU_ZERO(&one);
  CPU_SET(first, &one);
  ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
  const int cpus = RowBandPool::usableCpuCount();
  // The old affinity is restored before the check, so the thread is not left pinned for later
  // tests.
  sched_setaffinity(0, sizeof original, &original);
  EXPECT_EQ(cpus, 1);
}
