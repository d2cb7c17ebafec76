/*
 * Finds the colour model and the embedded ICC profile of a JPEG or TIFF file from its structure,
 * without decoding pixels. The first four bytes choose the path: JPEG segments are walked marker
 * by marker up to the first scan, while for TIFF the first directory is searched. Both read
 * through one bounds-checked helper, so a wrong offset or length ends in an empty result. Without
 * a colour model there is no result at all, whereas a missing or unusable profile only leaves the
 * profile empty.
 */
#include "io/ImageColorInfo.h"

#include "io/CMYKColorSpace.h"

#include <QFile>
#include <QFileInfo>

#include <array>
#include <cstdint>
#include <map>

namespace velmora {

namespace {

/// Bytes read from a file at given offsets, never past its end.
class FileBytes {
public:
  // Keeps a reference, so the QFile must outlive this object. The size is taken once and bounds
  // every later read.
  explicit FileBytes(QFile& file) : file_(file), size_(file.size()) {}
  std::int64_t size() const { return size_; }

  /// `count` bytes at `offset`; none when they are not all in the file.
  std::optional<QByteArray> at(std::int64_t offset, std::int64_t count) {
    // Comparing with size_ - offset avoids the overflow that offset + count could cause. A 64-bit
    // file offset too large for the signed type arrives negative and is refused too.
    if (offset < 0 || count < 0 || offset > size_ || count > size_ - offset)
      return std::nullopt;
    if (!file_.seek(offset))
      return std::nullopt;
    QByteArray bytes = file_.read(count);
    if (bytes.size() != count)
      return std::nullopt;
    return bytes;
  }

private:
  QFile& file_;
  std::int64_t size_;
};

// Goes through an unsigned type because char may be signed: 0xFF would otherwise compare as -1 and
// spoil the shifts that build larger numbers.
std::uint8_t byteAt(const QByteArray& bytes, qsizetype i) {
  return static_cast<std::uint8_t>(bytes[i]);
}

// ---- JPEG ----

constexpr char iccMarkerName[] = "ICC_PROFILE";
constexpr qsizetype iccChunkHeader = 14; // "ICC_PROFILE\0", sequence number, count

// C4 (Huffman tables), C8 (reserved) and CC (arithmetic conditioning) lie inside the range of
// frame markers but start no frame.
bool isStartOfFrame(std::uint8_t marker) {
  return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

// Only the number of components counts, so YCbCr is reported as rgb and YCCK as cmyk.
ImageColorInfo::Model modelOfComponents(int components) {
  switch (components) {
  case 1:
    return ImageColorInfo::Model::grey;
  case 3:
    return ImageColorInfo::Model::rgb;
  case 4:
    return ImageColorInfo::Model::cmyk;
  default:
    return ImageColorInfo::Model::other;
  }
}

/// The pieces of an ICC profile spread over APP2 segments, joined when every
/// piece 1 … count is there exactly once.
class ICCChunks {
public:
  // The payload must be longer than the 14-byte header, which readJPEG checks before calling. One
  // inconsistent, repeated or oversized piece marks the whole profile broken for good.
  void add(const QByteArray& payload) {
    const int sequence = byteAt(payload, 12);
    const int count = byteAt(payload, 13);
    if (sequence == 0 || count == 0 || sequence > count || (count_ != 0 && count != count_) ||
        chunks_.count(sequence) != 0) {
      broken_ = true;
      return;
    }
    count_ = count;
    bytes_ += payload.size() - iccChunkHeader;
    if (bytes_ > CMYKColorSpace::maxICCBytes) {
      broken_ = true;
      return;
    }
    chunks_[sequence] = payload.mid(iccChunkHeader);
  }

  QByteArray joined() const {
    // Sequence numbers are unique and lie in 1 … count, so equal sizes prove that no piece is
    // missing: pieces 1 and 3 of 3 give 2 != 3 and no profile. The map's key order joins pieces
    // correctly even when the file stores them out of order.
    if (broken_ || count_ == 0 || static_cast<int>(chunks_.size()) != count_)
      return {};
    QByteArray icc;
    for (const auto& [sequence, chunk] : chunks_)
      icc += chunk;
    return icc;
  }

private:
  std::map<int, QByteArray> chunks_;
  int count_ = 0;
  std::int64_t bytes_ = 0;
  bool broken_ = false;
};

std::optional<ImageColorInfo> readJPEG(FileBytes& file) {
  ImageColorInfo info;
  bool sawFrame = false;
  ICCChunks chunks;
  // Starts after the two-byte start-of-image marker that the caller has matched.
  std::int64_t offset = 2;
  while (true) {
    const std::optional<QByteArray> head = file.at(offset, 2);
    if (!head || byteAt(*head, 0) != 0xFF)
      break;
    const std::uint8_t marker = byteAt(*head, 1);
    if (marker == 0xFF) { // fill byte
      // Moves one byte only, since the second 0xFF may be the prefix of the real marker: FF FF E2
      // is read next as FF E2.
      offset += 1;
      continue;
    }
    offset += 2;
    // These markers stand alone, so no length follows them.
    if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7))
      continue;
    // At the end of the image or the start of compressed data the walk stops, keeping what was
    // found so far.
    if (marker == 0xD9 || marker == 0xDA)
      break;
    const std::optional<QByteArray> lengthBytes = file.at(offset, 2);
    if (!lengthBytes)
      break;
    const int length = (byteAt(*lengthBytes, 0) << 8) | byteAt(*lengthBytes, 1);
    if (length < 2)
      break;
    const std::int64_t payloadOffset = offset + 2;
    const std::int64_t payloadSize = length - 2;
    // The length includes its own two bytes: a length of 16 means 14 payload bytes, and the next
    // marker is 16 bytes on.
    offset += length;
    if (marker == 0xE2 && payloadSize > iccChunkHeader) {
      const std::optional<QByteArray> payload = file.at(payloadOffset, payloadSize);
      if (payload && payload->startsWith(QByteArray(iccMarkerName, sizeof iccMarkerName)))
        chunks.add(*payload);
    } else if (isStartOfFrame(marker) && !sawFrame && payloadSize >= 6) {
      const std::optional<QByteArray> frame = file.at(payloadOffset, 6);
      if (frame) {
        // Byte 5 is the component count, after one byte of precision and two each of height and
        // width.
        info.model = modelOfComponents(byteAt(*frame, 5));
        sawFrame = true;
      }
    }
  }
  if (!sawFrame)
    return std::nullopt;
  info.icc = chunks.joined();
  return info;
}

// ---- TIFF ----

constexpr std::uint16_t photometricTag = 262;
constexpr std::uint16_t iccProfileTag = 34675;
constexpr std::uint16_t typeByte = 1;
constexpr std::uint16_t typeShort = 3;
constexpr std::uint16_t typeUndefined = 7;
constexpr std::uint64_t maxDirectoryEntries = 4096;

class TIFFReader {
public:
  TIFFReader(FileBytes& file, bool bigEndian, bool big)
      : file_(file), bigEndian_(bigEndian), big_(big) {}

  // Builds the value from its most significant byte down, whatever the file's order: little-endian
  // 2A 00 is read as 00, then 2A, giving 42. The caller must have fetched all `width` bytes.
  std::uint64_t number(const QByteArray& bytes, qsizetype offset, int width) const {
    std::uint64_t value = 0;
    for (int i = 0; i < width; ++i) {
      const std::uint64_t b = byteAt(bytes, offset + (bigEndian_ ? i : width - 1 - i));
      value = (value << 8) | b;
    }
    return value;
  }

  std::optional<ImageColorInfo> read() {
    const std::optional<QByteArray> header = file_.at(0, big_ ? 16 : 8);
    if (!header)
      return std::nullopt;
    const std::uint64_t directory = big_ ? number(*header, 8, 8) : number(*header, 4, 4);
    const int countWidth = big_ ? 8 : 2;
    // An entry is tag (2), type (2), count and value; the last two take 4 bytes each in classic
    // TIFF and 8 each in BigTIFF, hence 12 or 20.
    const int entryWidth = big_ ? 20 : 12;
    const int valueWidth = big_ ? 8 : 4;
    const std::optional<QByteArray> countBytes = file_.at(directory, countWidth);
    if (!countBytes)
      return std::nullopt;
    const std::uint64_t entries = number(*countBytes, 0, countWidth);
    // The limit keeps a damaged count from asking for a huge table; at most 4,096 × 20 = 81,920
    // bytes are read.
    if (entries == 0 || entries > maxDirectoryEntries)
      return std::nullopt;
    const std::optional<QByteArray> table =
        file_.at(directory + countWidth, static_cast<std::int64_t>(entries) * entryWidth);
    if (!table)
      return std::nullopt;

    std::optional<std::uint64_t> photometric;
    ImageColorInfo info;
    for (std::uint64_t i = 0; i < entries; ++i) {
      const qsizetype at = static_cast<qsizetype>(i) * entryWidth;
      const auto tag = static_cast<std::uint16_t>(number(*table, at, 2));
      const auto type = static_cast<std::uint16_t>(number(*table, at + 2, 2));
      const std::uint64_t count = number(*table, at + 4, valueWidth);
      const qsizetype valueAt = at + 4 + valueWidth;
      if (tag == photometricTag && type == typeShort && count >= 1)
        photometric = number(*table, valueAt, 2);
      else if (tag == iccProfileTag && (type == typeUndefined || type == typeByte))
        info.icc = iccBytes(*table, valueAt, count, valueWidth);
    }
    if (!photometric)
      return std::nullopt;
    info.model = modelOfPhotometric(*photometric);
    return info;
  }

private:
  QByteArray iccBytes(const QByteArray& table, qsizetype valueAt, std::uint64_t count,
                      int valueWidth) {
    // Both accepted types are one byte wide, so the count is also the size in bytes.
    if (count == 0 || count > static_cast<std::uint64_t>(CMYKColorSpace::maxICCBytes))
      return {};
    // Data that fits the value field is stored in the field itself; anything longer is stored
    // elsewhere and the field holds its offset.
    if (count <= static_cast<std::uint64_t>(valueWidth))
      return table.mid(valueAt, static_cast<qsizetype>(count));
    const std::uint64_t offset = number(table, valueAt, valueWidth);
    if (offset > static_cast<std::uint64_t>(file_.size()))
      return {};
    return file_.at(static_cast<std::int64_t>(offset), static_cast<std::int64_t>(count))
        .value_or(QByteArray());
  }

  static ImageColorInfo::Model modelOfPhotometric(std::uint64_t photometric) {
    switch (photometric) {
    case 0: // white is zero
    case 1: // black is zero
      return ImageColorInfo::Model::grey;
    case 2: // RGB
    case 3: // palette
    case 6: // YCbCr
      return ImageColorInfo::Model::rgb;
    case 5: // separated
      return ImageColorInfo::Model::cmyk;
    default:
      return ImageColorInfo::Model::other;
    }
  }

  FileBytes& file_;
  bool bigEndian_;
  bool big_;
};

std::optional<ImageColorInfo> readTIFF(FileBytes& file, const QByteArray& magic) {
  const bool bigEndian = magic.startsWith("MM");
  const bool little = magic.startsWith("II");
  if (!bigEndian && !little)
    return std::nullopt;
  const int version = bigEndian ? (byteAt(magic, 2) << 8 | byteAt(magic, 3))
                                : (byteAt(magic, 3) << 8 | byteAt(magic, 2));
  // 42 marks classic TIFF and 43 BigTIFF, which widens offsets and counts to 64 bits.
  if (version != 42 && version != 43)
    return std::nullopt;
  return TIFFReader(file, bigEndian, version == 43).read();
}

} // namespace

std::optional<ImageColorInfo> ImageColorInfo::read(const QString& path) {
  if (!QFileInfo(path).isFile()) // never block on a pipe or device
    return std::nullopt;
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly))
    return std::nullopt;
  FileBytes bytes(file);
  const std::optional<QByteArray> magic = bytes.at(0, 4);
  if (!magic)
    return std::nullopt;
  if (byteAt(*magic, 0) == 0xFF && byteAt(*magic, 1) == 0xD8)
    return readJPEG(bytes);
  return readTIFF(bytes, *magic);
}

} // namespace velmora
