// Building small TIFF files byte by byte for decoder tests.
#pragma once

#include <QByteArray>
#include <QtEndian>

/// A little-endian TIFF of one uncompressed strip: `width` × `height` pixels
/// of `samples` samples of `bits` bits each, read as `photometric`, whose
/// strip holds `stored` bytes of 0x80 (which need not be what the size
/// calls for), followed by `icc` as its ICC profile when that is not empty.
inline QByteArray tiffFile(quint32 width, quint32 height, quint16 bits, quint32 stored,
                           quint16 photometric = 1, quint16 samples = 1,
                           const QByteArray& icc = QByteArray()) {
  struct Entry {
    quint16 tag, type;
    quint32 count, value;
  };
  constexpr quint16 typeShort = 3;
  constexpr quint16 typeLong = 4;
  constexpr quint16 typeUndefined = 7;
  const quint16 entryCount = icc.isEmpty() ? 9 : 10;
  const quint32 dataOffset = 8 + 2 + 12 * quint32(entryCount) + 4;
  const Entry entries[] = {
      {256, typeLong, 1, width},
      {257, typeLong, 1, height},
      {258, typeShort, 1, bits},
      {259, typeShort, 1, 1}, // no compression
      {262, typeShort, 1, photometric},
      {273, typeLong, 1, dataOffset},
      {277, typeShort, 1, samples},
      {278, typeLong, 1, height},
      {279, typeLong, 1, stored},
      {34675, typeUndefined, quint32(icc.size()), dataOffset + stored},
  };
  QByteArray bytes("II*\0\x08\0\0\0", 8);
  auto append = [&bytes](auto value) {
    uchar raw[sizeof(value)];
    qToLittleEndian(value, raw);
    bytes.append(reinterpret_cast<const char*>(raw), sizeof(value));
  };
  append(entryCount);
  for (quint16 i = 0; i < entryCount; ++i) {
    const Entry& entry = entries[i];
    append(entry.tag);
    append(entry.type);
    append(entry.count);
    // Short values sit in the low-order bytes of the field.
    entry.type == typeShort ? (append(quint16(entry.value)), append(quint16(0)))
                            : append(entry.value);
  }
  append(quint32(0));
  return bytes + QByteArray(qsizetype(stored), '\x80') + icc;
}
