// Building small PNG files byte by byte for decoder tests.
#pragma once

#include <QByteArray>
#include <QList>

#include <array>
#include <cstdint>

/// One chunk: type, data and CRC.
inline QByteArray pngChunk(const char* type, const QByteArray& data) {
  static const auto table = [] {
    std::uint32_t values[256];
    for (std::uint32_t n = 0; n < 256; ++n) {
      std::uint32_t c = n;
      for (int k = 0; k < 8; ++k)
        c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      values[n] = c;
    }
    return std::to_array(values);
  }();
  const QByteArray body = QByteArray(type, 4) + data;
  std::uint32_t crc = 0xFFFFFFFFu;
  for (char byte : body)
    crc = table[(crc ^ std::uint8_t(byte)) & 0xFF] ^ (crc >> 8);
  crc ^= 0xFFFFFFFFu;
  const auto bigEndian = [](std::uint32_t v) {
    const char bytes[4] = {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
    return QByteArray(bytes, 4);
  };
  return bigEndian(std::uint32_t(data.size())) + body + bigEndian(crc);
}

/// A zlib stream of `data` (qCompress without its length prefix).
inline QByteArray zlibStream(const QByteArray& data) {
  return qCompress(data).mid(4);
}

/// A PNG of the given header whose IDAT holds `filteredRows` (each row
/// starting with its filter byte), with `extraChunks` before the IDAT.
inline QByteArray pngFile(std::uint32_t width, std::uint32_t height, int bitDepth, int colorType,
                          const QByteArray& filteredRows,
                          const QByteArray& extraChunks = QByteArray()) {
  QByteArray header;
  for (std::uint32_t v : {width, height}) {
    const char bytes[4] = {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
    header += QByteArray(bytes, 4);
  }
  header += char(bitDepth);
  header += char(colorType);
  header += QByteArray(3, '\0');
  return QByteArray("\x89PNG\r\n\x1a\n", 8) + pngChunk("IHDR", header) + extraChunks +
         pngChunk("IDAT", zlibStream(filteredRows)) + pngChunk("IEND", {});
}
