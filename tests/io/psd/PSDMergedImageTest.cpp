// The merged image of Photoshop files without layer records, decoded for the
// flat import, and damaged, oversized and padded files refused or read
// without reading past their end or allocating for what is not there.
#include "io/import/ImageImportError.h"
#include "io/import/ImageImporter.h"
#include "io/psd/PSDError.h"
#include "io/psd/PSDReader.h"
#include "support/PSDTestFile.h"
#include "support/PeakResidentGrowth.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace velmora;
using namespace velmora::testing;

namespace {

/// A 2 × 2 RGB file without layer records whose raw merged image holds red,
/// green, blue and white pixels.
PSDTestFile flatFile() {
  PSDTestFile file;
  file.width = 2;
  file.height = 2;
  file.hasLayers = false;
  file.imageData = QByteArray("\xff\x00\x00\xff"
                              "\x00\xff\x00\xff"
                              "\x00\x00\xff\xff",
                              12);
  return file;
}

struct Files {
  QTemporaryDir dir;
  QString write(const QString& name, const QByteArray& bytes) {
    const QString path = dir.filePath(name);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    return path;
  }
};

/// What decoding gave: "ok", or the error's case.
std::string outcome(const QString& path, std::int64_t budget = 1'000'000) {
  try {
    ImageImporter::shared().decodeImage(path, true, budget);
    return "ok";
  } catch (const ImageImportError& error) {
    switch (error.errorCase()) {
    case ImageImportError::Case::unreadable:
      return "unreadable";
    case ImageImportError::Case::tooLarge:
      return "tooLarge";
    case ImageImportError::Case::unsupported:
      return "unsupported";
    default:
      return "other";
    }
  } catch (...) {
    return "unexpected";
  }
}

} // namespace

TEST(PSDMergedImageTest, FlatFilesDecodeTheirMergedImage) {
  Files files;
  const QString raw = files.write("flat.psd", flatFile().bytes());
  const ImportedImage asset = ImageImporter::shared().decodeImage(raw, true, 1000).asset;
  const QImage image = asset.image.image();
  ASSERT_EQ(image.size(), QSize(2, 2));
  EXPECT_EQ(image.pixel(0, 0), qRgb(255, 0, 0));
  EXPECT_EQ(image.pixel(1, 0), qRgb(0, 255, 0));
  EXPECT_EQ(image.pixel(0, 1), qRgb(0, 0, 255));
  EXPECT_EQ(image.pixel(1, 1), qRgb(255, 255, 255));
  EXPECT_EQ(asset.name, "flat");

  // PackBits (PSD and PSB): the builder's white merged image.
  for (const int version : {1, 2}) {
    SCOPED_TRACE(version);
    PSDTestFile packed;
    packed.version = version;
    packed.width = 300;
    packed.height = 3;
    packed.hasLayers = false;
    const QString path = files.write("packed.psd", packed.bytes());
    const QImage white = ImageImporter::shared().decodeImage(path, true, 1000).asset.image.image();
    ASSERT_EQ(white.size(), QSize(300, 3));
    EXPECT_EQ(white.pixel(299, 2), qRgb(255, 255, 255));
  }

  // Without allowsPhotoshop the still-image decoder refuses the type.
  EXPECT_THROW(ImageImporter::shared().decodeImage(raw, false, 1000), ImageImportError);
}

TEST(PSDMergedImageTest, DamagedOversizedAndPaddedFiles) {
  Files files;
  const QByteArray whole = flatFile().bytes();
  // Cut anywhere: refused, never read past the end.
  for (qsizetype size = 1; size < whole.size(); ++size) {
    const std::string got = outcome(files.write("cut.psd", whole.first(size)));
    EXPECT_TRUE(got == "unreadable") << size << ": " << got;
  }
  // Junk after the merged image: read as usual.
  EXPECT_EQ(outcome(files.write("junk.psd", whole + QByteArray(1000, '\x5a'))), "ok");

  // A header claiming 30,000 × 30,000 pixels: refused by the budget before
  // any plane is allocated; with the budget allowing it, refused because
  // the planes are not there, again before anything is allocated.
  PSDTestFile huge = flatFile();
  huge.width = 30000;
  huge.height = 30000;
  const QString hugePath = files.write("huge.psd", huge.bytes());
  EXPECT_EQ(outcome(hugePath), "tooLarge");
  const PeakResidentGrowth growth;
  EXPECT_EQ(outcome(hugePath, 1'000'000'000), "unreadable");
  PSDTestFile hugePacked = huge;
  hugePacked.imageData.reset();
  hugePacked.height = 1; // the builder writes every row; one keeps the file small
  hugePacked.width = 30000;
  QByteArray packedBytes = hugePacked.bytes();
  // Claim 30,000 rows while only one row's table and data are there.
  packedBytes[16] = char(0x75);
  packedBytes[17] = char(0x30);
  EXPECT_EQ(outcome(files.write("packed-huge.psd", packedBytes), 1'000'000'000), "unreadable");
  EXPECT_LT(growth.bytes(), 64 << 20);
}

TEST(PSDMergedImageTest, LayeredFilesWithTextAndShapesSurviveEveryCut) {
  PSDTestFile file;
  file.width = 20;
  file.height = 10;
  PSDTestLayer shape;
  shape.name = "Shape";
  QByteArray vogk = QByteArray("keyOriginType") + "long";
  putBE32(vogk, 1);
  shape.blocks.push_back({"vogk", vogk});
  shape.blocks.push_back({"SoCo", QByteArray("Rd  doub") + QByteArray(8, '\0')});
  PSDTestLayer text;
  text.name = "Text";
  QByteArray tysh;
  putBE16(tysh, 1);
  tysh += QByteArray(48, '\0');
  text.blocks.push_back({"TySh", tysh});
  file.layers = {shape, text};
  const QByteArray whole = file.bytes();
  for (qsizetype size = 0; size <= whole.size(); ++size) {
    try {
      const PSDDocument document = PSDReader::read(whole.first(size), 1'000'000);
      EXPECT_LE(document.layers.size(), 2u);
    } catch (const PSDError&) {
    } catch (const ImageImportError&) {
    }
  }
  const PSDDocument read = PSDReader::read(whole, 1'000'000);
  ASSERT_EQ(read.layers.size(), 2u);
  EXPECT_FALSE(read.layers[0].shape) << "no box: no live shape";
  EXPECT_FALSE(read.layers[1].text) << "a scale of 0: no live text";
}
