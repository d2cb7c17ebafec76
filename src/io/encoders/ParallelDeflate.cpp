/*
 * compress() plans the bands, has each one fetch its rows and deflate them through its own
 * BandDeflater, then joins the pieces in stream order between a zlib header and a checksum. Bands
 * write only to their own Band slot, so they need no lock. The pieces fit together because they
 * carry no header of their own, end on a byte boundary, and refer back only to bytes the reader
 * has already unpacked.
 */
#include "io/encoders/ParallelDeflate.h"

#include "kernels/rows/RowBandPool.h"
#include "model/export/ExportError.h"
#include "platform/CancellationError.h"

#include <zlib.h>

#include <algorithm>
#include <new>
#include <vector>

namespace velmora {

// The farthest back a deflate match can reach, so a longer dictionary would be useless.
static constexpr std::size_t windowBytes = 32768;
static constexpr std::size_t autoBandBytes = std::size_t(1) << 20;
static constexpr int maxAutoBands = 4096;

namespace {

// What one band leaves for the joining step. adler32_combine needs the uncompressed length as well
// as the checksum.
struct Band {
  std::vector<std::uint8_t> compressed;
  uLong adler = 1;
  std::size_t inputBytes = 0;
};

/// A raw deflate stream that ends its band with a flush or a finish.
class BandDeflater {
public:
  BandDeflater(int level, int strategy) {
    // The negative window size asks for raw deflate without header or trailer, which would
    // otherwise land in the middle of the joined stream.
    if (deflateInit2(&stream_, level, Z_DEFLATED, -15, 8, strategy) != Z_OK)
      throw ExportError::encode();
  }
  ~BandDeflater() { deflateEnd(&stream_); }
  // zlib's internal state points back to its z_stream, and a copy would also free it twice.
  BandDeflater(const BandDeflater&) = delete;
  BandDeflater& operator=(const BandDeflater&) = delete;

  // Must be called before run(). The dictionary is not written to the output; the reader has the
  // same bytes as the end of the previous band.
  void setDictionary(const std::uint8_t* bytes, std::size_t size) {
    if (size > 0 && deflateSetDictionary(&stream_, bytes, uInt(size)) != Z_OK)
      throw ExportError::encode();
  }

  /// Compresses `size` bytes of `input` onto the end of `out`, ending with
  /// `flush` (Z_FULL_FLUSH or Z_FINISH).
  void run(const std::uint8_t* input, std::size_t size, int flush, std::vector<std::uint8_t>& out) {
    constexpr std::size_t outputStep = 256 * 1024;
    std::size_t offset = 0;
    for (;;) {
      // zlib counts input in 32 bits, so larger bands go in by pieces of 1 GiB. Empty input still
      // makes one pass as the last piece, which lets Z_FINISH write its closing block.
      const std::size_t piece = std::min<std::size_t>(size - offset, 1u << 30);
      const bool lastPiece = offset + piece == size;
      stream_.next_in = const_cast<Bytef*>(input + offset);
      stream_.avail_in = uInt(piece);
      // Flushing earlier pieces would end the band too soon.
      const int pieceFlush = lastPiece ? flush : Z_NO_FLUSH;
      // A full output buffer may mean zlib holds more, so the call is repeated with the same
      // flush. Z_BUF_ERROR only means there was nothing left to do and is not treated as a
      // failure.
      for (;;) {
        const std::size_t used = out.size();
        out.resize(used + outputStep);
        stream_.next_out = out.data() + used;
        stream_.avail_out = uInt(outputStep);
        const int result = deflate(&stream_, pieceFlush);
        const std::size_t produced = outputStep - std::size_t(stream_.avail_out);
        out.resize(used + produced);
        if (result == Z_STREAM_ERROR)
          throw ExportError::encode();
        if (result == Z_STREAM_END)
          break;
        // Done with this piece when zlib left output room: all input taken and flushed.
        if (stream_.avail_out != 0 && stream_.avail_in == 0)
          break;
      }
      offset += piece;
      if (lastPiece)
        return;
    }
  }

private:
  z_stream stream_{};
};

} // namespace

std::uint16_t ParallelDeflate::zlibHeader(int level) {
  const unsigned method = 0x78; // deflate, 32 KiB window
  // Negative levels, zlib's way of asking for the default, are marked like level 6.
  const unsigned levelBits = level >= 0 && level < 2   ? 0u
                             : level < 6 && level >= 0 ? 1u
                             : level == 6 || level < 0 ? 2u
                                                       : 3u;
  unsigned flags = levelBits << 6;
  // The header must be a multiple of 31. For level 6, 0x7880 leaves 3, so 28 is added and the
  // result is 0x789C.
  flags += 31 - (method * 256 + flags) % 31;
  return std::uint16_t(method << 8 | flags);
}

// Needs at least one row, as zero bands would make compress() divide by zero. Automatic choice
// rounds down, so 2.5 MiB gives 2 bands, and past 4096 bands they grow instead.
static int bandCountFor(std::size_t rowCount, std::size_t rowBytes, int requested) {
  if (requested > 0)
    return int(std::min<std::size_t>(std::size_t(requested), rowCount));
  const std::size_t total = rowCount * rowBytes;
  const std::size_t bands = std::clamp<std::size_t>(total / autoBandBytes, 1, maxAutoBands);
  return int(std::min(bands, rowCount));
}

static void appendDeflateBigEndian32(QByteArray& out, std::uint32_t v) {
  const char bytes[4] = {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
  out.append(bytes, 4);
}

QByteArray ParallelDeflate::compress(std::size_t rowCount, std::size_t rowBytes,
                                     const RowSource& rows, const Options& options) {
  const int level = std::clamp(options.level, 0, 9);
  QByteArray result;
  const std::uint16_t header = zlibHeader(level);
  // Returns before the divisions below. The checksum of no data is 1.
  if (rowCount == 0 || rowBytes == 0) {
    // An empty stream: one final empty block.
    BandDeflater deflater(level, options.strategy);
    std::vector<std::uint8_t> out;
    deflater.run(nullptr, 0, Z_FINISH, out);
    result.append(char(header >> 8)).append(char(header & 0xff));
    result.append(reinterpret_cast<const char*>(out.data()), qsizetype(out.size()));
    appendDeflateBigEndian32(result, 1);
    return result;
  }

  const int requested = bandCountFor(rowCount, rowBytes, options.bandCount);
  // Rounding up can leave fewer bands than requested, so they are counted again: 10 rows in 6
  // bands means 2 rows each and 5 bands, none of them empty.
  const std::size_t rowsPerBand = (rowCount + std::size_t(requested) - 1) / std::size_t(requested);
  const int bandCount = int((rowCount + rowsPerBand - 1) / rowsPerBand);
  // Whole rows that cover the window: with 4001-byte rows, 9 rows or 36009 bytes.
  const std::size_t dictionaryRows =
      std::max<std::size_t>(1, (windowBytes + rowBytes - 1) / rowBytes);
  std::vector<Band> bands;
  try {
    // Sized before any band starts, so that the slots don't move while threads fill them.
    bands.resize(std::size_t(bandCount));
  } catch (const std::bad_alloc&) {
    throw ExportError::render();
  }

  const auto compressBand = [&](int k) {
    if (options.stop.stop_requested())
      throw CancellationError();
    const std::size_t first = std::size_t(k) * rowsPerBand;
    const std::size_t end = std::min(rowCount, first + rowsPerBand);
    // The first band starts at row 0 and gets no dictionary.
    const std::size_t dictionaryFirst = first > dictionaryRows ? first - dictionaryRows : 0;
    const std::size_t dictionaryBytes = (first - dictionaryFirst) * rowBytes;
    const std::size_t bandBytes = (end - first) * rowBytes;
    Band& band = bands[std::size_t(k)];
    try {
      // Dictionary rows and band rows lie back to back, so a single call fetches both.
      std::vector<std::uint8_t> input(dictionaryBytes + bandBytes);
      rows(dictionaryFirst, end, input.data());
      BandDeflater deflater(level, options.strategy);
      const std::size_t usedDictionary = std::min(dictionaryBytes, windowBytes);
      // Only the window's worth just before the band is used; of 36009 bytes the first 3241 are
      // skipped.
      deflater.setDictionary(input.data() + dictionaryBytes - usedDictionary, usedDictionary);
      band.compressed.reserve(bandBytes / 2 + 1024);
      // Z_FINISH marks the end of the stream, so just the last band may use it. The full flush
      // pads the others to a whole byte.
      deflater.run(input.data() + dictionaryBytes, bandBytes,
                   k + 1 == bandCount ? Z_FINISH : Z_FULL_FLUSH, band.compressed);
      std::size_t offset = 0;
      // Covers the band's own bytes only; the dictionary is already counted by the bands before
      // it.
      uLong adler = adler32(0, nullptr, 0);
      while (offset < bandBytes) {
        const std::size_t piece = std::min<std::size_t>(bandBytes - offset, 1u << 30);
        adler = adler32(adler, input.data() + dictionaryBytes + offset, uInt(piece));
        offset += piece;
      }
      band.adler = adler;
      band.inputBytes = bandBytes;
    } catch (const std::bad_alloc&) {
      throw ExportError::render();
    }
  };

  if (bandCount == 1) {
    compressBand(0);
  } else {
    RowBandPool& pool = options.pool ? *options.pool : RowBandPool::shared();
    // The joining below reads every slot, so it relies on all bands being done when this returns.
    pool.run(bandCount, compressBand);
  }

  // Two header bytes and four of checksum.
  std::size_t total = 6;
  for (const Band& band : bands)
    total += band.compressed.size();
  try {
    result.reserve(qsizetype(total));
  } catch (const std::bad_alloc&) {
    throw ExportError::render();
  }
  result.append(char(header >> 8)).append(char(header & 0xff));
  uLong adler = adler32(0, nullptr, 0);
  for (Band& band : bands) {
    result.append(reinterpret_cast<const char*>(band.compressed.data()),
                  qsizetype(band.compressed.size()));
    // Combining depends on order and on the length of the added part, so bands are taken as they
    // lie in the stream.
    adler = adler32_combine(adler, band.adler, z_off_t(band.inputBytes));
    // Swapping with an empty vector gives the memory back at once, where clear() would keep it.
    std::vector<std::uint8_t>().swap(band.compressed);
  }
  appendDeflateBigEndian32(result, std::uint32_t(adler));
  return result;
}

} // namespace velmora
