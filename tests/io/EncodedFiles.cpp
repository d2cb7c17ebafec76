/*
 * Reads encoded images back through the usual libraries and command-line programs, so that tests
 * can compare what was written. The bytes come in as a QByteArray, are served to the library from
 * memory and leave as a plain struct, or as none when the library fails. libpng and libjpeg report
 * errors by longjmp, so their calls sit in raw helpers whose buffers belong to the wrapper around
 * them. libtiff reports through return values, and OpenEXR by exceptions that are caught here. The
 * PNG writer gives a reference encoding from raw rows.
 */
#include "EncodedFiles.h"

#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryFile>

#include <png.h>
#include <tiffio.h>
#include <zlib.h>

// clang-format off
#include <csetjmp>
#include <cstdio>
#include <jpeglib.h>
// clang-format on

#include <ImfChannelList.h>
#include <ImfFrameBuffer.h>
#include <ImfHeader.h>
#include <ImfIO.h>
#include <ImfInputFile.h>
#include <ImfStandardAttributes.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace velmora::test {

namespace {
// What libpng's read callback keeps between calls. The bytes are borrowed and must outlive the
// read.
struct ReadCursor {
  const QByteArray* data;
  qsizetype offset;
};

void readBytes(png_structp png, png_bytep out, png_size_t length) {
  auto* cursor = static_cast<ReadCursor*>(png_get_io_ptr(png));
  // libpng expects the full length or an error, never a short read. png_error does not return, so
  // the copy below runs only when enough bytes are left.
  if (cursor->offset + qsizetype(length) > cursor->data->size())
    png_error(png, "read past the end");
  std::memcpy(out, cursor->data->constData() + cursor->offset, length);
  cursor->offset += qsizetype(length);
}

void writeBytes(png_structp png, png_bytep bytes, png_size_t length) {
  auto* out = static_cast<QByteArray*>(png_get_io_ptr(png));
  out->append(reinterpret_cast<const char*>(bytes), qsizetype(length));
}

// Given to libpng so that it does not fall back on its own flush, which would treat the io pointer
// as a FILE.
void flushNothing(png_structp) {}

// libpng's errors longjmp back here: no C++ object lives in these frames.
// The caller owns `rows`, so a longjmp leaves nothing behind.
bool readRaw(const QByteArray& file, RawPNG* out, std::vector<png_bytep>* rows) {
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  ReadCursor cursor{&file, 0};
  // The jump target is set before the calls that read the file. The two handles do not change
  // after this point, so they are still valid when an error lands here.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    return false;
  }
  png_set_read_fn(png, &cursor, readBytes);
  png_read_info(png, info);
  out->width = int(png_get_image_width(png, info));
  out->height = int(png_get_image_height(png, info));
  out->bitDepth = png_get_bit_depth(png, info);
  out->colorType = png_get_color_type(png, info);
  // No transformation is requested, so this is the size of a row as stored: 10 RGBA pixels of 16
  // bits take 80 bytes.
  const std::size_t rowBytes = png_get_rowbytes(png, info);
  out->pixels.assign(rowBytes * std::size_t(out->height), 0);
  rows->resize(std::size_t(out->height));
  for (int y = 0; y < out->height; ++y)
    (*rows)[std::size_t(y)] = out->pixels.data() + rowBytes * std::size_t(y);
  png_read_image(png, rows->data());
  // Reads on to the end chunk, so damage after the pixels also makes the read fail.
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  return true;
}

bool writeRaw(int width, int height, int bitDepth, const std::vector<std::uint8_t>* pixels,
              QByteArray* out) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_set_write_fn(png, out, writeBytes, flushNothing);
  png_set_compression_level(png, 6);
  png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), bitDepth,
               PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  // Holds for depths of 8 and 16 only, as a smaller one would divide to 0. The caller must supply
  // at least height rows of this size.
  const std::size_t rowBytes = std::size_t(width) * 4 * std::size_t(bitDepth / 8);
  for (int y = 0; y < height; ++y)
    png_write_row(png, pixels->data() + rowBytes * std::size_t(y));
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}
} // namespace

std::optional<RawPNG> readPNGWithLibpng(const QByteArray& file) {
  RawPNG result;
  std::vector<png_bytep> rows;
  if (!readRaw(file, &result, &rows))
    return std::nullopt;
  return result;
}

QByteArray writePNGWithLibpng(int width, int height, int bitDepth,
                              const std::vector<std::uint8_t>& rows) {
  QByteArray out;
  // A failed write may already have appended some bytes, so an empty array is returned instead of
  // the partial file.
  if (!writeRaw(width, height, bitDepth, &rows, &out))
    return {};
  return out;
}

// Needs four bytes from `at` on; the caller checks that. The first byte is widened before the
// shift, as shifting it by 24 as an int could overflow.
static std::uint32_t bigEndian32(const QByteArray& bytes, qsizetype at) {
  const auto* p = reinterpret_cast<const std::uint8_t*>(bytes.constData() + at);
  return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | p[3];
}

QList<PNGChunk> pngChunks(const QByteArray& file) {
  QList<PNGChunk> chunks;
  // Skips the 8-byte signature without checking it. A chunk takes 12 bytes besides its data, for
  // length, type and CRC: an IHDR at 8 with 13 data bytes is followed by the next chunk at 33.
  qsizetype at = 8;
  while (at + 12 <= file.size()) {
    const qsizetype length = bigEndian32(file, at);
    // A chunk that claims more than the file holds ends the list, and the chunks before it are
    // kept.
    if (at + 12 + length > file.size())
      break;
    chunks.append({file.mid(at + 4, 4), file.mid(at + 8, length)});
    at += 12 + length;
  }
  return chunks;
}

QByteArray inflatedImageData(const QByteArray& file) {
  QByteArray stream;
  for (const PNGChunk& chunk : pngChunks(file))
    if (chunk.type == "IDAT")
      stream += chunk.data;
  // The IDAT chunks are pieces of one zlib stream cut at arbitrary places, so they are joined
  // first and cannot be inflated one by one.
  z_stream z{};
  if (inflateInit(&z) != Z_OK)
    return {};
  QByteArray out;
  char buffer[65536];
  z.next_in = reinterpret_cast<Bytef*>(stream.data());
  z.avail_in = uInt(stream.size());
  int result = Z_OK;
  // Each pass empties up to 64 KiB into the output. If the input runs out before the stream's end,
  // inflate can make no progress and returns an error code, which stops the loop and gives an
  // empty result.
  while (result == Z_OK) {
    z.next_out = reinterpret_cast<Bytef*>(buffer);
    z.avail_out = sizeof buffer;
    result = inflate(&z, Z_NO_FLUSH);
    out.append(buffer, qsizetype(sizeof buffer - z.avail_out));
  }
  inflateEnd(&z);
  return result == Z_STREAM_END ? out : QByteArray();
}

ToolRun runTool(const QString& program, const QStringList& arguments, const QByteArray& file,
                const QString& suffix) {
  ToolRun run;
  const QString path = QStandardPaths::findExecutable(program);
  if (path.isEmpty())
    return run;
  // Set as soon as the program is located, so a later failure shows as found with exit code -1 and
  // is not mistaken for a missing tool.
  run.found = true;
  QTemporaryFile temporary("encoded-XXXXXX." + suffix);
  if (!temporary.open())
    return run;
  temporary.write(file);
  // The tool opens the file by name, so the bytes must have left Qt's buffer before it starts. The
  // file is removed when this function returns, after the tool has ended.
  temporary.flush();
  QProcess process;
  process.setProcessChannelMode(QProcess::MergedChannels);
  // With an empty standard input, a tool that asks for input sees the end of it at once instead of
  // waiting.
  process.setStandardInputFile(QProcess::nullDevice());
  process.start(path, arguments + QStringList{temporary.fileName()});
  // A tool that never ends is a failed check, not a hung suite; one that ends
  // in its own time is judged on what it said, however slow the machine.
  if (!process.waitForFinished(300000)) {
    // Reached after five minutes, and also when the program could not be started. The exit code
    // stays at -1 in both cases.
    process.kill();
    process.waitForFinished();
    run.output = QStringLiteral("%1 did not finish: %2").arg(program, process.errorString());
    return run;
  }
  run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
  run.output = QString::fromLocal8Bit(process.readAll());
  return run;
}

namespace {

// `base` must stay the first member, because failJPEG casts libjpeg's pointer to it back to the
// whole struct.
struct JPEGErrors {
  jpeg_error_mgr base;
  std::jmp_buf jump;
};

// Replaces libjpeg's default handler, which would end the process. It must not return, as libjpeg
// does not expect to continue after an error.
void failJPEG(j_common_ptr info) {
  std::longjmp(reinterpret_cast<JPEGErrors*>(info->err)->jump, 1);
}

// The caller owns every buffer, so a longjmp leaves nothing behind.
bool readJPEGRaw(const QByteArray* file, DecodedJPEG* out, jpeg_decompress_struct* info,
                 JPEGErrors* errors) {
  // The defaults are filled in first and error_exit is replaced after them; the other way round
  // the replacement would be lost. Both come before the create call, which can already fail.
  info->err = jpeg_std_error(&errors->base);
  errors->base.error_exit = failJPEG;
  if (setjmp(errors->jump)) {
    jpeg_destroy_decompress(info);
    return false;
  }
  jpeg_create_decompress(info);
  jpeg_mem_src(info, reinterpret_cast<const unsigned char*>(file->constData()),
               static_cast<unsigned long>(file->size()));
  // ICC profiles travel in APP2 markers, which libjpeg drops unless told to keep them before the
  // header is read.
  jpeg_save_markers(info, JPEG_APP0 + 2, 0xFFFF);
  jpeg_read_header(info, TRUE);
  out->width = int(info->image_width);
  out->height = int(info->image_height);
  // This is the count in the file, not in the pixels: a grey JPEG gives 1 here but is decoded to
  // three samples per pixel.
  out->components = info->num_components;
  out->colorSpace = info->jpeg_color_space;
  out->densityUnit = info->density_unit;
  out->xDensity = info->X_density;
  out->yDensity = info->Y_density;
  out->adobeMarker = info->saw_Adobe_marker;
  out->horizontalSampling = info->comp_info[0].h_samp_factor;
  out->verticalSampling = info->comp_info[0].v_samp_factor;
  JOCTET* icc = nullptr;
  unsigned int iccSize = 0;
  if (jpeg_read_icc_profile(info, &icc, &iccSize) && icc) {
    out->iccProfile = QByteArray(reinterpret_cast<const char*>(icc), qsizetype(iccSize));
    // libjpeg hands the joined profile over as a malloc'ed block, so it is released with free once
    // it has been copied.
    std::free(icc);
  }
  out->luminanceTable.assign(64, 0);
  if (info->quant_tbl_ptrs[0])
    for (int i = 0; i < 64; ++i)
      out->luminanceTable[std::size_t(i)] = info->quant_tbl_ptrs[0]->quantval[i];
  // libjpeg can turn YCCK into CMYK but neither of them into RGB, so these files stay CMYK and the
  // others are asked for as RGB.
  info->out_color_space =
      info->jpeg_color_space == JCS_CMYK || info->jpeg_color_space == JCS_YCCK ? JCS_CMYK : JCS_RGB;
  jpeg_start_decompress(info);
  const std::size_t rowBytes =
      std::size_t(info->output_width) * std::size_t(info->output_components);
  out->pixels.assign(rowBytes * info->output_height, 0);
  while (info->output_scanline < info->output_height) {
    // jpeg_read_scanlines advances output_scanline itself, so the row's place is worked out anew
    // on each pass.
    JSAMPROW row = out->pixels.data() + rowBytes * info->output_scanline;
    jpeg_read_scanlines(info, &row, 1);
  }
  jpeg_finish_decompress(info);
  jpeg_destroy_decompress(info);
  return true;
}

// A non-zero result tells libtiff that the message has been dealt with, so it is not passed on to
// the global handler.
int swallowTIFFMessage(TIFF*, void*, const char*, const char*, va_list) {
  return 1;
}

struct TIFFMemory {
  const QByteArray* data;
  toff_t position;
};

tmsize_t readTIFFMemory(thandle_t handle, void* out, tmsize_t count) {
  auto* file = static_cast<TIFFMemory*>(handle);
  const toff_t size = toff_t(file->data->size());
  // A seek may have moved past the end, where a plain unsigned difference would wrap to a huge
  // number. With 100 bytes, position 90 and a count of 20, 10 bytes are copied and reported.
  const toff_t available = file->position < size ? size - file->position : 0;
  const auto n = tmsize_t(std::min<toff_t>(available, toff_t(count)));
  std::memcpy(out, file->data->constData() + file->position, size_t(n));
  file->position += toff_t(n);
  return n;
}
tmsize_t writeTIFFNothing(thandle_t, void*, tmsize_t) {
  return -1;
}
toff_t seekTIFFMemory(thandle_t handle, toff_t offset, int whence) {
  auto* file = static_cast<TIFFMemory*>(handle);
  const toff_t base = whence == SEEK_CUR   ? file->position
                      : whence == SEEK_END ? toff_t(file->data->size())
                                           : 0;
  // Offsets are unsigned, so a step backwards arrives as a wrapped value and the addition wraps
  // back to the right place. Positions past the end are accepted here and handled by the read.
  file->position = base + offset;
  return file->position;
}
int closeTIFFNothing(thandle_t) {
  return 0;
}
toff_t sizeOfTIFFMemory(thandle_t handle) {
  return toff_t(static_cast<TIFFMemory*>(handle)->data->size());
}
// Returning 0 says that the file cannot be mapped, so libtiff uses the read and seek callbacks
// instead.
int mapTIFFNothing(thandle_t, void**, toff_t*) {
  return 0;
}
void unmapTIFFNothing(thandle_t, void*, toff_t) {}

// An OpenEXR input stream over borrowed bytes; the array must outlive the stream, since only a
// reference is kept.
class EXRMemoryInput : public Imf::IStream {
public:
  explicit EXRMemoryInput(const QByteArray& data) : Imf::IStream("memory"), data_(data) {}
  bool read(char c[], int n) override {
    if (n < 0 || position_ + std::uint64_t(n) > std::uint64_t(data_.size()))
      throw std::runtime_error("past the end");
    std::memcpy(c, data_.constData() + position_, std::size_t(n));
    position_ += std::uint64_t(n);
    // OpenEXR expects an exception when too few bytes are left, and false when a complete read has
    // reached the end.
    return position_ < std::uint64_t(data_.size());
  }
  uint64_t tellg() override { return position_; }
  void seekg(uint64_t position) override { position_ = position; }

private:
  const QByteArray& data_;
  std::uint64_t position_ = 0;
};

} // namespace

std::optional<DecodedJPEG> readJPEGWithLibjpeg(const QByteArray& file) {
  DecodedJPEG result;
  // Zeroed so that jpeg_destroy_decompress finds no memory to release if creating the decompressor
  // fails. Both structs live here, outside the frame that calls setjmp.
  jpeg_decompress_struct info{};
  JPEGErrors errors{};
  if (!readJPEGRaw(&file, &result, &info, &errors))
    return std::nullopt;
  return result;
}

std::vector<int> libjpegLuminanceTable(int quality) {
  static const int standard[64] = {16,  11,  10,  16,  24, 40, 51,  61,  12,  12,  14,  19,  26,
                                   58,  60,  55,  14,  13, 16, 24,  40,  57,  69,  56,  14,  17,
                                   22,  29,  51,  87,  80, 62, 18,  22,  37,  56,  68,  109, 103,
                                   77,  24,  35,  55,  64, 81, 104, 113, 92,  49,  64,  78,  87,
                                   103, 121, 120, 101, 72, 92, 95,  98,  112, 100, 103, 99};
  // Quality must not be 0, which would divide by zero. Quality 50 gives 100 and keeps the base
  // values; 90 gives 20, so 16 becomes (320 + 50) / 100 = 3. At 100 the scale is 0, and the clamp
  // lifts each entry to 1.
  const long scale = quality < 50 ? 5000 / quality : 200 - quality * 2;
  std::vector<int> table(64);
  for (int i = 0; i < 64; ++i)
    table[std::size_t(i)] = int(std::clamp((standard[i] * scale + 50) / 100, 1L, 255L));
  return table;
}

std::optional<DecodedTIFF> readTIFFWithLibtiff(const QByteArray& file) {
  TIFFMemory memory{&file, 0};
  TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
  TIFFOpenOptionsSetErrorHandlerExtR(options, swallowTIFFMessage, nullptr);
  TIFFOpenOptionsSetWarningHandlerExtR(options, swallowTIFFMessage, nullptr);
  TIFF* tiff = TIFFClientOpenExt("memory", "r", &memory, readTIFFMemory, writeTIFFNothing,
                                 seekTIFFMemory, closeTIFFNothing, sizeOfTIFFMemory, mapTIFFNothing,
                                 unmapTIFFNothing, options);
  // The opened handle has taken over the handlers, so the options can go whether or not opening
  // succeeded.
  TIFFOpenOptionsFree(options);
  if (!tiff)
    return std::nullopt;
  DecodedTIFF result;
  TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &result.width);
  TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &result.height);
  // The Defaulted calls fill in the TIFF default when a tag is absent. Tags read with plain
  // TIFFGetField leave the member at its initial value.
  TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLESPERPIXEL, &result.samplesPerPixel);
  TIFFGetFieldDefaulted(tiff, TIFFTAG_BITSPERSAMPLE, &result.bitsPerSample);
  TIFFGetField(tiff, TIFFTAG_PHOTOMETRIC, &result.photometric);
  TIFFGetFieldDefaulted(tiff, TIFFTAG_COMPRESSION, &result.compression);
  TIFFGetFieldDefaulted(tiff, TIFFTAG_PREDICTOR, &result.predictor);
  std::uint16_t extraCount = 0;
  std::uint16_t* extra = nullptr;
  // `extra`, like the ICC pointer below, refers to memory owned by the handle, so what is needed
  // is copied before TIFFClose.
  if (TIFFGetField(tiff, TIFFTAG_EXTRASAMPLES, &extraCount, &extra) && extraCount > 0)
    result.extraSample = extra[0];
  float resolution = 0;
  if (TIFFGetField(tiff, TIFFTAG_XRESOLUTION, &resolution))
    result.xResolution = resolution;
  if (TIFFGetField(tiff, TIFFTAG_YRESOLUTION, &resolution))
    result.yResolution = resolution;
  TIFFGetFieldDefaulted(tiff, TIFFTAG_RESOLUTIONUNIT, &result.resolutionUnit);
  std::uint32_t iccSize = 0;
  void* icc = nullptr;
  if (TIFFGetField(tiff, TIFFTAG_ICCPROFILE, &iccSize, &icc) && icc)
    result.iccProfile = QByteArray(static_cast<const char*>(icc), qsizetype(iccSize));
  result.stripCount = TIFFNumberOfStrips(tiff);
  const std::size_t rowBytes = std::size_t(TIFFScanlineSize64(tiff));
  result.pixels.assign(rowBytes * result.height, 0);
  bool ok = true;
  // Rows are read in order from the top, as compressed strips have to be decoded. A tiled file
  // fails at the first scanline and gives none.
  for (std::uint32_t y = 0; y < result.height && ok; ++y)
    ok = TIFFReadScanline(tiff, result.pixels.data() + rowBytes * y, y) == 1;
  TIFFClose(tiff);
  if (!ok)
    return std::nullopt;
  return result;
}

std::optional<DecodedEXR> readEXRWithOpenEXR(const QByteArray& file) {
  try {
    EXRMemoryInput input(file);
    Imf::InputFile exr(input);
    const Imath::Box2i window = exr.header().dataWindow();
    DecodedEXR result;
    // The data window includes both ends and need not start at 0: x from 10 to 19 is 10 pixels
    // wide.
    result.width = window.max.x - window.min.x + 1;
    result.height = window.max.y - window.min.y + 1;
    result.compression = int(exr.header().compression());
    if (Imf::hasXDensity(exr.header()))
      result.xDensity = Imf::xDensity(exr.header());
    result.pixels.assign(std::size_t(result.width) * std::size_t(result.height) * 4, 0.0f);
    Imf::FrameBuffer frame;
    const char* names[] = {"R", "G", "B", "A"};
    const std::size_t pixelStride = 4 * sizeof(float);
    const std::size_t rowStride = pixelStride * std::size_t(result.width);
    // OpenEXR finds a pixel from its absolute x and y, so the base is moved back by the window's
    // origin. With the origin at (2, 3) and a width of 10 that is 2 × 16 + 3 × 160 = 512 bytes,
    // which puts pixel (2, 3) at the start of `pixels`.
    char* base = reinterpret_cast<char*>(result.pixels.data()) -
                 std::ptrdiff_t(window.min.x) * std::ptrdiff_t(pixelStride) -
                 std::ptrdiff_t(window.min.y) * std::ptrdiff_t(rowStride);
    // Samples of another type are converted to float on reading. A channel the file lacks is
    // filled with 0, the slice's default, so a file without A reads as alpha 0.
    for (int c = 0; c < 4; ++c)
      frame.insert(names[c],
                   Imf::Slice(Imf::FLOAT, base + c * sizeof(float), pixelStride, rowStride));
    exr.setFrameBuffer(frame);
    exr.readPixels(window.min.y, window.max.y);
    return result;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

} // namespace velmora::test
