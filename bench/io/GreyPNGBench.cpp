// A 30,000 × 26,000 grey PNG of one value (about 760 KB, deflate at its
// largest ratio): as a layer mask of a package, read straight into its grey
// plane or, as it was read before, through a colour picture and a converted
// copy; and as a colour picture, what an import reads.
#include "io/decoders/PNGDecoder.h"

#include <QImage>

#include <zlib.h>

#include <benchmark/benchmark.h>

#include <cstdint>

using namespace velmora;

namespace {

constexpr std::uint32_t width = 30000;
constexpr std::uint32_t height = 26000;

QByteArray chunk(const char* type, const QByteArray& data) {
  const QByteArray body = QByteArray(type, 4) + data;
  const auto bigEndian = [](std::uint32_t v) {
    const char bytes[4] = {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
    return QByteArray(bytes, 4);
  };
  const std::uint32_t crc =
      std::uint32_t(crc32(0, reinterpret_cast<const Bytef*>(body.constData()), uInt(body.size())));
  return bigEndian(std::uint32_t(data.size())) + body + bigEndian(crc);
}

const QByteArray& greyFile() {
  static const QByteArray file = [] {
    // Every row: filter byte 0 and zeros, deflated row by row.
    z_stream stream{};
    deflateInit(&stream, 9);
    const QByteArray row(qsizetype(width) + 1, '\0');
    QByteArray packed;
    QByteArray out(1 << 20, '\0');
    for (std::uint32_t y = 0; y <= height; ++y) {
      const bool last = y == height;
      stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(row.constData()));
      stream.avail_in = last ? 0 : uInt(row.size());
      int result = Z_OK;
      do {
        stream.next_out = reinterpret_cast<Bytef*>(out.data());
        stream.avail_out = uInt(out.size());
        result = deflate(&stream, last ? Z_FINISH : Z_NO_FLUSH);
        packed.append(out.constData(), out.size() - qsizetype(stream.avail_out));
      } while (stream.avail_out == 0 || (last && result != Z_STREAM_END));
    }
    deflateEnd(&stream);
    QByteArray header;
    for (std::uint32_t v : {width, height}) {
      const char bytes[4] = {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
      header += QByteArray(bytes, 4);
    }
    header += QByteArray("\x08\x00\x00\x00\x00", 5);
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", header) + chunk("IDAT", packed) +
           chunk("IEND", {});
  }();
  return file;
}

void reportRate(benchmark::State& state) {
  state.counters["MP/s"] = benchmark::Counter(double(width) * height / 1e6,
                                              benchmark::Counter::kIsIterationInvariantRate);
  state.counters["file KB"] = double(greyFile().size()) / 1e3;
}

void BM_GreyPNGMaskPlane(benchmark::State& state) {
  const QByteArray& file = greyFile();
  for (auto _ : state) {
    PNGDecoder decoder(file);
    const std::optional<QImage> plane = decoder.decodeGreyPlane();
    benchmark::DoNotOptimize(plane->constBits());
  }
  reportRate(state);
}

/// The way a mask was read before: the colour picture, a straight copy of it
/// and the grey plane taken from its red channel.
void BM_GreyPNGMaskThroughColour(benchmark::State& state) {
  const QByteArray& file = greyFile();
  for (auto _ : state) {
    PNGDecoder decoder(file);
    const QImage rgba = decoder.decode(0);
    QImage grey(rgba.size(), QImage::Format_Grayscale8);
    const QImage source = rgba.convertToFormat(QImage::Format_RGBA8888);
    for (int y = 0; y < grey.height(); ++y) {
      const uchar* in = source.constScanLine(y);
      uchar* out = grey.scanLine(y);
      for (int x = 0; x < grey.width(); ++x)
        out[x] = in[4 * x];
    }
    benchmark::DoNotOptimize(grey.constBits());
  }
  reportRate(state);
}

void BM_GreyPNGColourPicture(benchmark::State& state) {
  const QByteArray& file = greyFile();
  for (auto _ : state) {
    PNGDecoder decoder(file);
    const QImage rgba = decoder.decode(0);
    benchmark::DoNotOptimize(rgba.constBits());
  }
  reportRate(state);
}

} // namespace

BENCHMARK(BM_GreyPNGMaskPlane)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(BM_GreyPNGMaskThroughColour)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_GreyPNGColourPicture)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
