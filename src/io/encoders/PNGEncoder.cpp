/*
 * Turns a picture into PNG bytes in two stages. encoderPixels() first brings it to a format
 * PNGRawRows can read; ParallelDeflate then asks the row callback for filtered rows, possibly from
 * several threads, and returns one zlib stream. The chunks are assembled afterwards on the calling
 * thread, in the order PNG demands: IHDR first, sRGB and pHYs before the image data, IEND last.
 */
#include "io/encoders/PNGEncoder.h"

#include "io/encoders/EncoderInput.h"
#include "io/encoders/ParallelDeflate.h"
#include "kernels/encode/PNGRowFilter.h"
#include "kernels/encode/StraightRows.h"
#include "model/export/ExportError.h"

#include <zlib.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace velmora {

static constexpr qsizetype idatChunkBytes = qsizetype(1) << 20;
static constexpr char pngSignature[] = "\x89PNG\r\n\x1a\n";

// Shifting gives the same order on any processor: 2835 becomes 00 00 0B 13.
static void appendBigEndian32(QByteArray& out, std::uint32_t v) {
  const char bytes[4] = {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
  out.append(bytes, 4);
}

void PNGEncoder::appendChunk(QByteArray& png, const char* type, QByteArrayView data) {
  appendBigEndian32(png, std::uint32_t(data.size()));
  // Kept as an offset, not a pointer, because the appends may move the buffer. The checksum covers
  // type and data but not the length.
  const qsizetype typeAt = png.size();
  png.append(type, 4);
  png.append(data.data(), data.size());
  uLong crc = crc32(0, nullptr, 0);
  crc = crc32(crc, reinterpret_cast<const Bytef*>(png.constData() + typeAt), 4);
  qsizetype offset = 0;
  // zlib takes a 32-bit length, hence pieces of 1 GiB. Empty data, as in IEND, skips the loop;
  // passing its null pointer to crc32 would reset the checksum of the type.
  while (offset < data.size()) {
    const qsizetype piece = std::min<qsizetype>(data.size() - offset, qsizetype(1) << 30);
    crc = crc32(crc, reinterpret_cast<const Bytef*>(data.data() + offset), uInt(piece));
    offset += piece;
  }
  appendBigEndian32(png, std::uint32_t(crc));
}

std::optional<std::uint32_t> PNGEncoder::pixelsPerMetre(double resolution) {
  const std::optional<double> usable = writableResolution(resolution);
  if (!usable)
    return std::nullopt;
  // 72 pixels per inch give 2834.6, stored as 2835.
  const double perMetre = std::round(*usable / 0.0254);
  // Written as a negation so that NaN is refused too.
  if (!(perMetre >= 1) || perMetre > 2147483647.0)
    return std::nullopt;
  return std::uint32_t(perMetre);
}

/// Writes raw PNG rows (straight alpha, big-endian samples) of `pixels`.
class PNGRawRows {
public:
  explicit PNGRawRows(const QImage& pixels) : pixels_(pixels) {}

  // Every format but the 8-bit one counts as 16-bit, and row() reads an unlisted one as
  // half-float, so the picture must come from encoderPixels().
  bool sixteenBit() const { return pixels_.format() != QImage::Format_RGBA8888_Premultiplied; }
  std::size_t rowBytes() const { return std::size_t(pixels_.width()) * (sixteenBit() ? 8 : 4); }

  /// Raw row `y` into `out` (rowBytes() bytes); `samples` holds 4 × width
  /// 16-bit values.
  void row(std::size_t y, std::uint8_t* out, std::uint16_t* samples) const {
    const std::size_t width = std::size_t(pixels_.width());
    const uchar* line = pixels_.constScanLine(int(y));
    switch (pixels_.format()) {
    case QImage::Format_RGBA8888_Premultiplied:
      straightRowRGBA8(line, out, width);
      return;
    case QImage::Format_RGBA64_Premultiplied:
      straightRowRGBA16(reinterpret_cast<const std::uint16_t*>(line), samples, width);
      break;
    default:
      straightRowHalfToRGBA16(reinterpret_cast<const std::uint16_t*>(line), samples, width);
      break;
    }
    // The kernels leave samples in the processor's byte order, while PNG stores the high byte
    // first. The 8-bit case returns earlier and never touches `samples`.
    storeBigEndian16(samples, out, 4 * width);
  }

private:
  // Only a reference, so the picture must outlive this object.
  const QImage& pixels_;
};

QByteArray PNGEncoder::encode(const QImage& image, double resolution, const Options& options) {
  const QImage pixels = encoderPixels(image);
  const PNGRawRows raw(pixels);
  const std::size_t rowBytes = raw.rowBytes();
  const std::size_t width = std::size_t(pixels.width());
  const std::size_t bytesPerPixel = raw.sixteenBit() ? 8 : 4;

  const ParallelDeflate::RowSource filteredRows = [&](std::size_t first, std::size_t end,
                                                      std::uint8_t* out) {
    // Allocated per call, since bands may run at once and must not share buffers. One block holds
    // the current row, the previous row and the filter's scratch space.
    std::vector<std::uint8_t> rows(2 * rowBytes + pngRowFilterScratchBytes(rowBytes));
    std::vector<std::uint16_t> samples(raw.sixteenBit() ? 4 * width : 0);
    std::uint8_t* current = rows.data();
    std::uint8_t* previous = rows.data() + rowBytes;
    std::uint8_t* scratch = rows.data() + 2 * rowBytes;
    // Filters predict from the unfiltered row above, so a band starting at row 100 makes row 99
    // again.
    if (first > 0)
      raw.row(first - 1, previous, samples.data());
    for (std::size_t y = first; y < end; ++y) {
      raw.row(y, current, samples.data());
      // Each output row is one byte longer than the raw row, for the filter type in front. The top
      // row has no row above it.
      filterPNGRow(current, y > 0 ? previous : nullptr, rowBytes, bytesPerPixel, scratch,
                   out + (y - first) * (rowBytes + 1));
      // The row just made becomes the one above, and the older buffer is overwritten next.
      std::swap(current, previous);
    }
  };
  ParallelDeflate::Options deflateOptions;
  deflateOptions.bandCount = options.bandCount;
  deflateOptions.pool = options.pool;
  deflateOptions.stop = options.stop;
  const QByteArray stream = ParallelDeflate::compress(std::size_t(pixels.height()), rowBytes + 1,
                                                      filteredRows, deflateOptions);

  QByteArray png;
  try {
    // A chunk adds 12 bytes of length, type and checksum. The 128 covers the signature, the other
    // chunks and a last partial IDAT, 91 bytes at most.
    png.reserve(stream.size() + stream.size() / idatChunkBytes * 12 + 128);
  } catch (const std::bad_alloc&) {
    throw ExportError::render();
  }
  // Eight bytes, leaving out the array's terminating null.
  png.append(pngSignature, 8);
  QByteArray header;
  appendBigEndian32(header, std::uint32_t(pixels.width()));
  appendBigEndian32(header, std::uint32_t(pixels.height()));
  header.append(char(raw.sixteenBit() ? 16 : 8)); // bit depth
  header.append(char(6));                         // colour type: RGBA
  // Compression method, filter method and no interlacing.
  header.append(char(0)).append(char(0)).append(char(0));
  appendChunk(png, "IHDR", header);
  appendChunk(png, "sRGB", QByteArray(1, char(0)));
  if (const auto perMetre = pixelsPerMetre(resolution)) {
    QByteArray physical;
    appendBigEndian32(physical, *perMetre);
    appendBigEndian32(physical, *perMetre);
    physical.append(char(1)); // unit: metre
    appendChunk(png, "pHYs", physical);
  }
  // Readers join the IDAT chunks, so the stream may be cut anywhere: 2.5 MiB gives chunks of 1, 1
  // and 0.5 MiB.
  for (qsizetype offset = 0; offset < stream.size(); offset += idatChunkBytes)
    appendChunk(
        png, "IDAT",
        QByteArrayView(stream).sliced(offset, std::min(idatChunkBytes, stream.size() - offset)));
  appendChunk(png, "IEND", {});
  return png;
}

} // namespace velmora
