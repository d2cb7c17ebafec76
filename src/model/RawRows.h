// RawRows: row addressing shared by the raw-buffer kernels of the model.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

namespace velmora {

/// Row `y` of a buffer whose rows lie `rowBytes` apart, typed as `T`.
template <typename T> T* rowAt(T* base, std::size_t rowBytes, std::size_t y) {
  using Byte = std::conditional_t<std::is_const_v<T>, const std::uint8_t, std::uint8_t>;
  return reinterpret_cast<T*>(reinterpret_cast<Byte*>(base) + y * rowBytes);
}

/// Round to nearest, ties away from zero, for values within int range; plain
/// conversions only, so loops around it vectorise.
inline int roundHalfAway(float value) {
  const int truncated = int(value);
  const float fraction = value - float(truncated);
  return truncated + int(fraction >= 0.5f) - int(fraction <= -0.5f);
}

} // namespace velmora
