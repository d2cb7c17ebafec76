// Reads one Photoshop file mapped from disk and prints the bytes of memory
// the process's resident set grew by at its peak while reading it (the
// benchmark's helper). The mapped file's pages count once the reader touches
// them, as they do for a caller that maps the file.
//
// `velmora_psd_read_memory --touch MB` instead allocates and writes MB
// megabytes the same way and prints the growth it measured: the benchmark's
// check that the measurement sees what a process really uses.
//
// The peak is the kernel's high-water mark (VmHWM), reset to the current
// resident size just before the read by writing 5 to /proc/self/clear_refs;
// the growth is that peak less the resident size (VmRSS) at the reset.
#include "io/psd/PSDReader.h"
#include "model/pixels/DocumentPixelBudget.h"

#include <QFile>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace {

/// A field of /proc/self/status in bytes ("VmRSS", "VmHWM").
std::optional<long long> statusBytes(const char* field) {
  std::ifstream status("/proc/self/status");
  const std::string prefix = std::string(field) + ':';
  for (std::string line; std::getline(status, line);)
    if (line.compare(0, prefix.size(), prefix) == 0)
      return std::atoll(line.c_str() + prefix.size()) * 1024;
  return std::nullopt;
}

/// Resets the peak resident size to the current one and returns the current
/// one; none when the kernel does not allow the reset.
std::optional<long long> resetPeak() {
  {
    std::ofstream clear("/proc/self/clear_refs");
    if (!(clear << "5" << std::flush))
      return std::nullopt;
  }
  const std::optional<long long> rss = statusBytes("VmRSS");
  const std::optional<long long> hwm = statusBytes("VmHWM");
  // After a working reset the peak is the current size (give or take the
  // pages the two reads themselves touched).
  if (!rss || !hwm || *hwm > *rss + (1 << 20))
    return std::nullopt;
  return rss;
}

int report(long long baseline) {
  const std::optional<long long> peak = statusBytes("VmHWM");
  if (!peak)
    return 1;
  std::printf("%lld\n", *peak - baseline);
  return 0;
}

} // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "--touch") == 0) {
    const std::size_t bytes = std::size_t(std::atoll(argv[2])) << 20;
    const std::optional<long long> baseline = resetPeak();
    if (!baseline) {
      std::fprintf(stderr, "the peak resident size cannot be reset\n");
      return 1;
    }
    std::vector<char> block(bytes, '\1');
    const volatile char* touched = block.data();
    if (bytes == 0 || touched[bytes / 2] != '\1')
      return 1;
    return report(*baseline);
  }
  if (argc != 2)
    return 2;
  QFile file(QString::fromLocal8Bit(argv[1]));
  if (!file.open(QIODevice::ReadOnly))
    return 1;
  const uchar* mapped = file.map(0, file.size());
  if (!mapped)
    return 1;
  const std::optional<long long> baseline = resetPeak();
  if (!baseline) {
    std::fprintf(stderr, "the peak resident size cannot be reset\n");
    return 1;
  }
  try {
    const velmora::PSDDocument document =
        velmora::PSDReader::read(QByteArrayView(reinterpret_cast<const char*>(mapped), file.size()),
                                 velmora::largestDocumentPixelBudget);
    if (document.layers.empty())
      return 1;
    return report(*baseline);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "%s\n", error.what());
    return 1;
  }
}
