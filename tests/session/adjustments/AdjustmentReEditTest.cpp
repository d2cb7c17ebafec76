// Reopening an adjustment layer: its input, the editor of its kind, live changes, confirm,
// cancel, the preview switch and requests that cannot open.
#include "io/encoders/ImageExporter.h"
#include "model/export/ExportError.h"
#include "model/layers/LayerStackEdits.h"
#include "session/adjustments/AdjustmentEditController.h"
#include "session/adjustments/FilterEdit.h"
#include "session/adjustments/HueSaturationEdit.h"
#include "session/adjustments/LevelsEdit.h"
#include "session/paint/PaintController.h"
#include "session/view/ViewportController.h"

#include "session/LayerSessionFixture.h"
#include "support/EventLoopWait.h"

#include <QCoreApplication>

#include <functional>

namespace velmora {
namespace {

using namespace test;

/// An adjustment layer of `kind` named `name`, covering a `width` × `height` canvas.
ImageLayer adjustmentLayer(const char* name, LayerAdjustment adjustment,
                           std::optional<QUuid> parent = std::nullopt, int width = 50,
                           int height = 10) {
  ImageLayer layer = makeBlankLayer(QString::fromUtf8(name), width, height);
  // Replaces the blank layer's own id with the one derived from the name, so that tests can find
  // the layer through idOf.
  layer.id = idOf(name);
  layer.parentID = parent;
  layer.adjustment = adjustment;
  return layer;
}

// Sets the kind and nothing else. The optional settings stay absent, which several tests need in
// order to see what an editor puts in their place.
LayerAdjustment ofKind(AdjustmentKind kind) {
  LayerAdjustment adjustment;
  adjustment.kind = kind;
  return adjustment;
}

AdjustmentEditController& edits(LayerSession& s) {
  return s.session.adjustmentEdits();
}

/// Runs the event loop until the request of `s` has opened or was put down.
void waitForAnswer(LayerSession& s) {
  // A request ends in one of two ways: the editing id is cleared when it is put down, or the
  // original adjustment is set when it opens. Until then the id is set and the original is empty,
  // and the wait goes on.
  const AdjustmentEditController& a = s.session.adjustmentEdits();
  waitUntil([&] { return !a.adjustmentEditingID() || a.adjustmentOriginal(); });
}

/// Requests the re-edit of `name` and waits for it to open.
void reopen(LayerSession& s, const char* name) {
  // The request is accepted at once, but the editor opens only after its input has been rendered.
  // A failed ASSERT here ends this helper, not the calling test.
  ASSERT_TRUE(edits(s).requestAdjustmentEdit(idOf(name)));
  waitForAnswer(s);
  ASSERT_TRUE(edits(s).adjustmentOriginal()) << "the re-edit opened";
}

// Reads the adjustment from the document, where live changes are written too, and not from the
// open editor. The named layer must be an adjustment layer.
const LayerAdjustment& stored(LayerSession& s, const char* name) {
  return *s.layer(name).adjustment;
}

TEST(AdjustmentReEditTest, OpensTheEditorOfTheKindOnItsStoredSettings) {
  LayerAdjustment blur = ofKind(AdjustmentKind::gaussianBlur);
  LayerAdjustment levels = ofKind(AdjustmentKind::levels);
  levels.levels = LevelsSettings{};
  levels.levels->ranges[1].gamma = 1.5;
  LayerAdjustment hsv = ofKind(AdjustmentKind::hsv);
  hsv.hue = 30;
  LayerSession s({pixelLayer("A"), adjustmentLayer("Blur", blur), adjustmentLayer("Levels", levels),
                  adjustmentLayer("Hue", hsv)},
                 50, 10);

  reopen(s, "Blur");
  const std::shared_ptr<FilterEdit> filter = edits(s).filterEdit();
  ASSERT_TRUE(filter);
  EXPECT_EQ(filter->kind, FilterKind::gaussianBlur);
  EXPECT_EQ(filter->settings.radius, 10) << "an absent radius opens at its effective 10";
  // The filter edit works on a layer made up for the rendered input, whose id the document does
  // not know.
  EXPECT_FALSE(s.session.document()->layer(filter->layerID)) << "the input is no document layer";
  // The editor opens on the rendered input, as large as the canvas; as it
  // makes no preview of its own, its canvas is not grown for the blur.
  EXPECT_EQ(filter->original.image.image().size(), QSize(50, 10));
  EXPECT_EQ(filter->previewSource.size(), QSize(50, 10));
  EXPECT_FALSE(filter->grownImage);
  // The original is kept as it was stored, with the radius still absent, although the editor shows
  // 10. Cancelling can therefore bring back the exact former state.
  EXPECT_EQ(edits(s).adjustmentOriginal(), blur);
  EXPECT_FALSE(s.session.canBeginEdit()) << "every other command waits";
  EXPECT_FALSE(edits(s).requestAdjustmentEdit(idOf("Levels"))) << "one re-edit at a time";
  // The open re-edit blocks the next one, so each has to be ended before another layer is
  // reopened.
  ASSERT_TRUE(edits(s).endAdjustmentEditing(false));

  reopen(s, "Levels");
  ASSERT_TRUE(edits(s).levels());
  EXPECT_EQ(edits(s).levels()->settings, *levels.levels);
  ASSERT_TRUE(edits(s).endAdjustmentEditing(false));

  reopen(s, "Hue");
  ASSERT_TRUE(edits(s).hueSaturation());
  // Hue/Saturation also opens on effective values, with defaults in place of what the stored
  // adjustment leaves out.
  EXPECT_EQ(edits(s).hueSaturation()->settings, effectiveHueSaturationSettings(hsv));
  ASSERT_TRUE(edits(s).hueSaturation()->original);
  EXPECT_EQ(edits(s).hueSaturation()->original->image.image().size(), QSize(50, 10));
  EXPECT_FALSE(edits(s).hueSaturation()->captured) << "no document layer is captured";
  ASSERT_TRUE(edits(s).endAdjustmentEditing(false));

  EXPECT_EQ(s.undoNames(), "") << "nothing changed, nothing recorded";
  EXPECT_TRUE(s.session.canBeginEdit());
}

TEST(AdjustmentReEditTest, TheInputIsWhatLiesBeneathTheLayerInsideItsFolder) {
  // Canvas 50 × 10, each pixel layer a red 10 × 10 square of its own column,
  // bottom first: Lowest, Below (x 0), Folder { Hidden (x 40, hidden), Inner
  // (x 10), Adj, Above (x 20) }, Top (x 30).
  LayerSession s({adjustmentLayer("Lowest", ofKind(AdjustmentKind::curves)),
                  pixelLayer("Below", std::nullopt, 0, 0), folderLayer("Folder"),
                  hidden(pixelLayer("Hidden", idOf("Folder"), 40, 0)),
                  pixelLayer("Inner", idOf("Folder"), 10, 0),
                  adjustmentLayer("Adj", ofKind(AdjustmentKind::exposure), idOf("Folder")),
                  pixelLayer("Above", idOf("Folder"), 20, 0),
                  pixelLayer("Top", std::nullopt, 30, 0)},
                 50, 10);
  QImage input;
  const AdjustmentEditors plain = AdjustmentEditors::plain();
  // Wraps the normal filter editor to keep a copy of the image it is given. It still hands on to
  // the plain editor, because the re-edit needs a real edit to open.
  edits(s).editors.filter = [&](FilterKind kind, const ImageLayer& layer,
                                const FilterSettings& settings) {
    input = layer.asset->image.image();
    EXPECT_EQ(layer.transform.origin, QPointF(0, 0));
    EXPECT_EQ(layer.asset->name, "Adjustment input");
    return plain.filter(kind, layer, settings);
  };

  reopen(s, "Adj");
  ASSERT_EQ(input.size(), QSize(50, 10)) << "canvas size";
  // Samples halfway down the canvas. The columns are 10 wide, so x 5, 15, 25, 35 and 45 each fall
  // in the middle of one square: 15, for example, lies in Inner's 10 to 19.
  const auto alphaAt = [&](int x) { return qAlpha(input.pixel(x, 5)); };
  EXPECT_EQ(alphaAt(5), 255) << "beneath the folder";
  EXPECT_EQ(alphaAt(15), 255) << "beneath inside the folder";
  EXPECT_EQ(alphaAt(25), 0) << "above inside the folder";
  EXPECT_EQ(alphaAt(35), 0) << "above the folder";
  EXPECT_EQ(alphaAt(45), 0) << "hidden by the user stays hidden";
  ASSERT_TRUE(edits(s).endAdjustmentEditing(false));

  reopen(s, "Lowest");
  ASSERT_EQ(input.size(), QSize(50, 10));
  // The input kept from Adj was opaque at 5 and 15. Transparency everywhere therefore also shows
  // that a new input was rendered for this layer.
  for (int x : {5, 15, 25, 35, 45})
    EXPECT_EQ(alphaAt(x), 0) << "the lowest layer has nothing beneath it, at " << x;
  ASSERT_TRUE(edits(s).endAdjustmentEditing(false));
}

TEST(AdjustmentReEditTest, ChangesShowLiveAndConfirmKeepsOneStep) {
  LayerAdjustment exposure = ofKind(AdjustmentKind::exposure);
  exposure.exposureSettings = ExposureSettings{0.5, 0, 1};
  LayerSession s({pixelLayer("A"), adjustmentLayer("Exposure", exposure)}, 50, 10);
  reopen(s, "Exposure");
  // Kept for comparison, because a live change must raise this number for the canvas to be drawn
  // again.
  const int revision = s.session.viewport().brushRevision();

  // Changes only the editor's working copy. The layer in the document follows when
  // previewAdjustmentEdit is called.
  edits(s).filterEdit()->settings.exposure.exposure = 2;
  ASSERT_TRUE(edits(s).previewAdjustmentEdit(true));
  EXPECT_EQ(stored(s, "Exposure").exposureSettings, (ExposureSettings{2, 0, 1})) << "live";
  EXPECT_GT(s.session.viewport().brushRevision(), revision) << "the canvas redraws";
  // Switching the preview off puts the stored settings back into the document but leaves the
  // editor's own values alone, so switching it on again brings back the 2.
  ASSERT_TRUE(edits(s).previewAdjustmentEdit(false));
  EXPECT_EQ(stored(s, "Exposure"), exposure) << "preview off shows the stored settings";
  ASSERT_TRUE(edits(s).previewAdjustmentEdit(true));
  EXPECT_EQ(stored(s, "Exposure").exposureSettings, (ExposureSettings{2, 0, 1}));

  edits(s).filterEdit()->settings.exposure.exposure = 3;
  edits(s).previewAdjustmentEdit(true);
  // Confirming keeps the last value, 3, and folds all the live changes into one step. The undo
  // below therefore goes straight back to 0.5 without stopping at 2.
  ASSERT_TRUE(edits(s).endAdjustmentEditing(true));
  EXPECT_EQ(stored(s, "Exposure").exposureSettings, (ExposureSettings{3, 0, 1}));
  EXPECT_EQ(s.undoNames(), "Edit Exposure Adjustment");
  EXPECT_FALSE(edits(s).filterEdit());
  EXPECT_FALSE(edits(s).adjustmentEditingID());
  EXPECT_FALSE(edits(s).adjustmentOriginal());
  s.undo();
  EXPECT_EQ(stored(s, "Exposure"), exposure);
}

TEST(AdjustmentReEditTest, CancelAndTheEditorsOwnCancelRestoreWithoutAStep) {
  struct Case {
    const char* name;
    // One way of cancelling. Both must have the same effect, since the filter editor's own cancel
    // has to end the whole re-edit and not just close the editor.
    std::function<void(AdjustmentEditController&)> cancel;
  };
  const Case cases[] = {
      {"end without commit", [](AdjustmentEditController& a) { a.endAdjustmentEditing(false); }},
      {"the filter edit's cancel", [](AdjustmentEditController& a) { a.cancelFilterEdit(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LayerAdjustment blur = ofKind(AdjustmentKind::gaussianBlur);
    blur.blurRadius = 4;
    LayerSession s({pixelLayer("A"), adjustmentLayer("Blur", blur)}, 50, 10);
    reopen(s, "Blur");
    edits(s).filterEdit()->settings.radius = 20;
    edits(s).previewAdjustmentEdit(true);
    // Makes sure that the change had reached the layer; otherwise finding the old radius 4 after
    // the cancel would prove nothing.
    ASSERT_EQ(stored(s, "Blur").blurRadius, 20);
    c.cancel(edits(s));
    EXPECT_EQ(stored(s, "Blur"), blur);
    EXPECT_EQ(s.undoNames(), "");
    EXPECT_FALSE(edits(s).filterEdit());
    EXPECT_FALSE(edits(s).adjustmentEditingID());
    // The cancel must also release the edit guard, or every later command would be refused.
    EXPECT_TRUE(s.session.canBeginEdit());
  }
}

TEST(AdjustmentReEditTest, ConfirmingUnchangedRecordsAStepOnlyWhenAnAbsentFieldIsWritten) {
  struct Case {
    const char* name;
    LayerAdjustment adjustment;
    // Expected undo names after confirming; an empty string means that no step was recorded.
    const char* steps;
    std::function<void(const LayerAdjustment&)> check;
  };
  LayerAdjustment present = ofKind(AdjustmentKind::gaussianBlur);
  // The same 10 that an absent radius opens with. Confirming writes back what is already there, so
  // this case makes no step, while the absent radius changes from nothing to 10 and does.
  present.blurRadius = 10;
  LayerAdjustment split = ofKind(AdjustmentKind::rgbSplit);
  split.filterLayerSettings = FilterLayerSettings{};
  // A vignette group does not belong to an RGB split. Confirming writes the settings without it,
  // and that difference alone makes a step.
  split.filterLayerSettings->vignette = VignetteLayerSettings{};
  LayerAdjustment vignette = ofKind(AdjustmentKind::vignette);
  vignette.filterLayerSettings = FilterLayerSettings{};
  // A value the vignette editor does not show. It must survive the confirm, so the editor may
  // replace only its own group and not the whole settings.
  vignette.filterLayerSettings->bloomAmount = 70;
  const Case cases[] = {
      {"a blur radius already stored", present, "", [](const LayerAdjustment&) {}},
      {"an absent blur radius", ofKind(AdjustmentKind::gaussianBlur),
       "Edit Gaussian Blur Adjustment",
       [](const LayerAdjustment& a) { EXPECT_EQ(a.blurRadius, 10); }},
      {"absent exposure settings", ofKind(AdjustmentKind::exposure), "Edit Exposure Adjustment",
       [](const LayerAdjustment& a) { EXPECT_EQ(a.exposureSettings, ExposureSettings{}); }},
      {"an RGB split with a vignette group", split, "Edit RGB Split Adjustment",
       [](const LayerAdjustment& a) {
         ASSERT_TRUE(a.filterLayerSettings);
         EXPECT_FALSE(a.filterLayerSettings->vignette) << "the groups go";
       }},
      {"a vignette keeps the other values", vignette, "Edit Vignette Adjustment",
       [](const LayerAdjustment& a) {
         ASSERT_TRUE(a.filterLayerSettings);
         EXPECT_EQ(a.filterLayerSettings->bloomAmount, 70);
         EXPECT_EQ(a.filterLayerSettings->vignette, VignetteLayerSettings{});
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LayerSession s({pixelLayer("A"), adjustmentLayer("Adj", c.adjustment)}, 50, 10);
    reopen(s, "Adj");
    // Nothing was changed in the editor, so a step can come only from the written adjustment
    // differing from the stored one.
    ASSERT_TRUE(edits(s).endAdjustmentEditing(true));
    EXPECT_EQ(s.undoNames(), c.steps);
    c.check(stored(s, "Adj"));
  }
}

TEST(AdjustmentReEditTest, RequestsThatOpenNothingArePutDownSilently) {
  struct Case {
    const char* name;
    // Makes a request that cannot open. The id is set directly rather than through
    // requestAdjustmentEdit, so the controller has to notice the problem itself and clear the id.
    std::function<void(LayerSession&)> request;
  };
  const Case cases[] = {
      {"no such layer",
       [](LayerSession& s) { edits(s).setAdjustmentEditingID(QUuid::createUuid()); }},
      {"a pixel layer", [](LayerSession& s) { edits(s).setAdjustmentEditingID(idOf("A")); }},
      {"an Invert layer", [](LayerSession& s) { edits(s).setAdjustmentEditingID(idOf("Invert")); }},
      {"another editor open",
       [](LayerSession& s) {
         // An editor that is already open occupies the place, so the request for Blur must give
         // way to it.
         edits(s).setLevels(std::make_shared<LevelsEdit>());
         edits(s).setAdjustmentEditingID(idOf("Blur"));
       }},
      {"the layer deleted before it opens",
       [](LayerSession& s) {
         edits(s).setAdjustmentEditingID(idOf("Blur"));
         // Swaps in a copy of the document without the layer while the request is still pending.
         // When its turn comes, the id no longer leads to a layer.
         s.session.setDocument([&] {
           CanvasDocument document = *s.session.document();
           document.layers.remove(document.indexOfLayer(idOf("Blur")));
           return document;
         }());
       }},
      {"a kind whose editor is not there",
       [](LayerSession& s) {
         // Blur needs the filter editor, and without it there is nothing to open.
         edits(s).editors.filter = nullptr;
         edits(s).setAdjustmentEditingID(idOf("Blur"));
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LayerSession s({pixelLayer("A"), adjustmentLayer("Blur", ofKind(AdjustmentKind::gaussianBlur)),
                    adjustmentLayer("Invert", ofKind(AdjustmentKind::invert))},
                   50, 10);
    c.request(s);
    waitForAnswer(s);
    // A pending id holds the edit guard. If it stayed set after a request that opens nothing, no
    // other command could start.
    EXPECT_FALSE(edits(s).adjustmentEditingID()) << "the edit guard is not held for good";
    EXPECT_FALSE(edits(s).adjustmentOriginal());
    EXPECT_FALSE(edits(s).filterEdit());
    EXPECT_FALSE(s.session.paint().brushError()) << "no message";
    EXPECT_EQ(s.session.history().depth(), 0) << "no group left open";
  }
}

TEST(AdjustmentReEditTest, ANewerRequestReplacesTheOneStillRendering) {
  LayerSession s({pixelLayer("A"), adjustmentLayer("Blur", ofKind(AdjustmentKind::gaussianBlur)),
                  adjustmentLayer("Grain", ofKind(AdjustmentKind::grain))},
                 50, 10);
  int opened = 0;
  const AdjustmentEditors plain = AdjustmentEditors::plain();
  // Both Blur and Grain open through this one editor function, so the counter sees a late opening
  // of either.
  edits(s).editors.filter = [&](FilterKind kind, const ImageLayer& layer,
                                const FilterSettings& settings) {
    ++opened;
    return plain.filter(kind, layer, settings);
  };
  edits(s).setAdjustmentEditingID(idOf("Blur"));
  // The first request starts rendering on a later turn; the second comes meanwhile.
  QCoreApplication::processEvents();
  edits(s).setAdjustmentEditingID(idOf("Grain"));
  waitForAnswer(s);
  // Let the first render arrive too: it is dropped.
  ImageExporter::shared().run([] { return 0; }).waitForFinished();
  // Runs a few more turns of the event loop, so that a result queued by the finished render is
  // delivered before the checks.
  for (int i = 0; i < 5; ++i)
    QCoreApplication::processEvents();
  // Only the newer request may open an editor. A count of 2 would mean that the first render was
  // used after being replaced.
  EXPECT_EQ(opened, 1);
  ASSERT_TRUE(edits(s).filterEdit());
  EXPECT_EQ(edits(s).filterEdit()->kind, FilterKind::grain);
  EXPECT_EQ(edits(s).adjustmentEditingID(), idOf("Grain"));
  edits(s).endAdjustmentEditing(false);
}

TEST(AdjustmentReEditTest, AnInputTooLargeToRenderEndsWithTheMessage) {
  LayerSession s(
      {adjustmentLayer("Blur", ofKind(AdjustmentKind::gaussianBlur), std::nullopt, 30'001, 10)},
      30'001, 10);
  // The canvas is 30,001 pixels wide but only 10 high, so it is the long side and not the pixel
  // count of 300,010 that makes the render too large.
  edits(s).setAdjustmentEditingID(idOf("Blur"));
  waitForAnswer(s);
  EXPECT_FALSE(edits(s).adjustmentEditingID());
  EXPECT_FALSE(edits(s).filterEdit());
  // Unlike the requests that are put down silently, a failed render tells the user why nothing
  // opened.
  ASSERT_TRUE(s.session.paint().brushError());
  EXPECT_EQ(*s.session.paint().brushError(), ExportError::tooLarge().message());
  EXPECT_EQ(s.session.history().depth(), 0);
}

TEST(AdjustmentReEditTest, AddingALayerOpensItsSettingsExceptForInvert) {
  LayerSession s({pixelLayer("A")}, 50, 10);
  // Invert has no settings to edit, so its add leaves no request and the guard is free at once.
  edits(s).addAdjustmentLayer(AdjustmentKind::invert);
  EXPECT_FALSE(edits(s).adjustmentEditingID());
  EXPECT_TRUE(s.session.canBeginEdit());

  edits(s).addAdjustmentLayer(AdjustmentKind::colorBalance);
  const QUuid added = *s.session.layerSelection().activeLayerID();
  EXPECT_EQ(edits(s).adjustmentEditingID(), added);
  waitForAnswer(s);
  ASSERT_TRUE(edits(s).filterEdit());
  EXPECT_EQ(edits(s).filterEdit()->kind, FilterKind::colorBalance);
  // Nothing was changed in the editor, yet this makes the third step below, because confirming
  // writes settings that the new layer did not hold in that form.
  edits(s).endAdjustmentEditing(true);
  EXPECT_EQ(s.undoNames(),
            "New Invert Adjustment, New Color Balance Adjustment, Edit Color Balance Adjustment");

  // Without the editor of its kind a new layer opens nothing.
  edits(s).editors.hueSaturation = nullptr;
  // The layer is still added. Only the request is left out, since it could never open and would
  // hold the guard in vain.
  edits(s).addAdjustmentLayer(AdjustmentKind::hsv);
  EXPECT_FALSE(edits(s).adjustmentEditingID());
  EXPECT_FALSE(edits(s).canRequestAdjustmentEdit(*s.session.layerSelection().activeLayerID()));
}

TEST(AdjustmentReEditTest, WritingSettingsRefusesInvalidOnesAndUnknownLayers) {
  LayerAdjustment hsv = ofKind(AdjustmentKind::hsv);
  LayerSession s({pixelLayer("A"), adjustmentLayer("Hue", hsv)}, 50, 10);
  // The writes below are made inside an open edit, which endEdit closes at the end of the test.
  s.session.beginEdit("Write");
  LayerAdjustment beyond = hsv;
  // A value out of range refuses the whole adjustment and is not clamped, unlike a layer's
  // opacity. The 40 used below is in range and is stored.
  beyond.saturation = 150;
  edits(s).setLayerAdjustment(idOf("Hue"), beyond);
  EXPECT_EQ(stored(s, "Hue"), hsv) << "saturation 150 is not valid";
  LayerAdjustment shifted = hsv;
  shifted.saturation = 40;
  // An id that no layer has must change nothing, even though the settings themselves are valid.
  edits(s).setLayerAdjustment(QUuid::createUuid(), shifted);
  EXPECT_EQ(stored(s, "Hue"), hsv);
  edits(s).setLayerAdjustment(idOf("Hue"), shifted);
  EXPECT_EQ(stored(s, "Hue"), shifted);
  s.session.endEdit();
}

} // namespace
} // namespace velmora
