/*
 * Exercises a raster snapshot, a picture kept as a base image plus newer patches whose full bitmap
 * is made on first read. build() frames the layer and the painted patches in a new rectangle; when
 * the layer already carries a snapshot, its base and the uncovered parts of its patches are
 * carried over. The picture can then be drawn, shrunk to a thumbnail, copied as bytes or
 * materialised. Many tests ask isMaterialized() before they read pixels, because reading makes the
 * bitmap and would hide an early build.
 */
#include "model/document/RasterSnapshot.h"

#include "model/export/ExportError.h"
#include "model/pixels/ImportedImage.h"
#include "support/PixelTestImages.h"

#include <gtest/gtest.h>

#include <QThread>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

using namespace velmora;
using namespace velmora::test;

namespace {

/// Distinct colours per position, so a misplaced pixel shows.
Pixel8 gradient(int x, int y, std::uint8_t tag) {
  // 7 and 5 share no factor with 256, so red and green do not repeat within 256 pixels along their
  // axis. The tag in blue tells which image a pixel came from, and full alpha leaves premultiplied
  // values equal to the plain ones.
  return {std::uint8_t(x * 7 % 256), std::uint8_t(y * 5 % 256), tag, 255};
}

PixelImage colourImage(int w, int h, std::uint8_t tag) {
  return PixelImage(eightBitImage(w, h, [&](int x, int y) { return gradient(x, y, tag); }));
}

PixelImage greyImage(int w, int h, std::uint8_t value) {
  QImage grey(w, h, QImage::Format_Grayscale8);
  grey.fill(value);
  return PixelImage(grey);
}

ImportedImage assetOf(const PixelImage& image) {
  // The full image doubles as the thumbnail. A test that wants a snapshot behind the asset sets
  // `raster` afterwards.
  return {image, image, QStringLiteral("Layer"), nullptr, std::nullopt};
}

BrushPatch patch(const QRect& rect, std::uint8_t tag) {
  // The gradient starts at the patch's own corner, so expected colours are looked up relative to
  // rect.topLeft(), not to the picture.
  return {rect, colourImage(rect.width(), rect.height(), tag)};
}

/// The picture the snapshot stands for, composed by hand: base at its
/// rectangle, then every patch replacing what lies under it.
QImage expectedPicture(const RasterSnapshot& s) {
  // Four bytes per pixel are assumed, so this serves colour snapshots and not masks. Pixels are
  // copied rather than blended, and later patches overwrite earlier ones, as the snapshot must do
  // too.
  QImage out(s.width, s.height, QImage::Format_RGBA8888_Premultiplied);
  out.fill(0);
  const auto put = [&](const QImage& image, QPoint at) {
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x)
        if (out.rect().contains(at.x() + x, at.y() + y))
          std::memcpy(out.scanLine(at.y() + y) + 4 * (at.x() + x), image.constScanLine(y) + 4 * x,
                      4);
  };
  if (s.base)
    put(s.base->image(), s.baseRect.topLeft());
  for (const BrushPatch& p : s.patches)
    put(p.image.image(), p.rect.topLeft());
  return out;
}

} // namespace

TEST(RasterSnapshotTest, BuildFramesPatchesAndPlacesTheBase) {
  // The layer's 20 × 10 pixels lie at (5, 5) of the stroke's grid; the new
  // picture covers (0, 0, 30, 20) of it.
  const ImportedImage source = assetOf(colourImage(20, 10, 1));
  const std::vector<BrushPatch> painted = {
      patch(QRect(0, 0, 8, 8), 2),   // inside
      patch(QRect(26, 16, 8, 8), 3), // reaches past the bounds: cropped
      patch(QRect(40, 40, 4, 4), 4), // outside: dropped
  };
  const auto s =
      RasterSnapshot::build(source, painted, false, QRect(5, 5, 20, 10), QRect(0, 0, 30, 20), 0);
  EXPECT_EQ(s->width, 30);
  EXPECT_EQ(s->height, 20);
  EXPECT_EQ(s->baseRect, QRect(5, 5, 20, 10));
  EXPECT_EQ(s->alignment, QPoint(5, 5));
  ASSERT_EQ(s->patches.size(), 2u);
  EXPECT_EQ(s->patches[0].rect, QRect(0, 0, 8, 8));
  // The bounds end at 30 and 20, so 4 of the 8 columns from x 26 and 4 of the 8 rows from y 16
  // remain.
  EXPECT_EQ(s->patches[1].rect, QRect(26, 16, 4, 4));
  EXPECT_EQ(s->patches[1].image.width(), 4);
  // Cropping on the right and bottom leaves the patch's origin in place, so its pixel (3, 3) keeps
  // its colour.
  EXPECT_EQ(pixel8(s->patches[1].image.image(), 3, 3), gradient(3, 3, 3));
  // This has to come before the picture is read in the next check, which makes the bitmap.
  EXPECT_FALSE(s->isMaterialized());
  EXPECT_EQ(s->materializedImage(), expectedPicture(*s));
}

TEST(RasterSnapshotTest, NewerPaintReplacesOlderPatches) {
  struct Case {
    const char* name;
    QRect newer;
    std::vector<QRect> olderLeft;
  };
  // The older patch covers 10 to 21 on both axes. A newer one over 14 to 17 leaves full-width
  // strips above and below, and side strips just for the four rows between them, so the strips
  // never overlap. In the last case columns 16 to 21 are covered and six columns remain.
  const Case cases[] = {
      {"covers it entirely", QRect(0, 0, 40, 40), {}},
      {"covers its centre: four strips",
       QRect(14, 14, 4, 4),
       {QRect(10, 10, 12, 4), QRect(10, 18, 12, 4), QRect(10, 14, 4, 4), QRect(18, 14, 4, 4)}},
      {"beside it", QRect(30, 30, 4, 4), {QRect(10, 10, 12, 12)}},
      {"over its right half", QRect(16, 0, 20, 40), {QRect(10, 10, 6, 12)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ImportedImage blank = assetOf(colourImage(40, 40, 9));
    const auto first = RasterSnapshot::build(blank, {patch(QRect(10, 10, 12, 12), 1)}, false,
                                             QRect(0, 0, 40, 40), QRect(0, 0, 40, 40), 0);
    ImportedImage painted = assetOf(makeSnapshotImage(first));
    // The link to the first snapshot lets the second build() reuse its base and patches instead of
    // treating the painted picture as a new base.
    painted.raster = first;
    const auto second = RasterSnapshot::build(painted, {patch(c.newer, 2)}, false,
                                              QRect(0, 0, 40, 40), QRect(0, 0, 40, 40), 0);
    // The base is the first stroke's, never the first snapshot's picture.
    EXPECT_EQ(second->base, first->base);
    // Building the second snapshot must not read the first one's picture, or each stroke would
    // cost a full bitmap.
    EXPECT_FALSE(first->isMaterialized());
    std::vector<QRect> left;
    // The newest patch is last and is checked separately. Writing i + 1 < size() also avoids an
    // unsigned wrap if the list were empty.
    for (std::size_t i = 0; i + 1 < second->patches.size(); ++i)
      left.push_back(second->patches[i].rect);
    // The order in which the strips are stored is not part of the rule, so both lists are sorted
    // by row and then column before comparing.
    std::sort(left.begin(), left.end(), [](const QRect& a, const QRect& b) {
      return std::pair(a.y(), a.x()) < std::pair(b.y(), b.x());
    });
    std::vector<QRect> expected = c.olderLeft;
    std::sort(expected.begin(), expected.end(), [](const QRect& a, const QRect& b) {
      return std::pair(a.y(), a.x()) < std::pair(b.y(), b.x());
    });
    EXPECT_EQ(left, expected);
    EXPECT_EQ(second->patches.back().rect, c.newer.intersected(QRect(0, 0, 40, 40)));
    // The strips keep the old paint exactly where it was.
    const QImage picture = second->materializedImage();
    // The old patch's gradient began at (10, 10), so each strip's corner must still show the
    // colour counted from there.
    for (const QRect& r : expected)
      EXPECT_EQ(pixel8(picture, r.x(), r.y()), gradient(r.x() - 10, r.y() - 10, 1));
  }
}

TEST(RasterSnapshotTest, AGrowingStrokeMovesTheOldPictureIntoTheNewFrame) {
  // A second stroke on a grid that starts 4 pixels further up and left.
  const ImportedImage layer = assetOf(colourImage(8, 8, 1));
  const auto first = RasterSnapshot::build(layer, {patch(QRect(2, 2, 2, 2), 2)}, false,
                                           QRect(0, 0, 8, 8), QRect(0, 0, 8, 8), 0);
  ImportedImage painted = assetOf(makeSnapshotImage(first));
  painted.raster = first;
  // The layer now lies at (4, 4) of a 12 × 12 frame, so the old patch at (2, 2) has to move to (6,
  // 6) with it. The new patch lies outside the old picture, which leaves the old patch whole.
  const auto grown = RasterSnapshot::build(painted, {patch(QRect(0, 0, 2, 2), 3)}, false,
                                           QRect(4, 4, 8, 8), QRect(0, 0, 12, 12), 0);
  EXPECT_EQ(grown->baseRect, QRect(4, 4, 8, 8));
  EXPECT_EQ(grown->alignment, QPoint(4, 4));
  ASSERT_EQ(grown->patches.size(), 2u);
  EXPECT_EQ(grown->patches[0].rect, QRect(6, 6, 2, 2));
  EXPECT_EQ(grown->materializedImage(), expectedPicture(*grown));
}

TEST(RasterSnapshotTest, ASnapshotStretchedOverItsRectangleKeepsItsStretch) {
  // A 4 × 4 mask kept as a snapshot, stretched over 8 × 8 pixels of the
  // stroke's grid: the new snapshot draws it stretched there, each pixel
  // taking the stored pixel under its centre, not at its own size.
  QImage ramp(4, 4, QImage::Format_Grayscale8);
  // The last row runs past 255, where 310 is stored as 54, but the sixteen values stay distinct,
  // so a wrong source pixel is still noticed.
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x)
      ramp.scanLine(y)[x] = std::uint8_t(10 + 20 * x + 80 * y);
  const QRect own(0, 0, 4, 4);
  // With no patches this snapshot is just the ramp. Its own fill is 1 while the later one's is 0,
  // so the two fills cannot be confused.
  const auto stored = RasterSnapshot::build(assetOf(PixelImage(ramp)), {}, true, own, own, 1);
  ImportedImage mask = assetOf(makeSnapshotImage(stored));
  mask.raster = stored;
  const BrushPatch stroke{QRect(0, 0, 2, 2), greyImage(2, 2, 255)};
  const auto s =
      RasterSnapshot::build(mask, {stroke}, true, QRect(2, 2, 8, 8), QRect(0, 0, 10, 10), 0);
  const QImage picture = s->materializedImage();
  ASSERT_EQ(picture.size(), QSize(10, 10));
  for (int y = 2; y < 10; ++y)
    for (int x = 2; x < 10; ++x) {
      SCOPED_TRACE(QStringLiteral("%1, %2").arg(x).arg(y).toStdString());
      // Each stored pixel covers 2 × 2 picture pixels from (2, 2) on: column 5 has its centre at
      // (5.5 − 2) / 2 = 1.75 and so shows stored column 1, the same as the integer division here.
      EXPECT_EQ(picture.constScanLine(y)[x], ramp.constScanLine((y - 2) / 2)[(x - 2) / 2]);
    }
  EXPECT_EQ(picture.constScanLine(0)[0], 255); // the patch
  EXPECT_EQ(picture.constScanLine(0)[9], 0);   // the fill
}

TEST(RasterSnapshotTest, MasksFillBeneathTheirBase) {
  struct Case {
    const char* name;
    bool withBase;
  };
  for (const Case& c : {Case{"no base: flat fill", false}, Case{"base re-framed larger", true}}) {
    SCOPED_TRACE(c.name);
    // An empty image stands for a mask that has no pixels yet; build() must accept it and leave
    // the fill showing.
    ImportedImage mask = assetOf(c.withBase ? greyImage(4, 4, 40) : PixelImage());
    const BrushPatch stroke{QRect(6, 0, 2, 2), greyImage(2, 2, 200)};
    // The fill of 1 appears as 255 in the grey picture. The stroke lies to the right of the base,
    // so fill, patch and base can each be read at a place of their own.
    const auto s =
        RasterSnapshot::build(mask, {stroke}, true, QRect(2, 2, 4, 4), QRect(0, 0, 8, 8), 1);
    const QImage picture = s->materializedImage();
    ASSERT_EQ(picture.format(), QImage::Format_Grayscale8);
    EXPECT_EQ(picture.constScanLine(0)[0], 255); // the fill
    EXPECT_EQ(picture.constScanLine(0)[7], 200); // the patch
    // (3, 3) is inside the base rectangle, which spans 2 to 5, so the fill shows there just when
    // no base exists.
    EXPECT_EQ(picture.constScanLine(3)[3], c.withBase ? 40 : 255);
  }
}

TEST(RasterSnapshotTest, DrawingScaledAndClippedReadsOnlyWhatLands) {
  const auto s =
      RasterSnapshot::build(assetOf(colourImage(16, 16, 1)), {patch(QRect(8, 8, 8, 8), 2)}, false,
                            QRect(0, 0, 16, 16), QRect(0, 0, 16, 16), 0);
  // Half size, into a target offset by (1, 1), clipped to its left half.
  QImage target(10, 10, QImage::Format_RGBA8888_Premultiplied);
  target.fill(0);
  s->draw(target, QRectF(1, 1, 8, 8), QRect(0, 0, 5, 10));
  EXPECT_EQ(pixel8(target, 0, 0), (Pixel8{0, 0, 0, 0}));
  EXPECT_EQ(pixel8(target, 1, 1), gradient(1, 1, 1)); // centre (1.5) → source pixel 1
  // The centre 4.5 lies 3.5 pixels into the target rectangle and doubles to 7, the last base pixel
  // before the patch that starts at 8.
  EXPECT_EQ(pixel8(target, 4, 4), gradient(7, 7, 1));
  EXPECT_EQ(pixel8(target, 5, 5), (Pixel8{0, 0, 0, 0})); // outside the clip
  // Drawn again without a clip, the part that was left out before is filled in.
  s->draw(target, QRectF(1, 1, 8, 8));
  EXPECT_EQ(pixel8(target, 6, 6), gradient(3, 3, 2)); // the patch's pixel (11, 11)
  // A colour snapshot refuses a grey target, since its pixels have another size.
  QImage wrong(4, 4, QImage::Format_Grayscale8);
  EXPECT_THROW(s->draw(wrong, QRectF(0, 0, 4, 4)), ExportError);
}

// A base in another format than the picture's is drawn as its converted
// pixels would be, nearest pixel by nearest pixel, whether the drawing
// shrinks it (a thumbnail), enlarges it or copies it 1 : 1 into a clip.
TEST(RasterSnapshotTest, BasesInOtherFormatsDrawAsTheirConvertedPixels) {
  QImage straight(40, 30, QImage::Format_ARGB32);
  QImage indexed(40, 30, QImage::Format_Indexed8);
  QImage deepGrey(40, 30, QImage::Format_Grayscale16);
  QList<QRgb> table;
  // The alphas run from 100 to 249, so the colours are translucent and a missing premultiplication
  // changes the bytes.
  for (int i = 0; i < 256; ++i)
    table.push_back(qRgba(i, 255 - i, i / 2, 100 + i % 150));
  indexed.setColorTable(table);
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 40; ++x) {
      straight.setPixel(x, y, qRgba(x * 6, y * 8, (x + y) * 3, 40 + (x * y) % 200));
      indexed.setPixel(x, y, uint((x * 7 + y * 3) % 256));
      // The largest value is 39 × 1500 + 29 × 37 = 59573, which still fits in 16 bits.
      reinterpret_cast<quint16*>(deepGrey.scanLine(y))[x] = quint16(x * 1500 + y * 37);
    }
  struct Case {
    const char* name;
    const QImage* base;
    bool mask;
    QRectF rect;
    QRect clip;
  };
  const Case cases[] = {
      {"straight alpha, shrunk", &straight, false, QRectF(0, 0, 9, 7), QRect(0, 0, 12, 12)},
      {"straight alpha, enlarged", &straight, false, QRectF(1, 2, 100, 75), QRect(0, 0, 120, 90)},
      {"straight alpha, 1 : 1 clipped", &straight, false, QRectF(-5, 3, 40, 30),
       QRect(2, 4, 20, 15)},
      {"indexed, shrunk", &indexed, false, QRectF(0.5, 0, 13, 11), QRect(0, 0, 16, 16)},
      {"16-bit grey mask, shrunk", &deepGrey, true, QRectF(0, 0, 11, 5), QRect(0, 0, 16, 16)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Filled in by hand rather than through build(), so the base keeps its own format and no patch
    // covers it.
    RasterSnapshot s;
    s.width = 40;
    s.height = 30;
    s.base = PixelImage(*c.base);
    s.baseRect = QRect(0, 0, 40, 30);
    s.isMask = c.mask;
    // QRect::right() and bottom() are the last pixels inside, hence the + 1. The clip (2, 4, 20,
    // 15) gives a target of 22 × 19, which still has rows and columns before the clip that must
    // stay untouched.
    QImage target(c.clip.right() + 1, c.clip.bottom() + 1, s.format());
    target.fill(0);
    s.draw(target, c.rect, c.clip);
    const QImage converted = c.base->convertToFormat(s.format());
    const int bytes = c.mask ? 1 : 4;
    for (int y = 0; y < target.height(); ++y)
      for (int x = 0; x < target.width(); ++x) {
        // Maps a target pixel's centre back into the base. In the 1 : 1 case x 2 gives 2.5 + 5 =
        // 7.5, so base column 7; shrunk to 9 wide, x 0 gives 0.5 × 40 / 9 = 2.2, so column 2.
        const double u = (x + 0.5 - c.rect.left()) * (40 / c.rect.width());
        const double v = (y + 0.5 - c.rect.top()) * (30 / c.rect.height());
        // A pixel is drawn when it lies in the clip and its centre falls on the base; others keep
        // the zero fill. The tests for u and v at or above 0 also make int() round down correctly
        // below.
        const bool drawn = c.clip.contains(x, y) && u >= 0 && v >= 0 && u < 40 && v < 30;
        std::uint8_t expected[4] = {0, 0, 0, 0};
        if (drawn)
          std::memcpy(expected, converted.constScanLine(int(v)) + bytes * int(u), bytes);
        ASSERT_EQ(std::memcmp(target.constScanLine(y) + bytes * x, expected, bytes), 0)
            << x << ", " << y;
      }
  }
}

TEST(RasterSnapshotTest, ThumbnailSides) {
  struct Case {
    int w, h, tw, th;
  };
  // 4000 shrinks to 96, so 1000 becomes 24. The one-pixel height would shrink to less than one and
  // is kept at 1, and a picture that already fits is not enlarged.
  for (const Case c : {Case{4000, 1000, 96, 24}, Case{50, 20, 50, 20}, Case{10000, 1, 96, 1}}) {
    SCOPED_TRACE(::testing::Message() << c.w << " x " << c.h);
    RasterSnapshot s;
    s.width = c.w;
    s.height = c.h;
    const QImage thumb = s.thumbnail();
    EXPECT_EQ(thumb.size(), QSize(c.tw, c.th));
    // The thumbnail is drawn straight from base and patches and must not build the full bitmap on
    // the way.
    EXPECT_FALSE(s.isMaterialized());
  }
}

TEST(RasterSnapshotTest, BytesAreMadeOnceOnFirstReadFromAnyThread) {
  auto s =
      RasterSnapshot::build(assetOf(colourImage(300, 200, 1)), {patch(QRect(10, 10, 100, 50), 2)},
                            false, QRect(0, 0, 300, 200), QRect(0, 0, 300, 200), 0);
  const PixelImage image = makeSnapshotImage(s);
  EXPECT_EQ(image.width(), 300);
  EXPECT_EQ(image.format(), QImage::Format_RGBA8888_Premultiplied);
  EXPECT_FALSE(image.isMaterialized());
  EXPECT_FALSE(s->isMaterialized());
  // Each thread writes its own element and the vector is not resized meanwhile, so the slots need
  // no lock; they are read after the joins.
  std::vector<const uchar*> seen(8);
  std::vector<std::thread> readers;
  for (std::size_t i = 0; i < seen.size(); ++i)
    readers.emplace_back([&, i] { seen[i] = image.image().constBits(); });
  for (std::thread& t : readers)
    t.join();
  // constBits() does not detach the image, so equal addresses mean the readers share one bitmap
  // and not equal copies.
  for (const uchar* bits : seen)
    EXPECT_EQ(bits, seen[0]);
  EXPECT_TRUE(s->isMaterialized());
  EXPECT_EQ(s->materializedImage().constBits(), seen[0]); // one bitmap, shared
  EXPECT_EQ(image.image(), expectedPicture(*s));
}

TEST(RasterSnapshotTest, CopyBytesPacksRowsAndStopsAtTheEnd) {
  // A 5-pixel-wide mask: QImage pads its rows to 8 bytes; the copy does not.
  auto s = RasterSnapshot::build(assetOf(greyImage(5, 3, 10)),
                                 {{QRect(4, 0, 1, 3), greyImage(1, 3, 99)}}, true,
                                 QRect(0, 0, 5, 3), QRect(0, 0, 5, 3), 0);
  EXPECT_EQ(s->byteLength(), 15);
  std::vector<std::uint8_t> bytes(20, 7);
  // 20 bytes are asked for and 15 exist. Bytes 4 and 9 end the first two rows in the patched
  // column, byte 5 starts the second row where padding would otherwise be, and byte 15 must keep
  // its 7.
  EXPECT_EQ(s->copyBytes(bytes.data(), 0, 20), 15u);
  EXPECT_EQ(bytes[4], 99);
  EXPECT_EQ(bytes[5], 10);
  EXPECT_EQ(bytes[9], 99);
  EXPECT_EQ(bytes[15], 7);
  // From offset 13 just two bytes are left; at the end, or at a negative offset, nothing is
  // copied.
  EXPECT_EQ(s->copyBytes(bytes.data(), 13, 5), 2u);
  EXPECT_EQ(s->copyBytes(bytes.data(), 15, 5), 0u);
  EXPECT_EQ(s->copyBytes(bytes.data(), -1, 5), 0u);
}

TEST(RasterSnapshotTest, AFailedMaterialisationIsAnErrorAndIsRetried) {
  // A patch whose own pixels cannot be made the first time they are read.
  auto attempts = std::make_shared<std::atomic<int>>(0);
  const PixelImage flaky = PixelImage::deferred(
      4, 4, QImage::Format_RGBA8888_Premultiplied,
      [attempts] {
        if (attempts->fetch_add(1) == 0)
          throw ExportError::render();
        return colourImage(4, 4, 5).image();
      },
      [] { throw ExportError::render(); });
  // The patch already fits the frame, and build() must not read its pixels: an early read would
  // throw here, outside the try block.
  auto s = RasterSnapshot::build(assetOf(colourImage(8, 8, 1)), {{QRect(0, 0, 4, 4), flaky}}, false,
                                 QRect(0, 0, 8, 8), QRect(0, 0, 8, 8), 0);
  const PixelImage image = makeSnapshotImage(s);
  try {
    (void)image.image();
    ADD_FAILURE() << "no error";
  } catch (const ExportError& error) {
    EXPECT_EQ(error.errorCase(), ExportError::Case::render);
  }
  // After a failure neither the image nor the snapshot may count as made, or the next read would
  // return an unfinished bitmap instead of trying again.
  EXPECT_FALSE(image.isMaterialized());
  EXPECT_FALSE(s->isMaterialized());
  // The second read succeeds and shows the patch, recognised by its tag 5.
  EXPECT_EQ(pixel8(image.image(), 1, 1), gradient(1, 1, 5));
}

TEST(RasterSnapshotTest, AssetsOfSnapshotsLeaveTheFullBitmapUnbuilt) {
  const auto s =
      RasterSnapshot::build(assetOf(colourImage(400, 100, 1)), {patch(QRect(0, 0, 200, 100), 2)},
                            false, QRect(0, 0, 400, 100), QRect(0, 0, 400, 100), 0);
  const ImportedImage asset = makeSnapshotAsset(s, QStringLiteral("Painted"));
  EXPECT_EQ(asset.raster, s);
  EXPECT_TRUE(s->isPictureOf(asset.image));
  // 400 shrinks to 96, and 100 by the same factor to 24.
  EXPECT_EQ(asset.thumbnail.image().size(), QSize(96, 24));
  // One thumbnail pixel spans 400 / 96 = 4.17 picture pixels, so the first centre falls at 2.08,
  // picture pixel 2 on both axes.
  EXPECT_EQ(pixel8(asset.thumbnail.image(), 0, 0), gradient(2, 2, 2)); // nearest pixel
  // The last column reads near x 397, past the patch's 200 columns, so the base's tag 1 shows.
  EXPECT_EQ(pixel8(asset.thumbnail.image(), 95, 0)[2], 1);
  EXPECT_FALSE(asset.image.isMaterialized());
  EXPECT_FALSE(s->isMaterialized());
  // Another image of the same pixels is not the snapshot's picture.
  EXPECT_FALSE(s->isPictureOf(PixelImage(s->materializedImage())));
}
