#include "canvas/CanvasDisplayState.h"

#include "CanvasFixtures.h"
#include "session/ViewportController.h"

#include <gtest/gtest.h>

using namespace velmora;
using namespace velmora::test;

TEST(CanvasDisplayStateTest, FollowsWhatTheCanvasShows) {
  EditorSession session;
  const CanvasDisplayState empty = CanvasDisplayState::of(session);
  EXPECT_FALSE(empty.documentID);
  EXPECT_TRUE(empty.layers.isEmpty());

  ImageLayer layer = pixelLayer("picture", std::nullopt, 0, 0, 20, 10);
  session.setDocument(documentOf(20, 10, {layer}));
  const CanvasDisplayState shown = CanvasDisplayState::of(session);
  ASSERT_EQ(shown.layers.size(), 1);
  EXPECT_EQ(shown.layers[0].imageID, layer.asset->image.serial());
  EXPECT_EQ(shown.size, QSize(20, 10));
  EXPECT_EQ(CanvasDisplayState::of(session), shown) << "nothing changed";

  CanvasViewport zoomed = session.viewport().viewport();
  zoomed.zoom = 3;
  session.viewport().setViewport(zoomed);
  const CanvasDisplayState moved = CanvasDisplayState::of(session);
  EXPECT_NE(moved, shown);
  EXPECT_TRUE(moved.hasSamePicture(shown)) << "a zoom shows the same pixels";

  CanvasDocument copy = *session.document();
  copy.layers[0].asset = testAsset(20, 10);
  session.setDocument(copy);
  EXPECT_FALSE(CanvasDisplayState::of(session).hasSamePicture(moved))
      << "equal pixels in a new image object count as a change";
}
