#include "kernels/deep/HalfFloatLanes.h"

#include "kernels/deep/HalfFloat.h"

#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__) &&                             \
    !defined(VELMORA_BASELINE_KERNELS)
#define VELMORA_HALF_LANES 1
#include <immintrin.h>
#endif

namespace velmora {

// The plain loops vectorise on every machine; on x86-64 machines with F16C
// (all AVX2 ones) the versions below convert eight values an instruction,
// chosen once when the program loads.

#ifdef VELMORA_HALF_LANES
[[gnu::target("default")]]
#endif
static void
toFloats(const std::uint16_t* __restrict in, float* __restrict out, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i)
    out[i] = halfToFloat(in[i]);
}

#ifdef VELMORA_HALF_LANES
[[gnu::target("default")]]
#endif
static void
toHalves(const float* __restrict in, std::uint16_t* __restrict out, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i)
    out[i] = floatToHalf(in[i]);
}

#ifdef VELMORA_HALF_LANES

[[gnu::target("arch=x86-64-v3")]] static void toFloats(const std::uint16_t* __restrict in,
                                                       float* __restrict out, std::size_t count) {
  std::size_t i = 0;
  for (; i + 8 <= count; i += 8) {
    const __m128i halves = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i));
    _mm256_storeu_ps(out + i, _mm256_cvtph_ps(halves));
  }
  for (; i < count; ++i)
    out[i] = halfToFloat(in[i]);
}

/// The conversion instruction rounds to nearest even, turns overflow into
/// infinity and keeps subnormals as floatToHalf does; only a NaN keeps the
/// top of its payload, where floatToHalf gives the quiet NaN 0x7e00 with the
/// sign, so NaN lanes are replaced by that.
[[gnu::target("arch=x86-64-v3")]] static void
toHalves(const float* __restrict in, std::uint16_t* __restrict out, std::size_t count) {
  const __m256i quietNaN = _mm256_set1_epi32(0x7e00);
  std::size_t i = 0;
  for (; i + 8 <= count; i += 8) {
    const __m256 values = _mm256_loadu_ps(in + i);
    const __m128i rounded = _mm256_cvtps_ph(values, _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC);
    const __m256i nan = _mm256_castps_si256(_mm256_cmp_ps(values, values, _CMP_UNORD_Q));
    const __m256i sign = _mm256_and_si256(_mm256_srli_epi32(_mm256_castps_si256(values), 16),
                                          _mm256_set1_epi32(0x8000));
    const __m256i canonical = _mm256_or_si256(sign, quietNaN);
    // Both 32-bit lane sets narrowed to 16 bits in order.
    const __m256i packedNaN = _mm256_permute4x64_epi64(_mm256_packs_epi32(nan, nan), 0xd8);
    const __m256i packedCanonical =
        _mm256_permute4x64_epi64(_mm256_packus_epi32(canonical, canonical), 0xd8);
    const __m128i result = _mm_blendv_epi8(rounded, _mm256_castsi256_si128(packedCanonical),
                                           _mm256_castsi256_si128(packedNaN));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), result);
  }
  for (; i < count; ++i)
    out[i] = floatToHalf(in[i]);
}

#endif

// Calls made here, where every version is seen, go through the choice made
// at load time.
void halvesToFloats(const std::uint16_t* in, float* out, std::size_t count) {
  toFloats(in, out, count);
}

void floatsToHalves(const float* in, std::uint16_t* out, std::size_t count) {
  toHalves(in, out, count);
}

} // namespace velmora
