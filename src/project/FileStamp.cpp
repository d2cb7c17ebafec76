#include "project/FileStamp.h"

#include <sys/stat.h>
#include <time.h>

namespace velmora {

FileStamp FileStamp::of(const struct stat& status) {
  FileStamp stamp;
  stamp.device = std::uint64_t(status.st_dev);
  stamp.inode = std::uint64_t(status.st_ino);
  stamp.size = std::int64_t(status.st_size);
  stamp.modifiedSeconds = std::int64_t(status.st_mtim.tv_sec);
  stamp.modifiedNanoseconds = std::int64_t(status.st_mtim.tv_nsec);
  stamp.changedSeconds = std::int64_t(status.st_ctim.tv_sec);
  stamp.changedNanoseconds = std::int64_t(status.st_ctim.tv_nsec);
  return stamp;
}

bool FileStamp::take(int fd, FileStamp& stamp, bool& settled) {
  struct stat status {};
  if (::fstat(fd, &status) != 0)
    return false;
  // File times come from the coarse clock; read it after the stamp, so a
  // change made after the stamp is no earlier than this reading.
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME_COARSE, &now);
  stamp = of(status);
  settled = isPast(stamp.changedSeconds, stamp.changedNanoseconds, now.tv_sec, now.tv_nsec);
  return true;
}

bool FileStamp::waitUntilPast(int maxMilliseconds) const {
  for (int waited = 0;; ++waited) {
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME_COARSE, &now);
    if (isPast(changedSeconds, changedNanoseconds, now.tv_sec, now.tv_nsec))
      return true;
    if (waited >= maxMilliseconds)
      return false;
    const timespec millisecond{0, 1'000'000};
    ::nanosleep(&millisecond, nullptr);
  }
}

bool FileStamp::isPast(std::int64_t changedSeconds, std::int64_t changedNanoseconds,
                       std::int64_t nowSeconds, std::int64_t nowNanoseconds) {
  constexpr std::int64_t second = 1'000'000'000;
  std::int64_t step = 1;
  if (changedNanoseconds == 0) {
    step = 2 * second;
  } else {
    while (step < second && changedNanoseconds % (step * 10) == 0)
      step *= 10;
  }
  // In nanoseconds relative to the change time's whole second, which keeps
  // the sums far from overflow.
  const std::int64_t now = (nowSeconds - changedSeconds) * second + nowNanoseconds;
  return now >= changedNanoseconds + step;
}

} // namespace velmora
