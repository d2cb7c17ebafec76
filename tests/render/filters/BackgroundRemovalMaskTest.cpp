/*
 * Checks that alignedMaskImage hands back a mask image only for a mask that has the layer's pixel
 * size and no placement of its own.
 */
#include "render/filters/BackgroundRemovalMask.h"

#include "model/layers/LayerMask.h"

#include <gtest/gtest.h>

namespace velmora {
namespace {

LayerMask maskOf(QSize size) {
  QImage grey(size, QImage::Format_Grayscale8);
  grey.fill(255);
  LayerMask mask;
  mask.asset = {PixelImage(grey), PixelImage(grey), QStringLiteral("Layer Mask"), nullptr,
                std::nullopt};
  return mask;
}

TEST(BackgroundRemovalMaskTest, OnlyAMaskOnTheLayersPixelGridIsAligned) {
  const QImage layer(40, 30, QImage::Format_RGBA8888_Premultiplied);
  EXPECT_TRUE(alignedMaskImage(maskOf({40, 30}), layer));
  EXPECT_FALSE(alignedMaskImage(maskOf({20, 15}), layer)) << "another pixel size";
  LayerMask placed = maskOf({40, 30});
  // A default-constructed transform is enough: having a placement at all rules the mask out,
  // whatever its values.
  placed.placement = LayerTransform{};
  EXPECT_FALSE(alignedMaskImage(placed, layer)) << "a placement of its own";
}

} // namespace
} // namespace velmora
