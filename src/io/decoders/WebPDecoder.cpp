#include "io/decoders/WebPDecoder.h"

#include "io/decoders/DecodedPixels.h"
#include "io/decoders/ExifOrientation.h"
#include "io/import/ImageImportError.h"

#include <webp/decode.h>
#include <webp/demux.h>

#include <cstring>
#include <memory>

namespace velmora {

namespace {

struct DemuxDeleter {
  void operator()(WebPDemuxer* demuxer) const { WebPDemuxDelete(demuxer); }
};
struct AnimDecoderDeleter {
  void operator()(WebPAnimDecoder* decoder) const { WebPAnimDecoderDelete(decoder); }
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

QImage decodeStill(const WebPContainer& container, QImage image) {
  WebPIterator frame;
  if (!WebPDemuxGetFrame(container.demuxer(), 1, &frame))
    throw ImageImportError::unreadable();
  const bool fits = frame.width == image.width() && frame.height == image.height();
  const uint8_t* decoded =
      fits ? WebPDecodeRGBAInto(frame.fragment.bytes, frame.fragment.size, image.bits(),
                                size_t(image.sizeInBytes()), int(image.bytesPerLine()))
           : nullptr;
  WebPDemuxReleaseIterator(&frame);
  if (!decoded)
    throw ImageImportError::unreadable();
  return image;
}

QImage decodeFrame(const WebPContainer& container, int index, QImage image) {
  WebPAnimDecoderOptions options;
  if (!WebPAnimDecoderOptionsInit(&options))
    throw ImageImportError::unreadable();
  options.color_mode = MODE_RGBA;
  options.use_threads = 0;
  std::unique_ptr<WebPAnimDecoder, AnimDecoderDeleter> decoder(
      WebPAnimDecoderNew(&container.bytes(), &options));
  if (!decoder)
    throw ImageImportError::unreadable();
  uint8_t* canvas = nullptr;
  int timestamp = 0;
  for (int i = 0; i <= index; ++i)
    if (!WebPAnimDecoderGetNext(decoder.get(), &canvas, &timestamp))
      throw ImageImportError::unreadable();
  const size_t rowBytes = size_t(image.width()) * 4;
  for (int y = 0; y < image.height(); ++y)
    std::memcpy(image.scanLine(y), canvas + size_t(y) * rowBytes, rowBytes);
  return image;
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
  QImage image = makeDecodeBitmap(container.width(), container.height(), QImage::Format_RGBA8888);
  image = container.animated() ? decodeFrame(container, index, std::move(image))
                               : decodeStill(container, std::move(image));
  return finishDecodedPixels(std::move(image), container.chunk("ICCP"), container.hasAlpha());
}

} // namespace velmora
