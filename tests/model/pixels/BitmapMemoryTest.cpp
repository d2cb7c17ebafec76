#include "model/pixels/BitmapMemory.h"

#include "model/export/ExportError.h"

#include <gtest/gtest.h>

#include <cstring>

namespace velmora {
namespace {

struct BitmapCase {
  const char* name;
  QSize size;
  QImage::Format format;
};

// Small bitmaps and ones large enough for huge-page memory, in every depth the
// engine uses, with widths whose rows need padding.
const BitmapCase bitmapCases[] = {
    {"small RGBA8", {7, 5}, QImage::Format_RGBA8888_Premultiplied},
    {"large RGBA8", {2049, 1500}, QImage::Format_RGBA8888_Premultiplied},
    {"large straight RGBA8", {3000, 1000}, QImage::Format_RGBA8888},
    {"large RGBA16", {1501, 1000}, QImage::Format_RGBA64_Premultiplied},
    {"large float", {1001, 600}, QImage::Format_RGBA32FPx4_Premultiplied},
    {"large grey, odd width", {4099, 3001}, QImage::Format_Grayscale8},
    {"large RGB888, padded rows", {3333, 1001}, QImage::Format_RGB888},
    {"large ARGB32", {2048, 2048}, QImage::Format_ARGB32_Premultiplied},
};

TEST(BitmapMemoryTest, MakesBitmapsLaidOutAsQtLaysThemOut) {
  for (const BitmapCase& c : bitmapCases) {
    SCOPED_TRACE(c.name);
    QImage bitmap = makeBitmap(c.size, c.format);
    const QImage reference(c.size, c.format);
    EXPECT_EQ(bitmap.size(), c.size);
    EXPECT_EQ(bitmap.format(), c.format);
    EXPECT_EQ(bitmap.bytesPerLine(), reference.bytesPerLine());
    EXPECT_EQ(bitmap.sizeInBytes(), reference.sizeInBytes());

    // Every byte is writable, and a copy is the bitmap's own once written.
    std::uint8_t* pixels = writablePixels(bitmap);
    std::memset(pixels, 0x5A, size_t(bitmap.sizeInBytes()));
    QImage copy = bitmap;
    writablePixels(copy)[0] = 0x11;
    EXPECT_EQ(bitmap.constBits()[0], 0x5A);
    EXPECT_EQ(copy.constBits()[0], 0x11);
    EXPECT_EQ(copy.constBits()[copy.sizeInBytes() - 1], 0x5A);

    // Writing keeps the pixels where they are: no hidden copy per access.
    EXPECT_EQ(writablePixels(bitmap), pixels);
    const QImage::Format other =
        c.format == QImage::Format_RGBA8888_Premultiplied ? QImage::Format_RGBA8888 : c.format;
    EXPECT_TRUE(bitmap.reinterpretAsFormat(other));
    EXPECT_EQ(writablePixels(bitmap), pixels);
  }
}

TEST(BitmapMemoryTest, RefusesSizesThatCannotBeMade) {
  EXPECT_THROW(makeBitmap(QSize(0, 10), QImage::Format_RGBA8888), ExportError);
  EXPECT_THROW(makeBitmap(QSize(-3, 10), QImage::Format_RGBA8888), ExportError);
  EXPECT_THROW(makeBitmap(QSize(10, 10), QImage::Format_Invalid), ExportError);
}

} // namespace
} // namespace velmora
