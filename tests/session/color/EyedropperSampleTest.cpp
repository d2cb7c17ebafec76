// The eyedropper's sample of the displayed document and its writes into an open picker.
#include "model/document/CanvasDocument.h"
#include "session/color/ColorPickerController.h"
#include "session/color/ColorPickerState.h"
#include "session/core/EditorSession.h"
#include "support/LayerFixtures.h"
#include "support/PixelTestImages.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace velmora;
using namespace velmora::test;

namespace {

/// A layer named `name` of `width` × `height` at the origin whose pixels are `pixel`.
ImageLayer paintedLayer(const char* name, int width, int height,
                        const std::function<Pixel8(int, int)>& pixel) {
  // The asset the fixture made is replaced as a whole, so the pixels a test samples come from
  // `pixel` alone. One image fills both pixel slots of the asset, which keeps either slot from
  // showing something else.
  ImageLayer layer = pixelLayer(name, std::nullopt, 0, 0, width, height);
  const QImage image = eightBitImage(width, height, pixel);
  layer.asset = ImportedImage{PixelImage(image), PixelImage(image), QStringLiteral("Picture"),
                              nullptr, std::nullopt};
  return layer;
}

/// Pixel (x, y) is opaque (10x, 10y, 7).
Pixel8 coordinates(int x, int y) {
  // Each byte holds ten times its coordinate, so a sampled colour tells which pixel was read. The
  // largest canvas used with it is 20 × 16, giving at most 190 and 150; from x = 26 on, 260 would
  // wrap to 4.
  return {std::uint8_t(10 * x), std::uint8_t(10 * y), 7, 255};
}

std::optional<PaletteColor> sample(EditorSession& session, double x, double y) {
  return session.colorPicking().sampleDocumentColor({x, y});
}

// Expected colours are k / 255.0, the same doubles an 8-bit sample yields, so the tests can
// compare with == and need no tolerance.
PaletteColor bytes(int r, int g, int b) {
  return {r / 255.0, g / 255.0, b / 255.0};
}

} // namespace

TEST(EyedropperSampleTest, APointSamplesThePixelHoldingItInsideTheCanvasOnly) {
  EditorSession session;
  session.setDocument(testDocument({paintedLayer("A", 20, 16, coordinates)}, 20, 16));
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // A pixel covers a half-open range: 0 belongs to the canvas, while x = 20 and y = 16 do not.
  // -0.1 is listed because a plain cast to int would turn it into column 0, and NaN because it
  // fails every comparison, so a test such as x < 0 || x >= width would let it pass.
  const struct {
    const char* name;
    double x, y;
    std::optional<PaletteColor> color;
  } cases[] = {
      {"(3.9, 7.2) is pixel (3, 7)", 3.9, 7.2, bytes(30, 70, 7)},
      {"the top-left corner", 0, 0, bytes(0, 0, 7)},
      {"just inside the bottom-right corner", 19.99, 15.99, bytes(190, 150, 7)},
      {"left of the canvas", -0.1, 5, std::nullopt},
      {"at the right edge", 20, 0, std::nullopt},
      {"at the bottom edge", 0, 16, std::nullopt},
      {"not a number", nan, 3, std::nullopt},
      {"infinite", 3, std::numeric_limits<double>::infinity(), std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(sample(session, c.x, c.y), c.color);
  }
  EditorSession empty;
  EXPECT_EQ(sample(empty, 1, 1), std::nullopt) << "no document";
}

TEST(EyedropperSampleTest, TheSampleIsStraightOnTheGridAndNoneWhereNothingShows) {
  // Stored pixels are premultiplied, and the sample divides the alpha out again: 128 / 128 gives
  // full red, and 64 × 255 / 128 = 127.5 lands on 128. With alpha 0 there is nothing to divide by,
  // hence no colour rather than black.
  const struct {
    const char* name;
    Pixel8 stored;
    std::optional<PaletteColor> color;
  } cases[] = {
      {"half-covered red", {128, 0, 0, 128}, PaletteColor{1, 0, 0}},
      {"half-covered grey", {64, 64, 64, 128}, bytes(128, 128, 128)},
      {"opaque", {12, 34, 56, 255}, bytes(12, 34, 56)},
      {"fully transparent", {0, 0, 0, 0}, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EditorSession session;
    session.setDocument(
        testDocument({paintedLayer("A", 4, 4, [&](int, int) { return c.stored; })}, 4, 4));
    EXPECT_EQ(sample(session, 1.5, 1.5), c.color);
  }
}

TEST(EyedropperSampleTest, TheSampleIsTheCompositeOfTheVisibleLayers) {
  const auto solid = [](Pixel8 pixel) { return [pixel](int, int) { return pixel; }; };
  EditorSession session;
  // Later layers lie on top. The hidden one is opaque green and topmost, so it would replace the
  // whole result if visibility were ignored.
  session.setDocument(testDocument({paintedLayer("Below", 4, 4, solid({0, 0, 255, 255})),
                                    paintedLayer("Above", 4, 4, solid({128, 0, 0, 128})),
                                    hidden(paintedLayer("Hidden", 4, 4, solid({0, 255, 0, 255})))},
                                   4, 4));
  // Half red over blue: (128, 0, 127).
  EXPECT_EQ(sample(session, 2, 2), bytes(128, 0, 127));
}

TEST(EyedropperSampleTest, SamplingIntoAPickerKeepsItsHueOnGreysAndItsSaturationOnBlack) {
  const auto solid = [](Pixel8 pixel) { return [pixel](int, int) { return pixel; }; };
  const struct {
    const char* name;
    Pixel8 stored;
    PickerHSB after;
  } cases[] = {
      {"grey", {128, 128, 128, 255}, {200, 0, 128.0 / 255}},
      {"black", {0, 0, 0, 255}, {200, 0.5, 0}},
      {"transparent leaves it", {0, 0, 0, 0}, {200, 0.5, 0.6}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EditorSession session;
    session.setDocument(testDocument({paintedLayer("A", 4, 4, solid(c.stored))}, 4, 4));
    auto picker =
        std::make_shared<ColorPickerState>(ColorPickerTarget::palette(false), PaletteColor{});
    // All three components start away from zero, so a row shows which of them the sample kept and
    // which it overwrote.
    picker->setHsb({200, 0.5, 0.6});
    session.colorPicking().setColorPicker(picker);
    session.colorPicking().sampleIntoColorPicker({1, 1});
    EXPECT_EQ(picker->hsb(), c.after);
  }
}
