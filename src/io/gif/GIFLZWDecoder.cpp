#include "io/gif/GIFLZWDecoder.h"

#include <algorithm>
#include <cstring>

namespace velmora {

static constexpr int maximumCodeWidth = 12;
/// While the table grows each code adds at most one entry's string, so one
/// table's history never passes tableSize strings of tableSize pixels.
static constexpr std::int32_t historyLimit = 4096 * 4096;

GIFLZWDecoder::GIFLZWDecoder(const char* data, qsizetype size, qsizetype firstBlock,
                             int minimumCodeSize, GIFLZWHistory* shared)
    : data_(reinterpret_cast<const unsigned char*>(data)), size_(size), offset_(firstBlock),
      minimumCodeSize_(std::clamp(minimumCodeSize, 0, 8)), clearCode_(1 << minimumCodeSize_),
      endCode_(clearCode_ + 1), codeWidth_(minimumCodeSize_ + 1), nextCode_(clearCode_ + 2),
      sharedHistory_(shared) {
  if (minimumCodeSize != minimumCodeSize_ || firstBlock < 0)
    state_ = State::damaged;
  historyAt_.fill(-1);
  // Literal entries never change: each is the one pixel its code names.
  for (int code = 0; code < clearCode_; ++code) {
    suffix_[size_t(code)] = std::uint8_t(code);
    first_[size_t(code)] = std::uint8_t(code);
    length_[size_t(code)] = 1;
  }
}

std::int64_t GIFLZWDecoder::read(std::uint8_t* out, std::int64_t count) {
  return advance(out, count);
}

std::int64_t GIFLZWDecoder::skip(std::int64_t count) {
  return advance(nullptr, count);
}

void GIFLZWDecoder::stop(State state) {
  if (state_ == State::decoding)
    state_ = state;
}

/// The next byte of the sub-block chain, or -1 at its terminator or at the end
/// of the data.
int GIFLZWDecoder::nextByte() {
  if (blockLeft_ == 0) {
    if (offset_ >= size_)
      return -1;
    blockLeft_ = data_[offset_++];
    if (blockLeft_ == 0) {
      // Stay at the terminator: the chain has ended for good.
      --offset_;
      return -1;
    }
  }
  if (offset_ >= size_)
    return -1;
  --blockLeft_;
  return data_[offset_++];
}

/// Codes are packed least significant bit first.
bool GIFLZWDecoder::readCode(int& code) {
  while (bitCount_ < codeWidth_) {
    const int byte = nextByte();
    if (byte < 0)
      return false;
    bits_ |= std::uint32_t(byte) << bitCount_;
    bitCount_ += 8;
  }
  code = int(bits_ & ((1u << codeWidth_) - 1));
  bits_ >>= codeWidth_;
  bitCount_ -= codeWidth_;
  return true;
}

/// Reads codes up to the next one that stands for a string, updating the
/// table on the way; gives that code, or -1 once the stream has stopped.
/// `writing`: the string will be written, and so may be kept in the history.
int GIFLZWDecoder::nextString(bool writing) {
  madeHistoryEntry_ = false;
  while (state_ == State::decoding) {
    int code = 0;
    if (!readCode(code)) {
      stop(State::exhausted);
      return -1;
    }
    ++codes_;
    if (code == clearCode_) {
      nextCode_ = clearCode_ + 2;
      codeWidth_ = minimumCodeSize_ + 1;
      previous_ = -1;
      historySize_ = 0;
      previousAt_ = -1;
      continue;
    }
    if (code == endCode_) {
      stop(State::ended);
      return -1;
    }
    if (previous_ < 0) {
      // Only a single pixel can follow a clear code.
      if (code > clearCode_) {
        stop(State::damaged);
        return -1;
      }
    } else if (nextCode_ < tableSize) {
      if (code > nextCode_) {
        stop(State::damaged);
        return -1;
      }
      // The new entry is the previous string and the first pixel of this
      // one; a code that names the entry being made starts with the previous
      // string's first pixel.
      const int firstPixel = first_[size_t(code < nextCode_ ? code : previous_)];
      const size_t entry = size_t(nextCode_);
      prefix_[entry] = std::uint16_t(previous_);
      suffix_[entry] = std::uint8_t(firstPixel);
      first_[entry] = first_[size_t(previous_)];
      length_[entry] = std::uint16_t(length_[size_t(previous_)] + 1);
      // The previous string lies in the history and this one will follow it
      // there: together they hold the new entry's string.
      madeHistoryEntry_ = writing && previousAt_ >= 0;
      historyAt_[entry] = madeHistoryEntry_ ? previousAt_ : -1;
      ++nextCode_;
    }
    previous_ = code;
    if (nextCode_ >= (1 << codeWidth_) && codeWidth_ < maximumCodeWidth)
      ++codeWidth_;
    return code;
  }
  return -1;
}

/// Writes the string of `code` to out[0 … length − 1], last pixel first.
void GIFLZWDecoder::expand(int code, std::uint8_t* out) {
  const int length = length_[size_t(code)];
  std::uint8_t* pixel = out + length;
  while (pixel != out) {
    *--pixel = suffix_[size_t(code)];
    code = prefix_[size_t(code)];
  }
  expanded_ += length;
}

/// Room for `length` more pixels at the end of the history.
std::uint8_t* GIFLZWDecoder::growHistory(int length) {
  GIFLZWHistory& kept = history();
  if (historySize_ + length > kept.capacity) {
    const std::int32_t capacity =
        std::min(std::max({kept.capacity * 2, historySize_ + length, 1 << 16}), historyLimit);
    // Only the bytes written since the last clear code are ever read: the
    // rest needs no clearing.
    auto grown = std::make_unique_for_overwrite<std::uint8_t[]>(size_t(capacity));
    if (historySize_ > 0)
      std::memcpy(grown.get(), kept.bytes.get(), size_t(historySize_));
    kept.bytes = std::move(grown);
    kept.capacity = capacity;
  }
  std::uint8_t* end = kept.bytes.get() + historySize_;
  historySize_ += length;
  return end;
}

/// Writes the string of `code`, just read while writing, to `out`, keeping
/// it in the history while entries may still point at it.
void GIFLZWDecoder::writeString(int code, std::uint8_t* out) {
  const int length = length_[size_t(code)];
  const std::int32_t at = historyAt_[size_t(code)];
  const bool keep =
      (madeHistoryEntry_ || nextCode_ < tableSize) && historySize_ + length <= historyLimit;
  if (!keep) {
    if (madeHistoryEntry_)
      historyAt_[size_t(nextCode_ - 1)] = -1;
    previousAt_ = -1;
    if (at >= 0) {
      std::memcpy(out, history().bytes.get() + at, size_t(length));
      expanded_ += length;
    } else {
      expand(code, out);
    }
    return;
  }
  std::uint8_t* kept = growHistory(length);
  const std::uint8_t* history = this->history().bytes.get();
  const std::int32_t keptAt = std::int32_t(kept - history);
  if (at >= 0) {
    // A code that names the entry just made ends where this copy begins:
    // its last pixel is its first.
    const int before = std::min(length, int(keptAt - at));
    std::memcpy(kept, history + at, size_t(before));
    if (before < length)
      kept[length - 1] = history[size_t(at)];
    expanded_ += length;
  } else {
    expand(code, kept);
  }
  std::memcpy(out, kept, size_t(length));
  previousAt_ = keptAt;
}

std::int64_t GIFLZWDecoder::advance(std::uint8_t* out, std::int64_t count) {
  std::int64_t done = 0;
  while (done < count) {
    if (pendingBegin_ < pendingEnd_) {
      const int n = int(std::min<std::int64_t>(count - done, pendingEnd_ - pendingBegin_));
      if (out)
        std::memcpy(out + done, pending_.data() + pendingBegin_, size_t(n));
      pendingBegin_ += n;
      done += n;
      continue;
    }
    const int code = nextString(out != nullptr);
    if (code < 0)
      break;
    const int length = length_[size_t(code)];
    if (length <= count - done) {
      if (out)
        writeString(code, out + done);
      else
        previousAt_ = -1;
      done += length;
      continue;
    }
    // The string reaches past this call: keep the rest for the next one.
    if (out) {
      writeString(code, pending_.data());
    } else {
      previousAt_ = -1;
      expand(code, pending_.data());
    }
    pendingBegin_ = 0;
    pendingEnd_ = length;
  }
  position_ += done;
  return done;
}

} // namespace velmora
