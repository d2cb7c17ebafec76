/*
 * Checks the way from an open document to a project snapshot and back. makeProjectSnapshot writes
 * a manifest with one record per layer and keeps pixels, masks and animations beside it, keyed by
 * layer ID; makeLayer, makeLayers and restoreSnapshot join the two again. Further tests cover what
 * reloading and clearing do to the selection, folding, history and viewport, how thumbnails are
 * sized and drawn, and whether the capacity estimate covers the bytes that a manifest encodes to.
 * Most tests find a layer through idOf with the name it was created under, which keeps working
 * after a rename.
 */
#include "model/project/ProjectSnapshot.h"
#include "model/project/ProjectCapacity.h"
#include "platform/JsonCoding.h"
#include "session/GIFFixtures.h"
#include "session/LayerSessionFixture.h"
#include "session/import/ProjectSnapshotController.h"
#include "session/layers/LayerCommandsController.h"
#include "session/layers/LayerSelectionController.h"
#include "session/layers/OpacityBlendController.h"
#include "session/transform/TransformController.h"
#include "session/view/ViewportController.h"

using namespace velmora;
using namespace velmora::test;

namespace {

// Records a failure and returns an empty snapshot when the session has no document. The fatal
// ASSERT macros return without a value, so they cannot be used in a function that returns one.
ProjectSnapshot snapshotOf(const EditorSession& session) {
  std::optional<ProjectSnapshot> snapshot = session.projectSnapshots().makeProjectSnapshot();
  EXPECT_TRUE(snapshot);
  return snapshot ? *snapshot : ProjectSnapshot{};
}

// Finds the first record of that name. The result refers into the snapshot, so the snapshot must
// outlive it.
const ProjectLayerRecord& recordNamed(const ProjectSnapshot& snapshot, const char* name) {
  for (const ProjectLayerRecord& record : snapshot.manifest.layers)
    if (record.name == QLatin1String(name))
      return record;
  ADD_FAILURE() << "no record " << name;
  // Static, so that the reference returned after a failed search stays valid.
  static const ProjectLayerRecord none;
  return none;
}

// Project files are named after the layer's ID, not its name, so renaming a layer does not change
// them and two layers of one name do not collide.
QString fileOf(const char* layer, const char* suffix) {
  return uuidText(idOf(layer)) + QLatin1String(suffix);
}

// Only the content is set. The tests rely on the remaining defaults lying within the limits that
// makeLayers checks.
LayerTextStyle validTextStyle() {
  LayerTextStyle style;
  style.content = QStringLiteral("Hello");
  return style;
}

} // namespace

TEST(ProjectSnapshotTest, ManifestOfAnEmptyDocument) {
  LayerSession s({});
  const ProjectSnapshot snapshot = snapshotOf(s.session);
  const ProjectManifest& m = snapshot.manifest;
  EXPECT_EQ(m.format, "com.tessary.project");
  EXPECT_EQ(m.version, 21);
  EXPECT_EQ(m.colorSpace, "sRGB");
  EXPECT_EQ(m.resolution, 72);
  EXPECT_EQ(m.documentID, idOf("document"));
  EXPECT_EQ(m.width, 1000);
  EXPECT_EQ(m.height, 800);
  EXPECT_FALSE(m.activeLayerID);
  EXPECT_TRUE(m.layers.isEmpty());
  // A document without guides leaves the field out instead of writing an empty list; restoring
  // turns the missing field back into an empty list.
  EXPECT_FALSE(m.guides);
  EXPECT_TRUE(snapshot.images.isEmpty());
  EXPECT_TRUE(snapshot.masks.isEmpty());
  EXPECT_TRUE(snapshot.animations.isEmpty());

  EditorSession restored;
  restored.projectSnapshots().restoreSnapshot(snapshot, QUrl::fromLocalFile("/tmp/a.tess"));
  ASSERT_TRUE(restored.document());
  EXPECT_TRUE(restored.document()->guides.isEmpty());
  EXPECT_TRUE(restored.document()->layers.isEmpty());

  LayerSession none({});
  // Without a document there is nothing to describe, so the result is empty rather than a snapshot
  // of an empty manifest.
  none.session.setDocument(std::nullopt);
  EXPECT_FALSE(none.session.projectSnapshots().makeProjectSnapshot());
}

TEST(ProjectSnapshotTest, PixelFilesAreNamedByTheDeepImageKind) {
  ImageLayer halfFloat = pixelLayer("Half");
  halfFloat.asset =
      velmora::testing::deepAsset(4, 4, QImage::Format_RGBA16FPx4_Premultiplied, Qt::red);
  ImageLayer sixteen = pixelLayer("Sixteen");
  sixteen.asset = velmora::testing::deepAsset(4, 4, QImage::Format_RGBA64_Premultiplied);
  ImageLayer masked = pixelLayer("Masked");
  // Both flags are false and a placement is given because makeLayer fills in true, true and no
  // placement when a record leaves them out. A value lost on the way to the record would therefore
  // show.
  masked.mask = LayerMask{testMaskAsset(4, 4), false, placement(1, 2, 3, 4), false};
  LayerSession s({halfFloat, sixteen, pixelLayer("Plain"), folderLayer("Folder"), masked});
  s.select({"Sixteen"});
  const ProjectSnapshot snapshot = snapshotOf(s.session);
  EXPECT_EQ(snapshot.manifest.activeLayerID, idOf("Sixteen"));
  // The extension follows the pixel format: half-float pixels go to EXR, while 16-bit integer and
  // plain pixels go to PNG. A folder has no pixels and so names no file.
  struct Case {
    const char* layer;
    std::optional<QString> imageFile;
  } cases[] = {
      {"Half", fileOf("Half", ".exr")},
      {"Sixteen", fileOf("Sixteen", ".png")},
      {"Plain", fileOf("Plain", ".png")},
      {"Folder", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.layer);
    EXPECT_EQ(recordNamed(snapshot, c.layer).imageFile, c.imageFile);
    EXPECT_FALSE(recordNamed(snapshot, c.layer).maskFile);
  }
  const ProjectLayerRecord& record = recordNamed(snapshot, "Masked");
  EXPECT_EQ(record.maskFile, fileOf("Masked", ".mask.png"));
  EXPECT_EQ(record.maskEnabled, false);
  EXPECT_EQ(record.maskLinked, false);
  EXPECT_EQ(record.maskPlacement, placement(1, 2, 3, 4));
  EXPECT_EQ(snapshot.masks.keys(), QList<QUuid>{idOf("Masked")});
  EXPECT_FALSE(snapshot.images.contains(idOf("Folder")));
  // Half, Sixteen, Plain and Masked have pixels; the folder adds no entry.
  EXPECT_EQ(snapshot.images.size(), 4);
}

// The snapshot holds the document's image objects themselves, and later
// edits of the document leave it as it was.
TEST(ProjectSnapshotTest, SharesImagesAndIgnoresLaterEdits) {
  ImageLayer masked = pixelLayer("A");
  masked.mask = LayerMask{testMaskAsset(10, 10), true, std::nullopt, true};
  LayerSession s({masked, pixelLayer("B")});
  s.select({"A"});
  const ProjectSnapshot snapshot = snapshotOf(s.session);
  // This copy keeps the original image objects at hand for comparison after the session's document
  // has been edited.
  const CanvasDocument before = *s.session.document();
  EXPECT_EQ(snapshot.images.value(idOf("A")).image, before.layers[0].asset->image);
  EXPECT_EQ(snapshot.images.value(idOf("B")).image, before.layers[1].asset->image);
  EXPECT_EQ(snapshot.masks.value(idOf("A")).image, before.layers[0].mask->asset.image);
  // Compares addresses, not contents: equal pointers mean that both images use one pixel buffer.
  // constBits is needed here because bits would detach a shared QImage and make the copy itself.
  EXPECT_EQ(snapshot.images.value(idOf("A")).image.image().constBits(),
            before.layers[0].asset->image.image().constBits())
      << "no pixel copy";

  const ProjectManifest manifest = snapshot.manifest;
  // The edits reach the snapshot's possible weak spots in turn: a name, a flag, the removal of a
  // whole layer, and new layers made from existing pixels.
  s.session.layerCommands().renameLayer(idOf("A"), QStringLiteral("Renamed"));
  s.session.layerCommands().toggleLayerVisibility(idOf("B"));
  s.session.layerCommands().deleteLayer(idOf("B"));
  s.session.layerCommands().splitChannels();
  EXPECT_EQ(snapshot.manifest, manifest);
  EXPECT_EQ(snapshot.images.value(idOf("A")).image, before.layers[0].asset->image);
  // The image of B is still held although B has been deleted from the document.
  EXPECT_EQ(snapshot.images.size(), 2);
  EXPECT_EQ(recordNamed(snapshot, "A").isVisible, true);
}

TEST(ProjectSnapshotTest, GIFRecords) {
  using velmora::testing::animationOf;
  GIFAnimation animation = animationOf(12, 0);
  // Edited frames go in as 7, 2, 10 and deleted ones as 9, 4. The record must list them in
  // ascending order, as 2, 7, 10 and 4, 9, so that the manifest does not depend on the order of
  // the edits.
  for (int frame : {7, 2, 10})
    animation.framePixels[frame] = testAsset(2, 1);
  animation.deletedFrameIndices = {9, 4};
  ImageLayer plain = pixelLayer("Plain");
  plain.gifAnimation = animationOf(3, 1);
  ImageLayer edited = pixelLayer("Edited");
  edited.gifAnimation = animation;
  // The digits far behind the decimal point show that the delay is stored unrounded; the check
  // further down compares exactly.
  edited.gifAnimation->timing.uniformDelay = 0.1000001;
  LayerSession s({plain, edited});
  // The selection is made through the timeline controller, so the snapshot has to ask there for
  // the current frame.
  s.session.gifTimelines().selectTimelineFrame(2, s.layer("Plain"));

  const ProjectSnapshot snapshot = snapshotOf(s.session);
  const ProjectGIFRecord plainGIF = *recordNamed(snapshot, "Plain").gif;
  EXPECT_EQ(plainGIF.sourceFile, fileOf("Plain", ".gif"));
  EXPECT_FALSE(plainGIF.timing) << "the default timing is left out";
  EXPECT_TRUE(plainGIF.framePixels.empty());
  EXPECT_EQ(plainGIF.selectedFrameIndex, 2) << "the frame the timeline selects";
  // The stored animation carries the same frame as the record, so the two parts of the snapshot
  // agree.
  EXPECT_EQ(snapshot.animations.value(idOf("Plain")).selectedFrameIndex, 2);

  const ProjectGIFRecord editedGIF = *recordNamed(snapshot, "Edited").gif;
  ASSERT_TRUE(editedGIF.timing);
  EXPECT_EQ(editedGIF.timing->uniformDelay, 0.1000001);
  // Fatal on a wrong count, because the loop below indexes three entries.
  ASSERT_EQ(editedGIF.framePixels.size(), 3u);
  const int order[] = {2, 7, 10};
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(editedGIF.framePixels[i].index, order[i]);
    EXPECT_EQ(editedGIF.framePixels[i].imageFile,
              uuidText(idOf("Edited")) + QStringLiteral(".frame-%1.png").arg(order[i]));
  }
  EXPECT_EQ(editedGIF.deletedFrameIndices, (std::vector<int>{4, 9}));
  // Edited frames are stored beside the animation; its source stays as it was.
  EXPECT_EQ(snapshot.animations.value(idOf("Edited")).source, animation.source);
}

// A text or shape layer keeps its style together with the image drawn from it. The style counts
// only while that image is also the layer's asset; once other pixels are shown, it no longer
// describes what is seen.
TEST(ProjectSnapshotTest, TextAndShapeStylesLastOnlyWhileTheirImageIsShown) {
  ImageLayer typed = pixelLayer("Typed");
  typed.text = LayerText{validTextStyle(), typed.asset->image};
  ImageLayer painted = pixelLayer("Painted");
  // The style refers to a separate image, as if the layer had been painted on after the text was
  // drawn.
  painted.text = LayerText{validTextStyle(), testAsset(10, 10).image};
  ImageLayer shape = pixelLayer("Shape");
  shape.shape = LayerShape{LayerShapeStyle{}, shape.asset->image};
  ImageLayer invalid = pixelLayer("Invalid");
  LayerTextStyle tooSmall = validTextStyle();
  // Below the smallest font size allowed. The image still matches, so only the check of the style
  // itself can drop it.
  tooSmall.fontSize = 0.5;
  invalid.text = LayerText{tooSmall, invalid.asset->image};
  LayerSession s({typed, painted, shape, invalid});
  const ProjectSnapshot snapshot = snapshotOf(s.session);
  EXPECT_TRUE(recordNamed(snapshot, "Typed").text);
  EXPECT_FALSE(recordNamed(snapshot, "Painted").text);
  EXPECT_TRUE(recordNamed(snapshot, "Shape").shape);

  const LayerList layers = ProjectSnapshotController::makeLayers(snapshot);
  ASSERT_EQ(layers.size(), 4);
  EXPECT_EQ(layers[0].kind(), LayerKind::text);
  // The style is tied to the loaded image again. Without this link the next snapshot would take
  // the text for painted over and leave its style out.
  EXPECT_EQ(layers[0].text->image, layers[0].asset->image);
  EXPECT_EQ(layers[1].kind(), LayerKind::pixel);
  EXPECT_EQ(layers[2].kind(), LayerKind::shape);
  EXPECT_FALSE(layers[3].text) << "a style outside the limits is dropped";
  EXPECT_TRUE(layers[3].asset);
}

TEST(ProjectSnapshotTest, AShapeStyleThatCannotBeDrawnLeavesPlainPixels) {
  ProjectSnapshot snapshot;
  ProjectLayerRecord record;
  record.id = idOf("Shape");
  record.name = QStringLiteral("Shape");
  // The record names no image file; makeLayer finds the pixels by the record's ID.
  snapshot.images.insert(record.id, testAsset(4, 4));
  LayerShapeStyle style;
  style.cornerRadius = 2;
  record.shape = style;
  // First a style that is accepted, so that the rejection below can only come from the one value
  // changed in between.
  const ImageLayer drawable = ProjectSnapshotController::makeLayer(record, snapshot);
  ASSERT_TRUE(drawable.shape);
  EXPECT_EQ(drawable.shape->image, drawable.asset->image);

  // A red of 7 is outside what a shape style may hold. Only the style is dropped, and the layer
  // carries on as plain pixels.
  style.red = 7;
  record.shape = style;
  const ImageLayer hostile = ProjectSnapshotController::makeLayer(record, snapshot);
  EXPECT_FALSE(hostile.shape);
  ASSERT_TRUE(hostile.asset) << "the pixels stay";
  EXPECT_EQ(hostile.kind(), LayerKind::pixel);
}

// Covers two kinds of gap: fields that the record does not set, which get defaults, and images
// that the snapshot does not hold, which leave the mask, text and shape empty.
TEST(ProjectSnapshotTest, MakeLayerFillsWhatARecordLeavesOut) {
  ProjectSnapshot snapshot;
  ProjectLayerRecord bare;
  bare.id = idOf("Bare");
  bare.name = QStringLiteral("Bare");
  bare.maskFile = QStringLiteral("missing.mask.png");
  bare.text = validTextStyle();
  bare.shape = LayerShapeStyle{};
  // Both records say the same apart from their ID, so the differences in the result come from the
  // images stored for this one.
  ProjectLayerRecord masked = bare;
  masked.id = idOf("Masked");
  snapshot.masks.insert(masked.id, testMaskAsset(3, 3));
  snapshot.images.insert(masked.id, testAsset(3, 3));

  const ImageLayer layer = ProjectSnapshotController::makeLayer(bare, snapshot);
  EXPECT_EQ(layer.opacity, 1);
  EXPECT_EQ(layer.blendMode, LayerBlendMode::normal);
  EXPECT_FALSE(layer.asset);
  EXPECT_FALSE(layer.mask) << "the mask image is missing";
  EXPECT_FALSE(layer.text) << "a style without image";
  EXPECT_FALSE(layer.shape);
  EXPECT_FALSE(layer.gifAnimation);

  const ImageLayer withMask = ProjectSnapshotController::makeLayer(masked, snapshot);
  ASSERT_TRUE(withMask.mask);
  // A mask whose record says nothing about its state is enabled, linked and without a placement of
  // its own.
  EXPECT_TRUE(withMask.mask->isEnabled);
  EXPECT_TRUE(withMask.mask->isLinked);
  EXPECT_FALSE(withMask.mask->placement);
  EXPECT_EQ(withMask.mask->asset.image, snapshot.masks.value(masked.id).image);
}

TEST(ProjectSnapshotTest, RestoreStartsEveryPerDocumentStateAfresh) {
  const QUuid f = idOf("F");
  LayerSession source({folderLayer("F"), pixelLayer("A", f), pixelLayer("B")}, 400, 300);
  source.select({"A"});
  // The document is changed as a copy and set as a whole. The selection of A survives this, and
  // the manifest names A as the active layer.
  CanvasDocument withGuides = *source.session.document();
  withGuides.guides = {CanvasGuide{}};
  source.session.setDocument(withGuides);
  ProjectSnapshot snapshot = snapshotOf(source.session);
  snapshot.manifest.resolution.reset();

  // The receiving session is first filled with state that belongs to its old document: a
  // selection, an undo step, a folded group, a crop rectangle and a rename in progress. None of it
  // may carry over, since the IDs and rectangles mean nothing in the restored document.
  LayerSession s({pixelLayer("Old")});
  s.select({"Old"});
  s.session.layerCommands().renameLayer(idOf("Old"), QStringLiteral("Older"));
  s.session.layerSelection().setCollapsedGroupIDs({idOf("Old")});
  s.session.transform().setCropRect(QRectF(0, 0, 5, 5));
  s.session.layerSelection().setRenamingLayerID(idOf("Old"));
  const QUrl url = QUrl::fromLocalFile(QStringLiteral("/tmp/restored.tess"));
  s.session.projectSnapshots().restoreSnapshot(snapshot, url);

  ASSERT_TRUE(s.session.document());
  const CanvasDocument& document = *s.session.document();
  EXPECT_EQ(document.id, idOf("document"));
  EXPECT_EQ(document.width, 400);
  EXPECT_EQ(document.resolution, 72) << "a manifest without resolution";
  EXPECT_EQ(document.guides.size(), 1);
  EXPECT_EQ(namesOf(document.layers), "F A B");
  EXPECT_EQ(document.layers, source.session.document()->layers);
  EXPECT_EQ(s.session.layerSelection().activeLayerID(), idOf("A"));
  EXPECT_EQ(s.session.layerSelection().selectedLayerIDs(), QSet<QUuid>{idOf("A")});
  EXPECT_TRUE(s.session.layerSelection().collapsedGroupIDs().isEmpty());
  EXPECT_FALSE(s.session.transform().cropRect());
  EXPECT_FALSE(s.session.layerSelection().renamingLayerID());
  EXPECT_EQ(s.session.projectURL(), url);
  EXPECT_TRUE(s.session.history().past().isEmpty());
  // What was just read matches the file, so the restored document counts as saved.
  EXPECT_FALSE(s.session.history().hasUnsavedChanges());
}

TEST(ProjectSnapshotTest, ReloadKeepsViewFoldingAndSelectionWhereTheyStillApply) {
  const QUuid f = idOf("F"), g = idOf("G");
  const LayerList layers{folderLayer("F"), folderLayer("G"), pixelLayer("A", f), pixelLayer("B"),
                         pixelLayer("C")};
  LayerSession disk(layers);
  disk.select({"B"});
  const ProjectSnapshot full = snapshotOf(disk.session);
  // Despite its name, this snapshot lacks the folder G as well as layer A. B stays the active
  // layer in its manifest.
  ProjectSnapshot withoutA = full;
  withoutA.manifest.layers.removeIf(
      [&](const ProjectLayerRecord& r) { return r.id == idOf("A") || r.id == g; });

  // With the full snapshot everything stays: A is active, A and C are selected, F and G are
  // folded. In the second case the active layer A is gone, so the manifest's B becomes the active
  // and only selected layer, even though C still exists. Folding is judged folder by folder: F
  // stays folded and G drops out.
  struct Case {
    const char* name;
    const ProjectSnapshot* snapshot;
    std::optional<QUuid> active;
    QSet<QUuid> selected;
    QSet<QUuid> collapsed;
  } cases[] = {
      {"active layer still there", &full, idOf("A"), idSetOf({"A", "C"}), {f, g}},
      {"active layer deleted outside", &withoutA, idOf("B"), idSetOf({"B"}), {f}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    LayerSession s(layers);
    // Restoring gives the session its project location, which reloading requires. It has to come
    // before the view, folding and selection are set, because it would reset folding and
    // selection.
    s.session.projectSnapshots().restoreSnapshot(full, QUrl::fromLocalFile("/tmp/p.tess"));
    CanvasViewport viewport = s.session.viewport().viewport();
    // An unusual zoom and pan, so that a view fitted anew on reload could not match by chance.
    viewport.zoom = 3.5;
    viewport.pan = QSizeF(12, -7);
    s.session.viewport().setViewport(viewport);
    s.session.layerSelection().setCollapsedGroupIDs({f, g});
    s.select({"A", "C"}, "A");
    s.session.projectSnapshots().reloadSnapshot(*c.snapshot);
    EXPECT_EQ(s.session.viewport().viewport(), viewport);
    EXPECT_EQ(s.session.layerSelection().activeLayerID(), c.active);
    EXPECT_EQ(s.session.layerSelection().selectedLayerIDs(), c.selected);
    EXPECT_EQ(s.session.layerSelection().collapsedGroupIDs(), c.collapsed);
  }
}

// Reloading is meant for a session that already belongs to a project file. This one has no
// location, so the document and the undo step of the rename both stay.
TEST(ProjectSnapshotTest, ReloadWithoutAProjectLocationChangesNothing) {
  LayerSession s({pixelLayer("A")});
  s.session.layerCommands().renameLayer(idOf("A"), QStringLiteral("Z"));
  const auto document = s.session.document();
  LayerSession other({pixelLayer("B")});
  s.session.projectSnapshots().reloadSnapshot(snapshotOf(other.session));
  EXPECT_EQ(s.session.document(), document);
  EXPECT_EQ(s.undoNames(), "Rename Layer");
}

TEST(ProjectSnapshotTest, ClearDocumentLeavesNothingOfTheDocument) {
  LayerSession s({folderLayer("F"), pixelLayer("A")});
  s.session.setProjectURL(QUrl::fromLocalFile("/tmp/p.tess"));
  s.select({"A"});
  s.session.layerSelection().setCollapsedGroupIDs({idOf("F")});
  s.session.layerCommands().renameLayer(idOf("A"), QStringLiteral("Z"));
  // The viewport is the exception: it belongs to the window's view rather than the document, and
  // clearing leaves it as it was.
  const CanvasViewport viewport = s.session.viewport().viewport();
  s.session.projectSnapshots().clearDocument();
  EXPECT_FALSE(s.session.document());
  EXPECT_FALSE(s.session.projectURL());
  EXPECT_FALSE(s.session.layerSelection().activeLayerID());
  EXPECT_TRUE(s.session.layerSelection().selectedLayerIDs().isEmpty());
  EXPECT_TRUE(s.session.layerSelection().collapsedGroupIDs().isEmpty());
  EXPECT_TRUE(s.session.history().past().isEmpty());
  EXPECT_EQ(s.session.viewport().viewport(), viewport);
}

TEST(ProjectSnapshotTest, ThumbnailFitsTheLongerSideWithoutEnlarging) {
  // The longer side is brought down to maxSide and the other follows: 4000 x 1000 is scaled by
  // 0.075 to 300 x 75. A side that would round to nothing is kept at 1, as in 3000 x 1, whose
  // height would be 0.1. A canvas already small enough, such as 100 x 50, keeps its size.
  struct Case {
    int width, height, maxSide;
    QSize expected;
  } cases[] = {
      {4000, 1000, 300, {300, 75}}, {100, 50, 300, {100, 50}}, {3000, 1, 300, {300, 1}},
      {1, 3000, 300, {1, 300}},     {999, 1000, 1, {1, 1}},    {301, 301, 300, {300, 300}},
      {1000, 3, 300, {300, 1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
    LayerSession s({}, c.width, c.height);
    const std::optional<QImage> thumbnail =
        s.session.projectSnapshots().flattenedThumbnail(c.maxSide);
    ASSERT_TRUE(thumbnail);
    EXPECT_EQ(thumbnail->size(), c.expected);
    EXPECT_EQ(thumbnail->format(), QImage::Format_RGBA8888_Premultiplied);
  }
}

TEST(ProjectSnapshotTest, ThumbnailDrawsTheScaledLayers) {
  // A red layer over the left half of a 200 × 100 canvas, a hidden one over the right half.
  LayerSession s({pixelLayer("Left", std::nullopt, 0, 0, 100, 100),
                  hidden(pixelLayer("Right", std::nullopt, 100, 0, 100, 100))},
                 200, 100);
  // The scale is 20 / 200 = 0.1, so the 200 x 100 canvas becomes 20 x 10 and the border between
  // the two layers falls at x = 10.
  const std::optional<QImage> thumbnail = s.session.projectSnapshots().flattenedThumbnail(20);
  ASSERT_TRUE(thumbnail);
  ASSERT_EQ(thumbnail->size(), QSize(20, 10));
  // Well inside the left half, away from edges softened by scaling. The limits of 250 leave room
  // for rounding.
  const QColor inside = thumbnail->pixelColor(2, 5);
  EXPECT_GE(inside.red(), 250);
  EXPECT_GE(inside.alpha(), 250);
  EXPECT_EQ(inside.green() + inside.blue(), 0);
  // Column 17 lies in the right half, where only the hidden layer is; it must stay fully
  // transparent.
  EXPECT_EQ(thumbnail->pixelColor(17, 5).alpha(), 0);
  EXPECT_EQ(s.session.document()->layers[0].transform, placement(0, 0, 100, 100))
      << "the session's document is left alone";
}

TEST(ProjectSnapshotTest, NoThumbnailWithoutDocumentOrSide) {
  LayerSession s({}, 10, 10);
  // The document itself is fine here, so the refusal comes from a side below 1. The last check
  // turns this round, with a usable side but no document.
  EXPECT_FALSE(s.session.projectSnapshots().flattenedThumbnail(0));
  EXPECT_FALSE(s.session.projectSnapshots().flattenedThumbnail(-5));
  s.session.setDocument(std::nullopt);
  EXPECT_FALSE(s.session.projectSnapshots().flattenedThumbnail(300));
}

TEST(ProjectSnapshotTest, RestoringEndsARunningOpacityDrag) {
  LayerSession s({pixelLayer("A")});
  s.select({"A"});
  // Taken before the drag starts, so it holds an opacity of 1.
  const ProjectSnapshot snapshot = snapshotOf(s.session);
  s.session.opacityBlend().beginOpacityEdit();
  // The drag is left open on purpose: no call ends it before the restore.
  s.session.opacityBlend().setActiveLayerOpacity(0.5);
  s.session.projectSnapshots().restoreSnapshot(snapshot, QUrl::fromLocalFile("/tmp/p.tess"));
  EXPECT_FALSE(s.session.opacityBlend().opacityEditLayerID());
  // The unfinished drag is discarded, not committed as a step that would belong to the old
  // document.
  EXPECT_EQ(s.session.history().depth(), 0);
  EXPECT_EQ(s.layer("A").opacity, 1);
  // With the drag gone, this change is recorded as an undo step of its own. A leftover drag would
  // treat it as one more movement within the same edit.
  s.session.opacityBlend().setActiveLayerOpacity(0.25);
  EXPECT_EQ(s.layer("A").opacity, 0.25);
  EXPECT_EQ(s.undoNames(), "Layer Opacity");
}

// The estimate decides whether layers still fit into a project, so it may be too high but not too
// low; otherwise a document could be accepted that a save then refuses. The layers here are chosen
// to make their records long.
TEST(ProjectSnapshotTest, TheCapacityEstimateIsNeverBelowWhatTheSnapshotWrites) {
  using velmora::testing::animationOf;
  // An animation whose timeline shows an edited frame: the save writes that
  // frame's index, which the layer itself does not hold.
  GIFAnimation animation = animationOf(12, 0);
  animation.framePixels[10] = testAsset(2, 1);
  ImageLayer framed = pixelLayer("Framed");
  framed.gifAnimation = animation;
  // All six effects, their numbers printed with every digit.
  const double d = 0.12345678901234567;
  LayerEffects six;
  six.stroke = StrokeEffect{true, 4 + d, d, d, d, d, true};
  six.shadow = ShadowEffect{true, -90 - d, 20 + d, 20 + d, d, d, d, d};
  six.colorOverlay = ColorOverlayEffect{true, d, d, d, d};
  six.innerShadow = InnerShadowEffect{true, -90 - d, 10 + d, 10 + d, d, d, d, d};
  six.outerGlow = OuterGlowEffect{true, 20 + d, d, d, d, d};
  six.innerGlow = InnerGlowEffect{true, 10 + d, d, d, d, d};
  // Guards the test data: the estimate should be measured on effects that a real layer could have.
  ASSERT_TRUE(six.isValid());
  ImageLayer styled = pixelLayer("Styled");
  styled.effects = six;
  // A long name of two-byte letters and control characters written as
  // six-byte escapes.
  ImageLayer named = pixelLayer("Named");
  // In UTF-8 the 5,000 letters take 10,000 bytes and the 100 control characters, as escapes,
  // another 600. An estimate that counted characters would arrive at 5,100 instead of 10,600.
  named.name = QString(5'000, QChar(0x44F)) + QString(100, QChar(0x1F));
  CanvasDocument document = testDocument({framed, styled, named});
  // Guides are part of the manifest but not of any layer. Each position is a long negative number,
  // to make the entries large.
  for (int i = 0; i < 1'000; ++i)
    document.guides.append(
        {QUuid::createUuid(), CanvasGuide::Axis::horizontal, -987'654.32109876543 + i});
  EditorSession session;
  session.setDocument(document);
  session.layerSelection().setActiveLayerID(idOf("Styled"));
  // Must follow setDocument, because the layer is looked up in the session's own document.
  session.gifTimelines().selectTimelineFrame(10, *session.document()->layer(idOf("Framed")));

  const ProjectSnapshot snapshot = snapshotOf(session);
  ASSERT_EQ(recordNamed(snapshot, "Framed").gif->selectedFrameIndex, 10);
  ASSERT_EQ(snapshot.manifest.guides->size(), 1'000u);
  const LayerList& layers = session.document()->layers;
  // Record by record, measured as the manifest holds each one.
  ProjectManifest empty = snapshot.manifest;
  // Without layers and guides only the manifest's fixed fields remain; their size is subtracted
  // below to leave the bytes of a single record.
  empty.layers.clear();
  empty.guides.reset();
  for (qsizetype i = 0; i < layers.size(); ++i) {
    SCOPED_TRACE(layers[i].name.left(20).toStdString());
    ProjectManifest one = empty;
    // Relies on the manifest listing its records in the order of the document's layers.
    one.layers = {snapshot.manifest.layers[i]};
    EXPECT_GE(manifestRecordBytes(layers[i]), one.encoded().size() - empty.encoded().size());
  }
  // Here the manifest includes the 1,000 guides and the separators between records, while
  // manifestBytes is given only the layers. It therefore has to reserve room for everything else
  // by itself.
  EXPECT_GE(manifestBytes(layers), snapshot.manifest.encoded().size());
}
