/*
 * Checks how an adjusted image is blended back over its original so that an adjustment shows only
 * where a selection covers it. SelectionBlend::mix does the blending from a grey coverage image
 * and overwrites the adjusted image it is given. SelectionBlend::limitToSelection works from a
 * selection clip and a transform from image to canvas, and returns its result while both inputs
 * stay as they were. The helpers build flat images, flat coverage and a rectangular clip, so the
 * expected values can be worked out by hand.
 */
#include "render/selection/SelectionBlend.h"

#include "model/export/ExportError.h"
#include "model/selection/DocumentSelection.h"

#include <QPainterPath>

#include <gtest/gtest.h>

using namespace velmora;

namespace {

QImage filled(QImage::Format format, QSize size, QColor colour) {
  QImage image(size, format);
  image.fill(colour);
  return image;
}

// An integer fill sets the raw pixel value, so on this 8-bit grey format every byte becomes the
// level itself.
QImage greyOf(QSize size, int level) {
  QImage grey(size, QImage::Format_Grayscale8);
  grey.fill(level);
  return grey;
}

// The rectangle is in canvas coordinates; width and height are those of the canvas the clip is
// made for, not of the image to be blended.
SelectionClip clipOf(const QRectF& rect, double width, double height) {
  QPainterPath path;
  path.addRect(rect);
  return DocumentSelection{path, false, 0}.clip(width, height);
}

} // namespace

// Going from black to white makes the result equal to the coverage share: 0 keeps the original, 51
// / 255 gives 0.2 and 255 keeps the adjusted pixel. Both images are opaque, so alpha has to stay 1
// at partial coverage too.
TEST(SelectionBlendTest, MixesEveryDepthInProportionToCoverage) {
  struct Case {
    const char* name;
    QImage::Format format;
  };
  const Case cases[] = {
      {"8-bit", QImage::Format_RGBA8888_Premultiplied},
      {"16-bit", QImage::Format_RGBA64_Premultiplied},
      {"half float", QImage::Format_RGBA16FPx4_Premultiplied},
      {"float", QImage::Format_RGBA32FPx4_Premultiplied},
  };
  const QSize size(3, 1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QImage original = filled(c.format, size, QColor(0, 0, 0));
    QImage adjusted = filled(c.format, size, QColor(255, 255, 255));
    QImage coverage(size, QImage::Format_Grayscale8);
    coverage.scanLine(0)[0] = 0;
    coverage.scanLine(0)[1] = 51;
    coverage.scanLine(0)[2] = 255;
    SelectionBlend::mix(adjusted, original, coverage);
    EXPECT_EQ(adjusted.format(), c.format);
    EXPECT_NEAR(adjusted.pixelColor(0, 0).redF(), 0.0, 1e-6);
    // The partial pixel gets a wider tolerance than the two ends, because 0.2 has no exact value
    // in the integer and half-float formats.
    EXPECT_NEAR(adjusted.pixelColor(1, 0).greenF(), 0.2, 1.0 / 512);
    EXPECT_NEAR(adjusted.pixelColor(2, 0).blueF(), 1.0, 1e-6);
    EXPECT_NEAR(adjusted.pixelColor(1, 0).alphaF(), 1.0, 1e-6);
  }
}

TEST(SelectionBlendTest, EightBitMixRoundsToNearest) {
  const QSize size(1, 1);
  const QImage original = filled(QImage::Format_RGBA8888_Premultiplied, size, QColor(10, 0, 0));
  QImage adjusted = filled(QImage::Format_RGBA8888_Premultiplied, size, QColor(20, 255, 0));
  SelectionBlend::mix(adjusted, original, greyOf(size, 128));
  // RGBA8888 keeps its bytes in the order red, green, blue, alpha on any machine, so p[0] is red
  // and p[3] is alpha.
  const uchar* p = adjusted.constScanLine(0);
  EXPECT_EQ(p[0], 15);  // 10 + 10 × 128 / 255 = 15.02
  EXPECT_EQ(p[1], 128); // 255 × 128 / 255
  EXPECT_EQ(p[3], 255);
}

TEST(SelectionBlendTest, QuarterSelectionChangesOnlyItsQuarter) {
  const QSize size(8, 8);
  const QImage original = filled(QImage::Format_RGBA8888_Premultiplied, size, Qt::black);
  const QImage adjusted = filled(QImage::Format_RGBA8888_Premultiplied, size, Qt::white);
  // The image sits at (100, 50) on a 200 × 100 canvas; its top-left quarter is selected.
  const SelectionClip clip = clipOf(QRectF(100, 50, 4, 4), 200, 100);
  // The translation takes image pixel (0, 0) to canvas (100, 50). The selection from 100 to 104
  // and 50 to 54 therefore covers image columns and rows 0 to 3.
  const QImage result = SelectionBlend::limitToSelection(adjusted, original, clip,
                                                         QTransform::fromTranslate(100, 50));
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) {
      SCOPED_TRACE(::testing::Message() << x << "," << y);
      EXPECT_EQ(qRed(result.pixel(x, y)), x < 4 && y < 4 ? 255 : 0);
    }
}

// A missing selection and an empty one mean opposite things: std::nullopt leaves the whole
// adjustment in place, while a default SelectionClip covers nothing and gives the original back.
TEST(SelectionBlendTest, NoSelectionKeepsAdjustedAndEmptySelectionPutsOriginalBack) {
  const QSize size(4, 4);
  const QImage original = filled(QImage::Format_RGBA64_Premultiplied, size, Qt::black);
  const QImage adjusted = filled(QImage::Format_RGBA64_Premultiplied, size, Qt::white);
  EXPECT_EQ(SelectionBlend::limitToSelection(adjusted, original, std::nullopt, QTransform()),
            adjusted);
  const QImage none =
      SelectionBlend::limitToSelection(adjusted, original, SelectionClip{}, QTransform());
  EXPECT_EQ(none, original);
  // A placement that cannot be inverted selects nothing either.
  const SelectionClip everything = clipOf(QRectF(0, 0, 4, 4), 4, 4);
  // The clip covers the whole image, so only the all-zero matrix, whose determinant is 0, can be
  // what brings the original back.
  EXPECT_EQ(SelectionBlend::limitToSelection(adjusted, original, everything,
                                             QTransform(0, 0, 0, 0, 0, 0)),
            original);
}

TEST(SelectionBlendTest, MismatchedImagesAreRefused) {
  const QSize size(2, 2);
  const QImage eight = filled(QImage::Format_RGBA8888_Premultiplied, size, Qt::black);
  const QImage deep = filled(QImage::Format_RGBA64_Premultiplied, size, Qt::black);
  // The pixels are left unset because only the format matters to this case.
  const QImage indexed(size, QImage::Format_Indexed8);
  struct Case {
    const char* name;
    QImage adjusted;
    QImage original;
    QImage coverage;
  };
  const Case cases[] = {
      {"formats differ", eight, deep, greyOf(size, 0)},
      {"sizes differ", eight, filled(eight.format(), QSize(3, 2), Qt::black), greyOf(size, 0)},
      {"coverage size differs", eight, eight, greyOf(QSize(1, 1), 0)},
      {"coverage not grey", eight, eight, eight},
      {"format not mixed", indexed, indexed, greyOf(size, 0)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases are const and mix takes an image it can write to, so it gets a copy.
    QImage adjusted = c.adjusted;
    EXPECT_THROW(SelectionBlend::mix(adjusted, c.original, c.coverage), ExportError);
  }
}
