/*
 * Checks the filter layers end to end: bloom, RGB split, lens effects, noise reduction, vignette,
 * tonal contrast and grain. Most tests build a layer from a JSON object, run the applier for its
 * kind in place over a small picture, and compare the pixels with a copy taken beforehand. The
 * other checks go straight to the values derived from the settings, such as sample counts, margins
 * and whether a layer reads the whole document. Pixels are 8-bit, 16-bit or half float with four
 * channels each, and deep buffers are stepped at eight bytes a pixel.
 */
#include "render/filters/FilterLayerStages.h"

#include "kernels/deep/HalfFloat.h"
#include "kernels/finishing/FinishingKernel.h"
#include "kernels/planes/PixelRegions.h"
#include "model/adjustments/LayerAdjustment.h"
#include "render/adjustments/AdjustmentAppliers.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstdint>
#include <span>
#include <vector>

using namespace velmora;

namespace {

/// Filter-layer settings with every top-level key, bloom and split as given.
QJsonObject filterSettings(double bloomAmount, double bloomRadius, double distance, double blur,
                           double angle, bool radial, std::optional<QPointF> center, double reach) {
  // The centre is the one optional key and is left out when none is given. Tests for lens effects
  // and noise reduction insert their own group into the returned object before it is parsed.
  QJsonObject o{
      {"progressiveFrom", 0},         {"progressiveTo", 20},        {"progressiveRadial", false},
      {"progressiveInverted", false}, {"bloomAmount", bloomAmount}, {"bloomRadius", bloomRadius},
      {"rgbSplitDistance", distance}, {"rgbSplitBlur", blur},       {"rgbSplitAngle", angle},
      {"rgbSplitRadial", radial},     {"rgbSplitReach", reach}};
  if (center)
    o.insert("rgbSplitCenter", QJsonArray{center->x(), center->y()});
  return o;
}

// Without settings the layer keeps whatever a fresh LayerAdjustment holds, which is how tests
// reach the defaults. Passing an object replaces the filter-layer settings as a whole.
LayerAdjustment layerOf(AdjustmentKind kind, std::optional<QJsonObject> settings = {}) {
  LayerAdjustment adjustment;
  adjustment.kind = kind;
  if (settings)
    adjustment.filterLayerSettings = FilterLayerSettings::fromJson(*settings);
  return adjustment;
}

// Rows are tightly packed with four bytes a pixel, so the byte offset of a pixel follows from the
// width alone.
struct Picture {
  int width = 0, height = 0;
  std::vector<std::uint8_t> bytes;
  // Gives the red byte of a pixel without checking bounds, so callers must stay inside the
  // picture. In a picture 20 wide, (9, 7) lies at (7 × 20 + 9) × 4 = 596.
  std::uint8_t* at(int x, int y) { return bytes.data() + (std::size_t(y) * width + x) * 4; }
  std::size_t rowBytes() const { return std::size_t(width) * 4; }
};

/// An opaque picture with structure in every channel.
Picture pattern(int w, int h) {
  Picture p{w, h, std::vector<std::uint8_t>(std::size_t(w * h * 4))};
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      std::uint8_t* px = p.at(x, y);
      // Pixel (5, 2) gets red 5 × 29 + 2 × 7 = 159, green 25 + 12 = 37 and blue 200, since 5 / 4 +
      // 2 / 3 is 1 in whole numbers. Blue thus forms blocks of 4 × 3 pixels with hard edges, while
      // red and green change from pixel to pixel.
      px[0] = std::uint8_t((x * 29 + y * 7) % 256);
      px[1] = std::uint8_t((x * x + 3 * y * y) % 256);
      px[2] = std::uint8_t(((x / 4 + y / 3) % 2) * 200);
      px[3] = 255;
    }
  return p;
}

Picture filled(int w, int h, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  Picture p{w, h, std::vector<std::uint8_t>(std::size_t(w * h * 4))};
  for (std::size_t i = 0; i < p.bytes.size(); i += 4) {
    p.bytes[i] = r;
    p.bytes[i + 1] = g;
    p.bytes[i + 2] = b;
    p.bytes[i + 3] = 255;
  }
  return p;
}

// Overwrites the picture's bytes, so a test that needs the source must copy it first. The default
// frame names no document size.
void apply(const LayerAdjustment& adjustment, Picture& picture, AdjustmentFrame frame = {}) {
  adjustmentApplier(adjustment.kind)(adjustment, frame, ResampleLayout::rgba8, picture.bytes.data(),
                                     picture.rowBytes(), picture.width, picture.height);
}

} // namespace

TEST(FilterLayerStagesTest, RGBSplitSampleCountsFollowDistanceAndBlur) {
  struct Case {
    const char* name;
    double distance, blur, scale;
    bool radial;
    std::uint32_t spectral, smear;
  };
  // Rows with a distance expect one spectral sample per scaled pixel, or two when radial, held
  // between 3 and 32: 10 at scale 2 gives 20, 7 radial gives 14, and 100 radial stops at 32.
  // Without a distance one sample is enough. Smear is 1 without blur and stops at 24.
  const Case cases[] = {
      {"distance 1 at scale 1", 1, 0, 1, false, 3, 1},
      {"distance 100, radial", 100, 0, 1, true, 32, 1},
      {"distance 2", 2, 0, 1, false, 3, 1},
      {"distance 40", 40, 0, 1, false, 32, 1},
      {"distance 10 at scale 2", 10, 0, 2, false, 20, 1},
      {"distance 7 radial", 7, 0, 1, true, 14, 1},
      {"blur 3", 0, 3, 1, false, 1, 2},
      {"blur 100", 0, 100, 1, false, 1, 24},
      {"blur 9 radial", 0, 9, 1, true, 1, 9},
      {"blur 9", 5, 9, 1, false, 5, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RGBSplitLayerValues values;
    values.distance = c.distance;
    values.blur = c.blur;
    values.radial = c.radial;
    values.reach = 50;
    const auto record = rgbSplitRecord(values, c.scale, QPointF(3, 4));
    ASSERT_TRUE(record);
    EXPECT_EQ(record->spectral, c.spectral);
    EXPECT_EQ(record->smear, c.smear);
    // Distance, blur and reach are lengths in document units and must grow with the scale, so the
    // row at scale 2 expects a distance of 20 and a reach of 100.
    EXPECT_FLOAT_EQ(record->distance, float(c.distance * c.scale));
    EXPECT_FLOAT_EQ(record->blur, float(c.blur * c.scale));
    EXPECT_FLOAT_EQ(record->reach, float(50 * c.scale));
    EXPECT_EQ(record->radial, c.radial ? 1u : 0u);
    EXPECT_EQ(record->sides, 0u);
    // The centre goes into the record as passed, even at scale 2, so a caller has to hand it over
    // already in pixel coordinates.
    EXPECT_FLOAT_EQ(record->center[0], 3);
  }
  RGBSplitLayerValues up;
  up.angle = 90;
  const auto record = rgbSplitRecord(up, 1, {});
  ASSERT_TRUE(record);
  // The cosine of 90 degrees does not come out as exactly zero in floating point, hence a
  // tolerance here.
  EXPECT_NEAR(record->direction[0], 0, 1e-7);
  EXPECT_FLOAT_EQ(record->direction[1], -1) << "90 degrees points up the rows";
  // Only the distance is cleared, so this also relies on the blur being zero by default.
  RGBSplitLayerValues none;
  none.distance = 0;
  EXPECT_FALSE(rgbSplitRecord(none, 1, {})) << "no distance and no blur: nothing to do";
}

TEST(FilterLayerStagesTest, SettingsAreReadStrictlyAndOutOfRangeOnesChangeNothing) {
  // Layers built without JSON must yield the default values: a bloom radius of 24 and a split
  // distance of 10.
  EXPECT_EQ(bloomValuesOf(layerOf(AdjustmentKind::bloomGlow))->radius, 24);
  EXPECT_EQ(rgbSplitValuesOf(layerOf(AdjustmentKind::rgbSplit))->distance, 10);
  const auto stored = rgbSplitValuesOf(layerOf(
      AdjustmentKind::rgbSplit, filterSettings(30, 5, 12, 3, -45, true, QPointF(7, 9), 200)));
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->center, QPointF(7, 9));
  EXPECT_EQ(stored->angle, -45);
  EXPECT_TRUE(stored->radial);

  const Picture before = pattern(12, 9);
  // Each entry differs from a working layer in one respect: a reach of 0.5, no distance or blur, a
  // zero radius, a zero amount, or an amount of 101. The first has a distance of 10 that would
  // show at once, so its bytes stay equal only if the whole layer is refused over the reach.
  for (const auto& [kind, settings] : std::vector<std::pair<AdjustmentKind, QJsonObject>>{
           {AdjustmentKind::rgbSplit, filterSettings(40, 24, 10, 0, 0, false, {}, 0.5)},
           {AdjustmentKind::rgbSplit, filterSettings(40, 24, 0, 0, 0, false, {}, 1000)},
           {AdjustmentKind::bloomGlow, filterSettings(40, 0, 10, 0, 0, false, {}, 1000)},
           {AdjustmentKind::bloomGlow, filterSettings(0, 24, 10, 0, 0, false, {}, 1000)},
           {AdjustmentKind::bloomGlow, filterSettings(101, 24, 10, 0, 0, false, {}, 1000)}}) {
    Picture picture = before;
    apply(layerOf(kind, settings), picture);
    EXPECT_EQ(picture.bytes, before.bytes) << QJsonDocument(settings).toJson().toStdString();
  }
}

TEST(FilterLayerStagesTest, BloomScreensTheGlowOverThePicture) {
  // Far from the edges a flat field's glow is the field itself: at amount 40
  // (intensity 0.8) grey 0.5 becomes 0.5 + 0.4 × 0.5.
  Picture grey = filled(40, 40, 128, 64, 0);
  apply(layerOf(AdjustmentKind::bloomGlow, filterSettings(40, 1, 10, 0, 0, false, {}, 1000)), grey);
  const std::uint8_t* middle = grey.at(20, 20);
  const double g = 128 / 255.0;
  // Screening adds intensity × glow × (1 − base). Red 128 becomes about 0.502 + 0.200 = 0.702, or
  // 179, and green 64 becomes 102. Blue stays 0 because its glow is 0 as well.
  EXPECT_NEAR(middle[0], std::lround((g + 0.8 * g * (1 - g)) * 255), 1);
  EXPECT_NEAR(middle[1], std::lround((64 / 255.0 + 0.8 * 64 / 255.0 * (1 - 64 / 255.0)) * 255), 1);
  EXPECT_EQ(middle[2], 0);
  EXPECT_EQ(middle[3], 255);

  // A point of light glows into the transparent pixels around it, evenly on
  // every side, never darkening anything and keeping colour within alpha.
  Picture point{21, 21, std::vector<std::uint8_t>(21 * 21 * 4)};
  std::fill_n(point.at(10, 10), 4, std::uint8_t(255));
  const Picture before = point;
  apply(layerOf(AdjustmentKind::bloomGlow, filterSettings(100, 2, 10, 0, 0, false, {}, 1000)),
        point, {QPointF(), 1, std::nullopt});
  EXPECT_GT(point.at(12, 10)[3], 0);
  // The probes lie two pixels right, left and above the point, so equal alpha shows that the
  // horizontal and vertical passes spread light alike.
  EXPECT_EQ(point.at(12, 10)[3], point.at(8, 10)[3]);
  EXPECT_EQ(point.at(12, 10)[3], point.at(10, 8)[3]);
  EXPECT_EQ(point.at(0, 0)[3], 0) << "beyond the glow's reach";
  for (std::size_t i = 0; i < point.bytes.size(); ++i) {
    ASSERT_GE(point.bytes[i], before.bytes[i]);
    if (i % 4 != 3) {
      // The index i − i % 4 + 3 is the alpha byte of the same pixel: for i = 6 it is 7. Colour
      // above alpha would not be a valid premultiplied pixel.
      ASSERT_LE(point.bytes[i], point.bytes[i - i % 4 + 3]);
    }
  }

  // Half the scale halves the glow's radius.
  EXPECT_EQ(adjustmentMargin(layerOf(AdjustmentKind::bloomGlow), 0.5),
            adjustmentMargin(layerOf(AdjustmentKind::bloomGlow,
                                     filterSettings(40, 12, 10, 0, 0, false, {}, 1000)),
                             1));
}

TEST(FilterLayerStagesTest, DeepPixelsBloomAsEightBitOnes) {
  Picture eight = pattern(17, 13);
  // Both deep copies must be converted before the bloom runs, because it overwrites the 8-bit
  // picture they are made from.
  std::vector<std::uint16_t> deep(eight.bytes.size()), half(eight.bytes.size());
  convertPixelRegion(ResampleLayout::rgba8, eight.bytes.data(), eight.rowBytes(),
                     ResampleLayout::rgba16, deep.data(), 17 * 8, 17, 13);
  convertPixelRegion(ResampleLayout::rgba8, eight.bytes.data(), eight.rowBytes(),
                     ResampleLayout::rgbaHalf, half.data(), 17 * 8, 17, 13);
  const LayerAdjustment bloom =
      layerOf(AdjustmentKind::bloomGlow, filterSettings(60, 3, 10, 0, 0, false, {}, 1000));
  apply(bloom, eight);
  adjustmentApplier(bloom.kind)(bloom, {}, ResampleLayout::rgba16, deep.data(), 17 * 8, 17, 13);
  adjustmentApplier(bloom.kind)(bloom, {}, ResampleLayout::rgbaHalf, half.data(), 17 * 8, 17, 13);
  for (std::size_t i = 0; i < eight.bytes.size(); ++i) {
    // A 16-bit channel is 257 times its 8-bit value, as 65535 / 255 = 257, so 200 is stored as
    // 51400. Half floats hold 1.0 for white and are scaled by 255 instead. The tolerance leaves
    // room for rounding in the 8-bit result.
    ASSERT_NEAR(deep[i] / 257.0, eight.bytes[i], 1.5) << i;
    ASSERT_NEAR(halfToFloat(half[i]) * 255, eight.bytes[i], 1.5) << i;
  }
}

TEST(FilterLayerStagesTest, RGBSplitLeadsRedAheadAndBlueBehind) {
  // A white bar on black, split to the right: red lands right of the bar,
  // blue left of it.
  Picture bar = filled(31, 5, 0, 0, 0);
  // The bar covers columns 14 to 16. Only three bytes a pixel are written, as the alpha is already
  // 255.
  for (int y = 0; y < 5; ++y)
    for (int x = 14; x < 17; ++x)
      std::fill_n(bar.at(x, y), 3, std::uint8_t(255));
  apply(layerOf(AdjustmentKind::rgbSplit, filterSettings(40, 24, 6, 0, 0, false, {}, 1000)), bar);
  // Probes 3 to 5 pixels outside either edge of the bar, short of the split distance of 6. The
  // ground there is black, so the filter itself must have carried in the light being compared.
  for (const int dx : {3, 4, 5}) {
    SCOPED_TRACE(dx);
    EXPECT_GT(bar.at(16 + dx, 2)[0], bar.at(16 + dx, 2)[2]);
    EXPECT_GT(bar.at(14 - dx, 2)[2], bar.at(14 - dx, 2)[0]);
  }
}

// Guards rendering in parts: the margin a layer reports must cover every source pixel that can
// influence an output pixel. If it is too small, pixels along the part's border differ from the
// full render.
TEST(FilterLayerStagesTest, APartGrownByTheMarginRendersAsTheWhole) {
  const std::vector<LayerAdjustment> layers{
      layerOf(AdjustmentKind::bloomGlow, filterSettings(70, 3, 10, 0, 0, false, {}, 1000)),
      layerOf(AdjustmentKind::rgbSplit, filterSettings(40, 24, 3, 0, 20, false, {}, 1000)),
      layerOf(AdjustmentKind::rgbSplit, filterSettings(40, 24, 2, 5, -60, false, {}, 1000)),
      layerOf(AdjustmentKind::rgbSplit, filterSettings(40, 24, 2, 3, 0, true, QPointF(20, 15), 12)),
      layerOf(AdjustmentKind::rgbSplit)};
  constexpr int w = 48, h = 36;
  const Picture source = pattern(w, h);
  for (const LayerAdjustment& layer : layers) {
    SCOPED_TRACE(QJsonDocument(layer.toJson()).toJson().toStdString());
    // Origin, scale and document size are given in full, so that the whole picture and the piece
    // describe the same document.
    const AdjustmentFrame whole{QPointF(0, 0), 1, QSizeF(w, h)};
    Picture all = source;
    apply(layer, all, whole);
    const int margin = adjustmentMargin(layer, 1);
    // A zero margin would leave the part ungrown, and these layers all read neighbouring pixels.
    ASSERT_GT(margin, 0);
    const QRect part(19, 14, 9, 7);
    // The grown part is clipped to the picture, since there are no pixels to copy beyond it. With
    // a margin of 3 it starts at (16, 11) and measures 15 × 13.
    const QRect grown = part.adjusted(-margin, -margin, margin, margin).intersected({0, 0, w, h});
    Picture piece{grown.width(), grown.height(),
                  std::vector<std::uint8_t>(std::size_t(grown.width() * grown.height() * 4))};
    // The cast is needed because at() has no const form; the source is only read here.
    for (int y = 0; y < grown.height(); ++y)
      std::copy_n(const_cast<Picture&>(source).at(grown.x(), grown.y() + y),
                  std::size_t(grown.width()) * 4, piece.at(0, y));
    // The origin says where the piece lies in the document. Without it the radial split would turn
    // around a different point than the (20, 15) used for the whole picture.
    apply(layer, piece, {QPointF(grown.topLeft()), 1, QSizeF(w, h)});
    // QRect's bottom() and right() name the last row and column inside the rectangle, hence the
    // inclusive bounds: rows 14 to 20 and columns 19 to 27. Only the part is compared, because the
    // added margin may lack neighbours of its own.
    for (int y = part.top(); y <= part.bottom(); ++y)
      for (int x = part.left(); x <= part.right(); ++x)
        for (int k = 0; k < 4; ++k)
          ASSERT_EQ(piece.at(x - grown.x(), y - grown.y())[k], all.at(x, y)[k])
              << x << "," << y << " " << k;
  }
}

TEST(FilterLayerStagesTest, TheLensLayerDrawsWithinTheDocumentOnly) {
  // The pixels reach two beyond a 16 × 12 document on every side.
  Picture picture = pattern(20, 16);
  const Picture before = picture;
  LensEffectSettings prism;
  prism.effect = LensEffect::prism;
  QJsonObject settings = filterSettings(40, 24, 10, 0, 0, false, {}, 1000);
  settings.insert("lens", prism.toJson());
  const LayerAdjustment lens = layerOf(AdjustmentKind::lensEffects, settings);
  // The frame's origin of (−2, −2) puts the document at columns 2 to 17 and rows 2 to 13 of the
  // pixels. Everything outside must end up transparent, although it was opaque before.
  apply(lens, picture, {QPointF(-2, -2), 1, QSizeF(16, 12)});
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 20; ++x)
      if (x < 2 || y < 2 || x >= 18 || y >= 14)
        ASSERT_EQ(picture.at(x, y)[3], 0) << x << "," << y;
  EXPECT_NE(picture.bytes, before.bytes);
  EXPECT_EQ(picture.at(9, 7)[3], 255);

  // Stored settings beyond their ranges leave the picture as it is.
  prism.threshold = 20;
  settings.insert("lens", prism.toJson());
  Picture refused = before;
  apply(layerOf(AdjustmentKind::lensEffects, settings), refused,
        {QPointF(-2, -2), 1, QSizeF(16, 12)});
  EXPECT_EQ(refused.bytes, before.bytes);
  EXPECT_TRUE(adjustmentReadsWholeDocument(lens));
  EXPECT_FALSE(adjustmentReadsWholeDocument(layerOf(AdjustmentKind::lensEffects, settings)));
}

TEST(FilterLayerStagesTest, TheReduceNoiseLayerSmoothsNoiseAndKeepsAnEdge) {
  // A dark and a light half, both with noise of a few levels.
  constexpr int w = 48, h = 32;
  Picture noisy = filled(w, h, 0, 0, 0);
  std::uint32_t state = 7;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      // A fixed seed and wrapping 32-bit arithmetic give the same noise on every run, so the
      // thresholds below cannot fail by chance.
      state = state * 1664525u + 1013904223u;
      // The top four bits run from 0 to 15, so the noise runs from −8 to 7 and the halves hold
      // levels 62 to 77 and 172 to 187.
      const int noise = int(state >> 28) - 8;
      const int level = (x < w / 2 ? 70 : 180) + noise;
      std::uint8_t* px = noisy.at(x, y);
      px[0] = px[1] = px[2] = std::uint8_t(level);
    }
  // Returns the mean and standard deviation of the green channel over columns x0 up to but not
  // including x1, the latter as the root of the mean square less the squared mean. The outer two
  // rows are skipped. The picture comes by value because at() needs a mutable one.
  const auto spread = [&](Picture p, int x0, int x1) {
    double sum = 0, squares = 0;
    int n = 0;
    for (int y = 2; y < h - 2; ++y)
      for (int x = x0; x < x1; ++x) {
        const double v = p.at(x, y)[1];
        sum += v, squares += v * v, ++n;
      }
    const double mean = sum / n;
    return std::pair{mean, std::sqrt(squares / n - mean * mean)};
  };
  Picture reduced = noisy;
  const LayerAdjustment layer = layerOf(AdjustmentKind::reduceNoise);
  apply(layer, reduced, {QPointF(0, 0), 1, QSizeF(w, h)});
  // The edge lies at column 24. Stopping at column 20 and starting again at 27 keeps mixed pixels
  // near it out of the statistics.
  const auto [darkBefore, darkSpread] = spread(noisy, 2, w / 2 - 3);
  const auto [darkAfter, darkSpreadAfter] = spread(reduced, 2, w / 2 - 3);
  const auto [lightAfter, lightSpreadAfter] = spread(reduced, w / 2 + 3, w - 2);
  EXPECT_LT(darkSpreadAfter, darkSpread * 0.8);
  EXPECT_NEAR(darkAfter, darkBefore, 3);
  // The halves start about 110 levels apart, so a filter that blurred across the edge enough to
  // pull them together by more than 10 fails.
  EXPECT_GT(lightAfter - darkAfter, 100) << "the edge keeps its levels";
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      ASSERT_EQ(reduced.at(x, y)[3], 255);
  EXPECT_TRUE(adjustmentReadsWholeDocument(layer));

  // Nothing to do, or settings out of range: the pixels stay as they are.
  for (const QJsonObject group : {QJsonObject{{"strength", 0}, {"details", 50}, {"color", 0}},
                                  QJsonObject{{"strength", 150}, {"details", 50}, {"color", 50}},
                                  QJsonObject{{"strength", 50}, {"details", -1}, {"color", 50}}}) {
    // The first group has neither strength nor colour, and its details value of 50 alone must not
    // count as work. The other two each hold one value out of range, 150 and −1, beside usable
    // ones.
    QJsonObject settings = filterSettings(40, 24, 10, 0, 0, false, {}, 1000);
    settings.insert("reduceNoise", group);
    const LayerAdjustment idle = layerOf(AdjustmentKind::reduceNoise, settings);
    Picture kept = noisy;
    apply(idle, kept, {QPointF(0, 0), 1, QSizeF(w, h)});
    EXPECT_EQ(kept.bytes, noisy.bytes);
    // A layer that does nothing must not make its caller supply the whole document.
    EXPECT_FALSE(adjustmentReadsWholeDocument(idle));
  }
}

TEST(FilterLayerStagesTest, DeepColoursBeyondWhiteKeepTheirRangeUnderEveryFilterLayer) {
  constexpr int w = 40, h = 30;
  // Half floats: the left half a bright light beyond white, the right half
  // a pattern within it.
  std::vector<std::uint16_t> original(std::size_t(w) * h * 4);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      std::uint16_t* p = original.data() + (std::size_t(y) * w + x) * 4;
      // The light is 3.0 red, 2.0 green and 0.5 blue, while the right half stays at or below 0.75.
      const bool bright = x < w / 2;
      const float rgb[3] = {bright ? 3.0f : float(x % 7) / 8, bright ? 2.0f : float(y % 5) / 6,
                            bright ? 0.5f : 0.3f};
      for (int c = 0; c < 3; ++c)
        p[c] = floatToHalf(rgb[c]);
      p[3] = floatToHalf(1);
    }
  struct Case {
    const char* name;
    LayerAdjustment adjustment;
  };
  LayerAdjustment grain = layerOf(AdjustmentKind::grain);
  // Grain has a settings field of its own, so it is set directly instead of through the
  // filter-layer JSON.
  grain.grainSettings = GrainSettings{60, 2, 50, 9};
  QJsonObject reduceNoise = filterSettings(40, 24, 10, 0, 0, false, {}, 1000);
  reduceNoise.insert("reduceNoise", QJsonObject{{"strength", 60}, {"details", 50}, {"color", 40}});
  const Case cases[] = {
      {"vignette", layerOf(AdjustmentKind::vignette)},
      {"tonal contrast", layerOf(AdjustmentKind::tonalContrast)},
      {"RGB split",
       layerOf(AdjustmentKind::rgbSplit, filterSettings(0, 1, 3, 2, 30, false, {}, 1))},
      {"reduce noise", layerOf(AdjustmentKind::reduceNoise, reduceNoise)},
      {"grain", grain},
  };
  AdjustmentFrame frame;
  frame.documentSize = QSizeF(w, h);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each layer starts from the untouched pixels, so the effects do not add up from case to case.
    std::vector<std::uint16_t> pixels = original;
    adjustmentApplier(c.adjustment.kind)(c.adjustment, frame, ResampleLayout::rgbaHalf,
                                         pixels.data(), std::size_t(w) * 8, w, h);
    EXPECT_NE(pixels, original) << "the layer changes the picture";
    // Well inside the light, away from the vignette's corners.
    for (const QPoint at : {QPoint(12, 15), QPoint(15, 10), QPoint(10, 20)}) {
      const std::uint16_t* p = pixels.data() + (std::size_t(at.y()) * w + at.x()) * 4;
      // Clamping to white anywhere on the way would leave at most 1.0 in red and green, which
      // fails both bounds. They sit well below the original 3.0 and 2.0 so that a layer may still
      // darken or vary the light.
      EXPECT_GT(halfToFloat(p[0]), 1.5f) << at.x() << " " << at.y();
      EXPECT_GT(halfToFloat(p[1]), 1.0f) << at.x() << " " << at.y();
      EXPECT_EQ(halfToFloat(p[3]), 1.0f);
    }
  }
}

TEST(FilterLayerStagesTest, DeepPixelsWithinWhiteAreVignettedByTheHalfFloatKernel) {
  constexpr int w = 24, h = 16;
  std::vector<std::uint16_t> pixels(std::size_t(w) * h * 4);
  // Every fourth value is an alpha of 1. The others are multiples of 1/97 up to 96/97, all within
  // white and mostly between 8-bit levels.
  for (std::size_t i = 0; i < pixels.size(); ++i)
    pixels[i] = floatToHalf(i % 4 == 3 ? 1.0f : float((i * 13) % 97) / 97.0f);
  std::vector<std::uint16_t> expected = pixels;
  // The vignette's defaults over the pixels (no document), the canvas's
  // lower-left corner in the working space, whose y grows upwards.
  const float color[3] = {0, 0, 0};
  const std::optional<FinishingParameters> record =
      FinishingKernel::vignetteParameters(35, color, 50, 100, 60, 25, 0, -h, w, h);
  ASSERT_TRUE(record);
  // With y growing upwards, the picture's 16 rows lie between y = −16 and y = 0.
  const KernelRegion region{0, -h, w, h};
  const RegionPlane<const std::uint16_t> input{pixels.data(), std::size_t(w) * 8, region};
  // Runs the kernel directly from pixels into expected. This has to come before the applier, which
  // overwrites pixels.
  FinishingKernel::processRegion(
      "vignette", std::as_bytes(std::span(&*record, 1)), std::span(&input, 1),
      RegionPlane<std::uint16_t>{expected.data(), std::size_t(w) * 8, region});
  const LayerAdjustment vignette = layerOf(AdjustmentKind::vignette);
  adjustmentApplier(vignette.kind)(vignette, {}, ResampleLayout::rgbaHalf, pixels.data(),
                                   std::size_t(w) * 8, w, h);
  // The bits must match exactly. Rounding to 256 levels on the way would move many of these
  // values.
  EXPECT_EQ(pixels, expected) << "no 8-bit detour";
}
