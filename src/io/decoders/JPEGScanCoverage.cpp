#include "io/decoders/JPEGScanCoverage.h"

#include "io/JPEGErrorJump.h"

// clang-format off
#include <csetjmp>
#include <cstdio>
#include <jpeglib.h>
// clang-format on

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <deque>
#include <vector>

namespace velmora {

namespace {

using Byte = unsigned char;

int ceilDiv(int value, int divisor) {
  return (value + divisor - 1) / divisor;
}

// ---- Bytes and markers.

/// libjpeg's search for the next marker from `at`: bytes up to an 0xFF, the
/// 0xFFs that fill, and stuffed zeros (0xFF 0x00) are passed. Returns the
/// marker's code with `at` after it, or -1 at the file's end.
int nextMarker(const Byte* data, std::size_t size, std::size_t& at) {
  for (;;) {
    while (at < size && data[at] != 0xFF)
      ++at;
    while (at < size && data[at] == 0xFF)
      ++at;
    if (at >= size)
      return -1;
    const Byte code = data[at++];
    if (code != 0)
      return code;
  }
}

/// The entropy-coded bytes of a scan as libjpeg reads them: 0xFF 0x00 is a
/// data 0xFF, fill 0xFFs are passed, and any other code after 0xFF is a
/// marker, where the data ends; so does the file's end.
class EntropyBytes {
public:
  EntropyBytes(const Byte* data, std::size_t size, std::size_t at)
      : data_(data), size_(size), at_(at) {}

  /// The next data byte, or -1 where the data has ended.
  int next() {
    if (ended_)
      return -1;
    if (at_ < size_ && data_[at_] != 0xFF)
      return data_[at_++];
    std::size_t after = at_;
    while (after < size_ && data_[after] == 0xFF)
      ++after;
    if (after < size_ && after > at_ && data_[after] == 0) {
      at_ = after + 1;
      return 0xFF;
    }
    // A marker, left for nextMarker to read, or the file's end.
    ended_ = true;
    return -1;
  }

  /// Where the bytes not yet read start: a marker once the data has ended.
  std::size_t position() const { return at_; }
  /// Reads on at `at`, after a restart marker.
  void resumeAt(std::size_t at) {
    at_ = at;
    ended_ = false;
  }

private:
  const Byte* data_;
  std::size_t size_;
  std::size_t at_;
  bool ended_ = false;
};

// ---- Huffman coding.

/// A Huffman table as libjpeg checks and decodes it: canonical codes of 1 to
/// 16 bits, none all ones.
struct HuffmanTable {
  static constexpr int quickBits = 9;

  bool defined = false;
  /// The largest code of each length, or -1 when there is none.
  std::array<int, 17> largestCode{};
  /// What is added to a code of each length to find its symbol's index.
  std::array<int, 17> symbolOffset{};
  std::array<Byte, 256> symbols{};
  /// For the next quickBits bits: the length of the code they start with
  /// and its symbol (length << 8 | symbol), or 0 for a longer code.
  std::array<std::uint16_t, 1 << quickBits> quick{};

  /// Builds the table from the counts of codes of each length and their
  /// symbols; false when libjpeg refuses it.
  bool build(const Byte* counts, const Byte* values, int valueCount, bool isDC) {
    if (valueCount > 256 ||
        (isDC && std::any_of(values, values + valueCount, [](Byte v) { return v > 15; })))
      return false;
    quick.fill(0);
    int code = 0;
    int index = 0;
    for (int length = 1; length <= 16; ++length) {
      const int count = counts[length - 1];
      if (index + count > valueCount)
        return false;
      symbolOffset[std::size_t(length)] = index - code;
      for (int i = 0; i < count && length <= quickBits; ++i) {
        const int first = (code + i) << (quickBits - length);
        for (int rest = 0; rest < (1 << (quickBits - length)); ++rest)
          quick[std::size_t(first + rest)] =
              std::uint16_t((length << 8) | values[std::size_t(index + i)]);
      }
      code += count;
      index += count;
      largestCode[std::size_t(length)] = count ? code - 1 : -1;
      if (count && code >= (1 << length))
        return false;
      code <<= 1;
    }
    if (index != valueCount)
      return false;
    std::copy(values, values + valueCount, symbols.begin());
    defined = true;
    return true;
  }
};

/// The standard's tables that libjpeg lends to table slots 0 and 1 of a file
/// that never defines them (as motion JPEG frames do not): its compressor
/// holds them once given its defaults. Returns 0 on a libjpeg error.
int readStandardTables(jpeg_compress_struct* info, JPEGErrorManager* errors, JHUFF_TBL* dc,
                       JHUFF_TBL* ac) {
  info->err = jpeg_std_error(&errors->base);
  errors->base.error_exit = failJPEG;
  if (setjmp(errors->jump)) {
    jpeg_destroy_compress(info);
    return 0;
  }
  jpeg_create_compress(info);
  info->in_color_space = JCS_GRAYSCALE;
  info->input_components = 1;
  jpeg_set_defaults(info);
  for (int slot = 0; slot < 2; ++slot) {
    if (!info->dc_huff_tbl_ptrs[slot] || !info->ac_huff_tbl_ptrs[slot]) {
      jpeg_destroy_compress(info);
      return 0;
    }
    dc[slot] = *info->dc_huff_tbl_ptrs[slot];
    ac[slot] = *info->ac_huff_tbl_ptrs[slot];
  }
  jpeg_destroy_compress(info);
  return 1;
}

/// Bits of Huffman-coded data, most significant first. Bits needed past the
/// data's end read as zeros and mark the data as run out.
class HuffmanBits {
public:
  explicit HuffmanBits(EntropyBytes& bytes) : bytes_(bytes) {}

  std::uint32_t get(int count) {
    if (count == 0)
      return 0;
    if (!fill(count)) {
      ranOut_ = true;
      while (held_ < count) {
        buffer_ <<= 8;
        held_ += 8;
      }
    }
    held_ -= count;
    return std::uint32_t((buffer_ >> held_) & ((std::uint64_t(1) << count) - 1));
  }

  /// The next symbol of `table`. A code longer than 16 bits is read as
  /// libjpeg reads it, 17 bits standing for the symbol 0.
  int symbol(const HuffmanTable& table) {
    if (fill(HuffmanTable::quickBits)) {
      const std::uint16_t quick = table.quick[std::size_t(
          (buffer_ >> (held_ - HuffmanTable::quickBits)) & ((1u << HuffmanTable::quickBits) - 1))];
      if (quick) {
        held_ -= quick >> 8;
        return quick & 0xFF;
      }
    }
    int code = 0;
    for (int length = 1; length <= 16; ++length) {
      code = (code << 1) | int(get(1));
      if (code <= table.largestCode[std::size_t(length)])
        return table.symbols[std::size_t(code + table.symbolOffset[std::size_t(length)])];
    }
    get(1);
    return 0;
  }

  /// At a restart marker: the bits left of the interval's last byte go.
  void dropBits() {
    buffer_ = 0;
    held_ = 0;
    ranOut_ = false;
  }
  bool ranOut() const { return ranOut_; }

private:
  /// Holds at least `count` bits (at most 25) if the data has them.
  bool fill(int count) {
    while (held_ < count) {
      const int byte = bytes_.next();
      if (byte < 0)
        return false;
      buffer_ = (buffer_ << 8) | std::uint64_t(byte);
      held_ += 8;
    }
    return true;
  }

  EntropyBytes& bytes_;
  std::uint64_t buffer_ = 0;
  int held_ = 0;
  bool ranOut_ = false;
};

// ---- Arithmetic coding.

/// A state of the probability estimate: its LPS interval (Qe), the states
/// that follow each symbol, and whether an LPS exchanges the senses.
struct EstimateState {
  std::uint16_t qe;
  Byte afterLPS;
  Byte afterMPS;
  bool switchesMPS;
};

/// The probability estimation state machine of arithmetic-coded JPEG, and
/// one last state of a fixed even estimate for signs and refinement bits.
constexpr EstimateState estimateStates[] = {
    {0x5a1d, 1, 1, true},      {0x2586, 14, 2, false},    {0x1114, 16, 3, false},
    {0x080b, 18, 4, false},    {0x03d8, 20, 5, false},    {0x01da, 23, 6, false},
    {0x00e5, 25, 7, false},    {0x006f, 28, 8, false},    {0x0036, 30, 9, false},
    {0x001a, 33, 10, false},   {0x000d, 35, 11, false},   {0x0006, 9, 12, false},
    {0x0003, 10, 13, false},   {0x0001, 12, 13, false},   {0x5a7f, 15, 15, true},
    {0x3f25, 36, 16, false},   {0x2cf2, 38, 17, false},   {0x207c, 39, 18, false},
    {0x17b9, 40, 19, false},   {0x1182, 42, 20, false},   {0x0cef, 43, 21, false},
    {0x09a1, 45, 22, false},   {0x072f, 46, 23, false},   {0x055c, 48, 24, false},
    {0x0406, 49, 25, false},   {0x0303, 51, 26, false},   {0x0240, 52, 27, false},
    {0x01b1, 54, 28, false},   {0x0144, 56, 29, false},   {0x00f5, 57, 30, false},
    {0x00b7, 59, 31, false},   {0x008a, 60, 32, false},   {0x0068, 62, 33, false},
    {0x004e, 63, 34, false},   {0x003b, 32, 35, false},   {0x002c, 33, 9, false},
    {0x5ae1, 37, 37, true},    {0x484c, 64, 38, false},   {0x3a0d, 65, 39, false},
    {0x2ef1, 67, 40, false},   {0x261f, 68, 41, false},   {0x1f33, 69, 42, false},
    {0x19a8, 70, 43, false},   {0x1518, 72, 44, false},   {0x1177, 73, 45, false},
    {0x0e74, 74, 46, false},   {0x0bfb, 75, 47, false},   {0x09f8, 77, 48, false},
    {0x0861, 78, 49, false},   {0x0706, 79, 50, false},   {0x05cd, 48, 51, false},
    {0x04de, 50, 52, false},   {0x040f, 50, 53, false},   {0x0363, 51, 54, false},
    {0x02d4, 52, 55, false},   {0x025c, 53, 56, false},   {0x01f8, 54, 57, false},
    {0x01a4, 55, 58, false},   {0x0160, 56, 59, false},   {0x0125, 57, 60, false},
    {0x00f6, 58, 61, false},   {0x00cb, 59, 62, false},   {0x00ab, 61, 63, false},
    {0x008f, 61, 32, false},   {0x5b12, 65, 65, true},    {0x4d04, 80, 66, false},
    {0x412c, 81, 67, false},   {0x37d8, 82, 68, false},   {0x2fe8, 83, 69, false},
    {0x293c, 84, 70, false},   {0x2379, 86, 71, false},   {0x1edf, 87, 72, false},
    {0x1aa9, 87, 73, false},   {0x174e, 72, 74, false},   {0x1424, 72, 75, false},
    {0x119c, 74, 76, false},   {0x0f6b, 74, 77, false},   {0x0d51, 75, 78, false},
    {0x0bb6, 77, 79, false},   {0x0a40, 77, 48, false},   {0x5832, 80, 81, true},
    {0x4d1c, 88, 82, false},   {0x438e, 89, 83, false},   {0x3bdd, 90, 84, false},
    {0x34ee, 91, 85, false},   {0x2eae, 92, 86, false},   {0x299a, 93, 87, false},
    {0x2516, 86, 71, false},   {0x5570, 88, 89, true},    {0x4ca9, 95, 90, false},
    {0x44d9, 96, 91, false},   {0x3e22, 97, 92, false},   {0x3824, 99, 93, false},
    {0x32b4, 99, 94, false},   {0x2e17, 93, 86, false},   {0x56a8, 95, 96, true},
    {0x4f46, 101, 97, false},  {0x47e5, 102, 98, false},  {0x41cf, 103, 99, false},
    {0x3c3d, 104, 100, false}, {0x375e, 99, 93, false},   {0x5231, 105, 102, false},
    {0x4c0f, 106, 103, false}, {0x4639, 107, 104, false}, {0x415e, 103, 99, false},
    {0x5627, 105, 106, true},  {0x50e7, 108, 107, false}, {0x4b85, 109, 103, false},
    {0x5597, 110, 109, false}, {0x504f, 111, 107, false}, {0x5a10, 110, 111, true},
    {0x5522, 112, 109, false}, {0x59eb, 112, 111, true},  {0x5a1d, 113, 113, false},
};
constexpr Byte fixedEstimate = 113;
static_assert(std::size(estimateStates) == fixedEstimate + 1);

/// A statistics bin: the sense of the more probable symbol in its top bit,
/// its estimate state in the others.
using Bin = Byte;

/// The arithmetic decoder of JPEG, its code register and interval kept as
/// libjpeg keeps them. Past the data's end it reads zeros, as libjpeg does;
/// the data has run out once more than 16 such bytes are read while the
/// code register is not zero.
class ArithmeticDecoder {
public:
  explicit ArithmeticDecoder(EntropyBytes& bytes) : bytes_(bytes) {}

  void restart() {
    code_ = 0;
    interval_ = 0;
    shift_ = -16;
    zeroBytes_ = 0;
    ranOut_ = false;
  }

  int decode(Bin& bin) {
    while (interval_ < 0x8000) {
      if (--shift_ < 0) {
        int byte = bytes_.next();
        if (byte < 0) {
          byte = 0;
          if (++zeroBytes_ > zeroBytesAfterData && code_ != 0)
            ranOut_ = true;
        }
        code_ = (code_ << 8) | std::int64_t(byte);
        if ((shift_ += 8) < 0 && ++shift_ == 0)
          interval_ = 0x8000;
      }
      interval_ <<= 1;
    }
    const EstimateState& state = estimateStates[bin & 0x7F];
    const Bin mpsSense = bin & 0x80;
    const Bin afterLPS = Bin(state.afterLPS | (state.switchesMPS ? 0x80 : 0));
    int symbol = bin >> 7;
    std::int64_t lower = interval_ - state.qe;
    interval_ = lower;
    lower <<= shift_;
    if (code_ >= lower) {
      // The upper interval: the LPS, unless the intervals are exchanged.
      code_ -= lower;
      const bool exchanged = interval_ < state.qe;
      interval_ = state.qe;
      bin = mpsSense ^ (exchanged ? state.afterMPS : afterLPS);
      if (!exchanged)
        symbol ^= 1;
    } else if (interval_ < 0x8000) {
      const bool exchanged = interval_ < state.qe;
      bin = mpsSense ^ (exchanged ? afterLPS : state.afterMPS);
      if (exchanged)
        symbol ^= 1;
    }
    return symbol;
  }

  bool ranOut() const { return ranOut_; }

private:
  /// The zero bytes a real coder's last decisions may still need past its
  /// data while the code register is not zero: its last two bytes, the two
  /// the decoder reads ahead, and room to spare.
  static constexpr int zeroBytesAfterData = 16;

  EntropyBytes& bytes_;
  std::int64_t code_ = 0;
  std::int64_t interval_ = 0;
  int shift_ = -16;
  int zeroBytes_ = 0;
  bool ranOut_ = false;
};

// ---- The frame and its scans.

struct Component {
  int id = 0;
  int horizontal = 1;
  int vertical = 1;
  int widthInBlocks = 0;
  int heightInBlocks = 0;
  /// For a progressive picture: which of each block's AC coefficients, by
  /// zig-zag index, earlier scans made nonzero; grown as scans reach blocks.
  std::deque<std::uint64_t> nonzero;
};

struct Scan {
  int count = 0;
  std::array<int, 4> component{};
  std::array<int, 4> dcTable{};
  std::array<int, 4> acTable{};
  int start = 0;
  int end = 63;
  int high = 0;
  int low = 0;
};

/// The AC coefficients from `start` to `end`, by zig-zag index.
std::uint64_t band(int start, int end) {
  const std::uint64_t upToEnd = end >= 63 ? ~std::uint64_t(0) : (std::uint64_t(2) << end) - 1;
  return upToEnd & ~((std::uint64_t(1) << start) - 1);
}

/// Where libjpeg stores coefficient `k` of a run that may pass the block's
/// end: past 63, at 63.
std::uint64_t coefficientBit(int k) {
  return std::uint64_t(1) << std::min(k, 63);
}

/// What one MCU's decoding found.
enum class Decoded { fine, damaged };

class ScanWalker {
public:
  ScanWalker(const Byte* data, std::size_t size) : data_(data), size_(size) {}

  JPEGScanCoverage walk() {
    if (!standardTables())
      return JPEGScanCoverage::damaged;
    std::size_t at = 2;
    for (;;) {
      const int marker = nextMarker(data_, size_, at);
      // A file without its end marker is libjpeg's to refuse.
      if (marker < 0 || marker == 0xD9)
        return JPEGScanCoverage::everyBlock;
      if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8))
        continue;
      if (at + 2 > size_)
        return JPEGScanCoverage::everyBlock;
      const std::size_t length = (std::size_t(data_[at]) << 8) | data_[at + 1];
      if (length < 2 || at + length > size_)
        return JPEGScanCoverage::damaged;
      const Byte* segment = data_ + at + 2;
      const std::size_t segmentSize = length - 2;
      at += length;
      bool read = true;
      if (marker == 0xC0 || marker == 0xC1 || marker == 0xC2 || marker == 0xC9 || marker == 0xCA)
        read = readFrame(marker, segment, segmentSize);
      else if (isUnsupportedFrame(marker))
        read = false;
      else if (marker == 0xC4)
        read = readHuffmanTables(segment, segmentSize);
      else if (marker == 0xCC)
        read = readConditioning(segment, segmentSize);
      else if (marker == 0xDD)
        read = readRestartInterval(segment, segmentSize);
      if (!read)
        return JPEGScanCoverage::damaged;
      if (marker != 0xDA)
        continue;
      Scan scan;
      if (!frameRead_ || !readScan(segment, segmentSize, scan))
        return JPEGScanCoverage::damaged;
      const JPEGScanCoverage covered = walkScan(scan, at);
      if (covered != JPEGScanCoverage::everyBlock)
        return covered;
    }
  }

private:
  bool standardTables() {
    jpeg_compress_struct info;
    std::memset(&info, 0, sizeof info);
    JPEGErrorManager errors;
    std::array<JHUFF_TBL, 2> dc{};
    std::array<JHUFF_TBL, 2> ac{};
    if (!readStandardTables(&info, &errors, dc.data(), ac.data()))
      return false;
    for (std::size_t slot = 0; slot < 2; ++slot) {
      const auto valueCount = [](const JHUFF_TBL& table) {
        int count = 0;
        for (int length = 1; length <= 16; ++length)
          count += table.bits[length];
        return count;
      };
      if (!dcTables_[slot].build(dc[slot].bits + 1, dc[slot].huffval, valueCount(dc[slot]), true) ||
          !acTables_[slot].build(ac[slot].bits + 1, ac[slot].huffval, valueCount(ac[slot]), false))
        return false;
    }
    return true;
  }

  bool readFrame(int marker, const Byte* segment, std::size_t size) {
    if (frameRead_ || size < 6)
      return false;
    height_ = (segment[1] << 8) | segment[2];
    width_ = (segment[3] << 8) | segment[4];
    const int count = segment[5];
    if (segment[0] != 8 || width_ == 0 || height_ == 0 || count < 1 || count > 10 ||
        size < 6 + std::size_t(count) * 3)
      return false;
    progressive_ = marker == 0xC2 || marker == 0xCA;
    arithmetic_ = marker == 0xC9 || marker == 0xCA;
    components_.resize(std::size_t(count));
    for (int c = 0; c < count; ++c) {
      Component& component = components_[std::size_t(c)];
      component.id = segment[6 + 3 * c];
      component.horizontal = segment[7 + 3 * c] >> 4;
      component.vertical = segment[7 + 3 * c] & 15;
      if (component.horizontal < 1 || component.horizontal > 4 || component.vertical < 1 ||
          component.vertical > 4)
        return false;
      largestHorizontal_ = std::max(largestHorizontal_, component.horizontal);
      largestVertical_ = std::max(largestVertical_, component.vertical);
    }
    std::int64_t blocks = 0;
    for (Component& component : components_) {
      component.widthInBlocks =
          ceilDiv(ceilDiv(width_ * component.horizontal, largestHorizontal_), 8);
      component.heightInBlocks =
          ceilDiv(ceilDiv(height_ * component.vertical, largestVertical_), 8);
      blocks += std::int64_t(component.widthInBlocks) * component.heightInBlocks;
    }
    iMCURows_ = ceilDiv(height_, 8 * largestVertical_);
    visitsLeft_ = blocks * maximumPasses;
    frameRead_ = true;
    return true;
  }

  static bool isUnsupportedFrame(int marker) {
    return marker == 0xC3 || (marker >= 0xC5 && marker <= 0xC7) || marker == 0xCB ||
           (marker >= 0xCD && marker <= 0xCF);
  }

  bool readRestartInterval(const Byte* segment, std::size_t size) {
    if (size < 2)
      return false;
    restartInterval_ = (segment[0] << 8) | segment[1];
    return true;
  }

  bool readHuffmanTables(const Byte* segment, std::size_t size) {
    std::size_t at = 0;
    while (at < size) {
      if (at + 17 > size)
        return false;
      const int kind = segment[at] >> 4;
      const int slot = segment[at] & 15;
      int count = 0;
      for (int length = 0; length < 16; ++length)
        count += segment[at + 1 + std::size_t(length)];
      if (kind > 1 || slot > 3 || at + 17 + std::size_t(count) > size)
        return false;
      HuffmanTable& table = kind == 0 ? dcTables_[std::size_t(slot)] : acTables_[std::size_t(slot)];
      if (!table.build(segment + at + 1, segment + at + 17, count, kind == 0))
        return false;
      at += 17 + std::size_t(count);
    }
    return true;
  }

  bool readConditioning(const Byte* segment, std::size_t size) {
    for (std::size_t at = 0; at + 2 <= size; at += 2) {
      const int kind = segment[at] >> 4;
      const int slot = segment[at] & 15;
      const int value = segment[at + 1];
      if (slot > 3 || kind > 1)
        return false;
      if (kind == 0) {
        dcLower_[std::size_t(slot)] = value & 15;
        dcUpper_[std::size_t(slot)] = value >> 4;
        if (dcLower_[std::size_t(slot)] > dcUpper_[std::size_t(slot)])
          return false;
      } else {
        if (value < 1 || value > 63)
          return false;
        acSplit_[std::size_t(slot)] = value;
      }
    }
    return size % 2 == 0;
  }

  bool readScan(const Byte* segment, std::size_t size, Scan& scan) {
    if (size < 1)
      return false;
    scan.count = segment[0];
    if (scan.count < 1 || scan.count > 4 || size < 4 + 2 * std::size_t(scan.count))
      return false;
    int blocksInMCU = 0;
    for (int i = 0; i < scan.count; ++i) {
      const int id = segment[1 + 2 * i];
      const auto found = std::find_if(components_.begin(), components_.end(),
                                      [&](const Component& c) { return c.id == id; });
      if (found == components_.end())
        return false;
      const int index = int(found - components_.begin());
      for (int j = 0; j < i; ++j)
        if (scan.component[std::size_t(j)] == index)
          return false;
      scan.component[std::size_t(i)] = index;
      scan.dcTable[std::size_t(i)] = segment[2 + 2 * i] >> 4;
      scan.acTable[std::size_t(i)] = segment[2 + 2 * i] & 15;
      if (scan.dcTable[std::size_t(i)] > 3 || scan.acTable[std::size_t(i)] > 3)
        return false;
      blocksInMCU += scan.count == 1 ? 1 : found->horizontal * found->vertical;
    }
    const Byte* tail = segment + 1 + 2 * scan.count;
    scan.start = tail[0];
    scan.end = tail[1];
    scan.high = tail[2] >> 4;
    scan.low = tail[2] & 15;
    if (blocksInMCU > 10)
      return false;
    if (progressive_) {
      if (scan.start == 0 ? scan.end != 0
                          : scan.end < scan.start || scan.end > 63 || scan.count != 1)
        return false;
      if ((scan.high != 0 && scan.low != scan.high - 1) || scan.low > 13)
        return false;
    } else {
      // libjpeg reads every coefficient of a sequential scan, whatever the
      // scan header says.
      scan.start = 0;
      scan.end = 63;
      scan.high = 0;
      scan.low = 0;
    }
    if (arithmetic_)
      return true;
    // The Huffman tables the scan's blocks are decoded with.
    for (int i = 0; i < scan.count; ++i) {
      const bool needsDC = !progressive_ || (scan.start == 0 && scan.high == 0);
      const bool needsAC = !progressive_ || scan.start != 0;
      if ((needsDC && !dcTables_[std::size_t(scan.dcTable[std::size_t(i)])].defined) ||
          (needsAC && !acTables_[std::size_t(scan.acTable[std::size_t(i)])].defined))
        return false;
    }
    return true;
  }

  /// Decodes one scan whose data starts at `at`, leaving `at` where its data
  /// ends.
  JPEGScanCoverage walkScan(const Scan& scan, std::size_t& at) {
    EntropyBytes bytes(data_, size_, at);
    HuffmanBits bits(bytes);
    ArithmeticDecoder arithmetic(bytes);
    const bool interleaved = scan.count > 1;
    const Component& only = components_[std::size_t(scan.component[0])];
    const int mcusPerRow =
        interleaved ? ceilDiv(width_, 8 * largestHorizontal_) : only.widthInBlocks;
    const int mcuRows = interleaved ? iMCURows_ : only.heightInBlocks;
    // The scan's component of each block of an MCU.
    std::vector<int> blockOwner;
    for (int i = 0; i < scan.count; ++i) {
      const Component& component = components_[std::size_t(scan.component[std::size_t(i)])];
      const int blocks = interleaved ? component.horizontal * component.vertical : 1;
      blockOwner.insert(blockOwner.end(), std::size_t(blocks), i);
    }
    startScan(scan, arithmetic);
    int restartsToGo = restartInterval_;
    int nextRestart = 0;
    for (int row = 0; row < mcuRows; ++row) {
      // An iMCU row, as libjpeg counts them for its warnings.
      const int iMCURow = interleaved ? row : row / only.vertical;
      const bool lastRow = iMCURow + 1 >= iMCURows_;
      for (int column = 0; column < mcusPerRow; ++column) {
        visitsLeft_ -= std::int64_t(blockOwner.size());
        if (visitsLeft_ < 0)
          return JPEGScanCoverage::damaged;
        if (restartInterval_) {
          if (restartsToGo == 0) {
            restartAt(bytes, nextRestart);
            nextRestart = (nextRestart + 1) & 7;
            bits.dropBits();
            startScan(scan, arithmetic);
            restartsToGo = restartInterval_;
          }
          --restartsToGo;
        }
        std::uint64_t* nonzero = nullptr;
        if (progressive_ && scan.start > 0) {
          std::deque<std::uint64_t>& blocks = components_[std::size_t(scan.component[0])].nonzero;
          const std::size_t index = std::size_t(row) * std::size_t(only.widthInBlocks) + column;
          if (blocks.size() <= index)
            blocks.resize(index + 1, 0);
          nonzero = &blocks[index];
        }
        const Decoded decoded = arithmetic_
                                    ? decodeArithmetic(scan, blockOwner, arithmetic, nonzero)
                                    : decodeHuffman(scan, blockOwner, bits, nonzero);
        if (decoded == Decoded::damaged)
          return JPEGScanCoverage::damaged;
        if (arithmetic_ ? arithmetic.ranOut() : bits.ranOut()) {
          if (!lastRow)
            return JPEGScanCoverage::runsOut;
          at = bytes.position();
          return JPEGScanCoverage::everyBlock;
        }
      }
    }
    at = bytes.position();
    return JPEGScanCoverage::everyBlock;
  }

  /// Reads the restart marker that should come where an interval's data
  /// ends, resynchronising as libjpeg does: the expected marker, or a
  /// restart marker far from it, is passed and the data goes on after it;
  /// an earlier one or a code below the frame markers is passed and the
  /// search goes on; any other marker, or one of the next two restart
  /// markers, is left where it is, so the next interval has no data.
  void restartAt(EntropyBytes& bytes, int expected) {
    std::size_t at = bytes.position();
    for (;;) {
      const int marker = nextMarker(data_, size_, at);
      if (marker < 0) {
        bytes.resumeAt(size_);
        return;
      }
      const int number = marker - 0xD0;
      const bool isRestart = number >= 0 && number <= 7;
      const auto isAfterExpected = [&](int steps) {
        return isRestart && number == ((expected + steps) & 7);
      };
      if (marker < 0xC0 || isAfterExpected(7) || isAfterExpected(6))
        continue;
      if (!isRestart || isAfterExpected(1) || isAfterExpected(2)) {
        // The marker's 0xFF: the data ends there at once.
        bytes.resumeAt(at - 2);
        return;
      }
      bytes.resumeAt(at);
      return;
    }
  }

  void startScan(const Scan& scan, ArithmeticDecoder& arithmetic) {
    arithmetic.restart();
    endOfBandRun_ = 0;
    for (int i = 0; i < scan.count; ++i) {
      dcContext_[std::size_t(i)] = 0;
      if (!progressive_ || (scan.start == 0 && scan.high == 0))
        dcBins_[std::size_t(scan.dcTable[std::size_t(i)])].fill(0);
      if (!progressive_ || scan.start != 0)
        acBins_[std::size_t(scan.acTable[std::size_t(i)])].fill(0);
    }
  }

  Decoded decodeHuffman(const Scan& scan, const std::vector<int>& blockOwner, HuffmanBits& bits,
                        std::uint64_t* nonzero) {
    if (!progressive_) {
      for (const int owner : blockOwner) {
        bits.get(bits.symbol(dcTables_[std::size_t(scan.dcTable[std::size_t(owner)])]));
        const HuffmanTable& ac = acTables_[std::size_t(scan.acTable[std::size_t(owner)])];
        for (int k = 1; k < 64; ++k) {
          const int symbol = bits.symbol(ac);
          const int run = symbol >> 4;
          const int size = symbol & 15;
          if (size) {
            k += run;
            bits.get(size);
          } else if (run == 15) {
            k += 15;
          } else {
            break;
          }
        }
        if (bits.ranOut())
          break;
      }
      return Decoded::fine;
    }
    if (scan.start == 0) {
      for (const int owner : blockOwner) {
        if (scan.high == 0)
          bits.get(bits.symbol(dcTables_[std::size_t(scan.dcTable[std::size_t(owner)])]));
        else
          bits.get(1);
      }
      return Decoded::fine;
    }
    const HuffmanTable& ac = acTables_[std::size_t(scan.acTable[0])];
    std::uint64_t& made = *nonzero;
    if (scan.high == 0) {
      if (endOfBandRun_ > 0) {
        --endOfBandRun_;
        return Decoded::fine;
      }
      for (int k = scan.start; k <= scan.end; ++k) {
        const int symbol = bits.symbol(ac);
        const int run = symbol >> 4;
        const int size = symbol & 15;
        if (size) {
          k += run;
          bits.get(size);
          made |= coefficientBit(k);
        } else if (run == 15) {
          k += 15;
        } else {
          endOfBandRun_ = (1u << run) - 1 + bits.get(run);
          break;
        }
      }
      return Decoded::fine;
    }
    // A refinement: a bit for each coefficient already nonzero that the
    // scan passes, and the new ones.
    int k = scan.start;
    if (endOfBandRun_ == 0) {
      for (; k <= scan.end; ++k) {
        const int symbol = bits.symbol(ac);
        int run = symbol >> 4;
        const bool made1 = (symbol & 15) != 0;
        if (made1) {
          bits.get(1);
        } else if (run != 15) {
          endOfBandRun_ = (1u << run) + bits.get(run);
          break;
        }
        do {
          if (made & coefficientBit(k))
            bits.get(1);
          else if (--run < 0)
            break;
          ++k;
        } while (k <= scan.end);
        if (made1)
          made |= coefficientBit(k);
      }
    }
    if (endOfBandRun_ > 0) {
      if (k <= scan.end) {
        const int corrections = std::popcount(made & band(k, scan.end));
        for (int i = 0; i < corrections; ++i)
          bits.get(1);
      }
      --endOfBandRun_;
    }
    return Decoded::fine;
  }

  Decoded decodeArithmeticDC(const Scan& scan, int owner, ArithmeticDecoder& decoder) {
    const int table = scan.dcTable[std::size_t(owner)];
    std::array<Bin, 64>& bins = dcBins_[std::size_t(table)];
    Bin* bin = bins.data() + dcContext_[std::size_t(owner)];
    if (decoder.decode(*bin) == 0) {
      dcContext_[std::size_t(owner)] = 0;
      return Decoded::fine;
    }
    const int sign = decoder.decode(bin[1]);
    bin += 2 + sign;
    int magnitude = decoder.decode(*bin);
    if (magnitude != 0) {
      Bin* category = bins.data() + 20;
      while (decoder.decode(*category)) {
        if ((magnitude <<= 1) == 0x8000)
          return Decoded::damaged;
        ++category;
      }
      bin = category;
    }
    if (magnitude < ((1 << dcLower_[std::size_t(table)]) >> 1))
      dcContext_[std::size_t(owner)] = 0;
    else if (magnitude > ((1 << dcUpper_[std::size_t(table)]) >> 1))
      dcContext_[std::size_t(owner)] = 12 + sign * 4;
    else
      dcContext_[std::size_t(owner)] = 4 + sign * 4;
    bin += 14;
    while (magnitude >>= 1)
      decoder.decode(*bin);
    return Decoded::fine;
  }

  /// The AC coefficients from `start` to `end` of a first scan or a
  /// sequential one.
  Decoded decodeArithmeticAC(int table, int start, int end, ArithmeticDecoder& decoder,
                             std::uint64_t* nonzero) {
    std::array<Bin, 256>& bins = acBins_[std::size_t(table)];
    for (int k = start; k <= end; ++k) {
      Bin* bin = bins.data() + 3 * (k - 1);
      if (decoder.decode(*bin))
        break;
      while (decoder.decode(bin[1]) == 0) {
        bin += 3;
        if (++k > end)
          return Decoded::damaged;
      }
      decoder.decode(fixedBin_);
      bin += 2;
      int magnitude = decoder.decode(*bin);
      if (magnitude != 0 && decoder.decode(*bin)) {
        magnitude <<= 1;
        bin = bins.data() + (k <= acSplit_[std::size_t(table)] ? 189 : 217);
        while (decoder.decode(*bin)) {
          if ((magnitude <<= 1) == 0x8000)
            return Decoded::damaged;
          ++bin;
        }
      }
      bin += 14;
      while (magnitude >>= 1)
        decoder.decode(*bin);
      if (nonzero)
        *nonzero |= coefficientBit(k);
    }
    return Decoded::fine;
  }

  Decoded decodeArithmetic(const Scan& scan, const std::vector<int>& blockOwner,
                           ArithmeticDecoder& decoder, std::uint64_t* nonzero) {
    if (!progressive_) {
      for (const int owner : blockOwner) {
        if (decodeArithmeticDC(scan, owner, decoder) == Decoded::damaged ||
            decodeArithmeticAC(scan.acTable[std::size_t(owner)], 1, 63, decoder, nullptr) ==
                Decoded::damaged)
          return Decoded::damaged;
      }
      return Decoded::fine;
    }
    if (scan.start == 0) {
      for (const int owner : blockOwner) {
        if (scan.high != 0)
          decoder.decode(fixedBin_);
        else if (decodeArithmeticDC(scan, owner, decoder) == Decoded::damaged)
          return Decoded::damaged;
      }
      return Decoded::fine;
    }
    if (scan.high == 0)
      return decodeArithmeticAC(scan.acTable[0], scan.start, scan.end, decoder, nonzero);
    // A refinement: past the last coefficient earlier scans made nonzero,
    // each position may end the block.
    std::array<Bin, 256>& bins = acBins_[std::size_t(scan.acTable[0])];
    std::uint64_t& made = *nonzero;
    const std::uint64_t earlier = made & band(1, scan.end);
    const int lastMade = earlier ? 63 - std::countl_zero(earlier) : 0;
    for (int k = scan.start; k <= scan.end; ++k) {
      Bin* bin = bins.data() + 3 * (k - 1);
      if (k > lastMade && decoder.decode(*bin))
        break;
      for (;;) {
        if (made & coefficientBit(k)) {
          decoder.decode(bin[2]);
          break;
        }
        if (decoder.decode(bin[1])) {
          decoder.decode(fixedBin_);
          made |= coefficientBit(k);
          break;
        }
        bin += 3;
        if (++k > scan.end)
          return Decoded::damaged;
      }
    }
    return Decoded::fine;
  }

  /// Scans may visit the picture's blocks this many times over; no encoder
  /// needs a tenth of it.
  static constexpr std::int64_t maximumPasses = 64;

  const Byte* data_;
  std::size_t size_;
  bool frameRead_ = false;
  bool progressive_ = false;
  bool arithmetic_ = false;
  int width_ = 0;
  int height_ = 0;
  int largestHorizontal_ = 1;
  int largestVertical_ = 1;
  int iMCURows_ = 0;
  int restartInterval_ = 0;
  std::int64_t visitsLeft_ = 0;
  std::vector<Component> components_;
  std::array<HuffmanTable, 4> dcTables_{};
  std::array<HuffmanTable, 4> acTables_{};
  std::array<int, 4> dcLower_{0, 0, 0, 0};
  std::array<int, 4> dcUpper_{1, 1, 1, 1};
  std::array<int, 4> acSplit_{5, 5, 5, 5};
  std::array<std::array<Bin, 64>, 4> dcBins_{};
  std::array<std::array<Bin, 256>, 4> acBins_{};
  Bin fixedBin_ = fixedEstimate;
  std::array<int, 4> dcContext_{};
  std::uint32_t endOfBandRun_ = 0;
};

} // namespace

JPEGScanCoverage jpegScanCoverage(const QByteArray& file) {
  ScanWalker walker(reinterpret_cast<const Byte*>(file.constData()), std::size_t(file.size()));
  return walker.walk();
}

} // namespace velmora
