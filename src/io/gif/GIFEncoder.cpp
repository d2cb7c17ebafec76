#include "io/gif/GIFEncoder.h"

#include "kernels/rows/RowBandPool.h"
#include "model/export/ExportError.h"
#include "model/pixels/DocumentPixelBudget.h"
#include "platform/PoolFuture.h"

#include <QFuture>
#include <QThreadPool>

#include <gif_lib.h>
#include <libimagequant.h>
#include <omp.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <deque>
#include <limits>
#include <utility>
#include <vector>

namespace velmora {

namespace {

/// Bytes of a GIF89a header with a logical screen descriptor and no global
/// colour table, and of the trailer.
constexpr qsizetype screenHeaderBytes = 13;
constexpr qsizetype trailerBytes = 1;

/// Frames of at least this many pixels choose their colours from a sample.
constexpr std::int64_t sampledHistogramPixels = std::int64_t(1) << 19;

/// Frames in flight hold at most this many pixels (at least one frame).
constexpr std::int64_t heldPixelLimit = 32'000'000;

/// giflib's output: a byte array that refuses to grow past `limit`.
struct GIFMemoryOutput {
  QByteArray bytes;
  std::int64_t limit = 0;
  bool overLimit = false;
};

int writeToMemory(GifFileType* gif, const GifByteType* data, int length) {
  auto* output = static_cast<GIFMemoryOutput*>(gif->UserData);
  if (length < 0 || output->bytes.size() + std::int64_t(length) > output->limit) {
    output->overLimit = true;
    return 0;
  }
  output->bytes.append(reinterpret_cast<const char*>(data), length);
  return length;
}

/// A giflib encoder writing GIF89a into a GIFMemoryOutput that outlives it.
class GIFWriteHandle {
public:
  explicit GIFWriteHandle(GIFMemoryOutput& output) : output_(output) {
    int error = 0;
    gif_ = EGifOpen(&output, writeToMemory, &error);
    if (!gif_)
      throw ExportError::encode();
    EGifSetGifVersion(gif_, true);
  }
  ~GIFWriteHandle() {
    if (gif_)
      EGifCloseFile(gif_, nullptr);
  }
  GIFWriteHandle(const GIFWriteHandle&) = delete;
  GIFWriteHandle& operator=(const GIFWriteHandle&) = delete;

  GifFileType* gif() const { return gif_; }

  /// Throws unless giflib reported success.
  void check(int result) const {
    if (result == GIF_OK)
      return;
    if (output_.overLimit)
      throw GIFExportError::tooLarge();
    throw ExportError::encode();
  }

  /// Writes the trailer and frees giflib's state.
  void close() {
    int error = 0;
    check(EGifCloseFile(std::exchange(gif_, nullptr), &error));
  }

  /// The logical screen without a global colour table.
  void putScreen(int width, int height) const {
    check(EGifPutScreenDesc(gif_, width, height, 8, 0, nullptr));
  }

private:
  GIFMemoryOutput& output_;
  GifFileType* gif_ = nullptr;
};

/// OpenMP on the calling thread limited to one thread while in scope, so
/// frames quantised side by side on the pool do not each start a team.
class SingleOpenMPThread {
public:
  SingleOpenMPThread() : previous_(omp_get_max_threads()) { omp_set_num_threads(1); }
  ~SingleOpenMPThread() { omp_set_num_threads(previous_); }
  SingleOpenMPThread(const SingleOpenMPThread&) = delete;
  SingleOpenMPThread& operator=(const SingleOpenMPThread&) = delete;

private:
  int previous_;
};

template <typename T, void (*destroy)(T*)> struct LiqDeleter {
  void operator()(T* object) const {
    if (object)
      destroy(object);
  }
};
using LiqAttr = std::unique_ptr<liq_attr, LiqDeleter<liq_attr, liq_attr_destroy>>;
using LiqImage = std::unique_ptr<liq_image, LiqDeleter<liq_image, liq_image_destroy>>;
using LiqResult = std::unique_ptr<liq_result, LiqDeleter<liq_result, liq_result_destroy>>;
using LiqHistogram =
    std::unique_ptr<liq_histogram, LiqDeleter<liq_histogram, liq_histogram_destroy>>;

struct HeldFrame {
  QImage picture;
  int ticks = 10;
};

/// A frame as palette indices with its colour table.
struct IndexedFrame {
  std::vector<GifByteType> indices;
  std::vector<GifColorType> colors;
  int transparentIndex = NO_TRANSPARENT_COLOR;
};

bool isTransparent(const std::uint8_t* pixel) {
  return pixel[3] < 128;
}

/// The picture with every pixel opaque (alpha 255, its straight colour) or
/// transparent (all zero); `transparent` tells whether any pixel is.
QImage opaqueOrClear(const QImage& picture, bool& transparent) {
  transparent = false;
  bool clean = true;
  const int width = picture.width();
  for (int y = 0; y < picture.height() && clean; ++y) {
    const std::uint8_t* row = picture.constScanLine(y);
    for (int x = 0; x < width; ++x) {
      const std::uint8_t* p = row + 4 * x;
      transparent |= isTransparent(p);
      clean &= p[3] == 255 || (p[0] | p[1] | p[2] | p[3]) == 0;
    }
  }
  if (clean)
    return picture;
  QImage copy = picture.convertedTo(QImage::Format_RGBA8888);
  if (copy.isNull())
    throw ExportError::render();
  transparent = false;
  for (int y = 0; y < copy.height(); ++y) {
    std::uint8_t* row = copy.scanLine(y);
    for (int x = 0; x < width; ++x) {
      std::uint8_t* p = row + 4 * x;
      if (isTransparent(p)) {
        std::fill(p, p + 4, std::uint8_t(0));
        transparent = true;
      } else {
        p[3] = 255;
      }
    }
  }
  return copy;
}

int nearestOpaqueEntry(const liq_palette& palette, const std::uint8_t* pixel) {
  int best = 0;
  int bestDistance = std::numeric_limits<int>::max();
  for (unsigned i = 0; i < palette.count; ++i) {
    const liq_color& c = palette.entries[i];
    if (c.a < 128)
      continue;
    const int dr = c.r - pixel[0], dg = c.g - pixel[1], db = c.b - pixel[2];
    const int distance = dr * dr + dg * dg + db * db;
    if (distance < bestDistance) {
      bestDistance = distance;
      best = int(i);
    }
  }
  return best;
}

/// Chooses the frame's colours and maps its pixels to them with
/// Floyd–Steinberg dithering, on the calling thread alone.
IndexedFrame quantize(const QImage& source) {
  SingleOpenMPThread oneThread;
  bool transparent = false;
  const QImage picture = opaqueOrClear(source, transparent);
  const int width = picture.width();
  const int height = picture.height();

  LiqAttr attr(liq_attr_create());
  if (!attr)
    throw ExportError::render();
  // One entry stays free for the transparent colour.
  liq_set_max_colors(attr.get(), transparent ? 255 : 256);
  std::vector<void*> rows(std::size_t(height), nullptr);
  for (int y = 0; y < height; ++y)
    rows[std::size_t(y)] = const_cast<uchar*>(picture.constScanLine(y));
  LiqImage image(liq_image_create_rgba_rows(attr.get(), rows.data(), width, height, 0));
  if (!image)
    throw ExportError::render();
  // Large frames choose their colours from half their pixels in a
  // checkerboard, which reaches every row and column: as good a palette at
  // about two thirds of the time.
  const bool sampled = std::int64_t(width) * height >= sampledHistogramPixels;
  std::vector<std::uint8_t> sample;
  LiqImage sampleImage;
  if (sampled) {
    const int sampleWidth = width / 2;
    sample.resize(std::size_t(sampleWidth) * std::size_t(height) * 4);
    for (int y = 0; y < height; ++y) {
      const std::uint8_t* row = picture.constScanLine(y) + 4 * (y & 1);
      std::uint8_t* out = sample.data() + std::size_t(y) * std::size_t(sampleWidth) * 4;
      for (int x = 0; x < sampleWidth; ++x)
        std::memcpy(out + 4 * x, row + 8 * x, 4);
    }
    sampleImage.reset(liq_image_create_rgba(attr.get(), sample.data(), sampleWidth, height, 0));
    if (!sampleImage)
      throw ExportError::render();
  }
  LiqHistogram histogram(liq_histogram_create(attr.get()));
  if (!histogram || liq_histogram_add_image(histogram.get(), attr.get(),
                                            sampled ? sampleImage.get() : image.get()) != LIQ_OK)
    throw ExportError::render();
  liq_result* quantized = nullptr;
  if (liq_histogram_quantize(histogram.get(), attr.get(), &quantized) != LIQ_OK)
    throw ExportError::encode();
  LiqResult result(quantized);
  liq_set_dithering_level(result.get(), 1.0f);

  IndexedFrame frame;
  frame.indices.resize(std::size_t(width) * std::size_t(height));
  if (liq_write_remapped_image(result.get(), image.get(), frame.indices.data(),
                               frame.indices.size()) != LIQ_OK)
    throw ExportError::encode();
  const liq_palette& palette = *liq_get_palette(result.get());
  for (unsigned i = 0; i < palette.count; ++i)
    frame.colors.push_back({palette.entries[i].r, palette.entries[i].g, palette.entries[i].b});
  if (!transparent)
    return frame;

  for (unsigned i = 0; i < palette.count && frame.transparentIndex < 0; ++i)
    if (palette.entries[i].a < 128)
      frame.transparentIndex = int(i);
  if (frame.transparentIndex < 0) {
    frame.transparentIndex = int(frame.colors.size());
    frame.colors.push_back({0, 0, 0});
  }
  // Transparent pixels take the transparent entry; an opaque pixel that
  // dithering sent to a transparent entry takes its nearest opaque colour.
  for (int y = 0; y < height; ++y) {
    const std::uint8_t* row = picture.constScanLine(y);
    GifByteType* indices = frame.indices.data() + std::size_t(y) * std::size_t(width);
    for (int x = 0; x < width; ++x) {
      const std::uint8_t* pixel = row + 4 * x;
      if (isTransparent(pixel))
        indices[x] = GifByteType(frame.transparentIndex);
      else if (indices[x] >= palette.count || palette.entries[indices[x]].a < 128)
        indices[x] = GifByteType(nearestOpaqueEntry(palette, pixel));
    }
  }
  return frame;
}

/// Colour tables hold a power of two of entries, at least 2.
std::vector<GifColorType> paddedColors(std::vector<GifColorType> colors) {
  std::size_t size = 2;
  while (size < colors.size())
    size *= 2;
  colors.resize(size, GifColorType{0, 0, 0});
  return colors;
}

/// The bytes of one frame (its control extension, descriptor, colour table
/// and compressed pixels) as giflib writes them, at most `room` bytes.
QByteArray encodeFrame(const HeldFrame& held, std::int64_t room) {
  IndexedFrame frame = quantize(held.picture);
  const int width = held.picture.width();
  const int height = held.picture.height();

  GIFMemoryOutput output{{}, room + screenHeaderBytes + trailerBytes};
  GIFWriteHandle writer(output);
  writer.putScreen(width, height);

  GraphicsControlBlock control{};
  control.DisposalMode =
      frame.transparentIndex == NO_TRANSPARENT_COLOR ? DISPOSE_DO_NOT : DISPOSE_BACKGROUND;
  control.UserInputFlag = false;
  control.DelayTime = std::clamp(held.ticks, 1, 65535);
  control.TransparentColor = frame.transparentIndex;
  GifByteType extension[4];
  const std::size_t extensionLength = EGifGCBToExtension(&control, extension);
  writer.check(
      EGifPutExtension(writer.gif(), GRAPHICS_EXT_FUNC_CODE, int(extensionLength), extension));

  std::vector<GifColorType> colors = paddedColors(frame.colors);
  ColorMapObject* map = GifMakeMapObject(int(colors.size()), colors.data());
  if (!map)
    throw ExportError::render();
  const int described = EGifPutImageDesc(writer.gif(), 0, 0, width, height, false, map);
  GifFreeMapObject(map);
  writer.check(described);
  writer.check(EGifPutLine(writer.gif(), frame.indices.data(), int(frame.indices.size())));
  writer.close();

  const qsizetype length = output.bytes.size() - screenHeaderBytes - trailerBytes;
  if (length <= 0)
    throw ExportError::encode();
  return output.bytes.mid(screenHeaderBytes, length);
}

/// The threads frames are made on, as many as the process may keep busy.
/// Made on first use and never destroyed, so frames may finish at exit.
QThreadPool& framePool() {
  static QThreadPool* pool = [] {
    auto* made = new QThreadPool;
    made->setMaxThreadCount(RowBandPool::usableCpuCount());
    return made;
  }();
  return *pool;
}

} // namespace

struct GIFEncoder::State {
  int width = 0;
  int height = 0;
  int frameCount = 0;
  int added = 0;
  std::int64_t byteLimit = 0;
  QByteArray data;
  /// Frames being made, oldest first; each is joined in order once done.
  std::deque<QFuture<QByteArray>> inFlight;

  State() = default;
  State(const State&) = delete;
  State& operator=(const State&) = delete;
  ~State() {
    // An abandoned file: let the frames still being made finish, unread.
    for (QFuture<QByteArray>& frame : inFlight) {
      try {
        frame.waitForFinished();
      } catch (...) {
      }
    }
  }

  std::int64_t framePixels() const { return std::int64_t(width) * height; }

  void append(const QByteArray& bytes) {
    if (std::int64_t(data.size()) + bytes.size() > byteLimit)
      throw GIFExportError::tooLarge();
    data.append(bytes);
  }

  /// Waits for the oldest frame in flight and joins it to the file.
  void joinOldest() {
    QFuture<QByteArray> oldest = std::move(inFlight.front());
    inFlight.pop_front();
    append(oldest.result());
  }

  /// Starts making `frame` once fewer frames than threads (and fewer than
  /// the held pixel limit) are in flight, joining older ones meanwhile.
  void start(HeldFrame frame) {
    const std::size_t maxInFlight = std::size_t(framePool().maxThreadCount()) + 2;
    while (!inFlight.empty() &&
           (inFlight.size() >= maxInFlight ||
            std::int64_t(inFlight.size() + 1) * framePixels() > heldPixelLimit))
      joinOldest();
    const std::int64_t room = byteLimit - data.size();
    inFlight.push_back(runOnPool(
        framePool(), [frame = std::move(frame), room] { return encodeFrame(frame, room); }));
  }
};

GIFEncoder::GIFEncoder(int width, int height, int frameCount, bool loopsForever,
                       std::int64_t byteLimit)
    : state_(std::make_unique<State>()) {
  if (width < 1 || height < 1 || width > documentSideLimit || height > documentSideLimit)
    throw ExportError::tooLarge();
  if (frameCount < 1)
    throw ExportError::encode();
  state_->width = width;
  state_->height = height;
  state_->frameCount = frameCount;
  state_->byteLimit = byteLimit;

  GIFMemoryOutput output{{}, std::max<std::int64_t>(byteLimit, 0) + trailerBytes};
  GIFWriteHandle writer(output);
  writer.putScreen(width, height);
  if (loopsForever && frameCount > 1) {
    static const GifByteType application[] = "NETSCAPE2.0";
    static const GifByteType endless[3] = {1, 0, 0};
    writer.check(EGifPutExtensionLeader(writer.gif(), APPLICATION_EXT_FUNC_CODE));
    writer.check(EGifPutExtensionBlock(writer.gif(), 11, application));
    writer.check(EGifPutExtensionBlock(writer.gif(), 3, endless));
    writer.check(EGifPutExtensionTrailer(writer.gif()));
  }
  writer.close();
  output.bytes.chop(trailerBytes);
  state_->append(output.bytes);
}

GIFEncoder::~GIFEncoder() = default;

void GIFEncoder::addFrame(const QImage& picture, int ticks) {
  State& s = *state_;
  const bool rgba = picture.format() == QImage::Format_RGBA8888_Premultiplied ||
                    picture.format() == QImage::Format_RGBA8888;
  if (!rgba || picture.width() != s.width || picture.height() != s.height ||
      s.added >= s.frameCount)
    throw ExportError::encode();
  ++s.added;
  s.start({picture, ticks});
}

QByteArray GIFEncoder::finish() {
  State& s = *state_;
  if (s.added != s.frameCount)
    throw ExportError::encode();
  while (!s.inFlight.empty())
    s.joinOldest();
  s.append(QByteArray(1, char(0x3B)));
  return std::exchange(s.data, {});
}

std::int64_t GIFEncoder::bytesWritten() const {
  return state_->data.size();
}

} // namespace velmora
