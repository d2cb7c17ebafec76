#include "EncodedFiles.h"

#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryFile>

#include <png.h>
#include <zlib.h>

#include <csetjmp>
#include <cstring>

namespace velmora::test {

namespace {
struct ReadCursor {
  const QByteArray* data;
  qsizetype offset;
};

void readBytes(png_structp png, png_bytep out, png_size_t length) {
  auto* cursor = static_cast<ReadCursor*>(png_get_io_ptr(png));
  if (cursor->offset + qsizetype(length) > cursor->data->size())
    png_error(png, "read past the end");
  std::memcpy(out, cursor->data->constData() + cursor->offset, length);
  cursor->offset += qsizetype(length);
}

void writeBytes(png_structp png, png_bytep bytes, png_size_t length) {
  auto* out = static_cast<QByteArray*>(png_get_io_ptr(png));
  out->append(reinterpret_cast<const char*>(bytes), qsizetype(length));
}

void flushNothing(png_structp) {}

// libpng's errors longjmp back here: no C++ object lives in these frames.
// The caller owns `rows`, so a longjmp leaves nothing behind.
bool readRaw(const QByteArray& file, RawPNG* out, std::vector<png_bytep>* rows) {
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  ReadCursor cursor{&file, 0};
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
  const std::size_t rowBytes = png_get_rowbytes(png, info);
  out->pixels.assign(rowBytes * std::size_t(out->height), 0);
  rows->resize(std::size_t(out->height));
  for (int y = 0; y < out->height; ++y)
    (*rows)[std::size_t(y)] = out->pixels.data() + rowBytes * std::size_t(y);
  png_read_image(png, rows->data());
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
  if (!writeRaw(width, height, bitDepth, &rows, &out))
    return {};
  return out;
}

static std::uint32_t bigEndian32(const QByteArray& bytes, qsizetype at) {
  const auto* p = reinterpret_cast<const std::uint8_t*>(bytes.constData() + at);
  return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | p[3];
}

QList<PNGChunk> pngChunks(const QByteArray& file) {
  QList<PNGChunk> chunks;
  qsizetype at = 8;
  while (at + 12 <= file.size()) {
    const qsizetype length = bigEndian32(file, at);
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
  z_stream z{};
  if (inflateInit(&z) != Z_OK)
    return {};
  QByteArray out;
  char buffer[65536];
  z.next_in = reinterpret_cast<Bytef*>(stream.data());
  z.avail_in = uInt(stream.size());
  int result = Z_OK;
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
  run.found = true;
  QTemporaryFile temporary("encoded-XXXXXX." + suffix);
  if (!temporary.open())
    return run;
  temporary.write(file);
  temporary.flush();
  QProcess process;
  process.setProcessChannelMode(QProcess::MergedChannels);
  process.start(path, arguments + QStringList{temporary.fileName()});
  process.waitForFinished(60000);
  run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
  run.output = QString::fromLocal8Bit(process.readAll());
  return run;
}

} // namespace velmora::test
