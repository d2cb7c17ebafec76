/*
 * Checks how resizing the canvas moves its content, which requests are refused and when a fill
 * layer is added. An anchor from 0 to 8 names a cell of a three by three grid, row by row, and
 * decides how the size change is split between the sides. The resulting offset moves layers, masks
 * and guides together, while layer pixels are left alone. With a fill colour and a canvas that
 * grows, a new layer covers the added area and stays clear over the old one.
 */
#include "model/document/CanvasResizer.h"

#include "model/export/ExportError.h"
#include "model/pixels/DocumentPixelBudget.h"
#include "model/project/ProjectError.h"
#include "support/ProjectFixtures.h"

#include <gtest/gtest.h>

using namespace velmora;
using namespace velmora::test;

namespace {

// Image and thumbnail share the same pixels, since these tests look only at sizes and positions of
// existing layers.
ImportedImage solidAsset(int w, int h) {
  QImage image(w, h, QImage::Format_RGBA8888_Premultiplied);
  image.fill(Qt::red);
  ImportedImage asset;
  asset.image = PixelImage(image);
  asset.thumbnail = PixelImage(image);
  return asset;
}

/// A `width` × `height` canvas with one layer covering it and two guides.
ProjectSnapshot canvas(int width, int height) {
  ProjectSnapshot s;
  s.manifest = emptyManifest();
  s.manifest.width = width;
  s.manifest.height = height;
  s.manifest.activeLayerID = projectID(1);
  ProjectLayerRecord layer = pixelRecord(projectID(1), QStringLiteral("Layer"), width, height);
  layer.maskFile = uuidText(layer.id) + QStringLiteral(".mask.png");
  // The mask has its own placement, so it would be left behind if only the layer's transform were
  // moved. It starts at origin zero, which makes the expected offset its new origin.
  layer.maskPlacement = placedAt(2, 2);
  s.manifest.layers.append(layer);
  s.manifest.guides = std::vector<CanvasGuide>{{projectID(50), CanvasGuide::Axis::vertical, 10},
                                               {projectID(51), CanvasGuide::Axis::horizontal, 20}};
  s.images.insert(layer.id, solidAsset(width, height));
  return s;
}

CanvasSizeOptions request(int w, int h, int anchor) {
  CanvasSizeOptions o;
  o.width = w;
  o.height = h;
  o.anchor = anchor;
  return o;
}

} // namespace

TEST(CanvasResizerTest, AnchorsPlaceTheOldContent) {
  struct Case {
    const char* name;
    int oldWidth, newWidth, anchor;
    double dx;
  };
  // A centred change is halved and rounded down, also below zero: 99 / 2 gives 49 and −1 / 2 gives
  // −1. Rounding toward zero would give 0 in the second row. The left column takes none of the
  // change and the right column all of it, so 60 − 101 = −41.
  const Case cases[] = {
      {"centre grows by an odd amount", 101, 200, 4, 49},
      {"centre shrinks by one", 101, 100, 4, -1},
      {"left column keeps the left edge", 101, 200, 3, 0},
      {"right column takes the whole change", 101, 200, 5, 99},
      {"right column when shrinking", 101, 60, 8, -41},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The height stays at 50, so dy is zero and any vertical movement would be an error.
    const ProjectSnapshot in = canvas(c.oldWidth, 50);
    const ProjectSnapshot out = CanvasResizer::resize(in, request(c.newWidth, 50, c.anchor));
    EXPECT_EQ(out.manifest.width, c.newWidth);
    EXPECT_EQ(out.manifest.layers[0].transform.origin, QPointF(c.dx, 0));
    EXPECT_EQ(out.manifest.layers[0].maskPlacement->origin, QPointF(c.dx, 0));
    EXPECT_EQ((*out.manifest.guides)[0].position, 10 + c.dx) << "vertical guides move by dx";
    EXPECT_EQ((*out.manifest.guides)[1].position, 20) << "horizontal guides move by dy";
    // Shrinking never removes pixels: the layer keeps its image.
    EXPECT_EQ(out.images.value(projectID(1)).image, in.images.value(projectID(1)).image);
  }
}

TEST(CanvasResizerTest, SameSizeAtZeroOffsetReturnsTheSnapshotUntouched) {
  ProjectSnapshot in = canvas(10, 10);
  // A version and a colour space unlike those written on a real change reveal whether the manifest
  // was rewritten.
  in.manifest.version = 5;
  in.manifest.colorSpace = QStringLiteral("other");
  const ProjectSnapshot out = CanvasResizer::resize(in, request(10, 10, 0));
  EXPECT_EQ(out.manifest, in.manifest);

  // A content offset moves the content even at the same size, and rewrites
  // the format fields.
  CanvasSizeOptions moved = request(10, 10, 0);
  // The offset is given directly here, so equal sizes no longer mean that there is nothing to do.
  moved.contentOffset = QPointF(-3, -4);
  const ProjectSnapshot shifted = CanvasResizer::resize(in, moved);
  EXPECT_EQ(shifted.manifest.layers[0].transform.origin, QPointF(-3, -4));
  EXPECT_EQ(shifted.manifest.version, projectWrittenVersion);
  EXPECT_EQ(shifted.manifest.colorSpace, QStringLiteral("sRGB"));
  EXPECT_EQ(shifted.manifest.activeLayerID, in.manifest.activeLayerID);
}

TEST(CanvasResizerTest, RefusedRequests) {
  struct Case {
    const char* name;
    CanvasSizeOptions options;
    ProjectError::Case error;
  };
  CanvasSizeOptions nanOffset = request(20, 20, 0);
  nanOffset.contentOffset = QPointF(std::nan(""), 0);
  CanvasSizeOptions farOffset = request(20, 20, 0);
  // This is one past the allowed million, so the offset itself is refused as invalid.
  farOffset.contentOffset = QPointF(0, 1'000'001);
  CanvasSizeOptions badFill = request(20, 20, 0);
  badFill.fill = CanvasExtensionColor{0, 1.5, 0};
  CanvasSizeOptions movedTooFar = request(20, 20, 0);
  // Exactly a million is an allowed offset. The refusal comes later, once it is added to the
  // layer's own origin.
  movedTooFar.contentOffset = QPointF(1'000'000, 0);
  const Case cases[] = {
      {"zero width", request(0, 20, 0), ProjectError::Case::tooLarge},
      {"side above 30000", request(30001, 20, 0), ProjectError::Case::tooLarge},
      {"anchor 9", request(20, 20, 9), ProjectError::Case::tooLarge},
      {"negative anchor", request(20, 20, -1), ProjectError::Case::tooLarge},
      {"offset not a number", nanOffset, ProjectError::Case::invalid},
      {"offset beyond a million", farOffset, ProjectError::Case::invalid},
      {"fill channel above 1", badFill, ProjectError::Case::invalid},
      {"layer moved past the placement limits", movedTooFar, ProjectError::Case::tooLarge},
  };
  ProjectSnapshot in = canvas(10, 10);
  // Starting at 10, the layer would land at 1,000,010, past the placement limit. From origin 0 it
  // would end at exactly one million and not test that limit.
  in.manifest.layers[0].transform.origin = {10, 0};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      CanvasResizer::resize(in, c.options);
      ADD_FAILURE() << "accepted";
    } catch (const ProjectError& e) {
      EXPECT_EQ(e.errorCase(), c.error);
    }
  }
}

TEST(CanvasResizerTest, FillAddsAnExtensionLayerOnlyWhenTheCanvasGrows) {
  const ProjectSnapshot in = canvas(4, 4);
  // Both sides shrink, so there is no new area to fill even though a colour is given.
  CanvasSizeOptions shrink = request(2, 2, 0);
  shrink.fill = CanvasExtensionColor{1, 1, 1};
  EXPECT_EQ(CanvasResizer::resize(in, shrink).manifest.layers.size(), 1);
  EXPECT_EQ(CanvasResizer::resize(in, request(8, 4, 0)).manifest.layers.size(), 1)
      << "no fill: transparent, no layer";

  CanvasSizeOptions grow = request(6, 3, 4); // wider, shorter: dx = 1, dy = floor(-0.5) = -1
  grow.fill = CanvasExtensionColor{0, 0, 1};
  const ProjectSnapshot out = CanvasResizer::resize(in, grow);
  // Growth in one direction is enough for a fill layer, although the height shrinks here.
  ASSERT_EQ(out.manifest.layers.size(), 2);
  // The extension is put first in the list, ahead of the existing layers, and the active layer
  // stays the old one.
  const ProjectLayerRecord& fill = out.manifest.layers.first();
  EXPECT_EQ(fill.name, QStringLiteral("Canvas Extension"));
  EXPECT_EQ(fill.transform.size, QSizeF(6, 3));
  EXPECT_EQ(fill.imageFile, uuidText(fill.id) + QStringLiteral(".png"));
  EXPECT_TRUE(fill.effects.has_value());
  EXPECT_FALSE(fill.parentID || fill.opacity || fill.blendMode || fill.maskFile);
  EXPECT_EQ(out.manifest.activeLayerID, in.manifest.activeLayerID);

  const QImage pixels = out.images.value(fill.id).image.image();
  ASSERT_EQ(pixels.size(), QSize(6, 3));
  // Columns 1 … 4 of every row lie inside the old canvas, cut off above.
  for (int y = 0; y < 3; ++y) {
    for (int x = 0; x < 6; ++x) {
      SCOPED_TRACE(QStringLiteral("%1,%2").arg(x).arg(y).toStdString());
      // The old canvas is 4 wide and starts at dx = 1, so it covers columns 1 to 4. With dy = −1
      // it spans rows −1 to 2, which includes all three rows, so only columns 0 and 5 are filled.
      const bool hole = x >= 1 && x <= 4;
      EXPECT_EQ(qAlpha(pixels.pixel(x, y)), hole ? 0 : 255);
      if (!hole)
        EXPECT_EQ(qBlue(pixels.pixel(x, y)), 255);
    }
  }
  // A picture already smaller than the thumbnail limit is not enlarged.
  EXPECT_EQ(out.images.value(fill.id).thumbnail.image().size(), QSize(6, 3));
}

TEST(CanvasResizerTest, FillPastThePixelBudgetIsTooLarge) {
  ProjectSnapshot in = canvas(4, 4);
  in.images.insert(projectID(7), solidAsset(1, 1));
  // A side of 30000 is still allowed, so the refusal must come from the pixel count and not from
  // the side limit.
  CanvasSizeOptions grow = request(30000, 30000, 0);
  grow.fill = CanvasExtensionColor{0, 0, 0};
  // The test means something only while 900 million pixels exceed the budget, so this is checked
  // first.
  ASSERT_GT(std::int64_t(30000) * 30000, documentPixelBudget());
  EXPECT_THROW(CanvasResizer::resize(in, grow), ProjectError);
}

TEST(CanvasResizerTest, ExtensionThumbnailKeepsTheLongerSideAtMost96) {
  const ImportedImage asset = makeCanvasExtensionImage(500, 100, 10, 10, 0, 0, {});
  // The longer side goes from 500 to 96, and the shorter follows as 100 × 96 / 500 = 19.2, which
  // becomes 19.
  EXPECT_EQ(asset.thumbnail.image().size(), QSize(96, 19));
  EXPECT_EQ(asset.name, QStringLiteral("Canvas Extension"));
  EXPECT_FALSE(asset.deep || asset.raster);
}
