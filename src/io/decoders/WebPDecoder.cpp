#include "io/decoders/WebPDecoder.h"

#include "io/decoders/DecodedPixels.h"
#include "io/decoders/ExifOrientation.h"
#include "io/import/ImageImportError.h"
#include "model/pixels/ImagePixelLimit.h"

#include <webp/decode.h>
#include <webp/demux.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

namespace velmora {

namespace {

struct DemuxDeleter {
  void operator()(WebPDemuxer* demuxer) const { WebPDemuxDelete(demuxer); }
};

class WebPContainer {
public:
  explicit WebPContainer(const QByteArray& data) {
    bytes_ = {reinterpret_cast<const uint8_t*>(data.constData()), size_t(data.size())};
    demuxer_.reset(WebPDemux(&bytes_));
    if (!demuxer_)
      throw ImageImportError::unreadable();
  }

  int width() const { return int(WebPDemuxGetI(demuxer_.get(), WEBP_FF_CANVAS_WIDTH)); }
  int height() const { return int(WebPDemuxGetI(demuxer_.get(), WEBP_FF_CANVAS_HEIGHT)); }
  int frameCount() const { return int(WebPDemuxGetI(demuxer_.get(), WEBP_FF_FRAME_COUNT)); }
  bool animated() const {
    return (WebPDemuxGetI(demuxer_.get(), WEBP_FF_FORMAT_FLAGS) & ANIMATION_FLAG) != 0;
  }
  bool hasAlpha() const {
    return (WebPDemuxGetI(demuxer_.get(), WEBP_FF_FORMAT_FLAGS) & ALPHA_FLAG) != 0 ||
           firstFrameHasAlpha();
  }

  QByteArray chunk(const char* fourcc) const {
    WebPChunkIterator iterator;
    if (!WebPDemuxGetChunk(demuxer_.get(), fourcc, 1, &iterator))
      return {};
    QByteArray bytes(reinterpret_cast<const char*>(iterator.chunk.bytes),
                     qsizetype(iterator.chunk.size));
    WebPDemuxReleaseChunkIterator(&iterator);
    return bytes;
  }

  const WebPData& bytes() const { return bytes_; }
  WebPDemuxer* demuxer() const { return demuxer_.get(); }

private:
  bool firstFrameHasAlpha() const {
    WebPIterator frame;
    if (!WebPDemuxGetFrame(demuxer_.get(), 1, &frame))
      return false;
    const bool alpha = frame.has_alpha != 0;
    WebPDemuxReleaseIterator(&frame);
    return alpha;
  }

  WebPData bytes_{};
  std::unique_ptr<WebPDemuxer, DemuxDeleter> demuxer_;
};

/// A lossless bitstream may spend no bit at all on a pixel (prefix codes of
/// one symbol), so a few bytes can declare a picture of any size and cost
/// seconds and gigabytes to decode. Up to `losslessFreePixels` pixels any
/// bitstream is decoded; beyond, it must bring a byte for at most
/// `losslessPixelsPerByte` of them, as PNG's deflate data must for its rows.
constexpr std::int64_t losslessFreePixels = std::int64_t(1) << 24;
constexpr std::int64_t losslessPixelsPerByte = std::int64_t(1) << 12;

/// Checks, before anything is allocated for it, that the bitstream of one
/// frame (or of the still picture) can hold the picture it declares. Lossy
/// data that ends early stops libwebp at the first missing row. Zeros at the
/// end of a lossless chunk are padding, not data: they are not counted.
void checkBitstreamCanHold(const WebPData& fragment, int width, int height) {
  WebPBitstreamFeatures features;
  if (WebPGetFeatures(fragment.bytes, fragment.size, &features) != VP8_STATUS_OK ||
      features.width != width || features.height != height)
    throw ImageImportError::unreadable();
  constexpr int lossless = 2;
  const std::int64_t pixels = std::int64_t(width) * height;
  if (features.format != lossless || pixels <= losslessFreePixels)
    return;
  std::size_t held = fragment.size;
  while (held > 0 && fragment.bytes[held - 1] == 0)
    --held;
  if (pixels / losslessPixelsPerByte > std::int64_t(held))
    throw ImageImportError::unreadable();
}

/// Frame `number` (from 1) of the demuxer, released when it goes.
class DemuxedFrame {
public:
  DemuxedFrame(const WebPContainer& container, int number) {
    if (!WebPDemuxGetFrame(container.demuxer(), number, &frame_))
      throw ImageImportError::unreadable();
  }
  ~DemuxedFrame() { WebPDemuxReleaseIterator(&frame_); }
  DemuxedFrame(const DemuxedFrame&) = delete;
  DemuxedFrame& operator=(const DemuxedFrame&) = delete;

  const WebPIterator* operator->() const { return &frame_; }
  QRect rect() const {
    return QRect(frame_.x_offset, frame_.y_offset, frame_.width, frame_.height);
  }

private:
  WebPIterator frame_{};
};

QImage decodeStill(const WebPContainer& container) {
  const DemuxedFrame frame(container, 1);
  if (frame->width != container.width() || frame->height != container.height())
    throw ImageImportError::unreadable();
  checkBitstreamCanHold(frame->fragment, frame->width, frame->height);
  QImage image = makeDecodeBitmap(frame->width, frame->height, QImage::Format_RGBA8888);
  if (!WebPDecodeRGBAInto(frame->fragment.bytes, frame->fragment.size, image.bits(),
                          size_t(image.sizeInBytes()), int(image.bytesPerLine())))
    throw ImageImportError::unreadable();
  return image;
}

/// libwebp's blend of a straight-alpha RGBA pixel over another.
void blendPixel(const uint8_t* source, uint8_t* destination) {
  const uint32_t sourceAlpha = source[3];
  if (sourceAlpha == 0)
    return;
  const uint32_t destinationAlpha = (destination[3] * (256 - sourceAlpha)) >> 8;
  const uint32_t alpha = sourceAlpha + destinationAlpha;
  const uint32_t scale = (uint32_t(1) << 24) / alpha;
  for (int c = 0; c < 3; ++c)
    destination[c] =
        uint8_t(((source[c] * sourceAlpha + destination[c] * destinationAlpha) * scale) >> 24);
  destination[3] = uint8_t(alpha);
}

/// Draws `pixels`, a decoded frame, into `rect` of `canvas`: blended over
/// what is there when `blends`, except inside `unblended`, or in its place.
void drawFrame(const uint8_t* pixels, const QRect& rect, bool blends, const QRect& unblended,
               QImage& canvas) {
  const size_t rowBytes = size_t(rect.width()) * 4;
  for (int y = 0; y < rect.height(); ++y) {
    const uint8_t* in = pixels + size_t(y) * rowBytes;
    uint8_t* out = canvas.scanLine(rect.top() + y) + size_t(rect.left()) * 4;
    if (!blends) {
      std::memcpy(out, in, rowBytes);
      continue;
    }
    for (int x = 0; x < rect.width(); ++x) {
      if (unblended.contains(rect.left() + x, rect.top() + y))
        std::memcpy(out + size_t(x) * 4, in + size_t(x) * 4, 4);
      else
        blendPixel(in + size_t(x) * 4, out + size_t(x) * 4);
    }
  }
}

void clearRect(const QRect& rect, QImage& canvas) {
  for (int y = rect.top(); y <= rect.bottom(); ++y)
    std::memset(canvas.scanLine(y) + size_t(rect.left()) * 4, 0, size_t(rect.width()) * 4);
}

/// An animation's canvas is made whole before any frame is drawn, whatever
/// its frames cover, as a GIF's logical screen is: it is held to the same
/// pixel limit, maxImagePixels, not to the larger budget of a still picture
/// (makeDecodeBitmap checks the sides).
void checkCanvas(const WebPContainer& container) {
  if (std::int64_t(container.width()) * container.height() > maxImagePixels)
    throw ImageImportError::tooLarge();
}

/// The canvas at frame `index` of an animation, composed as libwebp's
/// animation decoder composes it, but in one bitmap: the canvas is made and
/// cleared once and each frame decoded at its own size and drawn in (a frame
/// that fills the canvas and replaces it is decoded straight into it), so
/// memory follows the frames the file holds plus one canvas, not three
/// copies of the canvas it declares. As libwebp does, a frame drawn on a
/// clear canvas (a key frame) and the pixels of a frame inside the
/// rectangle the frame before it cleared are put in place, not blended.
QImage composeFrame(const WebPContainer& container, int index) {
  checkCanvas(container);
  QImage canvas = makeDecodeBitmap(container.width(), container.height(), QImage::Format_RGBA8888);
  std::memset(canvas.bits(), 0, size_t(canvas.sizeInBytes()));
  const QRect whole(QPoint(), canvas.size());
  QRect previous;
  bool previousClears = false;
  bool previousKey = false;
  for (int number = 1; number <= index + 1; ++number) {
    const DemuxedFrame frame(container, number);
    const QRect rect = frame.rect();
    if (rect.isEmpty() || !whole.contains(rect))
      throw ImageImportError::unreadable();
    const bool blends = frame->blend_method == WEBP_MUX_BLEND;
    // A key frame starts from a clear canvas, or covers it whole.
    const bool key = number == 1 || ((!frame->has_alpha || !blends) && rect == whole) ||
                     (previousClears && (previous == whole || previousKey));
    const QRect cleared = previousClears ? previous : QRect();
    if (!cleared.isEmpty())
      clearRect(cleared, canvas);
    checkBitstreamCanHold(frame->fragment, rect.width(), rect.height());
    if (rect == whole && (key || !blends)) {
      if (!WebPDecodeRGBAInto(frame->fragment.bytes, frame->fragment.size, canvas.bits(),
                              size_t(canvas.sizeInBytes()), int(canvas.bytesPerLine())))
        throw ImageImportError::unreadable();
    } else {
      int width = 0;
      int height = 0;
      const std::unique_ptr<uint8_t, decltype(&WebPFree)> pixels(
          WebPDecodeRGBA(frame->fragment.bytes, frame->fragment.size, &width, &height), &WebPFree);
      if (!pixels || width != rect.width() || height != rect.height())
        throw ImageImportError::unreadable();
      drawFrame(pixels.get(), rect, blends && !key, cleared, canvas);
    }
    previous = rect;
    previousClears = frame->dispose_method == WEBP_MUX_DISPOSE_BACKGROUND;
    previousKey = key;
  }
  return canvas;
}

} // namespace

int WebPDecoder::imageCount() {
  try {
    return WebPContainer(data_).frameCount();
  } catch (const ImageImportError&) {
    return 0;
  }
}

ImageProperties WebPDecoder::properties(int index) {
  const WebPContainer container(data_);
  if (index < 0 || index >= container.frameCount())
    throw ImageImportError::unreadable();
  ImageProperties properties;
  properties.pixelWidth = container.width();
  properties.pixelHeight = container.height();
  const QByteArray exif = container.chunk("EXIF");
  properties.orientation =
      exifOrientation(reinterpret_cast<const uint8_t*>(exif.constData()), size_t(exif.size()));
  properties.hasAlpha = container.hasAlpha();
  properties.iccProfile = container.chunk("ICCP");
  return properties;
}

QImage WebPDecoder::decode(int index) {
  const WebPContainer container(data_);
  if (index < 0 || index >= container.frameCount())
    throw ImageImportError::unreadable();
  QImage image = container.animated() ? composeFrame(container, index) : decodeStill(container);
  return finishDecodedPixels(std::move(image), container.chunk("ICCP"), container.hasAlpha());
}

} // namespace velmora
