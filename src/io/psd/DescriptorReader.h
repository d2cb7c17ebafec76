// DescriptorReader: reads the binary action descriptors stored in Photoshop layer blocks.
#pragma once

#include "io/psd/DescriptorValue.h"

#include <QByteArrayView>
#include <QString>

#include <cstdint>
#include <optional>

namespace velmora {

/// A cursor over one block's bytes (big-endian) and a strict reader of the
/// descriptor format: every count and length is checked against fixed limits
/// and against the bytes left before it is taken, and any problem anywhere
/// makes the outermost readDescriptor yield nothing. A read that fails
/// leaves the offset where it was. Nesting deeper than `maxDepth`
/// descriptors and lists fails too, so no input can exhaust the stack.
/// Works on the caller's bytes, which must outlive the reader.
class DescriptorReader {
public:
  static constexpr std::uint32_t maxStringLength = 1'000'000;
  static constexpr std::uint32_t maxKeyLength = 10'000;
  static constexpr std::uint32_t maxItemCount = 10'000;
  static constexpr std::uint32_t maxDataLength = 8'000'000;
  static constexpr int maxDepth = 64;

  explicit DescriptorReader(QByteArrayView data, std::int64_t offset = 0)
      : data_(data), offset_(offset) {}

  std::int64_t offset() const { return offset_; }

  /// A descriptor; when `versioned`, preceded by a version that must be 16.
  std::optional<DescriptorMap> readDescriptor(bool versioned);
  /// The value of an item of four-character type `type`.
  std::optional<DescriptorValue> readItem(const QString& type);
  /// A reference, whose contents are read and dropped.
  bool readReference();

  std::optional<QString> readUnicodeString();
  std::optional<QString> readKey();
  std::optional<QString> readFourCharCode();
  std::optional<std::uint16_t> readUInt16();
  std::optional<std::uint32_t> readUInt32();
  std::optional<std::uint64_t> readUInt64();
  std::optional<std::uint8_t> readByte();
  std::optional<QByteArrayView> readBytes(std::int64_t count);

private:
  std::optional<DescriptorMap> readItems(int depth);
  std::optional<DescriptorValue> readItem(const QString& type, int depth);
  std::optional<QString> readASCII(std::int64_t count);

  QByteArrayView data_;
  std::int64_t offset_ = 0;
};

} // namespace velmora
