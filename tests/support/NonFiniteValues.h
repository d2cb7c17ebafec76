// The values a sanitising check must refuse, for tests.
#pragma once

#include <limits>

namespace velmora::test {

inline constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();
inline constexpr double infinity = std::numeric_limits<double>::infinity();

} // namespace velmora::test
