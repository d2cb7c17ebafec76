// GIFLZWDecoder: the LZW-compressed pixels of one GIF image, read or skipped in order.
#pragma once

#include <QtGlobal>

#include <array>
#include <cstdint>
#include <memory>

namespace velmora {

/// Memory for the string history of GIFLZWDecoder that decoders made one
/// after another can share, so the frames of a file allocate it once.
struct GIFLZWHistory {
  std::unique_ptr<std::uint8_t[]> bytes;
  std::int32_t capacity = 0;
};

/// Decompresses the palette indices of one image from its chain of data
/// sub-blocks, in stored order. Pixels can be skipped without being written:
/// every dictionary entry knows the length of its string, so a code whose
/// string falls wholly inside skipped pixels costs the same as any other code,
/// whatever its length. The work is bounded by the compressed bytes read plus
/// the pixels written, never by the size the image declares.
///
/// Strings are written whole: while pixels are read, each string is also kept
/// in a history since the last clear code, and every entry the table makes
/// then points at the place in the history where its string lies (the
/// previous string and the first pixel of the next one, written one after
/// the other), so writing a string is one copy rather than a walk along its
/// prefixes. The history holds at most one table's strings (16 MiB) and is
/// not written while pixels are skipped; entries made then are walked.
///
/// The stream ends at its end code, at the sub-block terminator, at the end
/// of the data (a cut file: every byte that arrived is used) or at a code that
/// is not defined yet (damaged data); reads then return fewer pixels than
/// asked for and `state()` says why. A full table (4,096 entries) stays as it
/// is until the next clear code, as the format allows.
class GIFLZWDecoder {
public:
  enum class State {
    /// More pixels may follow.
    decoding,
    /// The end code was read.
    ended,
    /// The data sub-blocks, or the data itself, ended before an end code.
    exhausted,
    /// A code that names no entry of the table.
    damaged
  };

  /// Reads `data` (`size` bytes) from `firstBlock`, the length byte of the
  /// image's first data sub-block, with the image's minimum code size. A code
  /// size outside 0 … 8 makes the stream damaged at once. `data` must outlive
  /// the decoder. The history lies in `shared` when given (which must
  /// outlive the decoder and serve one decoder at a time), else in memory of
  /// the decoder's own.
  GIFLZWDecoder(const char* data, qsizetype size, qsizetype firstBlock, int minimumCodeSize,
                GIFLZWHistory* shared = nullptr);

  /// Writes the next pixels, up to `count`, to `out`; returns how many arrived.
  std::int64_t read(std::uint8_t* out, std::int64_t count);
  /// Passes over the next pixels, up to `count`, without writing them;
  /// returns how many there were.
  std::int64_t skip(std::int64_t count);

  State state() const { return state_; }
  /// Pixels read or skipped so far.
  std::int64_t position() const { return position_; }
  /// Codes read so far, clear codes included: the work of following the stream.
  std::int64_t codeCount() const { return codes_; }
  /// Pixels produced by expanding dictionary strings: those written, and the
  /// whole string of any code that straddles the end of a read or a skip.
  std::int64_t expandedPixelCount() const { return expanded_; }

private:
  static constexpr int tableSize = 4096;

  std::int64_t advance(std::uint8_t* out, std::int64_t count);
  int nextString(bool writing);
  void writeString(int code, std::uint8_t* out);
  std::uint8_t* growHistory(int length);
  bool readCode(int& code);
  int nextByte();
  void expand(int code, std::uint8_t* out);
  void stop(State state);

  const unsigned char* data_;
  qsizetype size_;
  qsizetype offset_;
  /// Bytes left in the current sub-block.
  int blockLeft_ = 0;
  std::uint32_t bits_ = 0;
  int bitCount_ = 0;

  int minimumCodeSize_;
  int clearCode_;
  int endCode_;
  int codeWidth_;
  /// The entry the next code defines.
  int nextCode_;
  /// The code read before, or -1 right after a clear code.
  int previous_ = -1;
  State state_ = State::decoding;

  std::array<std::uint16_t, tableSize> prefix_{};
  std::array<std::uint8_t, tableSize> suffix_{};
  std::array<std::uint8_t, tableSize> first_{};
  std::array<std::uint16_t, tableSize> length_{};
  /// Where each entry's string lies in the history; -1: not there.
  std::array<std::int32_t, tableSize> historyAt_{};

  GIFLZWHistory& history() { return sharedHistory_ ? *sharedHistory_ : ownHistory_; }

  /// The strings written since the last clear code, while the table grows:
  /// the first historySize_ bytes of history().
  GIFLZWHistory* sharedHistory_;
  GIFLZWHistory ownHistory_;
  std::int32_t historySize_ = 0;
  /// Where the previous code's string lies in the history, as the last one
  /// written there; -1 when it is not.
  std::int32_t previousAt_ = -1;
  /// Whether the code just read made an entry that points into the history.
  bool madeHistoryEntry_ = false;

  /// The rest of a string that a read or skip ended inside.
  std::array<std::uint8_t, tableSize> pending_{};
  int pendingBegin_ = 0;
  int pendingEnd_ = 0;

  std::int64_t position_ = 0;
  std::int64_t codes_ = 0;
  std::int64_t expanded_ = 0;
};

} // namespace velmora
