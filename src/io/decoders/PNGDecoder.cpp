#include "io/decoders/PNGDecoder.h"

#include "io/decoders/DecodedPixels.h"
#include "io/decoders/ExifOrientation.h"
#include "io/import/ImageImportError.h"
#include "model/pixels/BitmapMemory.h"

#include <png.h>

#include <cstring>
#include <vector>

namespace velmora {

namespace {

// ---- The libpng boundary. Functions in this section hold no C++ objects:
// libpng reports an error by longjmp back to the setjmp of the function that
// called it.

struct PNGStream {
  const png_byte* data;
  std::size_t size;
  std::size_t position;
};

void readFromMemory(png_structp png, png_bytep out, png_size_t length) {
  auto* stream = static_cast<PNGStream*>(png_get_io_ptr(png));
  if (length > stream->size - stream->position)
    png_error(png, "unexpected end of data");
  std::memcpy(out, stream->data + stream->position, length);
  stream->position += length;
}

void failPNG(png_structp png, png_const_charp) {
  png_longjmp(png, 1);
}

void ignorePNGWarning(png_structp, png_const_charp) {}

/// What the header says, gathered while libpng may still longjmp.
struct PNGHeader {
  png_uint_32 width;
  png_uint_32 height;
  int bitDepth;
  int colorType;
  int hasTransparency;
  int hasSRGB;
  int hasGamma;
  png_bytep exif;
  png_uint_32 exifSize;
  png_bytep icc;
  png_uint_32 iccSize;
};

int readPNGHeader(png_structp png, png_infop info, PNGHeader* header) {
  if (setjmp(png_jmpbuf(png)))
    return 0;
  png_read_info(png, info);
  header->width = png_get_image_width(png, info);
  header->height = png_get_image_height(png, info);
  header->bitDepth = png_get_bit_depth(png, info);
  header->colorType = png_get_color_type(png, info);
  header->hasTransparency = png_get_valid(png, info, PNG_INFO_tRNS) != 0;
  header->hasSRGB = png_get_valid(png, info, PNG_INFO_sRGB) != 0;
  header->hasGamma = png_get_valid(png, info, PNG_INFO_gAMA) != 0;
  header->exif = nullptr;
  header->exifSize = 0;
  png_get_eXIf_1(png, info, &header->exifSize, &header->exif);
  png_charp name = nullptr;
  int compression = 0;
  header->icc = nullptr;
  header->iccSize = 0;
  png_get_iCCP(png, info, &name, &compression, &header->icc, &header->iccSize);
  return 1;
}

/// Sets the transformations to 8- or 16-bit RGBA and reads every row
/// (interlaced passes included) and the end of the stream.
int readPNGPixels(png_structp png, png_infop info, const PNGHeader* header, int applyGamma,
                  png_bytepp rows) {
  if (setjmp(png_jmpbuf(png)))
    return 0;
  png_set_expand(png);
  if (header->colorType == PNG_COLOR_TYPE_GRAY || header->colorType == PNG_COLOR_TYPE_GRAY_ALPHA)
    png_set_gray_to_rgb(png);
  if (applyGamma)
    png_set_gamma(png, PNG_DEFAULT_sRGB, PNG_DEFAULT_sRGB);
  if (header->bitDepth == 16)
    png_set_swap(png);
  png_set_filler(png, header->bitDepth == 16 ? 0xFFFF : 0xFF, PNG_FILLER_AFTER);
  png_set_interlace_handling(png);
  png_read_update_info(png, info);
  png_read_image(png, rows);
  png_read_end(png, nullptr);
  return 1;
}

/// Reads every row of an 8-bit grey picture as it is stored, and the end of
/// the stream.
int readPNGGreyRows(png_structp png, png_infop info, png_bytepp rows) {
  if (setjmp(png_jmpbuf(png)))
    return 0;
  png_set_interlace_handling(png);
  png_read_update_info(png, info);
  png_read_image(png, rows);
  png_read_end(png, nullptr);
  return 1;
}

// ---- End of the libpng boundary.

/// A libpng read context over bytes in memory, destroyed with its owner.
class PNGReader {
public:
  explicit PNGReader(const QByteArray& data)
      : stream_{reinterpret_cast<const png_byte*>(data.constData()), std::size_t(data.size()), 0} {
    png_ = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, failPNG, ignorePNGWarning);
    if (png_)
      info_ = png_create_info_struct(png_);
    if (!png_ || !info_ || !start()) {
      png_destroy_read_struct(&png_, info_ ? &info_ : nullptr, nullptr);
      throw ImageImportError::unreadable();
    }
  }
  ~PNGReader() { png_destroy_read_struct(&png_, info_ ? &info_ : nullptr, nullptr); }
  PNGReader(const PNGReader&) = delete;
  PNGReader& operator=(const PNGReader&) = delete;

  const PNGHeader& header() const { return header_; }
  png_structp png() const { return png_; }
  png_infop info() const { return info_; }

private:
  bool start() {
    png_set_read_fn(png_, &stream_, readFromMemory);
    // Sides are checked by the callers, which tell an oversized picture from
    // a damaged one; libpng itself refuses sides above 2^31 − 1.
    png_set_user_limits(png_, PNG_UINT_31_MAX, PNG_UINT_31_MAX);
    return readPNGHeader(png_, info_, &header_) != 0;
  }

  PNGStream stream_;
  png_structp png_ = nullptr;
  png_infop info_ = nullptr;
  PNGHeader header_{};
};

QByteArray iccProfile(const PNGHeader& header) {
  return header.icc
             ? QByteArray(reinterpret_cast<const char*>(header.icc), qsizetype(header.iccSize))
             : QByteArray();
}

bool hasAlpha(const PNGHeader& header) {
  return (header.colorType & PNG_COLOR_MASK_ALPHA) != 0 || header.hasTransparency;
}

/// The bytes of filtered rows the image data must inflate to.
std::uint64_t filteredRowBytes(const PNGHeader& header) {
  const int channels = header.colorType == PNG_COLOR_TYPE_RGB          ? 3
                       : header.colorType == PNG_COLOR_TYPE_RGB_ALPHA  ? 4
                       : header.colorType == PNG_COLOR_TYPE_GRAY_ALPHA ? 2
                                                                       : 1;
  const std::uint64_t rowBytes = (std::uint64_t(header.width) * channels * header.bitDepth + 7) / 8;
  return (rowBytes + 1) * header.height;
}

/// The bytes of the image data chunks (IDAT) of a PNG file, less the zeros
/// that end the last of them: what the rows can be inflated from. Other
/// chunks and bytes after the end chunk hold no rows.
std::uint64_t imageDataBytes(const QByteArray& file) {
  const auto* data = reinterpret_cast<const unsigned char*>(file.constData());
  const std::uint64_t size = std::uint64_t(file.size());
  const auto read32 = [&](std::uint64_t at) {
    return std::uint64_t(data[at]) << 24 | std::uint64_t(data[at + 1]) << 16 |
           std::uint64_t(data[at + 2]) << 8 | std::uint64_t(data[at + 3]);
  };
  std::uint64_t held = 0;
  // The zeros at the end of the image data read so far.
  std::uint64_t trailingZeros = 0;
  // Each chunk: its length, type, data and CRC.
  for (std::uint64_t at = 8; at + 12 <= size;) {
    const std::uint64_t begin = at + 8;
    const std::uint64_t length = std::min(read32(at), size - begin);
    if (std::memcmp(data + at + 4, "IEND", 4) == 0)
      break;
    if (std::memcmp(data + at + 4, "IDAT", 4) == 0) {
      std::uint64_t end = begin + length;
      while (end > begin && data[end - 1] == 0)
        --end;
      trailingZeros = end > begin ? begin + length - end : trailingZeros + length;
      held += length;
    }
    at = begin + length + 4;
  }
  return held - trailingZeros;
}

} // namespace

int PNGDecoder::imageCount() {
  try {
    PNGReader reader(data_);
    return 1;
  } catch (const ImageImportError&) {
    return 0;
  }
}

ImageProperties PNGDecoder::properties(int) {
  PNGReader reader(data_);
  const PNGHeader& header = reader.header();
  ImageProperties properties;
  properties.pixelWidth = int(header.width);
  properties.pixelHeight = int(header.height);
  properties.orientation = exifOrientation(header.exif, header.exifSize);
  properties.colorModel =
      (header.colorType & PNG_COLOR_MASK_COLOR) ? ImageColorModel::rgb : ImageColorModel::gray;
  properties.bitsPerComponent = header.bitDepth;
  properties.hasAlpha = hasAlpha(header);
  properties.iccProfile = iccProfile(header);
  return properties;
}

QImage PNGDecoder::decode(int) {
  PNGReader reader(data_);
  const PNGHeader& header = reader.header();
  checkDecodeSize(header.width, header.height);
  // Deflate expands a byte at most 1032 times.
  checkDataCanHold(imageDataBytes(data_), filteredRowBytes(header), 1032);
  const bool deep = header.bitDepth == 16;
  QImage image = makeDecodeBitmap(header.width, header.height,
                                  deep ? QImage::Format_RGBA64 : QImage::Format_RGBA8888);
  std::vector<png_bytep> rows(header.height);
  for (png_uint_32 y = 0; y < header.height; ++y)
    rows[y] = image.scanLine(int(y));
  const QByteArray icc = iccProfile(header);
  const bool applyGamma = icc.isEmpty() && !header.hasSRGB && header.hasGamma;
  if (!readPNGPixels(reader.png(), reader.info(), &header, applyGamma, rows.data()))
    throw ImageImportError::unreadable();
  return finishDecodedPixels(std::move(image), icc, hasAlpha(header));
}

std::optional<QImage> PNGDecoder::decodeGreyPlane() {
  PNGReader reader(data_);
  const PNGHeader& header = reader.header();
  const bool plainGrey = header.colorType == PNG_COLOR_TYPE_GRAY && header.bitDepth == 8 &&
                         !header.hasTransparency && !header.icc &&
                         (header.hasSRGB || !header.hasGamma);
  if (!plainGrey)
    return std::nullopt;
  checkDecodeSize(header.width, header.height);
  checkDataCanHold(imageDataBytes(data_), filteredRowBytes(header), 1032);
  QImage plane =
      makeBitmap(QSize(int(header.width), int(header.height)), QImage::Format_Grayscale8);
  std::vector<png_bytep> rows(header.height);
  uchar* bits = writablePixels(plane);
  for (png_uint_32 y = 0; y < header.height; ++y)
    rows[y] = bits + qsizetype(y) * plane.bytesPerLine();
  if (!readPNGGreyRows(reader.png(), reader.info(), rows.data()))
    throw ImageImportError::unreadable();
  return plane;
}

} // namespace velmora
