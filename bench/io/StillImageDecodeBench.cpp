// Decoding a 24-megapixel JPEG, PNG, TIFF and WebP: the image source against
// the same library driven directly. The ratio of each pair is the wrapper's
// cost. With VELMORA_BENCH_FILES set to a folder, the encoded files are
// written there (bench.jpg, bench.png, bench.tiff, bench.webp, bench10k.jpg)
// so that scripts/bench-peers.py can time other decoders on the same bytes.
#include "io/import/ImageImporter.h"
#include "io/import/ImageSource.h"

// clang-format off
#include <cstdio>
#include <jpeglib.h>
// clang-format on
#include <png.h>
#include <tiffio.h>
#include <webp/encode.h>

#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

using namespace velmora;

namespace {

// All encoders, decode buffers and MP/s counters here share this size. One decoded RGBA picture
// takes 6000 × 4000 × 4 = 96,000,000 bytes.
constexpr int width = 6000;
constexpr int height = 4000;

/// An RGB picture with smooth gradients and some texture, like a photograph.
const std::vector<unsigned char>& pictureRGB() {
  // Built on the first call and kept for the whole run, so all four encoders start from the same
  // pixels.
  static const std::vector<unsigned char> pixels = [] {
    std::vector<unsigned char> rgb(size_t(width) * height * 3);
    unsigned state = 12345;
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) {
        // A linear congruential step from a fixed seed. Unsigned arithmetic wraps by definition,
        // so every run yields the same noise and the files stay comparable between runs.
        state = state * 1103515245u + 12345u;
        // The top four bits give 0 to 15, shifted to -8 to 7. The high bits are used because the
        // low bits of such a generator repeat after short periods.
        const int noise = int(state >> 28) - 8;
        unsigned char* p = &rgb[(size_t(y) * width + size_t(x)) * 3];
        // The clamp keeps noise from wrapping at the edges: at x = 0 a noise of -8 would otherwise
        // be stored as 248, a bright speck in the dark end. At x = 3000 the gradient gives 127
        // before noise.
        p[0] = (unsigned char)std::clamp(x * 255 / width + noise, 0, 255);
        p[1] = (unsigned char)std::clamp(y * 255 / height + noise, 0, 255);
        // A diagonal ramp that rises by one every 16 pixels and drops back to 0 where x + y
        // reaches 4096 and 8192, which puts hard edges into the picture.
        p[2] = (unsigned char)std::clamp(((x + y) / 16) % 256 + noise, 0, 255);
      }
    return rgb;
  }();
  return pixels;
}

/// Writes `bytes` as `name` in the folder VELMORA_BENCH_FILES names, if any;
/// gives the path written, or an empty string.
QString writeBenchFile(const char* name, const QByteArray& bytes) {
  const QByteArray folder = qgetenv("VELMORA_BENCH_FILES");
  if (folder.isEmpty())
    return QString();
  const QString path = QString::fromLocal8Bit(folder) + u'/' + QLatin1String(name);
  QFile file(path);
  // A file that cannot be opened or takes fewer bytes gives the same empty string as an unset
  // folder, so a caller that needs a path tests only for that.
  if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
    return QString();
  return path;
}

QByteArray encodeJPEG(const unsigned char* rgb, int pictureWidth, int pictureHeight) {
  jpeg_compress_struct info;
  jpeg_error_mgr errors;
  // The standard handler ends the process on a fatal error, which is why no call below is checked.
  // It must be in place before the compressor is created.
  info.err = jpeg_std_error(&errors);
  jpeg_create_compress(&info);
  unsigned char* out = nullptr;
  unsigned long size = 0;
  // Starting from a null pointer and size 0, the library allocates the buffer and enlarges it as
  // needed. The caller then owns it and releases it with free.
  jpeg_mem_dest(&info, &out, &size);
  info.image_width = JDIMENSION(pictureWidth);
  info.image_height = JDIMENSION(pictureHeight);
  info.input_components = 3;
  info.in_color_space = JCS_RGB;
  // The defaults are derived from the input colour space, so that is set first. The quality
  // follows because this call would overwrite it.
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, 90, TRUE);
  jpeg_start_compress(&info, TRUE);
  // Each write advances next_scanline, so the loop needs no counter of its own.
  while (info.next_scanline < info.image_height) {
    JSAMPROW row =
        const_cast<unsigned char*>(rgb + size_t(info.next_scanline) * size_t(pictureWidth) * 3);
    jpeg_write_scanlines(&info, &row, 1);
  }
  // Finishing flushes the last data and stores the final pointer and length in out and size.
  // Neither may be read before this.
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  QByteArray bytes(reinterpret_cast<const char*>(out), qsizetype(size));
  std::free(out);
  return bytes;
}

QByteArray encodePNG() {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = width;
  image.height = height;
  image.format = PNG_FORMAT_RGB;
  png_alloc_size_t size = 0;
  // This macro takes the structure itself, not its address, and does a complete trial compression
  // to learn the size. The picture is therefore compressed twice. A row stride of 0 means tightly
  // packed rows.
  png_image_write_get_memory_size(image, size, 0, pictureRGB().data(), 0, nullptr);
  QByteArray bytes(qsizetype(size), '\0');
  png_image_write_to_memory(&image, bytes.data(), &size, 0, pictureRGB().data(), 0, nullptr);
  bytes.resize(qsizetype(size));
  return bytes;
}

QByteArray encodeTIFF() {
  // The folder and the file in it vanish on return, so the bytes are read back into memory first.
  QTemporaryDir folder;
  const QString path = folder.filePath("bench.tiff");
  TIFF* tiff = TIFFOpen(path.toLocal8Bit().constData(), "w");
  TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, width);
  TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, height);
  TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 3);
  TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 8);
  TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
  TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
  // Horizontal differencing stores each sample as the difference from its left neighbour, which
  // makes smooth gradients easier for LZW to shrink.
  TIFFSetField(tiff, TIFFTAG_PREDICTOR, 2);
  // 4000 rows make 62 full strips and a last one of 32 rows.
  TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, 64);
  for (int y = 0; y < height; ++y)
    TIFFWriteScanline(tiff, const_cast<unsigned char*>(&pictureRGB()[size_t(y) * width * 3]),
                      uint32_t(y), 0);
  // Closing writes the last strip and the directory, without which the file could not be read
  // back.
  TIFFClose(tiff);
  QFile file(path);
  file.open(QIODevice::ReadOnly);
  return file.readAll();
}

QByteArray encodeWebP() {
  uint8_t* out = nullptr;
  const size_t size = WebPEncodeRGB(pictureRGB().data(), width, height, width * 3, 90, &out);
  QByteArray bytes(reinterpret_cast<const char*>(out), qsizetype(size));
  // The buffer comes from the library's allocator and has to go back through its own release
  // function, after the copy above.
  WebPFree(out);
  return bytes;
}

const QByteArray& jpegFile() {
  static const QByteArray bytes = [] {
    QByteArray encoded = encodeJPEG(pictureRGB().data(), width, height);
    // The copy on disk is a side effect of the first call, so a filtered run writes only the
    // formats it reaches. A failed write is ignored because the benchmarks use the bytes in
    // memory.
    writeBenchFile("bench.jpg", encoded);
    return encoded;
  }();
  return bytes;
}
const QByteArray& pngFile() {
  static const QByteArray bytes = [] {
    QByteArray encoded = encodePNG();
    writeBenchFile("bench.png", encoded);
    return encoded;
  }();
  return bytes;
}
const QByteArray& tiffFile() {
  static const QByteArray bytes = [] {
    QByteArray encoded = encodeTIFF();
    writeBenchFile("bench.tiff", encoded);
    return encoded;
  }();
  return bytes;
}
const QByteArray& webpFile() {
  static const QByteArray bytes = [] {
    QByteArray encoded = encodeWebP();
    writeBenchFile("bench.webp", encoded);
    return encoded;
  }();
  return bytes;
}

/// A 10,000 × 10,000 photograph-like JPEG at quality 90, on disk (a file of
/// its own when VELMORA_BENCH_FILES is not set).
const QString& largeJPEGPath() {
  // Static so that the file outlives this call; the folder is removed when the program ends.
  static QTemporaryDir folder;
  static const QString path = [] {
    constexpr int side = 10000;
    std::vector<unsigned char> rgb(size_t(side) * side * 3);
    for (int y = 0; y < side; ++y) {
      // Rows past the source height start again: row 4000 reads source row 0.
      const unsigned char* source = &pictureRGB()[size_t(y % height) * width * 3];
      unsigned char* row = &rgb[size_t(y) * side * 3];
      for (int x = 0; x < side; ++x)
        std::memcpy(row + size_t(x) * 3, source + size_t((x * 7 + y) % width) * 3, 3);
    }
    const QByteArray encoded = encodeJPEG(rgb.data(), side, side);
    QString written = writeBenchFile("bench10k.jpg", encoded);
    if (written.isEmpty()) {
      written = folder.filePath("bench10k.jpg");
      QFile file(written);
      file.open(QIODevice::WriteOnly);
      file.write(encoded);
    }
    return written;
  }();
  return path;
}

void decodeThroughSource(benchmark::State& state, const QByteArray& file) {
  for (auto _ : state) {
    // A new source per pass keeps one pass from reusing another's state, and its creation counts
    // in the time.
    const QImage image = ImageSource::fromData(file)->createImage(0);
    benchmark::DoNotOptimize(image.constBits());
  }
  // The library multiplies this by the iterations and divides by the time: 24 megapixels in 120 ms
  // show as 200 MP/s.
  state.counters["MP/s"] = benchmark::Counter(double(width) * height / 1e6,
                                              benchmark::Counter::kIsIterationInvariantRate);
}

void BM_SourceJPEG(benchmark::State& state) {
  decodeThroughSource(state, jpegFile());
}

void BM_SourceWebP(benchmark::State& state) {
  decodeThroughSource(state, webpFile());
}

/// What a user waits for before a large photograph can be drawn: the
/// importer's read, decode, upright turn and thumbnail.
void BM_ImportJPEG10k(benchmark::State& state) {
  const QString& path = largeJPEGPath();
  for (auto _ : state) {
    const ImportedImage asset = ImageImporter::shared().decodeImage(path, false, 800'000'000).asset;
    benchmark::DoNotOptimize(asset.image.image().constBits());
  }
  // 10,000 × 10,000 pixels are 100 megapixels. The number is not tied to the side length in
  // largeJPEGPath and must be changed with it.
  state.counters["MP/s"] = benchmark::Counter(100.0, benchmark::Counter::kIsIterationInvariantRate);
}

/// A new, unwritten picture buffer, as each decode hands the caller one.
std::unique_ptr<unsigned char[]> newPixels(size_t bytes) {
  // Plain new leaves the bytes unset, whereas std::make_unique would zero them and add a pass over
  // 96 MB to each direct decode.
  return std::unique_ptr<unsigned char[]>(new unsigned char[bytes]);
}

void BM_DirectJPEG(benchmark::State& state) {
  for (auto _ : state) {
    const auto pixels = newPixels(size_t(width) * height * 4);
    jpeg_decompress_struct info;
    jpeg_error_mgr errors;
    info.err = jpeg_std_error(&errors);
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, reinterpret_cast<const unsigned char*>(jpegFile().constData()),
                 static_cast<unsigned long>(jpegFile().size()));
    jpeg_read_header(&info, TRUE);
    // Set after the header is read, since reading it resets the output settings. This
    // libjpeg-turbo colour space writes four bytes per pixel with an opaque alpha.
    info.out_color_space = JCS_EXT_RGBA;
    info.dct_method = JDCT_ISLOW;
    jpeg_start_decompress(&info);
    std::vector<JSAMPROW> rows(height);
    for (int y = 0; y < height; ++y)
      rows[size_t(y)] = pixels.get() + size_t(y) * width * 4;
    // One call may return fewer rows than asked for, so each call resumes at output_scanline until
    // all rows are in.
    while (info.output_scanline < info.output_height)
      jpeg_read_scanlines(&info, rows.data() + info.output_scanline,
                          info.output_height - info.output_scanline);
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    benchmark::DoNotOptimize(pixels.get());
  }
  state.counters["MP/s"] = benchmark::Counter(double(width) * height / 1e6,
                                              benchmark::Counter::kIsIterationInvariantRate);
}

void BM_SourcePNG(benchmark::State& state) {
  decodeThroughSource(state, pngFile());
}

void BM_DirectPNG(benchmark::State& state) {
  for (auto _ : state) {
    const auto pixels = newPixels(size_t(width) * height * 4);
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    png_image_begin_read_from_memory(&image, pngFile().constData(), size_t(pngFile().size()));
    // Reading the header fills in the file's own format. Replacing it between the two calls asks
    // for RGBA, with opaque alpha added.
    image.format = PNG_FORMAT_RGBA;
    png_image_finish_read(&image, nullptr, pixels.get(), 0, nullptr);
    png_image_free(&image);
    benchmark::DoNotOptimize(pixels.get());
  }
  state.counters["MP/s"] = benchmark::Counter(double(width) * height / 1e6,
                                              benchmark::Counter::kIsIterationInvariantRate);
}

void BM_SourceTIFF(benchmark::State& state) {
  decodeThroughSource(state, tiffFile());
}

void BM_DirectTIFF(benchmark::State& state) {
  QTemporaryDir folder;
  const QString path = folder.filePath("direct.tiff");
  {
    // The inner block closes the file, so its contents are written out before libtiff opens it.
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(tiffFile());
  }
  for (auto _ : state) {
    const auto pixels = newPixels(size_t(width) * height * 4);
    // The m turns off memory mapping, so the file is fetched with ordinary reads.
    TIFF* tiff = TIFFOpen(path.toLocal8Bit().constData(), "rm");
    // Asks for the top row first, as the default origin is the bottom left. The final 1 stops at
    // the first read error.
    TIFFReadRGBAImageOriented(tiff, width, height, reinterpret_cast<uint32_t*>(pixels.get()),
                              ORIENTATION_TOPLEFT, 1);
    TIFFClose(tiff);
    benchmark::DoNotOptimize(pixels.get());
  }
  state.counters["MP/s"] = benchmark::Counter(double(width) * height / 1e6,
                                              benchmark::Counter::kIsIterationInvariantRate);
}

} // namespace

// Direct and source runs of a format share the same bytes and unit, so their times can be divided.
// Wall-clock time also covers work done on other threads.
BENCHMARK(BM_DirectJPEG)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SourceJPEG)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DirectPNG)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SourcePNG)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SourceWebP)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ImportJPEG10k)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DirectTIFF)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SourceTIFF)->Unit(benchmark::kMillisecond)->UseRealTime();
