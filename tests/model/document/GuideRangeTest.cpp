/*
 * Checks that guide positions stay between -1,000,000 and 1,000,000, both when a list is put in
 * range directly and after a canvas is turned, flipped or resized. Each geometry change moves the
 * guides first and must then hold the result to the same limits. The positions sit at or near a
 * limit, so a single shift is enough to cross it.
 */
#include "model/document/GuideRange.h"
#include "model/document/CanvasResizer.h"
#include "model/layers/CanvasRotation.h"
#include "model/layers/LayerFlip.h"
#include "support/LayerFixtures.h"
#include "support/ProjectFixtures.h"

#include <gtest/gtest.h>

#include <limits>

using namespace velmora;
using namespace velmora::test;

namespace {

CanvasGuide guide(int n, CanvasGuide::Axis axis, double position) {
  return {projectID(n), axis, position};
}

constexpr auto vertical = CanvasGuide::Axis::vertical;
constexpr auto horizontal = CanvasGuide::Axis::horizontal;

} // namespace

TEST(GuideRangeTest, KeepsGuidesWithinTheStoredRange) {
  QList<CanvasGuide> guides{guide(1, vertical, 1'000'001), guide(2, horizontal, -2e9),
                            guide(3, vertical, std::numeric_limits<double>::quiet_NaN()),
                            guide(4, horizontal, 12.5)};
  // The list is changed in place: positions too far out are moved to the nearest limit, while the
  // NaN guide, which has no nearest limit, is dropped. The rest keep their order and ids.
  keepGuidesInRange(guides);
  const QList<CanvasGuide> expected{guide(1, vertical, 1'000'000), guide(2, horizontal, -1'000'000),
                                    guide(4, horizontal, 12.5)};
  EXPECT_EQ(guides, expected);
}

TEST(GuideRangeTest, GeometryChangesKeepExtremeGuidesStorable) {
  // A guide at the edge of the stored range, on a canvas as large as any.
  CanvasDocument document = testDocument({}, 30000, 20000);
  document.guides = {guide(1, vertical, -1'000'000), guide(2, horizontal, 1'000'000)};

  const CanvasDocument turned = quarterTurnedCanvas(document, true);
  ASSERT_EQ(turned.guides.size(), 2);
  EXPECT_EQ(turned.guides[0].axis, horizontal);
  EXPECT_EQ(turned.guides[0].position, -1'000'000) << "stays a vertical -1e6 turned clockwise";
  // A clockwise turn makes a horizontal guide at y a vertical one at height − y, which here needs
  // no limiting.
  EXPECT_EQ(turned.guides[1].position, -980'000) << "20000 − 1e6";

  const CanvasDocument flipped = flippedCanvas(document, true);
  EXPECT_EQ(flipped.guides[0].position, 1'000'000) << "30000 + 1e6 held at the limit";

  ProjectSnapshot snapshot;
  snapshot.manifest = emptyManifest();
  snapshot.manifest.width = 100;
  snapshot.manifest.height = 100;
  snapshot.manifest.guides =
      std::vector<CanvasGuide>{guide(1, vertical, 999'990), guide(2, horizontal, 10)};
  CanvasSizeOptions crop;
  crop.width = 50;
  crop.height = 50;
  // The content offset is added to the guide: 999,990 − 1,000,000 leaves -10, off the canvas but
  // kept.
  crop.contentOffset = QPointF(-1'000'000, 0);
  const ProjectSnapshot cropped = CanvasResizer::resize(snapshot, crop);
  ASSERT_TRUE(cropped.manifest.guides);
  EXPECT_EQ((*cropped.manifest.guides)[0].position, -10);
  // Now both axes overshoot: 999,990 + 20 and 10 + 1,000,000 each give 1,000,010 and are held at
  // the limit.
  crop.contentOffset = QPointF(20, 1'000'000);
  const ProjectSnapshot grown = CanvasResizer::resize(snapshot, crop);
  EXPECT_EQ((*grown.manifest.guides)[0].position, 1'000'000);
  EXPECT_EQ((*grown.manifest.guides)[1].position, 1'000'000);
}
