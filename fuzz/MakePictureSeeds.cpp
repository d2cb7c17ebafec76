// Writes seed inputs for the picture-reader fuzz target that the shared
// corpus of real image files lacks: small camera-raw (DNG) files, upright,
// turned, and cut short.
#include "support/DNGTestFile.h"

#include <QDir>
#include <QString>

#include <cstdio>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: MakePictureSeeds <seed folder>\n");
    return 1;
  }
  const QString folder = QString::fromLocal8Bit(argv[1]) + QStringLiteral("/picture");
  QDir().mkpath(folder);
  DNGTestFile plain;
  plain.value = [](int x, int y, int color) {
    return std::uint16_t(1000 * (color + 1) + x * 97 + y * 31);
  };
  DNGTestFile turned = plain;
  turned.width = 16;
  turned.height = 8;
  turned.orientation = 6;
  turned.asShotNeutral = {0.5f, 1, 0.7f};
  turned.whiteLevel = 4095;
  const QString cut = folder + QStringLiteral("/cut.dng");
  if (!plain.write(folder + QStringLiteral("/plain.dng")) ||
      !turned.write(folder + QStringLiteral("/turned.dng")) || !plain.write(cut) ||
      !truncateDNGStrip(cut)) {
    std::fprintf(stderr, "MakePictureSeeds: a DNG seed could not be written\n");
    return 1;
  }
  return 0;
}
