// LaneStrips: splits lines into strips of a fixed width processed in row bands
// with scratch memory of their own.
#pragma once

#include "kernels/rows/RowBands.h"

#include <algorithm>
#include <cstddef>
#include <memory>

namespace velmora {

/// A kernel that works across lines (rows or columns) several at a time puts
/// `lanes` neighbouring lines side by side, so that its inner loop runs over
/// the lanes and vectorises. LaneStrips cuts `count` lines into strips of
/// `lanes` (the last one may be narrower), runs the strips in row bands
/// (at most 32), and gives every band `scratchPerBand` elements of scratch
/// allocated once up front, so no band allocates.
template <typename T> class LaneStrips {
public:
  /// Throws std::bad_alloc when the scratch cannot be had.
  LaneStrips(std::size_t count, std::size_t lanes, std::size_t scratchPerBand)
      : count_(count), lanes_(lanes), strips_((count + lanes - 1) / lanes),
        bands_(static_cast<int>(std::min<std::size_t>(strips_, 32))),
        scratchPerBand_(scratchPerBand),
        scratch_(std::make_unique_for_overwrite<T[]>(scratchPerBand * std::size_t(bands_))) {}

  /// Calls `strip(first, width, scratch)` for every strip: lines
  /// [first, first + width) with this band's scratch.
  template <typename Strip> void run(const Strip& strip) {
    forEachBand(strips_, bands_, [&](int band, std::size_t first, std::size_t end) {
      T* scratch = scratch_.get() + std::size_t(band) * scratchPerBand_;
      for (std::size_t s = first; s < end; ++s) {
        const std::size_t line = s * lanes_;
        strip(line, std::min(lanes_, count_ - line), scratch);
      }
    });
  }

private:
  std::size_t count_;
  std::size_t lanes_;
  std::size_t strips_;
  int bands_;
  std::size_t scratchPerBand_;
  std::unique_ptr<T[]> scratch_;
};

} // namespace velmora
