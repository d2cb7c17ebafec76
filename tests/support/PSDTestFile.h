// PSDTestFile: small Photoshop files (PSD and PSB) built byte by byte in code.
#pragma once

#include <QByteArray>

#include <cstdint>
#include <optional>
#include <vector>

namespace velmora::testing {

/// One channel of a layer record: its id and its stored bytes (the 2-byte
/// compression followed by the data). `declaredLength` replaces the stored
/// length in the channel list when set (≥ 0).
struct PSDTestChannel {
  int id = 0;
  QByteArray stored;
  std::int64_t declaredLength = -1;
};

/// One additional-layer-information block.
struct PSDTestBlock {
  QByteArray key;
  QByteArray data;
  QByteArray signature = "8BIM";
  /// Write the length in 8 bytes (forced for "8B64").
  bool wideLength = false;
};

/// One layer record. `maskData` is the whole layer mask data (empty: none).
struct PSDTestLayer {
  std::int32_t top = 0, left = 0, bottom = 0, right = 0;
  std::vector<PSDTestChannel> channels;
  QByteArray blendKey = "norm";
  std::uint8_t opacity = 255;
  std::uint8_t clipping = 0;
  std::uint8_t flags = 0;
  QByteArray maskData;
  QByteArray name;
  std::vector<PSDTestBlock> blocks;
};

/// Offsets of the section boundaries of a built file, in file order.
struct PSDTestLayout {
  std::vector<std::int64_t> boundaries;
};

/// A whole file. PSB (version 2) files get 8-byte section, layer-info and
/// channel lengths and 4-byte PackBits row counts where the builder writes them.
struct PSDTestFile {
  int version = 1;
  std::uint32_t width = 4;
  std::uint32_t height = 4;
  std::uint16_t depth = 8;
  std::uint16_t colorMode = 3;
  QByteArray colorModeData;
  /// The image resource blocks, as written by psdResource.
  QByteArray resources;
  /// Whether the layer and mask section holds layer records at all.
  bool hasLayers = true;
  /// Write the layer count negative (as files with a merged transparency do).
  bool negativeCount = false;
  std::vector<PSDTestLayer> layers;
  /// The merged image after its compression field, written raw (compression
  /// 0) as given, whatever its size (never read by the program). Unset: a
  /// whole white merged image of the header's channels, PackBits with row
  /// counts of 2 bytes (4 in PSB), as other readers expect to find it.
  std::optional<QByteArray> imageData;

  bool isPSB() const { return version == 2; }
  QByteArray bytes(PSDTestLayout* layout = nullptr) const;
};

/// An image resource block "8BIM", id, empty name, data (padded to even).
QByteArray psdResource(std::uint16_t id, const QByteArray& data);
/// A resolution resource holding `pixelsPerInch` in 16.16 fixed point.
QByteArray psdResolutionResource(double pixelsPerInch);

/// A raw channel: compression 0 and the bytes.
PSDTestChannel rawChannel(int id, const QByteArray& pixels);
/// A raw channel of `count` bytes of `value`.
PSDTestChannel solidRawChannel(int id, std::int64_t count, std::uint8_t value);
/// A PackBits channel of `width` × `height` bytes (row by row), compressed
/// with runs and literals, row counts of 2 bytes (4 when `isPSB`).
PSDTestChannel packBitsChannel(int id, const QByteArray& pixels, int width, int height,
                               bool isPSB = false);
/// One row packed with PackBits.
QByteArray packBitsRow(const char* row, int width);

/// Mask data of 20 bytes: rectangle, default colour, flags, 2 bytes padding.
QByteArray psdMaskData(std::int32_t top, std::int32_t left, std::int32_t bottom, std::int32_t right,
                       std::uint8_t defaultColor, std::uint8_t flags);

/// A "luni" block's data, as any Unicode string of a descriptor: the count
/// and the UTF-16 code units.
QByteArray psdUnicodeName(const QString& name);

/// A descriptor key: its length then its bytes, or a zero length then four
/// characters in the short form.
QByteArray psdDescriptorKey(const QByteArray& text, bool shortForm = false);

/// A descriptor double: the eight big-endian bytes of `value`.
QByteArray psdDescriptorDouble(double value);

/// Big-endian numbers appended to `bytes`.
void putBE16(QByteArray& bytes, std::uint16_t value);
void putBE32(QByteArray& bytes, std::uint32_t value);
void putBE64(QByteArray& bytes, std::uint64_t value);

} // namespace velmora::testing
