#include "io/decoders/EXRDecoder.h"

#include "io/decoders/DecodedPixels.h"
#include "io/import/ImageImportError.h"
#include "kernels/deep/TransferCurves.h"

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

/// Reads the rows of the data window that fall inside the display window into
/// `image` (straight RGBA floats over the display window, transparent
/// elsewhere), a band of rows at a time.
void readRows(Imf::RgbaInputFile& file, const Windows& windows, QImage& image) {
  const Imath::Box2i& display = windows.display;
  const Imath::Box2i& dataWindow = windows.data;
  const int top = std::max(display.min.y, dataWindow.min.y);
  const int bottom = std::min(display.max.y, dataWindow.max.y);
  const int left = std::max(display.min.x, dataWindow.min.x);
  const int right = std::min(display.max.x, dataWindow.max.x);
  if (top > bottom || left > right)
    return;
  const std::int64_t dataWidth = sideOf(dataWindow.min.x, dataWindow.max.x);
  constexpr int bandRows = 64;
  std::vector<Imf::Rgba> band(size_t(dataWidth) * bandRows);
  for (int y0 = top; y0 <= bottom; y0 += bandRows) {
    const int y1 = std::min(bottom, y0 + bandRows - 1);
    // The frame buffer is addressed by absolute pixel coordinates.
    Imf::Rgba* origin = band.data() - std::ptrdiff_t(dataWindow.min.x) -
                        std::ptrdiff_t(y0) * std::ptrdiff_t(dataWidth);
    file.setFrameBuffer(origin, 1, size_t(dataWidth));
    file.readPixels(y0, y1);
    for (int y = y0; y <= y1; ++y) {
      const Imf::Rgba* in =
          band.data() + size_t(y - y0) * size_t(dataWidth) + size_t(left - dataWindow.min.x);
      auto* out = reinterpret_cast<float*>(image.scanLine(y - display.min.y)) +
                  size_t(left - display.min.x) * 4;
      for (int x = left; x <= right; ++x, ++in, out += 4) {
        out[0] = in->r;
        out[1] = in->g;
        out[2] = in->b;
        out[3] = in->a;
      }
    }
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
  QImage image = makeDecodeBitmap(width, height, QImage::Format_RGBA32FPx4);
  std::memset(image.bits(), 0, size_t(image.sizeInBytes()));
  try {
    readRows(file.reader(), windows, image);
  } catch (const std::exception&) {
    throw ImageImportError::unreadable();
  }
  encodeLinearRGBAFloat(reinterpret_cast<float*>(image.bits()), size_t(image.bytesPerLine()),
                        image.width(), image.height(), true);
  return finishDecodedPixels(std::move(image), QByteArray(), true);
}

} // namespace velmora
