#include "io/decoders/RowPipeline.h"

#include "kernels/rows/RowBandPool.h"
#include "model/pixels/BitmapMemory.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cassert>
#include <condition_variable>
#include <cstdint>
#include <mutex>

#ifndef MADV_POPULATE_WRITE
#define MADV_POPULATE_WRITE 23
#endif

namespace velmora {

namespace {

/// Pages are mapped a few huge pages a piece, so each piece is worth handing out.
constexpr std::size_t mappingBytes = std::size_t(8) << 20;

/// How far past the decoded rows pages are mapped.
constexpr std::size_t aheadBytes = std::size_t(64) << 20;

struct Pipeline {
  std::mutex mutex;
  std::condition_variable changed;
  int finalRows = 0;
  bool decodeEnded = false;
  int running = 0;
  int nextMapping = 0;
};

} // namespace

void decodeInPipeline(QImage& bitmap, const std::function<void(const FinalRows&)>& decode,
                      RowFollower* follower) {
  const std::size_t bytes = std::size_t(bitmap.sizeInBytes());
  const auto start = reinterpret_cast<std::uintptr_t>(writablePixels(bitmap));
  const auto pageBytes = std::uintptr_t(::sysconf(_SC_PAGESIZE));
  const int mappings =
      bytes >= 2 * mappingBytes ? int((bytes + mappingBytes - 1) / mappingBytes) : 0;
  if (follower)
    follower->begin(bitmap.constBits(), std::size_t(bitmap.bytesPerLine()));
  Pipeline pipeline;
  // Mapping keeps at most this far ahead of the rows decoded, so a file
  // whose data ends early maps little more than the rows it really holds.
  const std::size_t rowBytes = std::size_t(bitmap.bytesPerLine());
  const auto mappable = [&](int k) {
    return std::size_t(k) * mappingBytes <= std::size_t(pipeline.finalRows) * rowBytes + aheadBytes;
  };
  const auto help = [&] {
    std::unique_lock lock(pipeline.mutex);
    for (;;) {
      // Pages first, while the decode may still reach them; past its end
      // they are all mapped.
      const bool mappingLeft = !pipeline.decodeEnded && pipeline.nextMapping < mappings;
      if (mappingLeft && mappable(pipeline.nextMapping)) {
        const int k = pipeline.nextMapping++;
        lock.unlock();
        const std::uintptr_t from =
            (start + std::uintptr_t(k) * mappingBytes) / pageBytes * pageBytes;
        const std::uintptr_t to =
            std::min(start + bytes, start + std::uintptr_t(k + 1) * mappingBytes);
        // Populating for writing maps pages without changing their content;
        // a kernel without it refuses, and the decode maps them itself.
        ::madvise(reinterpret_cast<void*>(from), to - from, MADV_POPULATE_WRITE);
        lock.lock();
        continue;
      }
      if (follower && !follower->exhausted()) {
        if (const int piece = follower->claim(pipeline.finalRows); piece >= 0) {
          ++pipeline.running;
          lock.unlock();
          follower->run(piece);
          lock.lock();
          follower->finish(piece);
          --pipeline.running;
          pipeline.changed.notify_all();
          continue;
        }
        // Nothing can make more pieces claimable: the rows the rest read
        // were never finished.
        if (pipeline.decodeEnded && pipeline.running == 0)
          return;
      } else if (!mappingLeft) {
        return;
      }
      // Waits for more final rows (which let mapping go further and pieces
      // run), a piece's end, or the decode's.
      pipeline.changed.wait(lock);
    }
  };
  const FinalRows rowsFinal = [&](int rows) {
    {
      std::lock_guard lock(pipeline.mutex);
      pipeline.finalRows = std::max(pipeline.finalRows, rows);
    }
    pipeline.changed.notify_all();
  };
  RowBandPool& pool = RowBandPool::shared();
  // Task 0 decodes; tasks are handed out in order, so it starts first and
  // the others help while it runs (or, inline, after it).
  pool.run(1 + std::max(pool.workerCount(), 1), [&](int task) {
    if (task > 0)
      return help();
    struct Ended {
      Pipeline& pipeline;
      ~Ended() {
        {
          std::lock_guard lock(pipeline.mutex);
          pipeline.decodeEnded = true;
        }
        pipeline.changed.notify_all();
      }
    } ended{pipeline};
    decode(rowsFinal);
  });
}

} // namespace velmora
