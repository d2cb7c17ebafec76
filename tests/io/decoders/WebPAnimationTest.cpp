// The frames of an animated WebP, composed into one canvas by the WebP
// reader, are the pictures libwebp's own animation decoder composes: frames
// blended over the canvas or put in place of what they cover, and cleared to
// transparent after they are shown or kept.
#include "io/CorpusFiles.h"

#include "io/import/ImageSource.h"
#include "kernels/planes/AlphaPlaneKernels.h"
#include "support/LyingHeaderFiles.h"

#include <QFile>

#include <webp/demux.h>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace velmora;
using namespace velmora::testing;

namespace {

/// Every frame as libwebp's animation decoder composes it, premultiplied as
/// the reader gives its pictures.
std::vector<QImage> libwebpFrames(const QByteArray& file) {
  WebPData data{reinterpret_cast<const uint8_t*>(file.constData()), size_t(file.size())};
  WebPAnimDecoderOptions options;
  EXPECT_TRUE(WebPAnimDecoderOptionsInit(&options));
  options.color_mode = MODE_RGBA;
  options.use_threads = 0;
  const std::unique_ptr<WebPAnimDecoder, decltype(&WebPAnimDecoderDelete)> decoder(
      WebPAnimDecoderNew(&data, &options), &WebPAnimDecoderDelete);
  std::vector<QImage> frames;
  WebPAnimInfo info;
  if (!decoder || !WebPAnimDecoderGetInfo(decoder.get(), &info))
    return frames;
  const int width = int(info.canvas_width);
  const int height = int(info.canvas_height);
  while (WebPAnimDecoderHasMoreFrames(decoder.get())) {
    uint8_t* canvas = nullptr;
    int timestamp = 0;
    if (!WebPAnimDecoderGetNext(decoder.get(), &canvas, &timestamp))
      break;
    QImage frame = QImage(canvas, width, height, width * 4, QImage::Format_RGBA8888).copy();
    premultiplyRGBA8(frame.bits(), size_t(frame.bytesPerLine()), width, height);
    frame.reinterpretAsFormat(QImage::Format_RGBA8888_Premultiplied);
    frames.push_back(frame);
  }
  return frames;
}

} // namespace

TEST(WebPAnimationTest, FramesAreThePicturesLibwebpComposes) {
  struct Case {
    const char* name;
    QByteArray bytes;
  };
  std::vector<Case> cases = {
      {"replace, blend, clear and keep",
       animatedWebP({40, 30},
                    {
                        {QRect(0, 0, 40, 30), qRgba(0x10, 0x40, 0xC0, 0xFF)},
                        {QRect(4, 6, 20, 10), qRgba(0xE0, 0x20, 0x20, 0x80), true, true},
                        {QRect(10, 2, 16, 16), qRgba(0x20, 0xD0, 0x40, 0xC8), true},
                        {QRect(0, 0, 8, 8), qRgba(0x30, 0x30, 0x30, 0x00)},
                        {QRect(2, 4, 12, 12), qRgba(0xFF, 0xFF, 0xFF, 0x5A), true, true},
                        {QRect(0, 0, 6, 6), qRgba(0x80, 0x80, 0x00, 0x40), true},
                    })},
      {"one pixel on a larger canvas", animatedWebPWithOnePixel({31, 17})},
  };
  if (corpusAvailable()) {
    QFile file(corpusFile(QStringLiteral("webp/anim.webp")));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    cases.push_back({"anim.webp", file.readAll()});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<QImage> expected = libwebpFrames(c.bytes);
    ASSERT_FALSE(expected.empty());
    const std::unique_ptr<ImageSource> source = ImageSource::fromData(c.bytes);
    ASSERT_TRUE(source);
    ASSERT_EQ(source->imageCount(), int(expected.size()));
    for (int i = 0; i < int(expected.size()); ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(source->createImage(i), expected[size_t(i)]);
    }
  }
}
