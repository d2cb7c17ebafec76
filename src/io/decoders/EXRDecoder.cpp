#include "io/decoders/EXRDecoder.h"

#include "io/decoders/DecodedPixels.h"
#include "io/import/ImageImportError.h"
#include "kernels/deep/TransferCurves.h"
#include "model/export/ExportError.h"
#include "model/pixels/BitmapMemory.h"

#include <Iex.h>
#include <ImfIO.h>
#include <ImfRgbaFile.h>

#include <algorithm>
#include <cstring>
#include <exception>
#include <optional>
#include <vector>

namespace velmora {

namespace {

/// An OpenEXR input stream over bytes in memory.
class MemoryStream : public Imf::IStream {
public:
  explicit MemoryStream(const QByteArray& data)
      : Imf::IStream("memory"), data_(data.constData()), size_(uint64_t(data.size())) {}

  bool read(char c[], int n) override {
    if (n < 0 || uint64_t(n) > size_ - position_)
      throw Iex::InputExc("unexpected end of data");
    std::memcpy(c, data_ + position_, size_t(n));
    position_ += uint64_t(n);
    return position_ < size_;
  }
  uint64_t tellg() override { return position_; }
  void seekg(uint64_t position) override {
    if (position > size_)
      throw Iex::InputExc("seek past end of data");
    position_ = position;
  }

private:
  const char* data_;
  uint64_t size_;
  uint64_t position_ = 0;
};

/// The part of a header attribute's value the walk reads: its declared size.
std::int32_t int32At(const QByteArray& data, qsizetype at) {
  std::uint32_t value = 0;
  for (int i = 3; i >= 0; --i)
    value = (value << 8) | static_cast<unsigned char>(data[at + i]);
  return std::int32_t(value);
}

/// Reads a null-terminated name of at most `longest` characters at `at`;
/// its length, or none when the file ends or the name is longer.
std::optional<qsizetype> nameLength(const QByteArray& data, qsizetype at, qsizetype longest) {
  const qsizetype end = std::min(data.size(), at + longest + 1);
  for (qsizetype i = at; i < end; ++i)
    if (data[i] == '\0')
      return i - at;
  return std::nullopt;
}

} // namespace

void checkEXRHeaderSizes(const QByteArray& data) {
  constexpr std::uint32_t magic = 20000630;
  constexpr std::uint32_t longNames = 0x400;
  constexpr std::uint32_t multiPart = 0x1000;
  if (data.size() < 8 || std::uint32_t(int32At(data, 0)) != magic)
    throw ImageImportError::unreadable();
  const auto flags = std::uint32_t(int32At(data, 4));
  const qsizetype longestName = (flags & longNames) ? 255 : 31;
  qsizetype at = 8;
  // Each header is a list of attributes (name, type, size, value) ended by an
  // empty name; a multi-part file's list of headers ends with an empty header.
  for (;;) {
    for (;;) {
      const std::optional<qsizetype> name = nameLength(data, at, longestName);
      if (!name)
        throw ImageImportError::unreadable();
      at += *name + 1;
      if (*name == 0)
        break;
      const std::optional<qsizetype> type = nameLength(data, at, longestName);
      if (!type || *type == 0)
        throw ImageImportError::unreadable();
      at += *type + 1;
      if (data.size() - at < 4)
        throw ImageImportError::unreadable();
      const std::int32_t size = int32At(data, at);
      at += 4;
      if (size < 0 || size > largestEXRAttribute || size > data.size() - at)
        throw ImageImportError::unreadable();
      at += size;
    }
    if (!(flags & multiPart) || at >= data.size() || data[at] == '\0')
      return;
  }
}

namespace {

struct Windows {
  Imath::Box2i display;
  Imath::Box2i data;
  bool hasAlpha;
};

std::int64_t sideOf(int min, int max) {
  return std::int64_t(max) - std::int64_t(min) + 1;
}

/// The file opened once: its header read, its rows ready to be read.
class EXRFile {
public:
  explicit EXRFile(const QByteArray& data) : stream_(data) {
    // The library allocates what an attribute declares before it reads it.
    checkEXRHeaderSizes(data);
    try {
      file_.emplace(stream_, 1);
    } catch (const std::exception&) {
      throw ImageImportError::unreadable();
    }
  }
  EXRFile(const EXRFile&) = delete;
  EXRFile& operator=(const EXRFile&) = delete;

  Windows windows() const {
    return {file_->displayWindow(), file_->dataWindow(), (file_->channels() & Imf::WRITE_A) != 0};
  }
  Imf::RgbaInputFile& reader() { return *file_; }

private:
  MemoryStream stream_;
  std::optional<Imf::RgbaInputFile> file_;
};

/// The part of the data window inside the display window: the pixels the
/// file holds for its picture. Empty when the two do not meet.
Imath::Box2i heldPixels(const Windows& windows) {
  Imath::Box2i held;
  held.min.x = std::max(windows.display.min.x, windows.data.min.x);
  held.min.y = std::max(windows.display.min.y, windows.data.min.y);
  held.max.x = std::min(windows.display.max.x, windows.data.max.x);
  held.max.y = std::min(windows.display.max.y, windows.data.max.y);
  return held;
}

/// Reads the rows of `held` into `image` (premultiplied half-float RGBA of
/// `held`'s size), a band of rows at a time: each band's linear colour is
/// encoded as extended-range sRGB and premultiplied in 32-bit floats, then
/// rounded to half floats.
void readRows(Imf::RgbaInputFile& file, const Windows& windows, const Imath::Box2i& held,
              QImage& image) {
  const Imath::Box2i& dataWindow = windows.data;
  const std::int64_t dataWidth = sideOf(dataWindow.min.x, dataWindow.max.x);
  const int width = image.width();
  constexpr int bandRows = 64;
  std::vector<Imf::Rgba> band(size_t(dataWidth) * bandRows);
  QImage floats =
      makeDecodeBitmap(width, std::min(bandRows, image.height()), QImage::Format_RGBA32FPx4);
  for (int y0 = held.min.y; y0 <= held.max.y; y0 += bandRows) {
    const int y1 = std::min(held.max.y, y0 + bandRows - 1);
    // The frame buffer is addressed by absolute pixel coordinates.
    Imf::Rgba* origin = band.data() - std::ptrdiff_t(dataWindow.min.x) -
                        std::ptrdiff_t(y0) * std::ptrdiff_t(dataWidth);
    file.setFrameBuffer(origin, 1, size_t(dataWidth));
    file.readPixels(y0, y1);
    const int rows = y1 - y0 + 1;
    if (floats.height() != rows || floats.format() != QImage::Format_RGBA32FPx4)
      floats = makeDecodeBitmap(width, rows, QImage::Format_RGBA32FPx4);
    for (int y = 0; y < rows; ++y) {
      const Imf::Rgba* in =
          band.data() + size_t(y) * size_t(dataWidth) + size_t(held.min.x - dataWindow.min.x);
      auto* out = reinterpret_cast<float*>(floats.scanLine(y));
      for (int x = 0; x < width; ++x, ++in, out += 4) {
        out[0] = in->r;
        out[1] = in->g;
        out[2] = in->b;
        out[3] = in->a;
      }
    }
    encodeLinearRGBAFloat(reinterpret_cast<float*>(floats.bits()), size_t(floats.bytesPerLine()),
                          width, rows, true);
    floats = finishDecodedPixels(std::move(floats), QByteArray(), true);
    const QImage halves = floats.convertToFormat(QImage::Format_RGBA16FPx4_Premultiplied);
    if (halves.isNull())
      throw ExportError::render();
    for (int y = 0; y < rows; ++y)
      std::memcpy(image.scanLine(y0 - held.min.y + y), halves.constScanLine(y), size_t(width) * 8);
    floats.reinterpretAsFormat(QImage::Format_RGBA32FPx4);
  }
}

} // namespace

int EXRDecoder::imageCount() {
  try {
    EXRFile file(data_);
    return 1;
  } catch (const ImageImportError&) {
    return 0;
  }
}

ImageProperties EXRDecoder::properties(int) {
  const Windows windows = EXRFile(data_).windows();
  ImageProperties properties;
  const std::int64_t width = sideOf(windows.display.min.x, windows.display.max.x);
  const std::int64_t height = sideOf(windows.display.min.y, windows.display.max.y);
  properties.pixelWidth = int(std::clamp<std::int64_t>(width, 0, INT32_MAX));
  properties.pixelHeight = int(std::clamp<std::int64_t>(height, 0, INT32_MAX));
  properties.bitsPerComponent = 16;
  properties.floatingPoint = true;
  properties.hasAlpha = windows.hasAlpha;
  return properties;
}

QImage EXRDecoder::decode(int) {
  EXRFile file(data_);
  const Windows windows = file.windows();
  const std::int64_t width = sideOf(windows.display.min.x, windows.display.max.x);
  const std::int64_t height = sideOf(windows.display.min.y, windows.display.max.y);
  checkDecodeSize(width, height);
  // The data window bounds the band buffer; a wider one than the side limit
  // cannot come from a picture this program could hold.
  const std::int64_t dataWidth = sideOf(windows.data.min.x, windows.data.max.x);
  const std::int64_t dataHeight = sideOf(windows.data.min.y, windows.data.max.y);
  if (dataWidth < 1 || dataHeight < 1)
    throw ImageImportError::unreadable();
  if (dataWidth > decodeSideLimit)
    throw ImageImportError::tooLarge();
  const Imath::Box2i held = heldPixels(windows);
  if (held.min.x > held.max.x || held.min.y > held.max.y) {
    // No pixel of the picture is stored: one transparent pixel stands for it.
    QImage none = makeBitmap(QSize(1, 1), QImage::Format_RGBA16FPx4_Premultiplied);
    none.fill(Qt::transparent);
    return none;
  }
  QImage image = makeBitmap(QSize(held.max.x - held.min.x + 1, held.max.y - held.min.y + 1),
                            QImage::Format_RGBA16FPx4_Premultiplied);
  try {
    readRows(file.reader(), windows, held, image);
  } catch (const ImageImportError&) {
    throw;
  } catch (const ExportError&) {
    throw;
  } catch (const std::exception&) {
    throw ImageImportError::unreadable();
  }
  image.setOffset(QPoint(held.min.x - windows.display.min.x, held.min.y - windows.display.min.y));
  return image;
}

} // namespace velmora
