#include "io/decoders/JPEGDecoder.h"

#include "io/JPEGErrorJump.h"
#include "io/decoders/ColorManagement.h"
#include "io/decoders/DecodedPixels.h"
#include "io/decoders/ExifOrientation.h"
#include "io/decoders/JPEGScanCoverage.h"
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
/// claims. The data ends with the file, or with a marker met while a scan
/// still needs bits and more than the last row of blocks is still to come
/// (a picture whose last blocks are short of a few bits still opens): the
/// end marker, the next scan, or a restart marker before its interval's
/// blocks. Arithmetic data that decodes to no value is damaged too: libjpeg
/// would skip what is left of its interval, leaving it grey.
void noteJPEGMessage(j_common_ptr info, int level) {
  if (level >= 0)
    return;
  if (info->err->msg_code == JWRN_JPEG_EOF || info->err->msg_code == JWRN_ARITH_BAD_CODE)
    failJPEG(info);
  if (info->err->msg_code == JWRN_HIT_MARKER && info->is_decompressor) {
    const auto* decompress = reinterpret_cast<j_decompress_ptr>(info);
    if (decompress->input_iMCU_row + 1 < decompress->total_iMCU_rows)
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

/// The scans of a JPEG file, as a pass over its markers finds them.
struct CodedScans {
  /// The entropy-coded bytes of the scans: the bytes that follow each scan's
  /// header up to the marker that ends it, less restart markers, fill bytes
  /// and the zero stuffed after each coded 0xFF.
  std::uint64_t bytes = 0;
  /// The scan headers.
  int count = 0;
};

/// The scans of a JPEG file up to its end marker: nothing after it counts,
/// nor bytes outside the scans.
CodedScans codedScans(const QByteArray& file) {
  const auto* data = reinterpret_cast<const unsigned char*>(file.constData());
  const std::size_t size = std::size_t(file.size());
  const auto isRestart = [](unsigned char marker) { return marker >= 0xD0 && marker <= 0xD7; };
  CodedScans scans;
  std::size_t at = 2;
  while (at + 4 <= size) {
    const unsigned char marker = data[at + 1];
    // Bytes before a marker that are not one, and fill bytes, are passed.
    if (data[at] != 0xFF || marker == 0xFF) {
      ++at;
      continue;
    }
    if (marker == JPEG_EOI)
      break;
    if (marker == 0x01 || isRestart(marker) || marker == 0x00) {
      at += 2;
      continue;
    }
    at += 2 + ((std::size_t(data[at + 2]) << 8) | data[at + 3]);
    if (marker != 0xDA)
      continue;
    ++scans.count;
    while (at < size) {
      if (data[at] != 0xFF) {
        ++scans.bytes;
        ++at;
      } else if (at + 1 < size && data[at + 1] == 0x00) {
        ++scans.bytes;
        at += 2;
      } else if (at + 1 < size && (data[at + 1] == 0xFF || isRestart(data[at + 1]))) {
        at += data[at + 1] == 0xFF ? 1 : 2;
      } else {
        break;
      }
    }
  }
  return scans;
}

/// The bitmap bytes a file's byte may stand for before the data of a
/// sequential Huffman picture is walked: a photo stands for 8 to 30.
constexpr std::uint64_t bitmapBytesPerFileByte = 32;

/// The bytes of bitmap and coefficient planes together a file's byte may
/// stand for before the data of a Huffman picture in several scans is
/// walked: a colour photo of a quarter of a bit a pixel stands for 320 (4
/// bytes of bitmap and 6 of planes a pixel without subsampling, 7 in all
/// with the usual subsampling), a grey one for 192.
constexpr std::uint64_t pictureBytesPerFileByte = 320;

/// The scans up to which a Huffman picture in several scans may go
/// unwalked: libjpeg's own progression writes 6 for grey, 10 for colour and
/// 18 for CMYK, other encoders fewer.
constexpr int unwalkedScans = 20;

/// The bytes libjpeg allocates for each block of a picture in several scans,
/// whose coefficients it keeps until the last scan is read.
constexpr std::uint64_t coefficientBytesPerBlock = 128;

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

  /// Whether the file's coded data can hold the picture the frame header
  /// declares, from the number of its bytes alone, before anything is
  /// allocated. The blocks declared are compared with the entropy-coded
  /// bytes of the scans. With Huffman coding every block of every component
  /// is coded at least once, in at least one bit: no code is shorter.
  /// Arithmetic coding spends next to nothing on a block of flat colour (a
  /// flat photo of 48 MP fits in 60 bytes), so a picture of up to
  /// ordinaryPhotoPixels is allowed whatever its bytes, and jpegScanCoverage
  /// alone decides; a larger one is allowed 64 blocks a byte.
  bool bytesCanHoldPicture(const CodedScans& scans) const {
    std::uint64_t blocks = 0;
    for (int c = 0; c < info_.num_components; ++c)
      blocks +=
          std::uint64_t(info_.comp_info[c].width_in_blocks) * info_.comp_info[c].height_in_blocks;
    const std::uint64_t pixels = std::uint64_t(header_.width) * header_.height;
    if (info_.arith_code && pixels <= std::uint64_t(ordinaryPhotoPixels))
      return true;
    const std::uint64_t blocksPerByte = info_.arith_code ? 64 : 8;
    return scans.bytes >= blocks / blocksPerByte;
  }

  /// The bytes of the coefficient planes libjpeg keeps for a picture in
  /// several scans: each component's blocks, its rows and columns rounded up
  /// to whole MCUs.
  std::uint64_t coefficientPlaneBytes() const {
    std::uint64_t blocks = 0;
    for (int c = 0; c < info_.num_components; ++c) {
      const jpeg_component_info& component = info_.comp_info[c];
      const auto roundUp = [](std::uint64_t value, std::uint64_t step) {
        return (value + step - 1) / step * step;
      };
      blocks += roundUp(component.width_in_blocks, std::uint64_t(component.h_samp_factor)) *
                roundUp(component.height_in_blocks, std::uint64_t(component.v_samp_factor));
    }
    return blocks * coefficientBytesPerBlock;
  }

  /// Whether the scans must be walked (jpegScanCoverage) before the picture
  /// is made, or libjpeg may decode them as they come: a lie is refused by
  /// libjpeg itself then (noteJPEGMessage), once the bitmap and, for several
  /// scans, the coefficient planes are made, and what it costs is bounded by
  /// the file's bytes.
  ///
  /// One sequential Huffman scan is decoded into the bitmap row by row, so
  /// it costs no more than its bitmap: up to bitmapBytesPerFileByte times
  /// the file, as a photo's is, needs no walk.
  ///
  /// A Huffman picture in several scans (progressive, as most photos on the
  /// web are) has libjpeg allocate its bitmap and coefficient planes, read
  /// every scan over the blocks of its components, then make the pixels.
  /// With bitmap and planes at most pictureBytesPerFileByte times the file
  /// and at most unwalkedScans scans, a file of n bytes costs at most 320 n
  /// bytes of memory (and the reduced copies made as it decodes, a third of
  /// the bitmap more); its planes hold at most 320 n / 128 = 2.5 n blocks,
  /// so reading its scans visits at most 20 × 2.5 n = 50 n blocks, and
  /// making its pixels transforms 2.5 n blocks and converts at most 80 n
  /// pixels: a lie of 100 KB costs 32 MB and 5 million block visits. Without
  /// the bound on scans, scans of a few bytes each, whose one end-of-band
  /// run passes over every block, would cost the picture's blocks for every
  /// 13 bytes.
  ///
  /// Arithmetic data is always walked: libjpeg reads on with zeros where it
  /// ends, and makes values of junk.
  bool scansNeedWalk(const CodedScans& scans, std::uint64_t fileBytes) const {
    if (info_.arith_code)
      return true;
    const std::uint64_t bitmapBytes = std::uint64_t(header_.width) * header_.height * 4;
    const bool oneScan = !info_.progressive_mode && info_.comps_in_scan == info_.num_components;
    if (oneScan)
      return bitmapBytes > fileBytes * bitmapBytesPerFileByte;
    return scans.count > unwalkedScans ||
           bitmapBytes + coefficientPlaneBytes() > fileBytes * pictureBytesPerFileByte;
  }

  /// Refuses a file whose data cannot code the picture its frame header
  /// declares, before anything is allocated for it: too few bytes for its
  /// blocks is ImageImportError::declaresMoreThanHeld; scans whose data runs
  /// out before their blocks do, or is damaged (jpegScanCoverage), are
  /// ImageImportError::unreadable, once walked (scansNeedWalk).
  void checkDataHoldsPicture(const QByteArray& data) const {
    const CodedScans scans = codedScans(data);
    if (!bytesCanHoldPicture(scans))
      throw ImageImportError::declaresMoreThanHeld();
    if (scansNeedWalk(scans, std::uint64_t(data.size())) &&
        jpegScanCoverage(data) != JPEGScanCoverage::everyBlock)
      throw ImageImportError::unreadable();
  }

  /// Whether the scans of `data` are walked before its picture is made.
  bool walksScans(const QByteArray& data) const {
    const CodedScans scans = codedScans(data);
    return bytesCanHoldPicture(scans) && scansNeedWalk(scans, std::uint64_t(data.size()));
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

/// The properties of the picture `reader` has read the headers of.
static ImageProperties propertiesRead(const JPEGReader& reader) {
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

ImageProperties JPEGDecoder::properties(int) {
  JPEGReader reader(data_);
  // Refused before a caller allocates for its size; a size over the
  // decoders' limits is left for the caller to refuse as too large.
  const std::int64_t width = reader.header().width;
  const std::int64_t height = reader.header().height;
  const bool withinLimits =
      width <= decodeSideLimit && height <= decodeSideLimit && width * height <= decodePixelLimit;
  if (withinLimits && !dataChecked_) {
    reader.checkDataHoldsPicture(data_);
    dataChecked_ = true;
  }
  return propertiesRead(reader);
}

ImageProperties JPEGDecoder::headerProperties(int) {
  return propertiesRead(JPEGReader(data_));
}

bool JPEGDecoder::walksScans(const QByteArray& data) {
  return JPEGReader(data).walksScans(data);
}

QImage JPEGDecoder::decode(int index) {
  return decodeFollowed(index, nullptr);
}

QImage JPEGDecoder::decodeFollowed(int, RowFollower* follower) {
  JPEGReader reader(data_);
  const JPEGHeader& header = reader.header();
  checkDecodeSize(header.width, header.height);
  if (!dataChecked_) {
    reader.checkDataHoldsPicture(data_);
    dataChecked_ = true;
  }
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
