/*
 * Checks the session as the owner of the document, the undo history and the controllers for each
 * kind of interaction. Edits pass through nested groups, and closing the outermost one records a
 * single step if the document changed. State held by the controllers feeds a set of guards that
 * decide whether an edit may begin, layers may change or the session is idle. Ending a blocking
 * state runs a hook that resumes waiting file requests once nothing else blocks them. Further
 * tests cover starting values, which assignments notify, and the thread on which a shared session
 * is destroyed.
 */
#include "session/core/EditorSession.h"
#include "session/adjustments/AdjustmentEditController.h"
#include "session/core/BusyStateController.h"
#include "session/effects/EffectsController.h"
#include "session/gif/GIFTimelineController.h"
#include "session/import/ImportController.h"
#include "session/layers/LayerSelectionController.h"
#include "session/layers/OpacityBlendController.h"
#include "session/paint/PaintController.h"
#include "session/selection/SelectionEditController.h"
#include "session/tools/TextDraftController.h"
#include "session/tools/ToolSettingsController.h"
#include "session/transform/TransformController.h"
#include "session/view/ViewportController.h"

#include "render/paint/BrushStroke.h"
#include "session/PixelFixtures.h"
#include "session/SignalCounter.h"
#include "session/WaiterFixtures.h"
#include "session/adjustments/FilterEdit.h"
#include "session/adjustments/HueSaturationEdit.h"
#include "session/adjustments/LevelsEdit.h"
#include "session/color/ColorPickerController.h"
#include "session/color/ColorPickerState.h"
#include "session/paint/GradientController.h"
#include "session/paint/GradientEdit.h"
#include "session/selection/ColorRangeEdit.h"
#include "session/transform/PixelMove.h"
#include "session/transform/WarpStroke.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <thread>

using namespace velmora;

namespace {

// The tests address these layers by index: 0 is "Background" and 1 is "Layer 1".
CanvasDocument sampleDocument() {
  return velmora::testing::documentOf(
      {makeBlankLayer("Background", 64, 48), makeBlankLayer("Layer 1", 64, 48)}, 64, 48);
}

/// A session with a document open and nothing in progress.
struct OpenSession {
  EditorSession session;
  OpenSession() { session.setDocument(sampleDocument()); }
};

} // namespace

TEST(EditorSessionTest, NewSessionHasNoDocumentAndAnEmptyHistory) {
  EditorSession session;
  EXPECT_FALSE(session.document());
  EXPECT_FALSE(session.layerSelection().activeLayerID());
  EXPECT_TRUE(session.layerSelection().selectedLayerIDs().isEmpty());
  EXPECT_EQ(session.history().entryLimit(), 100);
  // 268,435,456 bytes is 256 × 1024 × 1024, or 256 MiB, a bound on memory beside the limit of 100
  // entries.
  EXPECT_EQ(session.history().retainedByteLimit(), 268'435'456);
  EXPECT_TRUE(session.history().past().isEmpty());
  // Without a document every edit is refused, yet the session still counts as idle below: being
  // idle means that nothing is in progress, not that there is something to edit.
  EXPECT_FALSE(session.canBeginEdit());
  EXPECT_FALSE(session.canEditLayers());
  EXPECT_FALSE(session.canToggleCanvasOnly());
  EXPECT_TRUE(session.isIdle());
  EXPECT_TRUE(session.hasNoTransientInteraction());
}

TEST(EditorSessionTest, EditDocumentIsOneUndoStep) {
  OpenSession open;
  EditorSession& session = open.session;
  // This is a copy, so it keeps the old state to compare with the step's `before` after the edit
  // has changed the session's document.
  const CanvasDocument before = *session.document();
  SignalCounter documentChanges(&session, &EditorSession::documentChanged);

  session.editDocument("Rename Layer",
                       [](CanvasDocument& d) { d.layers.edit(1).name = "Renamed"; });
  // Opening and closing the group adds no notification of its own; the one change gives one
  // signal.
  EXPECT_EQ(documentChanges.take(), 1);
  ASSERT_EQ(session.history().past().size(), 1);
  EXPECT_EQ(session.history().undoName(), "Rename Layer");
  // A step keeps the document on both sides of the edit, and its `after` equals what the session
  // now shows.
  EXPECT_EQ(session.history().past()[0].before.document, before);
  EXPECT_EQ(session.history().past()[0].after.document, session.document());

  // A change that leaves the document equal records nothing but still notifies.
  session.editDocument("Nothing", [](CanvasDocument&) {});
  EXPECT_EQ(documentChanges.take(), 1);
  EXPECT_EQ(session.history().past().size(), 1);
  // The group is closed even when it recorded nothing. A depth left above 0 would make the next
  // edit an inner one that records no step.
  EXPECT_EQ(session.history().depth(), 0);
}

TEST(EditorSessionTest, NestedGroupsRecordOneStepUnderTheOuterName) {
  OpenSession open;
  EditorSession& session = open.session;
  const QUuid layer = session.document()->layers[1].id;
  // The active layer is set before the group opens because a step stores it along with the
  // document; the check on `after.activeLayerID` reads it back.
  session.layerSelection().setActiveLayerID(layer);
  session.beginEdit("Outer");
  // This opens and closes a group of its own inside "Outer". Closing it only brings the depth back
  // to 1, so nothing is recorded yet and the name "Inner" is dropped.
  session.editDocument("Inner", [](CanvasDocument& d) { d.layers.edit(0).isVisible = false; });
  EXPECT_TRUE(session.history().past().isEmpty());
  // This change is made directly in the open group and ends up in the same step as the visibility
  // change above.
  session.modifyDocument([](CanvasDocument& d) { d.layers.edit(1).opacity = 0.5; });
  session.endEdit();
  ASSERT_EQ(session.history().past().size(), 1);
  EXPECT_EQ(session.history().undoName(), "Outer");
  EXPECT_EQ(session.history().past()[0].after.activeLayerID, layer);

  // The depth must stop at 0. If it fell to -1, the next beginEdit would only bring it to 0 and
  // the grouping would be off by one from then on.
  session.endEdit(); // an extra end is harmless
  EXPECT_EQ(session.history().past().size(), 1);
  EXPECT_EQ(session.history().depth(), 0);
}

TEST(EditorSessionTest, AChangeThatThrowsLeavesTheDocumentAndClosesTheGroup) {
  OpenSession open;
  EditorSession& session = open.session;
  const CanvasDocument before = *session.document();
  SignalCounter documentChanges(&session, &EditorSession::documentChanged);
  EXPECT_THROW(session.editDocument("Fails",
                                    [](CanvasDocument& d) {
                                      // The name is changed before the throw on purpose: a
                                      // half-finished change must not reach the session's
                                      // document.
                                      d.layers.edit(0).name = "Half done";
                                      throw std::runtime_error("render failed");
                                    }),
               std::runtime_error);
  // The group has to be closed on the way out of the exception as well, otherwise later edits
  // would count as nested in it and record no step of their own.
  EXPECT_EQ(session.history().depth(), 0);
  EXPECT_EQ(session.document(), before);
  // count() reads the number of signals without resetting it, unlike take(). Zero means that
  // listeners never saw the half-done state.
  EXPECT_EQ(documentChanges.count(), 0);
  EXPECT_TRUE(session.history().past().isEmpty());
}

TEST(EditorSessionTest, SetDocumentNotifiesOnlyOnChange) {
  EditorSession session;
  SignalCounter changes(&session, &EditorSession::documentChanged);
  // One value is used for both calls, since the layers of a second sampleDocument() need not
  // compare equal to the first.
  const CanvasDocument document = sampleDocument();
  session.setDocument(document);
  session.setDocument(document);
  EXPECT_EQ(changes.take(), 1);
  // Closing the document is a change like any other and notifies once.
  session.setDocument(std::nullopt);
  EXPECT_EQ(changes.take(), 1);
}

TEST(EditorSessionTest, EditGuardsRefuseWhatTheyMust) {
  // Each row puts one state on an otherwise free session and gives the answer of all five guards,
  // in the order of these fields. The guards are independent: a brush stroke forbids beginning an
  // edit but not editing layers, a persistent transform does the reverse. Only the text draft and
  // the levels dialog make all five refuse. A new kind of interaction needs a row here.
  struct Case {
    const char* name;
    std::function<void(EditorSession&)> set;
    bool canBeginEdit;
    bool canEditLayers;
    bool isIdle;
    bool hasNoTransientInteraction;
    bool canToggleCanvasOnly;
  } cases[] = {
      {"nothing in progress", [](EditorSession&) {}, true, true, true, true, true},
      {"no document", [](EditorSession& s) { s.setDocument(std::nullopt); }, false, false, true,
       true, false},
      {"selection amount dialog",
       [](EditorSession& s) {
         s.selectionEdits().setSelectionAmountOperation(
             SelectionEditController::SelectionAmountOperation::expand);
       },
       false, false, false, true, false},
      {"colour range",
       [](EditorSession& s) {
         // An empty edit object is enough, as in the other rows that make one: the guards react to
         // its being there, not to what it holds.
         s.selectionEdits().setColorRange(std::make_shared<ColorRangeEdit>());
       },
       false, false, false, true, false},
      {"text draft", [](EditorSession& s) { s.textDrafts().setTextDraft(TextDraft{}); }, false,
       false, false, false, false},
      {"brush stroke",
       [](EditorSession& s) { s.paint().brushStroke = std::make_shared<BrushStroke>(); }, false,
       true, false, false, true},
      {"warp stroke",
       [](EditorSession& s) { s.paint().warpStroke = std::make_shared<WarpStroke>(); }, false, true,
       false, false, true},
      {"project busy", [](EditorSession& s) { s.busyState().setProjectBusy(true); }, false, true,
       false, true, true},
      {"busy shown", [](EditorSession& s) { s.busyState().setShowsBusy(true); }, true, false, true,
       true, true},
      {"importing", [](EditorSession& s) { s.imports().setImporting(true); }, false, false, false,
       true, true},
      {"new canvas sheet", [](EditorSession& s) { s.imports().setShowsNewDocument(true); }, false,
       false, false, true, true},
      {"importer", [](EditorSession& s) { s.imports().setShowsImporter(true); }, false, false,
       false, true, true},
      {"renaming",
       [](EditorSession& s) { s.layerSelection().setRenamingLayerID(QUuid::createUuid()); }, false,
       false, false, true, true},
      {"import error", [](EditorSession& s) { s.imports().setImportError(QString("Broken")); },
       true, true, false, true, true},
      {"adjustment re-edit",
       [](EditorSession& s) { s.adjustmentEdits().setAdjustmentEditingID(QUuid::createUuid()); },
       false, false, false, true, false},
      {"conversion sheet", [](EditorSession& s) { s.imports().setShowsConversionSheet(true); },
       true, true, false, true, true},
      {"persistent transform",
       [](EditorSession& s) {
         // The persistent flag alone decides whether layers may be edited: with it set they may
         // not, while the default edit in the next row allows it. Both count as a transient
         // interaction.
         TransformEdit edit;
         edit.persistent = true;
         s.transform().setTransformEdit(edit);
       },
       true, false, true, false, true},
      {"transient transform",
       [](EditorSession& s) { s.transform().setTransformEdit(TransformEdit()); }, true, true, true,
       false, true},
      {"crop rectangle", [](EditorSession& s) { s.transform().setCropRect(QRectF(0, 0, 10, 10)); },
       false, false, true, false, true},
      {"gradient",
       [](EditorSession& s) { s.gradient().setGradientEdit(std::make_shared<GradientEdit>()); },
       false, false, true, false, true},
      {"pixel move",
       [](EditorSession& s) {
         // The move gets no image and an empty selection; that is enough for the guards, which
         // must refuse a new edit while still allowing changes to layers.
         s.selectionEdits().setPixelMove(
             std::make_shared<PixelMove>(nullptr, DocumentSelection{}, false));
       },
       false, true, true, false, true},
      {"hue/saturation",
       [](EditorSession& s) {
         s.adjustmentEdits().setHueSaturation(std::make_shared<HueSaturationEdit>());
       },
       false, false, true, true, false},
      {"levels",
       [](EditorSession& s) { s.adjustmentEdits().setLevels(std::make_shared<LevelsEdit>()); },
       false, false, false, false, false},
      {"filter",
       [](EditorSession& s) { s.adjustmentEdits().setFilterEdit(std::make_shared<FilterEdit>()); },
       false, false, true, true, false},
      {"lasso draft", [](EditorSession& s) { s.selectionEdits().setLassoDraft(LassoDraft{}); },
       true, true, true, false, true},
      {"shape draft", [](EditorSession& s) { s.textDrafts().setShapeDraft(ShapeDraft{}); }, true,
       true, true, false, true},
      {"guide drag", [](EditorSession& s) { s.transform().setGuideDrag(GuideDrag{}); }, true, true,
       true, false, true},
      {"colour picker",
       [](EditorSession& s) {
         s.colorPicking().setColorPicker(std::make_shared<ColorPickerState>());
       },
       true, true, true, true, false},
      {"effect dialog",
       [](EditorSession& s) {
         s.effects().setEffectsEditing(LayerEffectSelection{QUuid::createUuid()});
       },
       true, true, true, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each row gets a fresh session, so states from earlier rows cannot add up.
    OpenSession open;
    c.set(open.session);
    EXPECT_EQ(open.session.canBeginEdit(), c.canBeginEdit);
    EXPECT_EQ(open.session.canEditLayers(), c.canEditLayers);
    EXPECT_EQ(open.session.isIdle(), c.isIdle);
    EXPECT_EQ(open.session.hasNoTransientInteraction(), c.hasNoTransientInteraction);
    EXPECT_EQ(open.session.canToggleCanvasOnly(), c.canToggleCanvasOnly);
  }
}

TEST(EditorSessionTest, ActiveLayerAssignmentSelectsItAloneAndDeselectsTheMask) {
  OpenSession open;
  EditorSession& session = open.session;
  const QUuid a = session.document()->layers[0].id;
  const QUuid b = session.document()->layers[1].id;
  // The order matters: assigning the active layer reduces the selection to that layer, so the
  // wider selection and the mask flags have to be set after it.
  session.layerSelection().setActiveLayerID(a);
  session.layerSelection().setSelectedLayerIDs({a, b});
  session.layerSelection().setMaskSelected(true);
  session.layerSelection().setViewsMaskAlone(true);

  // The same id again: the selection collapses, the mask stays selected.
  SignalCounter activeChanges(&session.layerSelection(),
                              &LayerSelectionController::activeLayerIDChanged);
  session.layerSelection().setActiveLayerID(a);
  // No signal is sent for the same id, yet the selection still shrinks from two layers to one. The
  // collapse therefore hangs on the assignment, not on a change of value.
  EXPECT_EQ(activeChanges.take(), 0);
  EXPECT_EQ(session.layerSelection().selectedLayerIDs(), QSet<QUuid>{a});
  EXPECT_TRUE(session.layerSelection().isMaskSelected());
  EXPECT_TRUE(session.layerSelection().viewsMaskAlone());

  // Another layer: the mask and its view go.
  session.layerSelection().setActiveLayerID(b);
  EXPECT_EQ(activeChanges.take(), 1);
  // The mask belonged to the layer that was active before, so carrying its flags over would point
  // them at another layer's mask.
  EXPECT_EQ(session.layerSelection().selectedLayerIDs(), QSet<QUuid>{b});
  EXPECT_FALSE(session.layerSelection().isMaskSelected());
  EXPECT_FALSE(session.layerSelection().viewsMaskAlone());
  // ASSERT guards the dereference in the next line.
  ASSERT_TRUE(session.layerSelection().activeLayer());
  EXPECT_EQ(session.layerSelection().activeLayer()->name, "Layer 1");

  session.layerSelection().setActiveLayerID(std::nullopt);
  EXPECT_TRUE(session.layerSelection().selectedLayerIDs().isEmpty());
  EXPECT_FALSE(session.layerSelection().activeLayer());
  // Any id may be assigned, even an unknown one. Code that uses activeLayer() must therefore
  // expect nothing back although an active id is set.
  session.layerSelection().setActiveLayerID(QUuid::createUuid());
  EXPECT_FALSE(session.layerSelection().activeLayer()) << "an id the document does not hold";
}

TEST(EditorSessionTest, DeselectingTheMaskEndsTheMaskAloneView) {
  EditorSession session;
  // The mask is selected before its view is turned on, because the view depends on the mask:
  // deselecting the mask ends it.
  session.layerSelection().setMaskSelected(true);
  session.layerSelection().setViewsMaskAlone(true);
  SignalCounter viewChanges(&session.layerSelection(),
                            &LayerSelectionController::viewsMaskAloneChanged);
  // Selecting the mask again must not disturb the view; only the step from selected to deselected
  // does.
  session.layerSelection().setMaskSelected(true);
  EXPECT_TRUE(session.layerSelection().viewsMaskAlone());
  session.layerSelection().setMaskSelected(false);
  EXPECT_FALSE(session.layerSelection().viewsMaskAlone());
  // The counter was attached after the view was turned on, so the one signal is for its end.
  EXPECT_EQ(viewChanges.count(), 1);
}

TEST(EditorSessionTest, PropertiesWithoutEqualityNotifyOnEveryAssignment) {
  EditorSession session;
  SignalCounter drafts(&session.textDrafts(), &TextDraftController::textDraftChanged);
  SignalCounter previews(&session.opacityBlend(), &OpacityBlendController::blendPreviewChanged);
  SignalCounter timelines(&session.gifTimelines(),
                          &GIFTimelineController::gifTimelinesByLayerIDChanged);
  SignalCounter guides(&session.transform(), &TransformController::guideDragChanged);
  // All three values are already none in a new session, so every assignment here is an equal one.
  // Drafts and previews have no equality to compare with and must notify anyway; the guide drag
  // has one and stays silent.
  session.textDrafts().setTextDraft(std::nullopt);
  session.opacityBlend().setBlendPreview(std::nullopt);
  session.transform().setGuideDrag(std::nullopt);
  EXPECT_EQ(drafts.count(), 1);
  EXPECT_EQ(previews.count(), 1);
  EXPECT_EQ(guides.count(), 0) << "a value with equality notifies only on change";
  // No group is open, so this is an extra endEdit. It still reaches the assignment of the timeline
  // states, which listeners have to expect after every edit.
  session.endEdit();
  EXPECT_EQ(timelines.count(), 1) << "every endEdit assigns the timeline states";
}

TEST(EditorSessionTest, EndEditDropsTimelineStatesWhoseSourceIsGone) {
  EditorSession session;
  // `kept` stays alive to the end of the test and `dropped` does not; otherwise the two sources
  // are built alike, so only their lifetime can tell them apart.
  auto kept =
      std::make_shared<const GIFSource>(QByteArray("GIF"), std::vector<GIFTimelineFrame>{}, 1, 1);
  auto dropped =
      std::make_shared<const GIFSource>(QByteArray("GIF"), std::vector<GIFTimelineFrame>{}, 1, 1);
  const QUuid keptID = QUuid::createUuid();
  QHash<QUuid, GIFLayerTimelineState> timelines;
  timelines[keptID].source = kept;
  timelines[QUuid::createUuid()].source = dropped;
  session.gifTimelines().setGifTimelinesByLayerID(timelines);
  // This releases the last owner. The states in the session and in the local `timelines` both
  // still refer to the source, but neither keeps it alive, and that is how endEdit can tell that
  // it is gone.
  dropped.reset();

  session.endEdit();
  EXPECT_EQ(session.gifTimelines().gifTimelinesByLayerID().keys(), QList<QUuid>{keptID});
}

TEST(EditorSessionTest, EndingModalStatesResumesWaitingFileRequests) {
  // Each row names a state that blocks file requests, how it begins and how it ends. Ending it
  // through its setter has to run the check that resumes waiting requests. A setter that skipped
  // the check would leave a request waiting although the session is free.
  struct Case {
    const char* name;
    std::function<void(EditorSession&)> begin;
    std::function<void(EditorSession&)> end;
  } cases[] = {
      {"levels",
       [](EditorSession& s) { s.adjustmentEdits().setLevels(std::make_shared<LevelsEdit>()); },
       [](EditorSession& s) { s.adjustmentEdits().setLevels(nullptr); }},
      {"colour range",
       [](EditorSession& s) {
         s.selectionEdits().setColorRange(std::make_shared<ColorRangeEdit>());
       },
       [](EditorSession& s) { s.selectionEdits().setColorRange(nullptr); }},
      {"selection amount",
       [](EditorSession& s) {
         s.selectionEdits().setSelectionAmountOperation(
             SelectionEditController::SelectionAmountOperation::feather);
       },
       [](EditorSession& s) { s.selectionEdits().setSelectionAmountOperation(std::nullopt); }},
      {"rename",
       [](EditorSession& s) { s.layerSelection().setRenamingLayerID(QUuid::createUuid()); },
       [](EditorSession& s) { s.layerSelection().setRenamingLayerID(std::nullopt); }},
      {"adjustment",
       [](EditorSession& s) { s.adjustmentEdits().setAdjustmentEditingID(QUuid::createUuid()); },
       [](EditorSession& s) { s.adjustmentEdits().setAdjustmentEditingID(std::nullopt); }},
      {"new canvas", [](EditorSession& s) { s.imports().setShowsNewDocument(true); },
       [](EditorSession& s) { s.imports().setShowsNewDocument(false); }},
      {"importer", [](EditorSession& s) { s.imports().setShowsImporter(true); },
       [](EditorSession& s) { s.imports().setShowsImporter(false); }},
      {"importing", [](EditorSession& s) { s.imports().setImporting(true); },
       [](EditorSession& s) { s.imports().setImporting(false); }},
      {"import error", [](EditorSession& s) { s.imports().setImportError(QString("Broken")); },
       [](EditorSession& s) { s.imports().setImportError(std::nullopt); }},
      {"conversion sheet", [](EditorSession& s) { s.imports().setShowsConversionSheet(true); },
       [](EditorSession& s) { s.imports().setShowsConversionSheet(false); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EditorSession session;
    int resumed = 0;
    // The state begins before the request is added, so the session is already blocked when the
    // request starts to wait.
    c.begin(session);
    velmora::testing::addFileRequestWaiter(session, [&] { ++resumed; });
    // A stroke holds the session without a change handler of its own, so
    // only `c.end` can resume the request.
    session.paint().brushStroke = std::make_shared<BrushStroke>();
    c.end(session);
    // The check did run here, but it has to look at every blocking state and not just at the one
    // that ended.
    EXPECT_EQ(resumed, 0) << "still busy with a paint stroke";
    session.paint().brushStroke.reset();
    c.end(session); // the same value again still runs the hook
    // No queued calls are run in between, so this waiter is called directly from within `c.end`.
    EXPECT_EQ(resumed, 1);
    EXPECT_TRUE(session.busyState().fileRequestWaiters().isEmpty());
  }
}

TEST(EditorSessionTest, ReplacingOneTextDraftByAnotherDoesNotResume) {
  EditorSession session;
  int resumed = 0;
  // A default draft is open before the waiter is added, so the session is blocked from the start.
  session.textDrafts().setTextDraft(TextDraft{});
  velmora::testing::addFileRequestWaiter(session, [&] { ++resumed; });
  // The new draft has another id, so this is a real change of value. The session is never without
  // a draft in between, so no file request may slip in.
  session.textDrafts().setTextDraft(TextDraft{QUuid::createUuid()});
  EXPECT_EQ(resumed, 0);
  session.textDrafts().setTextDraft(std::nullopt);
  EXPECT_EQ(resumed, 1);
  // The session is free by now, but the fixture only adds the waiter and does not run it. It stays
  // there to show whether the next assignment resumes anybody: for drafts only the step from some
  // to none does, while the flags above also react to an equal value.
  velmora::testing::addFileRequestWaiter(session, [&] { ++resumed; });
  session.textDrafts().setTextDraft(std::nullopt);
  EXPECT_EQ(resumed, 1) << "none to none does nothing more";
}

TEST(EditorSessionTest, NewSessionStartsFromTheDocumentedValues) {
  EditorSession session;
  // The starting values are pinned because tools show and use them before the user has set
  // anything. Changing a default in the code means changing it here too.
  EXPECT_EQ(session.toolSettings().tool(), NavigationTool::move);
  EXPECT_EQ(session.toolSettings().brushSettings().diameter, 40);
  EXPECT_EQ(session.toolSettings().brushSettings().hardness, 1);
  // The three channels are checked through their sum: none is negative, so a sum of 0 means black.
  EXPECT_EQ(session.toolSettings().brushSettings().red +
                session.toolSettings().brushSettings().green +
                session.toolSettings().brushSettings().blue,
            0);
  EXPECT_EQ(session.toolSettings().backgroundColor(), (PaletteColor{1, 1, 1}));
  EXPECT_EQ(session.toolSettings().blurMode(), BlurToolMode::liquify);
  EXPECT_EQ(session.toolSettings().marqueeKind(), LassoKind::rectangle);
  EXPECT_EQ(session.toolSettings().wandSettings().tolerance, 32);
  EXPECT_EQ(session.toolSettings().selectionFeatherAmount(), 2);
  EXPECT_EQ(session.toolSettings().textDefaults().content, "Text");
  EXPECT_EQ(session.toolSettings().textDefaults().fontSize, 72);
  EXPECT_EQ(session.toolSettings().shapeLineWidth(), 4);
  EXPECT_EQ(session.toolSettings().layoutGrid(), (LayoutGrid{64, 8}));
  EXPECT_EQ(session.toolSettings().gridAppearance().opacity, 45);
  EXPECT_EQ(session.transform().cropRatioChoice(), "Free");
  EXPECT_TRUE(session.viewport().showsSampleRing());
  EXPECT_TRUE(session.toolSettings().locksTransformRatio());
  // at() is used for reading, so both entries have to exist in a new session and are not created
  // by the lookup.
  EXPECT_EQ(session.toolSettings().parkedBrushTips.at(1), (BrushTip{40, 0, 1}));
  EXPECT_EQ(session.toolSettings().parkedBrushTips.at(2), (BrushTip{40, 0, 1}));
  EXPECT_EQ(session.paint().brushPressure, 1);
  EXPECT_TRUE(session.imports().pendingImports().isEmpty());
}

// A gradient that is not yet applied is drawn with the current paint settings, so assigning any of
// the four has to refresh it. The viewport's brush revision counts these refreshes.
TEST(EditorSessionTest, PaintSettingsRefreshAPendingGradientOnEveryAssignment) {
  struct Case {
    const char* name;
    std::function<void(EditorSession&)> assign;
  } cases[] = {
      {"brush settings",
       [](EditorSession& s) {
         // Every row writes back the value just read. The property does not change, so the refresh
         // has to hang on the assignment and cannot rely on a change signal.
         s.toolSettings().setBrushSettings(s.toolSettings().brushSettings());
       }},
      {"mask paint white",
       [](EditorSession& s) {
         s.toolSettings().setMaskPaintWhite(s.toolSettings().maskPaintWhite());
       }},
      {"background colour",
       [](EditorSession& s) {
         s.toolSettings().setBackgroundColor(s.toolSettings().backgroundColor());
       }},
      {"gradient settings",
       [](EditorSession& s) {
         s.toolSettings().setGradientSettings(s.toolSettings().gradientSettings());
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EditorSession session;
    c.assign(session);
    EXPECT_EQ(session.viewport().brushRevision(), 0) << "no pending gradient: nothing to refresh";
    // The revision must be exactly 1 after this and the assignment that follows, so opening the
    // gradient may not add a refresh of its own on top.
    session.gradient().setGradientEdit(std::make_shared<GradientEdit>());
    c.assign(session);
    EXPECT_EQ(session.viewport().brushRevision(), 1);
  }
}

TEST(EditorSessionTest, AnEqualFlagNotifiesNobodyButStillRunsTheIdleHook) {
  EditorSession session;
  // The flag is on before the counter is attached, so the counter sees only the two assignments
  // below.
  session.imports().setShowsImporter(true);
  SignalCounter changes(&session.imports(), &ImportController::showsImporterChanged);
  int resumed = 0;
  velmora::testing::addFileRequestWaiter(session, [&] { ++resumed; });
  // Nothing changes and nobody is notified. The hook finds the importer still open, so the request
  // has to go on waiting.
  session.imports().setShowsImporter(true);
  EXPECT_EQ(changes.count(), 0);
  EXPECT_EQ(resumed, 0) << "the importer still shows";
  session.imports().setShowsImporter(false);
  // One signal and one resumed request: the equal assignment before has neither used up the waiter
  // nor left a second call behind.
  EXPECT_EQ(changes.count(), 1);
  EXPECT_EQ(resumed, 1);
}

// A shared session may lose its last owner on any thread, but a QObject has to be destroyed on the
// thread it lives on. The release therefore only asks for deletion, and the owning thread carries
// it out when it handles the event.
TEST(EditorSessionTest, SharedSessionIsDestroyedOnItsOwnThread) {
  std::shared_ptr<EditorSession> session = EditorSession::makeShared();
  bool destroyed = false;
  QObject::connect(session.get(), &QObject::destroyed, [&] { destroyed = true; });
  // The only reference moves into the thread, so reset() there is the last release. The lambda is
  // mutable because it changes its captured pointer. join() makes sure that the release is over
  // before `destroyed` is read.
  std::thread([held = std::move(session)]() mutable { held.reset(); }).join();
  EXPECT_FALSE(destroyed) << "not on the other thread";
  // The event type is named explicitly because Qt handles deferred deletes only under certain
  // conditions, and with no event loop running here they would otherwise stay posted.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(destroyed);
}
