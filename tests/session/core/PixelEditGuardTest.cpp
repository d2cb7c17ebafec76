// Whether a modal pixel edit may start on the active layer, and whether the Image menu's
// adjustments are offered.
#include "session/core/EditorSession.h"

#include "model/adjustments/LayerAdjustment.h"
#include "render/paint/BrushStroke.h"
#include "session/LayerSessionFixture.h"
#include "session/adjustments/AdjustmentEditController.h"
#include "session/adjustments/FilterEdit.h"
#include "session/adjustments/HueSaturationEdit.h"
#include "session/adjustments/LevelsEdit.h"
#include "session/core/BusyStateController.h"
#include "session/import/ImportController.h"
#include "session/layers/LayerSelectionController.h"
#include "session/paint/PaintController.h"
#include "session/selection/SelectionEditController.h"
#include "session/tools/TextDraftController.h"
#include "session/transform/PixelMove.h"

#include <gtest/gtest.h>

#include <functional>

using namespace velmora;
using namespace velmora::test;

namespace {

/// A layer without pixels (neither folder nor adjustment).
ImageLayer emptyLayer(const char* name) {
  // Starts from an ordinary pixel layer, so the missing asset is the one difference from the
  // layers that have pixels.
  ImageLayer layer = pixelLayer(name);
  layer.asset.reset();
  return layer;
}

/// The document's selection becomes `selection`.
void select(EditorSession& session, DocumentSelection selection) {
  // Works on a copy of the session's document and hands it back through setDocument. The session
  // must already have a document, since the optional is dereferenced without a check.
  std::optional<CanvasDocument> document = session.document();
  document->selection = std::move(selection);
  session.setDocument(std::move(document));
}

ImageLayer adjustmentLayer(const char* name) {
  ImageLayer layer = emptyLayer(name);
  // Built on emptyLayer, so this layer has no pixels either. The table's "Empty" and "Adjust" rows
  // therefore differ by the adjustment alone, which turns canAdjustActiveLayer from true to false.
  layer.adjustment = LayerAdjustment{};
  return layer;
}

DocumentSelection rectangleSelection(QRectF rect) {
  DocumentSelection selection;
  // A rectangle of zero width still goes through here, which gives the table a selection that is
  // set but encloses no area.
  selection.path.addRect(rect);
  return selection;
}

// Holds one layer for every kind of target the table selects by name. It starts with the visible
// pixel layer "Photo" active, a state in which all three questions answer true, so a false in a
// row comes from what that row's setter changed.
struct GuardSession : LayerSession {
  GuardSession()
      : LayerSession({pixelLayer("Photo"), folderLayer("Folder"),
                      pixelLayer("Inside", idOf("Folder")), hidden(folderLayer("Hidden folder")),
                      pixelLayer("In hidden", idOf("Hidden folder")), hidden(pixelLayer("Off")),
                      emptyLayer("Empty"), adjustmentLayer("Adjust")}) {
    // Inside the class this name finds the select member inherited from LayerSession, which takes
    // layer names. The free function above, which sets the document's selection, is hidden here
    // but is the one the table's lambdas call with a session.
    select({"Photo"});
  }
};

} // namespace

TEST(PixelEditGuardTest, RefusesEveryStateThatHoldsTheLayerOrTheDocument) {
  struct Case {
    const char* name;
    std::function<void(GuardSession&)> set;
    // The two canEditLayerPixels answers part in just two rows, the layer without pixels and the
    // adjustment layer: passing true admits them, passing false does not.
    bool pixels;     // canEditLayerPixels(false)
    bool admitting;  // canEditLayerPixels(true)
    bool adjustable; // canAdjustActiveLayer
  } cases[] = {
      {"a visible pixel layer alone", [](GuardSession&) {}, true, true, true},
      {"inside a visible folder", [](GuardSession& s) { s.select({"Inside"}); }, true, true, true},
      {"no document", [](GuardSession& s) { s.session.setDocument(std::nullopt); }, false, false,
       false},
      {"no active layer", [](GuardSession& s) { s.select({}); }, false, false, false},
      {"two layers selected",
       [](GuardSession& s) {
         // Both layers are accepted when selected alone, so the refusal comes from there being
         // two.
         s.select({"Photo", "Inside"});
       },
       false, false, false},
      {"a folder", [](GuardSession& s) { s.select({"Folder"}); }, false, false, false},
      {"a hidden layer", [](GuardSession& s) { s.select({"Off"}); }, false, false, false},
      {"inside a hidden folder", [](GuardSession& s) { s.select({"In hidden"}); }, false, false,
       false},
      {"the mask selected",
       [](GuardSession& s) { s.session.layerSelection().setMaskSelected(true); }, false, false,
       false},
      {"a layer without pixels", [](GuardSession& s) { s.select({"Empty"}); }, false, true, true},
      {"an adjustment layer", [](GuardSession& s) { s.select({"Adjust"}); }, false, true, false},
      {"a Levels edit open",
       [](GuardSession& s) {
         s.session.adjustmentEdits().setLevels(std::make_shared<LevelsEdit>());
       },
       false, false, false},
      {"a filter edit open",
       [](GuardSession& s) {
         s.session.adjustmentEdits().setFilterEdit(std::make_shared<FilterEdit>());
       },
       false, false, false},
      {"a Hue/Saturation edit open (not looked at)",
       [](GuardSession& s) {
         // Unlike the Levels and filter rows, all three answers stay true, so code that must not
         // run during this edit cannot rely on them.
         s.session.adjustmentEdits().setHueSaturation(std::make_shared<HueSaturationEdit>());
       },
       true, true, true},
      {"a text draft", [](GuardSession& s) { s.session.textDrafts().setTextDraft(TextDraft{}); },
       false, false, false},
      {"project busy", [](GuardSession& s) { s.session.busyState().setProjectBusy(true); }, false,
       false, false},
      {"importing", [](GuardSession& s) { s.session.imports().setImporting(true); }, false, false,
       false},
      {"a brush stroke",
       [](GuardSession& s) { s.session.paint().brushStroke = std::make_shared<BrushStroke>(); },
       false, false, false},
      {"a pixel move",
       [](GuardSession& s) {
         // The empty DocumentSelection goes to the move, not to the document, so this row does not
         // repeat the empty selection row below.
         s.session.selectionEdits().setPixelMove(std::make_shared<PixelMove>(
             std::make_shared<BrushStroke>(), DocumentSelection{}, false));
       },
       false, false, false},
      {"renaming",
       [](GuardSession& s) { s.session.layerSelection().setRenamingLayerID(idOf("Photo")); }, false,
       false, false},
      {"new canvas sheet", [](GuardSession& s) { s.session.imports().setShowsNewDocument(true); },
       false, false, false},
      {"importer", [](GuardSession& s) { s.session.imports().setShowsImporter(true); }, false,
       false, false},
      {"a selection",
       [](GuardSession& s) {
         // A selection that encloses an area leaves every answer as it was without one.
         select(s.session, rectangleSelection({10, 10, 50, 50}));
       },
       true, true, true},
      {"an empty selection", [](GuardSession& s) { select(s.session, DocumentSelection{}); }, false,
       false, false},
      {"a selection without width",
       [](GuardSession& s) {
         // The path has a rectangle in it but zero width, and is refused like the selection with
         // no path at all. Having no selection set, as in the first row, is accepted.
         select(s.session, rectangleSelection({10, 10, 0, 50}));
       },
       false, false, false},
  };
  for (const Case& c : cases) {
    // A new session for each row keeps open edits, busy flags and drafts from leaking into the
    // next, since no row undoes its change.
    GuardSession s;
    c.set(s);
    // These are EXPECT checks, so one wrong answer still lets the other two and the remaining rows
    // report.
    EXPECT_EQ(s.session.canEditLayerPixels(false), c.pixels) << c.name;
    EXPECT_EQ(s.session.canEditLayerPixels(true), c.admitting) << c.name;
    EXPECT_EQ(s.session.canAdjustActiveLayer(), c.adjustable) << c.name;
  }
}
