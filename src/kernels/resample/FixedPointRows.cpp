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

/// For each quarter j of 64 bytes: byte q of row a goes to the low byte of
/// 16-bit word 2q, byte q of row b to word 2q + 1 (b's bytes are numbered
/// from 64); the high bytes are zeroed by the mask.
constexpr std::array<std::array<std::uint8_t, 64>, 4> pairPicks() {
  std::array<std::array<std::uint8_t, 64>, 4> picks{};
  for (int j = 0; j < 4; ++j)
    for (int q = 0; q < 16; ++q) {
      picks[size_t(j)][size_t(4 * q)] = std::uint8_t(16 * j + q);
      picks[size_t(j)][size_t(4 * q + 2)] = std::uint8_t(64 + 16 * j + q);
    }
  return picks;
}

alignas(64) constexpr std::array<std::array<std::uint8_t, 64>, 4> pairPickTable = pairPicks();

#define VELMORA_FIXED_STEP                                                                         \
  [[gnu::target("avx512f,avx512bw,avx512vl,avx512vbmi,avx512vnni"), gnu::always_inline]] inline

/// What one step of the vertical pass reads: pairs of rows and their two
/// weights packed in one 32-bit word.
struct RowPairs {
  static constexpr int most = 64;
  const std::uint8_t* first[most];
  const std::uint8_t* second[most];
  std::int32_t weights[most];
  int count = 0;
};

/// Stores 16 sums of a step as line values, the first `left` of them.
VELMORA_FIXED_STEP void storeLineValues(std::int16_t* out, __m512i sums, std::size_t left) {
  const __mmask16 keep = left >= 16 ? __mmask16(0xFFFF) : __mmask16((1u << left) - 1);
  _mm512_mask_cvtsepi32_storeu_epi16(out, keep, _mm512_srai_epi32(sums, lineShift));
}

/// 64 values of the vertical pass from `i`: the first `n` (whole: all 64).
template <bool whole>
VELMORA_FIXED_STEP void sumStep(std::int16_t* out, const RowPairs& pairs, std::size_t i,
                                std::size_t n) {
  const __m512i pick0 = _mm512_load_si512(pairPickTable[0].data());
  const __m512i pick1 = _mm512_load_si512(pairPickTable[1].data());
  const __m512i pick2 = _mm512_load_si512(pairPickTable[2].data());
  const __m512i pick3 = _mm512_load_si512(pairPickTable[3].data());
  const __mmask64 lowBytes = 0x5555555555555555ULL;
  const __mmask64 valid = whole ? ~__mmask64(0) : (__mmask64(1) << n) - 1;
  const __m512i rounding = _mm512_set1_epi32(1 << (lineShift - 1));
  __m512i s0 = rounding, s1 = rounding, s2 = rounding, s3 = rounding;
  for (int p = 0; p < pairs.count; ++p) {
    const __m512i a = whole ? _mm512_loadu_si512(pairs.first[p] + i)
                            : _mm512_maskz_loadu_epi8(valid, pairs.first[p] + i);
    const __m512i b = whole ? _mm512_loadu_si512(pairs.second[p] + i)
                            : _mm512_maskz_loadu_epi8(valid, pairs.second[p] + i);
    const __m512i w = _mm512_set1_epi32(pairs.weights[p]);
    s0 = _mm512_dpwssd_epi32(s0, _mm512_maskz_permutex2var_epi8(lowBytes, a, pick0, b), w);
    s1 = _mm512_dpwssd_epi32(s1, _mm512_maskz_permutex2var_epi8(lowBytes, a, pick1, b), w);
    s2 = _mm512_dpwssd_epi32(s2, _mm512_maskz_permutex2var_epi8(lowBytes, a, pick2, b), w);
    s3 = _mm512_dpwssd_epi32(s3, _mm512_maskz_permutex2var_epi8(lowBytes, a, pick3, b), w);
  }
  if (whole) {
    storeLineValues(out + i, s0, 16);
    storeLineValues(out + i + 16, s1, 16);
    storeLineValues(out + i + 32, s2, 16);
    storeLineValues(out + i + 48, s3, 16);
    return;
  }
  const __m512i sums[4] = {s0, s1, s2, s3};
  for (std::size_t quarter = 0; quarter < 4 && 16 * quarter < n; ++quarter)
    storeLineValues(out + i + 16 * quarter, sums[quarter], n - 16 * quarter);
}

/// 128 values of the vertical pass from `i`, as two steps whose sums are
/// kept apart so that their multiply-adds overlap.
VELMORA_FIXED_STEP void sumTwoSteps(std::int16_t* out, const RowPairs& pairs, std::size_t i) {
  const __m512i pick0 = _mm512_load_si512(pairPickTable[0].data());
  const __m512i pick1 = _mm512_load_si512(pairPickTable[1].data());
  const __m512i pick2 = _mm512_load_si512(pairPickTable[2].data());
  const __m512i pick3 = _mm512_load_si512(pairPickTable[3].data());
  const __mmask64 lowBytes = 0x5555555555555555ULL;
  const __m512i rounding = _mm512_set1_epi32(1 << (lineShift - 1));
  __m512i s[8];
  for (__m512i& sum : s)
    sum = rounding;
  for (int p = 0; p < pairs.count; ++p) {
    const __m512i w = _mm512_set1_epi32(pairs.weights[p]);
    for (int h = 0; h < 2; ++h) {
      const __m512i a = _mm512_loadu_si512(pairs.first[p] + i + 64 * std::size_t(h));
      const __m512i b = _mm512_loadu_si512(pairs.second[p] + i + 64 * std::size_t(h));
      s[4 * h] =
          _mm512_dpwssd_epi32(s[4 * h], _mm512_maskz_permutex2var_epi8(lowBytes, a, pick0, b), w);
      s[4 * h + 1] = _mm512_dpwssd_epi32(s[4 * h + 1],
                                         _mm512_maskz_permutex2var_epi8(lowBytes, a, pick1, b), w);
      s[4 * h + 2] = _mm512_dpwssd_epi32(s[4 * h + 2],
                                         _mm512_maskz_permutex2var_epi8(lowBytes, a, pick2, b), w);
      s[4 * h + 3] = _mm512_dpwssd_epi32(s[4 * h + 3],
                                         _mm512_maskz_permutex2var_epi8(lowBytes, a, pick3, b), w);
    }
  }
  for (std::size_t q = 0; q < 8; ++q)
    storeLineValues(out + i + 16 * q, s[q], 16);
}

/// The vertical pass, 64 values a step: two rows at a time are interleaved
/// into 16-bit pairs and multiply-added into 32-bit sums with their two
/// weights.
VELMORA_FIXED_TARGET void sumFixedRowsWide(std::int16_t* out, const std::uint8_t* const* rows,
                                           const std::int16_t* weights, int taps,
                                           std::size_t count) {
  RowPairs pairs;
  pairs.count = (taps + 1) / 2;
  for (int p = 0; p < pairs.count; ++p) {
    const int k = 2 * p;
    const bool both = k + 1 < taps;
    pairs.first[p] = rows[k];
    pairs.second[p] = rows[both ? k + 1 : k];
    pairs.weights[p] =
        std::int32_t(std::uint32_t(std::uint16_t(weights[k])) |
                     (std::uint32_t(std::uint16_t(both ? weights[k + 1] : 0)) << 16));
  }
  std::size_t i = 0;
  for (; i + 128 <= count; i += 128)
    sumTwoSteps(out, pairs, i);
  for (; i + 64 <= count; i += 64)
    sumStep<true>(out, pairs, i, 64);
  if (i < count)
    sumStep<false>(out, pairs, i, count - i);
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
                  int taps, std::size_t from, std::size_t to) {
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
  if (wideBuildRuns()) {
    sumFixedRowsWide(out + from, moved, weights, taps, to - from);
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
