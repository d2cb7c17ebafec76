// Invert and the selections loaded from a layer's pixels or its mask, through the session.
#include "model/layers/MaskAssets.h"
#include "model/selection/DocumentSelection.h"
#include "session/LayerSessionFixture.h"
#include "session/core/BusyStateController.h"
#include "session/layers/LayerSelectionController.h"
#include "session/paint/PaintController.h"
#include "session/selection/PixelInvertController.h"
#include "session/selection/SelectionController.h"
#include "session/tools/ToolSettingsController.h"
#include "support/EventLoopWait.h"
#include "support/SelectionPaths.h"

#include <gtest/gtest.h>

using namespace velmora;
using namespace velmora::test;

namespace {

/// A 20 × 10 layer "A" at (0, 0) on a 40 × 40 canvas: its left half
/// opaque red, its right half transparent.
struct PixelsSession : LayerSession {
  PixelsSession() : LayerSession({pixelLayer("A", std::nullopt, 0, 0, 20, 10)}, 40, 40) {
    QImage pixels(20, 10, QImage::Format_RGBA8888_Premultiplied);
    // A new QImage holds undefined pixels, so the right half has to be cleared to transparent
    // explicitly.
    pixels.fill(0);
    for (int y = 0; y < 10; ++y)
      for (int x = 0; x < 10; ++x)
        pixels.setPixelColor(x, y, Qt::red);
    CanvasDocument document = *session.document();
    document.layers.edit(0).asset = ImportedImage{PixelImage(pixels), PixelImage(pixels),
                                                  QStringLiteral("A"), nullptr, std::nullopt};
    session.setDocument(document);
    select({"A"});
  }
  // Edits a copy of the document and sets it back directly, past the commands. This leaves no undo
  // step, so arranging a layer does not disturb the step names a test compares.
  void setLayer(const std::function<void(ImageLayer&)>& change) {
    CanvasDocument document = *session.document();
    change(document.layers.edit(0));
    session.setDocument(document);
  }
  // Hard edges and no feather keep the affected pixels exact. The call records a "Select" step,
  // which shows up in the expected undo names.
  void selectRect(double x, double y, double w, double h) {
    session.selection().commitSelection(DocumentSelection{rectPath(x, y, w, h), false, 0},
                                        "Select");
  }
  // Waits for a running command to end; true at once if none is running, so it does not prove that
  // a command started.
  bool settle() {
    return waitUntil([this] { return !session.busyState().isProjectBusy(); });
  }
  const std::optional<DocumentSelection>& current() const { return session.document()->selection; }
  QImage pixels() const { return layer("A").asset->image.image(); }
  // Only usable while the layer has a mask.
  QImage maskPixels() const { return layer("A").mask->asset.image.image(); }
};

} // namespace

TEST(SelectedPixelsCommandsTest, InvertTakesTheSelectionOrEverythingAsOneStep) {
  PixelsSession s;
  // Covers half of the ten red columns, leaving columns 5 to 9 as red pixels that must stay as
  // they are.
  s.selectRect(0, 0, 5, 10);
  ASSERT_TRUE(s.session.pixelInvert().canInvert());
  s.session.pixelInvert().invert();
  EXPECT_TRUE(s.session.busyState().isProjectBusy());
  ASSERT_TRUE(s.settle());
  EXPECT_EQ(s.undoNames(), "Select, Invert");
  // Inverting turns red (255, 0, 0) into cyan (0, 255, 255). Alpha is left out of the inversion,
  // so the transparent half stays transparent.
  EXPECT_EQ(s.pixels().pixelColor(2, 2), QColor(Qt::cyan));
  EXPECT_EQ(s.pixels().pixelColor(7, 2), QColor(Qt::red));
  EXPECT_EQ(qAlpha(s.pixels().pixel(15, 2)), 0);

  // Without a selection the whole layer is inverted: column 2 goes from cyan back to red and
  // column 7 turns cyan for the first time.
  s.session.selection().deselect();
  s.session.pixelInvert().invert();
  ASSERT_TRUE(s.settle());
  EXPECT_EQ(s.pixels().pixelColor(2, 2), QColor(Qt::red));
  EXPECT_EQ(s.pixels().pixelColor(7, 2), QColor(Qt::cyan));
  s.undo();
  EXPECT_EQ(s.pixels().pixelColor(7, 2), QColor(Qt::red));
}

TEST(SelectedPixelsCommandsTest, InvertIsRefusedWhereTheCommandMayNotRun) {
  struct Case {
    const char* name;
    std::function<void(PixelsSession&)> setUp;
  };
  const Case cases[] = {
      {"empty selection",
       [](PixelsSession& s) {
         // An empty selection is not the same as none: without a selection everything is inverted,
         // with an empty one the command is refused.
         s.session.selection().commitSelection(DocumentSelection{}, "Select");
       }},
      {"hidden layer",
       [](PixelsSession& s) { s.setLayer([](ImageLayer& l) { l.isVisible = false; }); }},
      {"two layers selected",
       [](PixelsSession& s) {
         CanvasDocument document = *s.session.document();
         document.layers.append(pixelLayer("B"));
         s.session.setDocument(document);
         s.select({"A", "B"});
       }},
      {"disabled mask",
       [](PixelsSession& s) {
         s.setLayer([](ImageLayer& l) {
           l.mask = solidLayerMask(true);
           l.mask->isEnabled = false;
         });
         // The mask becomes the target, so it is its switched-off state that refuses the command,
         // not the layer's pixels.
         s.session.layerSelection().setMaskSelected(true);
       }},
      {"busy project", [](PixelsSession& s) { s.session.busyState().setProjectBusy(true); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PixelsSession s;
    c.setUp(s);
    // Taken after the set-up, since a case may record a step of its own, as the empty selection
    // does.
    const std::string before = s.undoNames();
    EXPECT_FALSE(s.session.pixelInvert().canInvert());
    // Called although `canInvert` says no, because the command has to refuse by itself and not
    // rely on callers asking first.
    s.session.pixelInvert().invert();
    EXPECT_EQ(s.undoNames(), before);
  }
}

TEST(SelectedPixelsCommandsTest, AOnePixelMaskSpreadsOnlyWhenASelectionLimitsTheInversion) {
  for (const bool selected : {false, true}) {
    SCOPED_TRACE(selected);
    PixelsSession s;
    // A solid mask is a single white pixel standing for the whole layer.
    s.setLayer([](ImageLayer& l) { l.mask = solidLayerMask(true); });
    s.session.layerSelection().setMaskSelected(true);
    if (selected)
      s.selectRect(0, 0, 5, 10);
    EXPECT_EQ(s.session.pixelInvert().title(), "Invert Mask");
    s.session.pixelInvert().invert();
    ASSERT_TRUE(s.settle());
    EXPECT_EQ(s.undoNames(), selected ? "Select, Invert Mask" : "Invert Mask");
    const QImage mask = s.maskPixels();
    // One pixel is enough while the whole mask changes alike, so it just turns from 255 to 0 and
    // keeps its size.
    if (!selected) {
      EXPECT_EQ(mask.size(), QSize(1, 1));
      EXPECT_EQ(qGray(mask.pixel(0, 0)), 0);
      continue;
    }
    // With a selection the mask needs different values in different places, so it grows to the
    // layer's 20 × 10. Columns 0 to 4 are inverted to 0 and the rest, such as column 12, keeps
    // 255.
    ASSERT_EQ(mask.size(), QSize(20, 10));
    EXPECT_EQ(qGray(mask.pixel(2, 2)), 0);
    EXPECT_EQ(qGray(mask.pixel(12, 2)), 255);
  }
}

TEST(SelectedPixelsCommandsTest, ALayerChangedWhileInvertingIsLeftAlone) {
  PixelsSession s;
  s.session.pixelInvert().invert();
  // The project is busy, so only a change from outside the commands can
  // come in between: a new asset, as a file reload would bring.
  s.setLayer([](ImageLayer& l) { l.asset = testAsset(20, 10, "A"); });
  ASSERT_TRUE(s.settle());
  EXPECT_EQ(s.undoNames(), "");
  // Column 15 was transparent in the old picture, and an inverted red would be cyan. Red here
  // means the new asset is in place and untouched by the late result.
  EXPECT_EQ(s.pixels().pixelColor(15, 2), QColor(Qt::red));
}

TEST(SelectedPixelsCommandsTest, LoadingALayerOrMaskSelectsItsOutlineAsPlaced) {
  struct Case {
    const char* name;
    bool mask;
    LayerTransform placement;
    SelectionMode mode;
    QRectF bounds; // empty: nothing loaded
    const char* steps;
  };
  // The rotated layer turns about its centre (20, 15): its opaque half, 10 to 20 across before the
  // turn, ends up above the centre at x 15 to 25 and y 5 to 15. The scaled one doubles to 40 × 20,
  // so its opaque half is (0, 20, 20, 20); joined with the earlier selection at x 20 to 30 it
  // becomes 30 wide.
  const Case cases[] = {
      {"opaque half", false, placement(0, 0, 20, 10), SelectionMode::replace, QRectF(0, 0, 10, 10),
       "Select, Load Layer Selection"},
      {"rotated layer", false, placement(10, 10, 20, 10, 90), SelectionMode::replace,
       QRectF(15, 5, 10, 10), "Select, Load Layer Selection"},
      {"scaled and added", false, placement(0, 20, 40, 20), SelectionMode::add,
       QRectF(0, 20, 30, 20), "Select, Load Layer Selection"},
      {"dark mask areas", true, placement(0, 0, 20, 10), SelectionMode::replace,
       QRectF(10, 0, 10, 10), "Select, Load Mask Selection"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PixelsSession s;
    s.setLayer([&](ImageLayer& l) {
      l.transform = c.placement;
      // White on the left and black on the right, the reverse of where the layer is opaque. A mask
      // load that read the layer's pixels, or the white areas, would give x 0 to 10 instead of 10
      // to 20.
      QImage grey(20, 10, QImage::Format_Grayscale8);
      grey.fill(255);
      for (int y = 0; y < 10; ++y)
        for (int x = 10; x < 20; ++x)
          grey.scanLine(y)[x] = 0;
      l.mask = LayerMask{makeMaskAsset(grey), false, std::nullopt, true};
      l.isVisible = false; // neither looks at visibility nor at the mask's switch
    });
    // Lies outside the expected box of the replacing cases, so it shows if it was kept by mistake,
    // and gives the adding case something to join.
    s.selectRect(20, 20, 10, 20);
    if (c.mask)
      s.session.selection().loadMaskSelection(idOf("A"), c.mode);
    else
      s.session.selection().loadLayerSelection(idOf("A"), c.mode);
    ASSERT_TRUE(s.settle());
    EXPECT_EQ(s.undoNames(), c.steps);
    ASSERT_TRUE(s.current());
    const QRectF bounds = s.current()->path.boundingRect();
    // Compared with a tolerance because placing a rotated or scaled outline can leave tiny
    // rounding errors.
    EXPECT_NEAR(bounds.left(), c.bounds.left(), 1e-6);
    EXPECT_NEAR(bounds.top(), c.bounds.top(), 1e-6);
    EXPECT_NEAR(bounds.right(), c.bounds.right(), 1e-6);
    EXPECT_NEAR(bounds.bottom(), c.bounds.bottom(), 1e-6);
  }
}

TEST(SelectedPixelsCommandsTest, LoadsThatFindNothingBeep) {
  int beeps = 0;
  PixelsSession s;
  // Swaps the sound for a counter, so the tests can tell a silent refusal from an audible one.
  s.session.selection().beep = [&beeps] { ++beeps; };
  // A fully white mask has no dark area; a transparent layer no opaque pixel.
  s.setLayer([](ImageLayer& l) {
    l.mask = solidLayerMask(true);
    QImage clear(20, 10, QImage::Format_RGBA8888_Premultiplied);
    // Alpha 100 of 255 is still faintly visible, yet too little to count as opaque for the load.
    clear.fill(QColor(255, 0, 0, 100));
    l.asset = ImportedImage{PixelImage(clear), PixelImage(clear), "A", nullptr, std::nullopt};
  });
  // Each load is settled before the next one starts, so the second does not meet a project that is
  // still busy.
  s.session.selection().loadMaskSelection(idOf("A"), SelectionMode::replace);
  ASSERT_TRUE(s.settle());
  s.session.selection().loadLayerSelection(idOf("A"), SelectionMode::replace);
  ASSERT_TRUE(s.settle());
  EXPECT_EQ(beeps, 2);
  // Refusals: the layer load beeps, the mask load is silent.
  s.session.selection().loadLayerSelection(QUuid::createUuid(), SelectionMode::replace);
  s.session.selection().loadMaskSelection(QUuid::createUuid(), SelectionMode::replace);
  // No wait is needed, as an unknown id is refused within the call. Only the layer load adds to
  // the two earlier beeps, giving 3.
  EXPECT_EQ(beeps, 3);
  EXPECT_EQ(s.undoNames(), "");
  EXPECT_FALSE(s.current());
}
