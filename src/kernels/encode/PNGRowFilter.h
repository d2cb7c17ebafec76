// PNGRowFilter: the per-row filter choice and filtering of PNG image data.
#pragma once

#include <cstddef>
#include <cstdint>

namespace velmora {

/// The five PNG filter types, by their filter-type byte.
enum class PNGFilter : std::uint8_t { none = 0, sub = 1, up = 2, average = 3, paeth = 4 };

/// Bytes of scratch memory `filterPNGRow` needs for a row of `rowBytes` bytes.
constexpr std::size_t pngRowFilterScratchBytes(std::size_t rowBytes) {
  return 4 * rowBytes;
}

/// Filters one row of PNG image data the way libpng's default heuristic does:
/// every filter type is tried, each result's bytes are read as signed values,
/// and the first type (in the order none, sub, up, average, Paeth) whose sum
/// of absolute values is smallest wins. `row` and `previous` are raw rows of
/// `rowBytes` bytes; `previous` is null for the first row (which then counts
/// as all zero). Writes the filter-type byte and the filtered row, 1 +
/// `rowBytes` bytes, to `out`, and returns the type. `bytesPerPixel` is the
/// distance, at least 1, to the byte of the same channel in the pixel to the
/// left. `scratch` holds `pngRowFilterScratchBytes(rowBytes)` bytes. Runs on
/// the calling thread; no buffers may overlap.
PNGFilter filterPNGRow(const std::uint8_t* row, const std::uint8_t* previous, std::size_t rowBytes,
                       std::size_t bytesPerPixel, std::uint8_t* scratch, std::uint8_t* out);

} // namespace velmora
