#include "kernels/resample/FixedPointRows.h"

#include "kernels/RawRows.h"

#include <algorithm>
#include <array>
#include <utility>

#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__) &&                             \
    !defined(VELMORA_BASELINE_KERNELS)
#define VELMORA_FIXED_WIDE 1
#include <immintrin.h>
#endif

namespace velmora {

namespace {

constexpr int lineShift = fixedWeightBits - fixedLineBits;

/// The first address at or after `p` that is a multiple of 64 bytes.
template <typename T> T* alignedTo64(T* p) {
  const auto at = reinterpret_cast<std::uintptr_t>(p);
  return reinterpret_cast<T*>((at + 63) / 64 * 64);
}
constexpr int outShift = fixedWeightBits + fixedLineBits;

std::int16_t toLineValue(std::int32_t sum) {
  return std::int16_t(std::clamp((sum + (1 << (lineShift - 1))) >> lineShift, -32768, 32767));
}

/// The vertical pass as plain loops over a block of values at a time; the
/// sums are exact, so this build and the wide one agree value for value.
VELMORA_KERNEL_ROW void sumFixedRowsPlain(std::int16_t* __restrict out,
                                          const std::uint8_t* const* rows,
                                          const std::int16_t* weights, int taps,
                                          std::size_t count) {
  constexpr std::size_t block = 512;
  std::int32_t sums[block];
  for (std::size_t start = 0; start < count; start += block) {
    const std::size_t n = std::min(block, count - start);
    std::fill(sums, sums + n, 0);
    for (int k = 0; k < taps; ++k) {
      const std::uint8_t* __restrict row = rows[k] + start;
      const std::int32_t weight = weights[k];
      for (std::size_t i = 0; i < n; ++i)
        sums[i] += weight * std::int32_t(row[i]);
    }
    for (std::size_t i = 0; i < n; ++i)
      out[start + i] = toLineValue(sums[i]);
  }
}

#ifdef VELMORA_FIXED_WIDE

#define VELMORA_FIXED_TARGET                                                                       \
  [[gnu::target("avx512f,avx512bw,avx512vl,avx512vbmi,avx512vnni"), gnu::noinline]]

/// Whether this processor runs the wide build: byte and word shuffles across
/// a whole 64-byte register and 16-bit multiply-adds into 32-bit sums.
bool wideBuildRuns() {
  static const bool runs =
      __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
      __builtin_cpu_supports("avx512vbmi") && __builtin_cpu_supports("avx512vnni");
  return runs;
}

#define VELMORA_FIXED_STEP                                                                         \
  [[gnu::target("avx512f,avx512bw,avx512vl,avx512vbmi,avx512vnni"), gnu::always_inline]] inline

/// What the vertical pass reads: rows four at a time (the last four padded
/// with weight 0), each weight w split as 128 · high + low with low in
/// 0 … 127, the four highs and the four lows each packed into a 32-bit word
/// of signed bytes.
struct RowQuads {
  static constexpr int most = 32;
  const std::uint8_t* rows[4 * most];
  std::int32_t high[most];
  std::int32_t low[most];
  int count = 0;
  // Rows a later call reads first, fetched into the cache meanwhile.
  const std::uint8_t* ahead[4];
  int aheadCount = 0;
};

/// 64 values of the vertical pass from `i`, the first `n` of them (whole:
/// all 64). The four rows of a quad are interleaved byte by byte, so each
/// 32-bit lane holds one value of each, and multiply-added into two sums,
/// of the high and the low parts of the weights; the interleaving walks
/// each 16-byte quarter on its own, which the packing at the end undoes.
template <bool whole>
VELMORA_FIXED_STEP void sumStep(std::int16_t* out, const RowQuads& quads, std::size_t i,
                                std::size_t n) {
  const __mmask64 valid = whole ? ~__mmask64(0) : (__mmask64(1) << n) - 1;
  __m512i high[4], low[4];
  for (int j = 0; j < 4; ++j)
    high[j] = low[j] = _mm512_setzero_si512();
  for (int k = 0; k < quads.aheadCount; ++k)
    _mm_prefetch(reinterpret_cast<const char*>(quads.ahead[k] + i), _MM_HINT_T1);
  for (int q = 0; q < quads.count; ++q) {
    __m512i r[4];
    for (int k = 0; k < 4; ++k)
      r[k] = whole ? _mm512_loadu_si512(quads.rows[4 * q + k] + i)
                   : _mm512_maskz_loadu_epi8(valid, quads.rows[4 * q + k] + i);
    const __m512i abLow = _mm512_unpacklo_epi8(r[0], r[1]);
    const __m512i abHigh = _mm512_unpackhi_epi8(r[0], r[1]);
    const __m512i cdLow = _mm512_unpacklo_epi8(r[2], r[3]);
    const __m512i cdHigh = _mm512_unpackhi_epi8(r[2], r[3]);
    const __m512i values[4] = {
        _mm512_unpacklo_epi16(abLow, cdLow), _mm512_unpackhi_epi16(abLow, cdLow),
        _mm512_unpacklo_epi16(abHigh, cdHigh), _mm512_unpackhi_epi16(abHigh, cdHigh)};
    const __m512i wHigh = _mm512_set1_epi32(quads.high[q]);
    const __m512i wLow = _mm512_set1_epi32(quads.low[q]);
    for (int j = 0; j < 4; ++j) {
      high[j] = _mm512_dpbusd_epi32(high[j], values[j], wHigh);
      low[j] = _mm512_dpbusd_epi32(low[j], values[j], wLow);
    }
  }
  // Sums j hold, in quarter L, the values 16L + 4j … 16L + 4j + 3.
  const __m512i rounding = _mm512_set1_epi32(1 << (lineShift - 1));
  __m512i sums[4];
  for (int j = 0; j < 4; ++j)
    sums[j] = _mm512_srai_epi32(
        _mm512_add_epi32(_mm512_add_epi32(_mm512_slli_epi32(high[j], 7), low[j]), rounding),
        lineShift);
  // Packed with saturation: quarter L of `first` holds the values 16L … 16L
  // + 7, of `second` 16L + 8 … 16L + 15.
  const __m512i first = _mm512_packs_epi32(sums[0], sums[1]);
  const __m512i second = _mm512_packs_epi32(sums[2], sums[3]);
  const __m512i lowHalf =
      _mm512_permutex2var_epi64(first, _mm512_setr_epi64(0, 1, 8, 9, 2, 3, 10, 11), second);
  const __m512i highHalf =
      _mm512_permutex2var_epi64(first, _mm512_setr_epi64(4, 5, 12, 13, 6, 7, 14, 15), second);
  if (whole) {
    _mm512_storeu_si512(out + i, lowHalf);
    _mm512_storeu_si512(out + i + 32, highHalf);
    return;
  }
  const auto keep = [](std::size_t left) {
    return left >= 32 ? ~__mmask32(0) : (__mmask32(1) << left) - 1;
  };
  _mm512_mask_storeu_epi16(out + i, keep(n), lowHalf);
  if (n > 32)
    _mm512_mask_storeu_epi16(out + i + 32, keep(n - 32), highHalf);
}

/// The vertical pass, 64 values a step.
VELMORA_FIXED_TARGET void sumFixedRowsWide(std::int16_t* out, const std::uint8_t* const* rows,
                                           const std::int16_t* weights, int taps, std::size_t count,
                                           const std::uint8_t* const* ahead, int aheadCount) {
  RowQuads quads;
  quads.aheadCount = std::min(aheadCount, 4);
  for (int k = 0; k < quads.aheadCount; ++k)
    quads.ahead[k] = ahead[k];
  quads.count = (taps + 3) / 4;
  for (int q = 0; q < quads.count; ++q) {
    std::uint32_t high = 0;
    std::uint32_t low = 0;
    for (int j = 0; j < 4; ++j) {
      const int k = 4 * q + j;
      const int w = k < taps ? weights[k] : 0;
      quads.rows[k] = rows[k < taps ? k : 0];
      high |= std::uint32_t(std::uint8_t(std::int8_t(w >> 7))) << (8 * j);
      low |= std::uint32_t(w & 127) << (8 * j);
    }
    quads.high[q] = std::int32_t(high);
    quads.low[q] = std::int32_t(low);
  }
  std::size_t i = 0;
  for (; i + 64 <= count; i += 64)
    sumStep<true>(out, quads, i, 64);
  if (i < count)
    sumStep<false>(out, quads, i, count - i);
}

/// What the horizontal pass reads for its groups of 16 / channels target
/// pixels (see FixedLineFilter).
struct GroupPlan {
  const std::int16_t* line;
  const int* base;
  const std::uint8_t* index;
  const std::int32_t* weights;
  int pairSteps;
  int channels;
};

/// `n` groups from group g, their sums kept apart so that their
/// multiply-adds overlap. Lane l of a group's sums is channel l / 4 of its
/// pixel l % 4 (four channels) or its pixel l (one). With `oneLoad` all of a
/// step's pairs lie in the 32 line values from its start.
template <int n, int channels, bool oneLoad>
VELMORA_FIXED_STEP void filterGroups(const GroupPlan& plan, int g, std::uint8_t* out) {
  constexpr int perGroup = 16 / channels;
  constexpr std::size_t stepValues = 2 * channels;
  const std::int16_t* at[n];
  __m512i index[n];
  const std::int32_t* weights[n];
  __m512i sums[n];
  for (int j = 0; j < n; ++j) {
    at[j] = plan.line + std::size_t(plan.base[g + j]) * channels;
    index[j] = _mm512_load_si512(plan.index + std::size_t(g + j) * 64);
    weights[j] = plan.weights + std::size_t(g + j) * std::size_t(plan.pairSteps) * perGroup;
    sums[j] = _mm512_set1_epi32(1 << (outShift - 1));
  }
  for (int p = 0; p < plan.pairSteps; ++p)
    for (int j = 0; j < n; ++j) {
      const std::int16_t* values = at[j] + std::size_t(p) * stepValues;
      const __m512i pairs = oneLoad ? _mm512_permutexvar_epi8(index[j], _mm512_loadu_si512(values))
                                    : _mm512_permutex2var_epi8(_mm512_loadu_si512(values), index[j],
                                                               _mm512_loadu_si512(values + 32));
      const std::int32_t* w = weights[j] + std::size_t(p) * perGroup;
      const __m512i pairWeights =
          channels == 4
              ? _mm512_broadcast_i32x4(_mm_load_si128(reinterpret_cast<const __m128i*>(w)))
              : _mm512_load_si512(w);
      sums[j] = _mm512_dpwssd_epi32(sums[j], pairs, pairWeights);
    }
  const __m512i zero = _mm512_setzero_si512();
  const __m512i top = _mm512_set1_epi32(255);
  // Channel-major bytes back to pixels: byte 4i + c from byte 4c + i.
  const __m128i toPixels = _mm_setr_epi8(0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15);
  for (int j = 0; j < n; ++j) {
    __m512i v = _mm512_min_epi32(_mm512_max_epi32(_mm512_srai_epi32(sums[j], outShift), zero), top);
    __m128i bytes;
    if constexpr (channels == 4) {
      v = _mm512_min_epi32(v, _mm512_shuffle_i32x4(v, v, 0xFF));
      bytes = _mm_shuffle_epi8(_mm512_cvtepi32_epi8(v), toPixels);
    } else {
      bytes = _mm512_cvtepi32_epi8(v);
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + std::size_t(g + j) * 16), bytes);
  }
}

template <int channels, bool oneLoad>
VELMORA_FIXED_STEP void filterGroupsFrom(const GroupPlan& plan, int from, int to,
                                         std::uint8_t* out) {
  int g = from;
  for (; g + 4 <= to; g += 4)
    filterGroups<4, channels, oneLoad>(plan, g, out);
  for (; g < to; ++g)
    filterGroups<1, channels, oneLoad>(plan, g, out);
}

/// The horizontal pass over groups [from, to), four at a time.
VELMORA_FIXED_TARGET void filterFixedWide(const GroupPlan& plan, bool oneLoad, int from, int to,
                                          std::uint8_t* out) {
  if (plan.channels == 4)
    oneLoad ? filterGroupsFrom<4, true>(plan, from, to, out)
            : filterGroupsFrom<4, false>(plan, from, to, out);
  else
    oneLoad ? filterGroupsFrom<1, true>(plan, from, to, out)
            : filterGroupsFrom<1, false>(plan, from, to, out);
}

#else

bool wideBuildRuns() {
  return false;
}

#endif

} // namespace

void sumFixedRows(std::int16_t* out, const std::uint8_t* const* rows, const std::int16_t* weights,
                  int taps, std::size_t from, std::size_t to, const std::uint8_t* const* ahead,
                  int aheadCount) {
  constexpr int most = 128;
  const std::uint8_t* moved[most];
  if (taps > most || from >= to) {
    if (from < to)
      for (std::size_t i = from; i < to; ++i) {
        std::int32_t sum = 0;
        for (int k = 0; k < taps; ++k)
          sum += std::int32_t(weights[k]) * std::int32_t(rows[k][i]);
        out[i] = toLineValue(sum);
      }
    return;
  }
  for (int k = 0; k < taps; ++k)
    moved[k] = rows[k] + from;
#ifdef VELMORA_FIXED_WIDE
  // The wide build splits each weight into two signed bytes: 1 (a kept
  // row, 2^14) does not fit.
  const bool split = std::all_of(weights, weights + taps, [](std::int16_t w) { return w < 16384; });
  if (wideBuildRuns() && split) {
    const std::uint8_t* aheadMoved[4];
    aheadCount = std::min(aheadCount, 4);
    for (int k = 0; k < aheadCount; ++k)
      aheadMoved[k] = ahead[k] + from;
    sumFixedRowsWide(out + from, moved, weights, taps, to - from, aheadMoved, aheadCount);
    return;
  }
#endif
  sumFixedRowsPlain(out + from, moved, weights, taps, to - from);
}

FixedLineFilter::FixedLineFilter(std::vector<int> first, int taps,
                                 std::vector<std::int16_t> weights, int channels, int inWidth)
    : first_(std::move(first)), taps_(taps), weights_(std::move(weights)), channels_(channels),
      outWidth_(int(first_.size())),
      lineValues_(std::size_t(inWidth) * std::size_t(channels) + 64) {
  if (!wideBuildRuns())
    return;
  const int perGroup = 16 / channels;
  const int groups = outWidth_ / perGroup;
  pairSteps_ = (taps_ + 1) / 2;
  // Each lane's pair of taps, as the line value index of its first, from
  // the group's first pixel; lane l is channel l / 4 of pixel l % 4, or pixel l.
  const auto firstValue = [&](int g, int lane) {
    const int i = channels == 4 ? lane % 4 : lane;
    const int c = channels == 4 ? lane / 4 : 0;
    return (first_[size_t(g * perGroup + i)] - first_[size_t(g * perGroup)]) * channels + c;
  };
  // Both values of a pair must lie in the 32 (one load) or 64 values read,
  // and the line's firsts never go back.
  int widest = 0;
  for (int g = 0; g < groups; ++g) {
    int reach = 0;
    for (int lane = 0; lane < 16; ++lane) {
      const int at = firstValue(g, lane);
      reach = at < 0 ? 64 : std::max(reach, at + channels);
    }
    if (reach >= 64)
      break;
    widest = std::max(widest, reach);
    ++vectorGroups_;
  }
  oneLoad_ = widest < 32;
  groupBase_.resize(size_t(vectorGroups_));
  groupIndex_.assign(size_t(vectorGroups_) * 64 + 64, 0);
  groupWeights_.assign(size_t(vectorGroups_) * size_t(pairSteps_) * size_t(perGroup) + 16, 0);
  std::uint8_t* index = alignedTo64(groupIndex_.data());
  std::int32_t* pairWeights = alignedTo64(groupWeights_.data());
  for (int g = 0; g < vectorGroups_; ++g) {
    groupBase_[size_t(g)] = first_[size_t(g * perGroup)];
    for (int lane = 0; lane < 16; ++lane)
      for (int m = 0; m < 2; ++m) {
        const int word = firstValue(g, lane) + m * channels;
        index[64 * g + 4 * lane + 2 * m] = std::uint8_t(2 * word);
        index[64 * g + 4 * lane + 2 * m + 1] = std::uint8_t(2 * word + 1);
      }
    for (int p = 0; p < pairSteps_; ++p)
      for (int i = 0; i < perGroup; ++i) {
        const std::int16_t* w = weights_.data() + size_t(g * perGroup + i) * size_t(taps_);
        const int k = 2 * p;
        const std::uint32_t pair =
            std::uint32_t(std::uint16_t(w[k])) |
            (std::uint32_t(std::uint16_t(k + 1 < taps_ ? w[k + 1] : 0)) << 16);
        pairWeights[(size_t(g) * size_t(pairSteps_) + size_t(p)) * size_t(perGroup) + size_t(i)] =
            std::int32_t(pair);
      }
  }
}

void FixedLineFilter::filterPlain(const std::int16_t* line, int from, int to,
                                  std::uint8_t* out) const {
  const auto channel = [&](int o, int c) {
    const std::int16_t* w = weights_.data() + size_t(o) * size_t(taps_);
    const std::int16_t* in = line + size_t(first_[size_t(o)]) * size_t(channels_) + size_t(c);
    std::int32_t sum = 1 << (outShift - 1);
    for (int k = 0; k < taps_; ++k)
      sum += std::int32_t(w[k]) * std::int32_t(in[size_t(k) * size_t(channels_)]);
    return std::clamp(sum >> outShift, 0, 255);
  };
  for (int o = from; o < to; ++o) {
    std::uint8_t* pixel = out + size_t(o) * size_t(channels_);
    if (channels_ == 1) {
      pixel[0] = std::uint8_t(channel(o, 0));
      continue;
    }
    const int alpha = channel(o, 3);
    for (int c = 0; c < 3; ++c)
      pixel[c] = std::uint8_t(std::min(channel(o, c), alpha));
    pixel[3] = std::uint8_t(alpha);
  }
}

void FixedLineFilter::filter(const std::int16_t* line, int from, int to, std::uint8_t* out) const {
  int done = from;
#ifdef VELMORA_FIXED_WIDE
  const int perGroup = 16 / channels_;
  const int firstGroup = from / perGroup;
  const int endGroup = std::min(to / perGroup, vectorGroups_);
  if (from % perGroup == 0 && firstGroup < endGroup) {
    const GroupPlan plan{line,
                         groupBase_.data(),
                         alignedTo64(groupIndex_.data()),
                         alignedTo64(groupWeights_.data()),
                         pairSteps_,
                         channels_};
    filterFixedWide(plan, oneLoad_, firstGroup, endGroup, out);
    done = endGroup * perGroup;
  }
#endif
  filterPlain(line, done, to, out);
}

std::size_t FixedLineFilter::valuesRead(int to) const {
  return std::size_t(first_[size_t(to - 1)] + taps_) * std::size_t(channels_);
}

} // namespace velmora
