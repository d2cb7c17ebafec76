// ExifOrientation: reading the orientation tag out of EXIF metadata.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

namespace velmora {

/// The orientation (tag 0x0112 of the first image directory) of EXIF data
/// laid out as a TIFF stream: a byte-order mark ("II" or "MM"), 42 and the
/// offset of the first directory. An "Exif\0\0" prefix, as JPEG's APP1
/// segment carries it, is skipped. None when the data is damaged, holds no
/// orientation, or holds a value outside 1 … 8. Every offset is checked
/// against `size`; nothing is read outside the data.
std::optional<int> exifOrientation(const std::uint8_t* data, std::size_t size);

} // namespace velmora
