/*
 * Compresses 8-bit RGB or CMYK pixels into a whole JPEG in memory through libjpeg. The two public
 * encoders check their picture and describe it in a plain job; runJPEG adds quality, chroma
 * sampling and density, and compressJPEG drives the library. Output goes through three callbacks
 * into a vector that runJPEG owns, so it is freed normally even when a libjpeg error jumps out of
 * the compression. Failures inside the library come back as 0 and become ExportError::encode.
 */
#include "io/encoders/JPEGEncoder.h"

#include "io/JPEGErrorJump.h"
#include "io/encoders/EncoderInput.h"
#include "model/export/ExportError.h"
#include "model/export/ExportRaster.h"

// clang-format off
#include <csetjmp>
#include <cstdio>
#include <jpeglib.h>
// clang-format on

#include <cmath>
#include <new>
#include <vector>

namespace velmora {

namespace {

// ---- The libjpeg boundary. Functions in this section hold no C++ objects:
// libjpeg's errors longjmp back to the setjmp of the function that called it.

void ignoreJPEGMessage(j_common_ptr, int) {}

/// A destination that grows a buffer owned by the caller; it is safe to
/// leave by longjmp at any point.
struct GrowingDestination {
  // Must stay the first member: the callbacks get a pointer to this base and cast it to the whole
  // struct.
  jpeg_destination_mgr base;
  std::vector<unsigned char>* bytes;
};

constexpr std::size_t destinationStep = 1 << 20;

// Adds 1 MiB at the end and points libjpeg at it. The pointer is set anew each time because resize
// may move the storage. The exception is caught here, as it must not pass through libjpeg's C
// code.
bool growDestination(GrowingDestination* destination) {
  std::vector<unsigned char>& bytes = *destination->bytes;
  const std::size_t used = bytes.size();
  try {
    bytes.resize(used + destinationStep);
  } catch (const std::bad_alloc&) {
    return false;
  }
  destination->base.next_output_byte = bytes.data() + used;
  destination->base.free_in_buffer = destinationStep;
  return true;
}

void startDestination(j_compress_ptr info) {
  auto* destination = reinterpret_cast<GrowingDestination*>(info->dest);
  destination->bytes->clear();
  if (!growDestination(destination))
    failJPEG(reinterpret_cast<j_common_ptr>(info));
}

boolean emptyDestination(j_compress_ptr info) {
  auto* destination = reinterpret_cast<GrowingDestination*>(info->dest);
  // libjpeg asks when the whole buffer is full.
  destination->base.free_in_buffer = 0;
  if (!growDestination(destination))
    failJPEG(reinterpret_cast<j_common_ptr>(info));
  return TRUE;
}

void finishDestination(j_compress_ptr info) {
  auto* destination = reinterpret_cast<GrowingDestination*>(info->dest);
  // The vector's size counts the unused tail, which is cut here: 2.5 MiB of output grew the vector
  // to 3 MiB and left 0.5 MiB free.
  destination->bytes->resize(destination->bytes->size() - destination->base.free_in_buffer);
}

// Only borrows its pixels and profile, so both must outlive the compression. An iccSize of 0 means
// no profile is embedded.
struct JPEGJob {
  JDIMENSION width;
  JDIMENSION height;
  J_COLOR_SPACE inputSpace;
  int components;
  int quality;
  int fullChroma;
  /// 0 for no density, else pixels per inch.
  unsigned int density;
  const unsigned char* pixels;
  std::size_t rowBytes;
  const unsigned char* icc;
  unsigned int iccSize;
};

/// Compresses `job` into `destination`. Returns 0 on failure.
int compressJPEG(j_compress_ptr info, JPEGErrorManager* errors, const JPEGJob* job,
                 GrowingDestination* destination) {
  // The error handlers and the jump target must be in place before jpeg_create_compress, which can
  // fail itself.
  info->err = jpeg_std_error(&errors->base);
  errors->base.error_exit = failJPEG;
  errors->base.emit_message = ignoreJPEGMessage;
  if (setjmp(errors->jump)) {
    jpeg_destroy_compress(info);
    return 0;
  }
  jpeg_create_compress(info);
  destination->base.init_destination = startDestination;
  destination->base.empty_output_buffer = emptyDestination;
  destination->base.term_destination = finishDestination;
  info->dest = &destination->base;
  info->image_width = job->width;
  info->image_height = job->height;
  info->input_components = job->components;
  info->in_color_space = job->inputSpace;
  // Needs the input colour space set above, from which it picks the file's colour space. It also
  // resets tables and sampling, so quality, chroma and density have to follow it.
  jpeg_set_defaults(info);
  jpeg_set_quality(info, job->quality, TRUE);
  info->dct_method = JDCT_ISLOW;
  // Sampling factors of 1 for each component keep colour at full resolution instead of halving it.
  if (job->fullChroma) {
    for (int c = 0; c < info->num_components; ++c) {
      info->comp_info[c].h_samp_factor = 1;
      info->comp_info[c].v_samp_factor = 1;
    }
  }
  if (job->density) {
    // Unit 1 means dots per inch.
    info->density_unit = 1;
    info->X_density = UINT16(job->density);
    info->Y_density = UINT16(job->density);
  }
  jpeg_start_compress(info, TRUE);
  // The profile markers belong after the start of compression and before the first row.
  if (job->iccSize)
    jpeg_write_icc_profile(info, job->icc, job->iccSize);
  while (info->next_scanline < info->image_height) {
    // libjpeg's row type is not const, though it only reads the input here. next_scanline moves on
    // with each row written, which ends the loop.
    JSAMPROW row = const_cast<JSAMPROW>(job->pixels + job->rowBytes * info->next_scanline);
    jpeg_write_scanlines(info, &row, 1);
  }
  jpeg_finish_compress(info);
  jpeg_destroy_compress(info);
  return 1;
}

} // namespace

// Maps 0 … 1 to libjpeg's 1 … 100: 0.9 gives 90, while 0, negatives and NaN give 1, the lowest
// quality libjpeg takes.
int JPEGEncoder::libjpegQuality(double quality) {
  const double limited = quality > 0 ? std::min(quality, 1.0) : 0.0;
  return std::max(1, int(std::lround(limited * 100)));
}

// The density field has 16 bits and holds whole numbers: 72.4 becomes 72, while 0.3 rounds to 0
// and 70000 is too large, so both state no density.
static unsigned int jfifDensity(double resolution) {
  const auto usable = writableResolution(resolution);
  if (!usable)
    return 0;
  const double rounded = std::round(*usable);
  return rounded >= 1 && rounded <= 65535 ? unsigned(rounded) : 0;
}

static QByteArray runJPEG(JPEGJob job, double quality, double resolution) {
  job.quality = JPEGEncoder::libjpegQuality(quality);
  // From quality 90 up chroma is kept whole; below that libjpeg's default sampling stays.
  job.fullChroma = job.quality >= 90;
  job.density = jfifDensity(resolution);
  // Zeroed so that jpeg_destroy_compress finds no memory to free if creation fails early.
  jpeg_compress_struct info{};
  JPEGErrorManager errors{};
  std::vector<unsigned char> bytes;
  GrowingDestination destination{};
  destination.bytes = &bytes;
  if (!compressJPEG(&info, &errors, &job, &destination) || bytes.empty())
    throw ExportError::encode();
  try {
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size()));
  } catch (const std::bad_alloc&) {
    throw ExportError::render();
  }
}

QByteArray JPEGEncoder::encodeRGB(const QImage& image, double quality, double resolution) {
  if (image.isNull())
    throw ExportError::render();
  ExportRaster::checkSize(image.width(), image.height());
  QImage pixels = image.format() == QImage::Format_RGBX8888
                      ? image
                      : image.convertToFormat(QImage::Format_RGBX8888);
  if (pixels.isNull())
    throw ExportError::render();
  JPEGJob job{};
  job.width = JDIMENSION(pixels.width());
  job.height = JDIMENSION(pixels.height());
  // Four bytes a pixel, the fourth ignored, which matches Format_RGBX8888 and saves packing the
  // rows to RGB.
  job.inputSpace = JCS_EXT_RGBX;
  job.components = 4;
  job.pixels = pixels.constBits();
  // Qt's own row stride is passed on, so rows need not be contiguous.
  job.rowBytes = std::size_t(pixels.bytesPerLine());
  return runJPEG(job, quality, resolution);
}

QByteArray JPEGEncoder::encodeCMYK(const CMYKImage& image, const QByteArray& iccProfile,
                                   double quality, double resolution) {
  if (image.width <= 0 || image.height <= 0 ||
      image.pixels.size() < image.bytesPerLine() * image.height)
    throw ExportError::render();
  ExportRaster::checkSize(image.width, image.height);
  // CMYK JPEGs with an Adobe marker, which libjpeg writes for this colour space, customarily store
  // ink inverted: no ink, 0, becomes 255 and full ink, 255, becomes 0. A copy is inverted because
  // the caller's picture is const.
  std::vector<unsigned char> inverted;
  try {
    inverted.resize(std::size_t(image.bytesPerLine()) * std::size_t(image.height));
  } catch (const std::bad_alloc&) {
    throw ExportError::render();
  }
  const auto* ink = reinterpret_cast<const unsigned char*>(image.pixels.constData());
  for (std::size_t i = 0; i < inverted.size(); ++i)
    inverted[i] = static_cast<unsigned char>(255 - ink[i]);
  JPEGJob job{};
  job.width = JDIMENSION(image.width);
  job.height = JDIMENSION(image.height);
  job.inputSpace = JCS_CMYK;
  job.components = 4;
  job.pixels = inverted.data();
  job.rowBytes = std::size_t(image.bytesPerLine());
  job.icc = reinterpret_cast<const unsigned char*>(iccProfile.constData());
  job.iccSize = unsigned(iccProfile.size());
  return runJPEG(job, quality, resolution);
}

} // namespace velmora
