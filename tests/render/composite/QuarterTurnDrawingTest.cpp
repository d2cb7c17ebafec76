// Layers turned by whole quarter turns, either way round, are drawn pixel for pixel.
#include "model/layers/CanvasRotation.h"
#include "render/composite/DocumentComposite.h"
#include "render/composite/DrawingContext.h"
#include "support/LayerFixtures.h"
#include "support/PixelTestImages.h"

#include <QTransform>

#include <gtest/gtest.h>

using namespace velmora;
using namespace velmora::test;

namespace {

/// A 3 × 2 picture whose every pixel differs.
QImage distinctPixels() {
  // Red tells the column (10, 50, 90) and green the row (20, 120), so a flipped, shifted or
  // blended pixel cannot pass for another.
  return eightBitImage(3, 2, [](int x, int y) {
    return Pixel8{std::uint8_t(40 * x + 10), std::uint8_t(100 * y + 20), 200, 255};
  });
}

// The target starts clear, so pixels no layer covers read as 0.
QImage turnedComposite(const CanvasDocument& document) {
  QImage target(document.width, document.height, QImage::Format_RGBA8888_Premultiplied);
  target.fill(Qt::transparent);
  DrawingContext context(target);
  renderDocumentComposite(document, context);
  return target;
}

} // namespace

TEST(QuarterTurnDrawingTest, QuarterTurnsEitherWayDrawExactPixels) {
  // A 3 × 2 layer on a 6 × 5 canvas, centred where its turned box lands on
  // whole pixels: (3, 2.5) for a quarter turn, (3.5, 2) for a half turn.
  ImageLayer layer = pixelLayer("A", std::nullopt, 0, 0, 3, 2);
  const QImage pixels = distinctPixels();
  layer.asset = ImportedImage{PixelImage(pixels), PixelImage(pixels), QStringLiteral("A"), nullptr,
                              std::nullopt};
  // rotation is what the layer holds, and qtTurn is the same turn brought into 0 to 270 for the
  // reference picture.
  struct Case {
    const char* name;
    double rotation;
    double qtTurn;
  } cases[] = {
      {"-90", -90, 270},   {"270", 270, 270}, {"-270", -270, 90}, {"90", 90, 90},
      {"-180", -180, 180}, {"180", 180, 180}, {"-0", -0.0, 0},    {"720", 720, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const bool quarter = int(c.qtTurn) % 180 != 0;
    // Turned a quarter, the box is 2 × 3 and spans 2 to 4 by 1 to 4. Otherwise it is 3 × 2 and
    // spans 2 to 5 by 1 to 3. With one centre for both, one of them would fall between pixels.
    const QPointF centre = quarter ? QPointF(3, 2.5) : QPointF(3.5, 2);
    ImageLayer turned = layer;
    // The placement takes the corner of the unturned 3 × 2 box, half its size from the centre,
    // whatever the rotation.
    turned.transform = placement(centre.x() - 1.5, centre.y() - 1, 3, 2, c.rotation);
    const QImage drawn = turnedComposite(testDocument({turned}, 6, 5));
    // The same pixels turned exactly, centred alike.
    const QImage expected = pixels.transformed(QTransform().rotate(c.qtTurn));
    // For a quarter turn: left = 3 - 2 / 2 = 2 and top = 2.5 - 3 / 2 = 1.
    const int left = int(centre.x() - expected.width() / 2.0);
    const int top = int(centre.y() - expected.height() / 2.0);
    for (int y = 0; y < 5; ++y)
      for (int x = 0; x < 6; ++x) {
        const bool inside =
            x >= left && x < left + expected.width() && y >= top && y < top + expected.height();
        const QRgb want = inside ? expected.pixel(x - left, y - top) : 0;
        ASSERT_EQ(drawn.pixel(x, y), want) << x << ", " << y;
      }
  }
}

// The layer sits off centre on a 7 × 4 canvas whose sides swap at each turn, so a wrong offset or
// a swap left out would move the picture.
TEST(QuarterTurnDrawingTest, FourTurnsOfTheCanvasDrawTheSamePicture) {
  ImageLayer layer = pixelLayer("A", std::nullopt, 1, 1, 3, 2);
  const QImage pixels = distinctPixels();
  layer.asset = ImportedImage{PixelImage(pixels), PixelImage(pixels), QStringLiteral("A"), nullptr,
                              std::nullopt};
  const CanvasDocument start = testDocument({layer}, 7, 4);
  const QImage before = turnedComposite(start);
  for (const bool clockwise : {false, true}) {
    SCOPED_TRACE(clockwise ? "clockwise" : "counterclockwise");
    CanvasDocument turned = start;
    for (int i = 0; i < 4; ++i)
      turned = quarterTurnedCanvas(turned, clockwise);
    EXPECT_EQ(turnedComposite(turned), before);
    // One turn draws the picture turned, pixel for pixel.
    const QImage once = turnedComposite(quarterTurnedCanvas(start, clockwise));
    EXPECT_EQ(once, before.transformed(QTransform().rotate(clockwise ? 90 : -90)));
  }
}
