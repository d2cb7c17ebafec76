/*
 * Drives the session's TransformController as a user would: select layers by name, open an edit,
 * change its draft or its distortion corners, then commit, cancel or nudge. An open edit lives
 * beside the document, so the tests look at the edit while it runs and at the layers and undo
 * history once it ends. A commit turns the edit into one history step, while a cancel puts back
 * layers, selection and collapsed folders. The later tests cover quarter turns of the whole
 * canvas, which first commit an edit that is still running.
 */
#include "model/transform/DistortQuad.h"
#include "model/transform/TransformDrag.h"
#include "session/LayerSessionFixture.h"
#include "session/tools/ToolSettingsController.h"
#include "session/transform/TransformController.h"

using namespace velmora;
using namespace velmora::test;

namespace {

// Flat, comparable picture of an optional edit. The default value stands for no open edit, so a
// case that expects a refusal can be written as empty braces.
struct EditShape {
  bool opens = false;
  LayerTransform draft;
  bool group = false;
  bool mask = false;
  QSet<QUuid> originals;
};

// Copies the values out of the controller's optional edit, so the result does not depend on the
// edit staying open. For a group, just the ids in `originals` are kept, as the cases compare which
// layers take part and not their starting placements.
EditShape shapeOf(const TransformController& transform) {
  const std::optional<TransformEdit>& edit = transform.transformEdit();
  if (!edit)
    return {};
  EditShape shape{true, edit->draft, edit->group.has_value(), edit->mask, {}};
  if (edit->group)
    for (auto it = edit->group->originals.cbegin(); it != edit->group->originals.cend(); ++it)
      shape.originals.insert(it.key());
  return shape;
}

// Takes the layer by value, so the caller's layer stays as it was and calls can wrap `pixelLayer`
// directly in a list. The last field, `linked`, decides whether selecting the mask transforms the
// mask alone or the whole layer.
ImageLayer withMask(ImageLayer layer, bool linked) {
  layer.mask = LayerMask{testMaskAsset(4, 4), true, std::nullopt, linked};
  return layer;
}

} // namespace

TEST(TransformEditingTest, BeginOpensTheTransformOfWhatIsSelected) {
  const QUuid f = idOf("F"), g = idOf("G");
  // Z and Z2 share x 40 and have no width, so their common box is zero wide too. The expected
  // draft is 1 wide instead: a group box needs a width above zero to be scaled from.
  ImageLayer zeroWide = pixelLayer("Z", std::nullopt, 40, 0, 10, 10);
  zeroWide.transform.size.setWidth(0);
  ImageLayer zeroWide2 = zeroWide;
  zeroWide2.id = idOf("Z2");
  // H is hidden and lies far off at 500,500. If it were counted in folder F, the box would grow
  // well past V's 10,20,30,40, so the expected draft also proves that hidden members stay out. G1
  // and G2 are not hidden themselves; their folder G is, and that alone refuses the edit.
  const LayerList layers = {folderLayer("F"),
                            pixelLayer("V", f, 10, 20, 30, 40),
                            hidden(pixelLayer("H", f, 500, 500, 10, 10)),
                            hidden(folderLayer("G")),
                            pixelLayer("G1", g),
                            pixelLayer("G2", g),
                            withMask(pixelLayer("U", std::nullopt, 5, 5, 20, 20), false),
                            withMask(pixelLayer("L", std::nullopt, 5, 5, 20, 20), true),
                            zeroWide,
                            zeroWide2,
                            pixelLayer("A", std::nullopt, 0, 0, 10, 10)};
  // Trailing members left out of `expected` take their defaults: no group, no mask and no
  // originals.
  struct Case {
    const char* name;
    std::initializer_list<const char*> selected;
    const char* active;
    bool maskSelected;
    EditShape expected;
  } cases[] = {
      {"one layer", {"A"}, "A", false, {true, placement(0, 0, 10, 10)}},
      {"visible member of a folder",
       {"F"},
       "F",
       false,
       {true, placement(10, 20, 30, 40), true, false, idSetOf({"V"})}},
      {"hidden folder", {"G1", "G2"}, "G1", false, {}},
      {"zero-wide span",
       {"Z", "Z2"},
       "Z",
       false,
       {true, placement(40, 0, 1, 10), true, false, idSetOf({"Z", "Z2"})}},
      {"unlinked mask", {"U"}, "U", true, {true, placement(5, 5, 20, 20), false, true}},
      {"linked mask moves the layer", {"L"}, "L", true, {true, placement(5, 5, 20, 20)}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    LayerSession s(layers);
    s.select(c.selected, c.active);
    s.session.layerSelection().setMaskSelected(c.maskSelected);
    // The crop and the brush are set so that beginning has something to change: the crop must be
    // gone afterwards, and the tool must be move once an edit has opened.
    s.session.transform().setCropRect(QRectF(0, 0, 5, 5));
    s.session.toolSettings().setTool(NavigationTool::brush);
    s.session.transform().beginTransform(true);

    const EditShape shape = shapeOf(s.session.transform());
    // Checked ahead of the early `continue`, because the hidden folder case has to clear the crop
    // as well.
    EXPECT_FALSE(s.session.transform().cropRect()) << "a refused begin still clears the crop";
    EXPECT_EQ(shape.opens, c.expected.opens);
    // A refused begin leaves no edit, and the checks below read through the optional.
    if (!shape.opens)
      continue;
    EXPECT_EQ(shape.draft, c.expected.draft);
    EXPECT_EQ(shape.group, c.expected.group);
    EXPECT_EQ(shape.mask, c.expected.mask);
    EXPECT_EQ(shape.originals, c.expected.originals);
    // Carries the argument given to `beginTransform`; the drag tests pass false or start from a
    // duplicate and see other values.
    EXPECT_TRUE(s.session.transform().transformEdit()->persistent);
    EXPECT_EQ(s.session.toolSettings().tool(), NavigationTool::move);
  }
}

// The four bad drafts have a zero width, an x one past 1,000,000, a width one past 300,000 and a
// NaN origin. Refusing them must leave the running edit open with its last good draft.
TEST(TransformEditingTest, InvalidDraftsAreIgnored) {
  LayerSession s({pixelLayer("A", std::nullopt, 0, 0, 10, 10)});
  s.select({"A"});
  s.session.transform().beginTransform(true);
  // One check after the loop is enough: a bad draft that got in would stay, since the refused ones
  // after it change nothing.
  for (const LayerTransform& bad :
       {placement(0, 0, 0, 10), placement(1'000'001, 0, 10, 10), placement(0, 0, 300'001, 5),
        placement(std::nan(""), 0, 10, 10)})
    s.session.transform().setTransformDraft(bad);
  EXPECT_EQ(s.session.transform().transformEdit()->draft, placement(0, 0, 10, 10));
  // A valid draft still gets through after the refusals, here with a rotation of 30 as the last
  // argument.
  s.session.transform().setTransformDraft(placement(3, 4, 20, 10, 30));
  EXPECT_EQ(s.session.transform().transformEdit()->draft, placement(3, 4, 20, 10, 30));
}

// With no edit open, a nudge writes to the document at once and is a history step of its own. With
// an edit open it shifts the draft, and the document and history wait for the commit.
TEST(TransformEditingTest, ANudgeAloneIsOneStepAndInsideAnEditOnlyMovesIt) {
  LayerSession s(
      {pixelLayer("A", std::nullopt, 0, 0, 10, 10), pixelLayer("B", std::nullopt, 50, 0)});
  s.select({"A"});
  s.session.transform().nudgeTransform(10, 0);
  EXPECT_FALSE(s.session.transform().transformEdit());
  EXPECT_EQ(s.layer("A").transform, placement(10, 0, 10, 10));
  EXPECT_EQ(s.undoNames(), "Transform Layer");

  s.select({"A", "B"});
  s.session.transform().nudgeTransform(0, -1);
  // Names are listed oldest first, and the step for two layers has the plural name.
  EXPECT_EQ(s.undoNames(), "Transform Layer, Transform Layers");
  EXPECT_EQ(s.layer("B").transform.origin, QPointF(50, -1));

  s.select({"A"});
  s.session.transform().beginTransform(true);
  s.session.transform().nudgeTransform(-10, 0);
  // A is at 10,0 after the first nudge and at 10,-1 after the second, so the draft opens there.
  // The -10 brings it to 0,-1, and adding 1,000,002 would give y 1,000,001, one past the limit, so
  // that nudge is dropped whole.
  s.session.transform().nudgeTransform(0, 1'000'002);
  EXPECT_EQ(s.session.transform().transformEdit()->draft.origin, QPointF(0, -1))
      << "a nudge past 1,000,000 leaves the draft";
  // Still the two steps from before the edit; the third comes with the commit.
  EXPECT_EQ(s.session.history().past().size(), 2);
  s.session.transform().commitTransform();
  EXPECT_EQ(s.layer("A").transform.origin, QPointF(0, -1));
  EXPECT_EQ(s.session.history().past().size(), 3);
}

// Duplicating puts the copies into the document straight away and opens an edit on them.
// Cancelling therefore has to undo more than a draft: the copies go, and selection, active layer
// and collapsed folders return to what they were.
TEST(TransformEditingTest, AltDragCopiesThenEscapeLeavesNoLayerAndNoStep) {
  const QUuid f = idOf("F");
  LayerSession s({folderLayer("F"), pixelLayer("C", f), pixelLayer("A", std::nullopt, 30, 0)});
  // F and its own child C are both selected, which would copy C twice if each selected layer were
  // copied by itself.
  s.select({"F", "C"}, "C");
  s.session.layerSelection().setCollapsedGroupIDs(idSetOf({"F"}));
  const LayerList before = s.layers();

  s.session.transform().duplicateLayers();
  ASSERT_TRUE(s.session.transform().transformDuplicate);
  EXPECT_EQ(s.session.transform().transformDuplicate->copies.size(), 1)
      << "the folder is copied with its child, the child not again";
  // Two more layers, the folder and its child, though `copies` lists just the folder.
  EXPECT_EQ(s.layers().size(), before.size() + 2);
  ASSERT_TRUE(s.session.transform().transformEdit());
  EXPECT_FALSE(s.session.transform().transformEdit()->persistent);
  // Read before the cancel, which empties `transformDuplicate`.
  const QUuid folderCopy = s.session.transform().transformDuplicate->copies.first();
  // Collapsing the copied folder puts the id of a layer that is about to vanish into the set. The
  // cancel must drop that id again and keep F.
  s.session.layerSelection().setCollapsedGroupIDs(idSetOf({"F"}) + QSet<QUuid>{folderCopy});

  s.session.transform().cancelTransform();
  EXPECT_FALSE(s.session.transform().transformEdit());
  EXPECT_FALSE(s.session.transform().transformDuplicate);
  EXPECT_EQ(namesOf(s.layers()), namesOf(before));
  // Compares the whole document, so a leftover change outside the layer list would show up too.
  EXPECT_EQ(*s.session.document(), testDocument(before));
  EXPECT_EQ(s.session.layerSelection().selectedLayerIDs(), idSetOf({"F", "C"}));
  EXPECT_EQ(s.session.layerSelection().activeLayerID(), idOf("C"));
  EXPECT_EQ(s.session.layerSelection().collapsedGroupIDs(), idSetOf({"F"}));
  EXPECT_TRUE(s.session.history().past().isEmpty());
  EXPECT_EQ(s.session.history().depth(), 0);
}

// The copy is already in the document when the drag moves it, yet copying and moving must end as a
// single step, named after the duplication. One undo then removes the copy together with its move.
TEST(TransformEditingTest, AltDragCopyAndMoveAreOneStep) {
  LayerSession s({pixelLayer("A", std::nullopt, 0, 0, 10, 10)});
  s.select({"A"});
  s.session.transform().duplicateLayers();
  ASSERT_TRUE(s.session.transform().transformEdit());
  // The draft belongs to the copy, so A stays at 0,0 and the layer after it in the list ends at
  // 20,0.
  s.session.transform().setTransformDraft(placement(20, 0, 10, 10));
  s.session.transform().commitTransform();
  EXPECT_EQ(s.undoNames(), "Duplicate Layer");
  ASSERT_EQ(s.layers().size(), 2);
  EXPECT_EQ(s.layer("A").transform, placement(0, 0, 10, 10));
  EXPECT_EQ(s.layers()[1].transform, placement(20, 0, 10, 10));
  s.undo();
  EXPECT_EQ(s.layers().size(), 1);
}

TEST(TransformEditingTest, HandleDragsMoveTheDistortCorners) {
  // A Ctrl-drag of a handle enters distortion from the box's corners; later
  // drags move one corner, the two ends of an edge, or all four.
  const DistortQuad box{QPointF(0, 0), QPointF(100, 0), QPointF(100, 50), QPointF(0, 50)};
  // The number given to `distort` counts handles around the box from the top left: even ones are
  // corners, at half the number in the quad, and odd ones are edges. Handle 2 moves quad corner 1,
  // handle 6 moves corner 3, and handle 3 moves corners 1 and 2. With shift the smaller part of
  // the offset is dropped, so {10, 4} becomes {10, 0} and {3, 4} becomes {0, 4}. In the last case
  // corner 3 goes from 0,50 to 50,25, which is on the line from corner 0 to corner 2.
  struct Case {
    const char* name;
    TransformDrag::Mode mode;
    QPointF offset;
    bool shift;
    DistortQuad expected;
  } cases[] = {
      {"corner 2",
       TransformDrag::Mode::distort(2),
       {10, -5},
       false,
       {QPointF(0, 0), QPointF(110, -5), QPointF(100, 50), QPointF(0, 50)}},
      {"right edge",
       TransformDrag::Mode::distort(3),
       {10, 0},
       false,
       {QPointF(0, 0), QPointF(110, 0), QPointF(110, 50), QPointF(0, 50)}},
      {"shift keeps x",
       TransformDrag::Mode::distort(0),
       {10, 4},
       true,
       {QPointF(10, 0), QPointF(100, 0), QPointF(100, 50), QPointF(0, 50)}},
      {"shift keeps y",
       TransformDrag::Mode::distort(0),
       {3, 4},
       true,
       {QPointF(0, 4), QPointF(100, 0), QPointF(100, 50), QPointF(0, 50)}},
      {"shift tie keeps x",
       TransformDrag::Mode::distort(0),
       {5, 5},
       true,
       {QPointF(5, 0), QPointF(100, 0), QPointF(100, 50), QPointF(0, 50)}},
      {"move",
       TransformDrag::Mode::move(),
       {3, 7},
       false,
       {QPointF(3, 7), QPointF(103, 7), QPointF(103, 57), QPointF(3, 57)}},
      {"corner 3 onto the diagonal is ignored",
       TransformDrag::Mode::distort(6),
       {50, -25},
       false,
       box},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    LayerSession s({pixelLayer("A", std::nullopt, 0, 0, 100, 50)});
    s.select({"A"});
    s.session.transform().beginTransform(false);
    s.session.transform().beginDistort();
    const TransformEdit& edit = *s.session.transform().transformEdit();
    ASSERT_TRUE(edit.corners);
    EXPECT_EQ(*edit.corners, box);
    // The edit was begun with false; entering distortion makes it persistent.
    EXPECT_TRUE(edit.persistent);
    // The press is at 1,1 rather than on the handle. Corners move by the distance from the press
    // to the pointer, so where the handle was grabbed must not shift the result.
    const TransformDrag drag{edit.draft, QPointF(1, 1), c.mode, edit.corners};
    const std::optional<DistortQuad> moved = drag.draggedCorners(c.shift, QPointF(1, 1) + c.offset);
    // The drag yields a quad even for the corner on the diagonal; it is `setDistortCorners` that
    // turns the quad down and keeps the old corners.
    ASSERT_TRUE(moved);
    s.session.transform().setDistortCorners(*moved);
    EXPECT_EQ(*s.session.transform().transformEdit()->corners, c.expected);
  }
}

TEST(TransformEditingTest, DistortionNeedsAValidDraftAndNudgesMoveTheQuad) {
  LayerSession s({pixelLayer("A", std::nullopt, 0, 0, 100, 50)});
  s.select({"A"});
  // Installs the edit directly, since `setTransformDraft` would refuse a width of zero. A box
  // without area gives no corners to start from, so the edit stays undistorted.
  TransformEdit flat = transformOf("A", placement(0, 0, 0, 50));
  s.session.transform().setTransformEdit(flat);
  s.session.transform().beginDistort();
  EXPECT_FALSE(s.session.transform().transformEdit()->corners);

  s.session.transform().setTransformEdit(transformOf("A", placement(0, 0, 100, 50)));
  s.session.transform().beginDistort();
  s.session.transform().nudgeTransform(10, 1);
  const TransformEdit& edit = *s.session.transform().transformEdit();
  EXPECT_EQ(edit.draft.origin, QPointF(10, 1));
  // Corner 2 starts at 100,50 and moves by the same 10,1 as the draft's origin. Both must shift
  // together, or the box and the quad would drift apart.
  EXPECT_EQ((*edit.corners)[2], QPointF(110, 51));
  EXPECT_TRUE(s.session.history().past().isEmpty());
}

TEST(TransformEditingTest, DistortPreviewsAreKeptUntilAnInputChanges) {
  ImageLayer layer = withMask(pixelLayer("A", std::nullopt, 0, 0, 40, 20), true);
  // Starts disabled so that enabling it later is a change of input that leaves the corners alone.
  layer.mask->isEnabled = false;
  LayerSession s({layer, pixelLayer("B", std::nullopt, 50, 0)});
  s.select({"A"});
  TransformController& transform = s.session.transform();
  transform.beginTransform(true);
  transform.beginDistort();
  // Pulling corner 1 down to 40,5 bends the picture but leaves the quad's bounding box at
  // 0,0,40,20, which is the placement expected of the preview.
  transform.setDistortCorners({QPointF(0, 0), QPointF(40, 5), QPointF(40, 20), QPointF(0, 20)});

  const std::optional<DistortPreview> first = transform.distortPreview(s.layer("A"));
  ASSERT_TRUE(first);
  EXPECT_TRUE(first->mask.isNull()) << "a disabled mask is not warped";
  EXPECT_EQ(first->placement, placement(0, 0, 40, 20));
  // With the same corners and layer, the second call must hand back an equal image. The check
  // after the mask is enabled expects the opposite.
  EXPECT_TRUE(transform.distortPreview(s.layer("A"))->image == first->image);
  EXPECT_FALSE(transform.distortPreview(s.layer("B"))) << "a layer outside the edit";

  s.session.beginEdit("Enable");
  s.session.modifyDocument([](CanvasDocument& d) { d.layers.edit(0).mask->isEnabled = true; });
  s.session.endEdit();
  const std::optional<DistortPreview> masked = transform.distortPreview(s.layer("A"));
  ASSERT_TRUE(masked);
  EXPECT_FALSE(masked->image == first->image);
  // Image and mask come out equally wide, so they can be laid over one another.
  EXPECT_EQ(masked->mask.width(), masked->image.width());

  // A quad too wide to warp gives no preview, and is not warped again.
  transform.setDistortCorners(
      {QPointF(0, 0), QPointF(40'000, 0), QPointF(40'000, 20), QPointF(0, 20)});
  EXPECT_FALSE(transform.distortPreview(s.layer("A")));
  // The failed warp is stored as an entry with an empty result, which differs from having no entry
  // at all.
  EXPECT_FALSE(transform.distortPreviewCache.value(idOf("A"))->result);
  // The quad itself was accepted; its placement can be asked for even though no pixels can be made
  // for it.
  EXPECT_TRUE(transform.distortPlacement(idOf("A")));
}

// The corners belong to the box around both layers, 100 by 50, and each member gets its share of
// it. B fills the right half, so stretching the box to 200 puts B's left edge at 50 / 100 * 200 =
// 100 and its right edge at 200. C is not in the edit and gets no quad.
TEST(TransformEditingTest, GroupMembersDistortOnTheirOwnQuads) {
  LayerSession s({pixelLayer("A", std::nullopt, 0, 0, 50, 50),
                  pixelLayer("B", std::nullopt, 50, 0, 50, 50),
                  pixelLayer("C", std::nullopt, 500, 0, 5, 5)});
  s.select({"A", "B"});
  TransformController& transform = s.session.transform();
  transform.beginTransform(false);
  transform.beginDistort();
  transform.setDistortCorners({QPointF(0, 0), QPointF(200, 0), QPointF(200, 50), QPointF(0, 50)});
  const auto b = transform.distortPlacement(idOf("B"));
  ASSERT_TRUE(b);
  EXPECT_EQ(b->second[0], QPointF(100, 0));
  EXPECT_EQ(b->second[2], QPointF(200, 50));
  EXPECT_FALSE(transform.distortPlacement(idOf("C")));
}

// The size is that of the content before the running edit: 40 by 20 for A alone, and 110 by 20 for
// the box from A's left edge to B's right edge. Doubling the draft must not change it, or a scale
// worked out against it would always read 100 %. A mask transformed on its own has no such size.
TEST(TransformEditingTest, ReferenceSizeFollowsWhatIsTransformed) {
  LayerSession s({pixelLayer("A", std::nullopt, 0, 0, 40, 20),
                  pixelLayer("B", std::nullopt, 100, 0, 10, 10),
                  withMask(pixelLayer("U", std::nullopt, 0, 0, 10, 10), false)});
  TransformController& transform = s.session.transform();
  s.select({"A"});
  EXPECT_EQ(transform.transformReferenceSize(), QSizeF(40, 20));
  s.select({"A", "B"});
  EXPECT_EQ(transform.transformReferenceSize(), QSizeF(110, 20));
  transform.beginTransform(false);
  transform.setTransformDraft(placement(0, 0, 220, 40));
  EXPECT_EQ(transform.transformReferenceSize(), QSizeF(110, 20));
  transform.cancelTransform();
  s.select({"U"});
  s.session.layerSelection().setMaskSelected(true);
  EXPECT_TRUE(transform.isMaskTransform());
  EXPECT_FALSE(transform.transformReferenceSize());
}

TEST(TransformEditingTest, QuarterTurnsOfTheCanvas) {
  // Builds a new document for each use. The canvas is 400 by 300, not square, so swapped sides are
  // noticed, and there is a guide on each axis.
  const auto document = [] {
    CanvasDocument d = testDocument({pixelLayer("A", std::nullopt, 0, 0, 100, 50)}, 400, 300);
    d.guides = {CanvasGuide{idOf("g1"), CanvasGuide::Axis::horizontal, 10},
                CanvasGuide{idOf("g2"), CanvasGuide::Axis::vertical, 30}};
    d.selection = DocumentSelection{};
    d.selection->path.addRect(10, 20, 30, 40);
    return d;
  };
  // A clockwise turn takes x,y to 300 - y,x. A's centre 50,25 lands on 275,50, and its unturned
  // 100 by 50 box around that point starts at 225,25 with a rotation of 90. The horizontal guide
  // at 10 becomes a vertical one at 290. Counterclockwise takes x,y to y,400 - x, so the centre
  // lands on 25,350 and the guide stays at 10.
  struct Case {
    const char* name;
    bool clockwise;
    LayerTransform layer;
    CanvasGuide::Axis firstAxis;
    double firstGuide;
    QRectF selection;
  } cases[] = {
      {"clockwise", true, placement(225, 25, 100, 50, 90), CanvasGuide::Axis::vertical, 290,
       QRectF(240, 10, 40, 30)},
      {"counterclockwise", false, placement(-25, 325, 100, 50, -90), CanvasGuide::Axis::vertical,
       10, QRectF(20, 360, 40, 30)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EditorSession session;
    session.setDocument(document());
    session.transform().setCropRect(QRectF(0, 0, 5, 5));
    session.transform().rotateCanvas90(c.clockwise);
    const CanvasDocument& turned = *session.document();
    EXPECT_EQ(turned.width, 300);
    EXPECT_EQ(turned.height, 400);
    EXPECT_EQ(turned.layers[0].transform, c.layer);
    EXPECT_EQ(turned.guides[0].axis, c.firstAxis);
    EXPECT_EQ(turned.guides[0].position, c.firstGuide);
    EXPECT_EQ(turned.guides[0].id, idOf("g1"));
    EXPECT_EQ(turned.selection->path.boundingRect(), c.selection);
    EXPECT_FALSE(session.transform().cropRect());
    EXPECT_EQ(session.history().undoName(),
              c.clockwise ? "Rotate Canvas 90° Clockwise" : "Rotate Canvas 90° Counterclockwise");
  }

  // Four turns either way, or one each way, give back every placement,
  // guide and the selection exactly, each turn a step of its own.
  for (const std::initializer_list<bool> turns :
       {std::initializer_list<bool>{false, false, false, false},
        {true, true, true, true},
        {true, false},
        {false, true, true, false}}) {
    EditorSession session;
    const CanvasDocument start = document();
    session.setDocument(start);
    for (const bool clockwise : turns)
      session.transform().rotateCanvas90(clockwise);
    // The lists have an even number of turns, so width and height are swapped back as well, and
    // the whole document can be compared, second guide included.
    EXPECT_EQ(*session.document(), start);
    EXPECT_EQ(session.history().past().size(), qsizetype(turns.size()));
  }
}

// A draft is given in the coordinates of the unturned canvas, so it has to reach the document
// before the turn. The history shows the order: the transform first, then the rotation as a
// separate step.
TEST(TransformEditingTest, RotatingTheCanvasCommitsARunningTransformFirst) {
  LayerSession s({pixelLayer("A", std::nullopt, 0, 0, 10, 10)}, 400, 300);
  s.select({"A"});
  s.session.transform().beginTransform(true);
  s.session.transform().setTransformDraft(placement(10, 0, 10, 10));
  s.session.transform().rotateCanvas90(true);
  EXPECT_EQ(s.undoNames(), "Transform Layer, Rotate Canvas 90° Clockwise");
}
