/*
 * Checks the path from a picture to its subject mask, refined mask, cut-out and outline. The cache
 * tests give SubjectMaskCache a scripted detector, so they run no real detection; the later tests
 * call SubjectRemoval and subjectOutline on drawn pictures. Whether the same mask came back is
 * judged by cacheKey, which Qt keeps equal while images share their data and changes once one is
 * altered or deep-copied.
 */
#include "vision/SubjectRemoval.h"
#include "model/export/ExportError.h"
#include "vision/SubjectMaskCache.h"
#include "vision/SubjectOutline.h"
#include "vision/SubjectRemovalFailure.h"

#include <QPainter>

#include <gtest/gtest.h>

#include <memory>

namespace velmora {
namespace {

/// A grey mask whose every pixel is `value`.
QImage greyFilled(QSize size, int value) {
  QImage mask(size, QImage::Format_Grayscale8);
  mask.fill(QColor(value, value, value));
  return mask;
}

/// A clear subject: a saturated disc on a soft grey ramp.
QImage discPicture() {
  QImage picture(200, 150, QImage::Format_RGBA8888_Premultiplied);
  // Integer division makes the ramp shallow: red runs from 110 to 129 and green from 120 to 134,
  // so the disc holds the one strong edge.
  for (int y = 0; y < picture.height(); ++y)
    for (int x = 0; x < picture.width(); ++x)
      picture.setPixelColor(x, y, QColor(110 + x / 10, 120 + y / 10, 130));
  QPainter painter(&picture);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setBrush(QColor(30, 60, 220));
  painter.setPen(Qt::NoPen);
  // The disc spans x 60 to 140 and y 35 to 115. The tests sample its centre (100, 75) and count
  // along row 75, and take (5, 5) and (10, 10) as background.
  painter.drawEllipse(QPointF(100, 75), 40, 40);
  return picture;
}

int grey(const QImage& image, int x, int y) {
  // qGray weighs the channels as (11 r + 16 g + 5 b) / 32, so a pixel with equal channels gives
  // back its own value.
  return qGray(image.pixel(x, y));
}

TEST(SubjectMaskCacheTest, DetectsOncePerPictureAndAgainForAnotherWithTheSamePixels) {
  int detections = 0;
  SubjectMaskCache cache([&](const QImage& picture) {
    ++detections;
    return greyFilled(picture.size(), 200);
  });
  QImage picture(8, 8, QImage::Format_RGBA8888_Premultiplied);
  picture.fill(Qt::red);
  const QImage first = cache.mask(picture);
  const QImage shared = picture; // the same picture, shared
  // Equal keys prove that the stored mask itself came back, not an equal one detected again.
  EXPECT_EQ(cache.mask(shared).cacheKey(), first.cacheKey());
  EXPECT_EQ(detections, 1);
  // copy() makes a deep copy with a key of its own, so equal pixels alone must not count as a hit.
  const QImage twin = picture.copy();
  cache.mask(twin);
  EXPECT_EQ(detections, 2);
  // The twin evicted the first picture.
  cache.mask(picture);
  // A cache holding two entries would still count 2 here.
  EXPECT_EQ(detections, 3);
}

TEST(SubjectMaskCacheTest, AFailedDetectionLeavesThePreviousEntry) {
  int detections = 0;
  SubjectMaskCache cache([&](const QImage& picture) -> QImage {
    ++detections;
    // Width 3 is the trigger for the failure; the 8 × 8 picture passes.
    if (picture.width() == 3)
      throw SubjectRemovalFailure::noSubject();
    return greyFilled(picture.size(), 10);
  });
  QImage kept(8, 8, QImage::Format_RGBA8888_Premultiplied);
  kept.fill(Qt::blue);
  cache.mask(kept);
  QImage failing(3, 3, QImage::Format_RGBA8888_Premultiplied);
  failing.fill(Qt::blue);
  EXPECT_THROW(cache.mask(failing), SubjectRemovalFailure);
  EXPECT_EQ(grey(cache.mask(kept), 0, 0), 10);
  // One detection for `kept` and one for `failing`. The last lookup of `kept` adds none, so the
  // failure neither replaced nor cleared its entry.
  EXPECT_EQ(detections, 2);
}

TEST(SubjectMaskCacheTest, APictureMadeWhereAFreedOneLayNeverGetsItsMask) {
  // The detector writes each picture's red into its mask, so a stale entry shows.
  SubjectMaskCache cache([](const QImage& picture) {
    const int red = qRed(picture.pixel(0, 0));
    return greyFilled(picture.size(), red);
  });
  for (int round = 0; round < 20; ++round) {
    SCOPED_TRACE(round);
    // The picture is freed at the end of the round, so the next one may get the same address. A
    // cache that went by address would then return the old mask, whose grey differs because no red
    // value repeats: they run 0, 5, 10 … 195.
    auto picture = std::make_unique<QImage>(16, 16, QImage::Format_RGBA8888_Premultiplied);
    picture->fill(QColor(round * 10, 0, 0));
    EXPECT_EQ(grey(cache.mask(*picture), 0, 0), round * 10);
    // Painting the same picture makes it another picture for the cache.
    picture->setPixelColor(0, 0, QColor(round * 10 + 5, 0, 0));
    // The address is unchanged here but the pixels are not. In round 3 the mask must go from 30 to
    // 35.
    EXPECT_EQ(grey(cache.mask(*picture), 0, 0), round * 10 + 5);
  }
}

TEST(SubjectRemovalTest, BasicQualityReturnsTheVeryMaskGiven) {
  const QImage mask = greyFilled({10, 10}, 77);
  const QImage picture = discPicture();
  FilterSettings settings;
  settings.refineEdges = 30;
  settings.matteContrast = 100;
  settings.shiftEdge = 5;
  // Quality keeps its default, so the three settings above must have no effect, and an equal key
  // rules out even an identical copy.
  EXPECT_EQ(SubjectRemoval::refinedMask(mask, picture, settings, 1400).cacheKey(), mask.cacheKey());
}

TEST(SubjectRemovalTest, ShiftEdgeGrowsOrShrinksAndMatteContrastStretchesFromMidGrey) {
  // A hard step at x = 20 in a 40 × 10 mask.
  QImage step(40, 10, QImage::Format_Grayscale8);
  step.fill(0);
  for (int y = 0; y < 10; ++y)
    for (int x = 20; x < 40; ++x)
      step.setPixel(x, y, qRgb(255, 255, 255));
  FilterSettings settings;
  settings.backgroundQuality = BackgroundQuality::advanced;
  // With the other two settings at 0, what changes in the mask comes from the edge shift.
  settings.refineEdges = 0;
  settings.matteContrast = 0;
  const QImage picture = discPicture();

  settings.shiftEdge = 4;
  const QImage grown = SubjectRemoval::refinedMask(step, picture, settings, 1400);
  // σ = 2: pixel 19 blurs to about 0.4, pixel 17 to about 0.1.
  EXPECT_EQ(grey(grown, 19, 5), 255);
  // 255 at pixel 19 and 0 at pixel 17 place the cut between 0.1 and 0.4: the edge moves outwards,
  // yet less than three pixels.
  EXPECT_EQ(grey(grown, 17, 5), 0);
  settings.shiftEdge = -4;
  // By symmetry pixel 20 blurs to about 0.6 and pixel 22 to about 0.9. The cut for a negative
  // shift must fall between them, so the subject loses pixel 20 and keeps pixel 22.
  const QImage shrunk = SubjectRemoval::refinedMask(step, picture, settings, 1400);
  EXPECT_EQ(grey(shrunk, 20, 5), 0);
  EXPECT_EQ(grey(shrunk, 22, 5), 255);

  settings.shiftEdge = 0;
  settings.matteContrast = 100;
  struct Case {
    int in, out;
  };
  // k = 50: 128 / 255 → 0.5 + 50 × (128 / 255 − 0.5) ≈ 0.598, 152.5 of 255.
  for (const Case c : {Case{128, 153}, Case{127, 102}, Case{140, 255}, Case{110, 0}}) {
    SCOPED_TRACE(c.in);
    const QImage out =
        SubjectRemoval::refinedMask(greyFilled({4, 4}, c.in), picture, settings, 1400);
    // 127 gives about 0.402, or 102.5. 140 gives about 2.95 and 110 about −2.93, which clamp to
    // 255 and 0. The tolerance of 1 absorbs the rounding of the two halves.
    EXPECT_NEAR(grey(out, 1, 1), c.out, 1);
  }
}

TEST(SubjectRemovalTest, TheSubjectOfAClearPictureAndWhatTheFiltersMakeOfIt) {
  const QImage picture = discPicture();
  const QImage mask = SubjectRemoval::subjectMask(picture);
  ASSERT_EQ(mask.size(), picture.size());
  ASSERT_EQ(mask.format(), QImage::Format_Grayscale8);
  // Bounds rather than exact values, since the detected mask may be soft.
  EXPECT_GE(grey(mask, 100, 75), 200);
  EXPECT_LE(grey(mask, 10, 10), 50);
  // The cached mask comes back for the same picture.
  EXPECT_EQ(SubjectRemoval::subjectMask(picture).cacheKey(), mask.cacheKey());

  const FilterSettings settings;
  const QImage cut = SubjectRemoval::removeBackground(picture, settings);
  EXPECT_EQ(cut.format(), QImage::Format_RGBA8888_Premultiplied);
  EXPECT_GE(qAlpha(cut.pixel(100, 75)), 200);
  EXPECT_LE(qAlpha(cut.pixel(5, 5)), 50);

  const QImage unclipped = SubjectRemoval::clippedSubjectMask(picture, std::nullopt, settings);
  // QImage's == compares pixels, not keys. No clip and an all-white clip both leave the mask as it
  // is, while an all-black one empties it.
  EXPECT_EQ(unclipped, mask);
  EXPECT_EQ(SubjectRemoval::clippedSubjectMask(picture, greyFilled(picture.size(), 255), settings),
            mask);
  EXPECT_EQ(SubjectRemoval::clippedSubjectMask(picture, greyFilled(picture.size(), 0), settings),
            greyFilled(picture.size(), 0));
}

TEST(SubjectRemovalTest, TheOutlineTightensTheSubjectsEdgeAndIsAbsentWithoutOne) {
  const QImage picture = discPicture();
  const std::optional<QImage> outline = subjectOutline(picture);
  ASSERT_TRUE(outline);
  ASSERT_EQ(outline->size(), picture.size());
  EXPECT_EQ(grey(*outline, 100, 75), 255);
  EXPECT_EQ(grey(*outline, 5, 5), 0);
  // Blurred and cut above 0.44, the outline is a little tighter than the mask.
  const QImage mask = SubjectRemoval::subjectMask(picture);
  // Counts the pixels of at least mid grey along the row through the disc's centre. The outline
  // may be up to 4 narrower, 2 on either side, but not wider.
  int inOutline = 0, inMask = 0;
  for (int x = 0; x < picture.width(); ++x) {
    inOutline += grey(*outline, x, 75) >= 128;
    inMask += grey(mask, x, 75) >= 128;
  }
  EXPECT_LE(inOutline, inMask);
  EXPECT_GE(inOutline, inMask - 4);
  QImage flat(120, 90, QImage::Format_RGBA8888_Premultiplied);
  flat.fill(QColor(40, 90, 40));
  // Without a subject the outline is an empty optional, whereas detectSubjectMask throws for the
  // same flat picture.
  EXPECT_FALSE(subjectOutline(flat));
}

TEST(SubjectRemovalTest, APictureWithoutASubjectReportsIt) {
  QImage flat(120, 90, QImage::Format_RGBA8888_Premultiplied);
  flat.fill(QColor(40, 90, 40));
  try {
    SubjectRemoval::detectSubjectMask(flat);
    // Reached only if nothing was thrown.
    FAIL() << "a flat picture has no subject";
  } catch (const SubjectRemovalFailure& failure) {
    EXPECT_EQ(failure.message(), QStringLiteral("No foreground subject was detected in this "
                                                "layer. Try an image with a more distinct "
                                                "subject."));
  }
  // A null picture is reported as an ExportError, unlike a picture without a subject.
  EXPECT_THROW(SubjectRemoval::subjectMask(QImage()), ExportError);
}

// Pictures too thin, too small or without pixels find no subject and say so;
// no size reaches the segmentation with an empty rectangle.
TEST(SubjectRemovalTest, DegeneratePicturesReportNoSubject) {
  struct Case {
    const char* name;
    QSize size;
    bool transparent;
  };
  const Case cases[] = {
      {"one pixel", {1, 1}, false},   {"three by three", {3, 3}, false},
      {"one row", {2000, 1}, false},  {"one column", {1, 2000}, false},
      {"a sliver", {3000, 4}, false}, {"wholly transparent", {80, 60}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QImage picture(c.size, QImage::Format_RGBA8888_Premultiplied);
    if (c.transparent) {
      picture.fill(Qt::transparent);
    } else {
      for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
          picture.setPixelColor(x, y, QColor((x * 37) % 256, (y * 53) % 256, (x + y) % 256));
    }
    EXPECT_THROW(SubjectRemoval::detectSubjectMask(picture), SubjectRemovalFailure);
  }
}

} // namespace
} // namespace velmora
