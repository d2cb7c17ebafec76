/*
 * Checks that the controllers reached through one EditorSession announce their state changes by
 * signals, and that the session's guardsChanged gathers changes from many of them. A stroke's end,
 * a busy project and an open importer are followed further, to see that what waited on them
 * resumes. Counters are mostly attached after the starting state is set up, so that they record
 * just the change under test. Resumed callbacks arrive through the event loop, which the tests run
 * before they look at the result.
 */
#include "session/adjustments/AdjustmentEditController.h"
#include "session/core/BusyStateController.h"
#include "session/core/EditorSession.h"
#include "session/effects/EffectsController.h"
#include "session/effects/EffectsPreviewCache.h"
#include "session/history/DocumentHistory.h"
#include "session/import/ImportController.h"
#include "session/layers/LayerSelectionController.h"
#include "session/paint/PaintController.h"
#include "session/selection/SelectionEditController.h"
#include "session/tools/TextDraftController.h"
#include "session/tools/ToolSettingsController.h"
#include "session/transform/TransformController.h"

#include "session/PixelFixtures.h"
#include "session/SignalCounter.h"
#include "session/adjustments/FilterEdit.h"
#include "session/adjustments/HueSaturationEdit.h"
#include "session/adjustments/LevelsEdit.h"
#include "session/color/ColorPickerController.h"
#include "session/color/ColorPickerState.h"
#include "session/paint/GradientController.h"
#include "session/paint/GradientEdit.h"
#include "session/selection/ColorRangeEdit.h"
#include "session/transform/PixelMove.h"
#include "support/EventLoopWait.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

using namespace velmora;

namespace {

/// Paints on one opaque layer of a 40 × 30 document with a brush press at (10, 10), left running.
void beginBrushStroke(EditorSession& session) {
  // The same layer object goes into the document and supplies the id selected below, so the brush
  // press lands on a layer the document holds.
  const ImageLayer layer = pixelLayer("A", eightBitAsset(40, 30, Qt::white));
  session.setDocument(documentOf({layer}, 40, 30));
  session.layerSelection().selectLayers({layer.id}, layer.id);
  session.toolSettings().setTool(NavigationTool::brush);
  session.paint().beginStroke({10, 10}, std::nullopt);
  // A failed ASSERT returns from this helper alone; the calling test carries on without a running
  // stroke.
  ASSERT_TRUE(session.paint().brushStroke);
}

} // namespace

TEST(SessionControllersTest, EveryObservedGuardInputNotifiesTheGuards) {
  // Each row makes one change through a controller or the session and expects exactly one
  // guardsChanged, so a missing notice and a doubled one both fail.
  struct Case {
    const char* name;
    std::function<void(EditorSession&)> set;
    /// What stands before the change, when not the empty document.
    std::function<void(EditorSession&)> before = {};
  } cases[] = {
      {"document", [](EditorSession& s) { s.setDocument(std::nullopt); }},
      {"project busy", [](EditorSession& s) { s.busyState().setProjectBusy(true); }},
      {"busy shown", [](EditorSession& s) { s.busyState().setShowsBusy(true); }},
      {"importing", [](EditorSession& s) { s.imports().setImporting(true); }},
      {"importer", [](EditorSession& s) { s.imports().setShowsImporter(true); }},
      {"new canvas", [](EditorSession& s) { s.imports().setShowsNewDocument(true); }},
      {"conversion", [](EditorSession& s) { s.imports().setShowsConversionSheet(true); }},
      {"import error", [](EditorSession& s) { s.imports().setImportError(QString("Broken")); }},
      {"renaming",
       [](EditorSession& s) { s.layerSelection().setRenamingLayerID(QUuid::createUuid()); }},
      {"transform", [](EditorSession& s) { s.transform().setTransformEdit(TransformEdit()); }},
      {"crop", [](EditorSession& s) { s.transform().setCropRect(QRectF(0, 0, 4, 4)); }},
      {"guide drag", [](EditorSession& s) { s.transform().setGuideDrag(GuideDrag{}); }},
      {"gradient",
       [](EditorSession& s) { s.gradient().setGradientEdit(std::make_shared<GradientEdit>()); }},
      {"lasso", [](EditorSession& s) { s.selectionEdits().setLassoDraft(LassoDraft{}); }},
      {"selection amount",
       [](EditorSession& s) {
         s.selectionEdits().setSelectionAmountOperation(
             SelectionEditController::SelectionAmountOperation::feather);
       }},
      {"text draft", [](EditorSession& s) { s.textDrafts().setTextDraft(TextDraft{}); }},
      {"shape draft", [](EditorSession& s) { s.textDrafts().setShapeDraft(ShapeDraft{}); }},
      {"levels",
       [](EditorSession& s) { s.adjustmentEdits().setLevels(std::make_shared<LevelsEdit>()); }},
      {"hue/saturation",
       [](EditorSession& s) {
         s.adjustmentEdits().setHueSaturation(std::make_shared<HueSaturationEdit>());
       }},
      {"filter edit",
       [](EditorSession& s) { s.adjustmentEdits().setFilterEdit(std::make_shared<FilterEdit>()); }},
      {"pixel move",
       [](EditorSession& s) {
         // The move gets a null stroke, as this row needs no more than a non-null PixelMove to
         // replace the absent one.
         s.selectionEdits().setPixelMove(
             std::make_shared<PixelMove>(nullptr, DocumentSelection{}, false));
       }},
      {"colour range",
       [](EditorSession& s) {
         s.selectionEdits().setColorRange(std::make_shared<ColorRangeEdit>());
       }},
      {"adjustment re-edit",
       [](EditorSession& s) { s.adjustmentEdits().setAdjustmentEditingID(QUuid::createUuid()); }},
      {"colour picker",
       [](EditorSession& s) {
         s.colorPicking().setColorPicker(std::make_shared<ColorPickerState>());
       }},
      {"effect dialog",
       [](EditorSession& s) {
         // The id is newly made and matches no layer in the empty document, yet setting it is
         // expected to notify.
         s.effects().setEffectsEditing(LayerEffectSelection{QUuid::createUuid()});
       }},
      {"stroke dropped", [](EditorSession& s) { s.paint().cancelStroke(); }, beginBrushStroke},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EditorSession session;
    // With a document in place, the "document" row's nullopt is a real change rather than an equal
    // value.
    session.setDocument(velmora::testing::documentOf({}));
    if (c.before)
      c.before(session);
    // Attached after the row's preparation, so the notices from setting up and starting a stroke
    // are not counted.
    SignalCounter guards(&session, &EditorSession::guardsChanged);
    c.set(session);
    EXPECT_EQ(guards.count(), 1);
  }
}

// However a stroke ends, the guards hear of it once the stroke no longer
// runs, so what it held back (the layer controls, the frame commands) wakes
// without waiting for another change.
TEST(SessionControllersTest, AStrokesEndNotifiesTheGuardsOnceItNoLongerRuns) {
  struct Case {
    const char* name;
    std::function<void(EditorSession&)> end;
    // The undo name expected afterwards; the empty one means that dropping the stroke left no undo
    // step.
    const char* step;
  } cases[] = {
      {"released", [](EditorSession& s) { EXPECT_TRUE(s.paint().endStroke()); }, "Brush Stroke"},
      {"dropped", [](EditorSession& s) { s.paint().cancelStroke(); }, ""},
      {"released while the project was busy, ended when it is free",
       [](EditorSession& s) {
         // The release is refused while the project is busy but not lost: endStroke returns false,
         // and freeing the project ends the stroke without a second call. No event loop runs
         // before the checks, so this must happen within setProjectBusy(false).
         s.busyState().setProjectBusy(true);
         EXPECT_FALSE(s.paint().endStroke());
         s.busyState().setProjectBusy(false);
       },
       "Brush Stroke"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EditorSession session;
    beginBrushStroke(session);
    std::vector<bool> editable;
    // Declared after the vector and the session, so it is destroyed first and takes the connection
    // with it. Notices sent while the session is torn down then cannot reach the dead vector.
    QObject context;
    // Asks canBeginEdit from inside the notice, because what matters is the state a listener finds
    // at that moment, not the state after the call returns.
    QObject::connect(&session, &EditorSession::guardsChanged, &context,
                     [&] { editable.push_back(session.canBeginEdit()); });
    c.end(session);
    // Must be an ASSERT, since calling back() on an empty vector is undefined.
    ASSERT_FALSE(editable.empty());
    // Earlier notices may still find editing blocked, as the one for the project turning busy
    // does, so just the last is judged.
    EXPECT_TRUE(editable.back()) << "the last notice finds the stroke over";
    EXPECT_EQ(session.history().undoName(), QString(c.step));
  }
}

TEST(SessionControllersTest, AnEqualValueLeavesTheGuardsQuiet) {
  EditorSession session;
  session.imports().setShowsImporter(true);
  SignalCounter guards(&session, &EditorSession::guardsChanged);
  session.imports().setShowsImporter(true);
  // A new session is not busy, so assigning false repeats the value it already has.
  session.busyState().setProjectBusy(false);
  EXPECT_EQ(guards.count(), 0);
}

TEST(SessionControllersTest, ProjectBusyIsObservedAndRunsItsHandlerOnEveryAssignment) {
  // Declared before the session, so the clock outlives the session that uses it.
  ManualClock clock;
  EditorSession session;
  // Set before the project turns busy, so the indicator is scheduled on this clock and shows up in
  // pendingCount.
  session.setClock(clock);
  BusyStateController& busy = session.busyState();
  SignalCounter busyChanges(&busy, &BusyStateController::isProjectBusyChanged);
  SignalCounter waiterChanges(&busy, &BusyStateController::projectWaitersChanged);
  int resumed = 0;

  busy.setProjectBusy(true);
  // take() returns the count and resets it, so each later check covers just the steps since the
  // last one.
  EXPECT_EQ(busyChanges.take(), 1);
  EXPECT_EQ(clock.pendingCount(), 1u) << "the handler schedules the indicator";
  busy.waitForProjectAccess([&] { ++resumed; });
  EXPECT_EQ(waiterChanges.take(), 1);
  EXPECT_EQ(busy.projectWaiters().size(), 1);

  // A second true emits no change and keeps the waiter queued rather than resuming or dropping it.
  busy.setProjectBusy(true);
  EXPECT_EQ(busyChanges.take(), 0);
  EXPECT_EQ(busy.projectWaiters().size(), 1);

  // Freeing the project empties the waiter list and cancels the scheduled indicator at once,
  // before any queued call has run.
  busy.setProjectBusy(false);
  EXPECT_EQ(busyChanges.take(), 1);
  EXPECT_EQ(waiterChanges.take(), 1) << "the list was emptied";
  EXPECT_TRUE(busy.projectWaiters().isEmpty());
  EXPECT_EQ(clock.pendingCount(), 0u);
  // Delivers the queued callbacks; the count of 1 then shows that the waiter ran once, even though
  // busy was assigned true twice.
  runQueuedCalls();
  EXPECT_EQ(resumed, 1);
}

TEST(SessionControllersTest, FileRequestWaitersAreObserved) {
  EditorSession session;
  BusyStateController& busy = session.busyState();
  SignalCounter changes(&busy, &BusyStateController::fileRequestWaitersChanged);
  int resumed = 0;
  // The open importer is what the request waits for. Adding the waiter gives one change and
  // closing the importer gives the second, when the list is emptied.
  session.imports().setShowsImporter(true);
  busy.waitForFileRequest([&] { ++resumed; });
  EXPECT_EQ(changes.take(), 1);
  session.imports().setShowsImporter(false);
  EXPECT_EQ(changes.take(), 1);
  EXPECT_TRUE(busy.fileRequestWaiters().isEmpty());
  // The list is already empty here, but the callback is checked after the queued calls have run.
  runQueuedCalls();
  EXPECT_EQ(resumed, 1);
}

TEST(SessionControllersTest, FilterAndPreviewStateStartsEmptyAndNotifiesOnChange) {
  EditorSession session;
  AdjustmentEditController& edits = session.adjustmentEdits();
  EXPECT_EQ(edits.filterSettings(), FilterSettings{});
  EXPECT_EQ(edits.filterSettings().radius, 5);
  EXPECT_FALSE(edits.lastFilter());
  EXPECT_FALSE(edits.hueSaturationTask);
  EXPECT_FALSE(edits.hueSaturationPending);
  EXPECT_EQ(session.effects().effectsPreviews().sideLimit(), 1536);

  SignalCounter settings(&edits, &AdjustmentEditController::filterSettingsChanged);
  SignalCounter last(&edits, &AdjustmentEditController::lastFilterChanged);
  // Both assignments repeat the starting values, so neither signal may fire. Counts cannot be
  // negative, so a sum of 0 proves it for both.
  edits.setFilterSettings(FilterSettings{});
  edits.setLastFilter(std::nullopt);
  EXPECT_EQ(settings.take() + last.take(), 0);
  FilterSettings blurred;
  // Differs from the default radius of 5, which makes the settings unequal and the assignment a
  // change.
  blurred.radius = 12;
  edits.setFilterSettings(blurred);
  edits.setLastFilter(FilterKind::gaussianBlur);
  // The first assignment goes from no filter to gaussianBlur and notifies; this one repeats it, so
  // the count stays at 1.
  edits.setLastFilter(FilterKind::gaussianBlur);
  EXPECT_EQ(settings.take(), 1);
  EXPECT_EQ(last.take(), 1);
}
