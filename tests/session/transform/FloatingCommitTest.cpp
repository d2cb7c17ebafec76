/*
 * Exercises the life of a floating selection: pixels are lifted off a layer into a temporary one,
 * moved, then merged back, cancelled or refused. Lifting opens an undo group that stays open while
 * the edit is pending. A successful move closes it into one step, while a cancel, an unmoved
 * commit or a failed one restores the document and leaves no step. One fixture builds the lifted
 * state by hand, so that the commit is tested apart from the lift; the other starts from a plain
 * selection and goes through transformSelection().
 */
#include "model/document/RasterSnapshot.h"
#include "session/core/EditorSession.h"
#include "session/history/UndoController.h"
#include "session/layers/LayerSelectionController.h"
#include "session/paint/PaintController.h"
#include "session/tools/ToolSettingsController.h"
#include "session/transform/TransformController.h"

#include "session/PixelFixtures.h"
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
    // Taken before the group opens and the layer is appended: this is the state that undo, an
    // unmoved commit and a failed commit must bring back exactly.
    before = document;

    // The group is opened before the layer is appended, so that the append and the later commit
    // end up in the single step that undo takes back.
    session.beginEdit("Transform Selection");
    // Yellow tells the floating pixels from the blue source, which this fixture leaves whole: no
    // hole is cut at (2, 2).
    ImageLayer lifted = makePixelLayer(eightBitAsset(4, 4, Qt::yellow), 2, 2);
    floating = lifted.id;
    session.modifyDocument([&](CanvasDocument& d) { d.layers.append(lifted); });
    session.layerSelection().setActiveLayerID(floating);
    // The source is named twice: first as the layer the pixels merge into, then as the layer to
    // make active once the edit ends. The transform stored here is the starting point that a draft
    // must equal for the lift to count as unmoved.
    FloatingTransform lift{source, before, source, lifted.transform, QSizeF(4, 4)};
    session.transform().setTransformEdit(TransformEdit{
        .layerID = floating, .draft = lifted.transform, .persistent = true, .floating = lift});
  }

  // Changes the draft alone and commits at once. The open edit is copied and altered before it is
  // set again, so its floating record is kept, and draft may itself refer into the open edit.
  void moveTo(const LayerTransform& draft) {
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
  EXPECT_EQ(f.session.history().past().size(), 1);
  EXPECT_EQ(f.session.document()->layers.size(), 1);
  EXPECT_EQ(f.session.layerSelection().activeLayerID(), f.source);

  // The source grew to hold the pixels; the old ones kept their place.
  const ImageLayer committed = f.sourceLayer();
  EXPECT_EQ(committed.transform.origin, QPointF(0, 0));
  // The floating pixels span x from 8 to 12, so the width becomes 12; y from 2 to 6 already fits
  // into the height of 10.
  EXPECT_EQ(committed.transform.size, QSizeF(12, 10));
  const QImage& pixels = committed.asset->image.image();
  ASSERT_EQ(pixels.size(), QSize(12, 10));
  // x = 10 lies past the old edge and inside the block, which covers columns 8 to 11 and rows 2 to
  // 5.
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
  // Passing the lift's own starting transform makes the draft equal to it, which the commit treats
  // as nothing moved.
  f.moveTo(f.session.transform().transformEdit()->floating->original);
  EXPECT_EQ(*f.session.document(), f.before);
  EXPECT_TRUE(f.session.history().past().isEmpty());
  EXPECT_EQ(f.session.layerSelection().activeLayerID(), f.source);
}

TEST(FloatingCommitTest, OversizedGrowthRestoresTheDocumentAndReports) {
  Floating f;
  // Holding the block here would take a layer 40004 pixels wide, which the commit refuses. The
  // failure is reported through brushError(), and the open group is closed without a step.
  f.moveTo(placement(40000, 2, 4, 4));
  EXPECT_EQ(*f.session.document(), f.before);
  EXPECT_TRUE(f.session.history().past().isEmpty());
  EXPECT_TRUE(f.session.paint().brushError());
  EXPECT_EQ(f.session.history().depth(), 0);
}

namespace {

/// A 10 × 10 blue layer on a 40 × 40 canvas with the square (2, 2, 4, 4)
/// selected, the layer active and the brush tool current.
struct Lifting {
  EditorSession session;
  QUuid source;
  CanvasDocument before;

  Lifting() {
    ImageLayer base = makePixelLayer(eightBitAsset(10, 10, Qt::blue), 0, 0);
    source = base.id;
    CanvasDocument document = documentOf({base}, 40, 40);
    QPainterPath path;
    path.addRect(2, 2, 4, 4);
    document.selection = DocumentSelection{path, false, 0};
    session.setDocument(document);
    session.layerSelection().setActiveLayerID(source);
    // The brush is chosen so that the switch to the move tool made by the lift can be seen.
    session.toolSettings().setTool(NavigationTool::brush);
    // Read back from the session after the set-up, so that later comparisons start from the
    // document the session really holds.
    before = *session.document();
  }
  const ImageLayer& layer(const QUuid& id) const { return *session.document()->layer(id); }
};

} // namespace

TEST(FloatingCommitTest, TransformSelectionLiftsTheSelectedPixels) {
  Lifting l;
  ASSERT_TRUE(l.session.transform().canTransformSelection());
  ASSERT_TRUE(l.session.transform().transformSelection());

  const std::optional<TransformEdit>& edit = l.session.transform().transformEdit();
  ASSERT_TRUE(edit && edit->floating);
  EXPECT_TRUE(edit->persistent);
  EXPECT_EQ(edit->floating->sourceID, l.source);
  EXPECT_EQ(edit->floating->before, l.before);
  EXPECT_EQ(l.session.toolSettings().tool(), NavigationTool::move);
  ASSERT_EQ(l.session.document()->layers.size(), 2);
  // The lifted layer is added after its source, so it sits at index 1.
  const ImageLayer& floating = l.session.document()->layers[1];
  EXPECT_EQ(floating.id, edit->layerID);
  EXPECT_EQ(floating.name, "Floating Selection");
  EXPECT_EQ(l.session.layerSelection().activeLayerID(), floating.id);
  // The lifted pixels cover the selection; the layer keeps a hole there.
  const QImage& lifted = floating.asset->image.image();
  const QPointF origin = floating.transform.origin;
  // The document position (3, 3) becomes an image position by subtracting the layer's origin; with
  // the origin at (2, 2) that is pixel (1, 1).
  EXPECT_EQ(lifted.pixelColor(int(3 - origin.x()), int(3 - origin.y())), QColor(Qt::blue));
  EXPECT_EQ(lifted.size(), QSize(4, 4)) << "the selection's box";
  const QImage& hole = l.layer(l.source).asset->image.image();
  EXPECT_EQ(qAlpha(hole.pixel(3, 3)), 0);
  EXPECT_EQ(hole.pixelColor(8, 8), QColor(Qt::blue));
  EXPECT_TRUE(l.session.history().past().isEmpty()); // the group stays open
}

TEST(FloatingCommitTest, LiftedPixelsCommittedUndoneAndRedoneRestoreTheSamePixels) {
  Lifting l;
  ASSERT_TRUE(l.session.transform().transformSelection());
  TransformEdit edit = *l.session.transform().transformEdit();
  // The block goes from (2, 2) to (22, 12), wholly outside the 10 × 10 layer, so the layer has to
  // grow both to the right and downwards.
  edit.draft.origin += QPointF(20, 10);
  l.session.transform().setTransformEdit(edit);
  l.session.transform().commitTransform();

  ASSERT_FALSE(l.session.paint().brushError());
  EXPECT_EQ(l.session.history().undoName(), "Transform Selection");
  EXPECT_EQ(l.session.history().past().size(), 1);
  ASSERT_EQ(l.session.document()->layers.size(), 1);
  const ImageLayer committed = l.layer(l.source);
  const QImage pixels = committed.asset->image.image();
  // The layer grew to the moved pixels and its old ones kept their place.
  EXPECT_EQ(committed.transform.origin, QPointF(0, 0));
  // (23, 13) is the old position (3, 3) plus the move of (20, 10).
  EXPECT_EQ(pixels.pixelColor(23, 13), QColor(Qt::blue));
  EXPECT_EQ(qAlpha(pixels.pixel(3, 3)), 0);
  EXPECT_EQ(pixels.pixelColor(8, 8), QColor(Qt::blue));
  EXPECT_EQ(l.session.document()->selection->path.boundingRect(), QRectF(22, 12, 4, 4));

  l.session.undoRedo().undo();
  EXPECT_EQ(*l.session.document(), l.before);
  l.session.undoRedo().redo();
  EXPECT_EQ(l.layer(l.source), committed);
  EXPECT_EQ(l.layer(l.source).asset->image.image(), pixels);
}

TEST(FloatingCommitTest, LiftingAndCommittingUnmovedChangesNothing) {
  Lifting l;
  ASSERT_TRUE(l.session.transform().transformSelection());
  // The draft is still as the lift left it, so the hole must be filled again and the temporary
  // layer must go.
  l.session.transform().commitTransform();
  EXPECT_EQ(*l.session.document(), l.before);
  EXPECT_TRUE(l.session.history().past().isEmpty());
  EXPECT_EQ(l.session.layerSelection().activeLayerID(), l.source);
}

// Each case spoils one condition of the lift. A refused lift returns false and must open neither
// an edit nor an undo group, since no commit would follow to close them.
TEST(FloatingCommitTest, NothingToLiftChangesNothing) {
  struct Case {
    const char* name;
    void (*prepare)(Lifting&);
  };
  const Case cases[] = {
      {"no selection",
       [](Lifting& l) {
         CanvasDocument d = *l.session.document();
         d.selection.reset();
         l.session.setDocument(d);
       }},
      {"selection off the canvas",
       [](Lifting& l) {
         CanvasDocument d = *l.session.document();
         QPainterPath path;
         // The canvas is 40 × 40, so a square that starts at (100, 100) shares no pixel with it.
         path.addRect(100, 100, 5, 5);
         d.selection = DocumentSelection{path, false, 0};
         l.session.setDocument(d);
       }},
      {"mask selected", [](Lifting& l) { l.session.layerSelection().setMaskSelected(true); }},
      {"no active layer", [](Lifting& l) { l.session.layerSelection().setActiveLayerID({}); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Lifting l;
    c.prepare(l);
    // Taken after prepare, as two of the cases change the document themselves.
    const CanvasDocument document = *l.session.document();
    EXPECT_FALSE(l.session.transform().transformSelection());
    EXPECT_EQ(*l.session.document(), document);
    EXPECT_FALSE(l.session.transform().transformEdit());
    EXPECT_EQ(l.session.history().depth(), 0);
  }
}

TEST(FloatingCommitTest, DeepPixelsAreLiftedWithTheirEightBitEdits) {
  ImageLayer base = makePixelLayer(deepAsset(10, 10, QImage::Format_RGBA64_Premultiplied), 0, 0);
  // An 8-bit edit not yet folded into the deep pixels: one pixel turned blue.
  ImportedImage& asset = *base.asset;
  auto raster = std::make_shared<RasterSnapshot>();
  raster->width = 10;
  raster->height = 10;
  // The base has to be taken before asset.image is replaced below: it holds the picture without
  // the blue pixel, while the edited copy becomes the layer's current image.
  raster->base = asset.image;
  raster->baseRect = QRect(0, 0, 10, 10);
  asset.raster = raster;
  QImage edited = asset.image.image().copy();
  edited.setPixelColor(3, 3, Qt::blue);
  asset.image = PixelImage(edited);
  // Built only once the asset is complete, because asset refers into base and the document takes
  // its layer from there.
  CanvasDocument document = documentOf({base}, 40, 40);
  QPainterPath path;
  path.addRect(2, 2, 4, 4);
  document.selection = DocumentSelection{path, false, 0};
  EditorSession session;
  session.setDocument(document);
  session.layerSelection().setActiveLayerID(base.id);

  ASSERT_TRUE(session.transform().transformSelection());
  const ImageLayer& floating = session.document()->layers[1];
  ASSERT_TRUE(floating.asset->deep);
  const QPointF origin = floating.transform.origin;
  const QImage& lifted = floating.asset->deep->image();
  EXPECT_EQ(lifted.format(), QImage::Format_RGBA64_Premultiplied);
  // The blue of the 8-bit edit must show up in the 16-bit lift, while the unedited pixel (4, 4)
  // keeps the red of the deep asset.
  EXPECT_EQ(lifted.pixelColor(int(3 - origin.x()), int(3 - origin.y())), QColor(Qt::blue));
  EXPECT_EQ(lifted.pixelColor(int(4 - origin.x()), int(4 - origin.y())), QColor(Qt::red));
  // The hole is cut in the deep pixels too.
  const ImageLayer& source = *session.document()->layer(base.id);
  ASSERT_TRUE(source.asset->deep);
  // pixel() converts to 8 bits per channel, which is enough to recognise an alpha of 0.
  EXPECT_EQ(qAlpha(source.asset->deep->image().pixel(3, 3)), 0);
}

TEST(FloatingCommitTest, CancelPutsTheLiftedPixelsBackWithoutAStep) {
  Lifting l;
  ASSERT_TRUE(l.session.transform().transformSelection());
  LayerTransform moved = l.session.transform().transformEdit()->draft;
  moved.origin += QPointF(5, 0);
  // This moves the draft of the open edit without committing it, so the cancel has to drop the
  // move as well as take back the lift.
  l.session.transform().setTransformDraft(moved);
  l.session.transform().cancelTransform();
  EXPECT_FALSE(l.session.transform().transformEdit());
  EXPECT_EQ(*l.session.document(), l.before);
  EXPECT_EQ(l.session.layerSelection().activeLayerID(), l.source);
  EXPECT_TRUE(l.session.history().past().isEmpty());
  EXPECT_EQ(l.session.history().depth(), 0);
}

TEST(FloatingCommitTest, PixelsMovedPastTheEdgeGrowTheLayerAndItsMask) {
  Lifting l;
  CanvasDocument masked = *l.session.document();
  QImage grey(10, 10, QImage::Format_Grayscale8);
  grey.fill(128);
  // The mask is linked and has no placement of its own, so it covers the layer's box and has to
  // grow along with it.
  masked.layers.edit(0).mask =
      LayerMask{ImportedImage{PixelImage(grey), PixelImage(grey), QStringLiteral("Layer Mask"),
                              nullptr, std::nullopt},
                true, std::nullopt, true};
  l.session.setDocument(masked);
  ASSERT_TRUE(l.session.transform().transformSelection());
  // The lifted rectangle's right edge goes to x = 8 + its width, past the
  // layer's 10 pixels.
  LayerTransform moved = l.session.transform().transformEdit()->draft;
  // Measured before setX overwrites the old origin, because the selection check at the end needs
  // it. For a lift at x = 2 this is 6, and the selection ends up at (8, 2).
  const double dx = 8 - moved.origin.x();
  moved.origin.setX(8);
  l.session.transform().setTransformDraft(moved);
  l.session.transform().commitTransform();

  EXPECT_EQ(l.session.history().undoName(), "Transform Selection");
  const ImageLayer& grown = *l.session.document()->layer(l.source);
  // For a lift 4 pixels wide this is 8 + 4 = 12, two columns more than before.
  const int width = int(8 + moved.size.width());
  EXPECT_EQ(grown.transform, placement(0, 0, width, 10));
  const QImage& pixels = grown.asset->image.image();
  ASSERT_EQ(pixels.width(), width);
  EXPECT_EQ(pixels.pixelColor(10, 3), QColor(Qt::blue)) << "the lifted pixels past the edge";
  EXPECT_EQ(qAlpha(pixels.pixel(3, 3)), 0) << "the hole they left";
  const QImage& mask = grown.mask->asset.image.image();
  ASSERT_EQ(mask.width(), width);
  EXPECT_EQ(qGray(mask.pixel(5, 5)), 128);
  // The last column is new area. White there keeps the moved pixels visible, while the old part of
  // the mask stays at 128.
  EXPECT_EQ(qGray(mask.pixel(width - 1, 5)), 255) << "the mask grows white";
  EXPECT_EQ(l.session.document()->selection->path.boundingRect(), QRectF(2 + dx, 2, 4, 4));
}
