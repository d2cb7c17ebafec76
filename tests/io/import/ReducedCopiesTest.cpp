#include "io/import/ReducedCopies.h"

#include "io/CorpusFiles.h"
#include "io/DecodeTestFiles.h"
#include "io/import/ImageImportError.h"
#include "io/import/ImageImporter.h"
#include "io/import/ImageSource.h"
#include "io/import/ThumbnailScaling.h"
#include "render/composite/DownsampleCache.h"

#include <QFile>

#include <gtest/gtest.h>

#include <cstring>

using namespace velmora;

namespace {

/// Whether two bitmaps hold the same format, size and pixels (rows may be
/// laid out apart differently).
bool samePixels(const QImage& a, const QImage& b) {
  if (a.format() != b.format() || a.size() != b.size())
    return false;
  const std::size_t rowBytes = std::size_t(a.width()) * std::size_t(a.depth() / 8);
  for (int y = 0; y < a.height(); ++y)
    if (std::memcmp(a.constScanLine(y), b.constScanLine(y), rowBytes) != 0)
      return false;
  return true;
}

QByteArray fileBytes(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class ReducedCopiesTest : public ::testing::Test {
protected:
  void SetUp() override {
    if (!corpusAvailable())
      GTEST_SKIP() << "no corpus at " << corpusDir().toStdString();
  }
};

} // namespace

// Made while the file decodes (or, for CMYK and embedded profiles, once
// its colour is converted), the thumbnail and each halving are bit for bit
// what scaledThumbnail and DownsampleCache::halve make of the decoded
// picture, which itself is the same as without them.
TEST_F(ReducedCopiesTest, EqualTheThumbnailAndHalvingsMadeAfterwards) {
  const char* files[] = {
      "jpeg/testorig.jpg",
      "jpeg/progressive_cat.jpg",
      "jpeg/testimgari.jpg",
      "jpeg/hopper_gray.jpg",
      "jpeg/peacock.s2x1-422.jpeg",
      "jpeg/pil_sample_cmyk.jpg",
      "icc/Canon_EOS_7D_AdobeRGB.jpg",
      "icc/P3-sRGB-color-bars.jpg",
      "jpeg/orientation/Landscape_1.jpg",
  };
  for (const char* file : files) {
    SCOPED_TRACE(file);
    const QByteArray bytes = fileBytes(corpusFile(QString::fromLatin1(file)));
    ASSERT_FALSE(bytes.isEmpty());
    const QImage plain = ImageSource::fromData(bytes)->createImage(0);
    ASSERT_FALSE(plain.isNull());
    const QSize thumbnailSize(std::max(1, plain.width() / 5), std::max(1, plain.height() / 7));
    ReducedCopies copies(plain.width(), plain.height(), thumbnailSize, 3);
    const QImage followed = ImageSource::fromData(bytes)->createImage(0, &copies);
    EXPECT_TRUE(samePixels(followed, plain));
    ASSERT_TRUE(copies.complete());
    EXPECT_TRUE(samePixels(copies.thumbnail(), scaledThumbnail(plain, thumbnailSize)));
    const std::vector<QImage> levels = copies.levels();
    ASSERT_EQ(levels.size(), 3u);
    PixelImage halved(plain);
    for (std::size_t level = 0; level < levels.size(); ++level) {
      SCOPED_TRACE(level + 1);
      halved = *DownsampleCache::halve(halved);
      EXPECT_TRUE(samePixels(levels[level], halved.image()));
    }
  }
}

// A file that ends part-way is refused as before, and the follower is
// left incomplete instead of waiting for rows that never come.
TEST_F(ReducedCopiesTest, ADamagedFileIsRefusedAndLeavesThemIncomplete) {
  const QByteArray bytes = fileBytes(corpusFile(QStringLiteral("jpeg/truncated_jpeg.jpg")));
  ReducedCopies copies(100, 100, QSize(10, 10), 2);
  EXPECT_THROW(ImageSource::fromData(bytes)->createImage(0, &copies), ImageImportError);
  EXPECT_FALSE(copies.complete());
}

// Importing an upright JPEG large enough to be drawn reduced, to be shown,
// leaves its halvings in the downsample cache and gives the usual
// thumbnail; a turned one, or one imported for another use, is halved when
// drawn.
TEST_F(ReducedCopiesTest, AnImportedUprightJPEGHasItsHalvingsHeld) {
  struct Case {
    const char* file;
    bool halvesForDrawing;
    int heldLevels;
  };
  const Case cases[] = {{"jpeg/orientation/Landscape_1.jpg", true, 1},
                        {"jpeg/orientation/Landscape_1.jpg", false, 0},
                        {"jpeg/orientation/Landscape_6.jpg", true, 0}};
  EXPECT_EQ(ReducedCopies::levelsWorthMaking(1800, 1200), 1);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.file) + (c.halvesForDrawing ? ", to be shown" : ""));
    const ImportedImage asset = ImageImporter::shared()
                                    .decodeImage(corpusFile(QString::fromLatin1(c.file)), false,
                                                 generousBudget, c.halvesForDrawing)
                                    .asset;
    const QImage& picture = asset.image.image();
    const int longer = std::max(picture.width(), picture.height());
    const QSize thumbnailSize((picture.width() * 96 + longer - 1) / longer,
                              (picture.height() * 96 + longer - 1) / longer);
    EXPECT_TRUE(samePixels(asset.thumbnail.image(), scaledThumbnail(picture, thumbnailSize)));
    EXPECT_EQ(DownsampleCache::shared().cachedLevels(asset.image), c.heldLevels);
    const DownsampleCache::Reduced reduced = DownsampleCache::shared().imageAtLevel(asset.image, 1);
    EXPECT_TRUE(samePixels(reduced.image.image(), DownsampleCache::halve(asset.image)->image()));
  }
}
