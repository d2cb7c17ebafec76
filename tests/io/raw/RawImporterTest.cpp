/*
 * Tests raw development against arithmetic worked out in the tests themselves. White balance and
 * tone table functions are checked directly; the rest write small synthetic DNG files into a
 * temporary folder and read them back through RawImporter and RawFilter. Expected pixels come from
 * a linear light value passed through the sRGB curve and compared as 16-bit codes. Several tests
 * use the one shared queue, whose calls return futures and whose preview cache outlives a test, so
 * tests that depend on the cache or fill it with previews clear it.
 */
#include "io/raw/RawImporter.h"
#include "io/import/ImageImportError.h"
#include "io/raw/RawFilter.h"
#include "io/raw/RawWhiteBalance.h"

#include "support/DNGTestFile.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

using namespace velmora;

namespace {

// Reads the flat array row by row: index r * 3 + c puts element 5 at row 1, column 2. Each row
// holds one camera channel's response to X, Y and Z.
CameraColorMatrix matrixOf(const std::array<float, 9>& m) {
  CameraColorMatrix matrix;
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c)
      matrix.xyzToCamera[r][c] = m[r * 3 + c];
  return matrix;
}

/// A camera whose channels mix XYZ unlike sRGB (rows of a typical sensor).
const std::array<float, 9> sensorMatrix = {0.6722f, -0.0635f, -0.0963f, -0.4287f, 1.2460f,
                                           0.2028f, -0.0908f, 0.2162f,  0.5668f};

// Turns linear light into the 16-bit sRGB code expected in an image or table. Input is clamped
// first, so 6.4 gives 65535 just as 1.0 does; 0.4 gives about 43,590.
int encoded(double linear) {
  const double x = std::clamp(linear, 0.0, 1.0);
  const double v = x <= 0.0031308 ? 12.92 * x : 1.055 * std::pow(x, 1 / 2.4) - 0.055;
  return int(std::lround(v * 65535));
}

// Owns the temporary folder, which is deleted with this object, so it must stay in scope for as
// long as a test uses the paths.
struct RawFiles {
  QTemporaryDir dir;
  QString path(const QString& name) const { return dir.filePath(name); }
  // A failed write is recorded as a test failure but does not stop the test; the path is returned
  // either way.
  QString write(const QString& name, const DNGTestFile& dng) const {
    const QString p = path(name);
    EXPECT_TRUE(dng.write(p));
    return p;
  }
};

/// Every pixel of `image` (RGBA64) is (r, g, b, 65535) within `tolerance`.
void expectFlat(const QImage& image, int r, int g, int b, int tolerance) {
  // The format is checked first because the loop reads four 16-bit values per pixel. A failed
  // ASSERT returns from this helper only, and the calling test carries on. With alpha at 65535,
  // premultiplied colours equal the plain ones.
  ASSERT_EQ(image.format(), QImage::Format_RGBA64_Premultiplied);
  for (int y = 0; y < image.height(); ++y) {
    const auto* row = reinterpret_cast<const std::uint16_t*>(image.constScanLine(y));
    for (int x = 0; x < image.width(); ++x) {
      SCOPED_TRACE(::testing::Message() << "pixel " << x << "," << y);
      ASSERT_NEAR(row[4 * x], r, tolerance);
      ASSERT_NEAR(row[4 * x + 1], g, tolerance);
      ASSERT_NEAR(row[4 * x + 2], b, tolerance);
      ASSERT_EQ(row[4 * x + 3], 65535);
    }
  }
}

} // namespace

TEST(RawWhiteBalanceTest, MultipliersAndNeutralsRoundTrip) {
  struct Case {
    double temperature, tint;
  } cases[] = {{2800, 0}, {5000, 20}, {6500, -30}, {9000, 10}, {14000, 0}};
  for (const auto& matrix : {matrixOf(DNGTestFile::linearSRGBCamera()), matrixOf(sensorMatrix)})
    for (const Case& c : cases) {
      SCOPED_TRACE(::testing::Message() << c.temperature << " K, tint " << c.tint);
      const auto multipliers = whiteBalanceMultipliers({c.temperature, c.tint}, matrix);
      ASSERT_TRUE(multipliers);
      EXPECT_FLOAT_EQ((*multipliers)[1], 1.0f);
      // Multipliers and neutral are reciprocals: a channel that records white at 0.5 is multiplied
      // by 2. Inverting the multipliers must therefore lead back to the same temperature, within
      // 0.1 percent (2.8 K at 2,800 K), and tint.
      const auto back = whiteBalanceForNeutral(
          {1 / (*multipliers)[0], 1 / (*multipliers)[1], 1 / (*multipliers)[2]}, matrix);
      ASSERT_TRUE(back);
      EXPECT_NEAR(back->temperature, c.temperature, c.temperature * 1e-3);
      EXPECT_NEAR(back->tint, c.tint, 0.2);
    }
}

TEST(RawWhiteBalanceTest, DaylightWhiteOfAnSRGBCameraIsD65) {
  // D65 lies 0.0032 above the locus at about 6,500 K: a tint of about +10.
  const auto balance = whiteBalanceForNeutral({1, 1, 1}, matrixOf(DNGTestFile::linearSRGBCamera()));
  ASSERT_TRUE(balance);
  EXPECT_NEAR(balance->temperature, 6504, 30);
  EXPECT_NEAR(balance->tint, 9.6, 1.5);
}

TEST(RawWhiteBalanceTest, WarmerTemperatureTakesRedAwayAndPositiveTintTakesGreen) {
  const auto matrix = matrixOf(DNGTestFile::linearSRGBCamera());
  const auto cool = *whiteBalanceMultipliers({4000, 0}, matrix);
  const auto warm = *whiteBalanceMultipliers({8000, 0}, matrix);
  // A white assumed redder (lower temperature) is balanced by less red.
  EXPECT_LT(cool[0], warm[0]);
  // Blue moves against red: a white assumed bluer needs less blue to become neutral.
  EXPECT_GT(cool[2], warm[2]);
  const auto magenta = *whiteBalanceMultipliers({5000, 50}, matrix);
  const auto neutral = *whiteBalanceMultipliers({5000, 0}, matrix);
  // Green stays 1: the other channels rise against it.
  EXPECT_GT(magenta[0], neutral[0]);
  EXPECT_GT(magenta[2], neutral[2]);
}

TEST(RawWhiteBalanceTest, UnusableMatricesGiveNone) {
  CameraColorMatrix zero;
  EXPECT_FALSE(whiteBalanceMultipliers({5000, 0}, zero));
  EXPECT_FALSE(whiteBalanceForNeutral({1, 1, 1}, zero));
  // Negating the third row leaves the matrix invertible but makes that channel's response to white
  // negative, so a check for a singular matrix alone would not reject it.
  CameraColorMatrix negative = matrixOf(DNGTestFile::linearSRGBCamera());
  for (auto& v : negative.xyzToCamera[2])
    v = -v;
  EXPECT_FALSE(whiteBalanceMultipliers({5000, 0}, negative));
}

// The expected curve multiplies the input by the gain, then blends x with 2x / (1 + x) by the
// boost. Input 16384 is about 0.25: full boost gives 0.5 / 1.25 = 0.4 and half boost 0.325. Gain 8
// takes it to about 2, which clips to 1. The curve keeps 0 and 1 in place.
TEST(RawToneTableTest, BoostGainAndClipping) {
  struct Case {
    double gain, boost;
    int input;
    double linear;
  } cases[] = {
      {1, 0, 16384, 16384 / 65535.0},
      {1, 1, 16384, 2 * (16384 / 65535.0) / (1 + 16384 / 65535.0)},
      {1, 0.5, 16384,
       0.5 * (16384 / 65535.0) + 0.5 * 2 * (16384 / 65535.0) / (1 + 16384 / 65535.0)},
      {2, 0, 16384, 2 * 16384 / 65535.0},
      {8, 1, 16384, 1},
      {1, 0, 0, 0},
      {1, 1, 65535, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "gain " << c.gain << " boost " << c.boost);
    const auto table = makeRawToneTable(c.gain, c.boost);
    EXPECT_NEAR(table[std::size_t(c.input)], encoded(c.linear), 1);
  }
}

TEST(RawImporterTest, DevelopsAFlatBayerFieldToItsBalancedGrey) {
  RawFiles files;
  DNGTestFile dng;
  // Sensor values 0.2, 0.4, 0.3 under a white the camera records as
  // (0.5, 1, 0.75): balanced, every site reads 0.4.
  dng.value = [](int, int, int color) {
    const std::uint16_t values[3] = {13107, 26214, 19661};
    return values[color];
  };
  dng.asShotNeutral = {0.5f, 1.0f, 0.75f};
  const QString path = files.write("flat.dng", dng);

  const auto settings = RawImporter::asShotSettings(path);
  ASSERT_TRUE(settings);
  // The expected value is 0.4 times two to the power of the exposure, before boost. Full boost
  // gives 2 * 0.4 / (1 + 0.4), about 0.571; four stops up give 6.4, which clips to 1; three stops
  // down give 0.05.
  struct Case {
    const char* name;
    float exposure, boost;
    double linear;
  } cases[] = {
      {"as shot, no boost", 0, 0, 0.4},
      {"full boost", 0, 1, 0.8 / 1.4},
      {"one stop up", 1, 0, 0.8},
      {"beyond the decoder's range up", 4, 0, 1.0},
      {"beyond the decoder's range down", -3, 0, 0.05},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RawDevelopSettings s = *settings;
    s.exposure = c.exposure;
    s.boost = c.boost;
    const auto filter = RawFilter::open(path);
    ASSERT_TRUE(filter);
    const QImage image = filter->apply(s, true);
    ASSERT_EQ(image.size(), QSize(32, 32));
    const int grey = encoded(c.linear);
    expectFlat(image, grey, grey, grey, 80);
  }
}

TEST(RawImporterTest, TemperatureAndTintOfTheAsShotWhiteReproduceTheCameraBalance) {
  RawFiles files;
  DNGTestFile dng;
  dng.colorMatrix = sensorMatrix;
  // The camera's response to a 4,000 K white with tint 15, recorded as shot.
  const auto multipliers = *whiteBalanceMultipliers({4000, 15}, matrixOf(sensorMatrix));
  dng.asShotNeutral = {1 / multipliers[0], 1 / multipliers[1], 1 / multipliers[2]};
  // Each channel is scaled by its neutral, so dividing by the neutral again brings all three to
  // 0.3. The lambda holds dng by reference and reads the neutral when called, so the neutral has
  // to be set before the file is written.
  dng.value = [&](int, int, int color) {
    return std::uint16_t(
        std::lround(0.3 * 65535 * dng.asShotNeutral[std::size_t(color)] / dng.asShotNeutral[1]));
  };
  const QString path = files.write("sensor.dng", dng);

  const auto settings = RawImporter::asShotSettings(path);
  ASSERT_TRUE(settings);
  EXPECT_NEAR(settings->asShotTemperature, 4000, 5);
  EXPECT_NEAR(settings->asShotTint, 15, 0.2);
  EXPECT_EQ(settings->temperature, settings->asShotTemperature);
  EXPECT_EQ(settings->tint, settings->asShotTint);
  EXPECT_EQ(settings->exposure, 0);
  EXPECT_EQ(settings->boost, 1);
  EXPECT_TRUE(settings->supportsNoiseReduction);
  EXPECT_TRUE(settings->supportsHighlightRecovery);
  EXPECT_FALSE(settings->supportsLensCorrection);
  EXPECT_FALSE(settings->asShotLensCorrection);
  EXPECT_FALSE(settings->asShotHighlightRecovery);
  EXPECT_EQ(settings->asShotNoiseReduction, 0);

  // Camera multipliers (as shot) and our own (the same white given as
  // temperature and tint) give the same neutral grey.
  RawDevelopSettings own = *settings;
  // Without boost the result stays linear, so the expected grey is simply the code for 0.3.
  own.boost = 0;
  // Only the recorded as-shot value moves; the temperature to render with stays near 4,000 K, so
  // both renderings still describe the same white.
  own.asShotTemperature += 1000; // no longer the as-shot pair: computed multipliers
  RawDevelopSettings camera = *settings;
  camera.boost = 0;
  const auto filter = RawFilter::open(path);
  const QImage byCamera = filter->apply(camera, true);
  const QImage byOwn = filter->apply(own, true);
  const int grey = encoded(0.3);
  expectFlat(byCamera, grey, grey, grey, 200);
  expectFlat(byOwn, grey, grey, grey, 200);

  // A higher temperature than the light's renders it warm.
  own.temperature = 6500;
  const QImage warm = filter->apply(own, true);
  // Points at pixel (16, 16), well inside the image: row 16, then 16 pixels of four values each.
  // Red must exceed blue by a clear margin, not just by rounding.
  const auto* px = reinterpret_cast<const std::uint16_t*>(warm.constScanLine(16)) + 4 * 16;
  EXPECT_GT(px[0], px[2] + 2000);
}

TEST(RawImporterTest, PreviewIsEightBitAndAtMostThePreviewSide) {
  RawFiles files;
  DNGTestFile dng;
  dng.width = 1700;
  dng.height = 100;
  const QString path = files.write("wide.dng", dng);
  auto& queue = RawImporter::Queue::shared();
  const QImage preview = queue.preview(path, *RawImporter::asShotSettings(path)).result();
  EXPECT_EQ(preview.format(), QImage::Format_RGBA8888_Premultiplied);
  // The long side shrinks from 1700 to 800, and the height follows: 100 * 800 / 1700 is 47.06,
  // rounded to 47.
  EXPECT_EQ(preview.size(), QSize(800, 47));
  // The preview leaves its filter in the shared cache; waiting here releases it before the
  // temporary folder is deleted.
  queue.clearCache().waitForFinished();
}

TEST(RawImporterTest, PixelSizeReadsHeadersOnly) {
  RawFiles files;
  DNGTestFile turned;
  turned.width = 48;
  turned.height = 32;
  // Orientation 6 is a quarter turn, so the reported size has width and height swapped.
  turned.orientation = 6;
  EXPECT_EQ(RawImporter::pixelSize(files.write("turned.dng", turned)), QSize(32, 48));

  // A 3000 × 2000 sensor whose data is cut away: the size comes from the
  // headers alone.
  DNGTestFile large;
  large.width = 3000;
  large.height = 2000;
  const QString cut = files.write("large.dng", large);
  ASSERT_TRUE(truncateDNGStrip(cut));
  EXPECT_EQ(RawImporter::pixelSize(cut), QSize(3000, 2000));
}

TEST(RawImporterTest, DamagedFilesAreUnreadable) {
  RawFiles files;
  DNGTestFile dng;
  dng.width = 256;
  dng.height = 256;
  const QString truncated = files.write("truncated.dng", dng);
  ASSERT_TRUE(truncateDNGStrip(truncated));
  const QString garbage = files.path("garbage.nef");
  {
    QFile f(garbage);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    QByteArray bytes(4096, '\0');
    // A fixed formula gives the same bytes on each run, starting 13, 151, so a failure can be
    // repeated.
    for (int i = 0; i < bytes.size(); ++i)
      bytes[i] = char((i * 7919 + 13) % 251);
    f.write(bytes);
  }
  const QString empty = files.path("empty.cr2");
  // Opening for writing creates a file of zero bytes, and the temporary QFile closes it at the end
  // of the statement. The path in the next line is never created.
  QFile(empty).open(QIODevice::WriteOnly);
  const QString missing = files.path("missing.arw");

  // The truncated file is left out here because its headers are intact and still give a size; only
  // developing it has to fail.
  for (const QString& path : {garbage, empty, missing}) {
    SCOPED_TRACE(path.toStdString());
    EXPECT_FALSE(RawImporter::pixelSize(path));
    EXPECT_FALSE(RawImporter::asShotSettings(path));
  }
  for (const QString& path : {truncated, garbage, empty, missing}) {
    SCOPED_TRACE(path.toStdString());
    try {
      // Waiting on the future rethrows the exception raised in the queue's call, so the next line
      // is reached only if developing succeeded. An exception of another type is not caught here
      // and fails the test.
      RawImporter::Queue::shared().develop(path, RawDevelopSettings::fallback()).waitForFinished();
      ADD_FAILURE() << "developed a damaged file";
    } catch (const ImageImportError& error) {
      EXPECT_EQ(error.errorCase(), ImageImportError::Case::unreadable);
    }
  }
}

TEST(RawImporterTest, QueueRunsOneCallAtATimeInOrder) {
  auto& queue = RawImporter::Queue::shared();
  std::atomic<int> running{0}, overlaps{0};
  QList<QFuture<int>> futures;
  std::vector<int> order;
  std::mutex orderMutex;
  for (int i = 0; i < 8; ++i)
    futures.append(queue.run([&, i] {
      // fetch_add returns the count before adding, so anything but 0 means another call was still
      // running. The short sleep gives an overlap time to show.
      if (running.fetch_add(1) != 0)
        ++overlaps;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
      {
        // The lock keeps the vector intact even if calls do overlap, so the test reports that
        // instead of corrupting its own record.
        std::lock_guard lock(orderMutex);
        order.push_back(i);
      }
      running.fetch_sub(1);
      return i;
    }));
  // The queued calls use local variables by reference, so all must finish before the results are
  // read or the test returns.
  for (auto& f : futures)
    f.waitForFinished();
  EXPECT_EQ(overlaps.load(), 0);
  EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7}));
}

TEST(RawImporterTest, PreviewCacheHoldsOneFilterOfTheShownFile) {
  RawFiles files;
  const QString first = files.write("first.dng", DNGTestFile());
  const QString second = files.write("second.dng", DNGTestFile());
  auto& queue = RawImporter::Queue::shared();
  const auto settings = RawDevelopSettings::fallback();
  // An earlier test may have left a filter in the shared cache, so it is emptied before opens are
  // counted.
  queue.clearCache().waitForFinished();

  // The count runs across the whole process, so the checks compare differences from this starting
  // value.
  const auto opened = RawFilter::openedCount();
  EXPECT_FALSE(queue.preview(first, settings).result().isNull());
  RawDevelopSettings brighter = settings;
  brighter.exposure = 1;
  EXPECT_FALSE(queue.preview(first, brighter).result().isNull());
  EXPECT_EQ(RawFilter::openedCount() - opened, 1) << "a change of setting reopened the file";
  EXPECT_EQ(queue.cachedFile().result(), first);

  // A full develop neither reads nor replaces the cached filter.
  EXPECT_FALSE(queue.develop(second, settings).result().isNull());
  EXPECT_EQ(queue.cachedFile().result(), first);
  // The develop opened the second file for itself: one open for the two previews plus one for this
  // makes 2.
  EXPECT_EQ(RawFilter::openedCount() - opened, 2);

  // Previewing another file replaces the cached filter, as the cache holds one file at a time.
  EXPECT_FALSE(queue.preview(second, settings).result().isNull());
  EXPECT_EQ(queue.cachedFile().result(), second);
  queue.clearCache().waitForFinished();
  EXPECT_EQ(queue.cachedFile().result(), std::nullopt);
}
