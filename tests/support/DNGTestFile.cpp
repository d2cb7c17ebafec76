/*
 * Writes a one-strip Bayer DNG through libtiff, and can afterwards damage such a file so that its
 * pixels run past the end. Writing sets the tags first, then asks the value callback for each
 * pixel, row by row. The truncation works on the raw bytes instead: it finds the strip's entries
 * in the directory and moves the strip's offset.
 */
#include "DNGTestFile.h"

#include <QFile>

#include <tiffio.h>

#include <cstring>
#include <vector>

std::array<float, 9> DNGTestFile::linearSRGBCamera() {
  // The inverse of LibRaw's linear sRGB to XYZ matrix.
  const double m[3][3] = {{0.412453, 0.357580, 0.180423},
                          {0.212671, 0.715160, 0.072169},
                          {0.019334, 0.119193, 0.950227}};
  const double det = m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
                     m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
                     m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
  std::array<float, 9> inverse{};
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) {
      // Cyclic indexes give each cofactor its sign, and taking rows from c and columns from r
      // transposes the result, as an inverse needs. For r = 0, c = 1 this is m[2][1] * m[0][2] -
      // m[2][2] * m[0][1], over det.
      const int r1 = (c + 1) % 3, r2 = (c + 2) % 3, c1 = (r + 1) % 3, c2 = (r + 2) % 3;
      inverse[r * 3 + c] = float((m[r1][c1] * m[r2][c2] - m[r1][c2] * m[r2][c1]) / det);
    }
  return inverse;
}

bool DNGTestFile::write(const QString& path) const {
  TIFF* tif = TIFFOpen(path.toLocal8Bit().constData(), "w");
  if (!tif)
    return false;
  const std::uint8_t version[4] = {1, 4, 0, 0};
  const std::uint16_t patternDim[2] = {2, 2};
  const std::uint8_t pattern[4] = {0, 1, 1, 2};
  const float black[1] = {0};
  const std::uint32_t white[1] = {whiteLevel};
  TIFFSetField(tif, TIFFTAG_SUBFILETYPE, 0);
  TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, std::uint32_t(width));
  TIFFSetField(tif, TIFFTAG_IMAGELENGTH, std::uint32_t(height));
  TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 16);
  TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
  TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
  TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_CFA);
  TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(tif, TIFFTAG_ORIENTATION, orientation);
  // All rows go in one strip, the layout truncateDNGStrip needs.
  TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, std::uint32_t(height));
  TIFFSetField(tif, TIFFTAG_MAKE, "Velmora");
  TIFFSetField(tif, TIFFTAG_MODEL, "Test Camera");
  TIFFSetField(tif, TIFFTAG_DNGVERSION, version);
  TIFFSetField(tif, TIFFTAG_DNGBACKWARDVERSION, version);
  TIFFSetField(tif, TIFFTAG_UNIQUECAMERAMODEL, "Velmora Test Camera");
  TIFFSetField(tif, TIFFTAG_CFAREPEATPATTERNDIM, patternDim);
  TIFFSetField(tif, TIFFTAG_CFAPATTERN, 4, pattern);
  TIFFSetField(tif, TIFFTAG_BLACKLEVEL, 1, black);
  TIFFSetField(tif, TIFFTAG_WHITELEVEL, 1, white);
  TIFFSetField(tif, TIFFTAG_COLORMATRIX1, 9, colorMatrix.data());
  TIFFSetField(tif, TIFFTAG_CALIBRATIONILLUMINANT1, 21);
  TIFFSetField(tif, TIFFTAG_ASSHOTNEUTRAL, 3, asShotNeutral.data());
  std::vector<std::uint16_t> row(static_cast<std::size_t>(width));
  bool ok = true;
  for (int y = 0; y < height && ok; ++y) {
    // The pattern repeats every 2 by 2 pixels: (3, 2) reads entry 1, green, and (1, 1) entry 3,
    // blue.
    for (int x = 0; x < width; ++x)
      row[std::size_t(x)] = value(x, y, pattern[(y % 2) * 2 + x % 2]);
    ok = TIFFWriteScanline(tif, row.data(), std::uint32_t(y), 0) >= 0;
  }
  TIFFClose(tif);
  return ok;
}

bool truncateDNGStrip(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadWrite))
    return false;
  QByteArray bytes = file.readAll();
  // The casts to uint8 keep a byte above 0x7F from spreading its sign into the high bits.
  const auto u16 = [&](qsizetype at) {
    return std::uint16_t(std::uint8_t(bytes[at]) | std::uint8_t(bytes[at + 1]) << 8);
  };
  const auto u32 = [&](qsizetype at) {
    return std::uint32_t(u16(at)) | std::uint32_t(u16(at + 2)) << 16;
  };
  if (bytes.size() < 8 || bytes[0] != 'I' || bytes[1] != 'I')
    return false;
  const std::uint32_t ifd = u32(4);
  if (ifd + 2 > std::uint32_t(bytes.size()))
    return false;
  const int entries = u16(ifd);
  std::int64_t stripBytes = -1;
  qsizetype offsetField = -1;
  for (int i = 0; i < entries; ++i) {
    const qsizetype entry = ifd + 2 + i * 12;
    if (entry + 12 > bytes.size())
      return false;
    const std::uint16_t tag = u16(entry);
    // An entry with several values holds an offset to them, not the values. Skipping it leaves a
    // file of several strips without both fields, so it is refused below.
    if (u32(entry + 4) != 1)
      continue;
    const std::uint32_t value = u16(entry + 2) == 3 ? u16(entry + 8) : u32(entry + 8);
    if (tag == 279)
      stripBytes = value;
    if (tag == 273)
      offsetField = entry + 8;
  }
  if (stripBytes <= 0 || offsetField < 0)
    return false;
  // A strip of 2048 bytes in a file of 2200 now starts at 1176, so its last 1024 bytes lie past
  // the end.
  const std::uint32_t start = std::uint32_t(bytes.size() - stripBytes / 2);
  for (int k = 0; k < 4; ++k)
    bytes[offsetField + k] = char(start >> (8 * k));
  // readAll left the position at the end; the length is unchanged, so writing from 0 replaces
  // everything.
  file.seek(0);
  return file.write(bytes) == bytes.size();
}
