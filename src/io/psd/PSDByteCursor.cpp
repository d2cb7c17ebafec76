/*
 * Reads big-endian numbers, strings and byte runs from a borrowed view, moving one shared offset.
 * A read checks its length through require, takes the bytes at the offset and moves the offset
 * last, so a throw leaves the position where it was. Seeking replaces the offset instead of adding
 * to it, so it makes its own range test.
 */
#include "io/psd/PSDByteCursor.h"

#include "io/psd/PSDError.h"

#include <QtEndian>

namespace velmora {

std::int64_t PSDByteCursor::require(std::int64_t n) const {
  // Subtracting from the size keeps a huge `n` from overflowing a sum: at offset 8 of 10, `n` = 3
  // fails because 3 > 2.
  if (n < 0 || offset < 0 || offset > size() || n > size() - offset)
    throw PSDError::truncated();
  return n;
}

void PSDByteCursor::skip(std::int64_t n) {
  require(n);
  offset += n;
}

void PSDByteCursor::seek(std::int64_t position) {
  if (position < 0 || position > size())
    throw PSDError::truncated();
  offset = position;
}

static const uchar* bytesAt(const PSDByteCursor& cursor) {
  return reinterpret_cast<const uchar*>(cursor.data.data()) + cursor.offset;
}

std::uint8_t PSDByteCursor::readUInt8() {
  require(1);
  const std::uint8_t value = *bytesAt(*this);
  offset += 1;
  return value;
}

std::uint16_t PSDByteCursor::readUInt16() {
  require(2);
  const std::uint16_t value = qFromBigEndian<quint16>(bytesAt(*this));
  offset += 2;
  return value;
}

std::uint32_t PSDByteCursor::readUInt32() {
  require(4);
  const std::uint32_t value = qFromBigEndian<quint32>(bytesAt(*this));
  offset += 4;
  return value;
}

std::int64_t PSDByteCursor::readUInt64() {
  require(8);
  const std::int64_t value = qFromBigEndian<qint64>(bytesAt(*this));
  offset += 8;
  return value;
}

QString PSDByteCursor::readString(std::int64_t n) {
  const QByteArrayView bytes = readBytes(n);
  // The offset has already passed the `n` bytes, so even an empty result leaves the cursor after
  // the field.
  for (const char c : bytes)
    if (static_cast<unsigned char>(c) > 127)
      return {};
  return QString::fromLatin1(bytes);
}

QByteArrayView PSDByteCursor::readBytes(std::int64_t n) {
  require(n);
  const QByteArrayView bytes = data.sliced(offset, n);
  offset += n;
  return bytes;
}

} // namespace velmora
