/*
 * Walks one directory of 12-byte entries until the first orientation entry, which alone decides
 * the result. The byte-order mark sets how TiffReader assembles each later number. Its reads check
 * nothing themselves, so offsets taken from the data go through has() first.
 */
#include "io/decoders/ExifOrientation.h"

#include <cstring>

namespace velmora {

namespace {

struct TiffReader {
  const std::uint8_t* data;
  std::size_t size;
  bool bigEndian;

  // Subtracting after the first test avoids the wraparound that offset + count could suffer.
  bool has(std::size_t offset, std::size_t count) const {
    return offset <= size && count <= size - offset;
  }
  std::uint16_t u16(std::size_t at) const {
    return bigEndian ? std::uint16_t(data[at] << 8 | data[at + 1])
                     : std::uint16_t(data[at + 1] << 8 | data[at]);
  }
  std::uint32_t u32(std::size_t at) const {
    return bigEndian ? std::uint32_t(u16(at)) << 16 | u16(at + 2)
                     : std::uint32_t(u16(at + 2)) << 16 | u16(at);
  }
};

} // namespace

std::optional<int> exifOrientation(const std::uint8_t* data, std::size_t size) {
  if (!data)
    return std::nullopt;
  if (size >= 6 && std::memcmp(data, "Exif\0\0", 6) == 0) {
    data += 6;
    size -= 6;
  }
  // Eight bytes cover the mark, the 42 and the directory offset, so those reads need no has().
  if (size < 8)
    return std::nullopt;
  TiffReader tiff{data, size, false};
  if (std::memcmp(data, "MM", 2) == 0)
    tiff.bigEndian = true;
  else if (std::memcmp(data, "II", 2) != 0)
    return std::nullopt;
  if (tiff.u16(2) != 42)
    return std::nullopt;
  const std::size_t directory = tiff.u32(4);
  if (!tiff.has(directory, 2))
    return std::nullopt;
  const std::size_t entries = tiff.u16(directory);
  for (std::size_t i = 0; i < entries; ++i) {
    const std::size_t entry = directory + 2 + i * 12;
    if (!tiff.has(entry, 12))
      return std::nullopt;
    if (tiff.u16(entry) != 0x0112)
      continue;
    // A SHORT sits in the value field's first two bytes: big-endian 00 06 00 00 is 6 through u16
    // but 393216 through u32.
    const std::uint16_t type = tiff.u16(entry + 2);
    // SHORT is the tag's type; a LONG is read too, as some writers store one.
    const std::uint32_t value = type == 3   ? tiff.u16(entry + 8)
                                : type == 4 ? tiff.u32(entry + 8)
                                            : 0;
    if (value < 1 || value > 8)
      return std::nullopt;
    return int(value);
  }
  return std::nullopt;
}

} // namespace velmora
