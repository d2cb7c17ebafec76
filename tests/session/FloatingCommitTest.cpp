/*
 * Drives the commit of pixels lifted off a layer through an editor session and checks the
 * document, selection and undo history it leaves. The fixture builds the state of an open lift by
 * hand, keeping a copy of the document from before it. Each test then sets a new draft and commits
 * it: a real move, a move back to the start, or one too far to hold. The last two must end at the
 * saved copy with no undo step.
 */
#include "session/EditorSession.h"
#include "session/LayerSelectionController.h"
#include "session/PaintController.h"
#include "session/TransformController.h"
#include "session/UndoController.h"

#include "PixelFixtures.h"
#include "support/LayerFixtures.h"

#include <gtest/gtest.h>

using namespace velmora;
using namespace velmora::testing;
using velmora::test::placement;

namespace {

/// A 10 × 10 source layer with a 4 × 4 block lifted off it: the lift's
/// group is open and the floating layer active, as the lift leaves them.
struct Floating {
  EditorSession session;
  QUuid source, floating;
  CanvasDocument before;

  Floating() {
    ImageLayer base = makePixelLayer(eightBitAsset(10, 10, Qt::blue), 0, 0);
    source = base.id;
    CanvasDocument document = documentOf({base}, 40, 40);
    QPainterPath path;
    path.addRect(2, 2, 4, 4);
    document.selection = DocumentSelection{path, true, 0};
    session.setDocument(document);
    session.layerSelection().setActiveLayerID(source);
    // Taken before the edit group opens and the floating layer is added, so it is the state that
    // undo and an abandoned commit must return to.
    before = document;

    session.beginEdit("Transform Selection");
    ImageLayer lifted = makePixelLayer(eightBitAsset(4, 4, Qt::yellow), 2, 2);
    floating = lifted.id;
    session.modifyDocument([&](CanvasDocument& d) { d.layers.append(lifted); });
    session.layerSelection().setActiveLayerID(floating);
    FloatingTransform lift{source, before, source, lifted.transform, QSizeF(4, 4)};
    session.transform().setTransformEdit(TransformEdit{
        .layerID = floating, .draft = lifted.transform, .persistent = true, .floating = lift});
  }

  void moveTo(const LayerTransform& draft) {
    // Working on a copy of the open edit keeps its lift data and layer ID; a fresh edit would lose
    // the link to the source layer.
    TransformEdit edit = *session.transform().transformEdit();
    edit.draft = draft;
    session.transform().setTransformEdit(edit);
    session.transform().commitTransform();
  }
  const ImageLayer& sourceLayer() const { return *session.document()->layer(source); }
};

} // namespace

TEST(FloatingCommitTest, CommitUndoRedoRestoreTheSamePixels) {
  Floating f;
  f.moveTo(placement(8, 2, 4, 4)); // 2 pixels past the source's right edge
  ASSERT_FALSE(f.session.paint().brushError());
  EXPECT_EQ(f.session.history().undoName(), "Transform Selection");
  // The lift and the commit share the group opened in the fixture, so a single undo takes back
  // both.
  EXPECT_EQ(f.session.history().past().size(), 1);
  EXPECT_EQ(f.session.document()->layers.size(), 1);
  EXPECT_EQ(f.session.layerSelection().activeLayerID(), f.source);

  // The source grew to hold the pixels; the old ones kept their place.
  const ImageLayer committed = f.sourceLayer();
  EXPECT_EQ(committed.transform.origin, QPointF(0, 0));
  EXPECT_EQ(committed.transform.size, QSizeF(12, 10));
  // Refers into the local copy of the layer, not the session's document, so it stays valid through
  // the undo and redo below.
  const QImage& pixels = committed.asset->image.image();
  ASSERT_EQ(pixels.size(), QSize(12, 10));
  // The block now covers x 8 to 11 and y 2 to 5, so (10, 4) lies in the grown strip and shows the
  // floating colour.
  EXPECT_EQ(pixels.pixelColor(10, 4), QColor(Qt::yellow));
  EXPECT_EQ(pixels.pixelColor(1, 1), QColor(Qt::blue));
  EXPECT_EQ(qAlpha(pixels.pixel(11, 0)), 0); // new area outside the floating pixels
  // The selection followed the pixels.
  EXPECT_EQ(f.session.document()->selection->path.boundingRect(), QRectF(8, 2, 4, 4));

  f.session.undoRedo().undo();
  EXPECT_EQ(*f.session.document(), f.before);
  f.session.undoRedo().redo();
  EXPECT_EQ(f.sourceLayer(), committed);
  EXPECT_EQ(f.sourceLayer().asset->image.image(), pixels);
}

TEST(FloatingCommitTest, UnmovedPixelsGoBackWithoutAStep) {
  Floating f;
  // The draft equals the transform the pixels were lifted at, so nothing has moved and the commit
  // has to leave the history empty.
  f.moveTo(f.session.transform().transformEdit()->floating->original);
  EXPECT_EQ(*f.session.document(), f.before);
  EXPECT_TRUE(f.session.history().past().isEmpty());
  EXPECT_EQ(f.session.layerSelection().activeLayerID(), f.source);
}

TEST(FloatingCommitTest, OversizedGrowthRestoresTheDocumentAndReports) {
  Floating f;
  // Holding this block would need a source 40004 pixels wide, which the commit refuses.
  f.moveTo(placement(40000, 2, 4, 4));
  EXPECT_EQ(*f.session.document(), f.before);
  EXPECT_TRUE(f.session.history().past().isEmpty());
  EXPECT_TRUE(f.session.paint().brushError());
  EXPECT_EQ(f.session.history().depth(), 0);
}
