#include "io/decoders/JPEGDecoder.h"

#include "io/JPEGErrorJump.h"
#include "io/decoders/ColorManagement.h"
#include "io/decoders/DecodedPixels.h"
#include "io/decoders/ExifOrientation.h"
#include "io/import/ImageImportError.h"

// clang-format off
#include <csetjmp>
#include <cstdio>
#include <jpeglib.h>
#include <jerror.h>
// clang-format on

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <vector>

namespace velmora {

namespace {

// ---- The libjpeg boundary. Functions in this section hold no C++ objects:
// libjpeg's errors longjmp back to the setjmp of the function that called it.

/// Warnings are ignored, except data that ends before the picture: libjpeg
/// would go on decoding grey for every missing row, as many as the header
/// claims. The data ends with the file, or with the end marker met while
/// more than the last row of blocks is still to come (a picture whose last
/// blocks are short of a few bits still opens).
void noteJPEGMessage(j_common_ptr info, int level) {
  if (level >= 0)
    return;
  if (info->err->msg_code == JWRN_JPEG_EOF)
    failJPEG(info);
  if (info->err->msg_code == JWRN_HIT_MARKER && info->is_decompressor) {
    const auto* decompress = reinterpret_cast<j_decompress_ptr>(info);
    if (decompress->unread_marker == JPEG_EOI &&
        decompress->input_iMCU_row + 1 < decompress->total_iMCU_rows)
      failJPEG(info);
  }
}

struct JPEGHeader {
  JDIMENSION width;
  JDIMENSION height;
  J_COLOR_SPACE colorSpace;
  int adobe;
  JOCTET* icc;
  unsigned int iccSize;
};

int startJPEG(j_decompress_ptr info, JPEGErrorManager* errors, const unsigned char* data,
              unsigned long size, JPEGHeader* header) {
  info->err = jpeg_std_error(&errors->base);
  errors->base.error_exit = failJPEG;
  errors->base.emit_message = noteJPEGMessage;
  header->icc = nullptr;
  if (setjmp(errors->jump))
    return 0;
  jpeg_create_decompress(info);
  jpeg_mem_src(info, data, size);
  jpeg_save_markers(info, JPEG_APP0 + 1, 0xFFFF);
  jpeg_save_markers(info, JPEG_APP0 + 2, 0xFFFF);
  jpeg_read_header(info, TRUE);
  header->width = info->image_width;
  header->height = info->image_height;
  header->colorSpace = info->jpeg_color_space;
  header->adobe = info->saw_Adobe_marker;
  header->iccSize = 0;
  if (!jpeg_read_icc_profile(info, &header->icc, &header->iccSize))
    header->icc = nullptr;
  return 1;
}

int startJPEGPixels(j_decompress_ptr info, JPEGErrorManager* errors, J_COLOR_SPACE output) {
  if (setjmp(errors->jump))
    return 0;
  info->out_color_space = output;
  info->dct_method = JDCT_ISLOW;
  jpeg_start_decompress(info);
  return 1;
}

/// Reads the rows from the next one up to `end` into `rows`.
int readJPEGRows(j_decompress_ptr info, JPEGErrorManager* errors, JSAMPARRAY rows, JDIMENSION end) {
  if (setjmp(errors->jump))
    return 0;
  while (info->output_scanline < end)
    jpeg_read_scanlines(info, rows + info->output_scanline, end - info->output_scanline);
  return 1;
}

int finishJPEGPixels(j_decompress_ptr info, JPEGErrorManager* errors) {
  if (setjmp(errors->jump))
    return 0;
  jpeg_finish_decompress(info);
  return 1;
}

// ---- End of the libjpeg boundary.

/// A libjpeg decompressor over bytes in memory with its header read.
class JPEGReader {
public:
  explicit JPEGReader(const QByteArray& data) {
    std::memset(&info_, 0, sizeof info_);
    const bool started =
        startJPEG(&info_, &errors_, reinterpret_cast<const unsigned char*>(data.constData()),
                  static_cast<unsigned long>(data.size()), &header_);
    if (!started) {
      jpeg_destroy_decompress(&info_);
      throw ImageImportError::unreadable();
    }
  }
  ~JPEGReader() {
    std::free(header_.icc);
    jpeg_destroy_decompress(&info_);
  }
  JPEGReader(const JPEGReader&) = delete;
  JPEGReader& operator=(const JPEGReader&) = delete;

  const JPEGHeader& header() const { return header_; }
  jpeg_decompress_struct* info() { return &info_; }

  /// Whether the bytes left after the first scan's header can hold the
  /// picture the frame header declares, when it is read in several scans
  /// (progressive, or a component a scan). libjpeg then keeps the
  /// coefficients of every block, 128 bytes each, allocated and cleared
  /// before it reads a scan, whatever the file holds. Every block of every
  /// component is coded at least once, in at least one bit (no Huffman code
  /// is shorter); arithmetic coding may spend less, and is allowed 1/64 bit.
  bool scansCanHoldPicture() {
    if (!jpeg_has_multiple_scans(&info_))
      return true;
    std::uint64_t blocks = 0;
    for (int c = 0; c < info_.num_components; ++c)
      blocks +=
          std::uint64_t(info_.comp_info[c].width_in_blocks) * info_.comp_info[c].height_in_blocks;
    const std::uint64_t blocksPerByte = info_.arith_code ? 8 * 64 : 8;
    return std::uint64_t(info_.src->bytes_in_buffer) >= blocks / blocksPerByte;
  }
  JPEGErrorManager* errors() { return &errors_; }

  QByteArray iccProfile() const {
    return header_.icc ? QByteArray(reinterpret_cast<const char*>(header_.icc), header_.iccSize)
                       : QByteArray();
  }

  std::optional<int> orientation() const {
    for (jpeg_saved_marker_ptr marker = info_.marker_list; marker; marker = marker->next) {
      if (marker->marker == JPEG_APP0 + 1 && marker->data_length >= 6 &&
          std::memcmp(marker->data, "Exif\0\0", 6) == 0)
        return exifOrientation(marker->data, marker->data_length);
    }
    return std::nullopt;
  }

private:
  jpeg_decompress_struct info_;
  JPEGErrorManager errors_;
  JPEGHeader header_{};
};

bool isCMYK(J_COLOR_SPACE space) {
  return space == JCS_CMYK || space == JCS_YCCK;
}

} // namespace

int JPEGDecoder::imageCount() {
  try {
    JPEGReader reader(data_);
    return 1;
  } catch (const ImageImportError&) {
    return 0;
  }
}

ImageProperties JPEGDecoder::properties(int) {
  JPEGReader reader(data_);
  // Refused from its headers, before a caller allocates for its size.
  if (!reader.scansCanHoldPicture())
    throw ImageImportError::unreadable();
  ImageProperties properties;
  properties.pixelWidth = int(reader.header().width);
  properties.pixelHeight = int(reader.header().height);
  properties.orientation = reader.orientation();
  const J_COLOR_SPACE space = reader.header().colorSpace;
  properties.colorModel = isCMYK(space)            ? ImageColorModel::cmyk
                          : space == JCS_GRAYSCALE ? ImageColorModel::gray
                                                   : ImageColorModel::rgb;
  properties.iccProfile = reader.iccProfile();
  return properties;
}

QImage JPEGDecoder::decode(int index) {
  return decodeFollowed(index, nullptr);
}

QImage JPEGDecoder::decodeFollowed(int, RowFollower* follower) {
  JPEGReader reader(data_);
  const JPEGHeader& header = reader.header();
  checkDecodeSize(header.width, header.height);
  if (!reader.scansCanHoldPicture())
    throw ImageImportError::unreadable();
  QImage image = makeDecodeBitmap(header.width, header.height, QImage::Format_RGBA8888);
  std::vector<JSAMPROW> rows(header.height);
  for (JDIMENSION y = 0; y < header.height; ++y)
    rows[y] = image.scanLine(int(y));
  const bool cmyk = isCMYK(header.colorSpace);
  const QByteArray profile = reader.iccProfile();
  // Rows libjpeg writes are final unless a conversion follows.
  const bool finalAsRead = !cmyk && profile.isEmpty();
  // Rows are read a band at a time, and the follower told after each.
  constexpr JDIMENSION bandRows = 32;
  bool read = false;
  decodeInPipeline(
      image,
      [&](const FinalRows& rowsFinal) {
        j_decompress_ptr info = reader.info();
        if (!startJPEGPixels(info, reader.errors(), cmyk ? JCS_CMYK : JCS_EXT_RGBA))
          return;
        while (info->output_scanline < info->output_height) {
          const JDIMENSION end = std::min(info->output_height, info->output_scanline + bandRows);
          if (!readJPEGRows(info, reader.errors(), rows.data(), end))
            return;
          if (finalAsRead)
            rowsFinal(int(end));
        }
        read = finishJPEGPixels(info, reader.errors());
      },
      finalAsRead ? follower : nullptr);
  if (!read)
    throw ImageImportError::unreadable();
  if (cmyk) {
    convertCMYKToSRGB(image, profile, header.adobe != 0);
    image = finishDecodedPixels(std::move(image), QByteArray(), false);
  } else {
    image = finishDecodedPixels(std::move(image), profile, false);
  }
  if (follower && !finalAsRead)
    decodeInPipeline(
        image, [&](const FinalRows& rowsFinal) { rowsFinal(image.height()); }, follower);
  return image;
}

} // namespace velmora
