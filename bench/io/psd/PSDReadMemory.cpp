// Reads one Photoshop file mapped from disk and prints the bytes of memory
// the process gained at its peak while reading it (the benchmark's helper).
#include "io/psd/PSDReader.h"
#include "model/pixels/DocumentPixelBudget.h"

#include <QFile>

#include <cstdio>

#include <sys/resource.h>

static long long peakResidentBytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<long long>(usage.ru_maxrss) * 1024;
}

int main(int argc, char** argv) {
  if (argc != 2)
    return 2;
  QFile file(QString::fromLocal8Bit(argv[1]));
  if (!file.open(QIODevice::ReadOnly))
    return 1;
  const uchar* mapped = file.map(0, file.size());
  if (!mapped)
    return 1;
  const long long before = peakResidentBytes();
  try {
    const velmora::PSDDocument document =
        velmora::PSDReader::read(QByteArrayView(reinterpret_cast<const char*>(mapped), file.size()),
                                 velmora::largestDocumentPixelBudget);
    std::printf("%lld\n", peakResidentBytes() - before);
    return document.layers.empty() ? 1 : 0;
  } catch (const std::exception& error) {
    std::fprintf(stderr, "%s\n", error.what());
    return 1;
  }
}
