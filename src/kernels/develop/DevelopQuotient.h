// DevelopQuotient: the quotients of the develop kernels without a division
// where the processor fuses multiply and add: a product by the rounded
// reciprocal, corrected once by its exact remainder, rounds to the quotient.
#pragma once

#include <array>
#include <cmath>
#include <cstddef>

#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__) &&                             \
    !defined(VELMORA_BASELINE_KERNELS)
#include <immintrin.h>
#define VELMORA_QUOTIENT_LANES 1
#endif

namespace velmora::develop {

/// x / d rounded to nearest, for a whole d from 1 to 255 and its reciprocal
/// `reciprocal` = 1 / d rounded to nearest, x finite and not negative: the
/// product q = x × reciprocal lies within an ulp of x / d, so the remainder
/// x − d × q is exact in one fused multiply-add, and q + remainder ×
/// reciprocal, rounded once, is the rounded quotient (Markstein's theorem;
/// no such d has a significand of all ones). Without a fused multiply-add
/// in the processor std::fma is slow: callers check `fusedMultiplyAdd`.
[[gnu::always_inline]] inline double quotientByWhole(double x, double d, double reciprocal) {
  const double q = x * reciprocal;
  return std::fma(std::fma(-q, d, x), reciprocal, q);
}

/// 1 / a rounded to nearest for every byte a, and 1 for 0 (a transparent
/// pixel's channels are divided by 1).
inline const double* byteReciprocals() {
  static const std::array<double, 256> table = [] {
    std::array<double, 256> t{};
    t[0] = 1;
    for (std::size_t a = 1; a < t.size(); ++a)
      t[a] = 1.0 / double(a);
    return t;
  }();
  return table.data();
}

/// Whether the processor fuses multiply and add, so quotientByWhole is cheaper
/// than a division (not in a build of baseline kernels alone, which cannot
/// inline the fused form).
inline bool fusedMultiplyAdd() {
#if defined(VELMORA_BASELINE_KERNELS)
  return false;
#elif defined(__x86_64__) && defined(__GNUC__)
  static const bool fused = __builtin_cpu_supports("fma");
  return fused;
#elif defined(__aarch64__)
  return true;
#else
  return false;
#endif
}

#ifdef VELMORA_QUOTIENT_LANES
/// a / b on eight double lanes without a division, the same bits as the
/// division for |a| and |a / b| far from underflow (above 2^-960, or 0):
/// the product by `reciprocal` = 1 / b rounded to nearest, corrected twice
/// by its exact remainder, as quotientOf in DevelopPixel.h (the first
/// correction makes it faithful, the second rounds it: Markstein's theorem).
/// For b above 0; −0 gives +0. For AVX-512 code only.
[[gnu::target("arch=x86-64-v4"), gnu::always_inline]] inline __m512d
quotientLanes(__m512d a, double b, double reciprocal) {
  const __m512d divisor = _mm512_set1_pd(b), r = _mm512_set1_pd(reciprocal);
  const __m512d q = _mm512_mul_pd(a, r);
  const __m512d faithful = _mm512_fmadd_pd(_mm512_fnmadd_pd(q, divisor, a), r, q);
  return _mm512_fmadd_pd(_mm512_fnmadd_pd(faithful, divisor, a), r, faithful);
}
#endif

} // namespace velmora::develop
