// Row-band parallel execution: the one way pixel kernels split their work.
#pragma once

#include <cstddef>
#include <functional>

namespace velmora {

/// A band body: processes rows [first, end). It captures everything else it
/// reads when the kernel starts and writes only its own rows.
using RowBandBody = std::function<void(std::size_t first, std::size_t end)>;

/// Runs `body` over `rows` rows by the standard rule: 32 bands of
/// ceil(rows / 32) rows when rows ≥ 64, else one band of all rows; empty bands
/// are skipped. Returns when every band has finished. The bands run on the
/// shared `RowBandPool`, the calling thread included; a call made from inside
/// a band runs its bands in order on the calling thread. An exception thrown
/// by a band is rethrown once all bands have finished.
void forEachRowBand(std::size_t rows, const RowBandBody& body);

/// `forEachRowBand` for kernels whose bands only walk their rows: calls
/// `row(y)` for every row y, each band's rows in order.
template <typename RowFunction> void forEachRow(std::size_t rows, const RowFunction& row) {
  forEachRowBand(rows, [&row](std::size_t first, std::size_t end) {
    for (std::size_t y = first; y < end; ++y)
      row(y);
  });
}

/// Runs exactly `bandCount` bands of ceil(rows / bandCount) rows, whatever the
/// height; `body(band, first, end)` is called for every band, empty ones
/// included (first == end), so per-band slots can be summed in band order.
void forEachBand(std::size_t rows, int bandCount,
                 const std::function<void(int band, std::size_t first, std::size_t end)>& body);

class RowBandPool;

/// `forEachBand` on `pool` in place of the shared pool, so the band split can
/// be run with any number of threads.
void forEachBand(RowBandPool& pool, std::size_t rows, int bandCount,
                 const std::function<void(int band, std::size_t first, std::size_t end)>& body);

} // namespace velmora
