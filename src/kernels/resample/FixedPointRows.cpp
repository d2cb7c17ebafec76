#include "kernels/resample/FixedPointRows.h"

#include "kernels/rows/RawRows.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <utility>

#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__) &&                             \
    !defined(VELMORA_BASELINE_KERNELS)
#define VELMORA_FIXED_WIDE 1
#include <immintrin.h>
// GCC 12 takes the "undefined" register its 512-bit intrinsics start from
// for a value that may be used uninitialised.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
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

/// The horizontal pass by the plain statement of the rule, for target
/// pixels [from, to); the four channels of a pixel are summed side by side.
VELMORA_KERNEL_ROW void filterRGBALinePlain(const std::int16_t* __restrict line, const int* first,
                                            const std::int16_t* weights, int taps, int from, int to,
                                            std::uint8_t* __restrict out) {
  for (int o = from; o < to; ++o) {
    const std::int16_t* __restrict w = weights + size_t(o) * size_t(taps);
    const std::int16_t* __restrict in = line + size_t(first[o]) * 4;
    std::int32_t sums[4] = {};
    for (int k = 0; k < taps; ++k)
      for (int c = 0; c < 4; ++c)
        sums[c] += std::int32_t(w[k]) * std::int32_t(in[4 * k + c]);
    std::int32_t v[4];
    for (int c = 0; c < 4; ++c)
      v[c] = std::clamp((sums[c] + (1 << (outShift - 1))) >> outShift, 0, 255);
    std::uint8_t* pixel = out + size_t(o) * 4;
    for (int c = 0; c < 3; ++c)
      pixel[c] = std::uint8_t(std::min(v[c], v[3]));
    pixel[3] = std::uint8_t(v[3]);
  }
}

VELMORA_KERNEL_ROW void filterGreyLinePlain(const std::int16_t* __restrict line, const int* first,
                                            const std::int16_t* weights, int taps, int from, int to,
                                            std::uint8_t* __restrict out) {
  for (int o = from; o < to; ++o) {
    const std::int16_t* __restrict w = weights + size_t(o) * size_t(taps);
    const std::int16_t* __restrict in = line + size_t(first[o]);
    std::int32_t sum = 0;
    for (int k = 0; k < taps; ++k)
      sum += std::int32_t(w[k]) * std::int32_t(in[k]);
    out[o] = std::uint8_t(std::clamp((sum + (1 << (outShift - 1))) >> outShift, 0, 255));
  }
}

#ifdef VELMORA_FIXED_WIDE

#define VELMORA_FIXED_TARGET                                                                       \
  [[gnu::target("avx512f,avx512bw,avx512vl,avx512vbmi,avx512vnni"), gnu::noinline]]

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

#define VELMORA_AVX2_TARGET [[gnu::target("arch=x86-64-v3"), gnu::noinline]]

/// The vertical pass in AVX2, 32 values a step: two rows at a time are
/// interleaved into 16-bit pairs and multiply-added with their two weights;
/// the rest of the values by the plain loops.
VELMORA_AVX2_TARGET void sumFixedRowsAVX2(std::int16_t* out, const std::uint8_t* const* rows,
                                          const std::int16_t* weights, int taps,
                                          std::size_t count) {
  const std::size_t whole = count / 32 * 32;
  const __m256i zero = _mm256_setzero_si256();
  const __m256i rounding = _mm256_set1_epi32(1 << (lineShift - 1));
  for (std::size_t i = 0; i < whole; i += 32) {
    __m256i s0 = rounding, s1 = rounding, s2 = rounding, s3 = rounding;
    for (int k = 0; k < taps; k += 2) {
      const bool both = k + 1 < taps;
      const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(rows[k] + i));
      const __m256i b =
          both ? _mm256_loadu_si256(reinterpret_cast<const __m256i*>(rows[k + 1] + i)) : zero;
      const __m256i w = _mm256_set1_epi32(
          std::int32_t(std::uint32_t(std::uint16_t(weights[k])) |
                       (std::uint32_t(std::uint16_t(both ? weights[k + 1] : 0)) << 16)));
      // In each 16-byte half: values 0 … 7 and 8 … 15 as pairs of bytes,
      // then as pairs of 16-bit words, four values a register.
      const __m256i low = _mm256_unpacklo_epi8(a, b);
      const __m256i high = _mm256_unpackhi_epi8(a, b);
      s0 = _mm256_add_epi32(s0, _mm256_madd_epi16(_mm256_unpacklo_epi8(low, zero), w));
      s1 = _mm256_add_epi32(s1, _mm256_madd_epi16(_mm256_unpackhi_epi8(low, zero), w));
      s2 = _mm256_add_epi32(s2, _mm256_madd_epi16(_mm256_unpacklo_epi8(high, zero), w));
      s3 = _mm256_add_epi32(s3, _mm256_madd_epi16(_mm256_unpackhi_epi8(high, zero), w));
    }
    // Half h of s0 … s3 holds values 16h + 0 … 3, 4 … 7, 8 … 11, 12 … 15.
    const __m256i first =
        _mm256_packs_epi32(_mm256_srai_epi32(s0, lineShift), _mm256_srai_epi32(s1, lineShift));
    const __m256i second =
        _mm256_packs_epi32(_mm256_srai_epi32(s2, lineShift), _mm256_srai_epi32(s3, lineShift));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i),
                        _mm256_permute2x128_si256(first, second, 0x20));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i + 16),
                        _mm256_permute2x128_si256(first, second, 0x31));
  }
  if (whole < count) {
    const std::uint8_t* rest[128];
    for (int k = 0; k < taps; ++k)
      rest[k] = rows[k] + whole;
    sumFixedRowsPlain(out + whole, rest, weights, taps, count - whole);
  }
}

/// The horizontal pass in AVX2 for four channels: each pair of taps of a
/// pixel is one 16-byte load, its channels paired by a shuffle and
/// multiply-added with the pair's two weights.
VELMORA_AVX2_TARGET void filterRGBALineAVX2(const std::int16_t* line, const int* first,
                                            const std::int16_t* weights, int paddedTaps,
                                            int pairSteps, int from, int to, std::uint8_t* out) {
  const __m128i pairChannels = _mm_setr_epi8(0, 1, 8, 9, 2, 3, 10, 11, 4, 5, 12, 13, 6, 7, 14, 15);
  const __m128i rounding = _mm_set1_epi32(1 << (outShift - 1));
  const __m128i top = _mm_set1_epi32(255);
  for (int o = from; o < to; ++o) {
    const std::int16_t* in = line + std::size_t(first[o]) * 4;
    const std::int16_t* w = weights + std::size_t(o) * std::size_t(paddedTaps);
    __m128i sums = rounding;
    for (int p = 0; p < pairSteps; ++p) {
      std::int32_t pair;
      std::memcpy(&pair, w + 2 * p, sizeof pair);
      const __m128i values = _mm_shuffle_epi8(
          _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 8 * p)), pairChannels);
      sums = _mm_add_epi32(sums, _mm_madd_epi16(values, _mm_set1_epi32(pair)));
    }
    __m128i v =
        _mm_min_epi32(_mm_max_epi32(_mm_srai_epi32(sums, outShift), _mm_setzero_si128()), top);
    v = _mm_min_epi32(v, _mm_shuffle_epi32(v, 0xFF));
    const int pixel = _mm_cvtsi128_si32(_mm_packus_epi16(_mm_packus_epi32(v, v), v));
    std::memcpy(out + std::size_t(o) * 4, &pixel, 4);
  }
}

/// The horizontal pass in AVX2 for one channel: sixteen taps a step.
VELMORA_AVX2_TARGET void filterGreyLineAVX2(const std::int16_t* line, const int* first,
                                            const std::int16_t* weights, int paddedTaps, int from,
                                            int to, std::uint8_t* out) {
  for (int o = from; o < to; ++o) {
    const std::int16_t* in = line + first[o];
    const std::int16_t* w = weights + std::size_t(o) * std::size_t(paddedTaps);
    __m256i sums = _mm256_setzero_si256();
    for (int k = 0; k < paddedTaps; k += 16)
      sums = _mm256_add_epi32(
          sums, _mm256_madd_epi16(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + k)),
                                  _mm256_loadu_si256(reinterpret_cast<const __m256i*>(w + k))));
    __m128i sum = _mm_add_epi32(_mm256_castsi256_si128(sums), _mm256_extracti128_si256(sums, 1));
    sum = _mm_add_epi32(sum, _mm_shuffle_epi32(sum, 0x4E));
    sum = _mm_add_epi32(sum, _mm_shuffle_epi32(sum, 0xB1));
    out[o] = std::uint8_t(
        std::clamp((_mm_cvtsi128_si32(sum) + (1 << (outShift - 1))) >> outShift, 0, 255));
  }
}

#endif

FixedPointBuild bestBuild() {
#ifdef VELMORA_FIXED_WIDE
  // The AVX2 build is compiled for x86-64-v3 (AVX2 with FMA, BMI and the
  // rest), the AVX-512 one for the features it names.
  if (!__builtin_cpu_supports("x86-64-v3"))
    return FixedPointBuild::plain;
#ifdef VELMORA_AVX2_KERNELS
  return FixedPointBuild::avx2;
#endif
  if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
      __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("avx512vbmi") &&
      __builtin_cpu_supports("avx512vnni"))
    return FixedPointBuild::avx512;
  return FixedPointBuild::avx2;
#endif
  return FixedPointBuild::plain;
}

std::atomic<int> buildLimit{int(FixedPointBuild::avx512)};

} // namespace

FixedPointBuild fixedPointBuild() {
  static const FixedPointBuild best = bestBuild();
  return FixedPointBuild(std::min(int(best), buildLimit.load(std::memory_order_relaxed)));
}

void limitFixedPointBuild(FixedPointBuild most) {
  buildLimit.store(int(most), std::memory_order_relaxed);
}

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
  switch (fixedPointBuild()) {
  case FixedPointBuild::avx512: {
    // The AVX-512 build splits each weight into two signed bytes: 1 (a kept
    // row, 2^14) does not fit.
    if (!std::all_of(weights, weights + taps, [](std::int16_t w) { return w < 16384; }))
      break;
    const std::uint8_t* aheadMoved[4];
    aheadCount = std::min(aheadCount, 4);
    for (int k = 0; k < aheadCount; ++k)
      aheadMoved[k] = ahead[k] + from;
    sumFixedRowsWide(out + from, moved, weights, taps, to - from, aheadMoved, aheadCount);
    return;
  }
  case FixedPointBuild::avx2:
    sumFixedRowsAVX2(out + from, moved, weights, taps, to - from);
    return;
  case FixedPointBuild::plain:
    break;
  }
#endif
  sumFixedRowsPlain(out + from, moved, weights, taps, to - from);
}

FixedLineFilter::FixedLineFilter(std::vector<int> first, int taps,
                                 std::vector<std::int16_t> weights, int channels, int inWidth)
    : first_(std::move(first)), taps_(taps), weights_(std::move(weights)), channels_(channels),
      outWidth_(int(first_.size())),
      lineValues_(std::size_t(inWidth) * std::size_t(channels) + 64) {
  build_ = fixedPointBuild();
  paddedTaps_ = (taps_ + 15) / 16 * 16;
  paddedWeights_.assign(first_.size() * size_t(paddedTaps_), 0);
  for (size_t o = 0; o < first_.size(); ++o)
    std::copy(weights_.begin() + std::ptrdiff_t(o * size_t(taps_)),
              weights_.begin() + std::ptrdiff_t((o + 1) * size_t(taps_)),
              paddedWeights_.begin() + std::ptrdiff_t(o * size_t(paddedTaps_)));
  pairSteps_ = (taps_ + 1) / 2;
  if (build_ != FixedPointBuild::avx512)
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
  (channels_ == 4 ? filterRGBALinePlain : filterGreyLinePlain)(line, first_.data(), weights_.data(),
                                                               taps_, from, to, out);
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
  if (build_ == FixedPointBuild::avx2) {
    if (channels_ == 4)
      filterRGBALineAVX2(line, first_.data(), paddedWeights_.data(), paddedTaps_, pairSteps_, done,
                         to, out);
    else
      filterGreyLineAVX2(line, first_.data(), paddedWeights_.data(), paddedTaps_, done, to, out);
    return;
  }
#endif
  filterPlain(line, done, to, out);
}

std::size_t FixedLineFilter::valuesRead(int to) const {
  return std::size_t(first_[size_t(to - 1)] + taps_) * std::size_t(channels_);
}

} // namespace velmora
