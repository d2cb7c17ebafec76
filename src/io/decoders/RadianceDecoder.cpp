#include "io/decoders/RadianceDecoder.h"

#include "io/decoders/DecodedPixels.h"
#include "io/import/ImageImportError.h"
#include "kernels/deep/TransferCurves.h"

#include <QList>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <vector>

namespace velmora {

namespace {

struct RadianceHeader {
  /// Scanline count and pixels per scanline, as stored.
  int scanlines = 0;
  int scanlineLength = 0;
  int orientation = 1;
  /// Offset of the first scanline.
  qsizetype pixelsOffset = 0;
};

/// The EXIF orientation of a resolution line's axes: the first axis runs
/// across scanlines, the second along them.
int orientationOf(const QByteArray& first, const QByteArray& second) {
  struct Axes {
    const char* first;
    const char* second;
    int orientation;
  };
  static constexpr Axes table[] = {
      {"-Y", "+X", 1}, {"-Y", "-X", 2}, {"+Y", "-X", 3}, {"+Y", "+X", 4},
      {"+X", "+Y", 8}, {"+X", "-Y", 5}, {"-X", "-Y", 6}, {"-X", "+Y", 7},
  };
  for (const Axes& axes : table)
    if (first == axes.first && second == axes.second)
      return axes.orientation;
  return 0;
}

RadianceHeader readHeader(const QByteArray& data) {
  if (!data.startsWith("#?RADIANCE") && !data.startsWith("#?RGBE"))
    throw ImageImportError::unreadable();
  // The variables end at the first empty line; the resolution line follows.
  constexpr qsizetype headerLimit = 64 * 1024;
  qsizetype position = 0;
  bool sawBlank = false;
  while (position < data.size() && position < headerLimit) {
    const qsizetype end = data.indexOf('\n', position);
    if (end < 0)
      break;
    const QByteArray line = data.mid(position, end - position).trimmed();
    position = end + 1;
    if (!sawBlank) {
      if (line.isEmpty())
        sawBlank = true;
      else if (line.startsWith("FORMAT=") && line != "FORMAT=32-bit_rle_rgbe")
        throw ImageImportError::unreadable();
      continue;
    }
    const QList<QByteArray> fields = line.simplified().split(' ');
    if (fields.size() != 4)
      break;
    bool firstOk = false;
    bool secondOk = false;
    const qlonglong first = fields[1].toLongLong(&firstOk);
    const qlonglong second = fields[3].toLongLong(&secondOk);
    const int orientation = orientationOf(fields[0], fields[2]);
    if (!firstOk || !secondOk || orientation == 0 || first < 1 || second < 1)
      break;
    // A size over the limits is reported as stored, for decode and the
    // caller to refuse as too large.
    const auto side = [](qlonglong value) { return int(std::min<qlonglong>(value, INT_MAX)); };
    return {side(first), side(second), orientation, position};
  }
  throw ImageImportError::unreadable();
}

/// Whether scanlines of `length` pixels may be stored as new-style runs;
/// narrower and wider ones are always flat.
bool runsAllowed(int length) {
  return length >= 8 && length <= 0x7FFF;
}

/// The fewest bytes a scanline of `length` pixels can take: 4 a pixel when
/// flat; as runs, a 4-byte start and 2 bytes for every 127 pixels of each
/// channel.
std::int64_t shortestScanline(int length) {
  const std::int64_t flat = 4 * std::int64_t(length);
  if (!runsAllowed(length))
    return flat;
  return std::min(flat, 4 + 4 * 2 * ((std::int64_t(length) + 126) / 127));
}

/// Reads one scanline of RGBE bytes (R, G, B, E per pixel) from `data` at
/// `position`, flat or in new-style runs. False when the data is damaged.
bool readScanline(const QByteArray& data, qsizetype& position, int length, uint8_t* out,
                  std::vector<uint8_t>& planes) {
  const auto* bytes = reinterpret_cast<const uint8_t*>(data.constData());
  const qsizetype size = data.size();
  const bool runLength = runsAllowed(length) && position + 4 <= size && bytes[position] == 2 &&
                         bytes[position + 1] == 2 && (bytes[position + 2] & 0x80) == 0;
  if (!runLength) {
    const qsizetype count = qsizetype(length) * 4;
    if (count > size - position)
      return false;
    std::copy(bytes + position, bytes + position + count, out);
    position += count;
    return true;
  }
  if ((bytes[position + 2] << 8 | bytes[position + 3]) != length)
    return false;
  position += 4;
  planes.resize(size_t(length) * 4);
  for (int channel = 0; channel < 4; ++channel) {
    uint8_t* plane = planes.data() + size_t(channel) * size_t(length);
    int x = 0;
    while (x < length) {
      if (position >= size)
        return false;
      int count = bytes[position++];
      if (count > 128) {
        count -= 128;
        if (count > length - x || position >= size)
          return false;
        std::fill(plane + x, plane + x + count, bytes[position++]);
      } else {
        if (count == 0 || count > length - x || count > size - position)
          return false;
        std::copy(bytes + position, bytes + position + count, plane + x);
        position += count;
      }
      x += count;
    }
  }
  for (int x = 0; x < length; ++x)
    for (int channel = 0; channel < 4; ++channel)
      out[4 * x + channel] = planes[size_t(channel) * size_t(length) + size_t(x)];
  return true;
}

} // namespace

int RadianceDecoder::imageCount() {
  try {
    readHeader(data_);
    return 1;
  } catch (const ImageImportError&) {
    return 0;
  }
}

ImageProperties RadianceDecoder::properties(int) {
  const RadianceHeader header = readHeader(data_);
  ImageProperties properties;
  properties.pixelWidth = header.scanlineLength;
  properties.pixelHeight = header.scanlines;
  properties.orientation = header.orientation;
  properties.bitsPerComponent = 32;
  properties.floatingPoint = true;
  return properties;
}

QImage RadianceDecoder::decode(int) {
  const RadianceHeader header = readHeader(data_);
  checkDecodeSize(header.scanlineLength, header.scanlines);
  if (std::int64_t(data_.size() - header.pixelsOffset) <
      shortestScanline(header.scanlineLength) * header.scanlines)
    throw ImageImportError::unreadable();
  QImage image =
      makeDecodeBitmap(header.scanlineLength, header.scanlines, QImage::Format_RGBA32FPx4);
  std::vector<uint8_t> rgbe(size_t(header.scanlineLength) * 4);
  std::vector<uint8_t> planes;
  qsizetype position = header.pixelsOffset;
  for (int y = 0; y < header.scanlines; ++y) {
    if (!readScanline(data_, position, header.scanlineLength, rgbe.data(), planes))
      throw ImageImportError::unreadable();
    auto* out = reinterpret_cast<float*>(image.scanLine(y));
    for (int x = 0; x < header.scanlineLength; ++x, out += 4) {
      const uint8_t* pixel = rgbe.data() + 4 * x;
      const float scale = pixel[3] == 0 ? 0.0f : std::ldexp(1.0f, int(pixel[3]) - (128 + 8));
      for (int c = 0; c < 3; ++c)
        out[c] = (float(pixel[c]) + (pixel[3] == 0 ? 0.0f : 0.5f)) * scale;
      out[3] = 1.0f;
    }
  }
  encodeLinearRGBAFloat(reinterpret_cast<float*>(image.bits()), size_t(image.bytesPerLine()),
                        image.width(), image.height(), false);
  return finishDecodedPixels(std::move(image), QByteArray(), false);
}

} // namespace velmora
