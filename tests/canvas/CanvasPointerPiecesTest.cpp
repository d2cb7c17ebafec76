// The move tool's choice of layer and the autoscroll's speed, as the canvas's pointer road uses
// them.
#include "canvas/AutoscrollVelocity.h"
#include "canvas/LayerAutoSelect.h"

#include "model/document/CanvasDocument.h"
#include "session/core/BusyStateController.h"
#include "session/core/EditorSession.h"
#include "session/layers/LayerSelectionController.h"
#include "session/tools/ToolSettingsController.h"
#include "support/LayerFixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace velmora;
using namespace velmora::test;

namespace {

/// Bottom to top: A (0, 0, 100 × 100), B (50, 50, 100 × 100), a hidden folder
/// holding C (0, 0, 200 × 200), and D, 100 × 100 at (300, 0) turned by 45°.
CanvasDocument layeredDocument() {
  CanvasDocument document;
  document.id = QUuid::createUuid();
  document.width = 500;
  document.height = 400;
  // C covers A and B entirely and lies above them, so it would win most of the points below if the
  // folder's hidden state did not reach its members.
  ImageLayer hidden = folderLayer("F");
  hidden.isVisible = false;
  ImageLayer turned = pixelLayer("D", std::nullopt, 300, 0, 100, 100);
  // The corners now lie about 70.7 from the centre (350, 50), the top one near (350, -20.7). That
  // puts (350, -15) inside D although it is above the unturned square, and (305, 5) outside
  // although it is within that square.
  turned.transform.rotation = 45;
  document.layers = {pixelLayer("A", std::nullopt, 0, 0, 100, 100),
                     pixelLayer("B", std::nullopt, 50, 50, 100, 100), hidden,
                     pixelLayer("C", idOf("F"), 0, 0, 200, 200), turned};
  return document;
}

} // namespace

TEST(LayerAutoSelectTest, ChoosesTheTargetsTheActiveLayerOrTheLayerUnderThePointer) {
  struct Case {
    const char* name;
    bool autoSelect;
    std::initializer_list<const char*> selected;
    const char* active;
    // Stands for Ctrl held at the press. In the cases it picks by pointer when auto-select is off
    // and suppresses the pick when it is on, unless Shift is held too.
    bool command;
    bool shift;
    QPointF point;
    /// The layer acted on and whether it is selected first; null for none.
    const char* target;
    // True in the cases exactly where the target is not yet among the selected layers.
    bool selects;
  };
  // The active layer keeps the press inside its own area unless a layer above it is hit: at (75,
  // 75) B wins over an active A, but an active B does not yield to A. With several layers selected
  // their common frame counts, so (20, 20) keeps B active although only A lies there.
  const Case cases[] = {
      {"auto: a layer above the active one, inside it",
       true,
       {"A"},
       "A",
       false,
       false,
       {75, 75},
       "B",
       true},
      {"auto: the active layer where it is topmost",
       true,
       {"A"},
       "A",
       false,
       false,
       {25, 25},
       "A",
       false},
      {"auto: inside the active layer, only layers below",
       true,
       {"B"},
       "B",
       false,
       false,
       {75, 75},
       "B",
       false},
      {"auto: outside the active layer, the layer there",
       true,
       {"B"},
       "B",
       false,
       false,
       {25, 25},
       "A",
       true},
      {"auto: where no layer lies, the active layer",
       true,
       {"A"},
       "A",
       false,
       false,
       {450, 350},
       "A",
       false},
      {"off: the active layer wherever", false, {"A"}, "A", false, false, {120, 120}, "A", false},
      {"off with Ctrl: the layer under the pointer",
       false,
       {"A"},
       "A",
       true,
       false,
       {120, 120},
       "B",
       true},
      {"auto with Ctrl: no pick for this press",
       true,
       {"A"},
       "A",
       true,
       false,
       {120, 120},
       "A",
       false},
      {"auto with Shift-Ctrl: the layer under the pointer",
       true,
       {"A"},
       "A",
       true,
       true,
       {120, 120},
       "B",
       true},
      {"a hidden folder's layer is never hit",
       true,
       {"A"},
       "A",
       false,
       false,
       {180, 180},
       "A",
       false},
      {"a turned layer's own corner is hit", true, {"A"}, "A", false, false, {350, -15}, "D", true},
      {"outside a turned layer's corner nothing is hit",
       true,
       {"A"},
       "A",
       false,
       false,
       {305, 5},
       "A",
       false},
      {"several selected: inside their frame, the targets",
       true,
       {"A", "B"},
       "B",
       false,
       false,
       {20, 20},
       "B",
       false},
      {"several selected: outside, the layer there",
       true,
       {"A", "B"},
       "B",
       false,
       false,
       {350, 50},
       "D",
       true},
      {"several selected, auto off: the targets",
       false,
       {"A", "B"},
       "B",
       false,
       false,
       {350, 50},
       "B",
       false},
      {"no active layer and nothing under the pointer",
       true,
       {},
       nullptr,
       false,
       false,
       {450, 350},
       nullptr,
       false},
      {"no active layer: the layer under the pointer",
       true,
       {},
       nullptr,
       false,
       false,
       {25, 25},
       "A",
       true},
  };
  // A new session for each case keeps the selection and the tool setting of one case out of the
  // next.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EditorSession session;
    session.setDocument(layeredDocument());
    session.toolSettings().setTransformAutoSelect(c.autoSelect);
    QSet<QUuid> selected;
    for (const char* name : c.selected)
      selected.insert(idOf(name));
    // The active layer is passed apart from the set. The explicit optional gives both branches of
    // the conditional one type, which QUuid and std::nullopt lack.
    session.layerSelection().selectLayers(selected, c.active ? std::optional<QUuid>(idOf(c.active))
                                                             : std::nullopt);
    const std::optional<AutoSelectTarget> target =
        autoSelectTarget(session, c.command, c.shift, c.point);
    // Leaves before the checks below, which would build an id from a null name and read an empty
    // optional.
    if (!c.target) {
      EXPECT_FALSE(target);
      continue;
    }
    // Must be an ASSERT because the next lines dereference the optional. A failure ends the whole
    // test, so later cases do not run.
    ASSERT_TRUE(target);
    EXPECT_EQ(target->layerID, idOf(c.target));
    EXPECT_EQ(target->selects, c.selects);
  }
}

// The same press is tried three times. The last one succeeds with nothing selected, which shows
// that the second was refused for the busy state and not for the empty selection.
TEST(LayerAutoSelectTest, NothingWithoutADocumentOrWhileEditingIsBlocked) {
  EditorSession session;
  session.toolSettings().setTransformAutoSelect(true);
  EXPECT_FALSE(autoSelectTarget(session, false, false, {25, 25}));
  session.setDocument(layeredDocument());
  session.busyState().setProjectBusy(true);
  EXPECT_FALSE(autoSelectTarget(session, false, false, {25, 25}));
  session.busyState().setProjectBusy(false);
  EXPECT_TRUE(autoSelectTarget(session, false, false, {25, 25}));
}

// The expected speeds follow 2 + 0.4 × depth, where depth counts from a border 12 inside the
// visible edge. At x = -20 the depth is 32 and the speed 14.8; at -83 the depth is 95 and the
// speed exactly 40. On the border itself the speed is 0, not 2, so it starts with a jump.
TEST(AutoscrollVelocityTest, GrowsThroughTheEdgeBandsUpToForty) {
  const QRectF visible(0, 0, 600, 400);
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    const char* name;
    QPointF point;
    // Positive beyond the left and top edges, negative beyond the right and bottom ones.
    QPointF velocity;
  };
  const Case cases[] = {
      {"well inside", {300, 200}, {0, 0}},
      {"on the band's inner border", {12, 200}, {0, 0}},
      {"a point into the left band", {11, 200}, {2.4, 0}},
      {"20 beyond the left edge: 32 into the band", {-20, 200}, {14.8, 0}},
      {"95 into the band reaches the cap", {-83, 200}, {40, 0}},
      {"far beyond stays at the cap", {-500, 200}, {40, 0}},
      {"20 beyond the right edge", {620, 200}, {-14.8, 0}},
      {"20 beyond the top", {300, -20}, {0, 14.8}},
      {"20 beyond the bottom", {300, 420}, {0, -14.8}},
      {"a corner scrolls both ways", {-20, 420}, {14.8, -14.8}},
      {"a point that is not a number", {nan, nan}, {0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QPointF velocity = autoscrollVelocity(visible, c.point);
    // The tolerance absorbs the rounding of decimal fractions such as 0.4. A velocity that is not
    // a number would still fail, since no comparison with it holds.
    EXPECT_NEAR(velocity.x(), c.velocity.x(), 1e-9);
    EXPECT_NEAR(velocity.y(), c.velocity.y(), 1e-9);
  }
}
