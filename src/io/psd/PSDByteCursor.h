// PSDByteCursor: a read position in a Photoshop file, with reads that test the file's end first.
#pragma once

#include <QByteArrayView>
#include <QString>

#include <cstdint>

namespace velmora {

/// The whole file's bytes (never modified, owned by the caller, who keeps
/// them alive while the cursor is used) and a read position. Numbers are
/// big-endian. Every read is tested against the end of the file, never
/// against the end of the section being read, and throws PSDError::truncated
/// instead of passing it; a failed read leaves `offset` unchanged.
struct PSDByteCursor {
  QByteArrayView data;
  std::int64_t offset = 0;

  std::int64_t size() const { return data.size(); }
  /// Bytes from `offset` to the end of the file; 0 when `offset` lies outside.
  std::int64_t remaining() const { return offset >= 0 && offset <= size() ? size() - offset : 0; }

  /// Throws unless `n` ≥ 0 bytes lie between `offset` and the end; gives `n`
  /// and does not move.
  std::int64_t require(std::int64_t n) const;
  /// Moves `n` ≥ 0 bytes forward when they lie before the end; throws otherwise.
  void skip(std::int64_t n);
  /// Moves to `position`, which may be anywhere from 0 to the end of the file.
  void seek(std::int64_t position);

  std::uint8_t readUInt8();
  std::uint16_t readUInt16();
  std::int16_t readInt16() { return std::int16_t(readUInt16()); }
  std::uint32_t readUInt32();
  std::int32_t readInt32() { return std::int32_t(readUInt32()); }
  /// The 8 bytes as a signed value: callers reject negative lengths.
  std::int64_t readUInt64();
  /// `n` bytes decoded as ASCII, or "" when some byte is above 127.
  QString readString(std::int64_t n);
  /// The next `n` bytes, without copying them.
  QByteArrayView readBytes(std::int64_t n);
};

} // namespace velmora
