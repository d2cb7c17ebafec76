/*
 * Packs picture rows into LZW TIFF strips held in memory. Both encode functions fill a layout and
 * a row source, then pass them to writeTIFF. That splits the strips into bands, and each band
 * compresses its strips in a throwaway TIFFWriter and copies the compressed bytes out. A last
 * TIFFWriter with the same layout takes those bytes raw, in strip order, so both kinds of writer
 * must be described by the same tags. Strips must be written before finish, which writes the
 * directory and ends the handle.
 */
#include "io/encoders/TIFFEncoder.h"

#include "io/encoders/EncoderInput.h"
#include "kernels/encode/StraightRows.h"
#include "kernels/rows/RowBandPool.h"
#include "model/export/ExportError.h"
#include "model/export/ExportRaster.h"
#include "platform/CancellationError.h"

#include <tiffio.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <new>
#include <vector>

namespace velmora {

namespace {

// Raw size aimed at for a strip; rowsPerStripFor rounds down to whole rows, so a strip exceeds it
// only when a single row does.
constexpr std::size_t stripTargetBytes = 64 * 1024;
// Raw size aimed at for a band when the caller sets no band count.
constexpr std::size_t bandTargetBytes = std::size_t(1) << 20;

/// A growing file in memory for libtiff to write.
struct WritableMemory {
  std::vector<unsigned char> bytes;
  // May lie past the end of bytes after a seek; the next write then fills the gap with zeros.
  toff_t position = 0;
};

tmsize_t readNothing(thandle_t, void*, tmsize_t) {
  return 0;
}

tmsize_t writeMemory(thandle_t handle, void* data, tmsize_t count) {
  auto* file = static_cast<WritableMemory*>(handle);
  // The count is signed, so a negative one is refused before the cast would turn it into a huge
  // size.
  if (count < 0)
    return -1;
  const std::size_t end = std::size_t(file->position) + std::size_t(count);
  try {
    if (end > file->bytes.size())
      file->bytes.resize(end);
  } catch (const std::bad_alloc&) {
    // An exception must not unwind through libtiff's C frames, so running out of memory becomes a
    // failed write, which callers see as an encode error.
    return -1;
  }
  std::memcpy(file->bytes.data() + file->position, data, std::size_t(count));
  file->position = end;
  return count;
}

toff_t seekWritable(thandle_t handle, toff_t offset, int whence) {
  auto* file = static_cast<WritableMemory*>(handle);
  const toff_t base = whence == SEEK_CUR   ? file->position
                      : whence == SEEK_END ? toff_t(file->bytes.size())
                                           : 0;
  // Offsets are unsigned, so a backward seek works by wrapping: position 10 plus an offset of -4
  // gives 6.
  file->position = base + offset;
  return file->position;
}

int closeWritable(thandle_t) {
  // Nothing is released here: the bytes belong to the TIFFWriter, which lets finish hand them out
  // after TIFFClose.
  return 0;
}

toff_t sizeOfWritable(thandle_t handle) {
  return toff_t(static_cast<WritableMemory*>(handle)->bytes.size());
}

int mapWritable(thandle_t, void**, toff_t*) {
  // Zero tells libtiff that mapping is unavailable, so the pointers stay unset.
  return 0;
}

void unmapWritable(thandle_t, void*, toff_t) {}

int swallowWriteMessage(TIFF*, void*, const char*, const char*, va_list) {
  // A nonzero result keeps libtiff from passing the message on to its global handler; failures
  // still reach the callers through return values.
  return 1;
}

/// What every strip of the file shares.
struct TIFFWriteLayout {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint16_t samples = 4;
  std::uint16_t bitsPerSample = 8;
  std::uint16_t photometric = PHOTOMETRIC_RGB;
  // Read for RGB only, where the fourth sample is alpha; with separated inks all four samples are
  // colour.
  bool straightAlpha = true;
  std::uint32_t rowsPerStrip = 1;
  std::size_t rowBytes = 0;
};

/// Writes rows [first, end) of raw samples (native byte order) to `out`.
using TIFFRowSource = std::function<void(std::size_t first, std::size_t end, unsigned char* out)>;

/// A libtiff handle writing into memory.
class TIFFWriter {
public:
  TIFFWriter() {
    TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
    if (!options)
      throw ExportError::render();
    TIFFOpenOptionsSetErrorHandlerExtR(options, swallowWriteMessage, nullptr);
    TIFFOpenOptionsSetWarningHandlerExtR(options, swallowWriteMessage, nullptr);
    // libtiff keeps the address of file_, so the writer must stay where it was built. The options
    // can be freed right after the open, whether or not it succeeded.
    tiff_ = TIFFClientOpenExt("memory", "w", &file_, readNothing, writeMemory, seekWritable,
                              closeWritable, sizeOfWritable, mapWritable, unmapWritable, options);
    TIFFOpenOptionsFree(options);
    if (!tiff_)
      throw ExportError::encode();
  }
  ~TIFFWriter() {
    if (tiff_)
      TIFFClose(tiff_);
  }
  TIFFWriter(const TIFFWriter&) = delete;
  TIFFWriter& operator=(const TIFFWriter&) = delete;

  TIFF* get() const { return tiff_; }

  /// Sets the tags of `layout` for an image of `height` rows.
  void describe(const TIFFWriteLayout& layout, std::uint32_t height) {
    // Compression comes before the predictor because the predictor tag exists only once the LZW
    // codec is selected. The height is a separate argument because a scratch file holds just one
    // band's rows.
    bool ok = TIFFSetField(tiff_, TIFFTAG_IMAGEWIDTH, layout.width) &&
              TIFFSetField(tiff_, TIFFTAG_IMAGELENGTH, height) &&
              TIFFSetField(tiff_, TIFFTAG_SAMPLESPERPIXEL, layout.samples) &&
              TIFFSetField(tiff_, TIFFTAG_BITSPERSAMPLE, layout.bitsPerSample) &&
              TIFFSetField(tiff_, TIFFTAG_PHOTOMETRIC, layout.photometric) &&
              TIFFSetField(tiff_, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG) &&
              TIFFSetField(tiff_, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT) &&
              TIFFSetField(tiff_, TIFFTAG_COMPRESSION, COMPRESSION_LZW) &&
              TIFFSetField(tiff_, TIFFTAG_PREDICTOR, PREDICTOR_HORIZONTAL) &&
              TIFFSetField(tiff_, TIFFTAG_ROWSPERSTRIP, layout.rowsPerStrip);
    if (ok && layout.photometric == PHOTOMETRIC_SEPARATED)
      ok = TIFFSetField(tiff_, TIFFTAG_INKSET, INKSET_CMYK);
    if (ok && layout.photometric == PHOTOMETRIC_RGB) {
      const std::uint16_t extra =
          layout.straightAlpha ? EXTRASAMPLE_UNASSALPHA : EXTRASAMPLE_ASSOCALPHA;
      ok = TIFFSetField(tiff_, TIFFTAG_EXTRASAMPLES, 1, &extra);
    }
    if (!ok)
      throw ExportError::encode();
  }

  /// The compressed bytes of strip `strip`, once it has been written.
  std::vector<unsigned char> stripBytes(std::uint32_t strip) {
    // Both arrays belong to libtiff and must not be freed. The strip is copied out because the
    // next write may reallocate the buffer.
    const std::uint64_t* offsets = nullptr;
    const std::uint64_t* counts = nullptr;
    if (!TIFFGetField(tiff_, TIFFTAG_STRIPOFFSETS, &offsets) ||
        !TIFFGetField(tiff_, TIFFTAG_STRIPBYTECOUNTS, &counts) || !offsets || !counts)
      throw ExportError::encode();
    const std::uint64_t at = offsets[strip];
    const std::uint64_t size = counts[strip];
    if (at + size > file_.bytes.size())
      throw ExportError::encode();
    return {file_.bytes.begin() + std::ptrdiff_t(at),
            file_.bytes.begin() + std::ptrdiff_t(at + size)};
  }

  /// Closes the file and gives its bytes.
  std::vector<unsigned char> finish() {
    const int ok = TIFFWriteDirectory(tiff_);
    TIFFClose(tiff_);
    // Cleared before the possible throw so that the destructor does not close the handle a second
    // time.
    tiff_ = nullptr;
    if (!ok)
      throw ExportError::encode();
    return std::move(file_.bytes);
  }

private:
  WritableMemory file_;
  TIFF* tiff_ = nullptr;
};

QByteArray writeTIFF(const TIFFWriteLayout& layout, const TIFFRowSource& rows, double resolution,
                     const QByteArray& iccProfile, const TIFFEncoder::Options& options) {
  // Rounded up so that a shorter last strip counts. An 8-bit RGBA picture of 1000 × 1000 has rows
  // of 4000 bytes and 16 rows a strip, which gives 63 strips, the last with 8 rows.
  const std::size_t stripCount =
      (std::size_t(layout.height) + layout.rowsPerStrip - 1) / layout.rowsPerStrip;
  const std::size_t stripBytes = std::size_t(layout.rowsPerStrip) * layout.rowBytes;
  // In the same example a strip is 64,000 bytes, so a band takes 16 strips and the 63 strips make
  // 4 bands.
  std::size_t stripsPerBand = std::max<std::size_t>(1, bandTargetBytes / stripBytes);
  // The requested count is an upper bound, as strips are not divided: 6 strips in 5 bands gives 2
  // strips a band and so 3 bands.
  if (options.bandCount > 0)
    stripsPerBand =
        (stripCount + std::size_t(options.bandCount) - 1) / std::size_t(options.bandCount);
  const std::size_t bandCount = (stripCount + stripsPerBand - 1) / stripsPerBand;
  std::vector<std::vector<std::vector<unsigned char>>> compressed(bandCount);

  // Bands may run at the same time. Each one writes only its own element of compressed, which is
  // sized beforehand, so no lock is needed.
  const auto compressBand = [&](int band) {
    if (options.stop.stop_requested())
      throw CancellationError();
    const std::size_t firstStrip = std::size_t(band) * stripsPerBand;
    const std::size_t endStrip = std::min(stripCount, firstStrip + stripsPerBand);
    const std::size_t firstRow = firstStrip * layout.rowsPerStrip;
    const std::size_t endRow = std::min<std::size_t>(layout.height, endStrip * layout.rowsPerStrip);
    try {
      std::vector<unsigned char> raw((endRow - firstRow) * layout.rowBytes);
      rows(firstRow, endRow, raw.data());
      TIFFWriter scratch;
      // Only the band's rows are declared, so a short last strip gets its true height here as in
      // the final file.
      scratch.describe(layout, std::uint32_t(endRow - firstRow));
      auto& out = compressed[std::size_t(band)];
      for (std::size_t s = firstStrip; s < endStrip; ++s) {
        const std::size_t rowFirst = s * layout.rowsPerStrip;
        const std::size_t rowEnd =
            std::min<std::size_t>(layout.height, rowFirst + layout.rowsPerStrip);
        // Strips count from 0 in the scratch file: with 16 strips a band, strip 20 of the picture
        // is strip 4 of band 1.
        const auto local = std::uint32_t(s - firstStrip);
        if (TIFFWriteEncodedStrip(scratch.get(), local,
                                  raw.data() + (rowFirst - firstRow) * layout.rowBytes,
                                  tmsize_t((rowEnd - rowFirst) * layout.rowBytes)) < 0)
          throw ExportError::encode();
        out.push_back(scratch.stripBytes(local));
      }
    } catch (const std::bad_alloc&) {
      throw ExportError::render();
    }
  };
  if (bandCount == 1)
    compressBand(0);
  else
    (options.pool ? *options.pool : RowBandPool::shared()).run(int(bandCount), compressBand);

  TIFFWriter file;
  file.describe(layout, layout.height);
  // These tags and the profile go only into the final file, and must be set before finish writes
  // its directory.
  if (const auto usable = writableResolution(resolution)) {
    if (!TIFFSetField(file.get(), TIFFTAG_XRESOLUTION, float(*usable)) ||
        !TIFFSetField(file.get(), TIFFTAG_YRESOLUTION, float(*usable)) ||
        !TIFFSetField(file.get(), TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH))
      throw ExportError::encode();
  }
  if (!iccProfile.isEmpty() &&
      !TIFFSetField(file.get(), TIFFTAG_ICCPROFILE, std::uint32_t(iccProfile.size()),
                    iccProfile.constData()))
    throw ExportError::encode();
  std::uint32_t strip = 0;
  for (auto& band : compressed) {
    for (auto& bytes : band) {
      // The bytes are already compressed, so they are stored as they are; the running number goes
      // on across bands and keeps the strips in picture order.
      if (TIFFWriteRawStrip(file.get(), strip++, bytes.data(), tmsize_t(bytes.size())) < 0)
        throw ExportError::encode();
      // Swapping frees the memory, which clear would keep, so the compressed strips shrink away as
      // the file grows.
      std::vector<unsigned char>().swap(bytes);
    }
  }
  const std::vector<unsigned char> bytes = file.finish();
  try {
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size()));
  } catch (const std::bad_alloc&) {
    throw ExportError::render();
  }
}

std::uint32_t rowsPerStripFor(std::size_t rowBytes) {
  // The row size must be above 0. A row of 80,000 bytes divides to 0 and is raised to one row a
  // strip.
  return std::uint32_t(std::max<std::size_t>(1, stripTargetBytes / rowBytes));
}

} // namespace

QByteArray TIFFEncoder::encode(const QImage& image, double resolution, const Options& options) {
  const QImage pixels = encoderPixels(image);
  const auto format = pixels.format();
  // Selects both the sample depth and the row converter. A format that is neither of the two
  // tested by name is read as half floats.
  const bool eightBit = format == QImage::Format_RGBA8888_Premultiplied;
  TIFFWriteLayout layout;
  layout.width = std::uint32_t(pixels.width());
  layout.height = std::uint32_t(pixels.height());
  layout.bitsPerSample = eightBit ? 8 : 16;
  layout.rowBytes = std::size_t(pixels.width()) * (eightBit ? 4 : 8);
  layout.rowsPerStrip = rowsPerStripFor(layout.rowBytes);
  const std::size_t width = std::size_t(pixels.width());
  const TIFFRowSource rows = [&](std::size_t first, std::size_t end, unsigned char* out) {
    for (std::size_t y = first; y < end; ++y) {
      const uchar* line = pixels.constScanLine(int(y));
      // Rows are packed without gaps from the start of the band's buffer, as the strip offsets in
      // writeTIFF expect.
      unsigned char* row = out + (y - first) * layout.rowBytes;
      if (eightBit)
        straightRowRGBA8(line, row, width);
      else if (format == QImage::Format_RGBA64_Premultiplied)
        straightRowRGBA16(reinterpret_cast<const std::uint16_t*>(line),
                          reinterpret_cast<std::uint16_t*>(row), width);
      else
        straightRowHalfToRGBA16(reinterpret_cast<const std::uint16_t*>(line),
                                reinterpret_cast<std::uint16_t*>(row), width);
    }
  };
  return writeTIFF(layout, rows, resolution, {}, options);
}

QByteArray TIFFEncoder::encodeCMYK(const CMYKImage& image, const QByteArray& iccProfile,
                                   double resolution, const Options& options) {
  // The buffer must hold every row, since the row source below copies from it without further
  // checks.
  if (image.width <= 0 || image.height <= 0 ||
      image.pixels.size() < image.bytesPerLine() * image.height)
    throw ExportError::render();
  ExportRaster::checkSize(image.width, image.height);
  TIFFWriteLayout layout;
  layout.width = std::uint32_t(image.width);
  layout.height = std::uint32_t(image.height);
  // The layout's defaults of four samples and 8 bits already fit the inks.
  layout.photometric = PHOTOMETRIC_SEPARATED;
  layout.rowBytes = std::size_t(image.bytesPerLine());
  layout.rowsPerStrip = rowsPerStripFor(layout.rowBytes);
  const TIFFRowSource rows = [&](std::size_t first, std::size_t end, unsigned char* out) {
    // One copy covers the whole band because the source rows lie rowBytes apart, just as in the
    // strips.
    std::memcpy(out, image.pixels.constData() + first * layout.rowBytes,
                (end - first) * layout.rowBytes);
  };
  return writeTIFF(layout, rows, resolution, iccProfile, options);
}

} // namespace velmora
