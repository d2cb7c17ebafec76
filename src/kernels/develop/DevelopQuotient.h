// DevelopQuotient: the quotients of the develop kernels without a division
// where the processor fuses multiply and add: a product by the rounded
// reciprocal, corrected once by its exact remainder, rounds to the quotient.
#pragma once

#include <array>
#include <cmath>
#include <cstddef>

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

} // namespace velmora::develop
