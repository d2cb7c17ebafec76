// DevelopScratch: scratch memory of the develop stages, absent instead of
// throwing when it cannot be had.
#pragma once

#include "kernels/planes/PlaneMemory.h"

#include <cstddef>
#include <memory>
#include <new>

namespace velmora::develop {

/// A pooled scratch buffer of `bytes` bytes, or null when it cannot be
/// allocated.
inline std::unique_ptr<ScratchBuffer> tryScratch(std::size_t bytes) {
  try {
    return std::make_unique<ScratchBuffer>(bytes);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

} // namespace velmora::develop
