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

QByteArray uniformLosslessWebP(QSize size, qsizetype padding) {
  return riffWebP(chunk("VP8L", uniformBitstream(size) + QByteArray(padding, '\0')));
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

namespace {

/// What a test JPEG shows: a smooth pattern, with fine grain or without,
/// or flat black.
enum class JPEGPicture { smooth, grainy, flat };

/// A JPEG as libjpeg writes it: RGB or grey, chroma subsampled by two,
/// quality 90 unless flat (written as cjpeg writes it, at 75).
QByteArray writtenJPEG(QSize stored, JPEGCoding coding, JPEGPicture picture, int components,
                       int restartRows) {
  jpeg_compress_struct info{};
  jpeg_error_mgr errors{};
  info.err = jpeg_std_error(&errors);
  jpeg_create_compress(&info);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&info, &buffer, &size);
  info.image_width = JDIMENSION(stored.width());
  info.image_height = JDIMENSION(stored.height());
  info.input_components = components;
  info.in_color_space = components == 1 ? JCS_GRAYSCALE : JCS_RGB;
  jpeg_set_defaults(&info);
  if (picture != JPEGPicture::flat)
    jpeg_set_quality(&info, 90, TRUE);
  if (coding == JPEGCoding::progressive || coding == JPEGCoding::arithmeticProgressive)
    jpeg_simple_progression(&info);
  info.arith_code = coding == JPEGCoding::arithmetic || coding == JPEGCoding::arithmeticProgressive;
  info.restart_in_rows = restartRows;
  jpeg_start_compress(&info, TRUE);
  std::vector<JSAMPLE> row(std::size_t(stored.width()) * std::size_t(components));
  std::uint32_t grain = 12345;
  while (info.next_scanline < info.image_height) {
    const int y = int(info.next_scanline);
    for (int x = 0; x < stored.width(); ++x) {
      grain = grain * 1103515245u + 12345u;
      const int noise = picture == JPEGPicture::grainy ? int((grain >> 16) & 0x3F) : 0;
      const int values[3] = {(x * 7 + y * 3 + noise) & 0xFF, ((x ^ y) + noise) & 0xFF,
                             (y * 5 + noise) & 0xFF};
      for (int c = 0; c < components; ++c)
        row[std::size_t(x * components + c)] =
            JSAMPLE(picture == JPEGPicture::flat ? 0 : values[c]);
    }
    JSAMPROW rows[1] = {row.data()};
    jpeg_write_scanlines(&info, rows, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  QByteArray bytes(reinterpret_cast<const char*>(buffer), qsizetype(size));
  std::free(buffer);
  return bytes;
}

} // namespace

QByteArray encodedJPEG(QSize stored, JPEGCoding coding, bool grainy, int restartRows) {
  return writtenJPEG(stored, coding, grainy ? JPEGPicture::grainy : JPEGPicture::smooth, 3,
                     restartRows);
}

QByteArray encodedGreyJPEG(QSize stored, JPEGCoding coding) {
  return writtenJPEG(stored, coding, JPEGPicture::grainy, 1, 0);
}

QByteArray flatJPEG(QSize size, JPEGCoding coding) {
  return writtenJPEG(size, coding, JPEGPicture::flat, 3, 0);
}

QByteArray withJunkBeforeEnd(QByteArray jpeg, qsizetype size, std::uint32_t seed) {
  QByteArray junk;
  std::uint32_t state = seed;
  while (junk.size() < size) {
    state = state * 1103515245u + 12345u;
    const char byte = char((state >> 16) & 0xFF);
    // The last byte is never 0xFF, whose stuffed zero would pass the size.
    if (uchar(byte) == 0xFF && junk.size() + 1 == size)
      continue;
    junk.append(byte);
    if (uchar(byte) == 0xFF)
      junk.append('\0');
  }
  if (!jpeg.endsWith("\xFF\xD9"))
    return {};
  return jpeg.insert(jpeg.size() - 2, junk);
}

QByteArray repeatingLastScan(const QByteArray& jpeg, int times) {
  const qsizetype lastScan = jpeg.lastIndexOf("\xFF\xDA");
  if (lastScan < 0 || !jpeg.endsWith("\xFF\xD9"))
    return {};
  const QByteArray scan = jpeg.mid(lastScan, jpeg.size() - 2 - lastScan);
  return jpeg.left(jpeg.size() - 2) + scan.repeated(times) + QByteArray("\xFF\xD9", 2);
}

QByteArray withEndOfBandScans(const QByteArray& jpeg, int count) {
  if (!jpeg.endsWith("\xFF\xD9"))
    return {};
  // AC table 1: one code, "0", for an end-of-band run of 14 more bits.
  QByteArray table("\xFF\xC4\x00\x14\x11", 5);
  table += char(1);
  table += QByteArray(15, '\0');
  table += char(0xE0);
  // Component 1, AC table 1, coefficients 1 to 63 at full precision; the
  // run "0" and 14 ones, 32,767 blocks, and a filling one.
  const QByteArray scan("\xFF\xDA\x00\x08\x01\x01\x01\x01\x3F\x00"
                        "\x7F\xFF\x00",
                        13);
  return jpeg.left(jpeg.size() - 2) + table + scan.repeated(count) + QByteArray("\xFF\xD9", 2);
}

namespace {

/// Where the segment of `marker` starts among the segments before the scan,
/// or -1.
qsizetype jpegMarkerAt(const QByteArray& jpeg, uchar marker) {
  // Segments from the start of image on: marker, big-endian length, payload.
  qsizetype at = 2;
  while (at + 4 <= jpeg.size() && uchar(jpeg[at]) == 0xFF) {
    if (uchar(jpeg[at + 1]) == marker)
      return at;
    if (uchar(jpeg[at + 1]) == 0xDA)
      return -1;
    at += 2 + qFromBigEndian<quint16>(reinterpret_cast<const uchar*>(jpeg.constData()) + at + 2);
  }
  return -1;
}

} // namespace

QByteArray declaringJPEG(QByteArray jpeg, QSize declared) {
  // The frame header: marker, length, precision, then the big-endian height
  // and width.
  for (const uchar frame : {0xC0, 0xC1, 0xC2, 0xC9, 0xCA}) {
    const qsizetype at = jpegMarkerAt(jpeg, frame);
    if (at < 0)
      continue;
    uchar* header = reinterpret_cast<uchar*>(jpeg.data()) + at;
    qToBigEndian(quint16(declared.height()), header + 5);
    qToBigEndian(quint16(declared.width()), header + 7);
    return jpeg;
  }
  return {};
}

QByteArray progressiveJPEG(QSize stored, std::optional<QSize> declared) {
  const QByteArray bytes = encodedJPEG(stored, JPEGCoding::progressive);
  return declared ? declaringJPEG(bytes, *declared) : bytes;
}

QByteArray jpegOfRestartMarkers(QSize tablesOf, QSize declared) {
  const QByteArray real = encodedJPEG(tablesOf, JPEGCoding::baseline);
  const qsizetype scan = jpegMarkerAt(real, 0xDA);
  if (scan < 0)
    return {};
  const qsizetype scanHeaderEnd =
      scan + 2 +
      qFromBigEndian<quint16>(reinterpret_cast<const uchar*>(real.constData()) + scan + 2);
  // libjpeg's defaults subsample chroma by two: an MCU is 16 × 16 pixels.
  const int mcusPerRow = (declared.width() + 15) / 16;
  const int mcuRows = (declared.height() + 15) / 16;
  QByteArray restartInterval("\xFF\xDD\x00\x04", 4);
  restartInterval.append(char(mcusPerRow >> 8));
  restartInterval.append(char(mcusPerRow & 0xFF));
  QByteArray bytes = declaringJPEG(real.left(scan), declared) + restartInterval +
                     real.mid(scan, scanHeaderEnd - scan);
  for (int interval = 0; interval + 1 < mcuRows; ++interval) {
    bytes.append(char(0xFF));
    bytes.append(char(0xD0 + interval % 8));
  }
  bytes.append("\xFF\xD9", 2);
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

namespace {

QByteArray be16(quint32 value) {
  QByteArray bytes(2, '\0');
  qToBigEndian(quint16(value), reinterpret_cast<uchar*>(bytes.data()));
  return bytes;
}

QByteArray be32(quint32 value) {
  QByteArray bytes(4, '\0');
  qToBigEndian(value, reinterpret_cast<uchar*>(bytes.data()));
  return bytes;
}

QByteArray heifBox(const char* type, const QByteArray& payload) {
  return be32(quint32(8 + payload.size())) + QByteArray(type, 4) + payload;
}

QByteArray heifFullBox(const char* type, int version, const QByteArray& payload) {
  return heifBox(type, QByteArray(1, char(version)) + QByteArray(3, '\0') + payload);
}

/// The boxes of a HEIF file, or of a box's payload, each whole.
std::vector<QByteArray> heifChildren(const QByteArray& bytes) {
  std::vector<QByteArray> boxes;
  for (qsizetype at = 0; at + 8 <= bytes.size();) {
    const quint32 size = qFromBigEndian<quint32>(reinterpret_cast<const uchar*>(bytes.data()) + at);
    if (size < 8 || at + size > bytes.size())
      break;
    boxes.push_back(bytes.mid(at, size));
    at += size;
  }
  return boxes;
}

QByteArray heifChild(const QByteArray& bytes, const char* type, int which = 0) {
  for (const QByteArray& box : heifChildren(bytes))
    if (box.mid(4, 4) == type && which-- == 0)
      return box;
  return {};
}

/// The data of `item` in a file whose item locations are version 0 or 1
/// with four-byte offsets, lengths and base offsets (or none), and one
/// extent an item, as libheif writes them.
QByteArray heifItemData(const QByteArray& file, const QByteArray& iloc, quint16 item) {
  const auto* at = reinterpret_cast<const uchar*>(iloc.constData()) + 12;
  const int version = uchar(iloc[8]);
  const int baseBytes = at[1] >> 4;
  const int count = qFromBigEndian<quint16>(at + 2);
  at += 4;
  for (int i = 0; i < count; ++i) {
    const quint16 id = qFromBigEndian<quint16>(at);
    at += 2 + (version >= 1 ? 2 : 0) + 2;
    const quint32 base = baseBytes == 4 ? qFromBigEndian<quint32>(at) : 0;
    at += baseBytes + 2;
    const quint32 offset = base + qFromBigEndian<quint32>(at);
    const quint32 length = qFromBigEndian<quint32>(at + 4);
    at += 8;
    if (id == item)
      return file.mid(offset, length);
  }
  return {};
}

} // namespace

QByteArray heifGridOfOneTile(const QByteArray& heif, QSize grid, QSize tiles, QSize sizeBox,
                             bool asAlpha) {
  // The corpus file's first item is its colour picture, its second that
  // picture's alpha image; each is one coded 512 × 512 tile.
  const QByteArray meta = heifChild(heif, "meta").mid(12);
  const QByteArray properties = heifChild(heifChild(meta, "iprp").mid(8), "ipco").mid(8);
  const QByteArray iloc = heifChild(meta, "iloc");
  const QByteArray colourTile = heifItemData(heif, iloc, 1);
  const QByteArray alphaTile = heifItemData(heif, iloc, 2);
  const QByteArray colourConfig = heifChild(properties, "hvcC", 0);
  const QByteArray alphaConfig = heifChild(properties, "hvcC", 1);
  const QByteArray alphaType = heifChild(properties, "auxC");
  if (colourTile.isEmpty() || alphaTile.isEmpty() || colourConfig.isEmpty() ||
      alphaConfig.isEmpty() || alphaType.isEmpty())
    return {};
  const auto extents = [](QSize size) {
    return heifFullBox("ispe", 0, be32(quint32(size.width())) + be32(quint32(size.height())));
  };
  const int tileSide = 512;
  const int rows = tiles.height();
  const int columns = tiles.width();
  QByteArray gridData("\0\0", 2);
  gridData.append(char(rows - 1));
  gridData.append(char(columns - 1));
  gridData += be16(quint32(grid.width())) + be16(quint32(grid.height()));

  // Items: 1 the picture, 2 its alpha (when asAlpha), then the tile. The
  // grid is the picture itself or its alpha image. Properties: 1 colour
  // configuration, 2 extents of a tile, 3 the size box, 4 alpha
  // configuration, 5 the alpha type.
  const quint16 gridItem = asAlpha ? 2 : 1;
  const quint16 tileItem = asAlpha ? 3 : 2;
  struct Item {
    quint16 id;
    const char* type;
    QByteArray associations;
  };
  std::vector<Item> items;
  if (asAlpha) {
    items.push_back({1, "hvc1", QByteArray("\x81\x02", 2)});
    items.push_back({2, "grid", QByteArray("\x03\x05", 2)});
    items.push_back({3, "hvc1", QByteArray("\x84\x02", 2)});
  } else {
    items.push_back({1, "grid", QByteArray("\x03", 1)});
    items.push_back({2, "hvc1", QByteArray("\x81\x02", 2)});
  }
  QByteArray infos = be16(quint32(items.size()));
  QByteArray associations = be32(quint32(items.size()));
  for (const Item& item : items) {
    infos += heifFullBox("infe", 2, be16(item.id) + be16(0) + QByteArray(item.type, 4) + '\0');
    associations += be16(item.id) + char(item.associations.size()) + item.associations;
  }
  const QByteArray propertyBoxes = heifBox("ipco", colourConfig + extents({tileSide, tileSide}) +
                                                       extents(sizeBox) + alphaConfig + alphaType);
  QByteArray tileReferences = be16(gridItem) + be16(quint32(rows * columns));
  for (int i = 0; i < rows * columns; ++i)
    tileReferences += be16(tileItem);
  QByteArray references = heifBox("dimg", tileReferences);
  if (asAlpha)
    references += heifBox("auxl", be16(2) + be16(1) + be16(1));

  const QByteArray fileType = heifChild(heif, "ftyp");
  const QByteArray tileData = asAlpha ? colourTile + alphaTile : colourTile;
  const auto metaBox = [&](quint32 tilesAt) {
    // Version 1 locations: the grid's data in the item data box, each
    // tile's in the media data box.
    QByteArray locations = QByteArray("\x44\x00", 2) + be16(quint32(items.size()));
    quint32 at = tilesAt;
    for (const Item& item : items) {
      const bool isGrid = item.id == gridItem;
      const QByteArray data = isGrid                           ? gridData
                              : asAlpha && item.id == tileItem ? alphaTile
                                                               : colourTile;
      locations += be16(item.id) + be16(isGrid ? 1 : 0) + be16(0) + be16(1);
      locations += be32(isGrid ? 0 : at) + be32(quint32(data.size()));
      if (!isGrid)
        at += quint32(data.size());
    }
    return heifFullBox("meta", 0,
                       heifChild(meta, "hdlr") + heifFullBox("pitm", 0, be16(1)) +
                           heifFullBox("iinf", 0, infos) + heifFullBox("iloc", 1, locations) +
                           heifBox("iprp", propertyBoxes + heifFullBox("ipma", 0, associations)) +
                           heifFullBox("iref", 0, references) + heifBox("idat", gridData));
  };
  const quint32 tilesAt = quint32(fileType.size() + metaBox(0).size() + 8);
  return fileType + metaBox(tilesAt) + heifBox("mdat", tileData);
}

} // namespace velmora::testing
