/*
 * Checks what undo and redo do to the session around the document: the active layer and selection,
 * the mask view, the viewport, the crop rectangle and a gradient being placed. Every test starts
 * from an Undoable session and makes its steps with editDocument or with beginEdit, a change and
 * endEdit. Undo and redo then run through the session's undo controller, which adds rules of its
 * own on top of the history. It cancels a pending gradient before it touches any step, and it
 * refuses to step while a group or one of several modal states is open.
 */
#include "session/adjustments/AdjustmentEditController.h"
#include "session/core/BusyStateController.h"
#include "session/core/EditorSession.h"
#include "session/history/UndoController.h"
#include "session/import/ImportController.h"
#include "session/layers/LayerSelectionController.h"
#include "session/paint/PaintController.h"
#include "session/selection/SelectionEditController.h"
#include "session/tools/TextDraftController.h"
#include "session/transform/TransformController.h"
#include "session/view/ViewportController.h"

#include "render/paint/BrushStroke.h"
#include "session/PixelFixtures.h"
#include "session/SignalCounter.h"
#include "session/adjustments/LevelsEdit.h"
#include "session/paint/GradientController.h"
#include "session/paint/GradientEdit.h"
#include "session/transform/WarpStroke.h"

#include <gtest/gtest.h>

using namespace velmora;
using namespace velmora::testing;

namespace {

// A session with two blank layers on a 100 × 100 canvas. The view is set to a zoom of 3 that does
// not follow the fit, so a refit caused by undo shows up in both values.
struct Undoable {
  EditorSession session;
  QUuid background, layer;

  Undoable() {
    session.setDocument(documentOf(
        {makeBlankLayer("Background", 100, 100), makeBlankLayer("Layer 1", 100, 100)}, 100, 100));
    background = session.document()->layers[0].id;
    layer = session.document()->layers[1].id;
    CanvasViewport viewport;
    viewport.viewSize = {1096, 796};
    viewport.zoom = 3;
    viewport.followsFit = false;
    // Set after the document, so that the zoom of 3 stands whatever setDocument did to the view.
    session.viewport().setViewport(viewport);
  }

  void rename(const QString& name) {
    // Renames the layer at index 1, the upper entry named "Layer 1", as one complete step for each
    // call.
    session.editDocument("Rename Layer", [&](CanvasDocument& d) { d.layers.edit(1).name = name; });
  }
};

} // namespace

TEST(SessionUndoTest, UndoRestoresTheActiveLayerAloneAndRedoReapplies) {
  Undoable u;
  EditorSession& session = u.session;
  // The step begins with the background active and ends with the other layer active, so undo and
  // redo have different layers to restore.
  session.layerSelection().setActiveLayerID(u.background);
  session.beginEdit("Rename Layer");
  session.layerSelection().setActiveLayerID(u.layer);
  session.modifyDocument([](CanvasDocument& d) { d.layers.edit(1).name = "Renamed"; });
  session.endEdit();
  // This selection is made after the step closed and belongs to neither side of it. Undo must
  // reduce it to the restored active layer alone.
  session.layerSelection().setSelectedLayerIDs({u.background, u.layer});

  EXPECT_TRUE(session.undoRedo().canUndo());
  EXPECT_FALSE(session.undoRedo().canRedo());
  session.undoRedo().undo();
  EXPECT_EQ(session.document()->layers[1].name, "Layer 1");
  EXPECT_EQ(session.layerSelection().activeLayerID(), u.background);
  EXPECT_EQ(session.layerSelection().selectedLayerIDs(), QSet<QUuid>{u.background});

  EXPECT_TRUE(session.undoRedo().canRedo());
  session.undoRedo().redo();
  EXPECT_EQ(session.document()->layers[1].name, "Renamed");
  EXPECT_EQ(session.layerSelection().activeLayerID(), u.layer);
  EXPECT_FALSE(session.undoRedo().canRedo());
}

// The active layer is the same before and after the step, so there is no change of active layer to
// trigger the collapse; undo has to reset the selection regardless.
TEST(SessionUndoTest, SameActiveLayerStillCollapsesTheSelection) {
  Undoable u;
  EditorSession& session = u.session;
  session.layerSelection().setActiveLayerID(u.layer);
  u.rename("Renamed");
  session.layerSelection().setSelectedLayerIDs({u.background, u.layer});
  session.undoRedo().undo();
  EXPECT_EQ(session.layerSelection().selectedLayerIDs(), QSet<QUuid>{u.layer});
}

TEST(SessionUndoTest, MaskSelectionSurvivesOnlyOnTheSameLayerWithAMask) {
  struct Case {
    const char* name;
    bool maskBefore;        // the layer had a mask before the step
    bool activeChangesBack; // undo restores another active layer
    bool expectedMaskSelected;
  } cases[] = {
      {"restored layer keeps its mask", true, false, true},
      {"restored layer has no mask", false, false, false},
      {"active layer changes", true, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Undoable u;
    EditorSession& session = u.session;
    const LayerMask mask{eightBitAsset(4, 4, Qt::white), true, std::nullopt, true};
    // A separate step ahead of the one being undone, so undoing "Mask" leaves the layer with this
    // earlier mask.
    if (c.maskBefore)
      session.editDocument("Add Mask", [&](CanvasDocument& d) { d.layers.edit(1).mask = mask; });
    // The layer active when the step begins is the one undo restores. With the background here,
    // undo moves to another layer, and the mask selection must not carry over.
    session.layerSelection().setActiveLayerID(c.activeChangesBack ? u.background : u.layer);
    session.beginEdit("Mask");
    session.layerSelection().setActiveLayerID(u.layer);
    session.modifyDocument([&](CanvasDocument& d) {
      // A freshly made asset, so replacing an existing mask is meant to count as a change and give
      // undo a step to revert.
      d.layers.edit(1).mask = LayerMask{eightBitAsset(4, 4, Qt::white), true, std::nullopt, true};
    });
    session.endEdit();
    session.layerSelection().setMaskSelected(true);
    session.layerSelection().setViewsMaskAlone(true);

    session.undoRedo().undo();
    EXPECT_EQ(session.layerSelection().isMaskSelected(), c.expectedMaskSelected);
    // Viewing the mask alone goes together with the mask selection: both survive or both are
    // cleared.
    EXPECT_EQ(session.layerSelection().viewsMaskAlone(), c.expectedMaskSelected);
  }
}

TEST(SessionUndoTest, RefitsOnlyWhenTheDocumentOrItsSizeChanges) {
  Undoable u;
  EditorSession& session = u.session;
  // Counts viewport signals. The renames must cause none, while the size change must lead to
  // exactly one.
  SignalCounter viewports(&session.viewport(), &ViewportController::viewportChanged);

  u.rename("Renamed");
  session.undoRedo().undo();
  EXPECT_EQ(session.viewport().viewport().zoom, 3) << "same id and size: no refit";
  EXPECT_EQ(viewports.take(), 0);

  const CanvasDocument resized = [&] {
    CanvasDocument d = *session.document();
    d.width = 200;
    return d;
  }();
  // Replaces the whole document value but keeps its ID, so the width alone, 200 against 100, is
  // what makes undo refit.
  session.editDocument("Canvas Size", [&](CanvasDocument& d) { d = resized; });
  session.undoRedo().undo();
  EXPECT_EQ(viewports.take(), 1);
  // A 100 × 100 canvas would fit the 1096 × 796 view at a much larger zoom; the refit stops at 1.
  EXPECT_DOUBLE_EQ(session.viewport().viewport().zoom, 1) << "fit without enlarging";
  EXPECT_TRUE(session.viewport().viewport().followsFit);
  EXPECT_FALSE(session.viewport().viewport().fitEnlarges);
}

TEST(SessionUndoTest, UndoClearsTheCropRectangle) {
  Undoable u;
  u.rename("Renamed");
  // Set outside any edit, so it is not part of the step; undo clears it all the same.
  u.session.transform().setCropRect(QRectF(1, 2, 3, 4));
  u.session.undoRedo().undo();
  EXPECT_FALSE(u.session.transform().cropRect());
}

// A gradient being placed comes before the history: one undo call cancels it and leaves the
// recorded steps for the next call.
TEST(SessionUndoTest, UndoCancelsAGradientPlacementFirst) {
  Undoable u;
  EditorSession& session = u.session;
  session.gradient().setGradientEdit(std::make_shared<GradientEdit>());
  EXPECT_TRUE(session.undoRedo().canUndo()) << "nothing to undo, but a gradient to cancel";
  const int revision = session.viewport().brushRevision();
  session.undoRedo().undo();
  EXPECT_FALSE(session.gradient().gradientEdit());
  // The revision goes up by exactly one when the gradient is cancelled.
  EXPECT_EQ(session.viewport().brushRevision(), revision + 1);
  EXPECT_FALSE(session.undoRedo().canUndo());

  // While the project is busy Undo is disabled, yet still cancels the gradient.
  u.rename("Renamed");
  session.gradient().setGradientEdit(std::make_shared<GradientEdit>());
  session.busyState().setProjectBusy(true);
  EXPECT_FALSE(session.undoRedo().canUndo());
  // This call is used up by the gradient, so the rename stays. Once the project is no longer busy,
  // a second call reverts it.
  session.undoRedo().undo();
  EXPECT_FALSE(session.gradient().gradientEdit());
  EXPECT_EQ(session.document()->layers[1].name, "Renamed");
  session.busyState().setProjectBusy(false);
  session.undoRedo().undo();
  EXPECT_EQ(session.document()->layers[1].name, "Layer 1");
}

TEST(SessionUndoTest, OpenGroupBlocksUndoAndRedo) {
  Undoable u;
  EditorSession& session = u.session;
  u.rename("A");
  u.rename("B");
  // Leaves one step on each side, so the refusals below come from the open group and not from
  // empty stacks.
  session.undoRedo().undo();
  session.beginEdit("Layer Opacity");
  EXPECT_FALSE(session.undoRedo().canUndo());
  EXPECT_FALSE(session.undoRedo().canRedo());
  // The direct call is refused as well, not just reported as unavailable.
  session.undoRedo().redo();
  EXPECT_EQ(session.document()->layers[1].name, "A");
  session.gradient().setGradientEdit(std::make_shared<GradientEdit>());
  EXPECT_TRUE(session.undoRedo().canUndo()) << "cancels the gradient, also inside a group";
  session.endEdit();
}

// Sets one modal state for each case, with a step available in both directions, and expects undo
// and redo to be both disabled and without effect when called anyway.
TEST(SessionUndoTest, ModalStatesDisableUndoAndRedo) {
  struct Case {
    const char* name;
    std::function<void(EditorSession&)> block;
  } cases[] = {
      {"free transform", [](EditorSession& s) { s.transform().setTransformEdit(TransformEdit{}); }},
      {"levels",
       [](EditorSession& s) { s.adjustmentEdits().setLevels(std::make_shared<LevelsEdit>()); }},
      {"text draft", [](EditorSession& s) { s.textDrafts().setTextDraft(TextDraft{}); }},
      {"brush stroke",
       [](EditorSession& s) { s.paint().brushStroke = std::make_shared<BrushStroke>(); }},
      {"warp stroke",
       [](EditorSession& s) { s.paint().warpStroke = std::make_shared<WarpStroke>(); }},
      {"import", [](EditorSession& s) { s.imports().setImporting(true); }},
      {"project operation", [](EditorSession& s) { s.busyState().setProjectBusy(true); }},
      {"import error", [](EditorSession& s) { s.imports().setImportError(QString("Broken")); }},
      {"new canvas", [](EditorSession& s) { s.imports().setShowsNewDocument(true); }},
      {"file importer", [](EditorSession& s) { s.imports().setShowsImporter(true); }},
      {"conversion sheet", [](EditorSession& s) { s.imports().setShowsConversionSheet(true); }},
      {"selection amount",
       [](EditorSession& s) {
         s.selectionEdits().setSelectionAmountOperation(
             SelectionEditController::SelectionAmountOperation::expand);
       }},
      {"rename",
       [](EditorSession& s) { s.layerSelection().setRenamingLayerID(QUuid::createUuid()); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Undoable u;
    u.rename("A");
    u.rename("B");
    // The name is now "A", with "B" left to redo. An undo that slipped through would give "Layer
    // 1".
    u.session.undoRedo().undo();
    c.block(u.session);
    EXPECT_FALSE(u.session.undoRedo().canUndo());
    EXPECT_FALSE(u.session.undoRedo().canRedo());
    u.session.undoRedo().undo();
    u.session.undoRedo().redo();
    EXPECT_EQ(u.session.document()->layers[1].name, "A");
  }

  // An adjustment re-edit or a crop rectangle does not block stepping.
  Undoable u;
  u.rename("A");
  // An ID that matches no layer will do, since the test is about the state being set and not about
  // the layer.
  u.session.adjustmentEdits().setAdjustmentEditingID(QUuid::createUuid());
  u.session.transform().setCropRect(QRectF(0, 0, 1, 1));
  EXPECT_TRUE(u.session.undoRedo().canUndo());
}

TEST(SessionUndoTest, UndoBringingBackADocumentFitsIt) {
  // A step that removed the document: undo brings it back and fits it.
  Undoable u;
  EditorSession& session = u.session;
  session.beginEdit("Close");
  // Removing the document inside the group makes the removal itself a step that undo can revert.
  session.setDocument(std::nullopt);
  session.endEdit();
  session.undoRedo().undo();
  ASSERT_TRUE(session.document());
  // The set-up had switched followsFit off, so a true value here means the view was fitted again.
  EXPECT_TRUE(session.viewport().viewport().followsFit);
}
