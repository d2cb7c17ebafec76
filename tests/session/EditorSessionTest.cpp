/*
 * Pins down the session's state rules: what makes one undo step, which setters notify, which
 * states block editing and when waiting file requests resume. A typical test builds a session,
 * attaches a SignalCounter or appends a waiter once the setup is done, assigns a property and
 * reads the counts and guards back. Tables of lambdas put the same checks to many states, with a
 * new session for each row. Counters come after the setup to keep its signals out of the count,
 * and take() restarts the count for the next step.
 */
#include "session/EditorSession.h"

#include "PixelFixtures.h"
#include "SignalCounter.h"
#include "session/BrushStroke.h"
#include "session/ColorPickerState.h"
#include "session/ColorRangeEdit.h"
#include "session/FilterEdit.h"
#include "session/GradientEdit.h"
#include "session/HueSaturationEdit.h"
#include "session/LevelsEdit.h"
#include "session/PixelMove.h"
#include "session/WarpStroke.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <thread>

using namespace velmora;

namespace {

// Background is at index 0 and Layer 1 at index 1. Tests pick layers by these indices and check
// the second one's name.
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
  EXPECT_FALSE(session.activeLayerID());
  EXPECT_TRUE(session.selectedLayerIDs().isEmpty());
  EXPECT_EQ(session.history().entryLimit(), 100);
  // 268,435,456 bytes is 256 × 1024 × 1024, or 256 MiB. The history is bounded by this as well as
  // by its 100 entries.
  EXPECT_EQ(session.history().retainedByteLimit(), 268'435'456);
  EXPECT_TRUE(session.history().past().isEmpty());
  EXPECT_FALSE(session.canBeginEdit());
  EXPECT_FALSE(session.canEditLayers());
  EXPECT_FALSE(session.canToggleCanvasOnly());
  // Being idle means that nothing is in progress, not that there is something to edit: without a
  // document both edit guards refuse while this one still holds.
  EXPECT_TRUE(session.isIdle());
  EXPECT_TRUE(session.hasNoTransientInteraction());
}

TEST(EditorSessionTest, EditDocumentIsOneUndoStep) {
  OpenSession open;
  EditorSession& session = open.session;
  const CanvasDocument before = *session.document();
  // Attached after the document was opened, so the first take() counts the rename alone.
  SignalCounter documentChanges(&session, &EditorSession::documentChanged);

  session.editDocument("Rename Layer", [](CanvasDocument& d) { d.layers[1].name = "Renamed"; });
  EXPECT_EQ(documentChanges.take(), 1);
  ASSERT_EQ(session.history().past().size(), 1);
  EXPECT_EQ(session.history().undoName(), "Rename Layer");
  EXPECT_EQ(session.history().past()[0].before.document, before);
  EXPECT_EQ(session.history().past()[0].after.document, session.document());

  // A change that leaves the document equal records nothing but still notifies.
  session.editDocument("Nothing", [](CanvasDocument&) {});
  EXPECT_EQ(documentChanges.take(), 1);
  EXPECT_EQ(session.history().past().size(), 1);
  EXPECT_EQ(session.history().depth(), 0);
}

TEST(EditorSessionTest, NestedGroupsRecordOneStepUnderTheOuterName) {
  OpenSession open;
  EditorSession& session = open.session;
  const QUuid layer = session.document()->layers[1].id;
  session.setActiveLayerID(layer);
  // This opens the outer group. The editDocument call below opens and closes its own group inside
  // it, which records nothing yet; the step is written when the outer group ends and takes the
  // outer name.
  session.beginEdit("Outer");
  session.editDocument("Inner", [](CanvasDocument& d) { d.layers[0].isVisible = false; });
  EXPECT_TRUE(session.history().past().isEmpty());
  // modifyDocument takes no step name. Its change joins the open group, so the hidden layer and
  // the new opacity undo together.
  session.modifyDocument([](CanvasDocument& d) { d.layers[1].opacity = 0.5; });
  session.endEdit();
  ASSERT_EQ(session.history().past().size(), 1);
  EXPECT_EQ(session.history().undoName(), "Outer");
  EXPECT_EQ(session.history().past()[0].after.activeLayerID, layer);

  // With no group open, the depth stays at 0 instead of dropping below it; a negative depth would
  // upset the grouping of the next edit.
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
                                      // The rename comes before the throw on purpose: if the
                                      // change were applied straight to the session's document,
                                      // the half-finished name would show in the comparison below.
                                      d.layers[0].name = "Half done";
                                      throw std::runtime_error("render failed");
                                    }),
               std::runtime_error);
  // The group has to close on the way out of the exception as well. If it stayed open, later edits
  // would be swallowed by it and would record no steps of their own.
  EXPECT_EQ(session.history().depth(), 0);
  EXPECT_EQ(session.document(), before);
  EXPECT_EQ(documentChanges.count(), 0);
  EXPECT_TRUE(session.history().past().isEmpty());
}

TEST(EditorSessionTest, SetDocumentNotifiesOnlyOnChange) {
  EditorSession session;
  SignalCounter changes(&session, &EditorSession::documentChanged);
  // One value is kept and passed twice so that the second assignment is certain to be equal to the
  // first.
  const CanvasDocument document = sampleDocument();
  session.setDocument(document);
  session.setDocument(document);
  EXPECT_EQ(changes.take(), 1);
  session.setDocument(std::nullopt);
  EXPECT_EQ(changes.take(), 1);
}

// The five flags of a row are canBeginEdit, canEditLayers, isIdle, hasNoTransientInteraction and
// canToggleCanvasOnly, in that order. They don't imply one another: a crop rectangle leaves the
// session idle yet refuses both kinds of edit, while a brush stroke makes it not idle and still
// lets canEditLayers hold. A new state therefore needs all five answers worked out separately.
TEST(EditorSessionTest, EditGuardsRefuseWhatTheyMust) {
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
         s.setSelectionAmountOperation(EditorSession::SelectionAmountOperation::expand);
       },
       false, false, false, true, false},
      {"colour range",
       [](EditorSession& s) { s.setColorRange(std::make_shared<ColorRangeEdit>()); }, false, false,
       false, true, false},
      {"text draft", [](EditorSession& s) { s.setTextDraft(TextDraft{}); }, false, false, false,
       false, false},
      {"brush stroke", [](EditorSession& s) { s.brushStroke = std::make_shared<BrushStroke>(); },
       false, true, false, false, true},
      {"warp stroke", [](EditorSession& s) { s.warpStroke = std::make_shared<WarpStroke>(); },
       false, true, false, false, true},
      {"project busy", [](EditorSession& s) { s.isProjectBusy = true; }, false, true, false, true,
       true},
      {"busy shown", [](EditorSession& s) { s.setShowsBusy(true); }, true, false, true, true, true},
      {"importing", [](EditorSession& s) { s.setImporting(true); }, false, false, false, true,
       true},
      {"new canvas sheet", [](EditorSession& s) { s.setShowsNewDocument(true); }, false, false,
       false, true, true},
      {"importer", [](EditorSession& s) { s.setShowsImporter(true); }, false, false, false, true,
       true},
      {"renaming", [](EditorSession& s) { s.setRenamingLayerID(QUuid::createUuid()); }, false,
       false, false, true, true},
      {"import error", [](EditorSession& s) { s.setImportError(QString("Broken")); }, true, true,
       false, true, true},
      {"adjustment re-edit",
       [](EditorSession& s) { s.setAdjustmentEditingID(QUuid::createUuid()); }, false, false, false,
       true, false},
      {"conversion sheet", [](EditorSession& s) { s.setShowsConversionSheet(true); }, true, true,
       false, true, true},
      {"persistent transform",
       [](EditorSession& s) {
         TransformEdit edit;
         // This flag is the one difference from the transient transform in the next row, and it
         // changes one answer: canEditLayers is false here and true there.
         edit.persistent = true;
         s.setTransformEdit(edit);
       },
       true, false, true, false, true},
      {"transient transform", [](EditorSession& s) { s.setTransformEdit(TransformEdit()); }, true,
       true, true, false, true},
      {"crop rectangle", [](EditorSession& s) { s.setCropRect(QRectF(0, 0, 10, 10)); }, false,
       false, true, false, true},
      {"gradient", [](EditorSession& s) { s.setGradientEdit(std::make_shared<GradientEdit>()); },
       false, false, true, false, true},
      {"pixel move", [](EditorSession& s) { s.setPixelMove(std::make_shared<PixelMove>()); }, false,
       true, true, false, true},
      {"hue/saturation",
       [](EditorSession& s) { s.setHueSaturation(std::make_shared<HueSaturationEdit>()); }, false,
       false, true, true, false},
      {"levels", [](EditorSession& s) { s.setLevels(std::make_shared<LevelsEdit>()); }, false,
       false, false, false, false},
      {"filter", [](EditorSession& s) { s.setFilterEdit(std::make_shared<FilterEdit>()); }, false,
       false, true, true, false},
      {"lasso draft", [](EditorSession& s) { s.setLassoDraft(LassoDraft{}); }, true, true, true,
       false, true},
      {"shape draft", [](EditorSession& s) { s.setShapeDraft(ShapeDraft{}); }, true, true, true,
       false, true},
      {"guide drag", [](EditorSession& s) { s.setGuideDrag(GuideDrag{}); }, true, true, true, false,
       true},
      {"colour picker",
       [](EditorSession& s) { s.setColorPicker(std::make_shared<ColorPickerState>()); }, true, true,
       true, true, false},
      {"effect dialog",
       [](EditorSession& s) { s.setEffectsEditing(LayerEffectSelection{QUuid::createUuid()}); },
       true, true, true, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each row gets a new session because the states are set and not undone; a shared one would
    // carry one row's state into the next.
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
  session.setActiveLayerID(a);
  // Widens the selection to both layers, which has to come after the active layer is set, since
  // that assignment leaves one layer selected.
  session.setSelectedLayerIDs({a, b});
  session.setMaskSelected(true);
  session.setViewsMaskAlone(true);

  // The same id again: the selection collapses, the mask stays selected.
  SignalCounter activeChanges(&session, &EditorSession::activeLayerIDChanged);
  // Assigning the same id emits no activeLayerIDChanged, but it still has an effect: the selection
  // goes from {a, b} back to {a}. Code that listens to this signal alone misses that.
  session.setActiveLayerID(a);
  EXPECT_EQ(activeChanges.take(), 0);
  EXPECT_EQ(session.selectedLayerIDs(), QSet<QUuid>{a});
  EXPECT_TRUE(session.isMaskSelected());
  EXPECT_TRUE(session.viewsMaskAlone());

  // Another layer: the mask and its view go.
  session.setActiveLayerID(b);
  EXPECT_EQ(activeChanges.take(), 1);
  EXPECT_EQ(session.selectedLayerIDs(), QSet<QUuid>{b});
  EXPECT_FALSE(session.isMaskSelected());
  EXPECT_FALSE(session.viewsMaskAlone());
  ASSERT_TRUE(session.activeLayer());
  EXPECT_EQ(session.activeLayer()->name, "Layer 1");

  session.setActiveLayerID(std::nullopt);
  EXPECT_TRUE(session.selectedLayerIDs().isEmpty());
  EXPECT_FALSE(session.activeLayer());
  // The setter accepts an id without looking it up; the miss shows when activeLayer() searches the
  // document.
  session.setActiveLayerID(QUuid::createUuid());
  EXPECT_FALSE(session.activeLayer()) << "an id the document does not hold";
}

TEST(EditorSessionTest, DeselectingTheMaskEndsTheMaskAloneView) {
  EditorSession session;
  session.setMaskSelected(true);
  session.setViewsMaskAlone(true);
  // Attached once the view is on, so the single signal counted at the end is the view closing. The
  // repeated setMaskSelected(true) adds none.
  SignalCounter viewChanges(&session, &EditorSession::viewsMaskAloneChanged);
  session.setMaskSelected(true);
  EXPECT_TRUE(session.viewsMaskAlone());
  session.setMaskSelected(false);
  EXPECT_FALSE(session.viewsMaskAlone());
  EXPECT_EQ(viewChanges.count(), 1);
}

TEST(EditorSessionTest, PropertiesWithoutEqualityNotifyOnEveryAssignment) {
  EditorSession session;
  SignalCounter drafts(&session, &EditorSession::textDraftChanged);
  SignalCounter previews(&session, &EditorSession::blendPreviewChanged);
  SignalCounter timelines(&session, &EditorSession::gifTimelinesByLayerIDChanged);
  SignalCounter guides(&session, &EditorSession::guideDragChanged);
  // The draft is empty already, so this assigns none over none. Types without equality can't
  // detect that and notify anyway; the guide drag below can, and stays silent.
  session.setTextDraft(std::nullopt);
  session.setBlendPreview(std::nullopt);
  session.setGuideDrag(std::nullopt);
  EXPECT_EQ(drafts.count(), 1);
  EXPECT_EQ(previews.count(), 1);
  EXPECT_EQ(guides.count(), 0) << "a value with equality notifies only on change";
  // No group is open here, yet ending one still reassigns the timeline states, so their signal
  // comes even though the table is empty.
  session.endEdit();
  EXPECT_EQ(timelines.count(), 1) << "every endEdit assigns the timeline states";
}

TEST(EditorSessionTest, EndEditDropsTimelineStatesWhoseSourceIsGone) {
  EditorSession session;
  // The test's own pointer keeps this source alive until the check. A timeline state doesn't,
  // which is why resetting the other pointer is enough to end its source.
  auto kept =
      std::make_shared<const GIFSource>(QByteArray("GIF"), std::vector<GIFTimelineFrame>{}, 1, 1);
  auto dropped =
      std::make_shared<const GIFSource>(QByteArray("GIF"), std::vector<GIFTimelineFrame>{}, 1, 1);
  const QUuid keptID = QUuid::createUuid();
  QHash<QUuid, GIFLayerTimelineState> timelines;
  timelines[keptID].source = kept;
  timelines[QUuid::createUuid()].source = dropped;
  session.setGifTimelinesByLayerID(timelines);
  // Must come before endEdit, which is where states are sorted into those with a living source and
  // those without.
  dropped.reset();

  session.endEdit();
  EXPECT_EQ(session.gifTimelinesByLayerID().keys(), QList<QUuid>{keptID});
}

// Each row enters a state that holds file requests back and then leaves it. Leaving runs the hook
// that resumes the waiters, but the hook holds off as long as a project operation is busy.
TEST(EditorSessionTest, EndingModalStatesResumesWaitingFileRequests) {
  struct Case {
    const char* name;
    std::function<void(EditorSession&)> begin;
    std::function<void(EditorSession&)> end;
  } cases[] = {
      {"levels", [](EditorSession& s) { s.setLevels(std::make_shared<LevelsEdit>()); },
       [](EditorSession& s) { s.setLevels(nullptr); }},
      {"colour range",
       [](EditorSession& s) { s.setColorRange(std::make_shared<ColorRangeEdit>()); },
       [](EditorSession& s) { s.setColorRange(nullptr); }},
      {"selection amount",
       [](EditorSession& s) {
         s.setSelectionAmountOperation(EditorSession::SelectionAmountOperation::feather);
       },
       [](EditorSession& s) { s.setSelectionAmountOperation(std::nullopt); }},
      {"rename", [](EditorSession& s) { s.setRenamingLayerID(QUuid::createUuid()); },
       [](EditorSession& s) { s.setRenamingLayerID(std::nullopt); }},
      {"adjustment", [](EditorSession& s) { s.setAdjustmentEditingID(QUuid::createUuid()); },
       [](EditorSession& s) { s.setAdjustmentEditingID(std::nullopt); }},
      {"new canvas", [](EditorSession& s) { s.setShowsNewDocument(true); },
       [](EditorSession& s) { s.setShowsNewDocument(false); }},
      {"importer", [](EditorSession& s) { s.setShowsImporter(true); },
       [](EditorSession& s) { s.setShowsImporter(false); }},
      {"importing", [](EditorSession& s) { s.setImporting(true); },
       [](EditorSession& s) { s.setImporting(false); }},
      {"import error", [](EditorSession& s) { s.setImportError(QString("Broken")); },
       [](EditorSession& s) { s.setImportError(std::nullopt); }},
      {"conversion sheet", [](EditorSession& s) { s.setShowsConversionSheet(true); },
       [](EditorSession& s) { s.setShowsConversionSheet(false); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EditorSession session;
    int resumed = 0;
    c.begin(session);
    // Appended after the state has begun, so the waiter can be resumed by the end calls alone.
    session.fileRequestWaiters.append([&] { ++resumed; });
    session.isProjectBusy = true;
    c.end(session);
    EXPECT_EQ(resumed, 0) << "still busy with a project operation";
    // This is a plain member, so clearing it runs no hook by itself. The waiters stay queued until
    // some setter runs the hook, hence the second end call.
    session.isProjectBusy = false;
    c.end(session); // the same value again still runs the hook
    EXPECT_EQ(resumed, 1);
    // Resumed waiters are removed from the list, so a later run of the hook can't call them a
    // second time.
    EXPECT_TRUE(session.fileRequestWaiters.isEmpty());
  }
}

TEST(EditorSessionTest, ReplacingOneTextDraftByAnotherDoesNotResume) {
  EditorSession session;
  int resumed = 0;
  session.setTextDraft(TextDraft{});
  session.fileRequestWaiters.append([&] { ++resumed; });
  // One draft takes the place of another, so there is no moment without a draft and the waiter
  // stays queued. It runs at the next assignment, which goes from a draft to none.
  session.setTextDraft(TextDraft{QUuid::createUuid()});
  EXPECT_EQ(resumed, 0);
  session.setTextDraft(std::nullopt);
  EXPECT_EQ(resumed, 1);
  // Unlike the states of the table above, where assigning the same value again still runs the
  // hook, the text draft resumes waiters just when a draft really ends. This second waiter stays
  // in the list.
  session.fileRequestWaiters.append([&] { ++resumed; });
  session.setTextDraft(std::nullopt);
  EXPECT_EQ(resumed, 1) << "none to none does nothing more";
}

TEST(EditorSessionTest, NewSessionStartsFromTheDocumentedValues) {
  EditorSession session;
  EXPECT_EQ(session.tool(), NavigationTool::move);
  EXPECT_EQ(session.brushSettings().diameter, 40);
  EXPECT_EQ(session.brushSettings().hardness, 1);
  // One sum covers the three channels: with none of them negative, 0 means that each is 0, so the
  // brush starts black while the background below starts white.
  EXPECT_EQ(session.brushSettings().red + session.brushSettings().green +
                session.brushSettings().blue,
            0);
  EXPECT_EQ(session.backgroundColor(), (PaletteColor{1, 1, 1}));
  EXPECT_EQ(session.blurMode(), BlurToolMode::liquify);
  EXPECT_EQ(session.marqueeKind(), LassoKind::rectangle);
  EXPECT_EQ(session.wandSettings().tolerance, 32);
  EXPECT_EQ(session.selectionFeatherAmount(), 2);
  EXPECT_EQ(session.textDefaults().content, "Text");
  EXPECT_EQ(session.textDefaults().fontSize, 72);
  EXPECT_EQ(session.shapeLineWidth(), 4);
  EXPECT_EQ(session.layoutGrid(), (LayoutGrid{64, 8}));
  EXPECT_EQ(session.gridAppearance().opacity, 45);
  EXPECT_EQ(session.cropRatioChoice(), "Free");
  EXPECT_TRUE(session.showsSampleRing());
  EXPECT_TRUE(session.locksTransformRatio());
  // Both parked tips start out alike, with the 40 that is also the starting brush diameter.
  EXPECT_EQ(session.parkedBrushTips.at(1), (BrushTip{40, 0, 1}));
  EXPECT_EQ(session.parkedBrushTips.at(2), (BrushTip{40, 0, 1}));
  EXPECT_EQ(session.brushPressure, 1);
  EXPECT_TRUE(session.pendingImports().isEmpty());
}

// Each row assigns a property its own current value. Nothing changes, yet with a gradient pending
// the brush revision must go up, because the refresh follows the assignment and not a difference
// in value.
TEST(EditorSessionTest, PaintSettingsRefreshAPendingGradientOnEveryAssignment) {
  struct Case {
    const char* name;
    std::function<void(EditorSession&)> assign;
  } cases[] = {
      {"brush settings", [](EditorSession& s) { s.setBrushSettings(s.brushSettings()); }},
      {"mask paint white", [](EditorSession& s) { s.setMaskPaintWhite(s.maskPaintWhite()); }},
      {"background colour", [](EditorSession& s) { s.setBackgroundColor(s.backgroundColor()); }},
      {"gradient settings", [](EditorSession& s) { s.setGradientSettings(s.gradientSettings()); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EditorSession session;
    c.assign(session);
    EXPECT_EQ(session.brushRevision(), 0) << "no pending gradient: nothing to refresh";
    session.setGradientEdit(std::make_shared<GradientEdit>());
    c.assign(session);
    // The count is 1 and not 2: neither the assignment made before the gradient existed nor
    // setGradientEdit itself raises the revision.
    EXPECT_EQ(session.brushRevision(), 1);
  }
}

TEST(EditorSessionTest, AnEqualFlagNotifiesNobodyButStillRunsTheIdleHook) {
  EditorSession session;
  session.setShowsImporter(true);
  // Attached after the importer is shown, so the repeated true counts 0 and the later false counts
  // 1.
  SignalCounter changes(&session, &EditorSession::showsImporterChanged);
  int resumed = 0;
  session.fileRequestWaiters.append([&] { ++resumed; });
  session.setShowsImporter(true);
  EXPECT_EQ(changes.count(), 0);
  // The hook checks whether the session is idle at that moment; with the importer still showing,
  // the waiter stays queued.
  EXPECT_EQ(resumed, 0) << "the importer still shows";
  session.setShowsImporter(false);
  EXPECT_EQ(changes.count(), 1);
  EXPECT_EQ(resumed, 1);
}

// The last reference is let go on another thread, but the session must be destroyed on the one it
// lives on. Its deletion is therefore posted there and happens when that thread handles its
// events.
TEST(EditorSessionTest, SharedSessionIsDestroyedOnItsOwnThread) {
  std::shared_ptr<EditorSession> session = EditorSession::makeShared();
  bool destroyed = false;
  // Connected while session still holds the pointer, since the next line moves it away. The flag
  // is captured by reference and outlives the session.
  QObject::connect(session.get(), &QObject::destroyed, [&] { destroyed = true; });
  // Moving the pointer into the lambda leaves no owner on this thread, so the reset is the last
  // release. The lambda is mutable because a captured value is otherwise const. Joining makes sure
  // the release has happened before the flag is read.
  std::thread([held = std::move(session)]() mutable { held.reset(); }).join();
  EXPECT_FALSE(destroyed) << "not on the other thread";
  // No event loop runs in the test, so the posted deletion is delivered by hand. A null receiver
  // means every object of this thread with such an event waiting.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(destroyed);
}
