#include "io/decoders/EXRDecoder.h"

#include "io/decoders/DecodedPixels.h"
#include "io/import/ImageImportError.h"
#include "kernels/deep/TransferCurves.h"
#include "model/export/ExportError.h"
#include "model/pixels/BandedConversion.h"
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

/// The box2i value at `at`: min x, min y, max x, max y.
Imath::Box2i boxAt(const QByteArray& data, qsizetype at) {
  return Imath::Box2i({int32At(data, at), int32At(data, at + 4)},
                      {int32At(data, at + 8), int32At(data, at + 12)});
}

std::int64_t sideOf(int min, int max) {
  return std::int64_t(max) - std::int64_t(min) + 1;
}

constexpr std::uint32_t exrMagic = 20000630;
constexpr std::uint32_t tiledFlag = 0x200;
constexpr std::uint32_t longNamesFlag = 0x400;
constexpr std::uint32_t multiPartFlag = 0x1000;

/// One attribute of a header: its part, name and type, and where its value
/// lies in the file.
struct EXRAttribute {
  int part;
  QByteArrayView name;
  QByteArrayView type;
  qsizetype at;
  std::int32_t size;
};

/// Walks the header (or, in a multi-part file, every header) of an OpenEXR
/// file, calling `visit` with each attribute whose declared size fits the
/// file; gives the offset where the headers end.
template <typename Visit> qsizetype walkEXRHeaders(const QByteArray& data, Visit visit) {
  if (data.size() < 8 || std::uint32_t(int32At(data, 0)) != exrMagic)
    throw ImageImportError::unreadable();
  const auto flags = std::uint32_t(int32At(data, 4));
  const qsizetype longestName = (flags & longNamesFlag) ? 255 : 31;
  qsizetype at = 8;
  // Each header is a list of attributes (name, type, size, value) ended by an
  // empty name; a multi-part file's list of headers ends with an empty header.
  for (int part = 0;; ++part) {
    for (;;) {
      const std::optional<qsizetype> name = nameLength(data, at, longestName);
      if (!name)
        throw ImageImportError::unreadable();
      const qsizetype nameAt = at;
      at += *name + 1;
      if (*name == 0)
        break;
      const std::optional<qsizetype> type = nameLength(data, at, longestName);
      if (!type || *type == 0)
        throw ImageImportError::unreadable();
      const qsizetype typeAt = at;
      at += *type + 1;
      if (data.size() - at < 4)
        throw ImageImportError::unreadable();
      const std::int32_t size = int32At(data, at);
      at += 4;
      if (size < 0 || size > largestEXRAttribute || size > data.size() - at)
        throw ImageImportError::unreadable();
      visit(EXRAttribute{part, QByteArrayView(data.constData() + nameAt, *name),
                         QByteArrayView(data.constData() + typeAt, *type), at, size});
      at += size;
    }
    if (!(flags & multiPartFlag))
      return at;
    if (at >= data.size())
      throw ImageImportError::unreadable();
    if (data[at] == '\0')
      return at + 1;
  }
}

/// What the library sizes its first buffers from: a part's data window and
/// the layout of its blocks.
struct EXRPartLayout {
  std::optional<Imath::Box2i> dataWindow;
  int compression = 0;
  bool tiled = false;
  std::int64_t tileWidth = 0;
  std::int64_t tileHeight = 0;
  std::optional<std::int32_t> chunkCount;
  /// The bytes the channels of one pixel decompress to, each channel's
  /// share divided by its sampling; none when the header lists none.
  double pixelBytes = 0;
  bool deep = false;
};

/// The bytes a channel list (chlist) gives each pixel: 2 for a half-float
/// channel, 4 for an unsigned or float one, divided by its x and y sampling.
double channelBytes(const QByteArray& data, qsizetype at, qsizetype size) {
  double bytes = 0;
  const qsizetype end = at + size;
  while (at < end && data[at] != '\0') {
    const qsizetype name = data.indexOf('\0', at);
    if (name < 0 || end - (name + 1) < 16)
      break;
    const std::int32_t type = int32At(data, name + 1);
    const std::int32_t xSampling = std::max(int32At(data, name + 9), 1);
    const std::int32_t ySampling = std::max(int32At(data, name + 13), 1);
    bytes += (type == 1 ? 2.0 : 4.0) / (double(xSampling) * double(ySampling));
    at = name + 17;
  }
  return bytes;
}

/// The most one stored byte of `compression` decompresses to, for the
/// methods a file may name: none; RLE (two bytes repeat one 127 times);
/// ZIPS and ZIP (deflate); PIZ (Huffman codes, whose runs spend at least 10
/// bits on 256 values); PXR24 (deflated 24-bit floats); B44 (14 bytes a
/// block of 16 halves); B44A (3 bytes a flat block); DWAA and DWAB (a
/// block's end code, run-length coded and deflated). Any other method has
/// the largest.
std::int64_t largestExpansion(int compression) {
  constexpr std::int64_t ratios[] = {1, 64, 1032, 1032, 1032, 1376, 3, 11, 64 * 1032, 64 * 1032};
  return compression >= 0 && compression < int(std::size(ratios)) ? ratios[compression] : 64 * 1032;
}

/// The scanlines a block of `compression` holds; the most any method
/// holds for one the library does not know.
std::int64_t linesPerBlock(int compression) {
  constexpr int lines[] = {1, 1, 1, 16, 32, 16, 32, 32, 32, 256};
  return compression >= 0 && compression < int(std::size(lines)) ? lines[compression] : 256;
}

} // namespace

void checkEXRHeaderSizes(const QByteArray& data) {
  walkEXRHeaders(data, [](const EXRAttribute&) {});
}

void checkEXRDataWindows(const QByteArray& data) {
  const bool singlePartTiled = data.size() >= 8 && (std::uint32_t(int32At(data, 4)) & tiledFlag);
  std::vector<EXRPartLayout> parts;
  const qsizetype headersEnd = walkEXRHeaders(data, [&](const EXRAttribute& a) {
    if (size_t(a.part) >= parts.size())
      parts.resize(size_t(a.part) + 1, EXRPartLayout{{}, 0, singlePartTiled, 0, 0, {}});
    EXRPartLayout& part = parts[size_t(a.part)];
    if (a.name == "dataWindow" && a.type == "box2i" && a.size == 16)
      part.dataWindow = boxAt(data, a.at);
    else if (a.name == "compression" && a.type == "compression" && a.size == 1)
      part.compression = static_cast<unsigned char>(data[a.at]);
    else if (a.name == "tiles" && a.type == "tiledesc" && a.size == 9) {
      part.tileWidth = std::uint32_t(int32At(data, a.at));
      part.tileHeight = std::uint32_t(int32At(data, a.at + 4));
    } else if (a.name == "type" && a.type == "string")
      part.tiled = QByteArrayView(data.constData() + a.at, a.size).endsWith("tile") ||
                   QByteArrayView(data.constData() + a.at, a.size) == "tiledimage";
    else if (a.name == "chunkCount" && a.type == "int" && a.size == 4)
      part.chunkCount = int32At(data, a.at);
    else if (a.name == "channels" && a.type == "chlist")
      part.pixelBytes = channelBytes(data, a.at, a.size);
    if (a.name == "type" && a.type == "string")
      part.deep = QByteArrayView(data.constData() + a.at, a.size).startsWith("deep");
  });
  // Every block of every part has its offset, 8 bytes, in the tables that
  // follow the headers: a file too short for its tables cannot hold the
  // pixels its windows declare.
  std::int64_t tableBytes = 0;
  // What the blocks must decompress to, in bytes of stored data at the
  // largest expansion of each part's compression.
  double leastData = 0;
  for (const EXRPartLayout& part : parts) {
    if (!part.dataWindow)
      throw ImageImportError::unreadable();
    const std::int64_t width = sideOf(part.dataWindow->min.x, part.dataWindow->max.x);
    const std::int64_t height = sideOf(part.dataWindow->min.y, part.dataWindow->max.y);
    if (width < 1 || height < 1)
      throw ImageImportError::unreadable();
    if (width > decodeSideLimit || height > decodeSideLimit)
      throw ImageImportError::sideLimit(width, height);
    std::int64_t blocks = 0;
    if (part.tiled) {
      if (part.tileWidth < 1 || part.tileHeight < 1)
        throw ImageImportError::unreadable();
      blocks = ((width + part.tileWidth - 1) / part.tileWidth) *
               ((height + part.tileHeight - 1) / part.tileHeight);
    } else {
      const std::int64_t lines = linesPerBlock(part.compression);
      blocks = (height + lines - 1) / lines;
    }
    if (part.chunkCount)
      blocks = std::max<std::int64_t>(blocks, *part.chunkCount);
    tableBytes += blocks * 8;
    if (!part.deep)
      leastData += double(width) * double(height) * part.pixelBytes /
                   double(largestExpansion(part.compression));
  }
  if (parts.empty() || tableBytes > data.size() - headersEnd)
    throw ImageImportError::unreadable();
  // The blocks follow the tables. The library decodes into buffers of the
  // data window and the reader into a picture of it: a few bytes cannot
  // stand for a window of gigabytes. A little slack covers block headers.
  constexpr double slack = 4096;
  if (leastData > double(data.size() - headersEnd - tableBytes) + slack)
    throw ImageImportError::unreadable();
}

namespace {

struct Windows {
  Imath::Box2i display;
  Imath::Box2i data;
  bool hasAlpha;
};

/// The file opened once: its header read, its rows ready to be read.
class EXRFile {
public:
  explicit EXRFile(const QByteArray& data) : stream_(data) {
    // The library allocates what an attribute declares before it reads it,
    // and buffers and tables sized by the data window when it opens the file.
    checkEXRDataWindows(data);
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
    const QImage halves = convertedInBands(floats, QImage::Format_RGBA16FPx4_Premultiplied);
    if (halves.isNull())
      throw ExportError::render();
    for (int y = 0; y < rows; ++y)
      std::memcpy(image.scanLine(y0 - held.min.y + y), halves.constScanLine(y), size_t(width) * 8);
    floats.reinterpretAsFormat(QImage::Format_RGBA32FPx4);
  }
}

} // namespace

/// The display window of the file's first part as its header declares it.
static Imath::Box2i declaredDisplayWindow(const QByteArray& data) {
  std::optional<Imath::Box2i> display;
  walkEXRHeaders(data, [&](const EXRAttribute& a) {
    if (a.part == 0 && a.name == "displayWindow" && a.type == "box2i" && a.size == 16)
      display = boxAt(data, a.at);
  });
  if (!display)
    throw ImageImportError::unreadable();
  return *display;
}

int EXRDecoder::imageCount() {
  try {
    EXRFile file(data_);
    return 1;
  } catch (const ImageImportError& error) {
    // A picture too large is one, for the decode to refuse.
    return error.errorCase() == ImageImportError::Case::tooLarge ? 1 : 0;
  }
}

ImageProperties EXRDecoder::properties(int) {
  Windows windows;
  try {
    windows = EXRFile(data_).windows();
  } catch (const ImageImportError& error) {
    if (error.errorCase() != ImageImportError::Case::tooLarge)
      throw;
    // A data window beyond the limits is refused before the library opens
    // the file: the picture's size is the display window its header
    // declares, for the decode to refuse.
    windows = {declaredDisplayWindow(data_), Imath::Box2i(), false};
  }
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
  // The data window, which bounds the band buffer, was checked against the
  // side limit when the file was opened.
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
