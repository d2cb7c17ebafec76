#pragma once

// How far this process's resident memory rises above where it stood when the
// measurement began. The kernel's peak is reset at the start, so an earlier
// test that peaked higher cannot hide the growth.

#include <cstdint>
#include <fstream>
#include <string>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

namespace velmora::testing {

class PeakResidentGrowth {
public:
  PeakResidentGrowth() {
    // Writing 5 sets the peak resident size (VmHWM) to the present one.
    const int fd = ::open("/proc/self/clear_refs", O_WRONLY | O_CLOEXEC);
    resets_ = fd >= 0 && ::write(fd, "5", 1) == 1;
    if (fd >= 0)
      ::close(fd);
    baseline_ = resets_ ? statusBytes("VmRSS:") : lifetimePeak();
  }

  /// The peak since the start less the resident size at the start. Where the
  /// kernel cannot reset its peak, only growth past the process's earlier
  /// peak shows.
  std::int64_t bytes() const {
    return (resets_ ? statusBytes("VmHWM:") : lifetimePeak()) - baseline_;
  }

private:
  static std::int64_t statusBytes(const std::string& key) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
      if (line.compare(0, key.size(), key) == 0)
        return std::stoll(line.substr(key.size())) * 1024;
    }
    return 0;
  }

  static std::int64_t lifetimePeak() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return std::int64_t(usage.ru_maxrss) * 1024;
  }

  bool resets_ = false;
  std::int64_t baseline_ = 0;
};

} // namespace velmora::testing
