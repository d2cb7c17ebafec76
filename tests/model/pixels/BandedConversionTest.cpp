#include "model/pixels/BandedConversion.h"

#include <QColorSpace>
#include <QSemaphore>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <cstring>

using namespace velmora;

namespace {

/// A w × h picture in `format` whose pixels all differ: colour ramps, and an
/// alpha ramp through transparent and opaque.
QImage rampImage(int w, int h, QImage::Format format) {
  QImage wide(w, h, QImage::Format_RGBA64);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const unsigned i = unsigned(y * w + x);
      wide.setPixelColor(x, y,
                         QColor::fromRgba64(quint16(i * 4099u), quint16(unsigned(x) * 9001u),
                                            quint16(unsigned(y) * 30011u), quint16(i * 7919u)));
    }
  return wide.convertToFormat(format);
}

/// Whether the visible pixels of `a` and `b` are the same bytes.
bool samePixels(const QImage& a, const QImage& b) {
  if (a.size() != b.size() || a.format() != b.format())
    return false;
  const std::size_t bytes = std::size_t(a.width()) * std::size_t(a.depth()) / 8;
  for (int y = 0; y < a.height(); ++y)
    if (std::memcmp(a.constScanLine(y), b.constScanLine(y), bytes) != 0)
      return false;
  return true;
}

} // namespace

TEST(BandedConversionTest, MatchesQtsConversionBitForBit) {
  // The conversions the workers make, from the formats they meet.
  struct Case {
    const char* name;
    QImage::Format from;
    QImage::Format to;
  };
  const Case cases[] = {
      {"painted to 8-bit", QImage::Format_ARGB32_Premultiplied,
       QImage::Format_RGBA8888_Premultiplied},
      {"straight 8-bit to premultiplied", QImage::Format_RGBA8888,
       QImage::Format_RGBA8888_Premultiplied},
      {"16-bit to 8-bit", QImage::Format_RGBA64_Premultiplied,
       QImage::Format_RGBA8888_Premultiplied},
      {"half float to 8-bit", QImage::Format_RGBA16FPx4_Premultiplied,
       QImage::Format_RGBA8888_Premultiplied},
      {"palette to 8-bit", QImage::Format_Indexed8, QImage::Format_RGBA8888_Premultiplied},
      {"8-bit to 16-bit", QImage::Format_RGBA8888_Premultiplied,
       QImage::Format_RGBA64_Premultiplied},
      {"float to half float", QImage::Format_RGBA32FPx4_Premultiplied,
       QImage::Format_RGBA16FPx4_Premultiplied},
      {"8-bit to grey", QImage::Format_RGBA8888_Premultiplied, QImage::Format_Grayscale8},
      {"painted to grey", QImage::Format_ARGB32, QImage::Format_Grayscale8},
      {"alpha to grey", QImage::Format_Alpha8, QImage::Format_Grayscale8},
      {"16-bit grey to grey", QImage::Format_Grayscale16, QImage::Format_Grayscale8},
      {"1-bit to grey", QImage::Format_Mono, QImage::Format_Grayscale8},
  };
  // Bands of one row, of two rows and a short last band, and one of many.
  const qsizetype bandSizes[] = {7, 14, 30};
  for (const Case& c : cases) {
    for (const QColorSpace& space : {QColorSpace(), QColorSpace(QColorSpace::DisplayP3)}) {
      SCOPED_TRACE(std::string(c.name) + (space.isValid() ? " in Display P3" : ""));
      QImage source = rampImage(7, 9, c.from);
      source.setColorSpace(space);
      source.setDotsPerMeterX(2835);
      source.setOffset(QPoint(3, -2));
      source.setText(QStringLiteral("Title"), QStringLiteral("ramp"));
      const QImage expected = source.convertToFormat(c.to);
      for (qsizetype band : bandSizes) {
        SCOPED_TRACE(band);
        const QImage banded = convertedInBands(source, c.to, band);
        EXPECT_TRUE(samePixels(banded, expected));
        EXPECT_EQ(banded.colorSpace(), expected.colorSpace());
        EXPECT_EQ(banded.dotsPerMeterX(), expected.dotsPerMeterX());
        EXPECT_EQ(banded.offset(), expected.offset());
        EXPECT_EQ(banded.text(QStringLiteral("Title")), QStringLiteral("ramp"));
      }
    }
  }
  const QImage same = rampImage(7, 9, QImage::Format_Grayscale8);
  EXPECT_EQ(convertedInBands(same, QImage::Format_Grayscale8, 7).constBits(), same.constBits())
      << "an image in the format asked is given back as it is";
  EXPECT_TRUE(convertedInBands(QImage(), QImage::Format_Grayscale8).isNull());
}

TEST(BandedConversionTest, AWorkersLargeConversionLeavesQtsGlobalPoolAlone) {
  // Conversions that Qt, asked directly, splits over its global pool.
  struct Case {
    const char* name;
    QImage::Format from;
    QImage::Format to;
  };
  const Case cases[] = {
      {"straight 8-bit to premultiplied", QImage::Format_RGBA8888,
       QImage::Format_RGBA8888_Premultiplied},
      {"float to half float", QImage::Format_RGBA32FPx4_Premultiplied,
       QImage::Format_RGBA16FPx4_Premultiplied},
      {"8-bit to grey", QImage::Format_RGBA8888_Premultiplied, QImage::Format_Grayscale8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // 1,024 × 512 pixels, four times what Qt converts in one piece.
    const QImage source = rampImage(1024, 512, c.from);
    // Every thread of Qt's global pool is held until the conversion ends. A
    // conversion that gave Qt's pool a part would wait for a holder to let go,
    // which never happens: the test runner names a test that stalls.
    QThreadPool& global = *QThreadPool::globalInstance();
    const int threads = global.maxThreadCount();
    QSemaphore holding, release;
    for (int i = 0; i < threads; ++i)
      global.start([&] {
        holding.release();
        release.acquire();
      });
    holding.acquire(threads);

    QImage banded;
    QThreadPool worker;
    worker.start([&] { banded = convertedInBands(source, c.to); });
    worker.waitForDone();
    release.release(threads);
    global.waitForDone();
    EXPECT_TRUE(samePixels(banded, source.convertToFormat(c.to)));
  }
}
