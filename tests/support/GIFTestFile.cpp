/*
 * Builds GIF files in memory by two routes and turns decoded images into text to compare. makeGIF
 * lets giflib encode whole frames and throws when it fails. The other route writes the format by
 * hand: GIFCodeWriter packs LZW codes, encodeGIFPixels and gifRunOfOneColor choose the codes, and
 * gifWithImageData wraps the resulting sub-blocks in a one-image file without checking them
 * against the image's size.
 */
#include "support/GIFTestFile.h"

#include <gif_lib.h>

#include <algorithm>
#include <array>
#include <map>
#include <stdexcept>

namespace velmora::testing {

// giflib hands back the QByteArray given to EGifOpen as UserData, and takes a returned count other
// than length as a failed write.
static int writeBytes(GifFileType* gif, const GifByteType* bytes, int length) {
  static_cast<QByteArray*>(gif->UserData)->append(reinterpret_cast<const char*>(bytes), length);
  return length;
}

// giflib accepts only colour maps whose size is a power of two, so five colours become eight
// entries, the last three black. The caller frees the map.
static ColorMapObject* makePalette(const std::vector<QRgb>& colors) {
  int size = 2;
  while (size < int(colors.size()))
    size *= 2;
  std::vector<GifColorType> entries(size_t(size), GifColorType{0, 0, 0});
  for (size_t i = 0; i < colors.size(); ++i)
    entries[i] = {GifByteType(qRed(colors[i])), GifByteType(qGreen(colors[i])),
                  GifByteType(qBlue(colors[i]))};
  return GifMakeMapObject(size, entries.data());
}

static void check(bool ok) {
  if (!ok)
    throw std::runtime_error("giflib could not encode the test file");
}

/// The display rows in the order an interlaced image stores them.
static std::vector<int> storedRowOrder(int height, bool interlaced) {
  std::vector<int> rows;
  if (!interlaced) {
    for (int y = 0; y < height; ++y)
      rows.push_back(y);
    return rows;
  }
  // Four passes fill in the rows: a height of 10 gives 0, 8, then 4, then 2, 6, then 1, 3, 5, 7,
  // 9.
  const std::array<int, 4> starts{0, 4, 2, 1}, steps{8, 8, 4, 2};
  for (size_t pass = 0; pass < 4; ++pass)
    for (int y = starts[pass]; y < height; y += steps[pass])
      rows.push_back(y);
  return rows;
}

// The pixels are palette indexes, row by row, and must fill the rectangle: makeGIF reads width
// times height of them without looking at the vector's size.
GIFTestFrame gifFrame(QRect rect, std::vector<unsigned char> pixels) {
  GIFTestFrame frame;
  frame.rect = rect;
  frame.pixels = std::move(pixels);
  return frame;
}

GIFTestFrame solidGIFFrame(QRect rect, unsigned char color) {
  GIFTestFrame frame;
  frame.rect = rect;
  frame.pixels.assign(size_t(rect.width()) * size_t(rect.height()), color);
  return frame;
}

std::vector<QRgb> basicGIFPalette() {
  return {qRgb(255, 0, 0), qRgb(0, 255, 0), qRgb(0, 0, 255), qRgb(255, 255, 255)};
}

QByteArray makeGIF(int width, int height, const std::vector<QRgb>& palette,
                   const std::vector<GIFTestFrame>& frames) {
  QByteArray bytes;
  int error = 0;
  GifFileType* gif = EGifOpen(&bytes, writeBytes, &error);
  check(gif != nullptr);
  // Set before the screen descriptor, because giflib writes the version stamp along with it.
  EGifSetGifVersion(gif, true);
  ColorMapObject* global = makePalette(palette);
  check(EGifPutScreenDesc(gif, width, height, 8, 0, global) == GIF_OK);
  // giflib keeps its own copy of the map, so this one can go at once.
  GifFreeMapObject(global);
  for (const GIFTestFrame& frame : frames) {
    // The control block precedes its image, and only a frame that needs one gets it. A delay of 0
    // still writes a block; a negative delay beside a transparent index is stored as 0.
    if (frame.delayCentiseconds >= 0 || frame.transparentIndex >= 0 || frame.disposal != 0) {
      GraphicsControlBlock control{frame.disposal, false, std::max(frame.delayCentiseconds, 0),
                                   frame.transparentIndex};
      GifByteType extension[4];
      const size_t length = EGifGCBToExtension(&control, extension);
      check(EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, int(length), extension) == GIF_OK);
    }
    ColorMapObject* local = frame.palette.empty() ? nullptr : makePalette(frame.palette);
    check(EGifPutImageDesc(gif, frame.rect.x(), frame.rect.y(), frame.rect.width(),
                           frame.rect.height(), frame.interlaced, local) == GIF_OK);
    if (local)
      GifFreeMapObject(local);
    // giflib stores lines in the order it receives them, even for an interlaced image, so the
    // reordering happens here.
    for (int y : storedRowOrder(frame.rect.height(), frame.interlaced)) {
      auto* row = const_cast<GifPixelType*>(frame.pixels.data() + size_t(y) * frame.rect.width());
      check(EGifPutLine(gif, row, frame.rect.width()) == GIF_OK);
    }
  }
  check(EGifCloseFile(gif, &error) == GIF_OK);
  return bytes;
}

GIFCodeWriter::GIFCodeWriter(int minimumCodeSize)
    : minimumCodeSize_(minimumCodeSize), width_(minimumCodeSize + 1), nextCode_(clearCode() + 2) {}

void GIFCodeWriter::put(int code) {
  // Codes fill bytes from the lowest bit up. The 3-bit codes 4, 1, 5 add up to 4 + 8 + 320 = 332:
  // the byte 0x4C goes out and one bit waits.
  bits_ |= unsigned(code) << bitCount_;
  bitCount_ += width_;
  while (bitCount_ >= 8) {
    bytes_.push_back(static_cast<unsigned char>(bits_ & 0xff));
    bits_ >>= 8;
    bitCount_ -= 8;
  }
  // The clear code itself goes out at the old width; the reset applies from the next code on.
  if (code == clearCode()) {
    width_ = minimumCodeSize_ + 1;
    nextCode_ = clearCode() + 2;
    afterClear_ = true;
    return;
  }
  if (code == endCode())
    return;
  // Keeps step with a decoder's table: the first code after a clear has no string before it and so
  // defines no entry, while each later one defines one until 4096.
  if (!afterClear_ && nextCode_ < 4096)
    ++nextCode_;
  afterClear_ = false;
  // With a minimum code size of 2, the third code after a clear brings nextCode_ to 8, so the
  // fourth takes 4 bits. The width stops at 12.
  if (nextCode_ >= (1 << width_) && width_ < 12)
    ++width_;
}

QByteArray GIFCodeWriter::subBlocks(bool terminated) const {
  std::vector<unsigned char> bytes = bytes_;
  // The leftover bits are padded into a copy, so more codes can still be put afterwards.
  if (bitCount_ > 0)
    bytes.push_back(static_cast<unsigned char>(bits_ & 0xff));
  QByteArray blocks;
  // A length byte holds at most 255, so 300 bytes become blocks of 255 and 45.
  for (size_t at = 0; at < bytes.size(); at += 255) {
    const size_t length = std::min<size_t>(255, bytes.size() - at);
    blocks.append(char(length));
    blocks.append(reinterpret_cast<const char*>(bytes.data() + at), qsizetype(length));
  }
  if (terminated)
    blocks.append('\0');
  return blocks;
}

QByteArray encodeGIFPixels(const std::vector<unsigned char>& pixels, int minimumCodeSize,
                           bool clearWhenFull) {
  GIFCodeWriter writer(minimumCodeSize);
  std::map<std::pair<int, unsigned char>, int> table;
  writer.put(writer.clearCode());
  int next = writer.clearCode() + 2;
  int string = -1;
  for (unsigned char pixel : pixels) {
    if (string < 0) {
      string = pixel;
      continue;
    }
    const auto found = table.find({string, pixel});
    // A known string grows without output. With a minimum code size of 2, pixels 1, 1, 1 write
    // clear, 1, 6, end: the second pixel defines code 6 as "1, 1", which the third then matches.
    if (found != table.end()) {
      string = found->second;
      continue;
    }
    writer.put(string);
    // Once the table is full it is either cleared or kept as it stands, and later strings use the
    // entries it has.
    if (next < 4096) {
      table[{string, pixel}] = next++;
    } else if (clearWhenFull) {
      writer.put(writer.clearCode());
      table.clear();
      next = writer.clearCode() + 2;
    }
    string = pixel;
  }
  if (string >= 0)
    writer.put(string);
  writer.put(writer.endCode());
  return writer.subBlocks();
}

QByteArray gifRunOfOneColor(int minimumCodeSize, unsigned char color, std::int64_t pixels) {
  GIFCodeWriter writer(minimumCodeSize);
  writer.put(writer.clearCode());
  writer.put(color);
  std::int64_t written = 1;
  // Lengths run 1, 2, 3, so three codes cover 6 pixels. The last string is not cut: asking for 5
  // also gives 6.
  int length = 1; // of the string just written
  // Each code names the entry it defines: the string before and one more pixel.
  while (written < pixels && writer.nextCode() < 4096) {
    writer.put(writer.nextCode());
    written += ++length;
  }
  // The table is full, so its longest string, code 4095, repeats. At a minimum code size of 8 it
  // covers 3839 pixels.
  while (written < pixels) {
    writer.put(4095);
    written += length;
  }
  writer.put(writer.endCode());
  return writer.subBlocks();
}

QByteArray gifWithImageData(QSize screen, QRect rect, bool interlaced, int minimumCodeSize,
                            const QByteArray& subBlocks) {
  const auto word = [](int value) {
    return QByteArray(1, char(value & 0xff)) + QByteArray(1, char((value >> 8) & 0xff));
  };
  QByteArray bytes("GIF89a");
  bytes += word(screen.width()) + word(screen.height());
  // The low three bits of 0xF7 are 7, meaning 2^(7 + 1) entries. The explicit length keeps the
  // zero bytes, which would otherwise end the string.
  bytes += QByteArray("\xf7\x00\x00", 3); // a global palette of 256 entries
  QByteArray palette(256 * 3, '\0');
  const std::vector<QRgb> colors = basicGIFPalette();
  for (size_t i = 0; i < colors.size(); ++i) {
    palette[qsizetype(3 * i)] = char(qRed(colors[i]));
    palette[qsizetype(3 * i + 1)] = char(qGreen(colors[i]));
    palette[qsizetype(3 * i + 2)] = char(qBlue(colors[i]));
  }
  bytes += palette;
  bytes += ',' + word(rect.x()) + word(rect.y()) + word(rect.width()) + word(rect.height());
  bytes += char(interlaced ? 0x40 : 0);
  bytes += char(minimumCodeSize);
  bytes += subBlocks;
  bytes += ';';
  return bytes;
}

// Rows follow one another without a separator, so a red row of two pixels above a blue one reads
// "RRBB". Colours outside the list, partly transparent ones included, become "?".
std::string gifPixelText(const QImage& image) {
  std::string text;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      switch (image.pixel(x, y)) {
      case 0u:
        text += '.';
        break;
      case 0xffff0000u:
        text += 'R';
        break;
      case 0xff00ff00u:
        text += 'G';
        break;
      case 0xff0000ffu:
        text += 'B';
        break;
      case 0xffffffffu:
        text += 'W';
        break;
      case 0xff000000u:
        text += 'K';
        break;
      case 0xffffff00u:
        text += 'Y';
        break;
      default:
        text += '?';
      }
    }
  }
  return text;
}

} // namespace velmora::testing
