#include "support/LyingHeaderFiles.h"

#include <QtEndian>

// clang-format off
#include <cstdio>
#include <jpeglib.h>
// clang-format on

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace velmora::testing {

namespace {

/// Writes values least significant bit first, as the lossless WebP
/// bitstream reads them.
class BitWriter {
public:
  void put(std::uint32_t value, int bits) {
    for (int i = 0; i < bits; ++i) {
      if (used_ % 8 == 0)
        bytes_.append('\0');
      if ((value >> i) & 1u)
        bytes_[bytes_.size() - 1] = char(uchar(bytes_.back()) | (1u << (used_ % 8)));
      ++used_;
    }
  }
  const QByteArray& bytes() const { return bytes_; }

private:
  QByteArray bytes_;
  int used_ = 0;
};

QByteArray le16(int value) {
  QByteArray bytes(2, '\0');
  qToLittleEndian(quint16(value), reinterpret_cast<uchar*>(bytes.data()));
  return bytes;
}

QByteArray le24(int value) {
  QByteArray bytes(3, '\0');
  for (int i = 0; i < 3; ++i)
    bytes[i] = char((value >> (8 * i)) & 0xFF);
  return bytes;
}

QByteArray le32(quint32 value) {
  QByteArray bytes(4, '\0');
  qToLittleEndian(value, reinterpret_cast<uchar*>(bytes.data()));
  return bytes;
}

/// A RIFF chunk: its tag, its size and its payload, padded to an even size.
QByteArray chunk(const char* tag, const QByteArray& payload) {
  QByteArray bytes = QByteArray(tag, 4) + le32(quint32(payload.size())) + payload;
  if (payload.size() % 2)
    bytes.append('\0');
  return bytes;
}

QByteArray riffWebP(const QByteArray& chunks) {
  return "RIFF" + le32(quint32(4 + chunks.size())) + "WEBP" + chunks;
}

/// The VP8L bitstream of a picture of one colour: no transforms, no colour
/// cache, one group of five simple prefix codes of one symbol each.
QByteArray uniformBitstream(QSize size, QRgb color = qRgb(0xFF, 0x80, 0x20)) {
  BitWriter bits;
  bits.put(0x2F, 8); // signature
  bits.put(quint32(size.width() - 1), 14);
  bits.put(quint32(size.height() - 1), 14);
  bits.put(qAlpha(color) < 255 ? 1 : 0, 1); // alpha used
  bits.put(0, 3);                           // version
  bits.put(0, 1);                           // no transform
  bits.put(0, 1);                           // no colour cache
  bits.put(0, 1);                           // no meta prefix codes
  // Green, red, blue, alpha, distance: simple code, one symbol of 8 bits.
  for (const int symbol : {qGreen(color), qRed(color), qBlue(color), qAlpha(color), 0}) {
    bits.put(1, 1);
    bits.put(0, 1);
    bits.put(1, 1);
    bits.put(quint32(symbol), 8);
  }
  return bits.bytes();
}

} // namespace

QByteArray uniformLosslessWebP(QSize size) {
  return riffWebP(chunk("VP8L", uniformBitstream(size)));
}

QByteArray animatedWebP(QSize canvas, const std::vector<WebPTestFrame>& frames) {
  QByteArray header;
  header.append(char(0x12)); // animation, alpha
  header.append(QByteArray(3, '\0'));
  header += le24(canvas.width() - 1) + le24(canvas.height() - 1);
  const QByteArray animation = le32(0) + le16(0); // background, loop count
  QByteArray chunks = chunk("VP8X", header) + chunk("ANIM", animation);
  for (const WebPTestFrame& each : frames) {
    QByteArray frame = le24(each.rect.x() / 2) + le24(each.rect.y() / 2) +
                       le24(each.rect.width() - 1) + le24(each.rect.height() - 1) + le24(100);
    frame.append(char((each.blends ? 0 : 0x02) | (each.clearsAfter ? 0x01 : 0)));
    frame += chunk("VP8L", uniformBitstream(each.rect.size(), each.color));
    chunks += chunk("ANMF", frame);
  }
  return riffWebP(chunks);
}

QByteArray animatedWebPWithOnePixel(QSize canvas) {
  return animatedWebP(canvas, {{QRect(0, 0, 1, 1), qRgb(0xFF, 0x80, 0x20)}});
}

QByteArray progressiveJPEG(QSize stored, std::optional<QSize> declared) {
  jpeg_compress_struct info{};
  jpeg_error_mgr errors{};
  info.err = jpeg_std_error(&errors);
  jpeg_create_compress(&info);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&info, &buffer, &size);
  info.image_width = JDIMENSION(stored.width());
  info.image_height = JDIMENSION(stored.height());
  info.input_components = 3;
  info.in_color_space = JCS_RGB;
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, 90, TRUE);
  jpeg_simple_progression(&info);
  jpeg_start_compress(&info, TRUE);
  std::vector<JSAMPLE> row(std::size_t(stored.width()) * 3);
  while (info.next_scanline < info.image_height) {
    const int y = int(info.next_scanline);
    for (int x = 0; x < stored.width(); ++x) {
      row[std::size_t(x) * 3] = JSAMPLE((x * 7 + y * 3) & 0xFF);
      row[std::size_t(x) * 3 + 1] = JSAMPLE((x ^ y) & 0xFF);
      row[std::size_t(x) * 3 + 2] = JSAMPLE((y * 5) & 0xFF);
    }
    JSAMPROW rows[1] = {row.data()};
    jpeg_write_scanlines(&info, rows, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  QByteArray bytes(reinterpret_cast<const char*>(buffer), qsizetype(size));
  std::free(buffer);
  if (declared) {
    // The progressive frame header: marker, length, precision, then the
    // big-endian height and width.
    const qsizetype frameHeader = bytes.indexOf("\xFF\xC2");
    if (frameHeader < 0)
      return {};
    uchar* at = reinterpret_cast<uchar*>(bytes.data()) + frameHeader;
    qToBigEndian(quint16(declared->height()), at + 5);
    qToBigEndian(quint16(declared->width()), at + 7);
  }
  return bytes;
}

QByteArray gifScreenWithOnePixel(QSize screen) {
  QByteArray gif("GIF89a");
  gif += le16(screen.width()) + le16(screen.height());
  gif += QByteArray("\x80\x00\x00", 3);                // a palette of two colours
  gif += QByteArray("\xFF\x80\x20\0\0\0", 6);          // orange, black
  gif += QByteArray("\x2C\0\0\0\0\x01\0\x01\0\0", 10); // a 1 × 1 image
  gif += QByteArray("\x02\x02\x44\x01\x00", 5);        // LZW: clear, 0, end
  gif += ';';
  return gif;
}

QByteArray heifDeclaring(QByteArray heif, QSize declared) {
  // An image spatial extents box: size, "ispe", version and flags, then the
  // big-endian width and height.
  for (qsizetype at = heif.indexOf("ispe"); at >= 4 && at + 16 <= heif.size();
       at = heif.indexOf("ispe", at + 4)) {
    uchar* box = reinterpret_cast<uchar*>(heif.data()) + at;
    qToBigEndian(quint32(declared.width()), box + 8);
    qToBigEndian(quint32(declared.height()), box + 12);
  }
  return heif;
}

} // namespace velmora::testing
