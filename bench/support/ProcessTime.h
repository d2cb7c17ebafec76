// The processor time of the whole process, every thread counted: reported
// beside wall times, since on a shared machine it moves far less.
#pragma once

#include <sys/resource.h>

namespace velmora::bench {

/// User and system seconds the process has used so far, all threads together.
inline double processCpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         1e-6 * double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec);
}

} // namespace velmora::bench
