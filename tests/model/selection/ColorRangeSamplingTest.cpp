// The colour picked at a click, the colour-range mask, its preview and the whole calculation.
#include "model/selection/ColorRangeSampling.h"
#include "model/selection/MagicWandFailure.h"

#include <gtest/gtest.h>

#include <QImage>

#include <algorithm>
#include <limits>
#include <string>
#include <vector>

using namespace velmora;

namespace {

/// A picture of premultiplied RGBA pixels, row by row.
QImage picture(int width, std::initializer_list<QRgb> pixels) {
  // The number of pixels must be a multiple of width: the division rounds down, and a leftover
  // pixel would be written below the last row.
  const int height = int(pixels.size()) / width;
  QImage image(width, height, QImage::Format_RGBA8888_Premultiplied);
  int i = 0;
  for (const QRgb pixel : pixels) {
    // QRgb packs its channels into one integer, while this format stores the bytes in the order R,
    // G, B, A, so they are copied one at a time. The values go in as given and must already be
    // premultiplied.
    uchar* p = image.scanLine(i / width) + 4 * (i % width);
    p[0] = uchar(qRed(pixel));
    p[1] = uchar(qGreen(pixel));
    p[2] = uchar(qBlue(pixel));
    p[3] = uchar(qAlpha(pixel));
    ++i;
  }
  return image;
}

// Any byte other than 0 or 255 becomes '?', which no expected text contains, so a partly selected
// pixel fails the comparison.
std::string maskText(const std::vector<std::uint8_t>& mask) {
  std::string text;
  for (const std::uint8_t byte : mask)
    text += byte == 255 ? '#' : byte == 0 ? '.' : '?';
  return text;
}

const QRgb clear = qRgba(0, 0, 0, 0);
const QRgb red = qRgba(255, 0, 0, 255);

} // namespace

TEST(ColorRangeSamplingTest, ThePickedColourIsTheAlphaWeightedMeanAroundTheClick) {
  struct Case {
    const char* name;
    QImage image;
    QPointF click;
    std::optional<RGBBytes> colour;
  };
  // NaN compares false with everything, so it has to be refused by the range check rather than
  // slip through to a pixel index.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // A click counts when 0 ≤ x < width: 1 is already outside a picture one pixel wide, and -0.5
  // must not be truncated to pixel 0. In the mixed case the alphas add up to 3 × 255 + 128 = 893.
  // Red is (765 × 255 + 446) / 893 = 218 and blue (128 × 255 + 446) / 893 = 37, where 446 is half
  // the divisor and rounds to nearest. With no alpha at all there is no mean, hence no colour.
  const Case cases[] = {
      {"inside one colour",
       picture(3, {red, red, red, red, red, red, red, red, red}),
       {1.5, 1.5},
       RGBBytes{255, 0, 0}},
      // Transparent pixels weigh nothing; beyond the corner counts as transparent.
      {"a corner beside transparent pixels",
       picture(2, {red, clear, clear, clear}),
       {0, 0},
       RGBBytes{255, 0, 0}},
      // Three opaque reds and a half-covered blue: ΣA = 893.
      {"mixed alpha",
       picture(2, {red, qRgba(0, 0, 128, 128), red, red}),
       {0.2, 0.7},
       RGBBytes{{std::uint8_t((255 * 3 * 255 + 893 / 2) / 893), 0,
                 std::uint8_t((128 * 255 + 893 / 2) / 893)}}},
      {"all nine transparent", picture(1, {clear}), {0.5, 0.5}, std::nullopt},
      {"left of the picture", picture(1, {red}), {-0.5, 0}, std::nullopt},
      {"at the width", picture(1, {red}), {1, 0}, std::nullopt},
      {"not a number", picture(1, {red}), {nan, 0}, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(sampleAverageColor(c.image, c.click.x(), c.click.y()), c.colour);
  }
}

TEST(ColorRangeSamplingTest, TheMaskTakesColoursWithinFuzzinessWhereNoExcludedOneMatches) {
  // Red, a near red, a far red, green, transparent.
  const QImage image = picture(
      5, {red, qRgba(230, 30, 20, 255), qRgba(214, 0, 0, 255), qRgba(0, 200, 0, 255), clear});
  // Colours are passed as a flat list of R, G, B triplets, so redAndGreen holds two.
  const std::vector<std::uint8_t> redOnly{255, 0, 0};
  const std::vector<std::uint8_t> redAndGreen{255, 0, 0, 0, 200, 0};
  const std::vector<std::uint8_t> nearRed{230, 30, 20};
  struct Case {
    const char* name;
    std::vector<std::uint8_t> include;
    std::vector<std::uint8_t> exclude;
    int fuzziness;
    bool invert;
    std::string mask;
  };
  // Fuzziness limits each channel by itself. From red, (230, 30, 20) differs by 25, 30 and 20, all
  // within 40, although its straight-line distance is about 43.9; (214, 0, 0) differs by 41 in one
  // channel and is out. With nearRed excluded at 40, pure red falls too, since it lies equally
  // close to that colour, and green alone is left.
  const Case cases[] = {
      {"fuzziness 0: exactly red", redOnly, {}, 0, false, "#...."},
      {"fuzziness 40: (230, 30, 20) but not (214, 0, 0)", redOnly, {}, 40, false, "##..."},
      {"any included colour", redAndGreen, {}, 0, false, "#..#."},
      {"an excluded colour wins", redAndGreen, nearRed, 40, false, "...#."},
      {"inverted: the rest, transparent pixels too", redOnly, {}, 40, true, "..###"},
      {"nothing included", {}, {}, 40, false, "....."},
      {"nothing included, inverted", {}, redOnly, 40, true, "#####"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(maskText(makeColorRangeMask(image, c.include, c.exclude, c.fuzziness, c.invert)),
              c.mask);
  }
}

TEST(ColorRangeSamplingTest, ThePreviewFitsTwiceThePanelsAreaKeepingProportions) {
  struct Case {
    int width;
    int height;
    QSize preview;
  };
  // The picture is scaled by the smaller of 584 / width and 400 / height, enlarging small ones
  // too. 3000 × 1000 gives 584 × 194.67, rounded down to 194; 30000 × 1 would round down to no
  // height at all and is held at one pixel.
  const Case cases[] = {
      {100, 100, {400, 400}}, {3000, 1000, {584, 194}}, {6000, 4000, {584, 389}},
      {1, 1, {400, 400}},     {30000, 1, {584, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.width << " × " << c.height);
    const std::vector<std::uint8_t> mask(std::size_t(c.width) * std::size_t(c.height), 255);
    const QImage preview = makeColorRangePreview(mask, c.width, c.height);
    EXPECT_EQ(preview.size(), c.preview);
    EXPECT_EQ(preview.format(), QImage::Format_Grayscale8);
    EXPECT_EQ(qGray(preview.pixel(0, 0)), 255) << "a full mask previews white";
  }
  // Six bytes cannot describe 2 × 2 pixels, so the result is a null image instead of a read with
  // the wrong row length.
  const std::vector<std::uint8_t> mask(6, 0);
  EXPECT_TRUE(makeColorRangePreview(mask, 2, 2).isNull()) << "a mask of another size";
  EXPECT_TRUE(makeColorRangePreview(mask, 0, 6).isNull());
}

TEST(ColorRangeSamplingTest, TheCalculationGivesOutlineAndPreviewOrSaysWhyNot) {
  const QImage image = picture(3, {red, red, clear, clear, clear, clear});
  const std::vector<std::uint8_t> redOnly{255, 0, 0};
  const ColorRangeResult found = workOutColorRange(image, redOnly, {}, 0, false);
  ASSERT_TRUE(found.path);
  // The outline runs along pixel edges: two selected pixels in the top row span x from 0 to 2, not
  // 0 to 1.
  EXPECT_EQ(found.path->boundingRect(), QRectF(0, 0, 2, 1));
  EXPECT_FALSE(found.preview.isNull());
  EXPECT_FALSE(found.error);

  // Matching nothing is a valid answer, not a failure: there is no path, but also no error.
  const std::vector<std::uint8_t> blue{0, 0, 255};
  const ColorRangeResult none = workOutColorRange(image, blue, {}, 0, false);
  EXPECT_FALSE(none.path);
  EXPECT_FALSE(none.preview.isNull()) << "an empty mask still previews";
  EXPECT_FALSE(none.error);

  const ColorRangeResult unreadable = workOutColorRange(QImage(), redOnly, {}, 0, false);
  EXPECT_FALSE(unreadable.path);
  EXPECT_TRUE(unreadable.preview.isNull());
  EXPECT_EQ(unreadable.error, "The canvas could not be rendered. Try a smaller canvas.");

  // A checkerboard of 2001 × 2001 has over 8,000,000 edges: previewed, not outlined.
  constexpr int side = 2001;
  // Red cells touch only at corners, so none of their edges cancel. An odd side gives 2,002,001
  // red cells and 8,008,004 edges; a side of 2000 would give exactly 8,000,000 and not go over.
  QImage board(side, side, QImage::Format_RGBA8888_Premultiplied);
  for (int y = 0; y < side; ++y)
    for (int x = 0; x < side; ++x)
      board.setPixel(x, y, (x + y) % 2 ? qRgba(0, 0, 0, 255) : red);
  const ColorRangeResult detailed = workOutColorRange(board, redOnly, {}, 0, false);
  EXPECT_FALSE(detailed.path);
  EXPECT_FALSE(detailed.preview.isNull());
  // The text is taken from MagicWandFailure, so both tools must report an outline with too many
  // edges in the same words.
  EXPECT_EQ(detailed.error, MagicWandFailure::tooDetailed().message());
}
