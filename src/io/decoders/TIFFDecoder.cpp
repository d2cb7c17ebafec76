#include "io/decoders/TIFFDecoder.h"

#include "io/decoders/DecodedPixels.h"
#include "io/import/ImageImportError.h"
#include "kernels/deep/TransferCurves.h"
#include "kernels/rows/RowBands.h"
#include "model/pixels/BitmapMemory.h"

#include <tiffio.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <type_traits>
#include <vector>

namespace velmora {

namespace {

/// The largest block libtiff may allocate at once (a strip, a tile, a tag).
constexpr tmsize_t libtiffAllocationLimit = tmsize_t(256) << 20;
/// The most bytes a pixel of an ordinary photo decodes to: four samples of
/// 16 bits.
constexpr std::uint64_t ordinaryPhotoPixelBytes = 8;

struct MemoryFile {
  const char* data;
  toff_t size;
  toff_t position;
};

tmsize_t readMemory(thandle_t handle, void* out, tmsize_t count) {
  auto* file = static_cast<MemoryFile*>(handle);
  const toff_t available = file->position < file->size ? file->size - file->position : 0;
  const tmsize_t n = tmsize_t(std::min<toff_t>(available, toff_t(std::max<tmsize_t>(count, 0))));
  std::memcpy(out, file->data + file->position, size_t(n));
  file->position += toff_t(n);
  return n;
}

tmsize_t writeNothing(thandle_t, void*, tmsize_t) {
  return -1;
}

toff_t seekMemory(thandle_t handle, toff_t offset, int whence) {
  auto* file = static_cast<MemoryFile*>(handle);
  const toff_t base = whence == SEEK_CUR ? file->position : whence == SEEK_END ? file->size : 0;
  file->position = base + offset;
  return file->position;
}

int closeNothing(thandle_t) {
  return 0;
}

toff_t sizeOfMemory(thandle_t handle) {
  return static_cast<MemoryFile*>(handle)->size;
}

int mapMemory(thandle_t handle, void** base, toff_t* size) {
  auto* file = static_cast<MemoryFile*>(handle);
  *base = const_cast<char*>(file->data);
  *size = file->size;
  return 1;
}

void unmapNothing(thandle_t, void*, toff_t) {}

int swallowMessage(TIFF*, void*, const char*, const char*, va_list) {
  return 1;
}

/// Counts a warning in the count `counter` points to, and swallows it.
int countWarning(TIFF*, void* counter, const char*, const char*, va_list) {
  ++*static_cast<int*>(counter);
  return 1;
}

/// A libtiff handle over bytes in memory, positioned on one directory.
class TIFFReader {
public:
  explicit TIFFReader(const QByteArray& data) : file_{data.constData(), toff_t(data.size()), 0} {
    TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
    if (!options)
      throw ImageImportError::unreadable();
    TIFFOpenOptionsSetMaxSingleMemAlloc(options, libtiffAllocationLimit);
    TIFFOpenOptionsSetErrorHandlerExtR(options, swallowMessage, nullptr);
    TIFFOpenOptionsSetWarningHandlerExtR(options, countWarning, &warnings_);
    tiff_ = TIFFClientOpenExt("memory", "rm", &file_, readMemory, writeNothing, seekMemory,
                              closeNothing, sizeOfMemory, mapMemory, unmapNothing, options);
    TIFFOpenOptionsFree(options);
    if (!tiff_)
      throw ImageImportError::unreadable();
  }
  ~TIFFReader() { TIFFClose(tiff_); }
  TIFFReader(const TIFFReader&) = delete;
  TIFFReader& operator=(const TIFFReader&) = delete;

  TIFF* get() const { return tiff_; }
  /// How many warnings libtiff has given so far.
  int warnings() const { return warnings_; }

  void select(int index) {
    if (index < 0 || !TIFFSetDirectory(tiff_, tdir_t(index)))
      throw ImageImportError::unreadable();
  }

private:
  MemoryFile file_;
  TIFF* tiff_ = nullptr;
  int warnings_ = 0;
};

/// The tags that decide how a directory is read.
struct TIFFLayout {
  uint32_t width = 0;
  uint32_t height = 0;
  uint16_t bitsPerSample = 1;
  uint16_t samplesPerPixel = 1;
  uint16_t sampleFormat = SAMPLEFORMAT_UINT;
  uint16_t photometric = PHOTOMETRIC_MINISBLACK;
  uint16_t planar = PLANARCONFIG_CONTIG;
  uint16_t orientation = ORIENTATION_TOPLEFT;
  bool hasOrientation = false;
  int alphaSample = -1;
  bool associatedAlpha = false;
  QByteArray icc;

  int colorSamples() const { return photometric == PHOTOMETRIC_RGB ? 3 : 1; }
  bool floatingPoint() const { return sampleFormat == SAMPLEFORMAT_IEEEFP; }
  /// RGB or grey read sample by sample here rather than through libtiff's
  /// RGBA interface: 32-bit float, and integer samples of every depth that
  /// interface does not read (3, 5, 6 and 7 bits widened to 8; 9 to 16 bits
  /// widened to 16, so nothing is lost on the way to 8).
  bool readsSamples() const {
    const bool plainColor = photometric == PHOTOMETRIC_RGB ||
                            photometric == PHOTOMETRIC_MINISBLACK ||
                            (photometric == PHOTOMETRIC_MINISWHITE && !floatingPoint());
    if (!plainColor || samplesPerPixel < colorSamples())
      return false;
    if (floatingPoint())
      return bitsPerSample == 32;
    if (sampleFormat != SAMPLEFORMAT_UINT || bitsPerSample < 1 || bitsPerSample > 16)
      return false;
    return bitsPerSample != 1 && bitsPerSample != 2 && bitsPerSample != 4 && bitsPerSample != 8;
  }
};

TIFFLayout readLayout(TIFF* tiff) {
  TIFFLayout layout;
  if (!TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &layout.width) ||
      !TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &layout.height))
    throw ImageImportError::unreadable();
  TIFFGetFieldDefaulted(tiff, TIFFTAG_BITSPERSAMPLE, &layout.bitsPerSample);
  TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLESPERPIXEL, &layout.samplesPerPixel);
  TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLEFORMAT, &layout.sampleFormat);
  TIFFGetFieldDefaulted(tiff, TIFFTAG_PLANARCONFIG, &layout.planar);
  if (!TIFFGetField(tiff, TIFFTAG_PHOTOMETRIC, &layout.photometric))
    layout.photometric = layout.samplesPerPixel >= 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK;
  layout.hasOrientation = TIFFGetField(tiff, TIFFTAG_ORIENTATION, &layout.orientation) != 0;
  uint16_t extraCount = 0;
  uint16_t* extraKinds = nullptr;
  if (TIFFGetField(tiff, TIFFTAG_EXTRASAMPLES, &extraCount, &extraKinds) && extraCount > 0 &&
      extraKinds) {
    layout.alphaSample = layout.samplesPerPixel - extraCount;
    layout.associatedAlpha = extraKinds[0] == EXTRASAMPLE_ASSOCALPHA;
    if (extraKinds[0] == EXTRASAMPLE_UNSPECIFIED)
      layout.alphaSample = -1;
  }
  uint32_t iccSize = 0;
  void* icc = nullptr;
  if (TIFFGetField(tiff, TIFFTAG_ICCPROFILE, &iccSize, &icc) && icc)
    layout.icc = QByteArray(static_cast<const char*>(icc), qsizetype(iccSize));
  return layout;
}

/// `a` × `b`, or the largest value when that does not fit.
std::uint64_t saturatedProduct(std::uint64_t a, std::uint64_t b) {
  return b != 0 && a > std::numeric_limits<std::uint64_t>::max() / b
             ? std::numeric_limits<std::uint64_t>::max()
             : a * b;
}

/// The most bytes one stored byte of the directory's strips or tiles decodes
/// to, as far as the format of its compression bounds it; 0 when it has no
/// useful bound. Only bounds that hold for any data, not just for what
/// writers make, are given.
std::uint64_t largestExpansion(TIFF* tiff, uint16_t compression) {
  switch (compression) {
  case COMPRESSION_NONE:
    return 1;
  case COMPRESSION_PACKBITS:
    return 64; // two bytes repeat one byte 128 times
  case COMPRESSION_LZW:
  case COMPRESSION_OJPEG:
  case COMPRESSION_JPEG:
    return 4096; // a 9-bit LZW code stands for at most 4,096 bytes
  case COMPRESSION_ADOBE_DEFLATE:
  case COMPRESSION_DEFLATE:
    return 1032;
  case COMPRESSION_PIXARLOG:
    // Deflated 16-bit values (1,032 bytes a byte), each given as at most
    // 4 bytes (a float sample).
    return 2064;
  case COMPRESSION_LZMA:
    // A range-coded decision of the likeliest kind still costs 0.022 bits
    // (11-bit odds stop at 2,017 in 2,048), so a byte holds at most 363 of
    // them; the longest match, 273 bytes, takes 14. That is 7,080 bytes a
    // byte before the container's headers.
    return 8192;
  case COMPRESSION_ZSTD:
    // libzstd's stream decoder, which libtiff uses, refuses a block of more
    // than 128 KiB, and a block takes at least 4 bytes (a repeated byte).
    return 32768;
  case COMPRESSION_CCITTRLE:
  case COMPRESSION_CCITTRLEW:
  case COMPRESSION_CCITTFAX3:
  case COMPRESSION_CCITTFAX4:
    // A row costs at least one bit: a 2-D row the same as the one above.
    return saturatedProduct(8, std::uint64_t(std::max<tmsize_t>(TIFFScanlineSize64(tiff), 0)));
  default:
    return 0;
  }
}

/// The bytes the strips or tiles of the directory decode to: every tile
/// whole, edge padding included, and chroma as subsampled; 0 when libtiff
/// cannot say.
std::uint64_t decodedBlockBytes(TIFF* tiff, const TIFFLayout& layout) {
  if (TIFFIsTiled(tiff))
    return saturatedProduct(TIFFTileSize64(tiff), TIFFNumberOfTiles(tiff));
  const std::uint64_t planes = layout.planar == PLANARCONFIG_SEPARATE ? layout.samplesPerPixel : 1;
  return saturatedProduct(TIFFVStripSize64(tiff, layout.height), planes);
}

/// The bytes a directory's strips or tiles hold in the file: `once` counts a
/// byte named by several blocks once, `named` as often as it is named.
struct StoredBytes {
  std::uint64_t once = 0;
  std::uint64_t named = 0;
};

StoredBytes storedBlockBytes(TIFF* tiff, std::uint64_t fileBytes) {
  const bool tiled = TIFFIsTiled(tiff);
  const uint32_t blocks = tiled ? TIFFNumberOfTiles(tiff) : TIFFNumberOfStrips(tiff);
  uint64_t* offsets = nullptr;
  uint64_t* counts = nullptr;
  if (!TIFFGetField(tiff, tiled ? TIFFTAG_TILEOFFSETS : TIFFTAG_STRIPOFFSETS, &offsets) ||
      !TIFFGetField(tiff, tiled ? TIFFTAG_TILEBYTECOUNTS : TIFFTAG_STRIPBYTECOUNTS, &counts) ||
      !offsets || !counts)
    throw ImageImportError::unreadable();
  // libtiff holds an offset and a count for each block, read from the file
  // (or zeros where the file gives fewer): the ranges cost no more.
  std::vector<StoredRange> ranges;
  StoredBytes stored;
  for (uint32_t i = 0; i < blocks; ++i) {
    if (offsets[i] >= fileBytes || counts[i] == 0)
      continue;
    ranges.push_back({offsets[i], counts[i]});
    stored.named += std::min<std::uint64_t>(counts[i], fileBytes - offsets[i]);
  }
  stored.once = bytesHeldOnce(std::move(ranges), fileBytes);
  return stored;
}

/// Whether the directory's picture costs no more than an ordinary photo.
bool ordinaryPicture(const TIFFLayout& layout, std::uint64_t decoded) {
  const std::uint64_t pixels = std::uint64_t(layout.width) * layout.height;
  return pixels <= std::uint64_t(ordinaryPhotoPixels) &&
         decoded <= std::uint64_t(ordinaryPhotoPixels) * ordinaryPhotoPixelBytes;
}

/// Refuses a directory whose strips or tiles, as far as they lie in the file,
/// cannot hold the picture it declares, before anything is allocated for it.
/// A byte named by several blocks is decoded for each, but holds data once:
/// the blocks are charged the bytes they hold between them. Only a picture no
/// larger than an ordinary photo may pass on its blocks' bytes counted as
/// often as they are named (a writer may store one blank block for many).
void checkStoredData(TIFF* tiff, const TIFFLayout& layout, const StoredBytes& stored) {
  uint16_t compression = COMPRESSION_NONE;
  TIFFGetFieldDefaulted(tiff, TIFFTAG_COMPRESSION, &compression);
  const std::uint64_t ratio = largestExpansion(tiff, compression);
  if (ratio == 0)
    return;
  const std::uint64_t decoded = decodedBlockBytes(tiff, layout);
  if (dataCanHold(stored.once, decoded, ratio))
    return;
  if (!ordinaryPicture(layout, decoded))
    throw ImageImportError::declaresMoreThanHeld();
  if (!dataCanHold(stored.named, decoded, ratio))
    throw ImageImportError::unreadable();
}

/// The bitmap a directory is decoded into takes more than this many bytes
/// only once its data has been shown to hold it, when the data would have to
/// be compressed more than `plausibleExpansion` times to do so.
constexpr std::uint64_t unprovenBitmapBytes = std::uint64_t(64) << 20;
/// More than photos compress to in any of the formats (a few times for
/// lossless coding, a few dozen for JPEG), so the proof is seldom made for
/// one.
constexpr std::uint64_t plausibleExpansion = 64;
/// The largest strip decoded whole in the proof; a larger one is decoded row
/// by row.
constexpr tmsize_t largestProvenStrip = tmsize_t(16) << 20;

/// The bytes of the bitmap `decode` makes for the directory.
std::uint64_t bitmapBytes(const TIFFLayout& layout) {
  const std::uint64_t pixelBytes = !layout.readsSamples()     ? 4
                                   : layout.floatingPoint()   ? 16
                                   : layout.bitsPerSample > 8 ? 8
                                                              : 4;
  return std::uint64_t(layout.width) * layout.height * pixelBytes;
}

/// Whether `read` decodes a block whole (it says so) without a warning: some
/// decoders read on from nothing where their data ends, with a warning (the
/// fax codings, which leave the rest of the strip as it was, and JPEG, which
/// reads zeros).
template <typename Read> bool decodesWhole(const TIFFReader& reader, Read read) {
  const int warnings = reader.warnings();
  return read() && reader.warnings() == warnings;
}

/// Decodes every strip or tile of a directory whose bitmap is large and whose
/// data would have to be compressed unusually far to hold it, one block at a
/// time into one reused buffer (a large strip row by row), and refuses the
/// directory at the first block that fails or comes short, before its bitmap
/// is allocated: a short file then costs the data it holds and one block,
/// whatever its compression. The decoding is bounded by what the data can
/// hold (`largestExpansion`), or, for a compression without a bound, by what
/// its data really codes. Old-style JPEG, whose strips libtiff reads in
/// order only, is left to its ratio.
void checkDataHoldsLargePicture(const TIFFReader& reader, const TIFFLayout& layout,
                                const StoredBytes& stored) {
  TIFF* tiff = reader.get();
  uint16_t compression = COMPRESSION_NONE;
  TIFFGetFieldDefaulted(tiff, TIFFTAG_COMPRESSION, &compression);
  const std::uint64_t decoded = decodedBlockBytes(tiff, layout);
  if (compression == COMPRESSION_NONE || compression == COMPRESSION_OJPEG ||
      bitmapBytes(layout) <= unprovenBitmapBytes ||
      dataCanHold(stored.once, decoded, plausibleExpansion))
    return;
  const auto refuse = [&] {
    if (!ordinaryPicture(layout, decoded))
      throw ImageImportError::declaresMoreThanHeld();
    throw ImageImportError::unreadable();
  };
  const bool tiled = TIFFIsTiled(tiff);
  const tmsize_t blockBytes = tiled ? TIFFTileSize(tiff) : TIFFStripSize(tiff);
  if (blockBytes <= 0)
    throw ImageImportError::unreadable();
  // JPEG's rows come in groups of its chroma's rows: its strips are decoded
  // whole.
  if (tiled || blockBytes <= largestProvenStrip || compression == COMPRESSION_JPEG) {
    if (blockBytes > libtiffAllocationLimit)
      throw ImageImportError::unreadable();
    std::vector<unsigned char> block(static_cast<std::size_t>(blockBytes));
    const uint32_t blocks = tiled ? TIFFNumberOfTiles(tiff) : TIFFNumberOfStrips(tiff);
    for (uint32_t i = 0; i < blocks; ++i) {
      // libtiff gives the size of the block's own rows or refuses.
      const bool whole = decodesWhole(reader, [&] {
        return (tiled ? TIFFReadEncodedTile(tiff, i, block.data(), blockBytes)
                      : TIFFReadEncodedStrip(tiff, i, block.data(), blockBytes)) > 0;
      });
      if (!whole)
        refuse();
    }
    return;
  }
  const tmsize_t rowBytes = TIFFScanlineSize(tiff);
  if (rowBytes <= 0)
    throw ImageImportError::unreadable();
  std::vector<unsigned char> row(static_cast<std::size_t>(rowBytes));
  const uint32_t planes = layout.planar == PLANARCONFIG_SEPARATE ? layout.samplesPerPixel : 1;
  for (uint32_t plane = 0; plane < planes; ++plane)
    for (uint32_t y = 0; y < layout.height; ++y)
      if (!decodesWhole(
              reader, [&] { return TIFFReadScanline(tiff, row.data(), y, uint16_t(plane)) == 1; }))
        refuse();
}

/// Reads the directory through libtiff's RGBA interface, rows in stored
/// order. libtiff gives premultiplied pixels.
QImage readAsRGBA8(TIFF* tiff, const TIFFLayout& layout) {
  char message[1024] = {};
  if (!TIFFRGBAImageOK(tiff, message))
    throw ImageImportError::unreadable();
  TIFFRGBAImage reader;
  if (!TIFFRGBAImageBegin(&reader, tiff, 1, message))
    throw ImageImportError::unreadable();
  // Asking for the file's own orientation keeps the rows as stored.
  reader.req_orientation = reader.orientation;
  QImage image = makeDecodeBitmap(layout.width, layout.height, QImage::Format_RGBA8888);
  // ABGR words are R, G, B, A bytes in memory on a little-endian host.
  static_assert(Q_BYTE_ORDER == Q_LITTLE_ENDIAN, "TIFF RGBA words read as RGBA bytes");
  const int ok = image.bytesPerLine() == qsizetype(layout.width) * 4 &&
                 TIFFRGBAImageGet(&reader, reinterpret_cast<uint32_t*>(image.bits()), layout.width,
                                  layout.height);
  TIFFRGBAImageEnd(&reader);
  if (!ok)
    throw ImageImportError::unreadable();
  // Colour is converted as if it were straight; libtiff already premultiplied.
  return finishDecodedPixels(std::move(image), layout.icc, false);
}

/// Whether the directory is 8-bit RGB in strips of whole pixels, without
/// extra samples, compressed by a codec whose strips stand alone: such strips
/// are read in parallel, each band of them through a handle of its own.
bool readsRGBStripsInParallel(TIFF* tiff, const TIFFLayout& layout) {
  uint16_t compression = COMPRESSION_NONE;
  TIFFGetFieldDefaulted(tiff, TIFFTAG_COMPRESSION, &compression);
  const bool standalone = compression == COMPRESSION_NONE || compression == COMPRESSION_LZW ||
                          compression == COMPRESSION_ADOBE_DEFLATE ||
                          compression == COMPRESSION_DEFLATE || compression == COMPRESSION_PACKBITS;
  return standalone && !TIFFIsTiled(tiff) && layout.photometric == PHOTOMETRIC_RGB &&
         layout.bitsPerSample == 8 && layout.samplesPerPixel == 3 &&
         layout.sampleFormat == SAMPLEFORMAT_UINT && layout.planar == PLANARCONFIG_CONTIG;
}

/// Reads 8-bit RGB strips into opaque RGBA rows in stored order, as
/// libtiff's RGBA interface gives them, several bands of strips at once.
QImage readRGBStripsInParallel(const QByteArray& data, int index, TIFF* tiff,
                               const TIFFLayout& layout) {
  uint32_t rowsPerStrip = 0;
  TIFFGetFieldDefaulted(tiff, TIFFTAG_ROWSPERSTRIP, &rowsPerStrip);
  rowsPerStrip = std::min(rowsPerStrip, layout.height);
  const tmsize_t stripBytes = TIFFStripSize(tiff);
  const uint64_t rowBytes = uint64_t(layout.width) * 3;
  if (rowsPerStrip == 0 || stripBytes <= 0 || stripBytes > libtiffAllocationLimit ||
      uint64_t(stripBytes) < rowBytes * rowsPerStrip)
    throw ImageImportError::unreadable();
  const uint32_t strips = (layout.height + rowsPerStrip - 1) / rowsPerStrip;
  if (TIFFNumberOfStrips(tiff) < strips)
    throw ImageImportError::unreadable();
  QImage image = makeDecodeBitmap(layout.width, layout.height, QImage::Format_RGBA8888);
  uchar* bits = writablePixels(image);
  const qsizetype stride = image.bytesPerLine();
  const int bands = int(std::min<uint32_t>(strips, 16));
  forEachBand(strips, bands, [&](int, std::size_t first, std::size_t end) {
    if (first == end)
      return;
    TIFFReader reader(data);
    reader.select(index);
    std::vector<unsigned char> block(static_cast<std::size_t>(stripBytes));
    for (std::size_t strip = first; strip < end; ++strip) {
      const uint32_t top = uint32_t(strip) * rowsPerStrip;
      const uint32_t rows = std::min(rowsPerStrip, layout.height - top);
      const tmsize_t read =
          TIFFReadEncodedStrip(reader.get(), uint32_t(strip), block.data(), stripBytes);
      // A strip may end early only where the picture does.
      if (read < 0 || uint64_t(read) < rowBytes * rows)
        throw ImageImportError::unreadable();
      for (uint32_t r = 0; r < rows; ++r) {
        const unsigned char* in = block.data() + size_t(r) * rowBytes;
        uchar* out = bits + qsizetype(top + r) * stride;
        for (uint32_t x = 0; x < layout.width; ++x, in += 3, out += 4) {
          out[0] = in[0];
          out[1] = in[1];
          out[2] = in[2];
          out[3] = 255;
        }
      }
    }
  });
  return finishDecodedPixels(std::move(image), layout.icc, false);
}

/// Copies one block of decoded samples (a strip or tile of `blockWidth`
/// columns, at `left`, `top`) into the RGBA output. Integer samples of a
/// min-is-white picture are turned over.
template <typename Sample>
void copyBlock(const Sample* block, uint32_t blockWidth, uint32_t blockRows, uint32_t left,
               uint32_t top, int plane, const TIFFLayout& layout, QImage& image) {
  const int samples = layout.planar == PLANARCONFIG_CONTIG ? layout.samplesPerPixel : 1;
  const uint32_t columns = std::min(blockWidth, layout.width - left);
  const uint32_t rows = std::min(blockRows, layout.height - top);
  const bool inverted = std::is_integral_v<Sample> && layout.photometric == PHOTOMETRIC_MINISWHITE;
  for (uint32_t r = 0; r < rows; ++r) {
    auto* out = reinterpret_cast<Sample*>(image.scanLine(int(top + r))) + size_t(left) * 4;
    const Sample* in = block + size_t(r) * blockWidth * samples;
    for (uint32_t c = 0; c < columns; ++c, out += 4, in += samples) {
      for (int s = 0; s < samples; ++s) {
        const int sample = layout.planar == PLANARCONFIG_CONTIG ? s : plane;
        if (sample < layout.colorSamples()) {
          const Sample value =
              inverted ? Sample(std::numeric_limits<Sample>::max() - in[s]) : in[s];
          if (layout.colorSamples() == 1)
            out[0] = out[1] = out[2] = value;
          else
            out[sample] = value;
        } else if (sample == layout.alphaSample) {
          out[3] = in[s];
        }
      }
    }
  }
}

/// Unpacks `count` samples of `bits` bits, stored most significant bit first
/// from the start of `row`, and widens each to the full range of `Sample`.
template <typename Sample>
void widenPackedRow(const unsigned char* row, uint32_t count, int bits, Sample* out) {
  const uint32_t largest = (uint32_t(1) << bits) - 1;
  constexpr uint32_t target = std::numeric_limits<Sample>::max();
  uint32_t pending = 0;
  int pendingBits = 0;
  for (uint32_t i = 0; i < count; ++i) {
    while (pendingBits < bits) {
      pending = (pending << 8) | *row++;
      pendingBits += 8;
    }
    pendingBits -= bits;
    const uint32_t value = (pending >> pendingBits) & largest;
    pending &= (uint32_t(1) << pendingBits) - 1;
    out[i] = Sample((value * target + largest / 2) / largest);
  }
}

/// Reads every strip or tile of every plane into `image`. Samples of
/// exactly the width of `Sample` are copied as they are; narrower integer
/// samples are unpacked and widened row by row. Any block that cannot be
/// read, alpha planes included, makes the file unreadable.
template <typename Sample> void readBlocks(TIFF* tiff, const TIFFLayout& layout, QImage& image) {
  const bool tiled = TIFFIsTiled(tiff);
  uint32_t blockWidth = layout.width;
  uint32_t blockHeight = 0;
  if (tiled) {
    TIFFGetField(tiff, TIFFTAG_TILEWIDTH, &blockWidth);
    TIFFGetField(tiff, TIFFTAG_TILELENGTH, &blockHeight);
  } else {
    TIFFGetFieldDefaulted(tiff, TIFFTAG_ROWSPERSTRIP, &blockHeight);
    blockHeight = std::min(blockHeight, layout.height);
  }
  if (blockWidth == 0 || blockHeight == 0)
    throw ImageImportError::unreadable();
  const tmsize_t blockBytes = tiled ? TIFFTileSize(tiff) : TIFFStripSize(tiff);
  const int samples = layout.planar == PLANARCONFIG_CONTIG ? layout.samplesPerPixel : 1;
  const int bits = layout.bitsPerSample;
  const bool packed = bits != int(sizeof(Sample) * 8);
  const uint64_t rowSamples = uint64_t(blockWidth) * samples;
  const uint64_t rowBytes = (rowSamples * uint64_t(bits) + 7) / 8;
  if (blockBytes <= 0 || uint64_t(blockBytes) < rowBytes * blockHeight ||
      blockBytes > libtiffAllocationLimit)
    throw ImageImportError::unreadable();
  std::vector<Sample> block(size_t(blockBytes) / sizeof(Sample) + 1);
  std::vector<Sample> widened(packed ? size_t(rowSamples) : 0);
  const int planes = layout.planar == PLANARCONFIG_CONTIG ? 1 : layout.samplesPerPixel;
  for (int plane = 0; plane < planes; ++plane) {
    for (uint32_t top = 0; top < layout.height; top += blockHeight) {
      for (uint32_t left = 0; left < layout.width; left += blockWidth) {
        const tmsize_t read =
            tiled ? TIFFReadEncodedTile(tiff, TIFFComputeTile(tiff, left, top, 0, uint16_t(plane)),
                                        block.data(), blockBytes)
                  : TIFFReadEncodedStrip(tiff, TIFFComputeStrip(tiff, top, uint16_t(plane)),
                                         block.data(), blockBytes);
        // A strip may end early only where the picture does.
        const uint32_t rows = std::min(blockHeight, layout.height - top);
        if (read < 0 || (!tiled && uint64_t(read) < rowBytes * rows))
          throw ImageImportError::unreadable();
        if (!packed) {
          copyBlock(block.data(), blockWidth, blockHeight, left, top, plane, layout, image);
          continue;
        }
        if constexpr (std::is_integral_v<Sample>) {
          const auto* bytes = reinterpret_cast<const unsigned char*>(block.data());
          for (uint32_t r = 0; r < rows; ++r) {
            widenPackedRow(bytes + r * rowBytes, uint32_t(rowSamples), bits, widened.data());
            copyBlock(widened.data(), blockWidth, 1, left, top + r, plane, layout, image);
          }
        }
      }
    }
  }
}

/// Reads RGB or grey samples at the depth they widen to: float, 16-bit or
/// 8-bit RGBA, opaque wherever no alpha sample says otherwise.
QImage readSamples(TIFF* tiff, const TIFFLayout& layout) {
  const bool floating = layout.floatingPoint();
  const bool wide = floating || layout.bitsPerSample > 8;
  QImage image = makeDecodeBitmap(layout.width, layout.height,
                                  floating ? QImage::Format_RGBA32FPx4
                                  : wide   ? QImage::Format_RGBA64
                                           : QImage::Format_RGBA8888);
  if (floating) {
    for (int y = 0; y < image.height(); ++y) {
      auto* row = reinterpret_cast<float*>(image.scanLine(y));
      std::fill(row, row + size_t(image.width()) * 4, 1.0f);
    }
    readBlocks<float>(tiff, layout, image);
    encodeLinearRGBAFloat(reinterpret_cast<float*>(image.bits()), size_t(image.bytesPerLine()),
                          image.width(), image.height(),
                          layout.alphaSample >= 0 && layout.associatedAlpha);
    return finishDecodedPixels(std::move(image), QByteArray(), layout.alphaSample >= 0);
  }
  std::memset(image.bits(), 0xFF, size_t(image.sizeInBytes()));
  if (wide)
    readBlocks<uint16_t>(tiff, layout, image);
  else
    readBlocks<uint8_t>(tiff, layout, image);
  const bool straightAlpha = layout.alphaSample >= 0 && !layout.associatedAlpha;
  return finishDecodedPixels(std::move(image), layout.icc, straightAlpha);
}

} // namespace

int TIFFDecoder::imageCount() {
  try {
    TIFFReader reader(data_);
    return int(TIFFNumberOfDirectories(reader.get()));
  } catch (const ImageImportError&) {
    return 0;
  }
}

ImageProperties TIFFDecoder::properties(int index) {
  TIFFReader reader(data_);
  reader.select(index);
  const TIFFLayout layout = readLayout(reader.get());
  ImageProperties properties;
  properties.pixelWidth = int(std::min<uint32_t>(layout.width, INT32_MAX));
  properties.pixelHeight = int(std::min<uint32_t>(layout.height, INT32_MAX));
  if (layout.hasOrientation && layout.orientation >= 1 && layout.orientation <= 8)
    properties.orientation = layout.orientation;
  properties.colorModel =
      layout.photometric == PHOTOMETRIC_SEPARATED ? ImageColorModel::cmyk
      : layout.photometric == PHOTOMETRIC_MINISBLACK || layout.photometric == PHOTOMETRIC_MINISWHITE
          ? ImageColorModel::gray
          : ImageColorModel::rgb;
  properties.bitsPerComponent = layout.bitsPerSample;
  properties.floatingPoint = layout.floatingPoint();
  properties.hasAlpha = layout.alphaSample >= 0;
  properties.iccProfile = layout.icc;
  return properties;
}

QImage TIFFDecoder::decode(int index) {
  TIFFReader reader(data_);
  reader.select(index);
  const TIFFLayout layout = readLayout(reader.get());
  checkDecodeSize(layout.width, layout.height);
  const StoredBytes stored = storedBlockBytes(reader.get(), std::uint64_t(data_.size()));
  checkStoredData(reader.get(), layout, stored);
  checkDataHoldsLargePicture(reader, layout, stored);
  if (layout.readsSamples())
    return readSamples(reader.get(), layout);
  if (readsRGBStripsInParallel(reader.get(), layout))
    return readRGBStripsInParallel(data_, index, reader.get(), layout);
  return readAsRGBA8(reader.get(), layout);
}

} // namespace velmora
