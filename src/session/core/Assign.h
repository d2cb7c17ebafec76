// assignChanged: the store of an observed property that notifies only on a change.
#pragma once

#include <utility>

namespace velmora {

/// Stores `value` in `field`; true when it differed.
template <typename T> bool assignChanged(T& field, T value) {
  if (field == value)
    return false;
  field = std::move(value);
  return true;
}

} // namespace velmora
