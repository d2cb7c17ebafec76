// TIFF strips and tiles that name the same bytes: a byte decoded for many
// blocks holds data once, so a small file cannot pass for a huge picture by
// naming one block's data again and again; a picture no larger than an
// ordinary photo that stores one blank block for many still opens.
#include "io/TIFFTestFile.h"
#include "io/import/ImageImportError.h"
#include "io/import/ImageSource.h"
#include "support/LyingHeaderFiles.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>

using namespace velmora;
using namespace velmora::testing;

namespace {

/// The picture a file decodes to, or the message of its refusal.
struct Decoded {
  std::optional<QSize> size;
  QString error;
  /// Whether every pixel is opaque black.
  bool black = false;
};

Decoded decode(const QByteArray& bytes) {
  Decoded decoded;
  try {
    const QImage image = ImageSource::fromData(bytes)->createImage(0);
    decoded.size = image.size();
    QByteArray blackRow;
    for (int x = 0; x < image.width(); ++x)
      blackRow.append("\0\0\0\xFF", 4);
    decoded.black = image.format() == QImage::Format_RGBA8888_Premultiplied;
    for (int y = 0; y < image.height() && decoded.black; ++y)
      decoded.black = std::memcmp(image.constScanLine(y), blackRow.constData(),
                                  std::size_t(blackRow.size())) == 0;
  } catch (const ImageImportError& error) {
    decoded.error = error.message();
  }
  return decoded;
}

} // namespace

TEST(TIFFSharedBlocksTest, BlocksThatShareTheirBytesAreChargedThemOnce) {
  const QString declaresMore = ImageImportError::declaresMoreThanHeld().message();
  struct Case {
    const char* name;
    SharedBlockTIFF layout;
    /// The picture's size, or none when the file is refused.
    std::optional<QSize> size;
  } cases[] = {
      // 96 MP from a few hundred bytes of deflated zeros named 2,000 times.
      {"deflated strips", {{12000, 8000}, 3, 8, true, {}, 4}, std::nullopt},
      {"deflated tiles", {{12000, 8000}, 3, 8, true, {256, 256}}, std::nullopt},
      // Uncompressed data expands not at all, but may be named many times.
      {"uncompressed strips", {{21000, 3000}, 3, 8, false, {}, 1}, std::nullopt},
      {"uncompressed bilevel strips", {{16000, 7600}, 1, 1, false, {}, 4}, std::nullopt},
      // A picture no larger than an ordinary photo whose blank blocks are
      // stored once opens, whole.
      {"an ordinary photo's blank strips", {{4000, 3000}, 3, 8, true, {}, 1}, QSize(4000, 3000)},
      {"an ordinary photo's blank tiles",
       {{4000, 3000}, 3, 8, true, {256, 256}},
       QSize(4000, 3000)},
      {"an ordinary photo's uncompressed grey strips",
       {{3000, 2000}, 1, 8, false, {}, 2},
       QSize(3000, 2000)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Decoded decoded = decode(tiffOfSharedBlocks(c.layout));
    EXPECT_EQ(decoded.size, c.size);
    if (c.size)
      EXPECT_TRUE(decoded.black);
    else
      EXPECT_EQ(decoded.error, declaresMore);
  }
}

TEST(TIFFSharedBlocksTest, OnlyAPictureLargerThanAPhotoIsSaidToDeclareMoreThanItsDataHolds) {
  // One uncompressed strip of 64 bytes, whatever the picture declares.
  const Decoded photo = decode(tiffFile(4000, 3000, 8, 64));
  EXPECT_EQ(photo.size, std::nullopt);
  EXPECT_EQ(photo.error, ImageImportError::unreadable().message());
  const Decoded huge = decode(tiffFile(20000, 20000, 8, 64));
  EXPECT_EQ(huge.size, std::nullopt);
  EXPECT_EQ(huge.error, ImageImportError::declaresMoreThanHeld().message());
}

/// Not a check: writes the full-size files whose costs the Release open tool
/// measures into the folder VELMORA_WRITE_HOSTILE_DIR names, when it is set.
TEST(TIFFSharedBlocksTest, WritesTheFullSizeFilesWhenAsked) {
  const char* folder = std::getenv("VELMORA_WRITE_HOSTILE_DIR");
  if (!folder || !*folder)
    GTEST_SKIP() << "VELMORA_WRITE_HOSTILE_DIR is not set";
  struct File {
    const char* name;
    SharedBlockTIFF layout;
  } files[] = {
      // 26,666 strips of one row naming one 110-byte deflate stream.
      {"tiff-shared-deflate-strips.tif", {{30000, 26666}, 3, 8, true, {}, 1}},
      // 12,390 tiles of 256² naming one deflate stream.
      {"tiff-shared-deflate-tiles.tif", {{30000, 26666}, 3, 8, true, {256, 256}, 1, 1}},
      // 26,666 strips of one row naming one stored row of 63,000 bytes.
      {"tiff-shared-uncompressed-strips.tif", {{21000, 26666}, 3, 8, false, {}, 1}},
  };
  const QDir dir(QString::fromLocal8Bit(folder));
  ASSERT_TRUE(dir.mkpath(QStringLiteral(".")));
  for (const File& f : files) {
    SCOPED_TRACE(f.name);
    const QByteArray bytes = tiffOfSharedBlocks(f.layout);
    QFile file(dir.filePath(QString::fromLatin1(f.name)));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(bytes), bytes.size());
    std::printf("%s: %lld bytes\n", f.name, static_cast<long long>(bytes.size()));
  }
}
