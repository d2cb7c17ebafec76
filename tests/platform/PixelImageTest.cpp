/*
 * Checks that PixelImage compares by identity, not by pixels: copies share one serial, two images
 * built from equal pixels differ, and a null image has serial 0. Weak follows an image without
 * keeping it alive.
 */
#include "platform/PixelImage.h"

#include <gtest/gtest.h>

#include <set>

using namespace velmora;

static QImage filled(int w, int h, QRgb color) {
  QImage image(w, h, QImage::Format_RGBA8888_Premultiplied);
  image.fill(color);
  return image;
}

TEST(PixelImageTest, IdentityNotPixels) {
  const PixelImage a(filled(2, 2, 0xff112233));
  const PixelImage b(filled(2, 2, 0xff112233));
  const PixelImage copy = a;
  EXPECT_EQ(a, copy);
  EXPECT_FALSE(a == b);
  EXPECT_EQ(a.serial(), copy.serial());
  EXPECT_NE(a.serial(), b.serial());
}

TEST(PixelImageTest, NullImage) {
  const PixelImage none;
  EXPECT_TRUE(none.isNull());
  EXPECT_EQ(none.serial(), 0u);
  EXPECT_EQ(none, PixelImage(QImage()));
  EXPECT_TRUE(none.image().isNull());
}

TEST(PixelImageTest, SerialsAreNeverReused) {
  std::set<std::uint64_t> seen;
  for (int i = 0; i < 100; ++i) {
    // Each temporary is destroyed before the next is made, so its memory may be reused; a serial
    // taken from the address could repeat here.
    const PixelImage temporary(filled(1, 1, 0));
    EXPECT_TRUE(seen.insert(temporary.serial()).second);
  }
}

TEST(PixelImageTest, SourceChangesDoNotReachTheSharedImage) {
  QImage source = filled(1, 1, 0xff000000);
  const PixelImage shared(source);
  // A QImage shares its pixels between copies until one is written to, so this write must leave
  // the held image alone.
  source.setPixel(0, 0, 0xffffffff);
  EXPECT_EQ(shared.image().pixel(0, 0), 0xff000000);
}

TEST(PixelImageTest, AWeakReferenceFollowsTheImageWithoutKeepingIt) {
  PixelImage image(filled(3, 2, qRgb(1, 2, 3)));
  const PixelImage::Weak weak = image.weak();
  EXPECT_FALSE(weak.expired());
  EXPECT_EQ(weak.lock(), image);
  PixelImage copy = image;
  image = PixelImage();
  EXPECT_EQ(weak.lock(), copy) << "any copy keeps it";
  copy = PixelImage();
  EXPECT_TRUE(weak.expired());
  EXPECT_TRUE(weak.lock().isNull());
  EXPECT_TRUE(PixelImage().weak().expired());
  EXPECT_TRUE(PixelImage::Weak().lock().isNull());
}
