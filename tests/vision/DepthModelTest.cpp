/*
 * Tests the depth model from its size rules through loading to the finished map. The size and map
 * tests need no model file, while the fixture's tests write a tiny network into a temporary folder
 * and are skipped if that fails. A model is given a path and a digest, and prepare() returns a
 * future that tells whether the file was accepted. Only then does depthMap() have a network to
 * run, and predictionCount() shows whether a call ran it or reused the last result.
 */
#include "vision/DepthModel.h"
#include "TinyModels.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace velmora {
namespace {

TEST(DepthModelTest, InputAndOutputSizesFollowTheAspect) {
  struct Case {
    QSize image, input, output;
  };
  // The long side becomes 512 for the input and 640 for the output, and the short side follows the
  // aspect down to a floor of 288 and 8. For 10 × 2000 the short side would be 2.56 and 3.2, so
  // both floors apply.
  const Case cases[] = {
      {{4000, 3000}, {512, 384}, {640, 480}}, {{1920, 1080}, {512, 288}, {640, 360}},
      {{1000, 1000}, {512, 512}, {640, 640}}, {{3000, 4000}, {384, 512}, {480, 640}},
      {{10, 2000}, {288, 512}, {8, 640}},     {{500, 1}, {512, 288}, {640, 8}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(QStringLiteral("%1x%2").arg(c.image.width()).arg(c.image.height()).toStdString());
    EXPECT_EQ(DepthModel::inputSize(c.image), c.input);
    EXPECT_EQ(DepthModel::outputSize(c.image), c.output);
  }
}

TEST(DepthMapTest, ContrastRanksTheValues) {
  const DepthMap map{{0.9f, 0.1f, 0.5f}, 3, 1};
  // Full contrast replaces each value by its rank spread over 0…1: 0.1 is lowest and gives 0, 0.5
  // gives 0.5, 0.9 gives 1.
  EXPECT_EQ(map.withContrast(1).values, (std::vector<float>{1, 0, 0.5f}));
  EXPECT_EQ(map.withContrast(0), map);
  EXPECT_EQ(map.withContrast(-1), map);
  const std::vector<float> half = map.withContrast(0.5f).values;
  // Half contrast lies midway between value and rank: (0.9 + 1) / 2 = 0.95 and (0.1 + 0) / 2 =
  // 0.05.
  EXPECT_FLOAT_EQ(half[0], 0.95f);
  EXPECT_FLOAT_EQ(half[1], 0.05f);
  EXPECT_FLOAT_EQ(half[2], 0.5f);
}

TEST(DepthMapTest, GreyImageHoldsSixteenBitSamples) {
  const DepthMap map{{1.0f, 0.5f, -0.2f, std::nanf("")}, 2, 2};
  const QImage grey = map.greyImage();
  ASSERT_EQ(grey.format(), QImage::Format_Grayscale16);
  const auto sample = [&](int x, int y) {
    return reinterpret_cast<const std::uint16_t*>(grey.constScanLine(y))[x];
  };
  EXPECT_EQ(sample(0, 0), 65535);
  // 0.5 × 65535 is 32767.5, and the fraction is dropped rather than rounded up.
  EXPECT_EQ(sample(1, 0), 32767);
  EXPECT_EQ(sample(0, 1), 0);
  // Values below 0 clamp to black, but a value that is not a number becomes white.
  EXPECT_EQ(sample(1, 1), 65535);
  EXPECT_EQ(map.image({6, 4}).size(), QSize(6, 4));
  const QImage black = DepthMap{}.image({3, 3});
  ASSERT_EQ(black.size(), QSize(3, 3));
  // Rows are read through constScanLine because QImage pads them to four bytes: three samples take
  // 6 bytes but a row takes 8.
  EXPECT_EQ(reinterpret_cast<const std::uint16_t*>(black.constScanLine(2))[2], 0);
}

class DepthModelFileTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(folder_.isValid());
    file_ = testing::writeTinyModel(testing::TinyModel::depth, folder_.path());
    if (!file_)
      GTEST_SKIP() << "python3 with onnx is not installed";
  }

  QTemporaryDir folder_;
  std::optional<ModelFile> file_;
};

TEST_F(DepthModelFileTest, WithoutAModelNothingIsReady) {
  DepthModel none(std::nullopt);
  EXPECT_FALSE(none.prepare().result());
  EXPECT_FALSE(none.depthMap(QImage(40, 30, QImage::Format_RGBA8888_Premultiplied)));
  // The digest is the right one, so it is the absent file alone that makes prepare() fail.
  DepthModel missing(ModelFile{folder_.path() + QStringLiteral("/absent.onnx"), file_->sha256});
  EXPECT_FALSE(missing.prepare().result());
  EXPECT_FALSE(missing.isLoaded());
}

TEST_F(DepthModelFileTest, AChangedFileIsRefusedAndTheNextCallTriesAgain) {
  DepthModel model(*file_);
  QFile file(file_->path);
  ASSERT_TRUE(file.open(QIODevice::ReadWrite));
  QByteArray bytes = file.readAll();
  const QByteArray original = bytes;
  // Flipping one bit keeps the file's size, so only a check of the contents can notice it.
  bytes[bytes.size() - 1] = char(bytes[bytes.size() - 1] ^ 1);
  ASSERT_TRUE(file.seek(0));
  file.write(bytes);
  // The model opens the path by itself, so the changed bytes must leave QFile's buffer before
  // prepare() reads them.
  file.flush();
  EXPECT_FALSE(model.prepare().result());
  EXPECT_FALSE(model.isLoaded());
  ASSERT_TRUE(file.seek(0));
  file.write(original);
  file.close();
  EXPECT_TRUE(model.prepare().result());
  EXPECT_TRUE(model.isLoaded());
  // Loaded stays loaded.
  EXPECT_TRUE(model.prepare().result());
}

TEST_F(DepthModelFileTest, ConcurrentCallersShareOneLoad) {
  DepthModel model(*file_);
  QFuture<bool> first = model.prepare();
  // Asked for before the first result is awaited, so this call may arrive while the load is still
  // running.
  QFuture<bool> second = model.prepare();
  EXPECT_TRUE(first.result());
  EXPECT_TRUE(second.result());
}

TEST_F(DepthModelFileTest, EstimatesAtTheOutputSizeOnceForTheSameImage) {
  DepthModel model(*file_);
  ASSERT_TRUE(model.prepare().result());
  // Bright on the left, dark on the right: the luminance network makes the
  // left nearer.
  QImage image(400, 300, QImage::Format_RGBA8888_Premultiplied);
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) {
      // Integer ramp from 255 at x 0 to 0 at x 399; x 200 gives 255 − 127 = 128.
      const int v = 255 - x * 255 / 399;
      image.setPixelColor(x, y, QColor(v, v, v));
    }
  const std::optional<DepthMap> map = model.depthMap(image);
  ASSERT_TRUE(map);
  EXPECT_EQ(map->width, 640);
  EXPECT_EQ(map->height, 480);
  ASSERT_EQ(map->values.size(), std::size_t(640 * 480));
  // The values are stored row by row, so this is column 5 of the middle row.
  EXPECT_GT(map->values[240 * 640 + 5], 0.95f);
  EXPECT_LT(map->values[240 * 640 + 634], 0.05f);
  EXPECT_NEAR(map->values[240 * 640 + 320], 0.5f, 0.05f);
  EXPECT_EQ(model.predictionCount(), 1u);
  EXPECT_TRUE(model.depthMap(image));
  EXPECT_EQ(model.predictionCount(), 1u);
  // copy() makes a new image with equal pixels, and that is predicted afresh: the reuse does not
  // compare contents.
  EXPECT_TRUE(model.depthMap(image.copy()));
  EXPECT_EQ(model.predictionCount(), 2u);
}

TEST_F(DepthModelFileTest, AFlatOutputGivesNoMap) {
  const std::optional<ModelFile> flat =
      testing::writeTinyModel(testing::TinyModel::flatDepth, folder_.path());
  ASSERT_TRUE(flat);
  DepthModel model(*flat);
  ASSERT_TRUE(model.prepare().result());
  QImage image(64, 48, QImage::Format_RGBA8888_Premultiplied);
  image.fill(Qt::gray);
  // One white pixel keeps the picture itself from being flat, so the missing map comes from the
  // network's output. The prediction is still counted.
  image.setPixelColor(3, 3, Qt::white);
  EXPECT_FALSE(model.depthMap(image));
  EXPECT_EQ(model.predictionCount(), 1u);
}

} // namespace
} // namespace velmora
