// The Levels edit through the session: opening, previews, histogram, eyedroppers, automatic
// levels, commit and cancel.
#include "session/adjustments/LevelsEdit.h"
#include "model/selection/DocumentSelection.h"
#include "session/adjustments/AdjustmentEditController.h"
#include "session/adjustments/LevelsController.h"
#include "session/core/BusyStateController.h"
#include "session/paint/PaintController.h"
#include "session/selection/SelectionController.h"
#include "support/EventLoopWait.h"
#include "support/SelectionPaths.h"

#include "session/LayerSessionFixture.h"

#include <gtest/gtest.h>

namespace velmora {
namespace {

using namespace test;

// Swaps the output ends of the first range, so a value v comes out as 255 − v in red, green and
// blue alike: the fixture's grey 64 turns into 255 − 64 = 191, the number the tests below look
// for.
const LevelsSettings inverted = [] {
  LevelsSettings settings;
  settings.ranges[0] = LevelRange{0, 1, 255, 255, 0};
  return settings;
}();

/// A 20 × 10 layer "A" at (0, 0) on a 40 × 40 canvas: grey 64 on its left
/// half, transparent on its right half.
struct LevelsSession : LayerSession {
  // With `deep` given, the layer also carries its pixels in that format; without it the asset
  // holds 8-bit pixels only.
  explicit LevelsSession(std::optional<QImage::Format> deep = std::nullopt)
      : LayerSession({pixelLayer("A", std::nullopt, 0, 0, 20, 10)}, 40, 40) {
    QImage pixels(20, 10, QImage::Format_RGBA8888_Premultiplied);
    // A new QImage starts with undefined memory and the loop below writes only x < 10, so this
    // fill is what makes the right half transparent.
    pixels.fill(0);
    for (int y = 0; y < 10; ++y)
      for (int x = 0; x < 10; ++x)
        pixels.setPixelColor(x, y, QColor(64, 64, 64));
    ImportedImage asset{PixelImage(pixels), PixelImage(pixels), QStringLiteral("A"), nullptr,
                        std::nullopt};
    if (deep)
      asset.deep = PixelImage(pixels.convertToFormat(*deep));
    // The layer is changed in a copy of the document, which takes effect only when it is set on
    // the session.
    CanvasDocument document = *session.document();
    document.layers.edit(0).asset = asset;
    session.setDocument(document);
    // Levels will not open without an active layer, so the selection belongs to the fixture.
    select({"A"});
  }
  LevelsController& levels() { return session.levelsAdjustment(); }
  // Asks the controller anew on each call, so it turns null as soon as the edit has ended. Tests
  // use that to see an edit close.
  std::shared_ptr<LevelsEdit> edit() { return session.adjustmentEdits().levels(); }
  /// Opens Levels and waits for its histogram.
  void open() {
    levels().beginLevels();
    ASSERT_TRUE(edit());
    // The histogram arrives after `beginLevels` has returned. The condition runs repeatedly, so it
    // looks for the edit again before reading its flag.
    ASSERT_TRUE(waitUntil([this] { return edit() && edit()->histogramReady; }));
  }
  // Waits until nothing is left to do: the project is idle, and the edit is either gone or has
  // neither a render running nor a request waiting. Checking `previewRunning` alone would not
  // cover a change still queued behind a render.
  bool settled() {
    return waitUntil([this] {
      return !session.busyState().isProjectBusy() &&
             (!edit() || (!edit()->previewRunning && !edit()->pending));
    });
  }
  // The pixels stored in the document; a preview is read through `previewFor` instead.
  QImage pixels() const { return layer("A").asset->image.image(); }
};

TEST(LevelsEditTest, OpensPreviewsAndCommitsAsOneStep) {
  LevelsSession s;
  s.open();
  // The opaque half has 10 × 10 pixels of grey 64, hence 100 in bin 64.
  EXPECT_NEAR(s.edit()->histogram[1][64], 100, 1e-9);
  // Opening with neutral settings prepares no preview.
  EXPECT_TRUE(s.edit()->preparedPreview.isNull());

  s.levels().updateLevels(inverted, true);
  ASSERT_TRUE(s.settled());
  const QImage preview = s.levels().previewFor(s.layer("A")).image();
  ASSERT_FALSE(preview.isNull());
  EXPECT_EQ(preview.pixelColor(2, 2), QColor(191, 191, 191));
  // The document keeps its pixels until the commit.
  EXPECT_EQ(s.pixels().pixelColor(2, 2), QColor(64, 64, 64));

  s.levels().commitLevels();
  // Read before the event loop runs again: the commit has begun, but the edit still exists and
  // keeps the project busy until the work is done.
  EXPECT_TRUE(s.edit()->committing);
  EXPECT_TRUE(s.session.busyState().isProjectBusy());
  ASSERT_TRUE(s.settled());
  EXPECT_FALSE(s.edit());
  EXPECT_EQ(s.undoNames(), "Levels");
  EXPECT_EQ(s.pixels().pixelColor(2, 2), QColor(191, 191, 191));
  // x = 15 lies in the transparent half, and inverting the colours must not make it visible.
  EXPECT_EQ(qAlpha(s.pixels().pixel(15, 2)), 0);
  // An 8-bit layer does not gain a deep image by being committed.
  EXPECT_FALSE(s.layer("A").asset->deep);
  s.undo();
  EXPECT_EQ(s.pixels().pixelColor(2, 2), QColor(64, 64, 64));
}

TEST(LevelsEditTest, TenChangesDuringARenderMakeTwoRenders) {
  LevelsSession s;
  s.open();
  // No events are handled inside this loop. The first change starts a render, and the nine after
  // it share one waiting request that keeps the newest settings, which gives two renders instead
  // of ten.
  for (int i = 0; i < 10; ++i) {
    LevelsSettings settings;
    settings.ranges[0].black = 10 + i;
    s.levels().updateLevels(settings, true);
  }
  ASSERT_TRUE(s.settled());
  EXPECT_EQ(s.edit()->previewRenders, 2);
  // The last request is the one shown: black 19 maps 64 to 255 × 45 / 236.
  EXPECT_EQ(s.levels().previewFor(s.layer("A")).image().pixelColor(2, 2).red(), 49);
}

TEST(LevelsEditTest, PreviewOffOrIdentityClearsThePreview) {
  LevelsSession s;
  s.open();
  s.levels().updateLevels(inverted, true);
  ASSERT_TRUE(s.settled());
  s.levels().togglePreview();
  EXPECT_FALSE(s.edit()->preview);
  // Checked without waiting, since switching the preview off drops it at once.
  EXPECT_TRUE(s.levels().previewFor(s.layer("A")).isNull());
  s.levels().updateLevels(LevelsSettings{}, true);
  ASSERT_TRUE(s.settled());
  EXPECT_TRUE(s.levels().previewFor(s.layer("A")).isNull());
  // The one render is that of the inverted settings; neutral settings leave no preview and cost no
  // render.
  EXPECT_EQ(s.edit()->previewRenders, 1);
}

TEST(LevelsEditTest, NeutralCommitAndCancelLeaveNoStep) {
  for (const bool commit : {true, false}) {
    SCOPED_TRACE(commit);
    LevelsSession s;
    s.open();
    if (commit) {
      s.levels().commitLevels();
    } else {
      s.levels().updateLevels(inverted, true);
      // Cancelled straight after a change, without waiting for its preview, so a late render must
      // not reach the document or the undo list either.
      s.levels().cancelLevels();
    }
    ASSERT_TRUE(s.settled());
    EXPECT_FALSE(s.edit());
    EXPECT_EQ(s.undoNames(), "");
    EXPECT_EQ(s.pixels().pixelColor(2, 2), QColor(64, 64, 64));
  }
}

TEST(LevelsEditTest, SixteenBitCommitStaysSixteenBit) {
  LevelsSession s(QImage::Format_RGBA64_Premultiplied);
  s.open();
  s.levels().updateLevels(inverted, true);
  // Committed without waiting for the preview; the result still has to come from the latest
  // settings.
  s.levels().commitLevels();
  ASSERT_TRUE(s.settled());
  ASSERT_TRUE(s.layer("A").asset->deep);
  const QImage deep = s.layer("A").asset->deep->image();
  EXPECT_EQ(deep.format(), QImage::Format_RGBA64_Premultiplied);
  // Grey 64 is 64 × 257 = 16448 in 16 bits, so its inverse is 65535 − 16448 = 49087. The tolerance
  // of 2 leaves room for rounding in premultiplied 16-bit colour.
  EXPECT_NEAR(deep.pixelColor(2, 2).rgba64().red(), 65535 - 64 * 257, 2);
}

TEST(LevelsEditTest, CommitWithASelectionChangesOnlyTheSelection) {
  LevelsSession s;
  // Covers x from 0 to 5 of the grey half. The pixels compared below, at x = 2 and x = 7, start
  // out equal, so only the selection can make them differ.
  s.session.selection().commitSelection(
      DocumentSelection{polygonPath({rectLoop(0, 0, 5, 10)}), false, 0}, "Select");
  s.open();
  s.levels().updateLevels(inverted, true);
  s.levels().commitLevels();
  ASSERT_TRUE(s.settled());
  EXPECT_EQ(s.undoNames(), "Select, Levels");
  EXPECT_EQ(s.pixels().pixelColor(2, 2), QColor(191, 191, 191));
  EXPECT_EQ(s.pixels().pixelColor(7, 2), QColor(64, 64, 64));
}

TEST(LevelsEditTest, EyedroppersSampleTheLayersOwnPixels) {
  LevelsSession s;
  s.open();
  s.levels().updateLevels(inverted, true);
  // Unarmed, off the canvas, off the layer or on a transparent pixel: nothing.
  s.levels().sampleLevels({2, 2});
  s.levels().setSampleMode(LevelsSample::white);
  // In turn: left of the canvas, on the 40 wide canvas but beyond the 20 wide layer, and on the
  // layer's transparent half.
  for (const QPointF point : {QPointF(-1, 2), QPointF(30, 2), QPointF(15, 2)})
    s.levels().sampleLevels(point);
  EXPECT_EQ(s.edit()->settings, inverted);
  // The unadjusted 64, not the preview's 191, becomes each channel's white point.
  s.levels().sampleLevels({2.5, 2.5});
  // Sampling resets the first range, so the inversion is gone, and writes the result into the
  // three channel ranges.
  EXPECT_EQ(s.edit()->settings.ranges[0], LevelRange{});
  for (std::size_t k = 1; k <= 3; ++k)
    EXPECT_DOUBLE_EQ(s.edit()->settings.ranges[k].white, 64);
  // The eyedropper stays armed after a sample; automatic levels disarm it.
  EXPECT_EQ(s.edit()->sampleMode, LevelsSample::white);

  s.levels().applyAutoLevels(LevelsAuto::color);
  EXPECT_FALSE(s.edit()->sampleMode);
  EXPECT_EQ(s.edit()->settings.channel, LevelsChannel::rgb);
}

TEST(LevelsEditTest, AutoLevelsWaitsForTheHistogram) {
  LevelsSession s;
  s.levels().beginLevels();
  ASSERT_TRUE(s.edit());
  // Lowered by hand so the test does not depend on how soon the histogram arrives.
  s.edit()->histogramReady = false;
  s.levels().setSampleMode(LevelsSample::black);
  s.levels().applyAutoLevels(LevelsAuto::contrast);
  // Applying automatic levels would have cleared the sample mode, so a mode still set shows the
  // call did nothing.
  EXPECT_EQ(s.edit()->sampleMode, LevelsSample::black);
  s.levels().cancelLevels();
}

TEST(LevelsEditTest, BeginIsRefusedWhereLevelsMayNotOpen) {
  struct Case {
    const char* name;
    std::function<void(LevelsSession&)> setUp;
  };
  const Case cases[] = {
      {"levels already open", [](LevelsSession& s) { s.levels().beginLevels(); }},
      {"hidden layer",
       [](LevelsSession& s) {
         CanvasDocument document = *s.session.document();
         document.layers.edit(0).isVisible = false;
         s.session.setDocument(document);
       }},
      {"no active layer", [](LevelsSession& s) { s.select({}); }},
      {"project busy", [](LevelsSession& s) { s.session.busyState().setProjectBusy(true); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LevelsSession s;
    c.setUp(s);
    // This is the open edit in the first case and null in the others; comparing against it proves
    // both that no edit is replaced and that none is created.
    const std::shared_ptr<LevelsEdit> before = s.edit();
    EXPECT_FALSE(s.levels().canBeginLevels());
    s.levels().beginLevels();
    EXPECT_EQ(s.edit(), before);
    // Undoes the last case's busy flag before the session goes away; it changes nothing for the
    // others.
    s.session.busyState().setProjectBusy(false);
  }
}

TEST(LevelsEditTest, ALevelsLayerReopensWithItsHistogramAndWritesChangesIntoTheLayer) {
  ImageLayer adjustment = makeBlankLayer(QStringLiteral("L"), 40, 40);
  // The fixture looks layers up by this id.
  adjustment.id = idOf("L");
  adjustment.adjustment = LayerAdjustment{};
  adjustment.adjustment->kind = AdjustmentKind::levels;
  adjustment.adjustment->levels = LevelsSettings{};
  LayerSession s({pixelLayer("A", std::nullopt, 0, 0, 20, 10), adjustment}, 40, 40);
  AdjustmentEditController& edits = s.session.adjustmentEdits();
  ASSERT_TRUE(edits.requestAdjustmentEdit(idOf("L")));
  ASSERT_TRUE(waitUntil([&] { return edits.levels() && edits.levels()->histogramReady; }));
  // Either end of the range may hold the counts, so the test does not depend on whether the layer
  // below is dark or light.
  EXPECT_GT(edits.levels()->histogram[0][0] + edits.levels()->histogram[0][255], 0);

  s.session.levelsAdjustment().updateLevels(inverted, true);
  // The change is in the layer as soon as the call returns, so there is no separate preview to
  // render.
  EXPECT_EQ(s.layer("L").adjustment->levels, inverted);
  EXPECT_EQ(edits.levels()->previewRenders, 0);
  s.session.levelsAdjustment().commitLevels();
  // No wait is needed here, unlike with a pixel layer: the settings are already in the layer and
  // the commit only closes the edit as one step.
  EXPECT_FALSE(edits.levels());
  EXPECT_EQ(s.undoNames(), "Edit Levels Adjustment");
  EXPECT_EQ(s.layer("L").adjustment->levels, inverted);
}

TEST(LevelsEditTest, PreviewSourceFitsWithinEightThousandPixels) {
  ImageLayer wide = pixelLayer("W", std::nullopt, 0, 0, 16000, 4);
  const std::shared_ptr<LevelsEdit> scaled = LevelsEdit::make(wide, std::nullopt);
  // The width 16000 is halved to reach 8000, and the height follows from 4 to 2. The mapping
  // scales by 2 again, so the small image's far corner lands on the layer's.
  EXPECT_EQ(scaled->previewSource.size(), QSize(8000, 2));
  EXPECT_EQ(scaled->previewMapping.map(QPointF(8000, 2)), QPointF(16000, 4));
  ImageLayer small = pixelLayer("S", std::nullopt, 5, 5, 40, 30);
  const std::shared_ptr<LevelsEdit> own = LevelsEdit::make(small, std::nullopt);
  // Equal data pointers show that a layer within the limit shares its pixels instead of being
  // copied.
  EXPECT_EQ(own->previewSource.constBits(), small.asset->image.image().constBits());
}

} // namespace
} // namespace velmora
