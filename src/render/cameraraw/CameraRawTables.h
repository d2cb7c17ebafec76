// CameraRawTables: the develop filter's colour tables and shadow tables,
// read once per process from the application's resources, and the
// brightness statistics by which two table grids are indexed.
#pragma once

#include <QByteArrayView>
#include <QImage>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace velmora::CameraRawTables {

/// Colour tables: 763 tables of a 17³ lattice of RGB bytes, red slowest.
inline constexpr int latticeSize = 17;
inline constexpr int tableCount = 763;
inline constexpr std::size_t tableBytes = 17 * 17 * 17 * 3;
inline constexpr std::size_t tablesBytes = tableBytes * tableCount;

/// The shadows model: two blocks (small and large pictures) of one table
/// per amount, each 3 planes of rows × columns floats.
struct ShadowTables {
  double sizeThreshold = 0;
  std::vector<double> amounts;
  std::vector<std::vector<std::vector<float>>> blocks;
  int columns = 0;
  int rows = 0;
  float localOffset = 0;
  float localScale = 1;
  float sceneOffset = 0;
  float sceneScale = 1;

  /// The table for `amount`, interpolated between the amounts of the file
  /// and an implied all-zero table at amount 0, from block 1 when `large`.
  std::vector<float> shadowsTable(bool large, double amount) const;
};

/// Brightness statistics of a picture, each 0 … 255 (sRGB-encoded means of
/// the brightest linear channel, the luminance and the geometric mean of
/// the brightest channel).
struct Brightness {
  double brightest = 128;
  double luminance = 128;
  double logBrightest = 128;

  friend bool operator==(const Brightness&, const Brightness&) = default;
};

/// The decoded colour tables of a "CRT3" file, or none when the file is
/// refused: shorter than 11 bytes, another magic, a lattice other than 17,
/// a count other than 763, a delta scale of 0, or a payload that does not
/// decompress to exactly 763 tables (never more than one byte beyond them
/// is inflated).
std::optional<std::vector<std::uint8_t>> decodeColorTables(QByteArrayView file);
/// The shadow tables of a "CRS2" file, or none when it is refused: 34
/// bytes or shorter, another magic, a version other than 2, fewer than one
/// amount, negative rows or columns, planes other than 3, a length other
/// than the header's sizes give, an amount of 0 or two equal amounts, an
/// axis scale of 0, or a number that is not finite.
std::optional<ShadowTables> decodeShadowTables(QByteArrayView file);

/// The shipped tables, loaded on first use (once per process, safe under
/// concurrent first use) and kept; nullptr / none when they could not be
/// loaded, which stays so for the whole run.
const std::uint8_t* tables();
const ShadowTables* shadows();
/// Starts loading both on the worker pool when they are not loaded yet.
void warmUp();

/// The brightness of an image (any format; drawn into 8-bit premultiplied
/// sRGB first); 127.5 each for a fully transparent one, 128 each when no
/// bitmap can be made.
Brightness brightness(const QImage& image);
/// The same over 8-bit premultiplied RGBA pixels.
Brightness brightness(const std::uint8_t* pixels, int width, int height, std::size_t rowBytes);

} // namespace velmora::CameraRawTables
