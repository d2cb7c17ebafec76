// ParallelDeflate: one zlib stream compressed in row bands on several threads.
#pragma once

#include <QByteArray>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <stop_token>

namespace velmora {

class RowBandPool;

/// Compresses a stream made of equal rows into one zlib stream (RFC 1950)
/// that any inflater reads in one go. The rows are cut into bands that
/// compress at once on a row-band pool: each band is a raw deflate segment
/// that starts from the 32 KiB of the stream before it as its dictionary and
/// ends in a full flush (the last one finishes the stream), and the Adler-32
/// checksums of the bands are combined into the stream's. Matches may thus
/// reach back across a band boundary as in one serial stream, and the output
/// stays within a fraction of a percent of what one serial deflate gives.
class ParallelDeflate {
public:
  /// Writes rows [first, end) of the uncompressed stream, (end − first) ×
  /// rowBytes bytes, to `out`. Called from several threads at once and may be
  /// asked for the same row more than once (for the dictionaries), so it must
  /// give the same bytes every time.
  using RowSource = std::function<void(std::size_t first, std::size_t end, std::uint8_t* out)>;

  struct Options {
    /// zlib compression level, 0 … 9.
    int level = 6;
    /// zlib strategy (Z_FILTERED = 1 suits filtered image rows).
    int strategy = 1;
    /// Bands to cut the rows into; 0 picks about one per MiB of input. 1
    /// compresses the stream serially on the calling thread.
    int bandCount = 0;
    /// The pool that runs the bands; null for the shared row-band pool.
    RowBandPool* pool = nullptr;
    /// Tested before each band; a request ends the call with CancellationError.
    std::stop_token stop;
  };

  /// The zlib stream of `rowCount` rows of `rowBytes` bytes each. Throws
  /// ExportError::encode when zlib fails, ExportError::render when memory
  /// runs out, and CancellationError.
  static QByteArray compress(std::size_t rowCount, std::size_t rowBytes, const RowSource& rows,
                             const Options& options);
  static QByteArray compress(std::size_t rowCount, std::size_t rowBytes, const RowSource& rows) {
    return compress(rowCount, rowBytes, rows, Options{});
  }

  /// The two-byte zlib header for a deflate stream with a 32 KiB window at
  /// compression `level`.
  static std::uint16_t zlibHeader(int level);
};

} // namespace velmora
