// The Hue/Saturation edit: opening, live previews, commit and cancel, sampling and targeted drags.
#include "session/adjustments/HueSaturationController.h"

#include "model/transform/TransformEdit.h"
#include "session/LayerSessionFixture.h"
#include "session/adjustments/AdjustmentEditController.h"
#include "session/adjustments/HueSaturationEdit.h"
#include "session/layers/LayerSelectionController.h"
#include "session/paint/GradientController.h"
#include "session/paint/GradientEdit.h"
#include "session/selection/SelectionController.h"
#include "session/tools/ToolSettingsController.h"
#include "session/view/ViewportController.h"
#include "support/EventLoopWait.h"
#include "support/SelectionPaths.h"

#include <QCoreApplication>
#include <QSemaphore>
#include <QThreadPool>

#include <gtest/gtest.h>

using namespace velmora;
using namespace velmora::test;

namespace {

/// 5 × 1 pixels: red, green, blue, grey and transparent, one each.
QImage swatches(QImage::Format format = QImage::Format_RGBA8888_Premultiplied) {
  QImage image(5, 1, format);
  // QImage starts with undefined memory, and pixel 4 is not set below, so this fill is what makes
  // it transparent.
  image.fill(Qt::transparent);
  image.setPixelColor(0, 0, QColor(255, 0, 0));
  image.setPixelColor(1, 0, QColor(0, 255, 0));
  image.setPixelColor(2, 0, QColor(0, 0, 255));
  image.setPixelColor(3, 0, QColor(128, 128, 128));
  return image;
}

// The layer is 5 × 1 at the document origin, so document x from 2 to 3 is pixel 2, the blue one. A
// deep image is added only when a format is given; the 8-bit image is present either way.
ImageLayer swatchLayer(std::optional<QImage::Format> deepFormat = std::nullopt) {
  ImageLayer layer = pixelLayer("A", std::nullopt, 0, 0, 5, 1);
  const QImage image = swatches();
  layer.asset = ImportedImage{PixelImage(image), PixelImage(image), QStringLiteral("A"), nullptr,
                              std::nullopt};
  if (deepFormat)
    layer.asset->deep = PixelImage(swatches(*deepFormat));
  return layer;
}

// Hue is in degrees. The other ranges stay neutral, so masterShift(0) is an identity setting.
HueSaturationSettings masterShift(double hue, double saturation = 0, double lightness = 0) {
  HueSaturationSettings settings = HueSaturationSettings::neutral();
  settings.adjustments[ColorRange::master] = {hue, saturation, lightness};
  return settings;
}

// A session with the swatch layer selected, its renders sent to a private pool and its beeps
// counted instead of sounded. The private pool lets a test wait for, or hold back, just this
// session's renders.
struct HueSession : LayerSession {
  QThreadPool pool;
  int beeps = 0;

  explicit HueSession(ImageLayer layer = swatchLayer()) : LayerSession({std::move(layer)}, 5, 1) {
    select({"A"});
    hue().pool = &pool;
    hue().beep = [this] { ++beeps; };
  }
  // Renders still running are finished here, while the session they report to exists.
  ~HueSession() { pool.waitForDone(); }
  HueSaturationController& hue() { return session.hueSaturationEdits(); }
  HueSaturationEdit* edit() { return session.adjustmentEdits().hueSaturation().get(); }
  // Waiting for the pool ends the renders, but their results reach the edit only through the event
  // loop, hence the rounds of processEvents. The pool is waited for once, before those rounds, so
  // a render started by one of the delivered events may still be running on return.
  void settle() {
    pool.waitForDone();
    for (int i = 0; i < 6; ++i)
      QCoreApplication::processEvents();
  }
  void open() {
    hue().begin();
    // A failed ASSERT_TRUE leaves only this helper, not the test that called it.
    ASSERT_TRUE(edit());
  }
  void change(const HueSaturationSettings& settings, bool preview = true) {
    hue().update(settings, preview);
  }
  QColor previewPixel(int x) const {
    // Without a prepared preview the result is an invalid QColor, which equals none of the
    // expected colours, so a missing preview fails the comparison instead of crashing.
    const HueSaturationEdit* e = session.adjustmentEdits().hueSaturation().get();
    return e && e->preparedPreview ? e->preparedPreview->image().pixelColor(x, 0) : QColor();
  }
  // Reads the 8-bit image in the document, which changes on commit and not on preview.
  QColor layerPixel(int x) const { return layer("A").asset->image.image().pixelColor(x, 0); }
};

/// Holds `pool`'s only thread until released, so renders queue behind it.
struct PoolGate {
  QSemaphore open;
  explicit PoolGate(QThreadPool& pool) {
    // With one thread, occupied by the waiting job, whatever is started later stays queued. The
    // gate must therefore be made before the change or commit it is meant to hold back.
    pool.setMaxThreadCount(1);
    pool.start([this] { open.acquire(); });
  }
  // Releases even when a test returns early. A gate declared after its session is destroyed first,
  // so the session's waitForDone does not hang on the blocked job. A second release only raises
  // the semaphore count.
  ~PoolGate() { open.release(); }
  void release() { open.release(); }
};

} // namespace

TEST(HueSaturationEditTest, OpeningIsRefusedWithABeepWhereThePixelsCannotBeEdited) {
  HueSession s;
  s.select({});
  s.hue().begin();
  EXPECT_FALSE(s.edit());
  EXPECT_EQ(s.beeps, 1);
  s.select({"A"});
  s.open();
  EXPECT_EQ(s.edit()->settings, HueSaturationSettings::neutral());
  EXPECT_TRUE(s.edit()->preview);
  EXPECT_FALSE(s.edit()->preparedPreview) << "no preview before the first change";
  s.hue().begin();
  EXPECT_EQ(s.beeps, 2) << "an edit is open already";
}

TEST(HueSaturationEditTest, AGradientBeingPlacedIsSettledBeforeTheEditOpens) {
  HueSession s;
  // An open gradient edit does not count as a refusal: begin settles it first and goes on without
  // a beep.
  s.session.gradient().setGradientEdit(std::make_shared<GradientEdit>());
  s.hue().begin();
  EXPECT_FALSE(s.session.gradient().gradientEdit());
  ASSERT_TRUE(s.edit()) << "the edit opens once the gradient is settled";
  EXPECT_EQ(s.beeps, 0);
}

TEST(HueSaturationEditTest, PreviewSourceIsAtMost8000PixelsLong) {
  ImageLayer wide = pixelLayer("W", std::nullopt, 0, 0, 9000, 3000);
  HueSaturationEdit edit(wide, std::nullopt, wide.transform);
  // The scale is 8000 / 9000, so the height is 3000 × 8 / 9 = 2666.67, cut to 2666. The transform
  // undoes the reduction, taking preview x 8000 back to document x 9000.
  EXPECT_EQ(edit.previewSource.width(), 8000);
  EXPECT_EQ(edit.previewSource.height(), 2666);
  EXPECT_EQ(edit.previewPixelToDocument.map(QPointF(8000, 2666)).x(), 9000);
  ImageLayer small = pixelLayer("S", std::nullopt, 0, 0, 4000, 3000);
  HueSaturationEdit own(small, std::nullopt, small.transform);
  EXPECT_EQ(own.previewSource, small.asset->image) << "previews from the layer's own image";
  EXPECT_FALSE(own.hdrPreviewSource);
}

TEST(HueSaturationEditTest, PreviewFollowsChangesAndGoesWithPreviewOffOrIdentity) {
  HueSession s;
  s.open();
  s.change(masterShift(180));
  s.settle();
  EXPECT_EQ(s.previewPixel(0), QColor(0, 255, 255)) << "red turned half round is cyan";
  EXPECT_EQ(s.previewPixel(4).alpha(), 0) << "transparent stays transparent";
  EXPECT_EQ(s.layerPixel(0), QColor(255, 0, 0)) << "the document is untouched";

  s.change(masterShift(180), false);
  // Checked without settling: turning the preview off, like going back to identity below, must
  // drop the prepared image at once and not wait for a render.
  EXPECT_FALSE(s.edit()->preparedPreview);
  s.change(masterShift(180), true);
  s.settle();
  EXPECT_TRUE(s.edit()->preparedPreview);
  s.change(masterShift(0));
  EXPECT_FALSE(s.edit()->preparedPreview) << "identity settings show the layer itself";
}

TEST(HueSaturationEditTest, APreviewFinishingAfterPreviewOffIsNotShown) {
  for (const bool identity : {false, true}) {
    HueSession s;
    PoolGate gate(s.pool);
    s.open();
    // This render is queued behind the gate, and the next change makes it out of date before it
    // can start. When it finishes after the release, its result must be ignored.
    s.change(masterShift(90));
    if (identity)
      s.change(masterShift(0));
    else
      s.change(masterShift(90), false);
    gate.release();
    s.settle();
    EXPECT_FALSE(s.edit()->preparedPreview) << (identity ? "identity" : "preview off");
  }
}

TEST(HueSaturationEditTest, TenChangesDuringARenderMakeTwoRenders) {
  HueSession s;
  PoolGate gate(s.pool);
  s.open();
  // The viewport revision serves as the count of previews delivered, so it is read after opening
  // and before the first change.
  const int before = s.session.viewport().brushRevision();
  // The first change occupies the single render slot. The later ones overwrite one pending
  // request, so after ten changes it holds 100 degrees and the values between are never rendered.
  for (int i = 1; i <= 10; ++i)
    s.change(masterShift(10.0 * i));
  EXPECT_TRUE(s.session.adjustmentEdits().hueSaturationPending);
  EXPECT_EQ(s.session.adjustmentEdits().hueSaturationPending->settings, masterShift(100));
  gate.release();
  // The second render starts only once the first result is delivered, which settle alone might not
  // wait for. The later settle and exact comparison then show that no third one follows.
  ASSERT_TRUE(waitUntil([&] { return s.session.viewport().brushRevision() - before >= 2; }));
  s.settle();
  EXPECT_EQ(s.session.viewport().brushRevision() - before, 2) << "the first and the last";
  // Hue 100 lies between yellow at 60 and green at 120, so red is 255 × (120 - 100) / 60 = 85.
  EXPECT_EQ(s.previewPixel(0), QColor(85, 255, 0)) << "red turned by 100 degrees";
}

TEST(HueSaturationEditTest, CommitRewritesThePixelsAsOneStep) {
  HueSession s;
  s.open();
  s.change(masterShift(120));
  // Commits while the preview may still be rendering. The commit is rendered in the pool too, so
  // the edit stays open and isCommitting holds until the result is delivered.
  s.hue().commit();
  EXPECT_TRUE(s.hue().isCommitting());
  s.settle();
  EXPECT_FALSE(s.edit());
  EXPECT_FALSE(s.hue().isCommitting());
  EXPECT_EQ(s.layerPixel(0), QColor(0, 255, 0));
  // Blue at 240 degrees plus 120 wraps round to 0, which is red. Grey has no saturation, so a hue
  // shift leaves it alone.
  EXPECT_EQ(s.layerPixel(2), QColor(255, 0, 0));
  EXPECT_EQ(s.layerPixel(3), QColor(128, 128, 128));
  EXPECT_FALSE(s.layer("A").asset->deep) << "an 8-bit layer stays 8-bit";
  EXPECT_EQ(s.undoNames(), "Hue/Saturation");
  s.undo();
  EXPECT_EQ(s.layerPixel(0), QColor(255, 0, 0));
}

TEST(HueSaturationEditTest, IdentityCommitAndCancelLeaveTheDocument) {
  HueSession s;
  s.open();
  s.hue().commit();
  s.settle();
  EXPECT_FALSE(s.edit());
  EXPECT_EQ(s.undoNames(), "");

  s.open();
  // The sample mode lives in the tool settings, outside the edit, so cancel has to clear it as
  // well as restore the document.
  s.session.toolSettings().setHueSampleMode(HueSampleMode::add);
  s.change(masterShift(60));
  s.settle();
  const CanvasDocument before = *s.session.document();
  EXPECT_FALSE(s.hue().cancel());
  s.settle();
  EXPECT_FALSE(s.edit());
  EXPECT_EQ(*s.session.document(), before);
  EXPECT_FALSE(s.session.toolSettings().hueSampleMode());
  EXPECT_EQ(s.undoNames(), "");
}

TEST(HueSaturationEditTest, DeepLayersStayDeep) {
  for (const QImage::Format format :
       {QImage::Format_RGBA64_Premultiplied, QImage::Format_RGBA16FPx4_Premultiplied}) {
    HueSession s(swatchLayer(format));
    s.open();
    s.change(masterShift(120));
    s.settle();
    s.hue().commit();
    s.settle();
    const ImportedImage& asset = *s.layer("A").asset;
    // Commit must rewrite both images of a deep layer: the deep one in its own precision, compared
    // with a tolerance, and the 8-bit one, which is compared exactly.
    ASSERT_TRUE(asset.deep) << format;
    const QColor deepRed = asset.deep->image().pixelColor(0, 0);
    EXPECT_NEAR(deepRed.greenF(), 1, 1e-3) << format;
    EXPECT_NEAR(deepRed.redF(), 0, 1e-3) << format;
    EXPECT_EQ(s.layerPixel(0), QColor(0, 255, 0)) << format;
  }
}

TEST(HueSaturationEditTest, TheSelectionLimitsPreviewAndCommit) {
  HueSession s;
  // The rectangle starts at x 1 and is 2 wide, so it covers green and blue but not red.
  s.session.selection().commitSelection(DocumentSelection{rectPath(1, 0, 2, 1), false, 0},
                                        "Select");
  s.open();
  s.change(masterShift(120));
  s.settle();
  EXPECT_EQ(s.previewPixel(0), QColor(255, 0, 0)) << "outside";
  EXPECT_EQ(s.previewPixel(1), QColor(0, 0, 255)) << "inside";
  s.hue().commit();
  s.settle();
  EXPECT_EQ(s.layerPixel(0), QColor(255, 0, 0));
  EXPECT_EQ(s.layerPixel(1), QColor(0, 0, 255));
  EXPECT_EQ(s.layerPixel(2), QColor(255, 0, 0));
}

TEST(HueSaturationEditTest, ACommitWhoseLayerChangedMeanwhileIsDropped) {
  HueSession s;
  PoolGate gate(s.pool);
  s.open();
  s.change(masterShift(120));
  s.hue().commit();
  // The layer is replaced while the commit renders.
  std::optional<CanvasDocument> document = s.session.document();
  // The gate keeps the commit from finishing before this swap. On delivery it must notice that its
  // layer is no longer the one it rendered from, and close the edit without writing pixels or
  // adding an undo step.
  document->layers.edit(0).asset = testAsset(5, 1);
  s.session.setDocument(document);
  gate.release();
  s.settle();
  EXPECT_FALSE(s.edit());
  EXPECT_EQ(s.undoNames(), "");
  EXPECT_EQ(s.layerPixel(1), QColor(255, 0, 0)) << "the replacement is kept";
}

// A band is four hues in degrees: outer start, core start, core end, outer end. Built-in reds are
// 315, 345, 15, 45, running through 0. Replacing with blue at 240 puts the core 15 to each side
// and the outer edges 30 further out. Adding green at 120 moves the core end there and the outer
// end to 150. Removing red at 0 moves the first pair to 1 and 31.
TEST(HueSaturationEditTest, SamplingMovesWidensOrNarrowsTheEditedBand) {
  struct Case {
    const char* name;
    ColorRange range;
    bool colorize;
    HueSampleMode mode;
    // Document x. The .5 values hit pixel centres, and 7.5 is past the 5-pixel canvas.
    double x;
    bool beeps;
    HueBand band;
  } cases[] = {
      {"centre reds on blue",
       ColorRange::reds,
       false,
       HueSampleMode::replace,
       2.5,
       false,
       {195, 225, 255, 285}},
      {"add green to reds",
       ColorRange::reds,
       false,
       HueSampleMode::add,
       1.5,
       false,
       {315, 345, 120, 150}},
      {"add red inside the core", ColorRange::reds, false, HueSampleMode::add, 0.5, false,
       HueBand::builtIn(ColorRange::reds)},
      {"remove blue outside", ColorRange::reds, false, HueSampleMode::remove, 2.5, false,
       HueBand::builtIn(ColorRange::reds)},
      {"remove red", ColorRange::reds, false, HueSampleMode::remove, 0.5, false, {1, 31, 15, 45}},
      {"master", ColorRange::master, false, HueSampleMode::replace, 0.5, true,
       HueBand::builtIn(ColorRange::reds)},
      {"colorize", ColorRange::reds, true, HueSampleMode::replace, 2.5, true,
       HueBand::builtIn(ColorRange::reds)},
      {"grey", ColorRange::reds, false, HueSampleMode::replace, 3.5, true,
       HueBand::builtIn(ColorRange::reds)},
      {"transparent", ColorRange::reds, false, HueSampleMode::replace, 4.5, true,
       HueBand::builtIn(ColorRange::reds)},
      {"outside the canvas", ColorRange::reds, false, HueSampleMode::replace, 7.5, true,
       HueBand::builtIn(ColorRange::reds)},
  };
  for (const Case& c : cases) {
    HueSession s;
    s.open();
    HueSaturationSettings settings = HueSaturationSettings::neutral();
    settings.range = c.range;
    settings.colorize = c.colorize;
    // The range has to be set before sampling, because the sample edits the band of the range
    // currently chosen.
    s.change(settings);
    s.session.toolSettings().setHueSampleMode(c.mode);
    s.hue().sampleHueRange({c.x, 0.5});
    EXPECT_EQ(s.beeps, c.beeps ? 1 : 0) << c.name;
    // The reds band is read in the master case too, to show that a refused sample changes nothing.
    EXPECT_EQ(s.edit()->settings.band(ColorRange::reds), c.band) << c.name;
    EXPECT_EQ(s.session.toolSettings().hueSampleMode(), c.mode) << c.name << ": stays set";
  }
}

TEST(HueSaturationEditTest, ATargetedPressPicksTheRangeUnderThePointer) {
  struct Case {
    const char* name;
    bool invertReds;
    double x;
    ColorRange picked;
  } cases[] = {
      {"green", false, 1.5, ColorRange::greens},
      {"blue", false, 2.5, ColorRange::blues},
      {"red", false, 0.5, ColorRange::reds},
      {"red with reds inverted", true, 0.5, ColorRange::reds},
      {"green with reds inverted", true, 1.5, ColorRange::reds},
  };
  for (const Case& c : cases) {
    HueSession s;
    s.open();
    HueSaturationSettings settings = HueSaturationSettings::neutral();
    // The plain cases start on master, so a correct pick shows up as a change of range. Inverted
    // reds cover what lies outside the band, which is why a press on green picks reds there.
    settings.range = c.invertReds ? ColorRange::reds : ColorRange::master;
    settings.invertRange = c.invertReds;
    settings.adjustments[ColorRange::greens] = {10, 20, 0};
    s.change(settings);
    s.session.toolSettings().setHueTargeting(true);
    ASSERT_TRUE(s.hue().beginHueTargetDrag({c.x, 0.5})) << c.name;
    EXPECT_EQ(s.edit()->settings.range, c.picked) << c.name;
    ASSERT_TRUE(s.session.adjustmentEdits().hueTargetDrag) << c.name;
    EXPECT_EQ(s.session.adjustmentEdits().hueTargetDrag->range, c.picked) << c.name;
  }
}

TEST(HueSaturationEditTest, ATargetedDragChangesSaturationOrHueFromItsStart) {
  HueSession s;
  s.open();
  HueSaturationSettings settings = HueSaturationSettings::neutral();
  settings.adjustments[ColorRange::greens] = {10, 20, 5};
  s.change(settings);
  s.session.toolSettings().setHueTargeting(true);
  ASSERT_TRUE(s.hue().beginHueTargetDrag({1.5, 0.5}));
  // The distance is the total since the press, not the step since the last move, and half of it is
  // added to the starting value: saturation 20 + 100 / 2 = 70, and distance 0 brings back 20.
  // Results are held to ±180 for hue and ±100 for saturation. The value not being dragged keeps
  // what the previous step left, so hue 180 carries over into the saturation steps.
  struct Step {
    bool changeHue;
    double distance;
    RangeAdjustment greens;
  } steps[] = {
      {false, 100, {10, 70, 5}},   {false, 0, {10, 20, 5}},      {true, 100, {60, 20, 5}},
      {true, 1000, {180, 20, 5}},  {false, 1000, {180, 100, 5}}, {false, -1000, {180, -100, 5}},
      {true, -60, {-20, -100, 5}},
  };
  for (const Step& step : steps) {
    s.hue().updateHueTargetDrag(step.changeHue, step.distance);
    EXPECT_EQ(s.edit()->settings.adjustments.at(ColorRange::greens), step.greens)
        << step.changeHue << " " << step.distance;
  }
  s.hue().endHueTargetDrag();
  s.hue().updateHueTargetDrag(false, 10);
  EXPECT_EQ(s.edit()->settings.adjustments.at(ColorRange::greens), (RangeAdjustment{-20, -100, 5}))
      << "no drag after the release";

  // A press on grey, or with colorize on, beeps and starts nothing.
  EXPECT_FALSE(s.hue().beginHueTargetDrag({3.5, 0.5}));
  // Replaces the settings while the edit stays open, so the refusal below comes from colorize and
  // not from a missing edit.
  s.change(HueSaturationSettings::colorizeDefault());
  EXPECT_FALSE(s.hue().beginHueTargetDrag({1.5, 0.5}));
  // One beep for each refused press; the successful drag and the update after its release made
  // none.
  EXPECT_EQ(s.beeps, 2);
  EXPECT_FALSE(s.session.adjustmentEdits().hueTargetDrag);
}
