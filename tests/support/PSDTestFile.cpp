/*
 * Turns a PSDTestFile into the big-endian bytes of a PSD or PSB document. The small helpers append
 * numbers or return finished pieces such as resources, channels and mask data, which callers place
 * in the description. PSDTestFile::bytes() then writes the header, colour mode data, resources,
 * layer section and merged image in that order, calling layerRecord for each layer. Sections are
 * built in buffers of their own first, because their lengths precede them. Values are written as
 * given, without validation, so a test can describe a malformed file.
 */
#include "support/PSDTestFile.h"

#include <bit>

#include <QString>

#include <cmath>

namespace velmora::testing {

// High byte first: 0x1234 is appended as 0x12, 0x34. The wider writers build on this one, so the
// byte order is decided here.
void putBE16(QByteArray& bytes, std::uint16_t value) {
  bytes.append(char(value >> 8)).append(char(value));
}

void putBE32(QByteArray& bytes, std::uint32_t value) {
  putBE16(bytes, std::uint16_t(value >> 16));
  putBE16(bytes, std::uint16_t(value));
}

void putBE64(QByteArray& bytes, std::uint64_t value) {
  putBE32(bytes, std::uint32_t(value >> 32));
  putBE32(bytes, std::uint32_t(value));
}

// A PSB stores certain lengths in 8 bytes where a PSD uses 4; `wide` has to match what a reader
// expects of that field, or all that follows shifts.
static void putLength(QByteArray& bytes, std::int64_t value, bool wide) {
  wide ? putBE64(bytes, std::uint64_t(value)) : putBE32(bytes, std::uint32_t(value));
}

QByteArray psdResource(std::uint16_t id, const QByteArray& data) {
  QByteArray bytes("8BIM");
  putBE16(bytes, id);
  bytes.append(2, '\0'); // empty name, padded to even
  putBE32(bytes, std::uint32_t(data.size()));
  bytes.append(data);
  // The pad byte is not counted in the length above: 3 bytes of data declare 3 and occupy 4.
  if (data.size() % 2 == 1)
    bytes.append('\0');
  return bytes;
}

QByteArray psdResolutionResource(double pixelsPerInch) {
  QByteArray data;
  // Fixed point with 16 fraction bits: 72 pixels per inch becomes 4,718,592. The same value is
  // written for both directions.
  putBE32(data, std::uint32_t(std::llround(pixelsPerInch * 65536)));
  putBE16(data, 1);
  putBE16(data, 1);
  putBE32(data, std::uint32_t(std::llround(pixelsPerInch * 65536)));
  putBE16(data, 1);
  putBE16(data, 1);
  return psdResource(1005, data);
}

PSDTestChannel rawChannel(int id, const QByteArray& pixels) {
  // Two zero bytes are the compression code for raw samples.
  QByteArray stored(2, '\0');
  return {id, stored + pixels};
}

PSDTestChannel solidRawChannel(int id, std::int64_t count, std::uint8_t value) {
  return rawChannel(id, QByteArray(qsizetype(count), char(value)));
}

QByteArray packBitsRow(const char* row, int width) {
  QByteArray packed;
  int i = 0;
  while (i < width) {
    // Runs of three or more equal bytes become a header and one value; shorter ones go into
    // literals. The row A A A A B C C gives 253 A, then 2 B C C: 6 bytes for 7.
    int run = 1;
    while (i + run < width && run < 128 && row[i + run] == row[i])
      ++run;
    if (run >= 3) {
      packed.append(char(257 - run)).append(row[i]);
      i += run;
      continue;
    }
    // The run here is shorter than 3, so the look-ahead cannot stop at the first byte. A literal
    // thus holds at least one byte, which keeps the loop advancing and the header from going below
    // 0.
    int literal = 0;
    while (i + literal < width && literal < 128) {
      int ahead = 1;
      while (i + literal + ahead < width && ahead < 3 &&
             row[i + literal + ahead] == row[i + literal])
        ++ahead;
      if (ahead >= 3)
        break;
      ++literal;
    }
    packed.append(char(literal - 1)).append(row + i, literal);
    i += literal;
  }
  return packed;
}

PSDTestChannel packBitsChannel(int id, const QByteArray& pixels, int width, int height,
                               bool isPSB) {
  // The sizes of all rows come before the first row, hence two buffers. `pixels` must hold width ×
  // height bytes.
  QByteArray table;
  QByteArray rows;
  for (int y = 0; y < height; ++y) {
    const QByteArray row = packBitsRow(pixels.constData() + qsizetype(y) * width, width);
    isPSB ? putBE32(table, std::uint32_t(row.size())) : putBE16(table, std::uint16_t(row.size()));
    rows.append(row);
  }
  QByteArray stored;
  putBE16(stored, 1);
  return {id, stored + table + rows};
}

QByteArray psdMaskData(std::int32_t top, std::int32_t left, std::int32_t bottom, std::int32_t right,
                       std::uint8_t defaultColor, std::uint8_t flags) {
  QByteArray bytes;
  putBE32(bytes, std::uint32_t(top));
  putBE32(bytes, std::uint32_t(left));
  putBE32(bytes, std::uint32_t(bottom));
  putBE32(bytes, std::uint32_t(right));
  bytes.append(char(defaultColor)).append(char(flags)).append(2, '\0');
  return bytes;
}

QByteArray psdUnicodeName(const QString& name) {
  QByteArray bytes;
  // Counts UTF-16 units, so a character outside the basic plane counts as two. No terminator is
  // added.
  putBE32(bytes, std::uint32_t(name.size()));
  for (const QChar c : name)
    putBE16(bytes, c.unicode());
  return bytes;
}

QByteArray psdDescriptorKey(const QByteArray& text, bool shortForm) {
  QByteArray bytes;
  // A zero length tells the reader that a key of four bytes follows, so the short form suits texts
  // of just that length.
  putBE32(bytes, shortForm ? 0 : std::uint32_t(text.size()));
  return bytes + text;
}

QByteArray psdDescriptorDouble(double value) {
  QByteArray bytes;
  putBE64(bytes, std::bit_cast<std::uint64_t>(value));
  return bytes;
}

static QByteArray layerRecord(const PSDTestLayer& layer, bool isPSB) {
  QByteArray bytes;
  for (const std::int32_t side : {layer.top, layer.left, layer.bottom, layer.right})
    putBE32(bytes, std::uint32_t(side));
  putBE16(bytes, std::uint16_t(layer.channels.size()));
  for (const PSDTestChannel& channel : layer.channels) {
    // Negative ids keep their two's complement form: -1 is stored as 0xFFFF.
    putBE16(bytes, std::uint16_t(std::int16_t(channel.id)));
    // A declared length of 0 or more replaces the real one, while bytes() still writes `stored`
    // whole, so the two can disagree on purpose.
    putLength(bytes, channel.declaredLength >= 0 ? channel.declaredLength : channel.stored.size(),
              isPSB);
  }
  bytes.append("8BIM").append(layer.blendKey.leftJustified(4, ' ', true));
  bytes.append(char(layer.opacity)).append(char(layer.clipping)).append(char(layer.flags));
  bytes.append('\0');

  QByteArray extra;
  putBE32(extra, std::uint32_t(layer.maskData.size()));
  extra.append(layer.maskData);
  putBE32(extra, 0); // blending ranges
  extra.append(char(layer.name.size())).append(layer.name);
  // Pads the length byte and name together to a multiple of 4: "stroke" takes 1 + 6 + 1 = 8 bytes.
  // The length is one byte, so a name may have at most 255.
  extra.append((3 - int(layer.name.size()) % 4 + 4) % 4, '\0');
  for (const PSDTestBlock& block : layer.blocks) {
    extra.append(block.signature).append(block.key);
    // The width follows the block itself and not the file's version; the pad byte below is again
    // left out of the length.
    putLength(extra, block.data.size(), block.wideLength || block.signature == "8B64");
    extra.append(block.data);
    if (block.data.size() % 2 == 1)
      extra.append('\0');
  }
  putBE32(bytes, std::uint32_t(extra.size()));
  return bytes + extra;
}

QByteArray PSDTestFile::bytes(PSDTestLayout* layout) const {
  std::vector<std::int64_t> marks;
  QByteArray file("8BPS");
  putBE16(file, std::uint16_t(version));
  file.append(6, '\0');
  const int channelCount = colorMode == 4 ? 4 : 3;
  putBE16(file, std::uint16_t(channelCount));
  putBE32(file, height);
  putBE32(file, width);
  putBE16(file, depth);
  putBE16(file, colorMode);
  // Each mark is an offset from the start of the file where one part ends and the next begins. The
  // header is 26 bytes, so the first mark is 26.
  marks.push_back(file.size());
  putBE32(file, std::uint32_t(colorModeData.size()));
  file.append(colorModeData);
  marks.push_back(file.size());
  putBE32(file, std::uint32_t(resources.size()));
  file.append(resources);
  marks.push_back(file.size());

  QByteArray info;
  std::vector<std::int64_t> infoMarks;
  if (hasLayers) {
    // The count is a signed 16-bit number, which limits a file to 32,767 layers. Negated, 3 is
    // stored as 0xFFFD.
    putBE16(info, std::uint16_t(negativeCount ? -std::int16_t(layers.size())
                                              : std::int16_t(layers.size())));
    for (const PSDTestLayer& layer : layers) {
      info.append(layerRecord(layer, isPSB()));
      infoMarks.push_back(info.size());
    }
    // Channel data follows the records of all layers, in the same order, since a reader matches
    // the two by position.
    for (const PSDTestLayer& layer : layers) {
      for (const PSDTestChannel& channel : layer.channels)
        info.append(channel.stored);
      infoMarks.push_back(info.size());
    }
    // This padding, unlike that of resources and blocks, is included in the length written for the
    // layer information.
    if (info.size() % 2 == 1)
      info.append('\0');
  }
  QByteArray section;
  if (hasLayers) {
    putLength(section, info.size(), isPSB());
    section.append(info);
    putBE32(section, 0); // global layer mask information
  }
  // Taken before the length field is appended, hence the 8 or 4 added for it; infoStart skips the
  // inner length too. With the file at 34 bytes, a PSD's layer information starts at 42 and a
  // PSB's at 50.
  const std::int64_t sectionStart = file.size() + (isPSB() ? 8 : 4);
  putLength(file, section.size(), isPSB());
  const std::int64_t infoStart = sectionStart + (isPSB() ? 8 : 4);
  file.append(section);
  for (const std::int64_t mark : infoMarks)
    marks.push_back(infoStart + mark);
  marks.push_back(file.size());
  if (imageData) {
    putBE16(file, 0); // merged image: raw
    file.append(*imageData);
  } else {
    putBE16(file, 1); // merged image: PackBits
    const QByteArray white(qsizetype(width), '\xff');
    const QByteArray row = packBitsRow(white.constData(), int(width));
    // The channels are stored one after another as whole planes, so there are height × channels
    // rows, all alike.
    const std::int64_t rows = std::int64_t(height) * channelCount;
    QByteArray table;
    for (std::int64_t r = 0; r < rows; ++r)
      isPSB() ? putBE32(table, std::uint32_t(row.size()))
              : putBE16(table, std::uint16_t(row.size()));
    file.append(table).append(row.repeated(qsizetype(rows)));
  }
  marks.push_back(file.size());
  if (layout)
    layout->boundaries = marks;
  return file;
}

} // namespace velmora::testing
