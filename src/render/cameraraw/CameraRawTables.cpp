/*
 * Two packed resources are checked, decoded and kept for the rest of the process, and pictures are
 * measured for the statistics that choose rows in the brightness grids. Each decoder either
 * returns a complete result or refuses the file. tables() and shadows() run their decoder on first
 * use and remember the outcome, failure included; warmUp merely triggers that first use on a
 * worker thread. The brightness functions are independent of the loaded data.
 */
#include "render/cameraraw/CameraRawTables.h"

#include "kernels/develop/ImageStatistics.h"
#include "model/pixels/SRGBBitmapContext.h"
#include "platform/UserError.h"
#include "platform/WorkerPools.h"

#include <QFile>
#include <QString>
#include <QThreadPool>

#include <lzma.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

namespace velmora::CameraRawTables {

namespace {

// Reads the low byte first. Going through an unsigned byte stops a negative char from filling the
// high bits with ones.
std::uint16_t readU16(const char* p) {
  return std::uint16_t(std::uint8_t(p[0]) | (std::uint16_t(std::uint8_t(p[1])) << 8));
}

std::int16_t readI16(const char* p) {
  return std::int16_t(readU16(p));
}

// The bits are assembled byte by byte and copied, so neither the alignment of the pointer nor the
// byte order of the machine matters.
float readFloat(const char* p) {
  const std::uint32_t bits =
      std::uint32_t(std::uint8_t(p[0])) | (std::uint32_t(std::uint8_t(p[1])) << 8) |
      (std::uint32_t(std::uint8_t(p[2])) << 16) | (std::uint32_t(std::uint8_t(p[3])) << 24);
  float value;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

/// k × 255 / 16 rounded half away from zero.
int baseLevel(int k) {
  // Level 8 gives 127.5 and so 128; levels 0 and 16 give exactly 0 and 255.
  return int(std::lround(k * 255.0 / 16.0));
}

/// Inflates `input` into exactly `expected` bytes; none when the stream is
/// bad or holds another amount (at most expected + 1 bytes are written).
std::optional<std::vector<std::uint8_t>> inflate(const std::uint8_t* input, std::size_t size,
                                                 std::size_t expected) {
  // The spare byte exposes a payload that is too long, which would otherwise look like an exact
  // fit.
  std::vector<std::uint8_t> out(expected + 1);
  // The decoder may use at most 64 MiB of memory and fails beyond that.
  std::uint64_t memoryLimit = std::uint64_t(64) << 20;
  std::size_t inPosition = 0, outPosition = 0;
  const lzma_ret result = lzma_stream_buffer_decode(&memoryLimit, 0, nullptr, input, &inPosition,
                                                    size, out.data(), &outPosition, out.size());
  // The input must also be used up, so bytes after the end of the stream refuse the file.
  if (result != LZMA_OK || outPosition != expected || inPosition != size)
    return std::nullopt;
  out.resize(expected);
  return out;
}

// A resource that cannot be opened gives an empty array, which both decoders refuse by their
// length test.
QByteArray readResource(const char* path) {
  QFile file(QString::fromLatin1(path));
  if (!file.open(QIODevice::ReadOnly))
    return {};
  return file.readAll();
}

} // namespace

// The compressed payload starts at byte 10, after the magic and three 16-bit numbers. Each table
// is stored as three separate channel planes of running differences, measured from an identity
// ramp; the result interleaves them as RGB.
std::optional<std::vector<std::uint8_t>> decodeColorTables(QByteArrayView file) {
  const char* p = file.data();
  if (file.size() < 11 || std::memcmp(p, "CRT3", 4) != 0)
    return std::nullopt;
  if (readU16(p + 4) != latticeSize || readU16(p + 6) != tableCount)
    return std::nullopt;
  const int scale = readU16(p + 8);
  if (scale == 0)
    return std::nullopt;
  const std::optional<std::vector<std::uint8_t>> payload = inflate(
      reinterpret_cast<const std::uint8_t*>(p + 10), std::size_t(file.size() - 10), tablesBytes);
  if (!payload)
    return std::nullopt;
  constexpr std::size_t plane = tableBytes / 3;
  std::vector<std::uint8_t> decoded(tablesBytes);
  for (std::size_t t = 0; t < std::size_t(tableCount); ++t) {
    const std::uint8_t* encoded = payload->data() + t * tableBytes;
    std::uint8_t* table = decoded.data() + t * tableBytes;
    for (std::size_t channel = 0; channel < 3; ++channel) {
      // The sum restarts for every channel and wraps at 256 on purpose, being read back as a
      // signed byte: 250 + 10 becomes 4.
      std::uint8_t sum = 0;
      for (std::size_t n = 0; n < plane; ++n) {
        sum = std::uint8_t(sum + encoded[channel * plane + n]);
        // This is the position along the channel's own axis, with red slowest. Point 1000 is 3 ×
        // 289 + 7 × 17 + 14, so its red, green and blue positions are 3, 7 and 14.
        const int k = channel == 0 ? int(n / 289) : channel == 1 ? int(n / 17 % 17) : int(n % 17);
        // With scale 2, position 8 and a sum of 253, read as −3, the value is 128 − 6 = 122.
        const int value = baseLevel(k) + scale * int(std::int8_t(sum));
        table[n * 3 + channel] = std::uint8_t(std::clamp(value, 0, 255));
      }
    }
  }
  return decoded;
}

// After a 34-byte header come the n amounts, then n tables for small pictures and n for large
// ones. Reading runs straight through, so the order of the loops is the file layout.
std::optional<ShadowTables> decodeShadowTables(QByteArrayView file) {
  const char* p = file.data();
  if (file.size() <= 34 || std::memcmp(p, "CRS2", 4) != 0 || readU16(p + 4) != 2)
    return std::nullopt;
  const int n = readI16(p + 6), columns = readI16(p + 8), rows = readI16(p + 10);
  if (n < 1 || columns < 0 || rows < 0 || readU16(p + 12) != 3)
    return std::nullopt;
  // The sizes are computed in 64 bits because 3 × 32767 × 32767 already exceeds a 32-bit int. Two
  // amounts with 3 rows and 4 columns need 34 + 4 × (2 + 4 × 36) = 618 bytes.
  const std::int64_t tableFloats = std::int64_t(3) * rows * columns;
  const std::int64_t expected = 34 + 4 * (std::int64_t(n) + 2 * std::int64_t(n) * tableFloats);
  // An exact length, checked before the tables are allocated, keeps every later read inside the
  // file.
  if (std::int64_t(file.size()) != expected)
    return std::nullopt;
  ShadowTables s;
  s.sizeThreshold = readFloat(p + 14);
  s.localOffset = readFloat(p + 18);
  s.localScale = readFloat(p + 22);
  s.sceneOffset = readFloat(p + 26);
  s.sceneScale = readFloat(p + 30);
  s.columns = columns;
  s.rows = rows;
  const char* at = p + 34;
  for (int i = 0; i < n; ++i, at += 4)
    s.amounts.push_back(readFloat(at));
  // Only a copy is sorted, as the amounts must stay in step with their tables. Zero is reserved
  // for the implied empty table, and equal amounts would make shadowsTable divide by zero.
  std::vector<double> sorted = s.amounts;
  std::sort(sorted.begin(), sorted.end());
  if (std::adjacent_find(sorted.begin(), sorted.end()) != sorted.end() ||
      std::find(sorted.begin(), sorted.end(), 0.0) != sorted.end() ||
      !std::all_of(sorted.begin(), sorted.end(), [](double a) { return std::isfinite(a); }))
    return std::nullopt;
  // The kernel divides by the axis scales and turns gains into pixels:
  // numbers it cannot use refuse the file.
  if (!std::isfinite(s.sizeThreshold) || !std::isfinite(s.localOffset) ||
      !std::isfinite(s.sceneOffset) || !std::isfinite(s.localScale) ||
      !std::isfinite(s.sceneScale) || s.localScale == 0 || s.sceneScale == 0)
    return std::nullopt;
  s.blocks.resize(2);
  for (auto& block : s.blocks)
    for (int t = 0; t < n; ++t) {
      std::vector<float> table(static_cast<std::size_t>(tableFloats));
      for (float& v : table) {
        v = readFloat(at);
        at += 4;
        if (!std::isfinite(v))
          return std::nullopt;
      }
      block.push_back(std::move(table));
    }
  return s;
}

// Blends the tables of the two amounts around the requested one. With amounts 50 and 100, a
// request for 25 gives half of the table for 50. Requests beyond the ends use the end table, and
// one that is not finite uses the lowest amount. The chosen block must exist, as at() throws
// otherwise.
std::vector<float> ShadowTables::shadowsTable(bool large, double amount) const {
  const std::vector<std::vector<float>>& block = blocks.at(large ? 1 : 0);
  struct Pair {
    double amount;
    const std::vector<float>* table;
  };
  std::vector<Pair> pairs;
  for (std::size_t i = 0; i < amounts.size() && i < block.size(); ++i)
    pairs.push_back({amounts[i], &block[i]});
  // The null table stands for all zeros at amount 0; sorting puts it between negative and positive
  // amounts.
  pairs.push_back({0, nullptr});
  std::stable_sort(pairs.begin(), pairs.end(),
                   [](const Pair& a, const Pair& b) { return a.amount < b.amount; });
  const std::size_t length = block.empty() ? 0 : block.front().size();
  std::vector<float> result(length, 0.0f);
  // Without any amounts only the implied entry is left and there is no segment to interpolate.
  if (pairs.size() < 2)
    return result;
  const double a = std::isfinite(amount)
                       ? std::clamp(amount, pairs.front().amount, pairs.back().amount)
                       : pairs.front().amount;
  std::size_t i = pairs.size() - 2;
  for (std::size_t k = 0; k + 1 < pairs.size(); ++k)
    if (a <= pairs[k + 1].amount) {
      i = k;
      break;
    }
  const float t = float((a - pairs[i].amount) / (pairs[i + 1].amount - pairs[i].amount));
  for (std::size_t k = 0; k < length; ++k) {
    const float lo = pairs[i].table && k < pairs[i].table->size() ? (*pairs[i].table)[k] : 0.0f;
    const float hi =
        pairs[i + 1].table && k < pairs[i + 1].table->size() ? (*pairs[i + 1].table)[k] : 0.0f;
    result[k] = (1 - t) * lo + t * hi;
  }
  return result;
}

// The static initialiser makes concurrent first callers wait for one load. The vector is never
// freed, so pointers into it stay valid until the process ends.
const std::uint8_t* tables() {
  static const std::vector<std::uint8_t>* loaded = [] {
    std::optional<std::vector<std::uint8_t>> decoded =
        decodeColorTables(readResource(":/cameraraw/CameraRawTables.bin"));
    return decoded ? new std::vector<std::uint8_t>(std::move(*decoded)) : nullptr;
  }();
  return loaded ? loaded->data() : nullptr;
}

// Loaded separately from the colour tables, so either can be missing while the other works.
const ShadowTables* shadows() {
  static const ShadowTables* loaded = [] {
    std::optional<ShadowTables> decoded =
        decodeShadowTables(readResource(":/cameraraw/CameraRawShadows.bin"));
    return decoded ? new ShadowTables(std::move(*decoded)) : nullptr;
  }();
  return loaded;
}

// Returns at once. A caller that needs a table before the single worker has finished waits in that
// table's static initialiser.
void warmUp() {
  static QThreadPool& pool = makeWorkerPool(QStringLiteral("velmora.develop-tables"), 1);
  pool.start([] {
    tables();
    shadows();
  });
}

Brightness brightness(const std::uint8_t* pixels, int width, int height, std::size_t rowBytes) {
  if (!pixels || width <= 0 || height <= 0)
    return {};
  double measured[3] = {0.5, 0.5, 0.5};
  measureBrightness(pixels, width, height, rowBytes, measured);
  return {measured[0] * 255, measured[1] * 255, measured[2] * 255};
}

Brightness brightness(const QImage& image) {
  try {
    // A bitmap already in the measured layout is used as it is, without a redraw.
    const QImage bitmap = image.format() == QImage::Format_RGBA8888_Premultiplied
                              ? image
                              : makeSRGBBitmapContext(image);
    return brightness(bitmap.constBits(), bitmap.width(), bitmap.height(),
                      std::size_t(bitmap.bytesPerLine()));
  } catch (const UserError&) {
    return {};
  }
}

} // namespace velmora::CameraRawTables
